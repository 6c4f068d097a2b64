#!/usr/bin/env bash
# The protocol page in a real browser: a run of the example scheme into the virtual meter, its
# protocol printed to PDF by headless Chromium, the PDF's text read back with pdftotext. The facts
# must be there in the customer's words, the technical ones only in the appendix at the end, and
# the page count one or two. Then a scheme with every slot of every group taken, whose tables run
# over pages: no page may begin with a table's row without its header. With a third argument,
# the first page of the example's protocol is also saved there as a PNG picture.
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

# protocol NAME SCHEME [OPTION...]: a run of SCHEME into the simulator and its protocol (with the
# protocol command's options), printed to $work/NAME.pdf.
protocol() {
  "$bin/velmoconf" run --port "$port" --speed 19200 --log-dir "$work/logs" --report "$work/$1.json" \
    "$2" > /dev/null
  "$bin/velmoconf" protocol "$work/$1.json" --out "$work/$1.html" "${@:3}" > /dev/null
  # Root has no sandbox for the browser here; the page has no script and loads nothing anyway.
  "$browser" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run \
    --user-data-dir="$work/profile" --no-pdf-header-footer --print-to-pdf-no-header \
    --print-to-pdf="$work/$1.pdf" "file://$work/$1.html" > "$work/browser.log" 2>&1 || {
    cat "$work/browser.log" >&2
    exit 1
  }
  [ -s "$work/$1.pdf" ] || { echo "no PDF was printed" >&2; cat "$work/browser.log" >&2; exit 1; }
}
protocol protocol "$src/examples/substation.json" --customer "ООО «Теплосеть»" --site "ул. Садовая, 12" \
  --place "ИТП, щит учёта"

pages=$(pdfinfo "$work/protocol.pdf" | sed -n 's/^Pages: *//p')
text=$(pdftotext -layout "$work/protocol.pdf" -)
sha=$(sha256sum "$src/examples/substation.json" | cut -d' ' -f1)

failed=0
fail() {
  echo "$1" >&2
  failed=1
}
expect() {
  grep -qF -- "$1" <<<"$text" || fail "not in the printed protocol: $1"
}
# The body, before the appendix, and the appendix after the signatures.
body=$(sed '/Приложение. Технические сведения/,$d' <<<"$text")
appendix=$(sed -n '/Приложение. Технические сведения/,$p' <<<"$text")
grep -qF "Представитель заказчика" <<<"$body" || fail "the signatures are not before the appendix"
expect "Протокол наладки теплосчётчика"
expect "ООО «Теплосеть»"
expect "ИТП, щит учёта"
expect "ВЕЛМО-307"
expect "30700042"
expect "ITP-2K-01"
expect "с 20.09 по 10.05"
expect "5,5 °C в отопительный сезон, 15 °C в летний период"
expect "МПа"
expect "«Отопление»"
expect "Объёмы, м³"
expect "Энергии, Гкал"
expect "объём по расходомеру с"
expect "температура холодного"
expect "Наладка выполнена полностью"
expect "Записанные параметры"
expect "Представитель заказчика"
# The technical facts in the appendix only. A long value may wrap in its cell: the hash is looked
# for with the line breaks taken out.
for fact in "$port" 19200 "$src/examples/substation.json" "C0 01 02 03 04 05 06 C0"; do
  if grep -qF -- "$fact" <<<"$body"; then fail "in the protocol's body, not only in its appendix: $fact"; fi
done
grep -qF -- "$port" <<<"$appendix" || fail "not in the protocol's appendix: $port"
if ! tr -d ' \n' <<<"$appendix" | grep -qF "$sha"; then
  fail "not in the printed protocol's appendix: the document's SHA-256 $sha"
fi
# No identifier of the scheme's format, no English, none of the example's numbers with a decimal
# point (its dates have them: 20.09).
for word in water_meter power_check deltaV calcG coldSourceT header record temperature; do
  if grep -qiF -- "$word" <<<"$text"; then fail "an identifier or an English word in the protocol: $word"; fi
done
if grep -qE '(^| )(0\.0|5\.5|15\.0|0\.25|1\.5)( |$)' <<<"$body"; then
  fail "a number with a decimal point in the protocol's body"
fi
if [ "$pages" -lt 1 ] || [ "$pages" -gt 2 ]; then
  fail "the protocol of the example scheme prints on $pages pages, not one or two"
fi

# Every slot of every group taken: tables that run over pages. Where one goes on, the next page
# begins with its header again; no page begins with a row.
python3 - "$src/examples/substation.json" "$work/full-scheme.json" <<'PY'
import json, sys
scheme = json.load(open(sys.argv[1], encoding="utf-8"))
constants = {"volumes": "constantV", "temperatures": "constantT", "pressures": "constantP",
             "mass": "constantG"}
for array, kind in constants.items():
    taken = {c["param_index"] for c in scheme[array]}
    for slot in range(16):
        if slot not in taken:
            scheme[array].append({"param_index": slot, "param_type": kind,
                                  "description": "К" + str(slot), "const_value": slot + 0.5})
json.dump(scheme, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
PY
protocol full "$work/full-scheme.json"
full_pages=$(pdfinfo "$work/full.pdf" | sed -n 's/^Pages: *//p')
repeated=0
for page in $(seq 2 "$full_pages"); do
  first=$(pdftotext -layout -f "$page" -l "$page" "$work/full.pdf" - | grep -m 1 -v '^[[:space:]]*$' || true)
  if grep -qE '^[[:space:]]*[0-9]+[[:space:]]' <<<"$first"; then
    fail "page $page of a long protocol begins with a table's row, not its header: $first"
  fi
  if grep -qE '^[[:space:]]*№[[:space:]]+Вид канала' <<<"$first"; then repeated=$((repeated + 1)); fi
done
[ "$repeated" -gt 0 ] || fail "no table of the long protocol went on over a page with its header repeated"
if [ -n "$picture" ]; then
  pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/protocol.pdf" "${picture%.png}"
fi
[ "$failed" -eq 0 ] && echo "printed protocol: $pages page(s), facts found; the long one $full_pages pages, its header repeated on $repeated"
exit "$failed"
