#!/usr/bin/env python3
"""Checks plixen's --json, --csv or --html output against the database it
was made from, with Python's own json and csv readers (and html5lib, in its
strict mode, for the page) and a decoding of the 131-byte
records of its own: the offsets of the record layout, and each byte's
character as the PC shows it, from tests/support/pc_glyphs.py (Python's code
page and a chart of the PC's own), not from the code page table the
program's glyphs are made from.

    export_check.py json|csv|html|html-mono OUTPUT DATABASE

html-mono is the page of /M or NO_COLOR, every column in light grey.

Every text character is also mapped back through those glyphs to its byte, so
the names must come back as the stored bytes (less code 0 and trailing
blanks). Prints what differs and exits 1; exits 0 when all agrees."""

import base64
import csv
import hashlib
import html5lib
import io
import json
import re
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


# The page's columns, their titles, and each one's colour on the PC's colour
# screen: light grey, light green, yellow, light magenta, light cyan and
# light red as the colour display shows them.
PAGE_COLUMNS = [("Long Name", "long_name", "#aaaaaa"), ("QWK", "qwk_number", "#55ff55"),
                ("Typ", "type", "#ffff55"), ("File", "file_name", "#ff55ff"),
                ("Handle?", "handle", "#55ffff"), ("Net Val", "req_val", "#ff5555")]
LIGHT_GREY, BLACK = "#aaaaaa", "#000000"
# Every element the page may have: anything else came from a name.
PAGE_ELEMENTS = {"html", "head", "meta", "title", "style", "body", "table", "caption",
                 "thead", "tbody", "tr", "th", "td"}


def cell_text(record, name):
    value = record[name]
    if name == "req_val":
        return "Req Val" if value else ""
    if value is None:
        return ""
    return str(value)


def style_rules(sheet):
    """{selector: {property: value}} of a plain style sheet."""
    rules = {}
    for selectors, body in re.findall(r"([^{}]+)\{([^{}]*)\}", sheet):
        declarations = dict(d.split(":", 1) for d in body.split(";") if d.strip())
        for selector in selectors.split(","):
            rules.setdefault(selector.strip(), {}).update(
                {k.strip(): v.strip() for k, v in declarations.items()})
    return rules


