#!/usr/bin/env python3
"""Compares the words two sets of PDFs show (pdftotext -bbox): same pages,
same words, each box within a tolerance. The sets are folders of PDFs that
capture/pdftotext kept while the layout tests ran ("<test>.<n>.<sum>.pdf"),
one folder before a change and one after; PDFs are paired by test and order.

Usage: compare_words.py BEFORE AFTER [tolerance in points, default 0.05]"""
import os
import re
import subprocess
import sys
from collections import defaultdict

WORD = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>')


def pages(pdf):
    xml = subprocess.run(["/usr/bin/pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True).stdout
    return [[(float(a), float(b), float(c), float(d), t) for a, b, c, d, t in WORD.findall(p)]
            for p in xml.split("<page ")[1:]]


def by_test(folder):
    found = defaultdict(list)
    for name in sorted(os.listdir(folder)):
        m = re.match(r"(.*)\.(\d+)\.[0-9a-f]+\.pdf$", name)
        if m:
            found[(m.group(1), int(m.group(2)))].append(os.path.join(folder, name))
    return found


def main():
    before, after = by_test(sys.argv[1]), by_test(sys.argv[2])
    tolerance = float(sys.argv[3]) if len(sys.argv) > 3 else 0.05
    same = differ = missing = 0
    worst = 0.0
    for key in sorted(set(before) | set(after)):
        if key not in before or key not in after:
            print("only %s: %s.%d" % ("before" if key in before else "after", *key))
            missing += 1
            continue
        a, b = pages(before[key][0]), pages(after[key][0])
        problems = []
        if len(a) != len(b):
            problems.append("pages %d -> %d" % (len(a), len(b)))
        for n, (pa, pb) in enumerate(zip(a, b), 1):
            if [w[4] for w in pa] != [w[4] for w in pb]:
                problems.append("page %d words differ: %s -> %s" % (n, [w[4] for w in pa][:8], [w[4] for w in pb][:8]))
                continue
            for wa, wb in zip(pa, pb):
                d = max(abs(x - y) for x, y in zip(wa[:4], wb[:4]))
                worst = max(worst, d)
                if d > tolerance:
                    problems.append("page %d word %r moved %.3f pt: %s -> %s" % (n, wa[4], d, wa[:4], wb[:4]))
                    break
        if problems:
            differ += 1
            print("DIFF %s.%d: %s" % (key[0], key[1], "; ".join(problems[:3])))
        else:
            same += 1
    print("%d PDFs alike, %d differ, %d unpaired; largest move of a word kept: %.4f pt" % (same, differ, missing, worst))
    return 1 if differ or missing else 0


if __name__ == "__main__":
    sys.exit(main())
