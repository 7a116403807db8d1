#!/usr/bin/env python3
"""Checks the PC glyphs the program is built with against pc_glyphs.py,
which knows them from sources of its own, for every code 0 to 255: the code
page table (every column of each row) and the glyphs generated from it into
the program's source.

    check_pc_glyphs.py [TABLE ...]

run from the checkout's top folder; TABLE, other copies of the code page
table to check as well. Prints what differs and exits 1; exits 0 when all
agrees."""

import csv
import re
import sys
import unicodedata

from pc_glyphs import pc_glyphs  # beside this file

TABLE = "tests/fuzz/cp437.tsv"
PROGRAM = "src/console/cp437_glyphs.cpp"
# The blanks, whose glyph column is left empty.
BLANKS = {" ", "\u00a0"}


def check_table(path, glyphs, problems):
    seen = set()
    with open(path, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
            code = int(row["code"])
            seen.add(code)
            want = glyphs.get(code)
            if want is None:
                problems.append(f"{path}: code {code} is no PC character code")
                continue
            expected = {
                "hex": f"{code:02X}",
                "unicode": f"U+{ord(want):04X}",
                "utf8": " ".join(f"{b:02X}" for b in want.encode("utf-8")),
                "glyph": "" if want in BLANKS else want,
                "name": unicodedata.name(want),
            }
            got = dict(row, name=row["name"].split(" (")[0])
            for column, value in expected.items():
                if got[column] != value:
                    problems.append(f"{path}: code {code} {column} {got[column]!r}, "
                                    f"the PC shows {value!r} ({unicodedata.name(want)})")
    for code in sorted(set(range(256)) - seen):
        problems.append(f"{path}: no row for code {code}")


LITERAL = re.compile(r'^\s*"((?:[^"\\]|\\.)*)",')
ESCAPE = re.compile(r"\\(x[0-9A-Fa-f]{2}|.)")


def program_glyphs(path):
    """The string literals of the generated array, in order, as text."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    body = source[source.index("glyphs = {"):]
    body = body[:body.index("};")]
    literals = []
    for line in body.splitlines():
        match = LITERAL.match(line)
        if match:
            raw = ESCAPE.sub(lambda m: chr(int(m[1][1:], 16)) if m[1][0] == "x" else m[1],
                             match[1])
            literals.append(raw.encode("latin-1").decode("utf-8", "replace"))
    return literals


def check_program(path, glyphs, problems):
    literals = program_glyphs(path)
    if len(literals) != 256:
        problems.append(f"{path}: {len(literals)} glyphs, not 256")
    for code, text in enumerate(literals[:256]):
        if text != glyphs[code]:
            problems.append(f"{path}: code {code} shows {text!r}, "
                            f"the PC shows {glyphs[code]!r} ({unicodedata.name(glyphs[code])})")


def main():
    glyphs = pc_glyphs()
    problems = []
    for table in [TABLE] + sys.argv[1:]:
        check_table(table, glyphs, problems)
    check_program(PROGRAM, glyphs, problems)
    for problem in problems[:40]:
        print(problem)
    sys.exit(1 if problems else 0)


main()
