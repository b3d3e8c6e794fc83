"""Where a refusal points, measured on typos: velmora beside pyfranca.

    python bench/typos.py [--seed N] [--per-kind N] [--peer-python PY] [--save FILE] [--compare FILE]
    python bench/typos.py --cost [--sizes 1MB,10MB] [--parse-bench BINARY]

Run with a Python 3.13 that imports velmora (bash bench/run.sh builds and
installs it into .venv; bench/bench.py installs pyfranca into
bench/work/peer-venv). Valid texts (examples/, tests/texts/, output of
scripts/generate_fidl.py and, when VELMORA_CORPUS_DIR names the corpus, the
corpus files CLASSIFICATION.md lists as inside the subset) that both tools
accept get single edits of the kinds a person makes while typing, with a
fixed seed. Mutants that both tools refuse count: for velmora, whether the
note's first place is on the edited line or within one line of it; for
pyfranca, whether the line in its message is the edited line. Prints the
table per kind of edit and writes every mutant's result to
bench/results/typos.json; --save keeps them and --compare FILE counts the
mutants that moved onto or off the edited line since.

--cost times refusals of large generated texts: the accepted text, and
typos near its end and near its start, best of three runs each; with
--parse-bench (bench/parse_bench.cpp built against the core library) also
the parser's share, and what finding the place and the note add to it.
"""
import argparse
import json
import os
import pathlib
import random
import re
import subprocess
import sys
import time

from places import CORPUS_DIR, GENERATOR, HERE, PEER_PYTHON, REPO, RESULTS, WORK

KEYWORDS = ["package", "import", "model", "from", "interface", "typeCollection", "version", "major",
            "minor", "attribute", "method", "in", "out", "struct", "enumeration", "typedef", "is"]
STRAY = ";:,.#$%&*!?@=+-/\\|~^'`()[]<>"
# Generated texts: (bytes, extra arguments), each with its own seeds.
GENERATED = [(1500, []), (3000, []), (6000, []), (3000, ["--commas"]), (3000, ["--crlf"])]
GENERATED_SEEDS = 12

# What the tokens of a text are, for choosing where to edit: comments and
# annotation blocks are passed over whole.
TOKEN = re.compile(r"""
    (?P<blank>[ \t\r\n]+)
  | (?P<skip>//[^\n]*|/\*.*?\*/|<\*\*.*?\*\*>)
  | (?P<string>"[^"\n]*")
  | (?P<number>0[xX][0-9a-fA-F]+|0[bB][01]+|[0-9]+(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?[fFdD]?)
  | (?P<word>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>.)
""", re.VERBOSE | re.DOTALL)

KINDS = [
    ("token deleted", "a token deleted"),
    ("token doubled", "a token doubled"),
    ("tokens swapped", "two tokens swapped"),
    ("char deleted", "a character deleted"),
    ("char doubled", "a character doubled"),
    ("chars swapped", "two characters swapped"),
    ("} dropped", "a `}` dropped"),
    ("{ dropped", "a `{` dropped"),
    ("bracket replaced", "a bracket replaced (`}` → `]` or `)`, ...)"),
    ("quote dropped", "a closing quote dropped"),
    ("keyword misspelt", "a misspelt keyword"),
    ("stray char", "a stray character"),
    ("number broken", "a broken number"),
]


