"""The glyph of every PC character code, 0 to 255, from two sources of
their own, written apart from the code page table (tests/fuzz/cp437.tsv)
that the program's glyphs are generated from: Python's cp437 codec for 32
to 126 and 128 to 255, and the PC character chart typed into
pc_chart_low.tsv for 0 to 31 and 127, where the codec gives control codes.

    from pc_glyphs import pc_glyphs   # {code: one-character str}
"""

import os
import unicodedata

CHART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pc_chart_low.tsv")
LOW_CODES = set(range(32)) | {127}


def chart_glyphs(path=CHART):
    """The typed chart: each glyph must be the one character its typed
    Unicode name says, so a slip of the hand in either shows."""
    glyphs = {}
    with open(path, encoding="utf-8", newline="") as chart:
        for number, line in enumerate(chart, 1):
            if line.startswith("#") or line.startswith("code\t"):
                continue
            code, glyph, name = line.rstrip("\n").split("\t")
            code = int(code)
            where = f"{path}:{number}"
            if code not in LOW_CODES or code in glyphs:
                raise ValueError(f"{where}: code {code} is not one of 0 to 31 and 127, once")
            if len(glyph) != 1 or unicodedata.name(glyph, "") != name:
                raise ValueError(f"{where}: {glyph!r} is not {name}")
            glyphs[code] = glyph
    if set(glyphs) != LOW_CODES:
        raise ValueError(f"{path}: lacks codes {sorted(LOW_CODES - set(glyphs))}")
    return glyphs


def pc_glyphs():
    glyphs = chart_glyphs()
    for code in set(range(256)) - LOW_CODES:
        glyphs[code] = bytes([code]).decode("cp437")
    return glyphs
