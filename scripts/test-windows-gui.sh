#!/usr/bin/env bash
# The Windows window under Wine on a virtual display: VelmoConfigurator.exe (built by
# scripts/build-windows.sh) is found by its caption, its compact and extended views are measured
# and photographed, the schema command is tried in the extended view, and the program must carry
# no test seam. The runs use the same window with the test's own entry point
# (window-program-child.exe, built with --tests), whose file dialog answers with the document
# VELMO_TEST_DOCUMENT names: the error notice is shown by a Start without a meter, and then a
# whole configuration of examples/substation.json is run from the Start button through a Wine COM
# port against velmo-meter-sim; what the meter holds and every request it received must equal
# the Linux velmoconf run's (the clock and date blocks aside; a close asked for during that run is
# declined); four more runs are stopped, by Start (which reads "Стоп" during a run), by Esc, by a
# confirmed close and by the session ending, and must leave whole, answered requests only.
# The Win32 view's layout and focus are checked with a picture each: a notice whose lines wrap
# grows with them (its button centred), Tab and Shift+Tab leave the log view, a restart in the
# remembered extended view has the designed size, and toggling twice leaves nothing over the
# version text. Start has the focus at the first start (Enter on it starts), after Tab only the
# focused field shows its text selected, the menu key in the port box opens the window's menu,
# the support file's folder opens on Да, and a scheme of a long name run on a series of three
# meters leaves every row of the status line and the series strip inside their edges.
# Screenshots for review go to build-win/screenshots/ (the CI keeps the folder).
# VELMO_WIN_GUI_LAYOUT_ONLY=1 runs only those layout checks and reports a failed one without
# stopping (for pictures of an older build).
#
#   scripts/test-windows-gui.sh [LINUX_BIN]   LINUX_BIN: the Linux build's bin folder (build/bin)
# Every step is bounded in time; any failure fails the stage.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_bin=$(realpath "${1:-build/bin}")
out=${VELMO_WIN_BUILD:-$root/build-win}
exe=$out/velmo/bin/VelmoConfigurator.exe
child=$out/velmo/bin/window-program-child.exe
shots=$out/screenshots
caption="Велмо - конфигуратор"
for program in "$linux_bin/velmo-meter-sim" "$linux_bin/velmoconf" "$exe" "$child"; do
  [ -x "$program" ] || { echo "$program is missing" >&2; exit 1; }
done

# shellcheck source=scripts/wine-setup.sh
. scripts/wine-setup.sh
work=$(mktemp -d)
sim_pid= xvfb_pid= app_pid=
cleanup() {
  for pid in $app_pid $sim_pid; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  wine_stop
  if [ -n "$xvfb_pid" ]; then kill -TERM "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A display of our own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")

wine_start "$out/wine"
# Tahoma as designed, and Marlett for the title bar's buttons.
fonts=$WINEPREFIX/drive_c/windows/Fonts
for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
  [ -f "$fonts/$font" ] || cp "/usr/share/wine/fonts/$font" "$fonts/"
done
rm -rf "$shots"
mkdir -p "$shots"
schema_file=$out/velmo/bin/Schema1.json

