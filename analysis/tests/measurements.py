#!/usr/bin/python3
"""Checks the analysis's trace measurements against numpy and scipy.

Runs the fixture program, which writes three traces of a sweep and what the
analysis measured on them, and recomputes each value independently: means,
sums, variance and regressions with numpy over the cursor range, the refined
extremum with np.polyfit, threshold crossings by sign changes, the trace
equation's charge with scipy's cumulative_trapezoid and its derivative with
numpy's diff, the spectrum with scipy.signal.welch (boxcar window, no
overlap, no detrend), and the histogram of the range with np.histogram.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import integrate, signal

DT = 1e-4
SEGMENT_START = 500   # the analysed segment 2 starts after segment 1 (0.05 s)
SEGMENT_POINTS = 4000
LEFT = SEGMENT_START + round(SEGMENT_POINTS * 0.1)
RIGHT = SEGMENT_START + int(SEGMENT_POINTS * 0.8) - 1

failures = []


def check(name, got, expected, rel=1e-6, abs_=1e-12):
    ok = math.isclose(got, expected, rel_tol=rel, abs_tol=abs_)
    print(f"{'ok  ' if ok else 'FAIL'} {name}: {got!r} expected {expected!r}")
    if not ok:
        failures.append(name)


def refined_extremum(y, want_max):
    """The extremum refinement: a cubic through up to 81 samples around the
    sample extreme, its turning point when it lies in the window, else the
    window end (the straight-line and parabola cases do not arise here)."""
    count = len(y)
    i = int(np.argmax(y) if want_max else np.argmin(y))
    h = min(max(min(SEGMENT_POINTS // 20, count), 5), 40)
    lo = max(0, i - h)
    hi = i + h if i + h < count else count - 1
    u = np.arange(hi - lo + 1, dtype=float)
    a3, a2, a1, a0 = np.polyfit(u, y[lo:hi + 1].astype(float), 3)
    p = np.poly1d([a3, a2, a1, a0])
    length = hi - lo
    A, B, C = 3 * a3, 2 * a2, a1
    D = B * B - 4 * A * C
    assert D > 0
    s = math.sqrt(D)
    u_min = -B / (2 * A) + s / (2 * A)
    u_max = -B / (2 * A) - s / (2 * A)
    if want_max:
        if 0 <= u_max <= length:
            return p(u_max), lo + u_max
        return (a0, lo) if a0 > p(length) else (p(length), hi)
    if 0 <= u_min <= length:
        return p(u_min), lo + u_min
    return (a0, lo) if p(length) > a0 else (p(length), hi)


def crossings(y, level, direction):
    above = y >= level
    up = np.count_nonzero(~above[:-1] & above[1:])
    down = np.count_nonzero(above[:-1] & ~above[1:])
    return {0: up + down, 1: up, 2: down}[direction]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixture", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([args.fixture, folder], check=True)
        load = lambda name, kind=np.float32: np.fromfile(os.path.join(folder, name), dtype=kind)
        wave, partner, decay = load("wave.f32"), load("partner.f32"), load("decay.f32")
        results = {}
        with open(os.path.join(folder, "results.txt")) as f:
            for line in f:
                name, value, left, right = line.split()
                results[name] = float(value)
                ranges_ok = (int(left), int(right)) == (LEFT, RIGHT)
                print(f"{'ok  ' if ranges_ok else 'FAIL'} {name} range {left}..{right} expected {LEFT}..{RIGHT}")
                if not ranges_ok:
                    failures.append(f"{name} range")
        y = wave[LEFT:RIGHT + 1].astype(float)
        n = len(y)
        check("mean", results["mean"], np.mean(y))
        check("integral", results["integral"], DT * np.sum(y))
        check("integral_baseline", results["integral_baseline"], DT * (np.sum(y) - n * (y[0] + y[-1]) / 2),
              abs_=1e-9)
        check("variance", results["variance"], np.var(y, ddof=1))
        slope, intercept = np.polyfit(np.arange(n), y, 1)
        check("slope", results["slope"], slope / DT, rel=1e-5)
        check("intercept", results["intercept"], intercept - slope * LEFT, rel=1e-5)
        slope_xy, intercept_xy = np.polyfit(partner[LEFT:RIGHT + 1].astype(float), y, 1)
        check("slope_xy", results["slope_xy"], slope_xy, rel=1e-5)
        check("intercept_xy", results["intercept_xy"], intercept_xy, rel=1e-5, abs_=1e-6)
        e = decay[LEFT:RIGHT + 1].astype(float)
        ln_slope, _ = np.polyfit(np.arange(n), np.log(np.abs(e)), 1)
        check("tau", results["tau"], abs(DT / ln_slope), rel=1e-5)
        check("anodic", results["anodic"], DT * np.sum(y[y > 0]))
        check("cathodic", results["cathodic"], -DT * np.sum(y[y < 0]))
        y32 = wave[LEFT:RIGHT + 1]
        for name, want_max in (("max", True), ("min", False)):
            value, position = refined_extremum(y32, want_max)
            check(name, results[name], value, rel=1e-7)
            check(f"{name}_t", results[f"{name}_t"], DT * (LEFT - SEGMENT_START + position), rel=1e-7)
        check("crossings_both", results["crossings_both"], crossings(y32, 0.5, 0), 0, 0)
        check("crossings_up", results["crossings_up"], crossings(y32, 0.5, 1), 0, 0)
        check("crossings_down", results["crossings_down"], crossings(y32, 0.5, 2), 0, 0)
        above = y >= 0.5
        first_up = int(np.argmax(~above[:-1] & above[1:])) + 1
        x = first_up - (y[first_up] - 0.5) / (y[first_up] - y[first_up - 1])
        check("threshold_t", results["threshold_t"], DT * (LEFT - SEGMENT_START + x), rel=1e-9)

        w = wave.astype(float)
        charge = load("eq_q.f32")
        expected_charge = integrate.cumulative_trapezoid(w, dx=DT, initial=0)
        check("charge (Q)", float(np.max(np.abs(charge - expected_charge))), 0.0, 0, 1e-6 * np.max(np.abs(expected_charge)))
        derivative = load("eq_dt.f32")
        expected_derivative = np.diff(w) / DT
        check("derivative (dt)", float(np.max(np.abs(derivative[1:] - expected_derivative))), 0.0, 0,
              1e-6 * np.max(np.abs(expected_derivative)))
        check("derivative at 0", float(derivative[0]), 0.0, 0, 0)
        linear = load("eq_lin.f32")
        check("y*2.5+1", float(np.max(np.abs(linear - (w * 2.5 + 1).astype(np.float32)))), 0.0, 0, 1e-6)

        frequency, density = load("spectrum_frequency.f64", np.float64), load("spectrum_density.f64", np.float64)
        f, pxx = signal.welch(w[LEFT:RIGHT + 1], fs=1 / DT, window="boxcar", nperseg=1024, noverlap=0,
                              detrend=False, scaling="density", return_onesided=True)
        check("spectrum values", len(frequency), len(f) - 1, 0, 0)
        check("spectrum frequencies", float(np.max(np.abs(frequency - np.log10(f[1:])))), 0.0, 0, 1e-12)
        check("spectrum densities", float(np.max(np.abs(density[:-1] - np.log10(pxx[1:-1])))), 0.0, 0, 1e-9)
        check("spectrum Nyquist doubled", float(density[-1] - np.log10(pxx[-1])), math.log10(2.0), 0, 1e-9)

        bins, counts = load("histogram_bins.f32"), load("histogram_counts.f32")
        r = w[LEFT:RIGHT + 1]
        expected_counts, edges = np.histogram(r, bins=37, range=(-2.5, 2.5))
        outside = int(np.count_nonzero((r < -2.5) | (r >= 2.5)))
        check("histogram samples outside the range", float(len(r) - counts.sum()), float(outside), 0, 0)
        check("histogram has samples outside", float(outside > 0), 1.0, 0, 0)
        check("histogram counts", float(np.max(np.abs(counts - expected_counts))), 0.0, 0, 0)
        check("histogram bins", float(np.max(np.abs(bins - edges[:-1]))), 0.0, 0, 1e-6)
    if failures:
        print("failed:", ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
