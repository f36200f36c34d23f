#!/usr/bin/env python3
"""Crash and spooler-fault runs of the print server (the real program).

crash:   jobs flow into the job folder while the server is killed with
         SIGKILL at random moments and started again at once.
outage:  40 jobs flow while the spooler is stopped for 5 s and started again.

Each job's bytes are unique; at the end every job is looked for in the
spooler's output and in the folder: printed once, duplicated, kept (still in
the folder, bytes intact) or lost. Run as root from the source tree:
  bench/printserver/crash_and_outage.py BUILD_DIR [--jobs N] [--runs crash,outage]
"""
import argparse, os, random, shutil, signal, subprocess, sys, tempfile, time

from bench_setup import Server, cupsd, settings


def outputs(folder):
    return [open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder) if not n.startswith(".")]


def settle(jobs_dir, out_dir, expected, timeout=120):
    """Waits until the folder holds no waiting job and the output stopped growing."""
    end = time.time() + timeout
    last, since = -1, time.time()
    while time.time() < end:
        waiting = [n for n in os.listdir(jobs_dir) if n.upper().endswith((".PRN", ".$$$"))]
        count = len(os.listdir(out_dir))
        if count != last:
            last, since = count, time.time()
        if not waiting and count >= expected and time.time() - since > 2:
            return
        if not waiting and time.time() - since > 5:
            return
        time.sleep(0.2)


def tally(sent, jobs_dir, out_dir):
    printed = outputs(out_dir)
    left = {}
    for n in os.listdir(jobs_dir):
        left[n] = open(os.path.join(jobs_dir, n), "rb").read()
    once = dup = kept = lost = 0
    for name, data in sent.items():
        copies = printed.count(data)
        if copies == 1:
            once += 1
        elif copies > 1:
            dup += 1
        elif data in left.values():
            kept += 1
        else:
            lost += 1
    return once, dup, kept, lost


def run(kind, program, jobs, seed):
    random.seed(seed)
    base = tempfile.mkdtemp(prefix="rv-crash-")
    work, cups_dir = os.path.join(base, "work"), os.path.join(base, "cupsd")
    jobs_dir = os.path.join(work, "jobs")
    os.makedirs(jobs_dir)
    cupsd("start", cups_dir)
    socket = os.path.join(cups_dir, "run", "cups.sock")
    out_dir = os.path.join(cups_dir, "out", "rawcap")
    open(os.path.join(work, "KWVAROZE.CFG"), "wb").write(settings(jobs_dir + "/", "rawcap"))
    server = Server(program, work, socket)
    server.start()
    time.sleep(1.0)
    sent, kills = {}, 0
    next_kill = time.time() + random.uniform(0.3, 1.5)
    stopped_at = None
    for i in range(jobs):
        name = "U%05d.PRN" % i
        data = ("job %d %d\r\n" % (i, random.getrandbits(64))).encode() + os.urandom(random.randint(2000, 200000))
        # A producer writes and closes the job under a temporary name first.
        tmp = os.path.join(jobs_dir, "w%05d.tmp" % i)
        open(tmp, "wb").write(data)
        os.rename(tmp, os.path.join(jobs_dir, name))
        sent[name] = data
        if kind == "crash" and time.time() >= next_kill:
            server.kill()
            kills += 1
            server.start()
            next_kill = time.time() + random.uniform(0.3, 1.5)
        if kind == "outage" and i == 10:
            cupsd("stop", cups_dir)
            stopped_at = time.time()
        if kind == "outage" and stopped_at and time.time() - stopped_at >= 5:
            cupsd("start", cups_dir, restart=True)
            stopped_at = None
        time.sleep(random.uniform(0.02, 0.12) if kind == "crash" else 0.15)
    if stopped_at:
        time.sleep(max(0, 5 - (time.time() - stopped_at)))
        cupsd("start", cups_dir, restart=True)
    settle(jobs_dir, out_dir, len(sent), timeout=120 + len(sent))
    server.stop()
    once, dup, kept, lost = tally(sent, jobs_dir, out_dir)
    cupsd("stop", cups_dir)
    shutil.rmtree(base, ignore_errors=True)
    print("%-7s jobs %4d  kills %3d  printed once %4d  duplicated %3d  kept %3d  lost %3d"
          % (kind, len(sent), kills, once, dup, kept, lost))
    return lost


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--jobs", type=int, default=1000)
    p.add_argument("--runs", default="crash,outage")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    program = os.path.join(os.path.abspath(a.build), "rivodiva")
    lost = 0
    for kind in a.runs.split(","):
        lost += run(kind, program, a.jobs if kind == "crash" else 40, a.seed)
    sys.exit(1 if lost else 0)


if __name__ == "__main__":
    main()
