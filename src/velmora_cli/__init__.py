"""The velmora command-line tool: check, outline and dump interface files.

Written over the velmora module's public API; `velmora --help` lists the
commands.
"""
import sys

if getattr(sys, "_is_gil_enabled", lambda: True)():
    import velmora  # noqa: F401
else:
    import warnings

    with warnings.catch_warnings():
        # On a free-threaded interpreter the import turns the GIL on, as the
        # module declares it needs it, and warns so: a program's author can
        # act on that, a person running the command cannot. The only warning
        # of this import, so ignored by its category: a filter by its text
        # would import the regular expressions before the command starts
        # its work (and so would the warnings module, where it is not needed).
        warnings.simplefilter("ignore", RuntimeWarning)
        import velmora  # noqa: F401
