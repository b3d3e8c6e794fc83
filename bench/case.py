"""One benchmark case, run in a fresh interpreter by bench/bench.py.

    python case.py TOOL KIND ARGUMENT [REPEATS]

TOOL is velmora or pyfranca; KIND is one of string, files, project, walk,
texts (the listed files' texts, read before the timing, each parsed from a
string), or read: the listed files read and nothing more (os.open, os.read
until it returns nothing, os.close), whatever TOOL. Prints one JSON object: the input
size, the best time of REPEATS runs, the time of the first run and the best
of the others apart (the first call of a fresh process against warm ones),
and the growth of the process's peak resident memory during the first run.
"""
import gc
import json
import os
import resource
import sys
import time


def peak_rss_bytes():
    # VmHWM is the process's peak resident set so far.
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM in /proc/self/status")


def cpu_seconds():
    # User plus system time of this process: unlike the wall clock, it does
    # not count the time spent waiting for a core on a busy machine.
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def read_text(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def listed_paths(listing_path):
    # A list of paths, one a line.
    with open(listing_path) as listing:
        return [line.rstrip("\n") for line in listing if line.strip()]


# Chunks as large as Python's own buffered reads.
READ_CHUNK = 64 * 1024


def read_bytes(path):
    fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    try:
        chunks = []
        while chunk := os.read(fd, READ_CHUNK):
            chunks.append(chunk)
        return b"".join(chunks)
    finally:
        os.close(fd)


def fidl_paths(directory):
    found = []
    for root, dirs, files in os.walk(directory):
        dirs.sort()
        found.extend(os.path.join(root, name) for name in sorted(files) if name.endswith(".fidl"))
    return found


# Every attribute of every object, read recursively.

def velmora_walk(root):
    attribute_names = {}

    def names_of(kind):
        names = attribute_names.get(kind)
        if names is None:
            names = [name for name, value in vars(kind).items()
                     if type(value).__name__ == "getset_descriptor" and not name.startswith("_")]
            attribute_names[kind] = names
        return names

    count = 0
    stack = [root]
    while stack:
        item = stack.pop()
        count += 1
        if isinstance(item, list):
            stack.extend(item)
            continue
        kind = type(item)
        if kind.__module__ != "velmora":
            continue
        for name in names_of(kind):
            stack.append(getattr(item, name))
    return count


def pyfranca_walk(root):
    # Its tree holds back references (a type's namespace), so each object is
    # visited once.
    seen = set()
    count = 0
    stack = [root]
    while stack:
        item = stack.pop()
        count += 1
        if isinstance(item, (str, int, float, bool, type(None))):
            continue
        if id(item) in seen:
            continue
        seen.add(id(item))
        if isinstance(item, dict):
            stack.extend(item.keys())
            stack.extend(item.values())
        elif isinstance(item, (list, tuple)):
            stack.extend(item)
        elif hasattr(item, "__dict__"):
            stack.extend(vars(item).values())
    return count


def make_tool(tool):
    """The tool's three roads: parse a text, parse a file, load a tree."""
    if tool == "velmora":
        import velmora

        def load_project(directory):
            return velmora.load_fidl_project(directory)

        return velmora.FidlFile.new_from_string, velmora.FidlFile, load_project, velmora_walk
    if tool == "pyfranca":
        from pyfranca import franca_parser

        parser = franca_parser.Parser()

        def parse_path(path):
            return parser.parse(read_text(path))

        def load_project(directory):
            return [parse_path(path) for path in fidl_paths(directory)]

        return parser.parse, parse_path, load_project, pyfranca_walk
    raise SystemExit(f"unknown tool {tool}")


def main():
    tool, kind, argument = sys.argv[1:4]
    repeats = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    parse_text, parse_path, load_project, walk = make_tool(tool)

    if kind == "string" or kind == "walk":
        text = read_text(argument)
        size = len(text.encode("utf-8"))
        if kind == "string":
            def run():
                return parse_text(text)
        else:
            def run():
                return walk(parse_text(text))
    elif kind == "files" or kind == "read":
        paths = listed_paths(argument)
        size = sum(os.path.getsize(p) for p in paths)
        load = parse_path if kind == "files" else read_bytes

        def run():
            return [load(p) for p in paths]
    elif kind == "texts":
        texts = [read_text(p) for p in listed_paths(argument)]
        size = sum(len(text.encode("utf-8")) for text in texts)

        def run():
            return [parse_text(text) for text in texts]
    elif kind == "project":
        size = sum(os.path.getsize(p) for p in fidl_paths(argument))

        def run():
            return load_project(argument)
    elif kind == "accepts":
        # Which of the listed files the tool accepts; no timing.
        paths = listed_paths(argument)
        accepted = []
        sink = open(os.devnull, "w")
        for path in paths:
            saved, sys.stdout = sys.stdout, sink
            try:
                parse_path(path)
                accepted.append(path)
            except Exception:
                pass
            finally:
                sys.stdout = saved
        print(json.dumps({"accepted": accepted}))
        return
    else:
        raise SystemExit(f"unknown kind {kind}")

    gc.collect()
    before = peak_rss_bytes()
    start, start_cpu = time.perf_counter(), cpu_seconds()
    result = run()
    first, first_cpu = time.perf_counter() - start, cpu_seconds() - start_cpu
    after = peak_rss_bytes()
    objects = result if isinstance(result, int) else None
    del result
    warm = warm_cpu = None
    for _ in range(repeats - 1):
        gc.collect()
        start, start_cpu = time.perf_counter(), cpu_seconds()
        result = run()
        seconds, cpu = time.perf_counter() - start, cpu_seconds() - start_cpu
        warm = seconds if warm is None else min(warm, seconds)
        warm_cpu = cpu if warm_cpu is None else min(warm_cpu, cpu)
        del result
    best = first if warm is None else min(first, warm)
    best_cpu = first_cpu if warm_cpu is None else min(first_cpu, warm_cpu)
    print(json.dumps({"bytes": size, "seconds": best, "cpu_seconds": best_cpu,
                      "first_seconds": first, "first_cpu_seconds": first_cpu,
                      "warm_seconds": warm, "warm_cpu_seconds": warm_cpu,
                      "peak_growth": after - before, "objects": objects}))


if __name__ == "__main__":
    main()
