#!/usr/bin/env bash
# The protocol page in a real browser: a run of the example scheme into the virtual meter, its
# protocol printed to PDF by headless Chromium, the PDF's text read back with pdftotext. The facts
# must be there and the page count one or two. With a third argument, the first page is also
# saved there as a PNG picture.
# Usage: print_protocol.sh BIN_DIR SOURCE_DIR [PICTURE.png]
set -euo pipefail
bin=$1
src=$2
picture=${3:-}

browser=$(command -v chromium || command -v chromium-browser || true)
for tool in "$browser" pdftotext pdfinfo; do
  if [ -z "$tool" ] || ! command -v "$tool" >/dev/null; then
    echo "missing: ${tool:-chromium} (scripts/setup.sh installs chromium and poppler-utils)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/velmo-meter-sim" --serial 30700042 > "$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/sim.out")

"$bin/velmoconf" run --port "$port" --speed 19200 --log-dir "$work/logs" --report "$work/record.json" \
  "$src/examples/substation.json" > /dev/null
"$bin/velmoconf" protocol "$work/record.json" --out "$work/protocol.html" > /dev/null

# Root has no sandbox for the browser here; the page has no script and loads nothing anyway.
"$browser" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run \
  --user-data-dir="$work/profile" --no-pdf-header-footer --print-to-pdf-no-header \
  --print-to-pdf="$work/protocol.pdf" "file://$work/protocol.html" > "$work/browser.log" 2>&1 || {
  cat "$work/browser.log" >&2
  exit 1
}
[ -s "$work/protocol.pdf" ] || { echo "no PDF was printed" >&2; cat "$work/browser.log" >&2; exit 1; }

pages=$(pdfinfo "$work/protocol.pdf" | sed -n 's/^Pages: *//p')
text=$(pdftotext -layout "$work/protocol.pdf" -)
sha=$(sha256sum "$src/examples/substation.json" | cut -d' ' -f1)

failed=0
expect() {
  if ! grep -qF -- "$1" <<<"$text"; then
    echo "not in the printed protocol: $1" >&2
    failed=1
  fi
}
expect "Протокол наладки теплосчётчика"
expect "ВЕЛМО-307"
expect "30700042"
expect "$port"
expect "19200"
# A long value may wrap in its cell: the hash is looked for with the line breaks taken out.
if ! tr -d ' \n' <<<"$text" | grep -qF "$sha"; then
  echo "not in the printed protocol: the document's SHA-256 $sha" >&2
  failed=1
fi
expect "ITP-2K-01"
expect "с 20.09 по 10.05"
expect "МПа (код 1)"
expect "«Отопление»"
expect "Каналы: объёмы"
expect "Каналы: энергии"
expect "Наладка выполнена полностью"
expect "Представитель заказчика"
if [ "$pages" -lt 1 ] || [ "$pages" -gt 2 ]; then
  echo "the protocol of the example scheme prints on $pages pages, not one or two" >&2
  failed=1
fi
if [ -n "$picture" ]; then
  pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/protocol.pdf" "${picture%.png}"
fi
[ "$failed" -eq 0 ] && echo "printed protocol: $pages page(s), facts found"
exit "$failed"
