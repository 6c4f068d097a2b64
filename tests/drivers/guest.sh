#!/bin/sh
# The driver stage's steps inside the guest (run by its init, on the kernel's console ttyS0).
# The host reads the console: "@@" lines are for it, "@@FILE name" opens a file sent in base64
# up to "@@END", "@@SNAP what" and "@@PULL" wait for its "ok" on the console's input. Every step
# is bounded in time; the host judges the results.
#
# The lines: ttyS1 the 16550 (the virtual meter at 19200, address 1), the USB adapters with the
# serial numbers VELMO-A1 (a meter at 19200, address 1) and VELMO-A2 (a meter at 9600, address 7).
ex=/examples/substation.json
PATH=/bin:/usr/bin
export PATH

send() { # NAME FILE
  echo "@@FILE $1"
  if [ -f "$2" ]; then base64 "$2"; fi
  echo "@@END"
}
result() { echo "@@RESULT $*"; }
wait_host() {
  echo "@@$*"
  read -r reply
}
tx() { sed -n "s/^$1: .* tx:\([0-9]*\) .*/\1/p" /proc/tty/driver/serial; }

# The adapters come up while the kernel enumerates the bus.
for _ in $(seq 150); do
  [ -e /dev/ttyUSB0 ] && [ -e /dev/ttyUSB1 ] && break
  sleep 0.1
done
cat /proc/tty/driver/serial >/tmp/serial.txt
send serial.txt /tmp/serial.txt

# The code-page modules: without them the program says what is missing.
gconv=/usr/lib/x86_64-linux-gnu/gconv
mv $gconv $gconv.off
timeout 20 velmoconf run --port /dev/ttyS3 --speed 19200 --log-dir /tmp/nogconv $ex >/tmp/nogconv.txt 2>&1
result nogconv exit=$?
mv $gconv.off $gconv
send nogconv.txt /tmp/nogconv.txt

timeout 20 velmoconf ports >/tmp/ports.txt 2>&1
result ports exit=$?
send ports.txt /tmp/ports.txt
adapter() { sed -n "s|^\(/dev/ttyUSB[0-9]*\) .*№ $1\$|\1|p" /tmp/ports.txt; }
usb_a=$(adapter VELMO-A1)
usb_b=$(adapter VELMO-A2)
result adapters a=$usb_a b=$usb_b
[ -n "$usb_a" ] && [ -n "$usb_b" ] || usb_a=/dev/ttyUSB0

# A slot with no UART, typed.
timeout 20 velmoconf run --port /dev/ttyS2 --speed 19200 --log-dir /tmp/slot $ex >/tmp/slot.txt 2>&1
result slot exit=$?
send slot.txt /tmp/slot.txt

# Speeds the drivers cannot do: refused before anything is sent.
before=$(tx 1)
timeout 20 velmoconf run --port /dev/ttyS1 --speed 230400 --log-dir /tmp/speed --report /tmp/speed/record.json \
  $ex >/tmp/speed.txt 2>&1
result speed exit=$? tx_before=$before tx_after=$(tx 1)
send speed.txt /tmp/speed.txt
send speed-record.json /tmp/speed/record.json
timeout 20 velmoconf run --port "$usb_a" --speed 4000000 --log-dir /tmp/usbspeed --report /tmp/usbspeed/record.json \
  $ex >/tmp/usbspeed.txt 2>&1
result usbspeed exit=$?
send usbspeed.txt /tmp/usbspeed.txt
send usbspeed-record.json /tmp/usbspeed/record.json

# The whole example on the UART, and a second copy refused while it runs, the holder's modem
# lines watched from a third program that opened the port before both.
modem-watch /dev/ttyS1 >/tmp/watch.txt 2>&1 &
watcher=$!
sleep 0.3
echo "@@START uart"
start=$(cut -d' ' -f1 /proc/uptime)
timeout 120 velmoconf run --port /dev/ttyS1 --speed 19200 --log-dir /tmp/uart/log $ex >/tmp/uart/out.txt 2>/tmp/uart/err.txt &
holder=$!
for _ in $(seq 100); do
  [ -e /run/lock/LCK..ttyS1 ] && break
  sleep 0.05
done
sleep 0.5
kill -USR1 $watcher
sleep 0.2
timeout 20 velmoconf run --port /dev/ttyS1 --speed 19200 --log-dir /tmp/second $ex >/tmp/second.txt 2>&1
second=$?
sleep 0.2
kill -USR2 $watcher
wait $watcher
result second exit=$second lock=$(cat /run/lock/LCK..ttyS1 2>/dev/null | tr -d ' ')
send second.txt /tmp/second.txt
send watch.txt /tmp/watch.txt
wait $holder
status=$?
end=$(cut -d' ' -f1 /proc/uptime)
result uart exit=$status start=$start end=$end lock_left=$([ -e /run/lock/LCK..ttyS1 ] && echo yes || echo no)
send uart-out.txt /tmp/uart/out.txt
send uart-err.txt /tmp/uart/err.txt
send uart-log.log "$(ls /tmp/uart/log/*.log | head -n 1)"
wait_host SNAP uart

# The whole example on the USB adapter.
echo "@@START usb"
start=$(cut -d' ' -f1 /proc/uptime)
timeout 120 velmoconf run --port "$usb_a" --speed 19200 --log-dir /tmp/usb/log $ex >/tmp/usb/out.txt 2>/tmp/usb/err.txt
status=$?
end=$(cut -d' ' -f1 /proc/uptime)
result usb exit=$status start=$start end=$end port=$usb_a
send usb-out.txt /tmp/usb/out.txt
send usb-err.txt /tmp/usb/err.txt
send usb-log.log "$(ls /tmp/usb/log/*.log | head -n 1)"
wait_host SNAP usb

# A search of every port: never the console; the meter at 9600, address 7 behind the second adapter.
timeout 60 velmoconf find --speeds 19200,9600 --addresses 1,7 --wait-ms 100 --log-dir /tmp/find --json \
  >/tmp/find.json 2>/tmp/find-err.txt
result find exit=$?
send find.json /tmp/find.json
send find-err.txt /tmp/find-err.txt

# The adapter pulled out in the middle of a run: the host takes it away once the meter has heard
# part of the run.
wait_host PULL
timeout 120 velmoconf run --port "$usb_a" --speed 19200 --log-dir /tmp/pull --report /tmp/pull/record.json \
  $ex >/tmp/pull.txt 2>&1
result pull exit=$?
send pull.txt /tmp/pull.txt
send pull-record.json /tmp/pull/record.json

echo "@@DONE"
