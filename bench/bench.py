"""velmora beside pyfranca: throughput, peak memory and growth with size.

    python bench/bench.py [--quick] [--rounds N] [--velmora-python PY] [--peer-python PY]

Run with a Python 3.13 that imports velmora (bash bench/run.sh builds and
installs it into .venv first). Each case runs in fresh interpreters
(bench/case.py), the two tools taking turns for N rounds; the best of the
rounds counts. pyfranca is installed into bench/work/peer-venv when
missing; --quick runs only the smallest case and skips pyfranca when it is
not installed. Prints a table and writes it as JSON to
bench/results/latest.json, with a chart beside it (latest.png, bench/chart.py).
Inputs come from scripts/generate_fidl.py with fixed seeds and are cached in
bench/work/. The real-world corpus case runs when VELMORA_CORPUS_DIR names the
corpus folder (the one holding real/).
"""
import argparse
import hashlib
import json
import math
import pathlib
import random
import subprocess
import sys

from places import CORPUS_DIR, GENERATOR, HERE, PEER_PYTHON, PEER_VENV, REPO, RESULTS, WORK

MB = 1_000_000
SIZES = {"100KB": 100_000, "1MB": 1 * MB, "10MB": 10 * MB, "100MB": 100 * MB}
PEER_MAX_BYTES = 10 * MB
# The size whose first call in a fresh interpreter is set against warm calls.
FIRST_CALL_SIZE = "10MB"
SEED = 1
PROJECT_FILES = 1000
# The corpus files are small and a run takes under a millisecond, so its
# best is taken over more runs.
CORPUS_REPEATS = 30
# 2**16 enumerators whose names share one value of the standard library's
# string hash, beside as many ordinary names of the same length.
COLLIDING_STAGES = 16


def generator_tag():
    # Cached inputs are named after the generator's text, so a changed
    # generator makes new ones.
    return hashlib.sha256(GENERATOR.read_bytes()).hexdigest()[:12]


def generated_file(size):
    path = WORK / f"gen-{size}-seed{SEED}-{generator_tag()}.fidl"
    if not path.exists():
        partial = path.with_suffix(".partial")
        subprocess.run([sys.executable, str(GENERATOR), "--bytes", str(size), "--seed", str(SEED),
                        "-o", str(partial)], check=True)
        partial.rename(path)
    return path


def generated_project():
    path = WORK / f"project-{PROJECT_FILES}-seed{SEED}-{generator_tag()}"
    if not path.exists():
        partial = path.with_name(path.name + ".partial")
        subprocess.run(["rm", "-rf", str(partial)], check=True)
        subprocess.run([sys.executable, str(GENERATOR), "--project", str(partial), "--files",
                        str(PROJECT_FILES), "--seed", str(SEED)], check=True)
        partial.rename(path)
    return path


def enumeration_file(label, names):
    path = WORK / f"enumerators-{label}-{len(names)}.fidl"
    if not path.exists():
        partial = path.with_suffix(".partial")
        partial.write_text("package bench\ninterface Names {\n  enumeration Crowd {\n"
                           + "".join(f"    {name}\n" for name in names) + "  }\n}\n")
        partial.rename(path)
    return path


def colliding_enumerators():
    path = WORK / f"enumerators-colliding-{2 ** COLLIDING_STAGES}.fidl"
    if path.exists():
        return path
    sys.path.insert(0, str(HERE))
    from colliding_names import colliding_names
    return enumeration_file("colliding", colliding_names(COLLIDING_STAGES))


def ordinary_enumerators():
    # Random identifiers as long as the colliding ones.
    rng = random.Random(SEED)
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"
    length = 8 + 16 * COLLIDING_STAGES
    names = ["N" + "".join(rng.choices(alphabet, k=length - 1)) for _ in range(2 ** COLLIDING_STAGES)]
    return enumeration_file("ordinary", names)


