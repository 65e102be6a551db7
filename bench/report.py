"""Writes the benchmark report from the figures bench/run left: hyperfine's JSON files, the peak
memory GNU time measured, the in-process chart run's JSON, the system calls strace counted, and
the machine's description.
    python3 report.py OUT_DIR RESULTS.md PLOT.png"""
import json
import os
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

out, results_md, plot_png = sys.argv[1:4]
FIXED = 1  # the study of one sample: the fixed cost of a transfer
SIZES = [1000, 3000, 10000, 30000]
FULL = SIZES[-1]
# A floor whose median is more than this many times its minimum was disturbed (load, the page
# cache): its ratios are marked.
FLOOR_SPREAD = 1.5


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


def syscalls(name):
    """The calls per system call of an strace -c summary, or {}."""
    path = os.path.join(out, name + ".txt")
    calls = {}
    if not os.path.exists(path):
        return calls
    for line in open(path):
        f = line.split()
        if len(f) >= 5 and f[0][0].isdigit() and f[-1] != "total":
            try:
                calls[f[-1]] = int(f[3])
            except ValueError:
                pass
    return calls


def syncs(name):
    c = syscalls(name)
    return sum(c.get(k, 0) for k in ("fsync", "fdatasync", "sync_file_range", "syncfs"))


def ms(s):
    return f"{s * 1000:.1f}" if s < 10 else f"{s * 1000:.0f}"


lines = []
verdicts = []  # (workload, target, measured, met)
warnings = []


def spread_note(name):
    m = load(name)
    if m and name.startswith(("floor-", "summary-design-floor", "startup-bare")) and m["median"] > FLOOR_SPREAD * m["min"]:
        warnings.append(f"`{name}`: median {ms(m['median'])} ms is {m['median'] / m['min']:.2f}x its minimum "
                        f"{ms(m['min'])} ms (more than {FLOOR_SPREAD}x): the floor was disturbed, its ratios are "
                        "less certain")
        return " ⚠"
    return ""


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
        lines.append(f"| {label}{spread_note(name)} | {ms(m['median'])} | {ms(m['min'])} | {ms(m['max'])} | "
                     f"{m['runs']} | {ratio} |")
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
    mark = " ⚠" if b["median"] > FLOOR_SPREAD * b["min"] else ""
    verdicts.append((workload, f"within {factor}x of {label}", f"{ratio:.1f}x{mark}", ratio <= factor))


machine = dict(line.rstrip("\n").split(" ", 1) for line in open(os.path.join(out, "machine.txt")))
load_before = open(os.path.join(out, "load-before.txt")).read().strip()
load_after = open(os.path.join(out, "load-after.txt")).read().strip()

# ---- import and export -----------------------------------------------------------------------
kinds = {"csv": "CSV", "dif": "DIF", "fixed": "fixed-length"}
converter_of = {"csv": "ssconvert-csv-dif", "dif": "ssconvert-dif-csv", "fixed": "ssconvert-csv-dif"}
converter_label = {"ssconvert-csv-dif": "ssconvert CSV to DIF", "ssconvert-dif-csv": "ssconvert DIF to CSV"}
cp_of = {"csv": ("cp-csv", "cp of the CSV table"), "dif": ("cp-dif", "cp of the DIF table"),
         "fixed": ("cp-fixed", "cp of the fixed-length table")}
sync_note = []
for kind, label in kinds.items():
    name = f"import-{kind}-{FULL}"
    m = load(name)
    if m is None:
        continue
    # The floor and the Python import as they are, and with one fdatasync: the synced ones are the
    # comparison when the suite syncs in the transfer.
    suite_syncs = syncs(f"strace-import-{kind}")
    tag = "-sync" if suite_syncs else ""
    sync_note.append(f"{label} import: {suite_syncs} sync call(s)")
    rows = [(f"TRANSLATE, {label} import", name),
            (converter_label[converter_of[kind]], converter_of[kind]),
            ("soffice CSV to DIF", "soffice-csv-dif"),
            ("python3 writing the same records", f"python-import-{kind}"),
            ("python3 writing the same records, then fdatasync", f"python-import-{kind}-sync"),
            ("python3 csv module, parse only", "python-csv"),
            ("floor: C++ reading once, writing the same records once", f"floor-import-{kind}"),
            ("floor, then fdatasync", f"floor-import-{kind}-sync"),
            (cp_of[kind][1], cp_of[kind][0])]
    table(f"TRANSLATE, {label} import, {FULL} samples ({FULL / m['median']:,.0f} samples per second)", rows, name,
          "The Python import and the floor write the bytes the suite wrote (checked with cmp); the target "
          "compares with " + ("the synced ones, since the suite syncs in the transfer." if suite_syncs else
                              "the ones without the sync, since the suite does not sync in the transfer."))
    workload = f"{label} import"
    faster(workload, name, f"python-import-{kind}{tag}", "Python writing the same records" + (" (synced)" if tag else ""), 3)
    faster(workload, name, converter_of[kind], converter_label[converter_of[kind]], 20)
    within(workload, name, f"floor-import-{kind}{tag}", "the C++ floor" + (" (synced)" if tag else ""), 3)

