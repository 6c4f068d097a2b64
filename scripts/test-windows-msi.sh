#!/usr/bin/env bash
# The Windows Installer package as an IT department deploys it, under Wine in a fresh prefix:
# an older build of the same files is installed silently and the package of this version over
# it (one product must remain, this version), and one older in the parts Windows Installer
# compares must be refused over it; the installed files, the Start menu shortcut with
# its icon and the uninstall entry are checked; the installed velmoconf.exe's plan of an
# installed example must equal the Linux plan; the installed velmoconf.exe configures the
# virtual meter through a Wine COM port, with the program's folder closed to the user as
# Windows closes Program Files, and its log and record must land in %LOCALAPPDATA%; a silent
# uninstall must leave nothing it installed.
#
#   scripts/test-windows-msi.sh [LINUX_BIN]   LINUX_BIN: the Linux build's bin folder (build/bin),
#                                             for velmo-meter-sim and velmoconf
# Builds the package first (scripts/build-windows.sh). Every step is bounded in time.
#
# Wine has no access control of its own: the prefix's owner may write anywhere in it, Program
# Files included, and root may write anywhere at all. So the Wine part runs as an ordinary user
# (root hands it to "nobody"), and the installed folder is made read-only for that user, which
# is what Windows' permissions on Program Files amount to for a program started by a user.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "${1:-}" != --wine-part ]; then
  linux_bin=$(realpath "${1:-build/bin}")
  out=${VELMO_WIN_BUILD:-$root/build-win}
  for program in velmo-meter-sim velmoconf; do
    [ -x "$linux_bin/$program" ] || fail "$linux_bin/$program is missing: build the Linux tree first"
  done
  timeout 1200 bash scripts/build-windows.sh >/dev/null
  version=$(sed -n 's/^project(VelmoConfigurator VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  files=$out/pack/velmoconf-$version-win64

  # The older build: the fourth part one lower when it can be (the case Windows Installer
  # itself does not tell apart), else the third, second or first.
  IFS=. read -r major minor patch tweak <<<"$version"
  if [ "$tweak" -gt 0 ]; then older=$major.$minor.$patch.$((tweak - 1))
  elif [ "$patch" -gt 0 ]; then older=$major.$minor.$((patch - 1)).0
  elif [ "$minor" -gt 0 ]; then older=$major.$((minor - 1)).0.0
  else older=$((major - 1)).0.0.0
  fi
  # One whose first three parts are older: refused over this one (none below 0.0.0).
  if [ "$patch" -gt 0 ]; then refused=$major.$minor.$((patch - 1)).0
  elif [ "$minor" -gt 0 ]; then refused=$major.$((minor - 1)).0.0
  elif [ "$major" -gt 0 ]; then refused=$((major - 1)).0.0.0
  else refused=
  fi

  # Everything the Wine part uses is copied to a folder of its own, which the user can read
  # wherever the source tree is.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp "dist/velmo-configurator-$version-x64.msi" "$work/current.msi"
  bash scripts/build-msi.sh "$files" "$older" "$work/older.msi" >/dev/null
  if [ -n "$refused" ]; then bash scripts/build-msi.sh "$files" "$refused" "$work/refused.msi" >/dev/null; fi
  cp -r "$files" "$work/files"
  cp scripts/test-windows-msi.sh scripts/wine-setup.sh "$linux_bin/velmo-meter-sim" "$work/"
  "$linux_bin/velmoconf" plan --json examples/substation.json >"$work/linux-plan.json"
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chown -R 65534:65534 "$work"
  fi
  chmod 755 "$work"
  start=$(date +%s)
  "${as_user[@]}" env HOME="$work/home" bash "$work/test-windows-msi.sh" --wine-part "$work" "$version" "$older" "$refused"
  echo "Windows Installer stage passed ($(($(date +%s) - start)) s under Wine)."
  exit 0
fi

# The Wine part, as an ordinary user.
work=$2 version=$3 older=$4 refused=${5:-}
files=$work/files
mkdir -p "$HOME"
# shellcheck source=scripts/wine-setup.sh
. "$work/wine-setup.sh"
sim_pid=
installed=
cleanup() {
  if [ -n "$sim_pid" ]; then kill -TERM "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  wine_stop
  # The closed folder is opened again, or only root could remove it. Nothing else in the prefix
  # is touched: Wine finds its server through a file there that must stay readable to the owner
  # only, and takes any other mode for damage (a new server, the running one left behind).
  if [ -n "$installed" ] && [ -d "$installed" ]; then chmod -R u+w "$installed" 2>/dev/null || true; fi
}
trap cleanup EXIT
# Each step says how long the one before it took: the stage's share of CI's time, at a glance.
step_start=$SECONDS
step() {
  echo "   ($((SECONDS - step_start)) s)"
  step_start=$SECONDS
  echo "== $*"
}
echo "== A fresh Wine prefix"
wine_start "$work/wine"

drive_c=$WINEPREFIX/drive_c
installed=$drive_c/Program\ Files/VelmoConfigurator
win_installed='C:\Program Files\VelmoConfigurator'
msiexec() {
  local status=0
  timeout 300 wine msiexec "$@" /qn </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "msiexec $* ended with $status"
}
# The uninstall entries whose name is VelmoConfigurator, one JSON object a line.
entries() {
  timeout 60 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null 2>/dev/null |
    python3 -c '
import json, sys
entries, key = {}, None
for line in sys.stdin.read().splitlines():
    if line.startswith("HKEY_"):
        key = line.strip()
        entries[key] = {}
    elif key and line.startswith("    "):
        parts = line.strip().split(None, 2)
        entries[key][parts[0]] = parts[2] if len(parts) > 2 else ""
for values in entries.values():
    if values.get("DisplayName") == "VelmoConfigurator":
        print(json.dumps(values, sort_keys=True))'
}

step "$older installed silently, then $version over it"
msiexec /i "$(winepath -w "$work/older.msi")"
entries >"$work/entries.txt"
grep -q "\"DisplayVersion\": \"$older\"" "$work/entries.txt" || fail "no uninstall entry for $older"
msiexec /i "$(winepath -w "$work/current.msi")"
entries >"$work/entries.txt"
[ "$(wc -l <"$work/entries.txt")" -eq 1 ] || { cat "$work/entries.txt" >&2; fail "the upgrade left $(wc -l <"$work/entries.txt") products installed"; }
python3 - "$work/entries.txt" "$version" <<'EOF' || fail "the uninstall entry is wrong"
import json, sys
entry = json.loads(open(sys.argv[1]).read())
want = {"DisplayName": "VelmoConfigurator", "DisplayVersion": sys.argv[2],
        "Publisher": "VelmoConfigurator developers"}
got = {k: entry.get(k) for k in want}
if got != want or not entry.get("UninstallString", "").lower().startswith("msiexec.exe /"):
    sys.exit(f"uninstall entry {entry}")
print(f"Uninstall entry: {entry['DisplayName']} {entry['DisplayVersion']}, {entry['Publisher']}")
EOF
if [ -n "$refused" ]; then
  status=0
  timeout 300 wine msiexec /i "$(winepath -w "$work/refused.msi")" /qn </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "$refused installed over $version"
  entries >"$work/entries-after.txt"
  cmp -s "$work/entries.txt" "$work/entries-after.txt" || fail "$refused changed what is installed although it was refused"
  echo "$refused refused over $version (msiexec ended with $status)"
fi

step "Installed files"
(cd "$files" && find . -type f | sort) >"$work/files.txt"
(cd "$installed" && find . -type f | sort) >"$work/installed.txt"
diff -u "$work/files.txt" "$work/installed.txt" || fail "the installed files differ from the zip's"
while read -r file; do
  cmp "$files/$file" "$installed/$file" || fail "$file is not the built one"
done <"$work/files.txt"

# Windows puts a per-machine shortcut in the Start menu of all users; Wine 8 puts it in the
# Start menu of the user who installs.
shortcut=
for menu in "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
  "$drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"; do
  if [ -f "$menu/VelmoConfigurator.lnk" ]; then shortcut=$menu/VelmoConfigurator.lnk; fi
done
[ -n "$shortcut" ] || fail "no Start menu shortcut"
icon=$(python3 - "$shortcut" "$win_installed\\VelmoConfigurator.exe" <<'EOF'
import re, sys
data = open(sys.argv[1], "rb").read()
texts = [m.group().decode("utf-16-le") for m in re.finditer(rb"(?:[\x20-\x7e]\x00){4,}", data)]
texts += [m.group().decode("ascii") for m in re.finditer(rb"[\x20-\x7e]{4,}", data)]
if not any(sys.argv[2] in t for t in texts):
    sys.exit(f"the shortcut does not start {sys.argv[2]}: {texts}")
icons = [t[t.index("C:\\"):] for t in texts if t.lower().endswith(".ico") and "C:\\" in t]
if not icons:
    sys.exit(f"the shortcut has no icon: {texts}")
print(icons[0])
EOF
) || fail "the shortcut is wrong"
icon_file=$(winepath -u "$icon")
[ "$(head -c 4 "$icon_file" | od -An -tx1 | tr -d ' ')" = 00000100 ] || fail "$icon is not an icon"
echo "Start menu: ${shortcut#"$drive_c/"}, icon $icon"

# On a Russian Windows, as the meter's texts are in the ANSI code page.
step "The installed velmoconf.exe's plan of an installed example"
(cd "$work" && wine_russian timeout 60 wine "$installed/velmoconf.exe" plan --json "$win_installed\\examples\\substation.json" \
  </dev/null | tr -d '\r' >"$work/windows-plan.json")
# The same requests; the clock (98) and the configuration date (1537) carry the moment of each.
python3 - "$work/linux-plan.json" "$work/windows-plan.json" <<'EOF' || fail "the installed plan differs from the Linux plan"
import json, sys
def requests(name):
    plan = json.load(open(name))
    for request in plan:
        if request["reg"] in (98, 1537):
            request["data"] = "(the moment)"
    return plan
linux, windows = requests(sys.argv[1]), requests(sys.argv[2])
if linux != windows:
    for a, b in zip(linux, windows):
        if a != b:
            sys.exit(f"first difference: Linux {a}, Windows {b}")
    sys.exit(f"Linux: {len(linux)} requests, Windows: {len(windows)}")
print(f"The same {len(linux)} requests as the Linux plan")
EOF

step "A run of the installed velmoconf.exe, its folder closed to the user"
if ! { touch "$installed/probe" && rm "$installed/probe"; }; then
  fail "Wine did not let the prefix's owner write Program Files"
fi
chmod -R a-w "$installed"
! touch "$installed/probe" 2>/dev/null || fail "the installed folder could not be closed"
"$work/velmo-meter-sim" --serial A7654321 >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 200); do
  [ -s "$work/sim.out" ] && break
  sleep 0.05
