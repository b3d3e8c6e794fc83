"""Reference-count and memory soak of the velmora module.

Runs every entry point, every error road and every attribute read and str()
of a model many thousands of times, and shows that the process stays flat:

- resident memory (RSS) sampled after each round; the growth from the first
  measured round to the last, per 1000 iterations, must stay within noise;
- CPython's allocated block count (sys.getallocatedblocks) and the number of
  objects the garbage collector tracks, before and after;
- the reference counts of sample objects that pass through the module (the
  argument strings, the classes, the exception types), before and after.

    python scripts/soak.py [--rounds N] [--iterations N]

Exits non-zero when any figure grows beyond its allowance. A debug build of
CPython would add sys.gettotalrefcount; the check is used when present.
"""
import argparse
import ctypes
import gc
import os
import pathlib
import sys
import tempfile
import types

import velmora

GOOD_TEXT = """\
package org.example.soak

import model "common/types.fidl"
import org.example.common.* from "common/types.fidl"

<** @description: A soak interface.
    @author: someone **>
interface Soak {
    version { major 1 minor 2 }
    <** @unit: km/h **>
    attribute UInt8[] level
    typedef Id is UInt32
    typedef Ids is UInt32[]
    struct Point {
        <** @unit: mm **>
        Int32 x
        Int32[] y
    }
    enumeration Mode {
        OFF
        ON = 0x10
        HALF = 0b11,
        MAX = 18446744073709551615
    }
    method move {
        <** @note: input **>
        in { Point to }
        out { Boolean done }
    }
    method ping { }
}

typeCollection Types {
    version { major 3 minor 0 }
    typedef Name is String
    struct Pair { String a String b }
}
"""

# One text per kind of model error that text can reach. The grammar admits
# one package and one version block per declaration, so their duplicate
# errors cannot come from text; nor can the builder's internal ones.
MODEL_ERRORS = {
    "duplicate interface": "package a\ninterface A { }\ninterface A { }\n",
    "duplicate field": "package a\ninterface I { struct S { UInt8 x UInt8 x } }\n",
    "duplicate structure": "package a\ninterface I { struct S { } struct S { } }\n",
    "duplicate attribute": "package a\ninterface I {\n attribute UInt8 s\n attribute UInt16 s\n}\n",
    "duplicate typedef": "package a\ninterface I {\n typedef T is UInt8\n typedef T is UInt8\n}\n",
    "duplicate method": "package a\ninterface I { method m { } method m { } }\n",
    "duplicate enumeration": "package a\ninterface I { enumeration E { } enumeration E { } }\n",
    "duplicate enumerator": "package a\ninterface I { enumeration E { A A } }\n",
    "duplicate type collection": "package a\ntypeCollection T { }\ntypeCollection T { }\n",
    "fraction as integer": "package a\ninterface I { enumeration E { A = 1.5 } }\n",
    "negative integer": "package a\ninterface I { enumeration E { A = -1 } }\n",
    "version too large": "package a\ninterface I { version { major 4294967297 minor 0 } }\n",
    "type collection without name": "package a\ntypeCollection { }\n",
}


class LineCounter:
    """Stands in for sys.stdout: counts the parser's refusal lines."""

    def __init__(self):
        self.lines = 0

    def write(self, text):
        self.lines += text.count("\n")
        return len(text)

    def flush(self):
        pass


def read_all(value):
    """Reads every attribute below a model object, and each object's str()."""
    if isinstance(value, list):
        for item in value:
            read_all(item)
        return
    if type(value).__module__ != "velmora":
        return
    str(value)
    repr(value)
    for name, descriptor in vars(type(value)).items():
        if isinstance(descriptor, types.GetSetDescriptorType):
            read_all(getattr(value, name))


class InterruptedStream:
    """Stands in for sys.stdout: raises from its write, as a signal handler can."""

    def write(self, text):
        raise KeyboardInterrupt


