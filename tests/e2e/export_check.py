#!/usr/bin/env python3
"""Checks plixen's --json or --csv output against the database it was made
from, with Python's own json and csv readers and a decoding of the 131-byte
records of its own: the offsets of the record layout, and each byte's
character as the PC shows it, from tests/support/pc_glyphs.py (Python's code
page and a chart of the PC's own), not from the code page table the
program's glyphs are made from.

    export_check.py json|csv OUTPUT DATABASE

Every text character is also mapped back through those glyphs to its byte, so
the names must come back as the stored bytes (less code 0 and trailing
blanks). Prints what differs and exits 1; exits 0 when all agrees."""

import csv
import io
import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pc_glyphs import pc_glyphs  # noqa: E402

MEMBERS = ["record", "long_name", "qwk_number", "type", "file_name", "handle",
           "handle_kind", "req_val", "net_flag"]
HANDLES = {0: "Handle", 1: "Real Name", 2: "Anonimous"}


def stored_text(raw):
    return raw.replace(b"\0", b"").rstrip(b" ")


def expected_records(database, glyphs):
    data = open(database, "rb").read()
    records = []
    for n in range(len(data) // 131):
        r = data[n * 131:(n + 1) * 131]
        handle_kind, = struct.unpack_from("<h", r, 89)
        qwk, = struct.unpack_from("<h", r, 93)
        net, = struct.unpack_from("<h", r, 97)
        text = lambda raw: "".join(glyphs[b] for b in stored_text(raw))
        records.append({
            "record": n + 1, "long_name": text(r[40:72]), "qwk_number": qwk,
            "type": text(r[74:75]), "file_name": text(r[0:8]),
            "handle": HANDLES.get(handle_kind), "handle_kind": handle_kind,
            "req_val": net != 0, "net_flag": net,
            "_raw": {"long_name": stored_text(r[40:72]), "type": stored_text(r[74:75]),
                     "file_name": stored_text(r[0:8])},
        })
    return records


problems = []


def check(condition, what):
    if not condition:
        problems.append(what)
    return condition


def round_trip(record, got, glyphs):
    back = {glyph: code for code, glyph in glyphs.items() if code != 0}
    for name, raw in record["_raw"].items():
        text = got.get(name)
        if not isinstance(text, str):
            continue
        try:
            again = bytes(back[c] for c in text)
        except KeyError as missing:
            check(False, f"record {record['record']} {name}: {missing} is no PC character")
            continue
        check(again == raw, f"record {record['record']} {name}: {again!r} is not {raw!r}")


def check_json(output, records, glyphs):
    text = output.decode("utf-8")  # strict: fails on anything not UTF-8
    document = json.loads(text, object_pairs_hook=lambda pairs: pairs)
    check(isinstance(document, list), "the document is not an array")
    # One object a line, between the lines of the brackets.
    lines = text.split("\n")
    if records:
        check(lines[0] == "[" and lines[-2] == "]" and lines[-1] == "",
              f"not one object a line: {lines[:1]} ... {lines[-2:]}")
        for i, line in enumerate(lines[1:-2]):
            if check(line.endswith(",") == (i < len(records) - 1), f"line {i + 2} ends {line[-1:]}"):
                one = json.loads(line.rstrip(","))
                check(one.get("record") == i + 1, f"line {i + 2} is not record {i + 1}")
    check(len(document) == len(records), f"{len(document)} objects for {len(records)} records")
    for record, pairs in zip(records, document):
        check([k for k, _ in pairs] == MEMBERS, f"members {[k for k, _ in pairs]}")
        got = dict(pairs)
        for name in MEMBERS:
            check(got.get(name) == record[name] and type(got.get(name)) is type(record[name]),
                  f"record {record['record']} {name}: {got.get(name)!r} is not {record[name]!r}")
        round_trip(record, got, glyphs)


def check_csv(output, records, glyphs):
    check(not output.startswith(b"\xef\xbb\xbf"), "a byte-order mark")
    text = output.decode("utf-8")
    check(text.endswith("\r\n") and "\n" not in text.replace("\r\n", ""),
          "a line end that is not CR LF")
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    if not check(rows, "no header line"):
        return
    check(rows[0] == MEMBERS, f"header {rows[0]}")
    check(len(rows) - 1 == len(records), f"{len(rows) - 1} rows for {len(records)} records")
    for record, row in zip(records, rows[1:]):
        as_text = {"record": str(record["record"]), "qwk_number": str(record["qwk_number"]),
                   "handle": record["handle"] or "", "handle_kind": str(record["handle_kind"]),
                   "req_val": "true" if record["req_val"] else "false",
                   "net_flag": str(record["net_flag"])}
        for i, name in enumerate(MEMBERS):
            want = as_text.get(name, record[name])
            check(row[i] == want, f"record {record['record']} {name}: {row[i]!r} is not {want!r}")
        round_trip(record, dict(zip(MEMBERS, row)), glyphs)


def main():
    kind, output_path, database = sys.argv[1:4]
    output = open(output_path, "rb").read()
    # No raw control character but the line ends, whatever the names hold.
    for byte in set(output) - {0x0A, 0x0D}:
        check(byte >= 0x20 and byte != 0x7F, f"raw control byte {byte:#04x} in the output")
    glyphs = pc_glyphs()
    records = expected_records(database, glyphs)
    try:
        (check_json if kind == "json" else check_csv)(output, records, glyphs)
    except (ValueError, csv.Error) as error:
        problems.append(f"not readable: {error}")
    for problem in problems[:40]:
        print(problem)
    sys.exit(1 if problems else 0)


main()