done
sim_port=$(head -n 1 "$work/sim.out")
[ -n "$sim_port" ] || fail "velmo-meter-sim did not start"
wine_map_com 5 "$sim_port"
(cd "$work" && wine_russian timeout 120 wine "$installed/velmoconf.exe" run --port COM5 --speed 19200 \
  "$win_installed\\examples\\minimal.json" </dev/null >"$work/run.out" 2>"$work/run.err") ||
  { cat "$work/run.out" "$work/run.err" >&2; fail "the installed velmoconf.exe run failed"; }
kill -TERM "$sim_pid"
wait "$sim_pid" || true
sim_pid=
local_app_data=$(timeout 60 wine cmd /c 'echo %LOCALAPPDATA%' </dev/null | tr -d '\r')
protocols=$(winepath -u "$local_app_data\\VelmoConfigurator\\Protocols")
grep -qF "$local_app_data\\VelmoConfigurator\\Protocols" "$work/run.err" ||
  { cat "$work/run.err" >&2; fail "velmoconf.exe did not say that the log went to %LOCALAPPDATA%"; }
ls "$protocols"/*_velmoconf.log "$protocols"/*_A7654321.json >/dev/null ||
  fail "no log or record in $protocols"
[ ! -e "$installed/Protocols" ] || fail "a Protocols folder was made beside the installed program"
echo "The log and the record went to $local_app_data\\VelmoConfigurator\\Protocols"
chmod -R u+w "$installed"

step "Silent uninstall"
# The registry's keys and values that name the program or hold its upgrade code (plain or in
# the packed form of Windows Installer's own keys), read from the prefix's registry files, which
# the wineserver writes when it stops. The user's own settings (HKCU\Software\VelmoConfigurator)
# are theirs, as the records are, and Wine keeps its own list of the Linux menu entries it made
# (HKCU\Software\Wine\MenuFiles).
registry_mentions() {
  wine_stop
  awk '/^\[/ { key = $0 }
       tolower($0) ~ /velmo|f4aa5e91-51f4-4bb8-8e5c-d8f225c39c83|19e5aa4f4f158bb4e8c58d2f523cc938/ &&
       !(FILENAME ~ /user\.reg$/ && key ~ /^\[Software\\\\(VelmoConfigurator|Wine\\\\MenuFiles)(\\\\|\])/) {
         print FILENAME ": " key ": " $0 }' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"
  wine_server_up
}
registry_mentions >"$work/registry-installed.txt"
grep -qi 19e5aa4f4f158bb4e8c58d2f523cc938 "$work/registry-installed.txt" ||
  fail "the registry does not hold the installed package's upgrade code"
msiexec /x "$(winepath -w "$work/current.msi")"
[ -z "$(entries)" ] || fail "the uninstall entry is still there"
[ ! -e "$installed" ] || { find "$installed" >&2; fail "files were left in Program Files"; }
[ ! -e "$shortcut" ] || fail "the Start menu shortcut was left"
[ ! -e "$icon_file" ] || fail "the shortcut's icon was left"
user_data=$drive_c/users/$(id -un)/AppData/Local/VelmoConfigurator
left=$(find "$drive_c" -path "$user_data" -prune -o -iname '*velmo*' -print)
[ -z "$left" ] || fail "left after the uninstall: $left"
registry_mentions >"$work/registry-left.txt"
[ ! -s "$work/registry-left.txt" ] || { cat "$work/registry-left.txt" >&2; fail "left in the registry after the uninstall"; }
# The operator's records are theirs: an uninstall does not take them.
ls "$protocols"/*_A7654321.json >/dev/null || fail "the uninstall removed the user's records"
echo "Uninstalled: nothing of the package is left; the records stay in %LOCALAPPDATA%."
echo "   ($((SECONDS - step_start)) s)"
