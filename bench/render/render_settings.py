#!/usr/bin/env python3
"""Writes a settings file KWVAROZE.CFG into the folder given: the built-in
file printer, "Courier New", margins 10/20/10/10 mm, line interval 100 %,
ANSI text; print to file when the second argument is "file"."""
import struct
import sys

folder = sys.argv[1].rstrip("/") + "/"
rec = bytearray(1050)
struct.pack_into("<I", rec, 0, 0x5F3E4A05)
rec[4:4 + 11] = b"Courier New"
struct.pack_into("<iiii", rec, 518, 10000, 20000, 10000, 10000)
rec[534] = 1 if len(sys.argv) > 2 and sys.argv[2] == "file" else 0
struct.pack_into("<i", rec, 536, 100)
rec[540:540 + 12] = b"KWPRINT-FILE"
rec[795] = ord("1")
open(folder + "KWVAROZE.CFG", "wb").write(rec)
