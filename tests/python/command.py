"""How the tests run the installed velmora command."""
import os
import pathlib
import sys

# The console script installed beside the interpreter running the tests.
VELMORA = pathlib.Path(sys.executable).parent / "velmora"


def command_environment(env=None):
    """The command's environment: ours without the colour switches, then `env`.
    Under the sanitizers the command still reports memory errors, but not
    what the interpreter leaves at exit, whose short stacks the suppressions
    cannot match; the module's own leaks are checked in the test process."""
    environment = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "FORCE_COLOR")}
    if environment.get("VELMORA_SANITIZED"):
        environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    environment.update(env or {})
    return environment
