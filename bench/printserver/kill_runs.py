#!/usr/bin/env python3
"""Kill runs of the print server (the real program) against a cupsd of its own.

raw:   N raw jobs flow into the job folder while the server is killed with
       SIGKILL at random moments and started again at once.
page:  the same with page jobs (printer type "1": text laid out as PDF pages).
two:   two servers in two work folders share one job folder; each is killed
       and restarted at random moments.

Every job carries a unique token. At the end each job is looked for in the
spooler's output (raw bytes, or the text of the PDFs), in the job folders and
in the history (JOBS.LOG of every work folder): printed once, duplicated,
kept, or lost; the spooler must hold no job that is not finished; no ".ERR"
may appear in the two-server run; no temporary file may be left in TMPDIR.

Run as root from the source tree:
  bench/printserver/kill_runs.py BUILD_DIR [--jobs N] [--runs raw,page,two] [--seed S]
"""
import argparse, collections, os, random, shutil, subprocess, sys, tempfile, time

from bench_setup import Server, cupsd, settings


def unfinished_jobs(socket):
    out = subprocess.run(["lpstat", "-o"], env=dict(os.environ, CUPS_SERVER=socket),
                         capture_output=True, text=True).stdout
    return [l for l in out.splitlines() if l.strip()]


def printed_texts(out_dir, page):
    texts = []
    for n in sorted(os.listdir(out_dir)):
        path = os.path.join(out_dir, n)
        if n.startswith("."):
            continue
        if page:
            texts.append(subprocess.run(["pdftotext", path, "-"], capture_output=True).stdout)
        else:
            texts.append(open(path, "rb").read())
    return texts


def history(works):
    lines = []
    for w in works:
        for name in ("JOBS.1.LOG", "JOBS.LOG"):
            p = os.path.join(w, name)
            if os.path.exists(p):
                lines += open(p, "rb").read().decode("utf-8", "replace").splitlines()
    return [l.split("\t") for l in lines if l]


def settle(jobs_dir, socket, timeout):
    end = time.time() + timeout
    while time.time() < end:
        waiting = [n for n in os.listdir(jobs_dir) if n.upper().endswith((".PRN", ".$$$"))]
        if not waiting and not unfinished_jobs(socket):
            return True
        time.sleep(0.5)
    return False


def run(kind, program, jobs, seed):
    random.seed(seed)
    base = tempfile.mkdtemp(prefix="rv-kill-")
    cups_dir, jobs_dir, tmp = (os.path.join(base, n) for n in ("cupsd", "jobs", "tmp"))
    os.makedirs(jobs_dir)
    os.makedirs(tmp)
    cupsd("start", cups_dir)
    socket = os.path.join(cups_dir, "run", "cups.sock")
    page = kind == "page"
    queue = "pdfcap" if page else "rawcap"
    out_dir = os.path.join(cups_dir, "out", queue)
    works = [os.path.join(base, "work%d" % i) for i in range(2 if kind == "two" else 1)]
    servers = []
    for w in works:
        os.makedirs(w)
        open(os.path.join(w, "KWVAROZE.CFG"), "wb").write(settings(jobs_dir + "/", queue, "1" if page else "2"))
        servers.append(Server(program, w, socket, tmp))
        servers[-1].start()
    time.sleep(1.0)
    sent, kills = {}, 0
    next_kill = time.time() + random.uniform(0.3, 1.5)
    for i in range(jobs):
        name = "U%05d.PRN" % i
        token = "JOB%05dX%016x" % (i, random.getrandbits(64))
        if page:
            data = ("%s\r\n" % token + "line of text\r\n" * random.randint(1, 120)).encode("cp852")
        else:
            data = (token + "\r\n").encode() + os.urandom(random.randint(200, 60000))
        tmpname = os.path.join(jobs_dir, "w%05d.tmp" % i)
        open(tmpname, "wb").write(data)
        os.rename(tmpname, os.path.join(jobs_dir, name))
        sent[name] = token.encode() if page else data
        if time.time() >= next_kill:
            victim = random.choice(servers)
            victim.kill()
            kills += 1
            victim.start()
            next_kill = time.time() + random.uniform(0.3, 1.5)
        time.sleep(random.uniform(0.02, 0.25))
    settled = settle(jobs_dir, socket, timeout=300 + jobs)
    for s in servers:
        s.stop()
    texts = printed_texts(out_dir, page)
    left = {n: open(os.path.join(jobs_dir, n), "rb").read() for n in os.listdir(jobs_dir)}
    lines = history(works)
    by_job = collections.Counter(l[1] for l in lines if len(l) > 6)
    outcomes = collections.Counter(l[6] for l in lines if len(l) > 6)
    once = dup = kept = lost = 0
    for name, mark in sent.items():
        copies = sum(t.count(mark) for t in texts) if page else texts.count(mark)
        if copies == 1:
            once += 1
        elif copies > 1:
            dup += 1
        elif any(mark in v for v in left.values()):
            kept += 1
        else:
            lost += 1
    errs = [n for n in left if n.upper().endswith(".ERR")]
    wrong_lines = sum(1 for name in sent if by_job[name] != 1)
    claim_lines = sum(1 for l in lines if len(l) > 1 and l[1].endswith(".$$$"))
    unfinished = unfinished_jobs(socket)
    temps = os.listdir(tmp)
    print("%-4s jobs %4d kills %3d | once %4d dup %2d kept %2d lost %2d | at spooler unfinished %d | "
          ".ERR %d | history: jobs without exactly one line %d, claim-name lines %d, %s | temp files %d%s"
          % (kind, len(sent), kills, once, dup, kept, lost, len(unfinished), len(errs), wrong_lines,
             claim_lines, dict(outcomes), len(temps), "" if settled else " | did not settle"))
    cupsd("stop", cups_dir)
    shutil.rmtree(base, ignore_errors=True)
    bad = dup + lost + len(unfinished) + len(errs) + wrong_lines + claim_lines + len(temps)
    return bad + (0 if settled else 1)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--jobs", type=int, default=1000)
    p.add_argument("--runs", default="raw,page,two")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    program = os.path.join(os.path.abspath(a.build), "rivodiva")
    bad = sum(run(kind, program, a.jobs, a.seed) for kind in a.runs.split(","))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
