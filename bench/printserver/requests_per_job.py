#!/usr/bin/env python3
"""Requests the print server sends to cupsd per job, by operation.

The real program runs against a cupsd of its own (tests/cups) and prints N
raw jobs (printer type "2", queue rawcap), then N page jobs (type "1", queue
pdfcap); the cupsd's access log names every request. What the program sends
while idle before the first job (its start) is counted apart.

Run as root from the source tree:
  bench/printserver/requests_per_job.py BUILD_DIR [--jobs N]
"""
import argparse, collections, os, re, shutil, signal, subprocess, sys, tempfile, time

from bench_setup import cupsd, settings


def operations(log):
    ops = collections.Counter()
    for line in open(log, errors="replace"):
        m = re.search(r'"POST [^"]*" \d+ \d+ (\S+)', line)
        if m:
            ops[m.group(1)] += 1
        elif '"GET ' in line:
            ops["GET (PPD, files)"] += 1
    return ops


def run(program, kind, queue, jobs):
    base = tempfile.mkdtemp(prefix="rv-req-")
    cups_dir, work = os.path.join(base, "cupsd"), os.path.join(base, "work")
    os.makedirs(os.path.join(work, "jobs"))
    cupsd("start", cups_dir, conf="AccessLogLevel all")
    socket = os.path.join(cups_dir, "run", "cups.sock")
    log = os.path.join(cups_dir, "log", "access_log")
    open(os.path.join(work, "KWVAROZE.CFG"), "wb").write(settings(os.path.join(work, "jobs") + "/", queue, kind))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", CUPS_SERVER=socket, TMPDIR=base)
    server = subprocess.Popen([program], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(3)
    start = operations(log)
    for i in range(jobs):
        data = ("job %d\r\n" % i + "a line of text\r\n" * 40).encode()
        open(os.path.join(work, "jobs", "w.tmp"), "wb").write(data)
        os.rename(os.path.join(work, "jobs", "w.tmp"), os.path.join(work, "jobs", "U%04d.PRN" % i))
        end = time.time() + 30
        history = os.path.join(work, "JOBS.LOG")
        while time.time() < end:
            if os.path.exists(history) and len(open(history).read().splitlines()) > i:
                break
            time.sleep(0.05)
    time.sleep(1)
    server.send_signal(signal.SIGTERM)
    server.wait(timeout=30)
    total = operations(log)
    cupsd("stop", cups_dir)
    shutil.rmtree(base, ignore_errors=True)
    per_job = {op: (total[op] - start[op]) / jobs for op in total if total[op] - start[op]}
    print("%s jobs (type %s, %s): %.1f requests per job" % ("raw" if kind == "2" else "page", kind, queue,
                                                           sum(per_job.values())))
    for op, n in sorted(per_job.items(), key=lambda x: -x[1]):
        print("    %-40s %.2f" % (op, n))
    print("    at start (not per job): %d requests" % sum(start.values()))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--jobs", type=int, default=20)
    a = p.parse_args()
    program = os.path.join(os.path.abspath(a.build), "rivodiva")
    run(program, "2", "rawcap", a.jobs)
    run(program, "1", "pdfcap", a.jobs)


if __name__ == "__main__":
    main()
