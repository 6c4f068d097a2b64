#!/usr/bin/env python3
"""Runs the driver stage's guest and judges what it did (scripts/test-drivers.sh builds it).

On this machine: the virtual meters (velmo-meter-sim) at the far end of the guest's lines, the
same example run over a pseudo-terminal for comparison, and QEMU. The guest (guest.sh) talks on
its console: "@@FILE", "@@RESULT", "@@SNAP" (the meter's record is taken now; "ok" back),
"@@PULL" (the adapter is taken away once the meter has heard part of the next run; "ok" back)
and "@@DONE". Everything lands in --work: console.log, each run's folder as compare-runs.py
reads it, the guest's files.

usage: run-guest.py --kernel VMLINUZ --initrd INITRD --bin LINUX_BIN --example JSON --work DIR
"""
import argparse
import base64
import json
import os
import pathlib
import select
import shutil
import signal
import socket
import subprocess
import sys
import time

GUEST_EXAMPLE = "/examples/substation.json"
BOOT_SECONDS = 90  # to the first line of the guest's steps, under software emulation
STEP_SECONDS = 150  # between two lines of the guest once it runs
PULL_AFTER = 20  # requests the meter hears before the adapter is taken away


class Sim:
    """velmo-meter-sim with its record and dump in `folder`."""

    def __init__(self, binary, folder, *options):
        self.folder = folder
        folder.mkdir(parents=True, exist_ok=True)
        self.out = open(folder / "sim.out", "w+")
        self.process = subprocess.Popen(
            [str(binary / "velmo-meter-sim"), "--record", str(folder / "record.jsonl"),
             "--dump", str(folder / "dump.json"), *options],
            stdout=self.out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        self.path = ""
        while not self.path and time.monotonic() < deadline:
            self.out.seek(0)
            self.path = self.out.readline().strip()
            time.sleep(0.05)
        if not self.path:
            sys.exit(f"velmo-meter-sim did not start in {folder}")

    def requests(self):
        record = self.folder / "record.jsonl"
        return len(record.read_text().splitlines()) if record.exists() else 0

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.out.close()
        return self.process.returncode


def names(folder, port, document):
    (folder / "names.json").write_text(json.dumps({"port": port, "document": document, "line_end": "\n"}))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--kernel", "--initrd", "--bin", "--example", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    binary = pathlib.Path(args.bin)
    work = pathlib.Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)

    sims = {
        "uart": Sim(binary, work / "uart"),
        "usb": Sim(binary, work / "usb"),
        "find": Sim(binary, work / "find", "--speed", "9600", "--address", "7", "--serial", "F7654321"),
        "pty": Sim(binary, work / "pty"),
    }
    # The same example over a pseudo-terminal, while the guest boots.
    (work / "pty" / "log").mkdir()
    pty_out = open(work / "pty" / "out.txt", "w")
    pty_started = time.monotonic()
    pty_run = subprocess.Popen(
        [str(binary / "velmoconf"), "run", "--port", sims["pty"].path, "--speed", "19200", "--log-dir",
         str(work / "pty" / "log"), args.example], stdin=subprocess.DEVNULL, stdout=pty_out,
        stderr=open(work / "pty" / "err.txt", "w"))
    names(work / "pty", sims["pty"].path, args.example)

    monitor = work / "monitor.sock"
    qemu_command = [
        "qemu-system-x86_64", "-nodefaults", "-no-user-config", "-machine", "pc", "-m", "256", "-smp", "1",
        "-display", "none", "-no-reboot", "-kernel", args.kernel, "-initrd", args.initrd,
        "-append", "console=ttyS0 quiet loglevel=1 panic=-1",
        "-chardev", "stdio,id=console,signal=off", "-serial", "chardev:console",
        "-chardev", f"serial,id=uart,path={sims['uart'].path}", "-serial", "chardev:uart",
        "-usb",
        "-chardev", f"serial,id=usba,path={sims['usb'].path}",
        "-device", "usb-serial,id=adaptera,chardev=usba,serial=VELMO-A1",
        "-chardev", f"serial,id=usbb,path={sims['find'].path}",
        "-device", "usb-serial,id=adapterb,chardev=usbb,serial=VELMO-A2",
        "-monitor", f"unix:{monitor},server=on,wait=off",
    ]
    console = open(work / "console.log", "wb")
    boot_started = time.monotonic()
    qemu = subprocess.Popen(qemu_command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=open(work / "qemu.err", "w"))
    files, results, timeline = {}, {}, {}
    pulling = None  # the request count the pull waits for
    pending = b""
    current = None  # the file being received: (name, lines)
    deadline = time.monotonic() + BOOT_SECONDS
    done = False
    failure = None
    pty_ended = None
    try:
        while not done:
            if pulling is not None and sims["usb"].requests() >= pulling:
                with socket.socket(socket.AF_UNIX) as s:
                    s.connect(str(monitor))
                    s.sendall(b"device_del adaptera\n")
                    time.sleep(0.3)
                timeline["pulled"] = sims["usb"].requests()
                pulling = None
            if pty_ended is None and pty_run.poll() is not None:
                pty_ended = time.monotonic()
            if time.monotonic() > deadline:
                failure = "the guest said nothing for too long"
                break
            ready, _, _ = select.select([qemu.stdout], [], [], 0.05)
            if not ready:
                if qemu.poll() is not None:
                    failure = f"QEMU ended ({qemu.returncode}) before the guest was done"
                    break
                continue
            chunk = os.read(qemu.stdout.fileno(), 65536)
            if not chunk:
                failure = "the guest's console closed before it was done"
                break
            console.write(chunk)
            console.flush()
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for raw in lines:
                line = raw.decode("utf-8", "replace").rstrip("\r")
                if "boot" not in timeline and line.startswith("@@"):
                    timeline["boot"] = time.monotonic() - boot_started
                if line.startswith("@@"):
                    deadline = time.monotonic() + STEP_SECONDS
                if current is not None:
                    if line == "@@END":
                        files[current[0]] = base64.b64decode("".join(current[1]))
                        current = None
                    else:
                        current[1].append(line)
                    continue
                if line.startswith("@@FILE "):
                    current = (line[7:], [])
                elif line.startswith("@@START "):
                    timeline[line[8:]] = time.monotonic()
                elif line.startswith("@@RESULT "):
                    name, *pairs = line[9:].split()
                    results[name] = dict(p.split("=", 1) if "=" in p else (p, "") for p in pairs)
                    if name in timeline:
                        results[name]["host_seconds"] = time.monotonic() - timeline[name]
                elif line.startswith("@@SNAP "):
                    what = line[7:]
                    shutil.copy(sims[what].folder / "record.jsonl", work / what / "record-run.jsonl")
                    qemu.stdin.write(b"ok\n")
                    qemu.stdin.flush()
                elif line == "@@PULL":
                    pulling = sims["usb"].requests() + PULL_AFTER
                    timeline["pull armed"] = pulling - PULL_AFTER
                    qemu.stdin.write(b"ok\n")
                    qemu.stdin.flush()
                elif line == "@@DONE":
                    done = True
        if done:
            try:
                qemu.wait(30)
            except subprocess.TimeoutExpired:
                pass
    finally:
        if qemu.poll() is None:
            qemu.kill()
            qemu.wait()
        console.close()
        try:
            pty_run.wait(120)
        except subprocess.TimeoutExpired:
            pty_run.kill()
        pty_seconds = (pty_ended or time.monotonic()) - pty_started
        pty_out.close()
        for sim in sims.values():
            sim.stop()
    for name, data in files.items():
        (work / "guest" / name).parent.mkdir(parents=True, exist_ok=True)
        (work / "guest" / name).write_bytes(data)
    if failure:
        sys.exit(f"driver stage: {failure}; the console is in {work / 'console.log'}")

    problems = []

    def check(condition, what):
        print(("ok      " if condition else "FAILED  ") + what)
        if not condition:
            problems.append(what)

    def text(name):
        return files.get(name, b"").decode("utf-8", "replace")

    def exit_of(step):
        return int(results.get(step, {}).get("exit", "-1"))

    def record_of(name):
        try:
            return json.loads(files.get(name, b"{}") or b"{}")
        except json.JSONDecodeError:
            return {}

    print(f"guest booted to its steps in {timeline.get('boot', 0):.1f} s")
    check(pty_run.returncode == 0, f"the pseudo-terminal run completed ({pty_seconds:.1f} s)")

    check(exit_of("nogconv") != 0 and "code-page modules are missing" in text("nogconv.txt"),
          "without glibc's code-page modules the program says what is missing")

    ports = text("ports.txt").splitlines()
    listed = [line.split()[0] for line in ports if line.strip()]
    check(exit_of("ports") == 0 and "/dev/ttyS0" in listed and "/dev/ttyS1" in listed, "ports lists both UARTs")
    check("/dev/ttyS2" not in listed and "/dev/ttyS3" not in listed, "ports leaves out the empty UART slots")
    adapters = [line for line in ports if line.startswith("/dev/ttyUSB")]
    check(len(adapters) == 2 and any(line.endswith("№ VELMO-A1") for line in adapters)
          and any(line.endswith("№ VELMO-A2") for line in adapters) and all("USB 0403:6001" in line for line in adapters),
          "ports names both adapters and tells them apart by their serial numbers")
    usb_port = results.get("usb", {}).get("port", "")

    check(exit_of("slot") != 0 and "за портом нет устройства" in text("slot.txt"),
          "a typed empty UART slot says there is no device behind it")

    speed = results.get("speed", {})
    check(exit_of("speed") != 0 and "не принимает скорость 230400" in text("speed.txt"),
          "230400 on the 16550 is a refused opening")
    check(speed.get("tx_before") is not None and speed.get("tx_before") == speed.get("tx_after"),
          f"nothing was sent at a refused speed (UART tx {speed.get('tx_before')} -> {speed.get('tx_after')})")
    speed_record = record_of("speed-record.json")
    check(speed_record.get("outcome") == "failed" and speed_record.get("requests") == [],
          "the refused speed's record is a failed run with no request")
    check(exit_of("usbspeed") != 0 and "не принимает скорость 4000000" in text("usbspeed.txt")
          and record_of("usbspeed-record.json").get("requests") == [],
          "4000000 on the USB adapter is a refused opening with no request")

    watch = text("watch.txt")
    check(exit_of("second") != 0 and "порт занят другой программой" in text("second.txt"),
          "a second copy on the held UART is refused")
    check("changes 0" in watch and "before RTS=0 DTR=1 after RTS=0 DTR=1" in watch,
          f"the holder's modem lines stayed as it set them ({watch.strip()})")
    check(results.get("second", {}).get("lock", "") != "", "the holder's lock file named it")

    for what, port in (("uart", "/dev/ttyS1"), ("usb", usb_port)):
        step = results.get(what, {})
        folder = work / what
        seconds = float(step.get("end", 0)) - float(step.get("start", 0))
        check(exit_of(what) == 0, f"the example on {port or what} completed in the guest "
              f"({float(step.get('host_seconds', 0)):.1f} s by this machine's clock, {seconds:.1f} s by the guest's)")
        if what == "uart":
            check(step.get("lock_left") == "no", "the lock file went with the run")
        (folder / "log").mkdir(exist_ok=True)
        (folder / "log" / "run.log").write_bytes(files.get(f"{what}-log.log", b""))
        (folder / "out.txt").write_bytes(files.get(f"{what}-out.txt", b""))
        shutil.copy(folder / "record-run.jsonl", folder / "record.jsonl")
        names(folder, port, GUEST_EXAMPLE)
        compared = subprocess.run([sys.executable, str(pathlib.Path(__file__).parents[2] / "scripts" / "compare-runs.py"),
                                   str(work / "pty"), str(folder)], capture_output=True, text=True)
        print(compared.stdout, end="")
        check(compared.returncode == 0, f"the run on {port or what} equals the pseudo-terminal run byte for byte")

    found = {}
    try:
        found = json.loads(files.get("find.json", b"{}") or b"{}")
    except json.JSONDecodeError:
        pass
    meters = sorted((m["port"], m["speed"], m["address"], m.get("serial", "")) for m in found.get("meters", []))
    touched = {p["port"] for p in found.get("port_problems", [])} | {m[0] for m in meters}
    check(exit_of("find") == 0, "find ended with meters found")
    # Two probes on each line at 19200 (addresses 1 and 7), the line's speed found there but on
    # the second adapter, which takes two more at 9600: a probe of the console would add four.
    check({"port": "/dev/ttyS0", "text": "системная консоль"} in found.get("left_out", [])
          and "/dev/ttyS0" not in touched and found.get("probes") == 8,
          f"find left the console alone and said so ({found.get('probes')} probes)")
    other = [m for m in meters if m[1] == 9600]
    check(len(other) == 1 and other[0][2] == 7 and other[0][3] == "F7654321" and other[0][0] != usb_port,
          f"find found the meter at 9600, address 7 behind the second adapter ({meters})")

    pull = record_of("pull-record.json")
    check(exit_of("pull") != 0 and pull.get("outcome") == "failed" and 0 < len(pull.get("requests", [])),
          f"the adapter pulled out after {PULL_AFTER} requests ended the run in a failed record "
          f"({len(pull.get('requests', []))} requests, {pull.get('message', '')!r})")
    # Its node under /dev went with it: the port was opened anew once, found missing, and the
    # operator is told in plain words, not by a system error number.
    check(f"Адаптер порта {usb_port} отключён или не найден" in text("pull.txt"),
          f"the pulled-out adapter is said in plain words ({text('pull.txt').strip()!r})")

    if problems:
        sys.exit(f"driver stage: {len(problems)} check(s) failed; the guest's console and files are in {work}")


if __name__ == "__main__":
    main()
