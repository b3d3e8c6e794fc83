"""With the GIL forced off on a free-threaded interpreter, files and texts read
on four threads at once give the same models and the same errors as read on one."""
import json
import os
import subprocess
import sys
import sysconfig

import pytest

from repository import ROOT

EXAMPLES = ROOT / "examples" / "project"

free_threaded = pytest.mark.skipif(
    not sysconfig.get_config_var("Py_GIL_DISABLED"), reason="needs a free-threaded interpreter"
)

# Runs in a child with PYTHON_GIL=0. Prints the outcome as one JSON line last.
CHILD = r"""
import json, pathlib, sys, threading, time, types
import velmora

THREADS = 4
SECONDS = float(sys.argv[2])
examples = pathlib.Path(sys.argv[1])
files = sorted(str(path) for path in examples.rglob("*.fidl"))
texts = [
    "package a.b\ninterface I {\n  version { major 1 minor 2 }\n"
    "  <** @description: x **>\n  attribute UInt8[] level\n"
    "  method m { in { UInt8 a } out { Boolean b } }\n"
    "  enumeration E { A B = 0x10 C = 18446744073709551615 }\n}\n",
    "package a\ntypeCollection T { typedef N is String struct S { Int32 x Int32[] y } }\n",
    "package a\ninterface A { }\ninterface A { }\n",
    "package a\ninterface I { enumeration E { A = -1 } }\n",
    "package a\n\tx",
    "",
]

def dump(value, out):
    if isinstance(value, list):
        for item in value:
            dump(item, out)
        return
    if type(value).__module__ != "velmora":
        out.append(repr(value))
        return
    out.append(type(value).__name__ + " " + str(value))
    for name, descriptor in vars(type(value)).items():
        if isinstance(descriptor, types.GetSetDescriptorType):
            out.append(name)
            dump(getattr(value, name), out)

def outcome(read, argument):
    try:
        out = []
        dump(read(argument), out)
        return ["ok"] + out
    except Exception as error:
        return ["error", type(error).__name__, str(error)]

shared = velmora.FidlFile(files[0])

def one_round():
    results = [outcome(velmora.FidlFile, path) for path in files]
    results += [outcome(velmora.FidlFile.new_from_string, text) for text in texts]
    results.append(outcome(velmora.load_fidl_project, str(examples)))
    results.append(outcome(lambda model: model, shared))
    return results

reference = one_round()
start = threading.Barrier(THREADS)
rounds = [0] * THREADS
mismatches = []

def work(index):
    start.wait()
    deadline = time.monotonic() + SECONDS
    while True:
        results = one_round()
        if results != reference:
            mismatches.append([index, rounds[index]])
            return
        rounds[index] += 1
        if time.monotonic() >= deadline:
            return

threads = [threading.Thread(target=work, args=(index,)) for index in range(THREADS)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(json.dumps({"gil_enabled": sys._is_gil_enabled(), "rounds": rounds,
                  "mismatches": mismatches, "cases": len(reference),
                  "failures": sum(result[0] == "error" for result in reference)}))
"""


@free_threaded
def test_concurrent_reads_without_the_gil_match_a_single_thread():
    environment = dict(os.environ, PYTHON_GIL="0")
    result = subprocess.run(
        [sys.executable, "-c", CHILD, str(EXAMPLES), "3"],
        capture_output=True, text=True, env=environment, timeout=300,
    )
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    # Unparsable texts print their "Failed with" line first.
    report = json.loads(result.stdout.splitlines()[-1])
    # With the GIL back on, the run would prove nothing.
    assert report["gil_enabled"] is False
    assert report["mismatches"] == []
    assert all(count > 0 for count in report["rounds"]), report
    assert report["failures"] == 4, report


@free_threaded
def test_import_turns_the_gil_on_with_a_warning():
    environment = {key: value for key, value in os.environ.items() if key != "PYTHON_GIL"}
    program = (
        "import sys, warnings\n"
        "with warnings.catch_warnings(record=True) as caught:\n"
        "    warnings.simplefilter('always')\n"
        "    import velmora\n"
        "print(sys._is_gil_enabled())\n"
        "for warning in caught:\n"
        "    print(warning.category.__name__, warning.message)\n"
    )
    result = subprocess.run(
        [sys.executable, "-c", program], capture_output=True, text=True, env=environment, check=True
    )
    lines = result.stdout.splitlines()
    assert lines[0] == "True"
    assert len(lines) == 2
    assert lines[1].startswith("RuntimeWarning The global interpreter lock (GIL) has been enabled")
    assert "'velmora'" in lines[1]
