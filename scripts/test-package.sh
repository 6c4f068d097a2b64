#!/usr/bin/env bash
# The Debian package as an operator gets it: builds it (scripts/package.sh) from a build folder,
# checks it with lintian (errors fail, warnings are shown), installs it with apt-get, validates
# the installed desktop entry and AppStream metadata, runs the installed velmoconf on an
# installed example and compares its plan with the build's, runs the installed velmoconf as an
# ordinary user against the build's simulator (the log and the record must land in that user's
# data folder, /usr/bin being closed to them), then purges the package again.
#
#   scripts/test-package.sh [BUILD_DIR]     (default build/, which must hold a Linux build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
deb=$(bash scripts/package.sh "$build" | tail -n 1)
echo "== $deb"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
# Another apt-get on the machine holds the lock for a while; wait for it rather than fail.
apt=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=300)

lintian --fail-on error --tag-display-limit 0 "$deb"

work=$(mktemp -d)
installed=
cleanup() {
  if [ -n "$installed" ]; then "${apt[@]}" purge velmo-configurator >/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

installed=yes
"${apt[@]}" install "./$deb" >/dev/null
desktop-file-validate /usr/share/applications/org.velmo.VelmoConfigurator.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.velmo.VelmoConfigurator.metainfo.xml
for page in velmoconf velmo-meter-sim VelmoConfigurator; do
  [ -f "/usr/share/man/man1/$page.1.gz" ] || { echo "no manual page for $page" >&2; exit 1; }
done

example=/usr/share/doc/velmo-configurator/examples/substation.json
(cd "$work" && /usr/bin/velmoconf plan "$example" >plan.txt)
tail -n 1 "$work/plan.txt"
/usr/bin/velmoconf plan --json "$example" >"$work/installed.json"
"$build/bin/velmoconf" plan --json examples/substation.json >"$work/built.json"
cmp "$work/installed.json" "$work/built.json"
/usr/bin/velmo-meter-sim --help >/dev/null

# An ordinary user's run: root drops to "nobody"; the simulator's terminal is opened to them.
as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
chmod 755 "$work"
mkdir "$work/home"
if [ "$(id -u)" -eq 0 ]; then chown 65534:65534 "$work/home"; fi
sim_pid=
trap 'if [ -n "$sim_pid" ]; then kill -TERM "$sim_pid" 2>/dev/null || true; fi; cleanup' EXIT
"$build/bin/velmo-meter-sim" --serial A7654321 >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/sim.out" ] && break
  sleep 0.1
done
sim_port=$(head -n 1 "$work/sim.out")
[ -n "$sim_port" ] || { echo "velmo-meter-sim did not start" >&2; exit 1; }
if [ "$(id -u)" -eq 0 ]; then chmod 666 "$sim_port"; fi
cp examples/minimal.json "$work/minimal.json"
chmod 644 "$work/minimal.json"
(cd "$work" && timeout 20 "${as_user[@]}" env -u XDG_DATA_HOME HOME="$work/home" \
  /usr/bin/velmoconf run --port "$sim_port" --speed 19200 "$work/minimal.json" >run.out 2>run.err) ||
  { cat "$work/run.err" >&2; echo "the installed velmoconf run failed for an ordinary user" >&2; exit 1; }
kill -TERM "$sim_pid"
wait "$sim_pid" || true
sim_pid=
protocols=$work/home/.local/share/VelmoConfigurator/Protocols
grep -qF "The operation log goes to $protocols" "$work/run.err" ||
  { cat "$work/run.err" >&2; echo "velmoconf did not say where the log went" >&2; exit 1; }
ls "$protocols"/*_velmoconf.log "$protocols"/*_A7654321.json >/dev/null ||
  { echo "no log or record in the user's data folder" >&2; exit 1; }
echo "An ordinary user's run keeps its log in $protocols"
echo "The package installs, validates and runs."
