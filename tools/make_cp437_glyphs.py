#!/usr/bin/env python3
"""Writes src/console/cp437_glyphs.cpp from the code page table.

The table (tests/fuzz/cp437.tsv: code, hex, Unicode code point, UTF-8
bytes, glyph, name) gives the glyph a PC text screen shows for each
character code. The program keeps the glyphs as plain data, so nothing
reads the table at run time; run this after a change to the table:

    tools/make_cp437_glyphs.py > src/console/cp437_glyphs.cpp
"""
import csv
import os
import sys

HEAD = """\
// The PC character set as UTF-8: the glyph a PC text screen shows for each
// character code 0 to 255, codes below 32 and 127 included (smileys, card
// suits, arrows, the house). Code 0 is an empty cell and shows as a blank.
// Written by tools/make_cp437_glyphs.py from the code page table
// (tests/fuzz/cp437.tsv) and kept as plain data; each entry is commented
// with its code and Unicode character.
#include <array>
#include <cstdint>
#include <string_view>

#include "console/glyph_table.h"

namespace plixen {
namespace {

constexpr std::array<std::string_view, 256> glyphs = {
"""

TAIL = """\
};

}  // namespace

std::string_view cp437_glyph(std::uint8_t code) { return glyphs[code]; }

}  // namespace plixen
"""


def c_char(byte):
    """One byte inside a C++ string literal."""
    if byte >= 0x80:
        return f"\\x{byte:02X}"
    if chr(byte) in '"\\':
        return "\\" + chr(byte)
    return chr(byte)


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    table = os.path.join(top, "tests", "fuzz", "cp437.tsv")
    rows = {}
    with open(table, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
            rows[int(row["code"])] = row
    if sorted(rows) != list(range(256)):
        sys.exit(f"{table}: expected one row for each code 0 to 255")
    out = [HEAD]
    for code in range(256):
        row = rows[code]
        utf8 = bytes(int(b, 16) for b in row["utf8"].split())
        literal = '"' + "".join(c_char(b) for b in utf8) + '",'
        # The name up to any note in brackets.
        name = row["name"].split(" (")[0]
        out.append(f"    {literal:<15}  // {code:3} {row['unicode']} {name}\n")
    out.append(TAIL)
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
