#!/usr/bin/python3
"""The demo board's page in Chromium, as a person sees it: axe-core, run in
the page, finds no violation of WCAG 2.0 and 2.1 at levels A and AA, and
has checked the contrast; each column shows in its colour of the PC
palette on black in a monospace font (all in light grey with /M and with
NO_COLOR), nothing blinks, and a screenshot shows each column's colour in
its cells' pixels.

    a11y_check.py PLIXEN DEMO_FOLDER AXE_JS [SCREENSHOT.png]

With SCREENSHOT.png given the screenshot of the colour page is kept there
(docs/html-page.png is one)."""

import base64
import os
import struct
import sys
import zlib

import browser

plixen, demo, axe = sys.argv[1:4]
keep = sys.argv[4] if len(sys.argv) > 4 else None
if not os.path.exists(axe):
    browser.skip_or_fail(f"no axe-core at {axe} (the test BrowserTest.AxeCoreInstalled installs it with npm ci)")
scratch = browser.scratch_folder()
checks = browser.Checks()

RUN_AXE = """axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']}})
  .then(r => ({violations: r.violations.map(v => [v.id, v.nodes.map(n => n.target)]),
               passes: r.passes.map(v => v.id),
               incomplete: r.incomplete.map(v => [v.id, v.nodes.map(n => n.target)])}))"""

# How each column's cells are drawn, what blinks or moves anywhere, and the
# boxes of the cells with text, column by column.
LOOKS = """(() => {
  const style = el => getComputedStyle(el);
  const rows = [...document.querySelectorAll('tr')].filter(r => !r.querySelector('th'));
  const columns = [...rows[0].cells].map((_, i) => rows.map(r => r.cells[i]));
  const opaque = el => {
    for (; el; el = el.parentElement) {
      const b = style(el).backgroundColor;
      if (b !== 'rgba(0, 0, 0, 0)' && b !== 'transparent') return b;
    }
    return 'rgb(255, 255, 255)';  // the canvas of a page that sets none
  };
  return {
    colours: columns.map(cells => [...new Set(cells.map(c => style(c).color))]),
    backgrounds: [...new Set(rows.flatMap(r => [...r.cells]).map(opaque))],
    fonts: [...new Set([...document.querySelectorAll('td, th')].map(c => style(c).fontFamily))],
    moving: [...document.querySelectorAll('*')].filter(el =>
      style(el).animationName !== 'none' || style(el).textDecorationLine.includes('blink'))
      .map(el => el.tagName),
    boxes: columns.map(cells => cells.filter(c => c.textContent.trim()).map(c => {
      const b = c.getBoundingClientRect();
      return [b.x, b.y, b.width, b.height];
    })),
  };
})()"""


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def css(hex_colour):
    return "rgb({}, {}, {})".format(*rgb(hex_colour))


def png_pixels(data):
    """The RGB rows of an 8-bit, non-interlaced RGB or RGBA PNG."""
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace:
        raise ValueError(f"PNG of a kind not read here: {header}")
    size = 3 if colour_type == 2 else 4
    raw, stride, rows, previous = zlib.decompress(b"".join(chunks)), width * size, [], bytearray(width * size)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up, corner = previous[i], previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * size:x * size + 3]) for x in range(width)])
        previous = line
    return rows


def shows(pixels, boxes, colour):
    """Whether the colour is drawn in each of the boxes: as is, or nearly
    (a glyph's edge blends it with the black), where the next colour of the
    palette is at least 85 off in one of red, green and blue."""
    def near(pixel):
        return max(abs(a - b) for a, b in zip(pixel, colour)) <= 8

    return all(any(near(pixels[y][x])
                   for y in range(int(top), min(int(top + height), len(pixels)))
                   for x in range(int(left), min(int(left + width), len(pixels[0]))))
               for left, top, width, height in boxes)


axe_source = open(axe, encoding="utf-8").read()
chromium = browser.Browser(scratch)
try:
    for what, args, env, slots in [("colour", [], {}, browser.SCREEN_COLOURS),
                                   ("/M", ["/M"], {}, browser.MONOCHROME_COLOURS),
                                   ("NO_COLOR", [], {"NO_COLOR": "1"}, browser.MONOCHROME_COLOURS)]:
        page = browser.make_page(plixen, demo, os.path.join(scratch, "page.html"), args, env)
        chromium.open(page)
        # The page's policy forbids scripts: axe comes in through the
        # DevTools protocol, which the policy does not bind.
        chromium.evaluate(axe_source)
        result = chromium.evaluate(RUN_AXE)
        checks.check(result["violations"] == [], f"{what}: axe finds {result['violations']}")
        checks.check("color-contrast" in result["passes"],
                     f"{what}: axe did not pass the contrast (incomplete: {result['incomplete']})")
        print(f"{what}: axe-core at wcag2a, wcag2aa, wcag21a, wcag21aa: {len(result['violations'])} violations, "
              f"{len(result['passes'])} rules passed ({', '.join(sorted(result['passes']))})")

        looks = chromium.evaluate(LOOKS)
        wanted = [[css(browser.PC_PALETTE[slot])] for slot in slots]
        checks.check(looks["colours"] == wanted, f"{what}: the columns are in {looks['colours']}, not {wanted}")
        checks.check(looks["backgrounds"] == ["rgb(0, 0, 0)"], f"{what}: the cells stand on {looks['backgrounds']}")
        checks.check(all("monospace" in font for font in looks["fonts"]), f"{what}: the cells' fonts are {looks['fonts']}")
        checks.check(looks["moving"] == [], f"{what}: these blink or move: {looks['moving']}")

        if what == "colour":
            # The table and a margin: the page's whole width is mostly black.
            width, height = chromium.evaluate(
                "(b => [b.right + b.left, b.bottom + b.top])(document.querySelector('table').getBoundingClientRect())")
            shot = chromium.call("Page.captureScreenshot", format="png", captureBeyondViewport=True,
                                 clip={"x": 0, "y": 0, "width": width, "height": height, "scale": 1})
            png = base64.b64decode(shot["data"])
            if keep:
                with open(keep, "wb") as out:
                    out.write(png)
            pixels = png_pixels(png)
            for name, slot, boxes in zip(browser.COLUMNS, slots, looks["boxes"]):
                checks.check(shows(pixels, boxes, rgb(browser.PC_PALETTE[slot])),
                             f"the screenshot does not show {name} in {browser.PC_PALETTE[slot]} in every cell")
finally:
    chromium.close()
checks.finish()