def tokens(text):
    """(kind, start, end) of every token but blanks, comments and annotations."""
    found = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind not in ("blank", "skip"):
            found.append((kind, m.start(), m.end()))
    return found


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def edit(text, kind, rng):
    """One edit of `kind`: (mutant, offset of the edit in the mutant), or None."""
    toks = tokens(text)
    if not toks:
        return None

    def pick(predicate):
        chosen = [t for t in toks if predicate(t)]
        return rng.choice(chosen) if chosen else None

    def replace(start, end, by):
        return text[:start] + by + text[end:], start

    if kind == "token deleted":
        _, s, e = rng.choice(toks)
        return replace(s, e, "")
    if kind == "token doubled":
        _, s, e = rng.choice(toks)
        return replace(s, e, text[s:e] + " " + text[s:e])
    if kind == "tokens swapped":
        pairs = [(a, b) for a, b in zip(toks, toks[1:])
                 if "\n" not in text[a[2]:b[1]] and text[a[1]:a[2]] != text[b[1]:b[2]]]
        if not pairs:
            return None
        (_, s1, e1), (_, s2, e2) = rng.choice(pairs)
        return replace(s1, e2, text[s2:e2] + text[e1:s2] + text[s1:e1])
    if kind in ("char deleted", "char doubled", "chars swapped"):
        shortest = 2 if kind == "chars swapped" else 1
        t = pick(lambda t: t[2] - t[1] >= shortest)
        if t is None:
            return None
        _, s, e = t
        at = rng.randrange(s, e - shortest + 1)
        if kind == "char deleted":
            return replace(at, at + 1, "")
        if kind == "char doubled":
            return replace(at, at + 1, text[at] * 2)
        if text[at] == text[at + 1]:
            return None
        return replace(at, at + 2, text[at + 1] + text[at])
    if kind in ("} dropped", "{ dropped"):
        t = pick(lambda t: text[t[1]:t[2]] == kind[0])
        return None if t is None else replace(t[1], t[2], "")
    if kind == "bracket replaced":
        t = pick(lambda t: text[t[1]:t[2]] in "{}")
        if t is None:
            return None
        by = rng.choice("])" if text[t[1]] == "}" else "[(")
        return replace(t[1], t[2], by)
    if kind == "quote dropped":
        t = pick(lambda t: t[0] == "string")
        return None if t is None else replace(t[2] - 1, t[2], "")
    if kind == "keyword misspelt":
        t = pick(lambda t: text[t[1]:t[2]] in KEYWORDS)
        if t is None:
            return None
        _, s, e = t
        word = text[s:e]
        at = rng.randrange(len(word))
        letter = rng.choice("abcdefghijklmnopqrstuvwxyz")
        how = rng.choice(["delete", "insert", "replace", "swap"])
        if how == "delete":
            word = word[:at] + word[at + 1:]
        elif how == "insert":
            word = word[:at] + letter + word[at:]
        elif how == "replace":
            word = word[:at] + letter + word[at + 1:]
        elif at + 1 < len(word):
            word = word[:at] + word[at + 1] + word[at] + word[at + 2:]
        if not word or word in KEYWORDS:
            return None
        return replace(s, e, word)
    if kind == "stray char":
        _, s, e = rng.choice(toks)
        at = rng.choice([s, e, rng.randrange(s, e + 1)])
        return replace(at, at, rng.choice(STRAY))
    if kind == "number broken":
        t = pick(lambda t: t[0] == "number")
        if t is None:
            return None
        _, s, e = t
        at = rng.randrange(s + 1, e + 1)
        return replace(at, at, rng.choice("oOlgqxz._"))
    raise ValueError(kind)


def generated_texts():
    WORK.mkdir(parents=True, exist_ok=True)
    texts = []
    for size, extra in GENERATED:
        for seed in range(1, GENERATED_SEEDS + 1):
            tag = "-".join([str(size), f"seed{seed}"] + [a.strip("-") for a in extra])
            path = WORK / f"typos-gen-{tag}.fidl"
            if not path.exists():
                subprocess.run([sys.executable, str(GENERATOR), "--bytes", str(size), "--seed", str(seed),
                                *extra, "-o", str(path)], check=True)
            texts.append((f"generated {tag}", path))
    return texts


def corpus_texts():
    if not CORPUS_DIR:
        return []
    root = pathlib.Path(CORPUS_DIR)
    listing = (root / "CLASSIFICATION.md").read_text(encoding="utf-8")
    inside = listing.split("## Files inside the subset", 1)[1].split("\n## ", 1)[0]
    return [(name, root / name) for name in re.findall(r"^- `([^`]+)`", inside, re.MULTILINE)]


def base_texts():
    paths = [(str(p.relative_to(REPO)), p) for p in sorted((REPO / "examples").rglob("*.fidl"))]
    paths += [(str(p.relative_to(REPO)), p) for p in sorted((REPO / "tests" / "texts").glob("*.fidl"))]
    paths += generated_texts() + corpus_texts()
    seen = set()
    texts = []
    for name, path in paths:
        try:
            text = path.read_bytes().decode("utf-8")
        except (OSError, UnicodeDecodeError):
            continue
        if text not in seen:
            seen.add(text)
            texts.append((name, text))
    return texts


def velmora_place(text):
    """None when velmora accepts the text, else (line, column, note)."""
    import velmora

    saved, sys.stdout = sys.stdout, open(os.devnull, "w")
    try:
        velmora.FidlFile.new_from_string(text)
        return None
    except ValueError as error:
        notes = getattr(error, "__notes__", None) or [""]
        first = re.match(r"[^\n]*?:(\d+):(\d+): ", notes[0])
        if first is None:
            return (0, 0, notes[0])
        return (int(first.group(1)), int(first.group(2)), notes[0])
    finally:
        sys.stdout.close()
        sys.stdout = saved


