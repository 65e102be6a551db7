"""Writes the benchmark report from the figures bench/run left: hyperfine's JSON files, the peak
memory GNU time measured, the in-process chart run's JSON, and the machine's description.
    python3 report.py OUT_DIR RESULTS.md PLOT.png"""
import json
import os
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

out, results_md, plot_png = sys.argv[1:4]
SIZES = [1000, 3000, 10000, 30000]
FULL = SIZES[-1]


def load(name):
    """median, min, max (seconds) and runs of a hyperfine measurement, or None."""
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path):
        return None
    r = json.load(open(path))["results"][0]
    times = r["times"]
    return {"median": statistics.median(times), "min": min(times), "max": max(times), "runs": len(times)}


def rss_mib(name):
    path = os.path.join(out, name + ".rss")
    if not os.path.exists(path):
        return None
    return int(open(path).read().split()[-1]) / 1024


def ms(s):
    return f"{s * 1000:.1f}" if s < 10 else f"{s * 1000:.0f}"


lines = []
verdicts = []  # (workload, target, measured, met)


def table(title, rows, suite, note=""):
    """A table of the tools of one workload: rows are (label, measurement name); the ratio column
    is each tool's median over the suite's."""
    lines.append(f"### {title}\n")
    if note:
        lines.append(note + "\n")
    lines.append("| tool | median ms | min ms | max ms | runs | median / suite's |")
    lines.append("|---|---:|---:|---:|---:|---:|")
    base = load(suite)
    for label, name in rows:
        m = load(name)
        if m is None:
            continue
        ratio = f"{m['median'] / base['median']:.2f}" if base else ""
        lines.append(f"| {label} | {ms(m['median'])} | {ms(m['min'])} | {ms(m['max'])} | {m['runs']} | {ratio} |")
    lines.append("")


def faster(workload, suite, peer, label, factor):
    a, b = load(suite), load(peer)
    if a is None or b is None:
        return
    ratio = b["median"] / a["median"]
    verdicts.append((workload, f"at least {factor}x faster than {label}", f"{ratio:.1f}x", ratio >= factor))


def within(workload, suite, floor, label, factor):
    a, b = load(suite), load(floor)
    if a is None or b is None:
        return
    ratio = a["median"] / b["median"]
    verdicts.append((workload, f"within {factor}x of {label}", f"{ratio:.1f}x", ratio <= factor))


machine = dict(line.rstrip("\n").split(" ", 1) for line in open(os.path.join(out, "machine.txt")))
load_before = open(os.path.join(out, "load-before.txt")).read().strip()
load_after = open(os.path.join(out, "load-after.txt")).read().strip()

# ---- import and export -----------------------------------------------------------------------
translate = [
    ("TRANSLATE, CSV import", "import-csv-%d" % FULL),
    ("TRANSLATE, DIF import", "import-dif-%d" % FULL),
    ("TRANSLATE, fixed-length import", "import-fixed-%d" % FULL),
    ("TRANSLATE, DIF export", "export-dif-%d" % FULL),
    ("TRANSLATE, fixed-length export", "export-fixed-%d" % FULL),
]
peers = [
    ("ssconvert CSV to DIF", "ssconvert-csv-dif"),
    ("ssconvert DIF to CSV", "ssconvert-dif-csv"),
    ("soffice CSV to DIF", "soffice-csv-dif"),
    ("python3 csv module, parse only", "python-csv"),
    ("cp of the CSV table", "cp-csv"),
    ("cp of the DIF table", "cp-dif"),
    ("cp of the fixed-length table", "cp-fixed"),
    ("cp of the study's sample file", "cp-study"),
]
for label, name in translate:
    if load(name) is None:
        continue
    kind = name.split("-")[1]
    source = {"csv": "cp-csv", "dif": "cp-dif", "fixed": "cp-fixed"}[kind]
    floor = source if name.startswith("import") else "cp-study"
    converter = "ssconvert-dif-csv" if name == "import-dif-%d" % FULL else "ssconvert-csv-dif"
    rows = [(label, name)] + [p for p in peers if p[1] in (converter, "soffice-csv-dif", "python-csv", floor)]
    m = load(name)
    table(f"{label}, {FULL} samples ({FULL / m['median']:,.0f} samples per second)", rows, name)
    workload = label.replace("TRANSLATE, ", "")
    label_of = {n: l for l, n in peers}
    faster(workload, name, converter, label_of[converter], 20)
    faster(workload, name, "python-csv", "Python's csv parse", 3)
    within(workload, name, floor, label_of[floor], 5)

