import os
import pathlib

import pytest

# Every tree the predictive path gives is checked against the exact engine's
# (a difference raises the fault exception), also when pytest runs on its
# own. Read once, when the module loads: set before the import.
os.environ.setdefault("VELMORA_CHECK_FAST_PATH", "1")

import velmora


def pytest_configure(config):
    # Here rather than in pyproject.toml, so that a copy of the tests run
    # outside the repository (the release check) knows the marker too.
    config.addinivalue_line(
        "markers", "heavy: large or deep inputs; scripts/sanitize.sh runs them at a tenth of the size"
    )


EXAMPLE_TEXT = """\
package org.example

import model "common/types.fidl"
import org.example.common.* from "common/types.fidl"

<** @description: A demo interface.
    @author: someone **>
interface Demo {
    version { major 1 minor 0 }
    attribute UInt8[] level
    typedef Id is UInt32
    typedef Ids is UInt32[]
    struct Point {
        <** @unit: mm **>
        Int32 x
        Int32 y
    }
    enumeration Mode {
        OFF
        ON = 0x10
        MAX = 18446744073709551615
    }
    method move {
        in { Point to }
        out { Boolean done }
    }
}

typeCollection Types {
    typedef Name is String
}
"""


@pytest.fixture
def example():
    return velmora.FidlFile.new_from_string(EXAMPLE_TEXT)


@pytest.fixture
def write_file(tmp_path):
    def write(relative, content):
        path = tmp_path / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(content, encoding="utf-8", newline="")
        return path

    return write


@pytest.fixture
def corpus_dir():
    """The real-world corpus folder that VELMORA_CORPUS_DIR names (it holds
    real/). Without the variable the test is skipped, or fails under
    VELMORA_REQUIRE_CORPUS=1, as in CI."""
    named = os.environ.get("VELMORA_CORPUS_DIR")
    if not named:
        why = "no real-world corpus: VELMORA_CORPUS_DIR is not set"
        if os.environ.get("VELMORA_REQUIRE_CORPUS") == "1":
            pytest.fail(why + " (VELMORA_REQUIRE_CORPUS=1 makes this a failure)")
        pytest.skip(why)
    corpus = pathlib.Path(named)
    if not (corpus / "real").is_dir():
        pytest.fail(f"VELMORA_CORPUS_DIR={named} holds no folder real/")
    return corpus
