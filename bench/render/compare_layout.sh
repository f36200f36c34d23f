#!/bin/sh
# The word boxes (`pdftotext -bbox`) of the tagged documents of the renderer's
# tests, printed by `rivodiva-toolkit doc`, one file per document in OUTDIR.
# Two runs (two builds) compare with `diff -r OUTDIR1 OUTDIR2`.
# Usage: bench/render/compare_layout.sh TOOLKIT OUTDIR
set -eu
toolkit=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d "${TMPDIR:-/tmp}/layout.XXXXXX")
cd "$work"
python3 "$here/render_settings.py" "$work" file
python3 - <<'PY'
docs = [
    b"<%F:Arial><%H:10><%L:150>Title\r\nSecond\r\n", b"one\r\ntwo\r\n", b"<%H:0>one\r\ntwo\r\n",
    b"<%H:20>one\r\ntwo\r\n", b"<%H:12>\r\nA\r\n", b"<%P>Title\r\nB\r\n", b"<%F:Arial Title\r\n", b"<%XYZ>T\r\n",
    b"x\r\n<%b>bold\r\na<%p>b\r\n", b"x <%B>y\r\n", b"<%L>wide\r\n", b"<%FB>\r\nbold\r\n<%I>italic\r\n<%BI>bolditalic\r\n",
    b"plain\r\n<%B>bold\r\n", b"one<%P>two\r\nthree\r\n", b"a\r\n\fb\r\n", b"a \fb\r\n", b"x\r\na<%P>b",
    b"x\r\na<%P>b\r\n", b"a<%P>b<%P>c\r\n", b"".join(b"L%d\r\n" % i for i in range(1, 121)), b"to a file\r\n",
    b"Els\xf5 oldal\r\n", b"<%H:12><%FB>Heading\r\nbody<%P>next page\r\n", b"text\r\n", b"<%H:12>on the queue\r\n",
    b"<%H:-5>still printed\r\n", b"<%FIB>a\r\n<%FBI>b\r\n<%L:150>c\r\n", b"<%fb><%h:14>lower\r\nx\r\n",
    b"<%\r\nx\r\n", b"<%>\r\nx\r\n", b"<%  x\r\n", b"<%FB>   \r\ny\r\n", b"a\t<%P>  b  \r\n", b"\f\r\n\f\r\nend\r\n",
    b"<%<%P>P>x\r\n", b"<%B><%P>x\r\n", b"  lead<%P>  blanks\r\n", b"a<%P>   \r\nb\r\n", b"a\rb\nc\r\n",
    b"word " * 80 + b"\r\n" + b"long " * 3000 + b"<%P>after\r\n",
    # Pages filled to the last line: with and without CR LF at the end, and
    # ending on a 4096-byte block.
    b"".join(b"L%d\r\n" % i for i in range(1, 80)), b"".join(b"L%d\r\n" % i for i in range(1, 80))[:-2],
    b"".join(b"L%d\r\n" % i for i in range(1, 78)) + b"x" * (4096 - 2 - len(b"".join(b"L%d\r\n" % i for i in range(1, 78)))) + b"\r\n",
    b"".join(b"L%d\r\n" % i for i in range(1, 80)) + b"y" * (4096 - 2 - len(b"".join(b"L%d\r\n" % i for i in range(1, 80)))) + b"\r\n",
]
for n, d in enumerate(docs, 1):
    open("doc%02d.txt" % n, "wb").write(d)
PY
for doc in doc*.txt; do
  rm -f DOC_00000000.pdf
  QT_QPA_PLATFORM=offscreen RV_SCRIPTED_BOXES=/dev/null "$toolkit" doc "$doc" 2>&1 | sed "s|$work|WORK|g" >"$out/${doc%.txt}.out"
  if [ -f DOC_00000000.pdf ]; then
    pdftotext -bbox DOC_00000000.pdf - | grep -v '<meta\|<title' >"$out/${doc%.txt}.bbox"
  fi
done
rm -rf "$work"
echo "$(ls "$out"/*.bbox | wc -l) documents in $out"
