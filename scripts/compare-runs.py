#!/usr/bin/env python3
"""Compares two configuration runs of the same document against velmo-meter-sim, made on two
systems (the Linux velmoconf and velmoconf.exe under Wine): what the meter holds afterwards and
every request it received must be equal byte for byte, apart from the clock and the
configuration date (the moment of the run) and the time each request arrived; the operation
logs must hold the same lines apart from their time stamps, the document's path and the port, and
so must what the program printed (UTF-8, each line ended as that system ends its lines).

usage: compare-runs.py [--meter-only] A B   where each folder holds dump.json, record.jsonl, log/*.log, out.txt
                             and names.json ({"port": ..., "document": ..., "line_end": ...} as
                             that run named them and ended its printed lines)
--meter-only compares the dump and the request record only (a run from the window prints nothing
and its log holds the window's start line as well).
"""
import json
import pathlib
import re
import sys

# Blocks that carry the moment of the run.
TIME_BLOCKS = {98, 1537}
STAMP = re.compile(rb"^---\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\.\d{3}: ")


def dump(folder):
    blocks = json.loads((folder / "dump.json").read_text())
    return {reg: data for reg, data in blocks.items() if int(reg) not in TIME_BLOCKS}


def record(folder):
    requests = []
    for line in (folder / "record.jsonl").read_text().splitlines():
        request = json.loads(line)
        del request["time"]
        if request["register"] in TIME_BLOCKS:
            request["data"] = "<time>"
        requests.append(request)
    return requests


def log(folder):
    names = json.loads((folder / "names.json").read_text())
    files = sorted((folder / "log").glob("*.log"))
    if len(files) != 1:
        sys.exit(f"{folder}: expected one log file, found {[f.name for f in files]}")
    lines = []
    # The file's own code page is the same on both sides; the names are replaced as bytes of it.
    for line in files[0].read_bytes().split(b"\r\n"):
        line = STAMP.sub(b"---<stamp>: ", line)
        for key in ("document", "port"):
            line = line.replace(names[key].encode("cp1251"), f"<{key}>".encode())
        lines.append(line)
    return lines


def output(folder):
    names = json.loads((folder / "names.json").read_text())
    text = (folder / "out.txt").read_bytes().decode("utf-8")
    end = names["line_end"]
    if not text.endswith(end):
        sys.exit(f"{folder}/out.txt: does not end with {end!r}")
    lines = []
    for line in text[: -len(end)].split(end):
        if "\r" in line or "\n" in line:
            sys.exit(f"{folder}/out.txt: a line not ended by {end!r}: {line!r}")
        for key in ("document", "port"):
            line = line.replace(names[key], f"<{key}>")
        lines.append(line)
    return lines


def main():
    args = sys.argv[1:]
    meter_only = args[:1] == ["--meter-only"]
    if meter_only:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    a, b = pathlib.Path(args[0]), pathlib.Path(args[1])
    failed = False
    checks = (("dump", dump), ("request record", record), ("log", log), ("output", output))
    for what, read in checks[:2] if meter_only else checks:
        left, right = read(a), read(b)
        if left == right:
            print(f"{what}: equal ({len(left)} entries)")
            continue
        failed = True
        print(f"{what}: DIFFERENT")
        if isinstance(left, list):
            for i, (x, y) in enumerate(zip(left, right)):
                if x != y:
                    print(f"  first difference at entry {i + 1}:\n    {a}: {x}\n    {b}: {y}")
                    break
            else:
                print(f"  {a}: {len(left)} entries, {b}: {len(right)} entries")
        else:
            for reg in sorted(set(left) | set(right), key=int):
                if left.get(reg) != right.get(reg):
                    print(f"  block {reg}:\n    {a}: {left.get(reg)}\n    {b}: {right.get(reg)}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
