"""An X-bar chart with its control limits for each characteristic of a values file (as for
capability.py), drawn with matplotlib to one PNG page each, of the print utility's page size at
300 dpi: the subgroup averages, the grand average and the limits from the average range.
    python3 xbar_charts.py values.txt OUTDIR [png|pdf]"""
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

A2 = {2: 1.880, 3: 1.023, 4: 0.729, 5: 0.577, 6: 0.483}
out = sys.argv[2]
fmt = sys.argv[3] if len(sys.argv) > 3 else "png"
os.makedirs(out, exist_ok=True)
for i, line in enumerate(open(sys.argv[1]), 1):
    items = line.split()
    n = int(items[5])
    x = np.array([float(v) for v in items[6:]]).reshape(-1, n)
    means = x.mean(axis=1)
    ranges = x.max(axis=1) - x.min(axis=1)
    centre, rbar = means.mean(), ranges.mean()
    ucl, lcl = centre + A2[n] * rbar, centre - A2[n] * rbar
    fig, ax = plt.subplots(figsize=(2897 / 300, 2338 / 300), dpi=300)
    ax.plot(range(1, len(means) + 1), means, marker="o", color="black")
    for y, style in ((centre, "-"), (ucl, "--"), (lcl, "--")):
        ax.axhline(y, linestyle=style, color="black")
    ax.set_title(items[0])
    ax.set_xlabel("SAMPLE")
    ax.set_ylabel("AVERAGE")
    fig.savefig(os.path.join(out, f"CHART-{i:04d}.{fmt}"))
    plt.close(fig)
print(i, "charts")
