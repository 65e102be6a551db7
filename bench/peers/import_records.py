"""The import a Python user writes for the benchmark's tables: every sample of a CSV, DIF or
fixed-length table read and appended to the study's sample file as the suite's records (date,
time, comment, 15 zero bytes, then per characteristic "T", five little-endian singles and the
blank sixth slot), so that the file ends with the same bytes TRANSLATE writes. All records are
written with one write; --sync makes them durable before the file is closed.
    python3 import_records.py csv TABLE.CSV SAMPLES [--sync]
    python3 import_records.py dif TABLE.DIF SAMPLES [--sync]
    python3 import_records.py fixed TABLE.FIX SAMPLES 3,2,3 [--sync]"""
import csv
import os
import struct
import sys

CHARS, READINGS = 3, 5
BLOCK = struct.Struct("<c5f4s")
ZEROS = bytes(15)


def text(value, width):
    return value.encode("latin-1")[:width].ljust(width, b" ")


def record(date, time, comment, readings):
    out = [text(date, 10), text(time, 5), text(comment, 20), ZEROS]
    for c in range(CHARS):
        out.append(BLOCK.pack(b"T", *readings[c * READINGS:(c + 1) * READINGS], b"    "))
    return b"".join(out)


def from_csv(path):
    with open(path, newline="") as f:
        for row in csv.reader(f):
            yield record(row[0], row[1], row[2], [float(v) for v in row[3:3 + CHARS * READINGS]])


def from_dif(path):
    with open(path, newline="") as f:
        lines = f.read().splitlines()
    i = lines.index("DATA") + 3
    while lines[i + 1] != "EOD":
        i += 2  # -1,0 BOT
        items = []
        while i < len(lines) and lines[i + 1] not in ("BOT", "EOD"):
            kind, _, value = lines[i].partition(",")
            items.append(lines[i + 1].strip('"') if kind.strip() == "1" else float(value))
            i += 2
        readings = [v for k, v in enumerate(items[3:]) if k % (READINGS + 1)]
        yield record(items[0], items[1], items[2], readings)


def from_fixed(path, decimals):
    widths = [d + 5 for d in decimals]
    with open(path, newline="") as f:
        for line in f.read().splitlines():
            if not line:
                continue
            readings, at = [], 35
            for w in widths:
                at += 1
                for _ in range(READINGS):
                    readings.append(float(line[at:at + w]))
                    at += w
            yield record(line[0:10], line[10:15], line[15:35], readings)


def main():
    args = sys.argv[1:]
    sync = args[-1] == "--sync"
    if sync:
        args.pop()
    kind, table, samples = args[:3]
    if kind == "csv":
        records = from_csv(table)
    elif kind == "dif":
        records = from_dif(table)
    else:
        records = from_fixed(table, [int(d) for d in args[3].split(",")])
    data = b"".join(records)
    with open(samples, "ab") as f:
        f.write(data)
        f.flush()
        if sync:
            os.fdatasync(f.fileno())
    print(len(data) // (35 + 15 + CHARS * BLOCK.size), "records")


main()
