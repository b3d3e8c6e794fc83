"""The velmora command's two speed goals, each run in fresh interpreters:

- `velmora check` on the generated 1,000-file project against
  `load_fidl_project` on it, both beside the interpreter's start with the
  module imported: the check may take 1.5 times the load, plus the start;
- `velmora dump --format json` of a generated 10 MB text against
  `json.dumps` of the same data built by hand (a walk written for these
  classes): the tool's conversion and encoding may cost 3 times the
  encoding alone. The hand walk plus its encoding is shown beside.

    python bench/cli_bench.py [--quick] [--runs N] [--output FILE]

Run with the Python of a venv where velmora is installed (bash bench/run.sh
makes .venv): the command is that venv's bin/velmora. Inputs are the
benchmark's (scripts/generate_fidl.py, seed 1, cached in bench/work/);
--quick takes 100 files and 1 MB, to keep the script working.
"""
import argparse
import json
import pathlib
import subprocess
import sys
import time

import bench

VELMORA = pathlib.Path(sys.executable).parent / "velmora"

# A hand-written walk of the model into JSON's types, one function per
# class, as a program written for these classes would do it.
HAND_WALK = r'''
def annotations(owner):
    return [{"name": a.name, "contents": a.contents} for a in owner.annotations]

def version(v):
    return None if v is None else {"major": v.major, "minor": v.minor}

def declaration(d):
    return {"annotations": annotations(d), "name": d.name, "type_name": d.type_name,
            "is_array": d.is_array}

def structure(s):
    return {"annotations": annotations(s), "name": s.name,
            "contents": [declaration(d) for d in s.contents]}

def enumeration(e):
    return {"annotations": annotations(e), "name": e.name,
            "values": [{"annotations": annotations(v), "name": v.name, "value": v.value}
                       for v in e.values]}

def interface(i):
    return {"annotations": annotations(i), "name": i.name, "version": version(i.version),
            "attributes": [{"annotations": annotations(a), "name": a.name, "type_name": a.type_name}
                           for a in i.attributes],
            "structures": [structure(s) for s in i.structures],
            "typedefs": [declaration(t) for t in i.typedefs],
            "methods": [{"annotations": annotations(m), "name": m.name,
                         "input_parameters": [declaration(d) for d in m.input_parameters],
                         "output_parameters": [declaration(d) for d in m.output_parameters]}
                        for m in i.methods],
            "enumerations": [enumeration(e) for e in i.enumerations]}

def type_collection(c):
    return {"annotations": annotations(c), "name": c.name, "version": version(c.version),
            "typedefs": [declaration(t) for t in c.typedefs],
            "structures": [structure(s) for s in c.structures],
            "enumerations": [enumeration(e) for e in c.enumerations]}

def hand_model(f):
    return {"file_path": f.file_path,
            "package": None if f.package is None else {"path": f.package.path},
            "namespaces": [{"from_": str(n.from_), "imports": n.imports, "wildcard": n.wildcard}
                           for n in f.namespaces],
            "import_models": [{"file_path": str(m.file_path)} for m in f.import_models],
            "interfaces": [interface(i) for i in f.interfaces],
            "type_collections": [type_collection(c) for c in f.type_collections]}
'''

# One fresh interpreter: the best of `runs` rounds of the hand walk, the
# encoding of its data, and the tool's conversion and encoding, with the
# collector off during the walks in both (as the tool has it).
DUMP_CASE = HAND_WALK + r'''
import gc, json, sys, time
import velmora
from velmora_cli import dump
fidl = velmora.FidlFile(sys.argv[1])
best = {"hand walk": [], "json.dumps": [], "tool": []}
for _ in range(int(sys.argv[2])):
    gc.collect(); gc.disable()
    start = time.perf_counter(); data = [hand_model(fidl)]; walked = time.perf_counter()
    gc.enable()
    text = json.dumps(data); encoded = time.perf_counter()
    best["hand walk"].append(walked - start); best["json.dumps"].append(encoded - walked)
    del data
    gc.collect(); gc.disable()
    start = time.perf_counter(); models = [dump.model(fidl)]
    gc.enable()
    tool_text = json.dumps(models); best["tool"].append(time.perf_counter() - start)
    assert tool_text == text, "the tool's JSON differs from the hand walk's"
    del models
print(json.dumps({k: min(v) for k, v in best.items()}))
'''


def wall(command, runs):
    """The best wall time of `runs` runs of a command, output discarded."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=command[0] != str(VELMORA), stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--quick", action="store_true")
    options.add_argument("--runs", type=int, default=7)
    options.add_argument("--output", default=str(bench.RESULTS / "cli-latest.json"))
    arguments = options.parse_args()
    if arguments.quick:
        bench.PROJECT_FILES = 100
    project = str(bench.generated_project())
    text = str(bench.generated_file(1 * bench.MB if arguments.quick else 10 * bench.MB))
    runs = 2 if arguments.quick else arguments.runs

    python = sys.executable
    start = wall([python, "-c", "import velmora"], runs)
    load = wall([python, "-c", f"import velmora; velmora.load_fidl_project({project!r})"], runs)
    check = wall([str(VELMORA), "check", project], runs)
    check_ratio = (check - start) / (load - start)

    measured = json.loads(subprocess.run([python, "-c", DUMP_CASE, text, str(max(runs // 2, 2))],
                                         check=True, capture_output=True, text=True).stdout)
    command = wall([str(VELMORA), "dump", "--format", "json", text], max(runs // 2, 2))
    dump_ratio = measured["tool"] / measured["json.dumps"]
    hand_ratio = measured["tool"] / (measured["hand walk"] + measured["json.dumps"])

    files = bench.PROJECT_FILES
    size = pathlib.Path(text).stat().st_size / bench.MB
    print(f"interpreter start, velmora imported     {start * 1000:8.1f} ms")
    print(f"load_fidl_project, {files} files         {load * 1000:8.1f} ms  ({(load - start) * 1000:.1f} past the start)")
    print(f"velmora check, {files} files             {check * 1000:8.1f} ms  ({(check - start) * 1000:.1f} past the start)")
    print(f"  check / load, past the start          {check_ratio:8.2f}x  (goal: at most 1.5x)")
    print(f"json.dumps of the hand-built data, {size:.0f} MB {measured['json.dumps'] * 1000:8.1f} ms")
    print(f"the hand walk building it               {measured['hand walk'] * 1000:8.1f} ms")
    print(f"the tool's conversion and encoding      {measured['tool'] * 1000:8.1f} ms")
    print(f"  tool / json.dumps                     {dump_ratio:8.2f}x  (goal: at most 3x)")
    print(f"  tool / (hand walk + json.dumps)       {hand_ratio:8.2f}x")
    print(f"velmora dump --format json, whole command {command * 1000:6.1f} ms")
    report = {
        "files": files, "text_mb": size, "start_s": start, "load_s": load, "check_s": check,
        "check_ratio": check_ratio, "dump": measured, "dump_ratio": dump_ratio,
        "dump_ratio_to_hand_walk": hand_ratio, "dump_command_s": command,
    }
    output = pathlib.Path(arguments.output)
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(json.dumps(report, indent=2) + "\n")


if __name__ == "__main__":
    main()