def peer_python(requested, install):
    """The interpreter of the venv holding pyfranca, made when allowed."""
    if requested:
        return requested
    venv, python = PEER_VENV, PEER_PYTHON
    probe = [str(python), "-c", "import pyfranca"]
    if python.exists() and subprocess.run(probe, capture_output=True).returncode == 0:
        return str(python)
    if not install:
        return None
    print("installing pyfranca into", venv, file=sys.stderr)
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True)
    subprocess.run([str(python), "-m", "pip", "install", "--quiet", "pyfranca"], check=True)
    return str(python)


def run_case(python, tool, kind, argument, repeats=1):
    out = subprocess.run([python, str(HERE / "case.py"), tool, kind, str(argument), str(repeats)],
                         capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(f"{tool} {kind} {argument} failed:\n{out.stderr[-2000:]}")
    return json.loads(out.stdout.strip().splitlines()[-1])


def repeats_for(size):
    # Timed as the best of several runs in the same process (memory on the
    # first); every size gets at least two, so the growth fit compares like
    # with like.
    return 5 if size <= MB else 3 if size <= 10 * MB else 2


def log_log_exponent(points):
    """Slope of log(y) over log(x), least squares."""
    xs = [math.log(x) for x, y in points if y > 0]
    ys = [math.log(y) for x, y in points if y > 0]
    if len(xs) < 2:
        return None
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx


def best_of(measures):
    """The best times of several rounds; memory is the first round's."""
    best = dict(measures[0])
    for key in ("seconds", "cpu_seconds", "first_seconds", "first_cpu_seconds", "warm_seconds",
                "warm_cpu_seconds"):
        values = [m[key] for m in measures if m.get(key) is not None]
        best[key] = min(values) if values else None
    return best


def first_call(measure):
    """The first run of each fresh interpreter, as a measure of its own."""
    first = dict(measure)
    first["seconds"] = measure["first_seconds"]
    first["cpu_seconds"] = measure["first_cpu_seconds"]
    return first


def floor_ratios(measure, floor):
    """How many times its floor a measure takes (1.0: no more than it)."""
    return {"seconds": measure["seconds"] / floor["seconds"],
            "cpu": measure["cpu_seconds"] / max(floor["cpu_seconds"], 1e-6)}


def load_split(load, texts, floor, count):
    """Microseconds per file: a file's load split into its reading (the load
    less the same text's load from a string) and the rest, beside Python's
    reading alone; `room` is what the reading leaves for the rest under it."""
    def per_file(measure):
        return measure["seconds"] / count * 1e6

    reading = per_file(load) - per_file(texts)
    return {"load": per_file(load), "reading": reading, "from_string": per_file(texts),
            "python_reading": per_file(floor), "room": per_file(floor) - reading,
            "mean_bytes": load["bytes"] / count}


def summarise(measure):
    if measure is None:
        return None
    summary = dict(measure)
    summary["mb_per_s"] = measure["bytes"] / measure["seconds"] / MB
    summary["cpu_mb_per_s"] = measure["bytes"] / max(measure["cpu_seconds"], 1e-6) / MB
    summary["peak_bytes_per_input_byte"] = measure["peak_growth"] / measure["bytes"]
    return summary


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--quick", action="store_true", help="smallest case only")
    options.add_argument("--velmora-python", default=sys.executable)
    options.add_argument("--peer-python", default=None)
    options.add_argument("--output", default=str(RESULTS / "latest.json"))
    options.add_argument("--rounds", type=int, default=3,
                         help="fresh interpreters per case and tool, taking turns (default 3)")
    args = options.parse_args()

    WORK.mkdir(parents=True, exist_ok=True)
    velmora_python = args.velmora_python
    peer = peer_python(args.peer_python, install=not args.quick)
    cases = []

    def compare(name, kind, argument, with_peer, repeats=1, theirs=None, floor_of=None):
        # The tools take turns, a fresh interpreter each, so that a slow
        # spell of the machine falls on both rather than on one.
        peer_runs = theirs is None and with_peer and peer
        our_measures, their_measures = [], []
        for _ in range(args.rounds):
            our_measures.append(run_case(velmora_python, "velmora", kind, argument, repeats))
            if peer_runs:
                their_measures.append(run_case(peer, "pyfranca", kind, argument, repeats))
        ours = summarise(best_of(our_measures))
        if peer_runs:
            theirs = summarise(best_of(their_measures))
        case = {"case": name, "velmora": ours, "pyfranca": theirs}
        if theirs:
            case["speed_ratio"] = theirs["seconds"] / ours["seconds"]
            case["cpu_ratio"] = theirs["cpu_seconds"] / max(ours["cpu_seconds"], 1e-6)
        if floor_of is not None:
            # This row is the floor of an earlier one: that row's time over
            # this one's.
            floor_of["against_floor"] = floor_ratios(floor_of["velmora"], ours)
        cases.append(case)
        print_row(case)
        return case

    def first_call_row(of):
        # The first call of each fresh interpreter against the warm calls
        # that followed it in the same interpreters.
        measure = summarise(first_call(of["velmora"]))
        warm = dict(of["velmora"], seconds=of["velmora"]["warm_seconds"],
                    cpu_seconds=of["velmora"]["warm_cpu_seconds"])
        case = {"case": f"  {of['case']}, first call of a process", "velmora": measure, "pyfranca": None,
                "against_floor": floor_ratios(measure, warm)}
        cases.append(case)
        print_row(case)

    print_header()
    sizes = {"100KB": SIZES["100KB"]} if args.quick else SIZES
    growth = []
    for label, size in sizes.items():
        path = generated_file(size)
        case = compare(f"new_from_string {label}", "string", path, size <= PEER_MAX_BYTES, repeats_for(size))
        growth.append(case["velmora"])
        if label == FIRST_CALL_SIZE:
            first_call_row(case)

    report = {"cases": cases}
    if not args.quick:
        if CORPUS_DIR:
            corpus = pathlib.Path(CORPUS_DIR) / "real"
            if not corpus.is_dir():
                raise SystemExit(f"VELMORA_CORPUS_DIR={CORPUS_DIR} holds no folder real/")
            listing = WORK / "corpus-files.txt"
            listing.write_text("".join(f"{p}\n" for p in sorted(map(str, corpus.rglob("*.fidl")))))
            accepted = set(run_case(velmora_python, "velmora", "accepts", listing)["accepted"])
            if peer:
                accepted &= set(run_case(peer, "pyfranca", "accepts", listing)["accepted"])
            both = WORK / "corpus-accepted.txt"
            both.write_text("".join(f"{p}\n" for p in sorted(accepted)))
            files = compare(f"FidlFile(path), real corpus ({len(accepted)} files)", "files", both, True,
                            CORPUS_REPEATS)
            # What reading these files alone costs from Python, without
            # parsing: a reference for the row above, whose time is mostly
            # the reading (its ratio is what a parser that cost nothing, fed
            # by Python's own reads, would reach).
            read = compare("  the same files only read, by Python", "read", both, False, CORPUS_REPEATS,
                           theirs=files["pyfranca"], floor_of=files)
            print_floor(files)
            # The same texts parsed from strings: what the row above spends
            # beyond its own reading, and so what reading leaves it under
            # the floor.
            texts = compare("  the same texts, new_from_string", "texts", both, False, CORPUS_REPEATS)
            files["split"] = load_split(files["velmora"], texts["velmora"], read["velmora"], len(accepted))
            print_split(files["split"])
        else:
            print("FidlFile(path) on the real corpus: skipped, VELMORA_CORPUS_DIR is not set", flush=True)
        compare(f"load_fidl_project, {PROJECT_FILES} files", "project", generated_project(), True, 3)
        compare("parse + full walk 1MB", "walk", generated_file(SIZES["1MB"]), True, 3)
        compare("parse + full walk 10MB", "walk", generated_file(SIZES["10MB"]), True)
        # The goal for these is a time whatever the names: print it too.
        count = 2 ** COLLIDING_STAGES
        for label, path in [("ordinary names", ordinary_enumerators()),
                            ("one hash value", colliding_enumerators())]:
            case = compare(f"{count} enumerators, {label}", "string", path, False, 3)
            print(f"{'':<42} {case['velmora']['seconds']:>8.3f} s")

        report["growth_exponent"] = {
            "time": log_log_exponent([(m["bytes"], m["seconds"]) for m in growth]),
            "cpu_time": log_log_exponent([(m["bytes"], m["cpu_seconds"]) for m in growth]),
            "memory": log_log_exponent([(m["bytes"], m["peak_growth"]) for m in growth]),
        }
        print(f"\ngrowth of new_from_string from 100KB to 100MB, log-log exponent: "
              f"time {report['growth_exponent']['time']:.3f} "
              f"(cpu time {report['growth_exponent']['cpu_time']:.3f}), "
              f"memory {report['growth_exponent']['memory']:.3f}")

    output = pathlib.Path(args.output)
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(json.dumps(report, indent=2) + "\n")
    print(f"\nwritten to {output}")
    if not args.quick:
        write_chart_beside(report, output)


def write_chart_beside(report, output):
    import chart

    png = output.with_suffix(".png")
    try:
        chart.write_chart(report, png)
    except ModuleNotFoundError as missing:
        print(f"no chart: {missing.name} is not installed (bash bench/run.sh installs matplotlib)")
        return
    print(f"chart written to {png}")


def print_header():
    print("MB/s: wall clock, best of the runs; cpu: the same over the process's user+system time;")
    print("peak: growth of peak resident memory during the first run, bytes per input byte.\n")
    print("time/floor: the first call against warm calls, FidlFile(path) against only reading the files.\n")
    print(f"{'case':<42} {'velmora':>24}  {'pyfranca':>24}  {'velmora/pyfranca':>17}  {'time/floor':>17}")
    print(f"{'':<42} {'MB/s':>8}{'cpu':>8}{'peak':>8}  {'MB/s':>8}{'cpu':>8}{'peak':>8}  {'speed':>8}{'cpu':>9}"
          f"  {'wall':>8}{'cpu':>9}")


def print_row(case):
    def cells(measure):
        if measure is None:
            return f"{'-':>8}{'-':>8}{'-':>8}"
        return (f"{measure['mb_per_s']:>8.2f}{measure['cpu_mb_per_s']:>8.2f}"
                f"{measure['peak_bytes_per_input_byte']:>8.2f}")

    if "speed_ratio" in case:
        ratio = f"{case['speed_ratio']:>7.1f}x{case['cpu_ratio']:>8.1f}x"
    else:
        ratio = f"{'-':>8}{'-':>9}"
    print(f"{case['case']:<42} {cells(case['velmora'])}  {cells(case['pyfranca'])}  {ratio}{floor_cells(case)}",
          flush=True)


def floor_cells(case):
    against = case.get("against_floor")
    if against is None:
        return ""
    return f"  {against['seconds']:>7.2f}x{against['cpu']:>8.2f}x"


def print_floor(case):
    # The row's ratio to its floor is known once the floor's row is measured.
    print(f"{'  FidlFile(path) against only reading':<42} {'':>24}  {'':>24}  {'':>17}{floor_cells(case)}",
          flush=True)


def print_split(split):
    room_ns_per_byte = split["room"] * 1000 / split["mean_bytes"]
    print(f"  a file ({split['mean_bytes']:.0f} bytes on average): loaded in {split['load']:.2f} us, "
          f"{split['reading']:.2f} of them reading it and {split['from_string']:.2f} the rest (its text's load "
          f"from a string);\n  Python reads it in {split['python_reading']:.2f} us, which leaves "
          f"{split['room']:.2f} us ({room_ns_per_byte:.2f} ns a byte) for the rest", flush=True)


if __name__ == "__main__":
    main()