class Text(str):
    """A str subclass, whose text the module copies."""


def with_stdout(stream, call, *args):
    saved, sys.stdout = sys.stdout, stream
    try:
        return call(*args)
    finally:
        sys.stdout = saved


def str_subclass_keeping_its_model():
    text = Text(GOOD_TEXT)
    text.model = velmora.FidlFile.new_from_string(text)


def expect(error_type, call, *args, **kwargs):
    try:
        call(*args, **kwargs)
    except error_type:
        return
    raise AssertionError(f"{call.__qualname__}{args} did not raise {error_type.__name__}")


def expect_empty(call, *args):
    result = call(*args)
    if result != []:
        raise AssertionError(f"{call.__qualname__}{args} returned {result!r}")


def make_cases(root: pathlib.Path):
    """The operations of one iteration, as (name, callable)."""
    good = root / "good.fidl"
    good.write_text(GOOD_TEXT)
    bad_utf8 = root / "bad_utf8.fidl"
    bad_utf8.write_bytes(b"package a // \xff\xfe\n")
    unparsable = root / "unparsable.fidl"
    unparsable.write_text("package a\ninterface {\n")
    model_error_file = root / "model_error.fidl"
    model_error_file.write_text(MODEL_ERRORS["duplicate interface"])

    project = root / "project"
    (project / "sub").mkdir(parents=True)
    (project / "a.fidl").write_text(GOOD_TEXT)
    (project / "sub" / "b.fidl").write_text("package b\n")
    (project / "notes.txt").write_text("not a model\n")
    os.symlink("..", project / "sub" / "up")  # a link cycle
    broken = root / "broken_project"
    broken.mkdir()
    (broken / "a.fidl").write_text("package a\n")
    (broken / "z.fidl").write_text("package z\ninterface I { enumeration E { A A } }\n")
    dangling = root / "dangling_project"
    dangling.mkdir()
    os.symlink("missing.fidl", dangling / "gone.fidl")
    unparsable_project = root / "unparsable_project"
    unparsable_project.mkdir()
    (unparsable_project / "x.fidl").write_text("interface\n")
    random_device = root / "u.fidl"
    os.symlink("/dev/urandom", random_device)
    interrupted = InterruptedStream()

    good_str = str(good)
    fidl = velmora.FidlFile(good_str)

    cases = [
        ("_respond_42", lambda: velmora._respond_42()),
        ("file road", lambda: velmora.FidlFile(good_str)),
        ("file road by keyword", lambda: velmora.FidlFile(file_path=good_str)),
        ("string road", lambda: velmora.FidlFile.new_from_string(GOOD_TEXT)),
        ("string road on an instance", lambda: fidl.new_from_string(file_string=GOOD_TEXT)),
        ("string road, str subclass", lambda: velmora.FidlFile.new_from_string(Text(GOOD_TEXT))),
        ("str subclass keeping its model", str_subclass_keeping_its_model),
        ("read every attribute and str()", lambda: read_all(fidl)),
        ("read a fresh file whole", lambda: read_all(velmora.FidlFile.new_from_string(GOOD_TEXT))),
        ("missing file", lambda: expect(ValueError, velmora.FidlFile, str(root / "missing.fidl"))),
        ("directory as file", lambda: expect(ValueError, velmora.FidlFile, str(root))),
        ("NUL in path", lambda: expect(ValueError, velmora.FidlFile, "a\0b.fidl")),
        ("invalid UTF-8 file", lambda: expect(ValueError, velmora.FidlFile, str(bad_utf8))),
        ("unparsable file", lambda: expect(ValueError, velmora.FidlFile, str(unparsable))),
        ("model error in a file", lambda: expect(ValueError, velmora.FidlFile, str(model_error_file))),
        ("unparsable text", lambda: expect(ValueError, velmora.FidlFile.new_from_string, "package a\ninterface")),
        ("refusal line to a stream that raises",
         lambda: with_stdout(interrupted, expect, KeyboardInterrupt, velmora.FidlFile.new_from_string, "interface")),
        ("endless device of random bytes", lambda: expect(ValueError, velmora.FidlFile, str(random_device))),
        ("empty text", lambda: expect(ValueError, velmora.FidlFile.new_from_string, "")),
        ("lone surrogate text", lambda: expect(UnicodeEncodeError, velmora.FidlFile.new_from_string, "\udc80")),
        ("lone surrogate path", lambda: expect(UnicodeEncodeError, velmora.FidlFile, "x\udc80.fidl")),
        ("no argument", lambda: expect(TypeError, velmora.FidlFile)),
        ("two arguments", lambda: expect(TypeError, velmora.FidlFile, good_str, good_str)),
        ("unknown keyword", lambda: expect(TypeError, velmora.FidlFile, path=good_str)),
        ("argument twice", lambda: expect(TypeError, velmora.FidlFile, good_str, file_path=good_str)),
        ("path object for a file", lambda: expect(TypeError, velmora.FidlFile, good)),
        ("int for a file", lambda: expect(TypeError, velmora.FidlFile, 7)),
        ("bytes for a text", lambda: expect(TypeError, velmora.FidlFile.new_from_string, b"package a")),
        ("None for a text", lambda: expect(TypeError, velmora.FidlFile.new_from_string, None)),
        ("text missing", lambda: expect(TypeError, velmora.FidlFile.new_from_string)),
        ("project", lambda: read_all(velmora.load_fidl_project(str(project)))),
        ("project by path object", lambda: velmora.load_fidl_project(dir=project)),
        ("project that is missing", lambda: velmora.load_fidl_project(str(root / "nowhere"))),
        ("project with a model error", lambda: expect(ValueError, velmora.load_fidl_project, str(broken))),
        ("project with a dangling link", lambda: expect(ValueError, velmora.load_fidl_project, str(dangling))),
        ("project that does not parse",
         lambda: expect(ValueError, velmora.load_fidl_project, str(unparsable_project))),
        ("project as bytes", lambda: expect(TypeError, velmora.load_fidl_project, bytes(project))),
        ("project as int", lambda: expect(TypeError, velmora.load_fidl_project, 3)),
        ("project with NUL", lambda: expect_empty(velmora.load_fidl_project, "a\0b")),
        ("class cannot be subclassed",
         lambda: expect(TypeError, type, "Sub", (velmora.FidlFile,), {})),
        ("attribute cannot be set", lambda: expect(AttributeError, setattr, fidl, "file_path", "x")),
    ]
    for kind, text in MODEL_ERRORS.items():
        cases.append((f"model error: {kind}", lambda text=text: expect(ValueError, velmora.FidlFile.new_from_string, text)))
    # Sample objects whose reference counts must come back: they pass
    # through the module on every iteration.
    samples = {"good path": good_str, "good text": GOOD_TEXT, "model": fidl, "path object": project}
    samples.update({cls.__name__: cls for cls in (velmora.FidlFile, velmora.FidlInterface,
                                                   velmora.FidlAnnotation, velmora.FidlVersion,
                                                   pathlib.PosixPath)})
    samples["velmora module"] = velmora
    return cases, samples


