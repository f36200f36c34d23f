#!/bin/sh
# Time and peak memory of `rivodiva-toolkit doc` on two documents of one
# line each: 200,000 directives, and 50 MB of text.
# Usage: bench/render/long_lines.sh TOOLKIT [WORKDIR]
set -eu
toolkit=$(realpath "$1")
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/long-lines.XXXXXX")}
here=$(dirname "$(realpath "$0")")
mkdir -p "$work"
cd "$work"
python3 "$here/render_settings.py" "$work" file
python3 - <<'PY'
cycle = ["<%FB>", "<%H:12>", "<%L:120>", "<%F:Courier New>", "<%P>", "<%FI>", "<%H:11>", "<%X>"]
with open("directives.txt", "wb") as f:
    f.write("".join(cycle[i % len(cycle)] for i in range(200000)).encode() + b"Title\r\nbody\r\n")
with open("long.txt", "wb") as f:
    f.write(b"word " * (10 * 1024 * 1024) + b"\r\nbody\r\n")
PY
for doc in directives.txt long.txt; do
  QT_QPA_PLATFORM=offscreen RV_SCRIPTED_BOXES=/dev/null /usr/bin/time -v -o time.txt \
    timeout 900 "$toolkit" doc "$doc" >out.txt 2>&1 || echo "$doc: exit $? ($(tail -1 out.txt))"
  printf '%s (%s bytes): %s s, peak %s KB\n' "$doc" "$(stat -c %s "$doc")" \
    "$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)" \
    "$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)"
done
