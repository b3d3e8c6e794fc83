"""The velmora command-line tool: check, outline and dump interface files.

Written over the velmora module's public API; `velmora --help` lists the
commands.
"""
import warnings

with warnings.catch_warnings():
    # On a free-threaded interpreter the import turns the GIL on, as the
    # module declares it needs it, and warns so: a program's author can act
    # on that, a person running the command cannot.
    warnings.filterwarnings(
        "ignore", r"The global interpreter lock \(GIL\) has been enabled to load module 'velmora'", RuntimeWarning
    )
    import velmora  # noqa: F401