# ---- growth ----------------------------------------------------------------------------------
growth = [("CSV import", "import-csv"), ("DIF import", "import-dif"), ("fixed-length import", "import-fixed"),
          ("DIF export", "export-dif"), ("fixed-length export", "export-fixed")]
growth = [(label, name) for label, name in growth if load(f"{name}-{FULL}")]
lines.append("### Time per sample against study size\n")
lines.append("Whole process (start-up included), median of the runs; the plot is `bench/time-per-sample.png`.\n")
lines.append("| samples | " + " | ".join(f"{label} µs/sample" for label, _ in growth) + " |")
lines.append("|---:|" + "---:|" * len(growth))
for n in SIZES:
    cells = []
    for _, name in growth:
        m = load(f"{name}-{n}")
        cells.append(f"{m['median'] / n * 1e6:.2f}" if m else "")
    lines.append(f"| {n} | " + " | ".join(cells) + " |")
lines.append("")
fig, ax = plt.subplots(figsize=(6.4, 4), dpi=100)
for label, name in growth:
    xs = [n for n in SIZES if load(f"{name}-{n}")]
    ys = [load(f"{name}-{n}")["median"] / n * 1e6 for n in xs]
    ax.plot(xs, ys, marker="o", label=label)
    ratio = max(ys) / min(ys)
    verdicts.append((label, "time per sample within 1.5x from 1,000 to 30,000 samples", f"{ratio:.2f}x",
                     ratio <= 1.5))
ax.set_xscale("log")
ax.set_xlabel("samples in the study (log scale)")
ax.set_ylabel("µs per sample, whole process")
ax.set_ylim(bottom=0)
ax.set_title("TRANSLATE: time per sample against study size")
ax.grid(True, alpha=0.3)
ax.legend()
fig.tight_layout()
fig.savefig(plot_png)

# ---- chart run -------------------------------------------------------------------------------
inproc = json.load(open(os.path.join(out, "formplot-inprocess.json")))
charts = inproc["charts"]
run_s = inproc["run_s"]
floor_s = inproc["floor_s"]
lines.append(f"### Chart run: FORMPLOT's all-products run, 200 products × 10 characteristics ({charts} charts)\n")
lines.append("In process (bench/formplot_bench.cpp), the print utility a no-op; the floor is the same "
             f"process writing the same {inproc['bytes'] / 1e6:.1f} MB to the same {charts} files.\n")
lines.append("| run | median ms | min ms | max ms | runs | charts per second (median) |")
lines.append("|---|---:|---:|---:|---:|---:|")
for label, v in (("FORMPLOT F6, RZ a no-op", run_s), ("floor: one process writing the same files", floor_s)):
    med = statistics.median(v)
    lines.append(f"| {label} | {ms(med)} | {ms(min(v))} | {ms(max(v))} | {len(v)} | {charts / med:,.0f} |")
lines.append("")
rate = charts / statistics.median(run_s)
verdicts.append(("chart run", "at least 3,000 chart forms per second without RZ", f"{rate:,.0f} per second",
                 rate >= 3000))
r = statistics.median(run_s) / statistics.median(floor_s)
verdicts.append(("chart run", "within 3x of the one-process floor writing the same bytes", f"{r:.1f}x", r <= 3))
table("Chart run, whole process: FORMPLOT with RZ a program that does nothing (/bin/true), 2000 charts",
      [("FORMPLOT F6 (RZ: /bin/true)", "formplot-noop")], "formplot-noop")
m = load("formplot-rz")
if m:
    table(f"Chart run with rendering: 5 products × 10 characteristics (50 charts), PNG pages at 300 dpi "
          f"({50 / m['median']:.1f} charts per second)",
          [("FORMPLOT F6 with the RZ stand-in (hp2xx, PNG)", "formplot-rz"),
           ("python3 + matplotlib, an X̄ chart per characteristic", "matplotlib-charts")], "formplot-rz")
    faster("chart run with rendering", "formplot-rz", "matplotlib-charts", "matplotlib drawing the same charts", 20)

