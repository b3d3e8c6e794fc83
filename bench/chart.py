"""The benchmark's picture: throughput against input size, the real-file
and project cases side by side, and the cases set against their floors
(a first call against warm ones, loading files against only reading them).

    python bench/chart.py [REPORT_JSON [PNG]]

bench/bench.py calls `write_chart` after each full run, so the chart sits
beside the report it shows (bench/results/latest.png).
"""
import json
import pathlib
import sys

COLOURS = {"velmora": "#1f6fb4", "pyfranca": "#e07b22"}
TOOLS = ("velmora", "pyfranca")


def _cases(report, prefix):
    return [case for case in report["cases"] if case["case"].startswith(prefix)]


def _speed(measure):
    # The cpu figure: the steadier one on a shared machine.
    return measure["cpu_mb_per_s"]


def write_chart(report, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, (sizes, others, floors) = plt.subplots(1, 3, figsize=(15, 4.8), width_ratios=(3, 2, 1.3))

    by_size = _cases(report, "new_from_string")
    for tool in TOOLS:
        points = [(case[tool]["bytes"], _speed(case[tool])) for case in by_size if case.get(tool)]
        if points:
            xs, ys = zip(*points)
            sizes.plot(xs, ys, marker="o", color=COLOURS[tool], label=tool)
    for case in by_size:
        if case.get("cpu_ratio"):
            measure = case["velmora"]
            sizes.annotate(f"{case['cpu_ratio']:.0f}x", (measure["bytes"], _speed(measure)),
                           textcoords="offset points", xytext=(0, 8), ha="center", fontsize=9)
    sizes.set_xscale("log")
    sizes.set_yscale("log")
    sizes.set_xlabel("input size (bytes)")
    sizes.set_ylabel("MB/s (cpu time)")
    sizes.set_title("FidlFile.new_from_string")
    sizes.grid(True, which="both", alpha=0.3)
    sizes.legend()

    groups = _cases(report, "FidlFile(path)") + _cases(report, "load_fidl_project")
    width = 0.38
    for offset, tool in zip((-width / 2, width / 2), TOOLS):
        xs = [i + offset for i, case in enumerate(groups) if case.get(tool)]
        ys = [_speed(case[tool]) for case in groups if case.get(tool)]
        others.bar(xs, ys, width, color=COLOURS[tool], label=tool)
    for i, case in enumerate(groups):
        if case.get("cpu_ratio"):
            others.annotate(f"{case['cpu_ratio']:.0f}x", (i - width / 2, _speed(case["velmora"])),
                            textcoords="offset points", xytext=(0, 3), ha="center", fontsize=9)
    others.set_xticks(range(len(groups)), [case["case"].replace(", ", "\n", 1) for case in groups], fontsize=8)
    others.set_yscale("log")
    others.set_ylim(bottom=1)
    others.set_ylabel("MB/s (cpu time)")
    others.set_title("real files and a project")
    others.grid(True, axis="y", which="both", alpha=0.3)
    others.legend(loc="center right")

    against = [case for case in report["cases"] if case.get("against_floor")]
    labels = ["first call\nagainst warm" if "first call" in case["case"] else "FidlFile(path)\nagainst reading"
              for case in against]
    ratios = [case["against_floor"]["cpu"] for case in against]
    floors.bar(range(len(against)), ratios, 0.6, color=COLOURS["velmora"])
    for i, ratio in enumerate(ratios):
        floors.annotate(f"{ratio:.2f}x", (i, ratio), textcoords="offset points", xytext=(0, 3), ha="center",
                        fontsize=9)
    floors.axhline(1.0, color="grey", linewidth=1)
    floors.set_xticks(range(len(against)), labels, fontsize=8)
    floors.set_ylim(0, max(ratios + [1.0]) * 1.25)
    floors.set_ylabel("time over its floor (cpu time)")
    floors.set_title("against its floor")
    floors.grid(True, axis="y", alpha=0.3)

    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)


def main():
    here = pathlib.Path(__file__).resolve().parent
    report_path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here / "results" / "latest.json"
    png = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else report_path.with_suffix(".png")
    write_chart(json.loads(report_path.read_text()), png)
    print(f"written to {png}")


if __name__ == "__main__":
    main()
