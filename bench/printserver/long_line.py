#!/usr/bin/env python3
"""Peak memory of the print server on a text job that is one very long line.

The real program runs (offscreen, under /usr/bin/time -v) on the page
printer of a cupsd of its own (queue pdfcap, printer type "1"). A job of
SIZE_MB megabytes without a line end is put into the job folder; the run
ends when the job has been printed (a PDF arrived and the job is gone) or
kept (".ERR"), and the program is then stopped with SIGTERM. A run without
a job gives the program's own footprint. Run as root from the source tree:
  bench/printserver/long_line.py BUILD_DIR [--size-mb 300]
"""
import argparse, os, re, shutil, signal, subprocess, sys, tempfile, time

from bench_setup import cupsd, settings


def wait_for(condition, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.2)
    return False


def write_job(path, size_mb):
    """One line of size_mb megabytes of printable text, no line end."""
    chunk = (b"0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz " * 16384)[:1 << 20]
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        for _ in range(size_mb):
            f.write(chunk)
    os.rename(tmp, path)  # the job appears whole


def run(program, size_mb):
    base = tempfile.mkdtemp(prefix="rv-longline-")
    work, cups_dir = os.path.join(base, "work"), os.path.join(base, "cupsd")
    jobs = os.path.join(work, "jobs")
    os.makedirs(jobs)
    cupsd("start", cups_dir)
    out = os.path.join(cups_dir, "out", "pdfcap")
    open(os.path.join(work, "KWVAROZE.CFG"), "wb").write(settings(jobs + "/", "pdfcap", "1"))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", CUPS_SERVER=os.path.join(cups_dir, "run", "cups.sock"))
    report = os.path.join(base, "time.txt")
    timer = subprocess.Popen(["/usr/bin/time", "-v", "-o", report, program], cwd=work, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        children = "/proc/%d/task/%d/children" % (timer.pid, timer.pid)
        wait_for(lambda: open(children).read().strip(), 10)
        server = int(open(children).read().split()[0])
        time.sleep(2)  # started and polling
        outcome, seconds = "idle", 0.0
        if size_mb:
            write_job(os.path.join(jobs, "U0001.PRN"), size_mb)
            started = time.time()
            def done():
                left = os.listdir(jobs)
                busy = "U0001.PRN" in left or any(n.endswith(".$$$") for n in left)
                kept = any(n.upper().endswith(".ERR") for n in left)
                printed = any(not n.startswith(".") for n in os.listdir(out))
                return not busy and (kept or printed)
            if not wait_for(done, 1800):
                outcome = "neither printed nor kept after 30 minutes"
            elif any(n.upper().endswith(".ERR") for n in os.listdir(jobs)):
                outcome = "kept as .ERR"
            else:
                pdfs = [os.path.join(out, n) for n in os.listdir(out) if not n.startswith(".")]
                pages = subprocess.run(["pdfinfo", pdfs[0]], capture_output=True, text=True).stdout
                m = re.search(r"^Pages:\s+(\d+)", pages, re.M)
                text = subprocess.run(["pdftotext", pdfs[0], "-"], capture_output=True, text=True).stdout
                shown = "the line's start shown" if text.startswith("0123456789 ABCDEFG") else "line not shown"
                outcome = "printed (%s page(s), %s)" % (m.group(1) if m else "?", shown)
            seconds = time.time() - started
        os.kill(server, signal.SIGTERM)
        timer.wait(timeout=60)
        text = open(report).read()
        peak_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
        ended = "ended on SIGTERM" if "Exit status: 0" in text or "signal 15" in text else text.splitlines()[-1]
        return outcome, seconds, peak_kb, ended
    finally:
        if timer.poll() is None:
            timer.kill()
        cupsd("stop", cups_dir)
        shutil.rmtree(base, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--size-mb", type=int, default=300)
    a = p.parse_args()
    program = os.path.join(os.path.abspath(a.build), "rivodiva")
    limit_kb = 64 * 1024
    worst = 0
    for size in (0, a.size_mb):
        outcome, seconds, peak_kb, ended = run(program, size)
        worst = max(worst, peak_kb)
        print("%-24s %-50s %7.1f s  peak RSS %6.1f MB  %s"
              % ("no job" if not size else "one line of %d MB" % size, outcome, seconds, peak_kb / 1024, ended))
    sys.exit(0 if worst < limit_kb else 1)


if __name__ == "__main__":
    main()