for kind, label in (("dif", "DIF"), ("fixed", "fixed-length")):
    name = f"export-{kind}-{FULL}"
    m = load(name)
    if m is None:
        continue
    suite_syncs = syncs(f"strace-export-{kind}")
    tag = "-sync" if suite_syncs else ""
    sync_note.append(f"{label} export: {suite_syncs} sync call(s)")
    table(f"TRANSLATE, {label} export, {FULL} samples ({FULL / m['median']:,.0f} samples per second)",
          [(f"TRANSLATE, {label} export", name), ("ssconvert CSV to DIF", "ssconvert-csv-dif"),
           ("soffice CSV to DIF", "soffice-csv-dif"),
           ("floor: C++ reading the sample file once, writing the same bytes once", f"floor-export-{kind}"),
           ("floor, then fdatasync", f"floor-export-{kind}-sync"),
           ("cp of the study's sample file", "cp-study")], name,
          "The floor writes the bytes the suite wrote (checked with cmp).")
    within(f"{label} export", name, f"floor-export-{kind}{tag}", "the floor writing the same bytes", 3)

# The system calls of each transfer of 30,000 samples.
calls_rows = []
for name, label in (("strace-import-csv", "CSV import"), ("strace-import-dif", "DIF import"),
                    ("strace-import-fixed", "fixed-length import"), ("strace-export-dif", "DIF export"),
                    ("strace-export-fixed", "fixed-length export")):
    c = syscalls(name)
    if not c:
        continue
    fstat = sum(c.get(k, 0) for k in ("fstat", "newfstatat", "statx", "lstat", "stat"))
    writes = sum(c.get(k, 0) for k in ("write", "pwrite64", "writev", "pwritev", "pwritev2"))
    calls_rows.append(f"| {label} | {sum(c.values()):,} | {writes:,} | {fstat:,} | "
                      f"{c.get('fsync', 0) + c.get('fdatasync', 0)} | {c.get('fcntl', 0):,} |")
if calls_rows:
    lines.append(f"### System calls of a transfer of {FULL} samples (strace -c, one run)\n")
    lines.append("| transfer | all calls | write calls | fstat calls | fsync, fdatasync | fcntl |")
    lines.append("|---|---:|---:|---:|---:|---:|")
    lines += calls_rows
    lines.append("")

# ---- growth ----------------------------------------------------------------------------------
growth = [("CSV import", "import-csv"), ("DIF import", "import-dif"), ("fixed-length import", "import-fixed"),
          ("DIF export", "export-dif"), ("fixed-length export", "export-fixed")]
growth = [(label, name) for label, name in growth if load(f"{name}-{FULL}") and load(f"{name}-{FIXED}")]
lines.append("### Cost per sample against study size\n")
lines.append(f"Whole process, median of the runs, less the fixed cost: the same transfer of a study of {FIXED} "
             "sample (start-up, the dialogue screens), measured in the same way (the timed runs keep the headless "
             "snapshots in memory). Cost per sample = (time − fixed time) / (samples − 1). The plot is "
             "`bench/time-per-sample.png`.\n")
lines.append("| samples | " + " | ".join(f"{label} µs/sample" for label, _ in growth) + " |")
lines.append("|---:|" + "---:|" * len(growth))
lines.append(f"| fixed ({FIXED} sample) | " + " | ".join(f"{ms(load(f'{name}-{FIXED}')['median'])} ms" for _, name in growth) + " |")