def release_free_memory():
    """Hands free heap pages back (glibc), so RSS shows memory in use."""
    try:
        ctypes.CDLL(None).malloc_trim(0)
    except (OSError, AttributeError):
        pass


def rss_bytes():
    gc.collect()
    release_free_memory()
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def run_round(cases, iterations, counter):
    for _ in range(iterations):
        for _, call in cases:
            call()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument("--iterations", type=int, default=500, help="iterations per round")
    parser.add_argument("--allowance-kb", type=float, default=16.0,
                        help="RSS growth per 1000 iterations still counted as noise")
    args = parser.parse_args()

    total_refs = getattr(sys, "gettotalrefcount", None)
    failures = []
    with tempfile.TemporaryDirectory(prefix="velmora-soak-") as temp:
        cases, samples = make_cases(pathlib.Path(temp))
        counter = LineCounter()
        real_stdout = sys.stdout
        sys.stdout = counter
        try:
            # Warm-up: caches, interned names and the allocator's pools fill here.
            run_round(cases, max(10, args.iterations // 5), counter)
            gc.collect()
            refs_before = {name: sys.getrefcount(obj) for name, obj in samples.items()}
            objects_before = len(gc.get_objects())
            blocks_before = sys.getallocatedblocks()
            total_before = total_refs() if total_refs else None
            lines_before = counter.lines

            samples_rss = []
            for _ in range(args.rounds):
                run_round(cases, args.iterations, counter)
                samples_rss.append(rss_bytes())

            gc.collect()
            refs_after = {name: sys.getrefcount(obj) for name, obj in samples.items()}
            objects_after = len(gc.get_objects())
            blocks_after = sys.getallocatedblocks()
            total_after = total_refs() if total_refs else None
            lines = counter.lines - lines_before
        finally:
            sys.stdout = real_stdout

    iterations = args.rounds * args.iterations
    calls = iterations * len(cases)
    first, last, peak = samples_rss[0], samples_rss[-1], max(samples_rss)
    # Judged on the second half of the rounds, when pools and caches have
    # settled: a leak grows there as steadily as anywhere, a one-time step of
    # the allocator mostly does not.
    half = len(samples_rss) // 2
    judged_iterations = (len(samples_rss) - 1 - half) * args.iterations
    growth_per_1000 = (last - samples_rss[half]) / (judged_iterations / 1000) if judged_iterations else 0.0
    overall_per_1000 = (last - first) / ((iterations - args.iterations) / 1000) if args.rounds > 1 else 0.0
    print(f"soak: {len(cases)} operations x {iterations} iterations = {calls} calls, "
          f"{args.rounds} rounds")
    print(f"rss: first {first / 2**20:.2f} MiB, last {last / 2**20:.2f} MiB, max {peak / 2**20:.2f} MiB, "
          f"growth per 1000 iterations {overall_per_1000 / 1024:+.3f} KiB overall, "
          f"{growth_per_1000 / 1024:+.3f} KiB over the second half")
    print("rss per round (MiB): " + " ".join(f"{value / 2**20:.2f}" for value in samples_rss))
    print(f"gc-tracked objects: {objects_before} -> {objects_after}; "
          f"allocated blocks: {blocks_before} -> {blocks_after}")
    print(f"parser refusal lines: {lines} (4 unparsable roads per iteration)")
    if total_refs:
        print(f"total reference count: {total_before} -> {total_after}")
    else:
        print("sys.gettotalrefcount: not available (not a debug build of CPython)")
    for name in samples:
        print(f"refcount {name}: {refs_before[name]} -> {refs_after[name]}")

    if growth_per_1000 > args.allowance_kb * 1024:
        failures.append(f"RSS grows by {growth_per_1000 / 1024:.1f} KiB per 1000 iterations")
    changed = [name for name in samples if refs_after[name] != refs_before[name]]
    if changed:
        failures.append("reference counts changed: " + ", ".join(changed))
    # A leaked object per call would add thousands; a few come and go.
    if objects_after - objects_before > 100:
        failures.append(f"gc-tracked objects grew by {objects_after - objects_before}")
    if blocks_after - blocks_before > 1000:
        failures.append(f"allocated blocks grew by {blocks_after - blocks_before}")
    if total_refs and total_after - total_before > 1000:
        failures.append(f"total reference count grew by {total_after - total_before}")
    expected_lines = iterations * 4
    if lines != expected_lines:
        failures.append(f"{lines} refusal lines printed, {expected_lines} expected")
    for failure in failures:
        print("soak: FAILED: " + failure)
    if not failures:
        print("soak: flat")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
