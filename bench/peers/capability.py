"""The capability figures of SPREADSTAT's capability screen, computed with numpy and scipy for each
characteristic of a values file (one line each: name, nominal, + tolerance, - tolerance, decimals,
subgroup size, then every reading): mean, standard deviation, skewness, kurtosis, Cp, Cpk and the
normal tail areas beyond the tolerance limits.
    python3 capability.py values.txt"""
import sys

import numpy as np
from scipy import stats

for line in open(sys.argv[1]):
    items = line.split()
    name = items[0]
    nominal, plus, minus = (float(v) for v in items[1:4])
    x = np.array([float(v) for v in items[6:]])
    upper, lower = nominal + plus, nominal - minus
    mean = x.mean()
    sd = x.std(ddof=1)
    skew = stats.skew(x, bias=False)
    kurt = stats.kurtosis(x, bias=False)
    cp = (upper - lower) / (6 * sd)
    cpk = min(upper - mean, mean - lower) / (3 * sd)
    above = 100 * stats.norm.sf(upper, mean, sd)
    below = 100 * stats.norm.cdf(lower, mean, sd)
    print(f"{name:24s} n={x.size:5d} mean={mean:.4f} sd={sd:.4f} skew={skew:.3f} "
          f"kurt={kurt:.3f} cp={cp:.3f} cpk={cpk:.3f} above={above:.2f}% below={below:.2f}%")