def per_sample(name, n):
    m, f = load(f"{name}-{n}"), load(f"{name}-{FIXED}")
    if m is None or f is None:
        return None
    return (m["median"] - f["median"]) / (n - FIXED) * 1e6


for n in SIZES:
    cells = []
    for _, name in growth:
        v = per_sample(name, n)
        cells.append(f"{v:.2f}" if v is not None else "")
    lines.append(f"| {n} | " + " | ".join(cells) + " |")
lines.append("")
fig, ax = plt.subplots(figsize=(6.4, 4), dpi=100)
for label, name in growth:
    xs = [n for n in SIZES if load(f"{name}-{n}")]
    ys = [per_sample(name, n) for n in xs]
    ax.plot(xs, ys, marker="o", label=label)
    target = "cost per extra sample within 1.2x from 1,000 to 30,000 samples (fixed cost apart)"
    if min(ys) > 0:
        ratio = max(ys) / min(ys)
        verdicts.append((label, target, f"{ratio:.2f}x", ratio <= 1.2))
    else:
        # The fixed cost measured above the time of a larger study: the run was too disturbed to
        # tell the cost per sample.
        verdicts.append((label, target, "not measurable: a study took less than the fixed cost", False))
ax.set_xscale("log")
ax.set_xlabel("samples in the study (log scale)")
ax.set_ylabel("µs per sample, fixed cost apart")
ax.set_ylim(bottom=0)
ax.set_title("TRANSLATE: cost per sample against study size")
ax.grid(True, alpha=0.3)
ax.legend()
fig.tight_layout()
fig.savefig(plot_png)

# ---- chart run -------------------------------------------------------------------------------
inproc_path = os.path.join(out, "formplot-inprocess.json")
if os.path.exists(inproc_path):  # the chart run was part of this run
    inproc = json.load(open(inproc_path))
    charts = inproc["charts"]
    run_s = inproc["run_s"]
    floor_s = inproc["floor_s"]
    lines.append(f"### Chart run: FORMPLOT's all-products run, 200 products × 10 characteristics ({charts} charts)\n")
    lines.append("In process (bench/formplot_bench.cpp), the print utility a no-op; the floor is the same "
                 f"process writing the same {inproc['bytes'] / 1e6:.1f} MB to {charts} files, fresh (the files of the "
                 "run before removed outside the timed part).\n")
    lines.append("| run | median ms | min ms | max ms | runs | charts per second (median) |")
    lines.append("|---|---:|---:|---:|---:|---:|")
    for label, v in (("FORMPLOT F6, RZ a no-op", run_s), ("floor: one process writing the same files fresh", floor_s)):
        med = statistics.median(v)
        mark = ""
        if v is floor_s and med > FLOOR_SPREAD * min(v):
            mark = " ⚠"
            warnings.append(f"chart run floor: median {ms(med)} ms is {med / min(v):.2f}x its minimum {ms(min(v))} ms")
        lines.append(f"| {label}{mark} | {ms(med)} | {ms(min(v))} | {ms(max(v))} | {len(v)} | {charts / med:,.0f} |")
    lines.append("")
    r = statistics.median(run_s) / statistics.median(floor_s)
    verdicts.append(("chart forms in one process", "within 3x of the floor writing the same files fresh", f"{r:.1f}x",
                     r <= 3))
table("Chart run, whole process: FORMPLOT with RZ a program that does nothing (/bin/true), 2000 charts",
      [("FORMPLOT F6 (RZ: /bin/true)", "formplot-noop")], "formplot-noop")
for fmt in ("png", "pdf"):
    suite = f"chart-pages-suite-{fmt}"
    m = load(suite)
    if not m:
        continue
    table(f"Chart pages: 5 products × 10 characteristics (50 charts printed), {fmt.upper()} pages "
          f"({50 / m['median']:.1f} charts per second; bench/chart-pages)",
          [(f"FORMPLOT F6, RZ with the suite's renderer ({fmt.upper()})", suite),
           (f"FORMPLOT F6, RZ with hp2xx as its renderer ({fmt.upper()})", f"chart-pages-hp2xx-{fmt}"),
           (f"python3 + matplotlib, the same 50 charts ({fmt.upper()})", f"chart-pages-matplotlib-{fmt}")], suite)
    faster(f"chart pages, {fmt.upper()}", suite, f"chart-pages-hp2xx-{fmt}", "the same run with hp2xx as RZ's renderer", 5)
    faster(f"chart pages, {fmt.upper()}", suite, f"chart-pages-matplotlib-{fmt}",
           "matplotlib drawing the same 50 charts", 12)

