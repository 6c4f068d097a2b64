#!/usr/bin/env bash
# The Debian package as an operator gets it: builds it (scripts/package.sh) from a build folder,
# checks it with lintian (errors fail, warnings are shown), installs it with apt-get, validates
# the installed desktop entry and AppStream metadata, runs the installed velmoconf on an
# installed example and compares its plan with the build's, then purges the package again.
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
echo "The package installs, validates and runs."
