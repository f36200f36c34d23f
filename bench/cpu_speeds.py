#!/usr/bin/env python3
"""How fast each processor of this machine runs one thread right now.

On a virtual machine the processors need not be alike: the host may share
one of them with other work, so that a single-threaded program runs slower
there than on the other. A program lands on either, so the timings of
single-threaded peers (texttopdf) and of our own processes swing with it.
The benchmarks print this line beside their figures.

Usage: cpu_speeds.py            prints e.g. "processor speeds now: cpu0 1.00, cpu1 0.64"
       (the fastest is 1.00; each figure is the best of three short runs)"""
import os
import time


def spin(n=300000):
    t0 = time.perf_counter()
    x = 0
    for i in range(n):
        x += i * i
    return time.perf_counter() - t0


def speeds():
    cpus = sorted(os.sched_getaffinity(0))
    best = {}
    try:
        for cpu in cpus:
            os.sched_setaffinity(0, {cpu})
            best[cpu] = min(spin() for _ in range(3))
    finally:
        os.sched_setaffinity(0, set(cpus))
    fastest = min(best.values())
    return {cpu: fastest / t for cpu, t in best.items()}


def line():
    return "processor speeds now: " + ", ".join("cpu%d %.2f" % (c, s) for c, s in sorted(speeds().items()))


if __name__ == "__main__":
    print(line())