# ---- capability ------------------------------------------------------------------------------
for label, s in (("\"CAP\" study, 1000 measurements", "cap"), ("\"CTL\" study, 100 subgroups × 6", "ctl")):
    table(f"Capability, {label}", [
        ("SPREADSTAT, capability screen (F1, F2)", f"spreadstat-screen-{s}"),
        ("SPREADSTAT, run option 220", f"spreadstat-220-{s}"),
        ("python3 + scipy, the same figures", f"scipy-{s}"),
        ("floor: the same figures in C++ (standard library)", f"floor-capability-{s}")], f"spreadstat-screen-{s}")
    within(f"capability {s.upper()}, screen", f"spreadstat-screen-{s}", f"floor-capability-{s}", "the C++ floor", 2.5)
starts = open(os.path.join(out, "summary-starts.txt")).read().strip() if os.path.exists(
    os.path.join(out, "summary-starts.txt")) else "?"
table("Capability, summary report of 200 characteristics (20 products × 10, CHARTHUB and SPREADSTAT in turn)",
      [("CHARTHUB and SPREADSTAT option 220, 200 times each", "summary-200"),
       ("python3 + scipy, the same 200 characteristics in one process", "scipy-summary-200"),
       (f"design floor: {starts} starts of a program linked as the suite's, each reading the state file "
        "and replacing it as the programs do (a temporary renamed over it)", "summary-design-floor")], "summary-200")
within("summary report", "summary-200", "summary-design-floor", f"the design floor ({starts} bare starts)", 1.3)

# ---- logger ----------------------------------------------------------------------------------
m = load("loggerin-999")
if m:
    table(f"Logger: LOGGERIN saving 999 readings (333 subgroups of 3) from the simulator, no pacing "
          f"({999 / m['median']:,.0f} readings per second)", [("LOGGERIN", "loggerin-999")], "loggerin-999")

# ---- start-up --------------------------------------------------------------------------------
libraries = {}
if os.path.exists(os.path.join(out, "libraries.txt")):
    libraries = dict(line.split() for line in open(os.path.join(out, "libraries.txt")))
lines.append("### Start-up: exec to the first headless screen (an empty key script: the first snapshot, "
             "then the end)\n")
bare = load("startup-bare")
lines.append("The floor is `bench-bare`, linked as the programs are (the same libraries and link options), "
             "printing one line and exiting.\n")
lines.append("| program | median ms | min ms | max ms | runs | peak resident MiB | shared libraries | median / floor's |")
lines.append("|---|---:|---:|---:|---:|---:|---:|---:|")
for p in ("LAUNCHER", "FORMPLOT", "SPREADSTAT", "TRANSLATE", "LOGGERIN", "bare"):
    m = load(f"startup-{p}")
    if m is None:
        continue
    rss = rss_mib(f"startup-{p}")
    ratio = f"{m['median'] / bare['median']:.2f}" if bare else ""
    libs = libraries.get("bench-bare" if p == "bare" else p, "")
    label = "floor: bench-bare" + spread_note("startup-bare") if p == "bare" else p
    lines.append(f"| {label} | {ms(m['median'])} | {ms(m['min'])} | {ms(m['max'])} | {m['runs']} | {rss:.1f} | "
                 f"{libs} | {ratio} |")
    if p != "bare":
        within(f"start-up {p}", f"startup-{p}", "startup-bare", "a program linked the same way that only prints", 2)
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
    f"- syncs of the suite's transfers (strace): {'; '.join(sync_note) if sync_note else 'not counted'}",
    "",
    "## Targets",
    "",
    "| workload | target | measured | verdict |",
    "|---|---|---:|---|",
]
for workload, target, measured, met in verdicts:
    head.append(f"| {workload} | {target} | {measured} | {'met' if met else '**missed**'} |")
head += ["", f"{sum(v[3] for v in verdicts)} of {len(verdicts)} targets met."]
if warnings:
    head += ["", f"Floors disturbed in this run (⚠: median more than {FLOOR_SPREAD}x the minimum):", ""]
    head += [f"- {w}" for w in warnings]
head += ["", "## Workloads", ""]
open(results_md, "w").write("\n".join(head + lines) + "\n")
