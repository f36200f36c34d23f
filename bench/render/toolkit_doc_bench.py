#!/usr/bin/env python3
"""`rivodiva-toolkit doc` on a tagged document, side by side with CUPS's
texttopdf on the same text, in one run: interleaved pairs, the median of
each, and the peak memory of each process (one more run of each under GNU time).

Usage: toolkit_doc_bench.py TOOLKIT [pages (default 1000)] [pairs (default 5)]
The toolkit prints on the built-in file printer (a settings file in a fresh
work folder names it); texttopdf writes its PDF to a file likewise."""
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import cpu_speeds  # noqa: E402

TEXTTOPDF = "/usr/lib/cups/filter/texttopdf"


def settings(printer):
    b = bytearray(1050)
    b[0:4] = struct.pack("<I", 0x5F3E4A05)
    b[518:534] = struct.pack("<4i", 10000, 20000, 10000, 10000)
    b[536:540] = struct.pack("<i", 100)
    b[4:15] = b"Courier New"
    b[540:540 + len(printer)] = printer.encode()
    b[795:796] = b"1"
    return bytes(b)


def documents(pages):
    # 60 lines a page at 12 pt, every third line bold, a page break each.
    doc, plain = ["<%H:12><%F:Courier New>Benchmark document\r\n"], ["Benchmark document\n"]
    for page in range(1, pages + 1):
        for line in range(1, 60):
            text = "Page %d line %d of the tagged renderer" % (page, line)
            doc.append(("<%B>" if line % 3 == 0 else "") + text + "\r\n")
            plain.append(text + "\n")
        doc.append("last line<%P>\r\n")
        plain.append("last line\f\n")
    return "".join(doc), "".join(plain)


def run(command, cwd, stdout=None):
    t0 = time.monotonic()
    p = subprocess.Popen(command, cwd=cwd, stdout=stdout or subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, _ = os.wait4(p.pid, 0)
    elapsed = time.monotonic() - t0
    if status != 0:
        sys.exit("failed: %s (status %d)" % (" ".join(command), status))
    return elapsed


def peak_mb(command, cwd, stdout=None):
    # A child of this process would carry the interpreter's own size over
    # its exec into its maximum resident size: GNU time, small itself,
    # starts the command and reports it.
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, cwd=cwd,
                       stdout=stdout or subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return int(report.read().split()[-1]) / 1024.0


def median(values):
    v = sorted(values)
    return v[len(v) // 2]


def main():
    toolkit = os.path.abspath(sys.argv[1])
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    work = tempfile.mkdtemp(prefix="toolkit-doc-bench-")
    doc, plain = documents(pages)
    with open(os.path.join(work, "doc.txt"), "w", encoding="cp1250", newline="") as f:
        f.write(doc)
    with open(os.path.join(work, "plain.txt"), "w", newline="") as f:
        f.write(plain)
    with open(os.path.join(work, "KWVAROZE.CFG"), "wb") as f:
        f.write(settings("KWPRINT-FILE"))
    print(cpu_speeds.line())
    ours, peer = [], []
    peer_command = [TEXTTOPDF, "1", "user", "doc", "1", "", "plain.txt"]
    for _ in range(pairs):
        ours.append(run([toolkit, "doc", "doc.txt"], work))
        with open(os.path.join(work, "texttopdf.pdf"), "wb") as out:
            peer.append(run(peer_command, work, out))
    our_mem = peak_mb([toolkit, "doc", "doc.txt"], work)
    with open(os.path.join(work, "texttopdf.pdf"), "wb") as out:
        peer_mem = peak_mb(peer_command, work, out)
    o, p = median(ours), median(peer)
    print("%d-page tagged document, median of %d interleaved pairs" % (pages, pairs))
    print("%-28s %8s %10s" % ("", "seconds", "peak MB"))
    print("%-28s %8.3f %10.1f" % ("rivodiva-toolkit doc", o, our_mem))
    print("%-28s %8.3f %10.1f" % ("texttopdf, same text", p, peer_mem))
    print("ratio %.2fx (every pair: %s)" % (o / p, ", ".join("%.2f/%.2f" % x for x in zip(ours, peer))))
    print(cpu_speeds.line())


if __name__ == "__main__":
    main()
