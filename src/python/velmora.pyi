# Type stubs for the velmora extension module, written by scripts/gen_stubs.py
# from the module's own docstrings.
#
# A ValueError of a load whose error lies at a place in its text carries,
# beside its note: pos, lineno, colno (int), filename (str | None), expected
# (tuple[str, ...], what a refused text could have held there) and related
# (tuple[tuple[str | None, int, int, int, str], ...]): each further place the
# note shows, such as the first definition of a repeated name, as
# (filename, pos, lineno, colno, message).
import os
import pathlib
from typing import final

__all__ = [
    "_respond_42",
    "load_fidl_project",
    "FidlFile",
    "FidlTypeCollection",
    "FidlInterface",
    "FidlVersion",
    "FidlAnnotation",
    "FidlAttribute",
    "FidlStructure",
    "FidlVariableDeclaration",
    "FidlTypeDef",
    "FidlMethod",
    "FidlEnumeration",
    "FidlEnumValue",
    "FidlImportModel",
    "FidlImportNamespace",
    "FidlPackage",
]

def _respond_42() -> int: ...
def load_fidl_project(dir: str | os.PathLike[str]) -> list[FidlFile]: ...
@final
class FidlFile:
    def __new__(cls, file_path: str) -> FidlFile: ...
    @staticmethod
    def new_from_string(file_string: str) -> FidlFile: ...
    @property
    def file_path(self) -> str | None:
        """Path the file was read from; None for a text read from memory (str or None)"""
    @property
    def package(self) -> FidlPackage | None:
        """Package declaration of the file (FidlPackage or None)"""
    @property
    def namespaces(self) -> list[FidlImportNamespace]:
        """Namespace imports (import ... from), in text order (list of FidlImportNamespace)"""
    @property
    def import_models(self) -> list[FidlImportModel]:
        """Model imports (import model), in text order (list of FidlImportModel)"""
    @property
    def interfaces(self) -> list[FidlInterface]:
        """Interfaces of the file, in text order (list of FidlInterface)"""
    @property
    def type_collections(self) -> list[FidlTypeCollection]:
        """Type collections of the file, in text order (list of FidlTypeCollection)"""

@final
class FidlTypeCollection:
    @property
    def annotations(self) -> list[FidlAnnotation]:
        """Annotations of the type collection, in text order (list of FidlAnnotation)"""
    @property
    def name(self) -> str:
        """Name of the type collection (str)"""
    @property
    def version(self) -> FidlVersion | None:
        """Version block of the type collection (FidlVersion or None)"""
    @property
    def typedefs(self) -> list[FidlTypeDef]:
        """Typedefs of the type collection, in text order (list of FidlTypeDef)"""
    @property
    def structures(self) -> list[FidlStructure]:
        """Structures of the type collection, in text order (list of FidlStructure)"""
    @property
    def enumerations(self) -> list[FidlEnumeration]:
        """Enumerations of the type collection, in text order (list of FidlEnumeration)"""

@final
class FidlInterface:
    @property
    def annotations(self) -> list[FidlAnnotation]:
        """Annotations of the interface, in text order (list of FidlAnnotation)"""
    @property
    def name(self) -> str:
        """Name of the interface (str)"""
    @property
    def version(self) -> FidlVersion | None:
        """Version block of the interface (FidlVersion or None)"""
    @property
    def attributes(self) -> list[FidlAttribute]:
        """Attributes of the interface, in text order (list of FidlAttribute)"""
    @property
    def structures(self) -> list[FidlStructure]:
        """Structures of the interface, in text order (list of FidlStructure)"""
    @property
    def typedefs(self) -> list[FidlTypeDef]:
        """Typedefs of the interface, in text order (list of FidlTypeDef)"""
    @property
    def methods(self) -> list[FidlMethod]:
        """Methods of the interface, in text order (list of FidlMethod)"""
    @property
    def enumerations(self) -> list[FidlEnumeration]:
        """Enumerations of the interface, in text order (list of FidlEnumeration)"""