def peer_worker(listing):
    """Run by pyfranca's interpreter: for each text, null when accepted, else its line (0: none)."""
    sys.path.insert(0, str(HERE))
    import case

    texts = json.loads(pathlib.Path(listing).read_text(encoding="utf-8"))
    answers = []
    sink = open(os.devnull, "w")
    for text in texts:
        # A fresh parser for every text: one parser's line count runs on
        # from text to text.
        parse = case.make_tool("pyfranca")[0]
        saved, sys.stdout = sys.stdout, sink
        try:
            parse(text)
            answers.append(None)
        except Exception as error:
            found = re.search(r"line (\d+)", str(error))
            answers.append(int(found.group(1)) if found else 0)
        finally:
            sys.stdout = saved
    print(json.dumps(answers))


def peer_lines(peer, texts, jobs=4):
    WORK.mkdir(parents=True, exist_ok=True)
    chunks = [texts[i::jobs] for i in range(jobs)]
    running = []
    for i, chunk in enumerate(chunks):
        listing = WORK / f"typos-peer-{i}.json"
        listing.write_text(json.dumps(chunk), encoding="utf-8")
        running.append(subprocess.Popen([peer, str(HERE / "typos.py"), "--peer-worker", str(listing)],
                                        stdout=subprocess.PIPE, text=True))
    answers = []
    for process in running:
        out, _ = process.communicate()
        if process.returncode != 0:
            raise RuntimeError("pyfranca worker failed")
        answers.append(json.loads(out.strip().splitlines()[-1]))
    merged = [None] * len(texts)
    for i, chunk in enumerate(answers):
        merged[i::jobs] = chunk
    return merged


def peer_python(requested):
    if requested:
        return requested
    if not PEER_PYTHON.exists():
        raise SystemExit("pyfranca is missing: run bench/bench.py once (it installs bench/work/peer-venv)")
    return str(PEER_PYTHON)


def mutants(texts, seed, per_kind):
    rng = random.Random(seed)
    made = []
    for name, text in texts:
        for kind, _ in KINDS:
            seen = set()
            for _ in range(per_kind * 3):
                if len(seen) == per_kind:
                    break
                result = edit(text, kind, rng)
                if result is None or result[0] in seen:
                    continue
                seen.add(result[0])
                mutant, offset = result
                made.append({"source": name, "kind": kind, "text": mutant, "line": line_of(mutant, offset)})
    return made


def percent(part, whole):
    return f"{100.0 * part / whole:.1f} %" if whole else "-"


def table(results):
    rows = [("all", results)] + [(label, [r for r in results if r["kind"] == kind]) for kind, label in KINDS]
    lines = ["| edit | mutants | velmora: note on the edited line | within one line | pyfranca: exact line |",
             "|---|---:|---:|---:|---:|"]
    for label, group in rows:
        n = len(group)
        on = sum(r["velmora_line"] == r["line"] for r in group)
        near = sum(abs(r["velmora_line"] - r["line"]) <= 1 for r in group)
        peer = sum(r["peer_line"] == r["line"] for r in group)
        lines.append(f"| {label} | {n} | {percent(on, n)} | {percent(near, n)} | {percent(peer, n)} |")
    return "\n".join(lines)


def compare(results, earlier_path):
    earlier = {(r["source"], r["kind"], r["text"]): r for r in json.loads(pathlib.Path(earlier_path).read_text())}
    better = worse = nearer = farther = 0
    for r in results:
        old = earlier.get((r["source"], r["kind"], r["text"]))
        if old is None:
            continue
        was, now = old["velmora_line"] == r["line"], r["velmora_line"] == r["line"]
        better += now and not was
        worse += was and not now
        was_near = abs(old["velmora_line"] - r["line"]) <= 1
        now_near = abs(r["velmora_line"] - r["line"]) <= 1
        nearer += now_near and not was_near
        farther += was_near and not now_near
    print(f"since {earlier_path}: {better} onto the edited line, {worse} off it; "
          f"{nearer} within one line that were not, {farther} no longer within one")


