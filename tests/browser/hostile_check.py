#!/usr/bin/python3
"""A board whose names are markup, script and bytes that are no text in
HTML, through plixen --html into Chromium: each name shows as its
characters; the page holds the same elements and attributes as the demo
board's page, bar the number of rows, so nothing in it came from a name;
no script runs, with the page's own policy and with it lifted (and the
pointer moved over every cell), no policy is ever violated, and nothing is
loaded but the page itself.

    hostile_check.py PLIXEN DEMO_FOLDER"""

import os
import sys

import browser

plixen, demo = sys.argv[1], sys.argv[2]
scratch = browser.scratch_folder()
checks = browser.Checks()

NAMES = [
    # (long name, type, file name)
    (b"<script>alert(1)</script>", b"<", b"<script>"),
    (b"<img src=x onerror=alert(2)>", b">", b"<img>"),
    (b'" onmouseover="alert(3)" x="', b'"', b'"><b>'),
    (b"' onmouseover='alert(4)' x='", b"'", b"'onload"),
    (b"<svg onload=alert(5)><style>", b"&", b"&amp;"),
    (b"</td></tr></table><iframe src=x>", b"=", b"</td>"),
    (b"A & B &amp; &lt;C&gt; &#60; &#0;", b"/", b"&#60;"),
    (b"<!-- x --><![CDATA[ ]]></title>", b"!", b"<!--"),
    (bytes(range(1, 32)) + b"\x7f", b"\x1b", b"\r\n\t\x0b\x0c\x08\x07\x00"),
    (bytes(range(0x80, 0xa0)), b"\x9b", bytes(range(0xf8, 0x100))),
    (bytes(range(0xa0, 0xc0)), b"\xff", b"\xef\xbb\xbf\xfe\xff"),
]

# Every element of the document as its tag and attributes, the rows of the
# table's body apart: the page's outline, which the names must not change.
OUTLINE = """(() => {
  const shape = el => [el.tagName, [...el.attributes].map(a => [a.name, a.value]).sort(),
                       [...el.children].map(shape)];
  const body = [...document.querySelectorAll('tr')].filter(r => !r.querySelector('th'));
  const rows = body.map(shape);
  body.forEach(r => r.remove());
  return {rows, rest: shape(document.documentElement),
          loaded: performance.getEntriesByType('resource').map(e => e.name)};
})()"""

# The centre of every cell, for the pointer to pass over.
CELL_CENTRES = """[...document.querySelectorAll('td, th')].map(c => {
  const box = c.getBoundingClientRect();
  return [box.x + box.width / 2, box.y + box.height / 2];
})"""


def outline(page, bypass_csp=False):
    chromium.open(page, bypass_csp)
    table = chromium.evaluate(browser.READ_TABLE)
    if bypass_csp:
        chromium.call("Emulation.setDeviceMetricsOverride", width=1024, height=20000,
                      deviceScaleFactor=1, mobile=False)
        for x, y in chromium.evaluate(CELL_CENTRES):
            chromium.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        chromium.call("Emulation.clearDeviceMetricsOverride")
    return table, chromium.evaluate(OUTLINE), chromium.events


def unwanted_events(events, page):
    """Dialogs a script opened, policy violations and anything loaded."""
    found = []
    url = "file://" + os.path.abspath(page)
    for event in events:
        method, params = event["method"], event.get("params", {})
        if method == "Page.javascriptDialogOpening":
            found.append(f"a script opened a dialog: {params.get('message')!r}")
        elif method == "Network.requestWillBeSent" and params["request"]["url"] != url:
            found.append(f"loaded {params['request']['url']}")
        elif method == "Log.entryAdded" or method == "Runtime.consoleAPICalled":
            found.append(f"the console says {params}")
        elif method == "Runtime.exceptionThrown":
            found.append(f"a script failed: {params}")
    return found


board = browser.write_board(os.path.join(scratch, "hostile"), [
    browser.record(name, n, kind, file, n % 3, n % 2) for n, (name, kind, file) in enumerate(NAMES)])
demo_page = browser.make_page(plixen, demo, os.path.join(scratch, "demo.html"))
page = browser.make_page(plixen, board, os.path.join(scratch, "hostile.html"))
wanted = browser.expected_rows(os.path.join(board, "database.cfg"))

chromium = browser.Browser(scratch)
try:
    _, plain, _ = outline(demo_page)
    for bypass_csp in (False, True):
        how = "with the policy lifted" if bypass_csp else "with the page's policy"
        table, hostile, events = outline(page, bypass_csp)
        checks.check(table["rows"] == wanted, f"{how}: the names show as {table['rows']!r}, not {wanted!r}")
        checks.check(hostile["rest"] == plain["rest"],
                     f"{how}: the page outside the rows is {hostile['rest']}, not {plain['rest']}")
        checks.check(len(hostile["rows"]) == len(NAMES)
                     and all(row == plain["rows"][0] for row in hostile["rows"]),
                     f"{how}: the rows are {hostile['rows']}, not each {plain['rows'][0]}")
        checks.check(hostile["loaded"] == [], f"{how}: the page loaded {hostile['loaded']}")
        for problem in unwanted_events(events, page):
            checks.check(False, f"{how}: {problem}")
        print(f"{how}: {len(table['rows'])} rows, {sum(r == w for r, w in zip(table['rows'], wanted))} "
              f"showing their names' characters; elements beyond the demo page's: "
              f"{'none' if hostile['rest'] == plain['rest'] else hostile['rest']}; loaded: "
              f"{hostile['loaded'] or 'nothing'}; dialogs, script errors, console messages: "
              f"{len(unwanted_events(events, page)) or 'none'}")
finally:
    chromium.close()
checks.finish()
