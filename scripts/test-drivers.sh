#!/usr/bin/env bash
# The driver stage of the tests: velmoconf on the kernel's own serial drivers instead of
# pseudo-terminals. A small virtual machine (QEMU under software emulation, one processor,
# Debian's own kernel package as the archive has it today) with an emulated 16550 UART (ttyS1,
# the 8250 driver) and two emulated USB serial adapters of one kind (ftdi_sio), each line's far
# end a velmo-meter-sim on this machine; QEMU passes the speed the guest set on to the
# simulator's terminal, so a meter still hears only its own speed. tests/drivers/run-guest.py
# runs the guest's steps (tests/drivers/guest.sh) and judges them; the guest's console is kept
# in the stage's folder.
#
#   scripts/test-drivers.sh [LINUX_BIN]   LINUX_BIN: the Linux build's bin folder (build/bin)
# Every step is bounded in time; any failure fails the stage.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_bin=$(realpath "${1:-build/bin}")
out=${VELMO_DRIVERS_BUILD:-$root/build-drivers}
for program in velmo-meter-sim velmoconf; do
  [ -x "$linux_bin/$program" ] || { echo "$linux_bin/$program is missing: build the Linux tree first" >&2; exit 1; }
done
mkdir -p "$out"
rm -rf "$out/guest" "$out/initrd" "$out/run"

# The kernel package the archive has now: the one linux-image-amd64 depends on. Kept between
# runs of the stage in the same folder; lists that are too old for the archive are renewed once.
kernel_package() { apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'; }
package=$(kernel_package)
if [ -z "$package" ]; then
  timeout 120 apt-get update -qq
  package=$(kernel_package)
fi
[ -n "$package" ] || { echo "no kernel package in the archive" >&2; exit 1; }
deb=$(ls "$out"/"$package"_*.deb 2>/dev/null | head -n 1 || true)
if [ -z "$deb" ]; then
  rm -f "$out"/linux-image-*.deb
  (cd "$out" && timeout 180 apt-get download -q "$package" 2>/dev/null) ||
    (timeout 120 apt-get update -qq && cd "$out" && timeout 180 apt-get download -q "$package")
  deb=$(ls "$out"/"$package"_*.deb | head -n 1)
fi
echo "== kernel: $(basename "$deb")"
kernel=$out/kernel
if [ ! -f "$kernel/stamp" ] || [ "$(cat "$kernel/stamp")" != "$(basename "$deb")" ]; then
  rm -rf "$kernel"
  mkdir -p "$kernel"
  # Only the kernel and the USB serial modules are needed of the package.
  timeout 120 dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$kernel" --wildcards './boot/vmlinuz-*' \
    './lib/modules/*/kernel/drivers/usb/common/usb-common.ko' './lib/modules/*/kernel/drivers/usb/core/usbcore.ko' \
    './lib/modules/*/kernel/drivers/usb/host/uhci-hcd.ko' './lib/modules/*/kernel/drivers/usb/serial/usbserial.ko' \
    './lib/modules/*/kernel/drivers/usb/serial/ftdi_sio.ko'
  basename "$deb" >"$kernel/stamp"
fi

# The guest's root: busybox, velmoconf with the libraries it links and the code-page modules
# glibc loads at run time (no library list shows those), the modules, the example, the watcher.
guest=$out/guest
mkdir -p "$guest"/{bin,lib/modules,examples,proc,sys,dev,tmp,run}
cp /bin/busybox "$guest/bin/busybox"
strip -o "$guest/bin/velmoconf" "$linux_bin/velmoconf"
gcc -static -O2 -o "$guest/bin/modem-watch" tests/drivers/modem-watch.c
for library in $(ldd "$linux_bin/velmoconf" | grep -o '/[^ ]*'); do
  mkdir -p "$guest$(dirname "$library")"
  cp -L "$library" "$guest$library"
done
gconv=$(realpath "$(dirname "$(ldd "$linux_bin/velmoconf" | grep -o '/[^ ]*/libc\.so\.6')")")/gconv
mkdir -p "$guest$gconv"
cp "$gconv/gconv-modules.cache" "$gconv/CP1251.so" "$gconv/UTF-32.so" "$guest$gconv/"
find "$kernel/lib/modules" -name '*.ko' -exec cp {} "$guest/lib/modules/" \;
cp examples/substation.json "$guest/examples/"
install -m 755 tests/drivers/init "$guest/init"
cp tests/drivers/guest.sh "$guest/guest.sh"
(cd "$guest" && find . | cpio -o -H newc --quiet | gzip -1 >"$out/initrd")

timeout 300 python3 tests/drivers/run-guest.py --kernel "$(ls "$kernel"/boot/vmlinuz-*)" --initrd "$out/initrd" \
  --bin "$linux_bin" --example "$root/examples/substation.json" --work "$out/run"
echo "Driver stage passed."