def accuracy(args):
    import velmora  # noqa: F401  (fails early when missing)

    peer = peer_python(args.peer_python)
    texts = base_texts()
    velmora_accepts = [(name, text) for name, text in texts if velmora_place(text) is None]
    peer_answers = peer_lines(peer, [text for _, text in velmora_accepts])
    valid = [t for t, answer in zip(velmora_accepts, peer_answers) if answer is None]
    made = mutants(valid, args.seed, args.per_kind)
    refused = []
    for m in made:
        place = velmora_place(m["text"])
        if place is not None:
            m["velmora_line"], m["velmora_column"], m["note"] = place
            refused.append(m)
    peer_answers = peer_lines(peer, [m["text"] for m in refused])
    results = []
    for m, answer in zip(refused, peer_answers):
        if answer is not None:
            m["peer_line"] = answer
            results.append(m)
    print(f"{len(valid)} valid texts ({len(texts)} read), {len(made)} mutants, "
          f"{len(results)} refused by both (seed {args.seed})")
    print(table(results))
    RESULTS.mkdir(parents=True, exist_ok=True)
    out = json.dumps(results, indent=0)
    (RESULTS / "typos.json").write_text(out, encoding="utf-8")
    if args.save:
        pathlib.Path(args.save).write_text(out, encoding="utf-8")
    if args.compare:
        compare(results, args.compare)
    if args.show:
        for r in results:
            if abs(r["velmora_line"] - r["line"]) > args.show_off and (not args.show_kind or r["kind"] == args.show_kind):
                print(f"--- {r['source']} [{r['kind']}] edited line {r['line']}")
                lines = r["text"].split("\n")
                print("\n".join(f"{i + 1:4}| {lines[i]}" for i in range(max(0, r["line"] - 4), min(len(lines), r["line"] + 2))))
                print(r["note"])


def cost(args):
    """Refusals of large texts: their time through the module and, with
    --parse-bench, the parser's share alone (the refusal, and what finding
    its place and writing the note adds)."""
    import velmora

    sizes = {"100KB": 100_000, "1MB": 1_000_000, "10MB": 10_000_000}
    WORK.mkdir(parents=True, exist_ok=True)
    for label in args.sizes.split(","):
        size = sizes[label]
        path = WORK / f"typos-cost-{label}.fidl"
        if not path.exists():
            subprocess.run([sys.executable, str(GENERATOR), "--bytes", str(size), "--seed", "1", "-o", str(path)],
                           check=True)
        text = path.read_text(encoding="utf-8")
        last_close = text.rindex("}", 0, len(text) - 2)
        last_open = text.rindex("{")
        cases = {
            "accepted": text,
            "} dropped near the end": text[:last_close] + text[last_close + 1:],
            "{ dropped near the end": text[:last_open] + text[last_open + 1:],
            "stray char near the start": text.replace("{", "{ ;", 1),
            "} dropped near the start": text.replace("}", "", 1),
        }
        for name, case_text in cases.items():
            case_path = WORK / f"typos-cost-{label}-{name.replace(' ', '-').replace('{', 'open').replace('}', 'close')}.fidl"
            case_path.write_text(case_text, encoding="utf-8")
            best = None
            for _ in range(3):
                saved, sys.stdout = sys.stdout, open(os.devnull, "w")
                start = time.process_time()
                try:
                    velmora.FidlFile.new_from_string(case_text)
                except ValueError:
                    pass
                finally:
                    seconds = time.process_time() - start
                    sys.stdout.close()
                    sys.stdout = saved
                best = seconds if best is None else min(best, seconds)
            print(f"{label:>6} {name:<28} {best * 1000:9.1f} ms cpu through the module")
            if args.parse_bench and name != "accepted":
                out = subprocess.run([args.parse_bench, "--refused", str(case_path)], capture_output=True,
                                     text=True, check=True).stdout
                print("       " + out.splitlines()[0].split(": ", 1)[1])


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--peer-worker":
        peer_worker(sys.argv[2])
        return
    options = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    options.add_argument("--seed", type=int, default=1)
    options.add_argument("--per-kind", type=int, default=2, help="mutants of each kind per text")
    options.add_argument("--peer-python", default=None)
    options.add_argument("--save", default=None)
    options.add_argument("--compare", default=None)
    options.add_argument("--show", action="store_true", help="print the mutants whose note is off")
    options.add_argument("--show-off", type=int, default=0)
    options.add_argument("--show-kind", default=None)
    options.add_argument("--cost", action="store_true")
    options.add_argument("--sizes", default="1MB,10MB")
    options.add_argument("--parse-bench", default=None,
                         help="a build of bench/parse_bench.cpp, for the parser's share of each refusal")
    args = options.parse_args()
    if args.cost:
        cost(args)
    else:
        accuracy(args)


if __name__ == "__main__":
    main()