# ---- capability ------------------------------------------------------------------------------
for label, s in (("\"CAP\" study, 1000 measurements", "cap"), ("\"CTL\" study, 100 subgroups × 6", "ctl")):
    table(f"Capability, {label}", [
        ("SPREADSTAT, capability screen (F1, F2)", f"spreadstat-screen-{s}"),
        ("SPREADSTAT, run option 220", f"spreadstat-220-{s}"),
        ("python3 + scipy, the same figures", f"scipy-{s}")], f"spreadstat-screen-{s}")
    faster(f"capability {s.upper()}, screen", f"spreadstat-screen-{s}", f"scipy-{s}", "python3 with scipy", 20)
    faster(f"capability {s.upper()}, option 220", f"spreadstat-220-{s}", f"scipy-{s}", "python3 with scipy", 20)
table("Capability, summary report of 200 characteristics (20 products × 10, CHARTHUB and SPREADSTAT in turn)",
      [("CHARTHUB and SPREADSTAT option 220, 200 times each", "summary-200"),
       ("python3 + scipy, the same 200 characteristics in one process", "scipy-summary-200")], "summary-200")
faster("summary report", "summary-200", "scipy-summary-200", "python3 with scipy", 20)

# ---- logger ----------------------------------------------------------------------------------
m = load("loggerin-999")
if m:
    table(f"Logger: LOGGERIN saving 999 readings (333 subgroups of 3) from the simulator, no pacing "
          f"({999 / m['median']:,.0f} readings per second)", [("LOGGERIN", "loggerin-999")], "loggerin-999")

# ---- start-up --------------------------------------------------------------------------------
lines.append("### Start-up: exec to the first headless screen (an empty key script: the first snapshot, "
             "then the end)\n")
lines.append("| program | median ms | min ms | max ms | runs | peak resident MiB |")
lines.append("|---|---:|---:|---:|---:|---:|")
for p in ("LAUNCHER", "FORMPLOT", "SPREADSTAT", "TRANSLATE", "LOGGERIN"):
    m = load(f"startup-{p}")
    if m is None:
        continue
    rss = rss_mib(f"startup-{p}")
    lines.append(f"| {p} | {ms(m['median'])} | {ms(m['min'])} | {ms(m['max'])} | {m['runs']} | {rss:.1f} |")
    verdicts.append((f"start-up {p}", "first screen in under 5 ms (median)", f"{m['median'] * 1000:.2f} ms",
                     m["median"] < 0.005))
    verdicts.append((f"start-up {p}", "under 16 MiB peak resident memory", f"{rss:.1f} MiB", rss < 16))
lines.append("")

# ---- peak memory of the other runs -----------------------------------------------------------
lines.append("### Peak resident memory of the checked runs (GNU time)\n")
lines.append("| run | peak resident MiB |")
lines.append("|---|---:|")
for name in sorted(f[:-4] for f in os.listdir(out) if f.endswith(".rss")):
    if not name.startswith("startup-"):
        lines.append(f"| {name} | {rss_mib(name):.1f} |")
lines.append("")

head = [
    "# Benchmark results",
    "",
    "Written by `bench/run` (one command: it builds in release mode, generates the workloads from a fixed "
    "seed, installs the peers and runs everything side by side). Times are whole processes measured with "
    f"hyperfine {machine.get('hyperfine', '')} (`-N`, one warm-up run) unless a table says otherwise; "
    "ratios are of medians from this one run. See docs/PERFORMANCE.md for what is measured and where "
    "the time goes.",
    "",
    f"- machine: {machine.get('nproc')} processors, {machine.get('cpu')}",
    f"- date: {machine.get('date')}, commit {machine.get('commit')}",
    f"- load before: `{load_before}`",
    f"- load after: `{load_after}`",
    f"- peers: ssconvert {machine.get('ssconvert')}, python3 {machine.get('python')} (Debian's, with "
    "Debian's numpy, scipy and matplotlib)",
    "",
    "## Targets",
    "",
    "| workload | target | measured | verdict |",
    "|---|---|---:|---|",
]
for workload, target, measured, met in verdicts:
    head.append(f"| {workload} | {target} | {measured} | {'met' if met else '**missed**'} |")
head += ["", f"{sum(v[3] for v in verdicts)} of {len(verdicts)} targets met.", "", "## Workloads", ""]
open(results_md, "w").write("\n".join(head + lines) + "\n")