def check_html(output, records, glyphs, mono):
    text = output.decode("utf-8")
    check(text.startswith("<!DOCTYPE html>\n"), f"begins {text[:20]!r}")
    for c in text:
        point = ord(c)
        if (0x80 <= point <= 0x9F or 0xFDD0 <= point <= 0xFDEF or point & 0xFFFE == 0xFFFE
                or 0xD800 <= point <= 0xDFFF):
            check(False, f"U+{point:04X} is no text in a page")
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    root = parser.parse(text)  # strict: raises at the first parse error
    check(root.get("lang") == "en", f"lang {root.get('lang')!r}")
    elements = list(root.iter())
    check({e.tag for e in elements} <= PAGE_ELEMENTS,
          f"elements {sorted({e.tag for e in elements} - PAGE_ELEMENTS)}")
    for e in elements:
        for name in e.keys():
            check(name in {"lang", "charset", "http-equiv", "content", "name", "scope", "class"},
                  f"<{e.tag}> has an attribute {name}")
    # The nesting HTML5 allows for what the page uses, and nothing else.
    check([e.tag for e in root] == ["head", "body"], f"html holds {[e.tag for e in root]}")
    check({e.tag for e in root.find("head")} <= {"meta", "title", "style"}, "head holds more")
    check([e.tag for e in root.find("body")] == ["table"], "body holds more than the table")
    table = root.find("body/table")
    if table is not None:
        check([e.tag for e in table] == ["caption", "thead", "tbody"],
              f"the table holds {[e.tag for e in table]}")
        for part, cell in (("thead", "th"), ("tbody", "td")):
            for row in table.findall(part + "/*"):
                check(row.tag == "tr" and {c.tag for c in row} <= {cell},
                      f"{part} holds {row.tag} of {[c.tag for c in row]}")
    head = root.find("head")
    metas = head.findall("meta")
    check(any(m.get("charset", "").lower() == "utf-8" for m in metas), "no charset utf-8")
    title = head.find("title")
    check(title is not None and title.text, "no title")
    styles = root.findall(".//style")
    check(len(styles) == 1 and styles[0] in list(head), f"{len(styles)} style elements")
    sheet = styles[0].text if styles else ""
    # The policy: nothing runs, nothing is loaded, and the one style sheet
    # is allowed by its digest (worked out here with hashlib).
    policies = [m.get("content") for m in metas
                if m.get("http-equiv", "").lower() == "content-security-policy"]
    if check(len(policies) == 1, "not one Content-Security-Policy"):
        directives = {d.split()[0]: d.split()[1:] for d in policies[0].split(";") if d.strip()}
        for name in ("default-src", "script-src", "object-src", "base-uri", "form-action"):
            check(directives.get(name) == ["'none'"], f"{name} {directives.get(name)}")
        digest = base64.b64encode(hashlib.sha256(sheet.encode("utf-8")).digest()).decode()
        check(directives.get("style-src") == [f"'sha256-{digest}'"],
              f"style-src {directives.get('style-src')} for sha256-{digest}")
        order = [e.get("http-equiv", e.tag).lower() for e in head]
        check(order.index("content-security-policy") < order.index("style"),
              "the policy comes after the style sheet it governs")
    rules = style_rules(sheet)
    check("blink" not in sheet, "something blinks")
    check(rules.get("html", {}).get("background") == BLACK, f"html {rules.get('html')}")
    check("monospace" in rules.get("body", {}).get("font-family", ""), f"body {rules.get('body')}")

    tables = root.findall(".//table")
    if not check(len(tables) == 1, f"{len(tables)} tables"):
        return
    table = tables[0]
    caption = table.find("caption")
    check(caption is not None and caption.text, "no caption")
    heads = table.findall("thead/tr/th")
    check([h.text for h in heads] == [c[0] for c in PAGE_COLUMNS],
          f"header {[h.text for h in heads]}")
    check(all(h.get("scope") == "col" for h in heads), "a header cell without scope=col")
    rows = table.findall("tbody/tr")
    check(len(rows) == len(records), f"{len(rows)} rows for {len(records)} records")
    for record, row in zip(records, rows):
        cells = row.findall("td")
        check(len(cells) == len(list(row)) == len(PAGE_COLUMNS),
              f"record {record['record']}: {len(list(row))} cells")
        got = {}
        for (title, name, colour), cell in zip(PAGE_COLUMNS, cells):
            check(len(list(cell)) == 0, f"record {record['record']} {title}: elements in it")
            got[name] = cell.text or ""
            want = cell_text(record, name)
            check(got[name] == want,
                  f"record {record['record']} {title}: {got[name]!r} is not {want!r}")
            shown = rules.get("." + cell.get("class", ""), {}).get("color")
            want_colour = LIGHT_GREY if mono else colour
            check(shown == want_colour,
                  f"record {record['record']} {title}: colour {shown} is not {want_colour}")
        round_trip(record, got, glyphs)


def main():
    kind, output_path, database = sys.argv[1:4]
    output = open(output_path, "rb").read()
    # No raw control character but the line ends, whatever the names hold.
    for byte in set(output) - {0x0A, 0x0D}:
        check(byte >= 0x20 and byte != 0x7F, f"raw control byte {byte:#04x} in the output")
    glyphs = pc_glyphs()
    records = expected_records(database, glyphs)
    try:
        if kind.startswith("html"):
            check_html(output, records, glyphs, kind == "html-mono")
        else:
            (check_json if kind == "json" else check_csv)(output, records, glyphs)
    except (ValueError, csv.Error, html5lib.html5parser.ParseError) as error:
        problems.append(f"not readable: {error}")
    for problem in problems[:40]:
        print(problem)
    sys.exit(1 if problems else 0)


main()
