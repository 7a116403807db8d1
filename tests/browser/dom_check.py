#!/usr/bin/python3
"""The table of plixen --html as Chromium builds it: one header row of the
listing's six column names, each a <th scope="col">, a caption, and one row
per whole record in record order whose cells' texts are what this check
decodes from the records itself (browser.py), on the demo board and on a
board whose names hold every byte from 1 to 255.

    dom_check.py PLIXEN DEMO_FOLDER"""

import os
import sys

import browser

plixen, demo = sys.argv[1], sys.argv[2]
scratch = browser.scratch_folder()
checks = browser.Checks()


def every_byte_board():
    """Every byte from 1 to 255 in the names, 32 to a long name, 8 to a file
    name and one as the type; blanks and code 0 inside and at the ends; the
    numbers and kinds at their edges; and a part record at the end, which is
    no row."""
    codes = bytes(range(1, 256))
    records = []
    for at in range(0, len(codes), 32):
        name = codes[at:at + 32]
        records.append(browser.record(name, -32768 + at, name[:1], name[-8:], at % 5 - 1, at - 64))
    records.append(browser.record(b"  Lead\0ing  blanks\0 ", 32767, b" ", b"\0A B\0", 2, 0))
    records.append(browser.record(b"", 0, b"\0", b"", 7, 1))
    return browser.write_board(os.path.join(scratch, "every-byte"), records, tail=b"part" * 10)


chromium = browser.Browser(scratch)
try:
    for board in (demo, every_byte_board()):
        page = browser.make_page(plixen, board, os.path.join(scratch, "page.html"))
        table = chromium.open(page).evaluate(browser.READ_TABLE)
        where = os.path.basename(board)
        checks.check(table["tables"] == 1, f"{where}: {table['tables']} tables, not one")
        checks.check(bool(table["caption"] and table["caption"].strip()), f"{where}: no caption")
        checks.check(table["head"] == [[["TH", "col", name] for name in browser.COLUMNS]],
                     f"{where}: the header rows are {table['head']}")
        wanted = browser.expected_rows(os.path.join(board, "database.cfg"))
        checks.check(len(table["rows"]) == len(wanted),
                     f"{where}: {len(table['rows'])} rows for {len(wanted)} records")
        for number, (got, want) in enumerate(zip(table["rows"], wanted), 1):
            checks.check(got == want, f"{where}: record {number} shows {got!r}, not {want!r}")
        same = sum(got == want for got, want in zip(table["rows"], wanted))
        print(f"{where}: {table['tables']} table, {len(table['rows'])} rows for {len(wanted)} records, "
              f"{same} of them as the records decode")
finally:
    chromium.close()
checks.finish()