@final
class FidlVersion:
    @property
    def major(self) -> int | None:
        """Major version number (int or None)"""
    @property
    def minor(self) -> int | None:
        """Minor version number (int or None)"""

@final
class FidlAnnotation:
    @property
    def name(self) -> str:
        """Name of the annotation, without its @ (str)"""
    @property
    def contents(self) -> str:
        """Text after the colon up to the next annotation or the end of the block, as written (str)"""

@final
class FidlAttribute:
    @property
    def annotations(self) -> list[FidlAnnotation]:
        """Annotations of the attribute, in text order (list of FidlAnnotation)"""
    @property
    def name(self) -> str:
        """Name of the attribute (str)"""
    @property
    def type_name(self) -> str:
        """Type of the attribute, as written (str)"""

@final
class FidlStructure:
    @property
    def annotations(self) -> list[FidlAnnotation]:
        """Annotations of the structure, in text order (list of FidlAnnotation)"""
    @property
    def name(self) -> str:
        """Name of the structure (str)"""
    @property
    def contents(self) -> list[FidlVariableDeclaration]:
        """Fields of the structure, in text order (list of FidlVariableDeclaration)"""

@final
class FidlVariableDeclaration:
    @property
    def annotations(self) -> list[FidlAnnotation]:
        """Annotations of the field or parameter, in text order (list of FidlAnnotation)"""
    @property
    def name(self) -> str:
        """Name of the field or parameter (str)"""
    @property
    def type_name(self) -> str:
        """Type as written, without an array marker (str)"""
    @property
    def is_array(self) -> bool:
        """Whether the type carries an array marker [] (bool)"""

@final
class FidlTypeDef:
    @property
    def annotations(self) -> list[FidlAnnotation]:
        """Annotations of the typedef, in text order (list of FidlAnnotation)"""
    @property
    def name(self) -> str:
        """Name the typedef declares (str)"""
    @property
    def type_name(self) -> str:
        """Type the name stands for, as written, without an array marker (str)"""
    @property
    def is_array(self) -> bool:
        """Whether the type carries an array marker [] (bool)"""

@final
class FidlMethod:
    @property
    def annotations(self) -> list[FidlAnnotation]:
        """Annotations of the method, in text order (list of FidlAnnotation)"""
    @property
    def name(self) -> str:
        """Name of the method (str)"""
    @property
    def input_parameters(self) -> list[FidlVariableDeclaration]:
        """Parameters of the in block, in text order (list of FidlVariableDeclaration)"""
    @property
    def output_parameters(self) -> list[FidlVariableDeclaration]:
        """Parameters of the out block, in text order (list of FidlVariableDeclaration)"""

@final
class FidlEnumeration:
    @property
    def annotations(self) -> list[FidlAnnotation]:
        """Annotations of the enumeration, in text order (list of FidlAnnotation)"""
    @property
    def name(self) -> str:
        """Name of the enumeration (str)"""
    @property
    def values(self) -> list[FidlEnumValue]:
        """Enumerators, in text order (list of FidlEnumValue)"""

@final
class FidlEnumValue:
    @property
    def annotations(self) -> list[FidlAnnotation]:
        """Annotations of the enumerator, in text order (list of FidlAnnotation)"""
    @property
    def name(self) -> str:
        """Name of the enumerator (str)"""
    @property
    def value(self) -> int | None:
        """Value of the enumerator, when one is written (int or None)"""

@final
class FidlImportModel:
    @property
    def file_path(self) -> pathlib.Path:
        """Path of the imported model, as written between the quotes (pathlib.Path)"""

@final
class FidlImportNamespace:
    @property
    def from_(self) -> pathlib.Path:
        """Path of the file imported from, as written between the quotes (pathlib.Path)"""
    @property
    def imports(self) -> list[str]:
        """Parts of the imported dotted name, before the .* (list of str)"""
    @property
    def wildcard(self) -> bool:
        """Whether the import ends in .* (bool)"""

@final
class FidlPackage:
    @property
    def path(self) -> list[str]:
        """Parts of the package's dotted name (list of str)"""