remember() {  # the window's remembered choices, as an operator's earlier launch left them
  local key='HKCU\Software\VelmoConfigurator\Window'
  timeout 60 wine reg delete "$key" /f </dev/null >/dev/null 2>&1 || true
  timeout 60 wine reg add "$key" /v port /d "$1" /f </dev/null >/dev/null 2>&1
  timeout 60 wine reg add "$key" /v speed /d 19200 /f </dev/null >/dev/null 2>&1
  [ "${2:-}" = extended ] && timeout 60 wine reg add "$key" /v extendedView /d 1 /f </dev/null >/dev/null 2>&1
  return 0
}
remembered_port() {
  timeout 60 wine reg query 'HKCU\Software\VelmoConfigurator\Window' /v port </dev/null 2>/dev/null | tr -d '\r' |
    awk '/port/ {print $3}'
}
layout_only=${VELMO_WIN_GUI_LAYOUT_ONLY:-0}
flaws=0
flaw() {  # a layout check that failed: the stage fails, or in the layout-only mode goes on
  if [ "$layout_only" = 1 ]; then echo "FLAW: $*" >&2; flaws=$((flaws + 1)); else fail "$*"; fi
}
# The program's shown windows by their caption as UTF-8 (_NET_WM_NAME): the legacy name is in the
# locale's own code page and reads as question marks under a Russian locale.
visible() {
  local id
  for id in $(xdotool search --onlyvisible --class "$app_class" 2>/dev/null); do
    [ "$(xprop -id "$id" _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME(UTF8_STRING) = \"$1\"" ] && { echo "$id"; return 0; }
  done
  return 0
}
wait_for() {  # wait_for <caption> <seconds>: the id of the window once it shows
  local id
  for _ in $(seq $(($2 * 10))); do
    id=$(visible "$1")
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
wait_gone() {
  for _ in $(seq $(($2 * 10))); do
    [ -z "$(visible "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}
# Without a window manager the X window is the client area: its size is the designed one.
client_size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
origin() { xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}'; }
shot() { import -window root "$shots/$1.png"; }
# Where text lies in a picture's part of the client area: "left top right bottom" of the pixels
# that are not the part's background, as margins from its edges (a cut text touches an edge).
text_margins() {  # text_margins <picture> <left> <top> <width> <height> <background>
  read -r x y < <(origin "$main")
  convert "$shots/$1.png" -crop "$4x$5+$((x + $2))+$((y + $3))" +repage -fuzz 12% -fill white -opaque "$6" \
    -fill black +opaque white -format '%@' info: |
    awk -F'[x+]' -v w="$4" -v h="$5" '{print $3, $4, w - $3 - $1, h - $4 - $2}'
}
readable() {  # readable <picture> <what> <left> <top> <width> <height> <background>
  local margins
  margins=$(text_margins "$1" "${@:3}")
  read -r ml mt mr mb <<<"$margins"
  [ "$ml" -ge 1 ] && [ "$mt" -ge 1 ] && [ "$mr" -ge 1 ] && [ "$mb" -ge 1 ] ||
    fail "$2 in $1.png runs to an edge (margins left top right bottom: $margins)"
}
# Waits up to 5 s for the window's client area to reach a size (Wine resizes asynchronously).
wait_size() { for _ in $(seq 50); do [ "$(client_size "$1")" = "$2" ] && return 0; sleep 0.1; done; return 1; }
launch() {  # launch <program>: the shipped one, or the test's entry point ($child)
  # Wine names the window's X class after the program file.
  app_class=$(basename "$1" | tr '[:upper:]' '[:lower:]')
  # As a Russian Windows: the ANSI code page 1251 for the meter's 8-bit texts.
  VELMO_TEST_DOCUMENT=$(winepath -w "${VELMO_TEST_DOCUMENT_FILE:-$root/examples/substation.json}") \
    LC_ALL=ru_RU.UTF-8 wine "$1" </dev/null >"$work/app.out" 2>&1 &
  app_pid=$!
  main=$(wait_for "$caption" 60) || fail "the window \"$caption\" did not show"
  # The notice is shown and hidden as the window first shows; Wine may take a moment to unmap it.
  wait_gone "Ошибка" 10 || fail "the notice stays in sight after the window's first showing"
  # Keys go to the window that has the focus: let Wine finish showing it first.
  sleep 1
  xdotool windowfocus "$main" 2>/dev/null || true
}
click_start() {  # Start's middle: 88 + 108 / 2, 230 + 39 / 2 within the client area
  read -r x y < <(origin "$main")
  xdotool mousemove $((x + 142)) $((y + 249)) click 1
}
# Alt+F4 (or Esc, or a click on Стоп) during a run: the question comes up under the main window's
# caption; its id in $question.
ask_close() {
  if [ "${1:-}" = click ]; then click_start; else xdotool key --window "$main" "${1:-alt+F4}"; fi
  wait_question || fail "closing during a run asked nothing"
}
# A question under the main window's caption, other than the main window: its id in $question.
wait_question() {
  local id
  question=
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --class "$app_class" 2>/dev/null); do
      [ "$id" != "$main" ] && [ "$(xprop -id "$id" _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME(UTF8_STRING) = \"$caption\"" ] &&
        question=$id
    done
    [ -n "$question" ] && break
    sleep 0.1
  done
  [ -n "$question" ] || return 1
  sleep 0.3
}
close_window() {
  xdotool key --window "$main" alt+F4
  timeout 30 tail --pid="$app_pid" -f /dev/null || fail "the window did not close"
  wait "$app_pid" || true
  app_pid=
}

echo "== The shipped program answers no test seam"
# A variable in the environment must not make the operator's window run a document unasked.
python3 - "$exe" <<'PY' || fail "VelmoConfigurator.exe reads VELMO_TEST_DOCUMENT"
import sys
data = open(sys.argv[1], "rb").read()
name = "VELMO_TEST_DOCUMENT"
sys.exit(1 if name.encode("utf-16-le") in data or name.encode("ascii") in data else 0)
PY

echo "== The window and its views"
remember COM9
launch "$exe"
[ "$(client_size "$main")" = 270x386 ] || fail "compact view is $(client_size "$main"), not 270x386"
shot compact
# The status line: 259 x 58 of its light green at 1, 300 of the client area.
read -r x y < <(origin "$main")
status=$(convert "$shots/compact.png" -crop "270x386+$x+$y" +repage -fill black +opaque "rgb(192,220,192)" \
  -fill white -opaque "rgb(192,220,192)" -trim -format '%wx%h%O' info:)
[ "$status" = "259x58+1+300" ] || fail "the status line is $status, not 259x58+1+300"
# Tab from Start through the port box and the speed box to the address field: only the field
# with the focus shows its text selected (the selection's blue), the boxes left behind do not.
for _ in 1 2 3; do xdotool key --window "$main" Tab; sleep 0.3; done
shot tabbed-to-address
selected() {  # selected <left> <top> <width> <height>: the selection's blue pixels there
  convert "$shots/tabbed-to-address.png" -crop "$3x$4+$((x + $1))+$((y + $2))" +repage \
    -fx '(b > 0.55 && r < 0.35) ? 1 : 0' -format '%[fx:round(mean*w*h)]' info:
}
[ "$(selected 141 172 45 27)" -gt 0 ] || fail "the address field shows no selection when it has the focus"
for box in "139 45 81 27 port" "139 109 81 27 speed"; do
  read -r bl bt bw bh bn <<<"$box"
  [ "$(selected "$bl" "$bt" "$bw" "$bh")" -eq 0 ] || fail "the $bn box keeps its text selected without the focus"
done
xdotool key --window "$main" ctrl+alt+l
wait_size "$main" 758x386 || fail "extended view is $(client_size "$main"), not 758x386"
shot extended
# The schema command of the extended view: Schema1.json (UTF-16LE) beside the program, its place
# in the log, the file name in the status line and the whole path in the status line's tooltip.
schema=$schema_file
rm -f "$schema"
read -r x y < <(origin "$main")
xdotool mousemove $((x + 265 + 1 + 41 + 37)) $((y + 1 + 10 + 12)) click 1
for _ in $(seq 50); do [ -s "$schema" ] && break; sleep 0.1; done
[ "$(head -c 2 "$schema" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 7b00 ] || fail "the schema command wrote no Schema1.json"
xdotool mousemove $((x + 130)) $((y + 330))
sleep 2
shot schema-written
python3 - "$out/velmo/bin/Protocols" <<'PY' || fail "the log does not say where the schema went"
import pathlib, sys
log = max(pathlib.Path(sys.argv[1]).glob("*.log"), key=lambda p: p.stat().st_mtime)
line = [l for l in log.read_bytes().decode("cp1251").splitlines() if "Схема записана: " in l]
sys.exit(0 if line and line[-1].rstrip().endswith("\\Schema1.json") else 1)
PY
# The support file: where it went on the status line, and its folder offered (the operator
# attaches the file to a message); Да opens the folder in the system's file manager, nothing else.
xdotool mousemove $((x + 265 + 1 + 126 + 60)) $((y + 1 + 10 + 12)) click 1
wait_question || { shot support-no-question; fail "writing the support file offered no folder"; }
xdotool mousemove $((x + 130)) $((y + 250))
sleep 0.5
shot support-question
readable support-question "the status line" 1 300 259 58 "rgb(192,220,192)"
xdotool key --window "$question" Tab space
for _ in $(seq 100); do xwininfo -id "$question" 2>/dev/null | grep -q IsViewable || break; sleep 0.1; done
folder_window=
for _ in $(seq 100); do
  folder_window=$(xdotool search --onlyvisible --name "Protocols" 2>/dev/null | head -n 1 || true)
  [ -n "$folder_window" ] && break
  sleep 0.1
done
sleep 1
shot support-folder
[ -n "$folder_window" ] || fail "Да opened no window of the log folder"
wait_question && fail "opening the support file's folder ended in an error box"
# The file manager is Wine's; it goes with the wineserver. The keys are the window's again.
xdotool windowunmap "$folder_window" 2>/dev/null || true
xdotool windowfocus "$main" 2>/dev/null || true
xdotool mousemove $((x + 20)) $((y + 20)) click 1
sleep 1
xdotool key --window "$main" ctrl+alt+l
wait_size "$main" 270x386 || fail "back in the compact view: $(client_size "$main")"
close_window

if [ "$layout_only" != 1 ]; then
  echo "== The window's parts on real controls (the log view's line breaks)"
  VELMO_REQUIRE_WINDOWS=1 timeout 120 wine "$out/velmo/bin/win_window_tests.exe" </dev/null >"$work/parts.out" 2>&1 ||
    { cat "$work/parts.out"; fail "the window's parts on real controls"; }
fi

echo "== A notice whose lines wrap grows with them"
# A document whose encoding marker is long: the run's own two-line notice, whose second line
# wraps into three rows; the notice must take all four, its button under them.
cat >"$work/long-marker.json" <<'JSON'
{"code": 1, "rustest": "this marker is not the expected word, it is a long sentence that an editor left in the document by mistake, and it runs far wider than the notice can be, so the notice has to wrap it"}
JSON
wine_map_com 7 /dev/null
remember COM7
VELMO_TEST_DOCUMENT_FILE=$work/long-marker.json launch "$child"
click_start
notice=$(wait_for "Ошибка" 60) || flaw "no notice for the wrong encoding marker"
if [ -n "$notice" ]; then
  # Wine maps and paints the notice a moment after it exists.
  sleep 1.5
  shot notice-wrapped
  # Client height: the label's four rows (4 x 19, from 13 down) end above the button (25 high,
  # 10 from the bottom); the two-line rule alone gives 117 and runs the last row under it.
  height=$(client_size "$notice" | cut -dx -f2)
  [ "$height" -ge 150 ] || flaw "the wrapped notice is $(client_size "$notice"): its last row runs under the button"
  # The button is centred: its frame's columns in the band above the bottom edge lie as far
  # from the label area's middle on either side.
  read -r nx ny < <(origin "$notice")
  width=$(client_size "$notice" | cut -dx -f1)
  band=$(convert "$shots/notice-wrapped.png" -crop "$((width - 80))x20+$((nx + 80))+$((ny + height - 30))" +repage \
    -colorspace gray -threshold 40% -negate -trim -format '%w %X' info: 2>/dev/null || true)
  read -r bw bx <<<"${band:-0 +0}"
  bx=${bx#+}
  left=$bx right=$((width - 80 - bx - bw))
  [ "$bw" -gt 0 ] && [ $((left - right)) -le 12 ] && [ $((right - left)) -le 12 ] ||
    flaw "the notice's button is not centred (left $left, right $right of ${bw}px)"
  xdotool key --window "$notice" Return
  wait_gone "Ошибка" 10 || flaw "Enter did not close the notice"
fi
close_window

echo "== Tab and Shift+Tab leave the log view"
remember COM7 extended
launch "$exe"
[ "$(client_size "$main")" = 758x386 ] || flaw "restarted in the extended view: $(client_size "$main"), not 758x386"
shot restarted-extended
read -r x y < <(origin "$main")
# Into the log view, then Tab: the focus goes on to the port box, whose text is replaced.
xdotool mousemove $((x + 500)) $((y + 200)) click 1
sleep 0.3
xdotool key --window "$main" Tab
xdotool type --window "$main" --delay 50 COM42
sleep 0.3
shot tab-from-log
# Back into the log view, then Shift+Tab: the schema button, which Space presses.
# The first click may only close what typing into the port box left open (its list, under a
# busy machine): click again once it has been handled, and give each key its own moment.
rm -f "$schema_file"
for _ in 1 2; do
  xdotool mousemove $((x + 500)) $((y + 200)) click 1
  sleep 0.5
done
xdotool key --window "$main" shift+Tab
sleep 0.5
xdotool key --window "$main" space
for _ in $(seq 100); do [ -s "$schema_file" ] && break; sleep 0.1; done
[ -s "$schema_file" ] || { shot shift-tab-failed; flaw "Shift+Tab did not leave the log view for the schema button"; }
# Toggled twice: the same size, and nothing of the status line over the version text.
xdotool key --window "$main" ctrl+alt+l
wait_size "$main" 270x386 || flaw "compact after a restart in the extended view: $(client_size "$main")"
xdotool key --window "$main" ctrl+alt+l
wait_size "$main" 758x386 || flaw "extended again: $(client_size "$main")"
sleep 0.5
shot toggled-twice
read -r x y < <(origin "$main")
green=$(convert "$shots/toggled-twice.png" -crop "262x14+$((x + 2))+$((y + 386 - 16))" +repage \
  -fill black +opaque "rgb(192,220,192)" -fill white -opaque "rgb(192,220,192)" -format '%[fx:round(mean*w*h)]' info:)
[ "$green" -eq 0 ] || flaw "a bar of the status line's green ($green pixels) lies over the version text"
close_window
[ "$(remembered_port)" = COM42 ] || flaw "Tab did not leave the log view for the port box (port '$(remembered_port)')"
if [ "$layout_only" = 1 ]; then
  echo "Layout checks done: $flaws flaw(s); screenshots in $shots."
  exit 0
fi

echo "== The error notice: Start (Enter on it: it has the focus from the start) with a port that is not there"
remember COM9
launch "$child"
shot first-start
xdotool key --window "$main" Return
notice=$(wait_for "Ошибка" 60) || fail "no error notice"
sleep 0.3
shot error-notice
xdotool key --window "$notice" Return
wait_gone "Ошибка" 10 || fail "Enter did not close the error notice"
close_window
port=$(timeout 60 wine reg query 'HKCU\Software\VelmoConfigurator\Window' /v port </dev/null 2>/dev/null | tr -d '\r' |
  awk '/port/ {print $3}')
[ "$port" = COM9 ] || fail "the port was not remembered: '$port'"

# velmo-meter-sim keeping what it receives in $1 (with the further options given); its terminal's
# path is the first line it prints.
start_sim() {
  mkdir -p "$1"
  "$linux_bin/velmo-meter-sim" --record "$1/record.jsonl" --dump "$1/dump.json" "${@:2}" >"$1/sim.out" &
  sim_pid=$!
  for _ in $(seq 200); do [ -s "$1/sim.out" ] && break; sleep 0.05; done
  sim_port=$(head -n 1 "$1/sim.out")
  [ -n "$sim_port" ] || fail "velmo-meter-sim did not start"
}
stop_sim() {
  kill -TERM "$sim_pid"
  timeout 30 tail --pid="$sim_pid" -f /dev/null
  wait "$sim_pid" || fail "velmo-meter-sim failed"
  sim_pid=
}

echo "== Найти прибор from the context menu, through COM5: the meter left at 9600 baud, the window at 19200"
start_sim "$work/search" --speed 9600
wine_map_com 5 "$sim_port"
remember COM5
launch "$child"
# The menu key opens the window's context menu (a window of its own); Down and Enter choose its
# first item. Each step waits for the one before it to show.
before=$(xdotool search --onlyvisible --class "$app_class" 2>/dev/null | wc -l)
# From the port box's edit field: the window's menu, not the edit's own.
read -r x y < <(origin "$main")
xdotool mousemove $((x + 160)) $((y + 58)) click 1
sleep 0.5
xdotool key --window "$main" Menu
for _ in $(seq 100); do
  [ "$(xdotool search --onlyvisible --class "$app_class" 2>/dev/null | wc -l)" -gt "$before" ] && break
  sleep 0.1
done
[ "$(xdotool search --onlyvisible --class "$app_class" 2>/dev/null | wc -l)" -gt "$before" ] ||
  { shot search-no-menu; fail "the menu key opened no context menu"; }
# A menu shown is not yet a menu that takes keys on a busy machine: give it a moment, and each key
# its own.
sleep 1
shot search-menu
xdotool key Down
sleep 0.5
xdotool key Return
# What the search found is remembered at once: the speed box's 9600.
speed=
for _ in $(seq 60); do
  speed=$(timeout 60 wine reg query 'HKCU\Software\VelmoConfigurator\Window' /v speed </dev/null 2>/dev/null |
    tr -d '\r' | awk '/speed/ {print $3}')
  [ "$speed" = 9600 ] && break
  sleep 0.5
done
shot search-found
[ "$speed" = 9600 ] || fail "the search did not set the speed 9600 (remembered: '$speed')"
close_window
stop_sim
python3 - "$out/velmo/bin/Protocols" <<'PY' || fail "the log does not have the search's probes"
import pathlib, sys
log = max(pathlib.Path(sys.argv[1]).glob("*.log"), key=lambda p: p.stat().st_mtime)
text = log.read_bytes().decode("cp1251")
sys.exit(0 if "COM5 : 19200 : адрес 1 --> " in text and "найден прибор: COM5 : 9600 : адрес 1" in text else 1)
PY
ls "$out/velmo/bin/Protocols/"*_search.json >/dev/null 2>&1 || fail "no record of the search beside the log"

echo "== The example from the Linux velmoconf"
start_sim "$work/linux"
timeout 300 "$linux_bin/velmoconf" run --port "$sim_port" --speed 19200 --log-dir "$work/linux/log" \
  "$root/examples/substation.json" </dev/null >/dev/null
stop_sim

echo "== The example from the window's Start button, through COM5"
start_sim "$work/windows"
wine_map_com 5 "$sim_port"
remember COM5
launch "$child"
click_start
sleep 4
shot run-in-progress
# The progress bar under the status line (259 x 13 at 1, 359) is shown and partly filled in the
# running blue, as the Qt view's bar is.
read -r x y < <(origin "$main")
filled=$(convert "$shots/run-in-progress.png" -crop "257x11+$((x + 2))+$((y + 360))" +repage \
  -fill black +opaque "rgb(0,120,215)" -fill white -opaque "rgb(0,120,215)" -format '%[fx:round(mean*w*h)]' info:)
[ "$filled" -gt 0 ] && [ "$filled" -lt $((257 * 11)) ] || fail "the progress bar is not shown partly filled ($filled pixels)"
# Closing during a run asks first; No (the default, Enter) keeps the run and the window.
ask_close
shot close-question
xdotool key --window "$question" Return
for _ in $(seq 100); do xwininfo -id "$question" 2>/dev/null | grep -q IsViewable || break; sleep 0.1; done
done_notice=$(wait_for "Информация" 240) || { shot run-stuck; fail "no completion notice"; }
sleep 0.3
shot completion-notice
xdotool key --window "$done_notice" Return
wait_gone "Информация" 10 || fail "Enter did not close the completion notice"
close_window
stop_sim

python3 scripts/compare-runs.py --meter-only "$work/linux" "$work/windows"

echo "== A scheme of a long name and a series of three meters"
# 110 Cyrillic letters and ".json": the whole path stays within what reaches the test's entry
# point through its environment (about 260 bytes); the status line holds far fewer.
long_name=$(python3 -c 'n = ""
while len(n) < 110: n += "Котельная_Заречная_"[:110 - len(n)]
print(n)')
cp "$root/examples/minimal.json" "$work/$long_name.json"
# The next meter plugged in a moment after each one done; each reply a little late, so that the
# third meter's run lasts long enough for its picture.
start_sim "$work/series" --replug-ms 300 --reply-delay-ms 150
wine_map_com 5 "$sim_port"
remember COM5
# The locale compiled for Wine: the Cyrillic path reaches the program whole.
VELMO_TEST_DOCUMENT_FILE=$work/$long_name.json LOCPATH=$VELMO_WINE_LOCALES launch "$child"
for meter in 1 2 3; do
  click_start
  if [ "$meter" = 3 ]; then
    sleep 1.5
    shot series-third-meter-running
  fi
  done_notice=$(wait_for "Информация" 120) || { shot "series-stuck-$meter"; fail "no completion notice for meter $meter"; }
  sleep 0.3
  xdotool key --window "$done_notice" Return
  wait_gone "Информация" 10 || fail "Enter did not close the completion notice of meter $meter"
  sleep 0.5
  [ "$meter" = 1 ] && shot long-name-done
done
xdotool mousemove 0 0
sleep 0.5
shot series-of-three
# The status line (259 x 58 at 1, 300) in the green of a run that is done, the strip (259 x 18 at
# 1, 276) on the panel: every row of text within its part, none cut at an edge.
readable long-name-done "the status line" 1 300 259 58 "rgb(150,215,150)"
readable series-of-three "the status line" 1 300 259 58 "rgb(150,215,150)"
panel=$(read -r x y < <(origin "$main"); convert "$shots/series-of-three.png" -crop "1x1+$((x + 3))+$((y + 297))" \
  -format '%[pixel:p{0,0}]' info:)
readable series-of-three "the series strip" 1 276 259 18 "$panel"
readable series-third-meter-running "the status line" 1 300 259 58 "rgb(192,220,192)"
close_window
stop_sim
python3 - "$out/velmo/bin/Protocols" <<'PY' || fail "the series' summary does not hold its three meters"
import pathlib, sys
summary = max(pathlib.Path(sys.argv[1]).glob("*.csv"), key=lambda p: p.stat().st_mtime)
text = summary.read_bytes().decode("utf-8-sig")
sys.exit(0 if all(serial in text for serial in ("12345678", "12345679", "12345680")) else 1)
PY

# A run stopped from the window, by Start (which reads "Стоп" during a run) or by Esc: the meter
# received whole requests only, each answered, and the same ones the whole run sends first; the
# window's commissioning record says the run was stopped.
stopped_run() {  # stopped_run button|escape|close|session
  echo "== A run stopped from the window by $1"
  start_sim "$work/stopped-$1"
  wine_map_com 5 "$sim_port"
  local records=$out/velmo/bin/Protocols
  ls "$records"/*.json 2>/dev/null | sort >"$work/records-before" || true
  launch "$child"
  click_start
  sleep 3
  case $1 in
    # Стоп and Esc ask first (a stray click or key must not stop a write): Да stops.
    button) shot stop-mid-run; ask_close click; xdotool key --window "$question" Tab space ;;
    escape) ask_close Escape; xdotool key --window "$question" Tab space ;;
    close) ask_close; xdotool key --window "$question" Tab space ;;  # Да: stop, then close
    # Windows logging off: the session waits for the run to stop; nobody is asked anything.
    session) timeout 60 wine wineboot --end-session </dev/null >/dev/null 2>&1 || true ;;
  esac
  if [ "$1" = session ]; then
    # No notice waits for anyone: the window closes by itself once the run has stopped.
    for _ in $(seq 300); do
      [ -n "$(visible "Ошибка")" ] && { shot stop-stuck-session; fail "a notice waits after the session ended"; }
      kill -0 "$app_pid" 2>/dev/null || break
      sleep 0.1
    done
    timeout 5 tail --pid="$app_pid" -f /dev/null || fail "the window did not close when the session ended"
    wait "$app_pid" || true
    app_pid=
    python3 - "$records" <<'PY' || fail "the log does not say the session ended the run"
import pathlib, sys
log = max(pathlib.Path(sys.argv[1]).glob("*.log"), key=lambda p: p.stat().st_mtime)
lines = log.read_bytes().decode("cp1251").splitlines()
stopped = [i for i, l in enumerate(lines) if "Операция прервана" in l]
ended = [i for i, l in enumerate(lines) if "Прервано завершением сеанса" in l]
sys.exit(0 if stopped and ended and ended[-1] > stopped[-1] else 1)
PY
    stop_sim
  else
    # The operator's stop is no fault: an information notice, not a red error.
    stop_notice=$(wait_for "Информация" 60) || { shot "stop-stuck-$1"; fail "no notice after the stop by $1"; }
    sleep 0.3
    [ "$1" = button ] && shot stop-notice
    xdotool key --window "$stop_notice" Return
    wait_gone "Информация" 10 || fail "Enter did not close the stop notice"
    if [ "$1" = close ]; then
      # The window closes by itself once the run has stopped.
      timeout 30 tail --pid="$app_pid" -f /dev/null || fail "the window did not close after the stop"
      wait "$app_pid" || true
      app_pid=
    else
      close_window
    fi
    stop_sim
  fi
  ls "$records"/*.json 2>/dev/null | sort | comm -13 "$work/records-before" - >"$work/records-new"
  python3 - "$work/linux/record.jsonl" "$work/stopped-$1/record.jsonl" "$work/records-new" <<'PY'
import json, sys
whole = [json.loads(line) for line in open(sys.argv[1])]
stopped = [json.loads(line) for line in open(sys.argv[2])]
import re
def fail(text):
    sys.exit("FAIL: " + text)
if not 0 < len(stopped) < len(whole):
    fail(f"the stopped run sent {len(stopped)} of {len(whole)} requests")
for got, want in zip(stopped, whole):
    if not got.get("crc_ok") or not got.get("reply"):
        fail(f"request to register {got.get('register')} is not whole and answered: {got}")
    if got["register"] != want["register"] or (got["register"] not in (98, 1537) and got.get("data") != want.get("data")):
        fail(f"request {got} differs from the whole run's {want}")
new = [line.strip() for line in open(sys.argv[3]) if line.strip()]
if len(new) != 1:
    fail(f"expected one new commissioning record, found {new}")
record = json.load(open(new[0], encoding="utf-8"))
if record.get("outcome") != "stopped" or not record.get("message", "").startswith("Операция прервана"):
    fail(f"the record says {record.get('outcome')!r}: {record.get('message')!r}")
if not re.fullmatch(r"VelmoConfigurator \d+\.\d+\.\d+\.\d+", record.get("program", "")):
    fail(f"the record names the program {record.get('program')!r}")
print(f"stopped after {len(stopped)} of {len(whole)} requests, each whole and answered")
PY
}
stopped_run button
stopped_run escape
stopped_run close
stopped_run session
echo "Windows window stage passed; screenshots in $shots."
