"""What the browser checks of plixen --html share: the page made by the real
binary, headless Chromium driven over its DevTools pipe (no driver, no
network), and what the records hold as this file decodes them itself, with
the PC glyphs of tests/support/pc_glyphs.py (Python's code page and a chart
of the PC's own), never the program's tables.

A script exits 0 when all agrees, 1 naming what differs, and 77 (ctest's
skip) when Chromium or axe-core is missing, unless PLIXEN_REQUIRE_BROWSER
is set (tools/check sets it, having installed both): then a missing browser
fails the test."""

import atexit
import fcntl
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from pc_glyphs import pc_glyphs  # noqa: E402

RECORD_SIZE = 131
MAIN_CONFIG_SIZE = 358
COLUMNS = ["Long Name", "QWK", "Typ", "File", "Handle?", "Net Val"]
HANDLES = {0: "Handle", 1: "Real Name", 2: "Anonimous"}
# The PC's sixteen text colours, as its colour adapter shows them.
PC_PALETTE = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500",
              "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff",
              "#ffff55", "#ffffff"]
# The colour of each column on the screen, in the order of COLUMNS.
SCREEN_COLOURS = [7, 10, 14, 13, 11, 12]
MONOCHROME_COLOURS = [7] * 6


def skip_or_fail(reason):
    """Skips the test for want of a tool, as ctest and tools/check read a
    skip; fails instead where the tools must be there."""
    if os.environ.get("PLIXEN_REQUIRE_BROWSER"):
        print(f"FAILED: {reason} (PLIXEN_REQUIRE_BROWSER is set)")
        sys.exit(1)
    print(f"{os.path.basename(sys.argv[0])}: Skipped")
    print(reason)
    sys.exit(77)


def chromium_path():
    found = os.environ.get("PLIXEN_CHROMIUM") or shutil.which("chromium")
    if not found:
        skip_or_fail("no chromium on PATH (Debian's package chromium; PLIXEN_CHROMIUM names another)")
    return found


# ---------------------------------------------------------------------------
# Boards and the page.

def record(long_name, qwk, conf_type, file_name, handle_kind, net_flag):
    """One 131-byte record from raw bytes: names are padded with blanks."""
    data = bytearray(RECORD_SIZE)
    data[0:8] = file_name.ljust(8, b" ")[:8]
    data[40:72] = long_name.ljust(32, b" ")[:32]
    data[74:75] = conf_type[:1]
    struct.pack_into("<h", data, 89, handle_kind)
    struct.pack_into("<h", data, 93, qwk)
    struct.pack_into("<h", data, 97, net_flag)
    return bytes(data)


def write_board(folder, records, tail=b""):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "database.cfg"), "wb") as out:
        out.write(b"".join(records) + tail)
    with open(os.path.join(folder, "main.cfg"), "wb") as out:
        out.write(bytes(MAIN_CONFIG_SIZE))
    return folder


def expected_rows(database):
    """Each whole record's six cell texts: every byte as its PC character,
    code 0 and trailing blanks left out, as the export gives them."""
    glyphs = pc_glyphs()
    data = open(database, "rb").read()

    def text(raw):
        return "".join(glyphs[b] for b in raw.replace(b"\0", b"").rstrip(b" "))

    rows = []
    for at in range(0, len(data) - RECORD_SIZE + 1, RECORD_SIZE):
        r = data[at:at + RECORD_SIZE]
        handle_kind, = struct.unpack_from("<h", r, 89)
        qwk, = struct.unpack_from("<h", r, 93)
        net, = struct.unpack_from("<h", r, 97)
        rows.append([text(r[40:72]), str(qwk), text(r[74:75]), text(r[0:8]),
                     HANDLES.get(handle_kind, ""), "Req Val" if net else ""])
    return rows


def make_page(plixen, board, path, args=(), env=None):
    """Runs plixen --html in `board` into the file `path`; fails the test
    unless it ends with status 0 and nothing on standard error."""
    # NO_COLOR only where the caller sets it: one from outside would turn
    # every page monochrome.
    environment = {name: value for name, value in os.environ.items() if name != "NO_COLOR"}
    with open(path, "wb") as out:
        run = subprocess.run([plixen, "-C", board, "--html", *args], stdout=out,
                             stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                             env={**environment, **(env or {})})
    if run.returncode != 0 or run.stderr:
        print(f"FAILED: plixen --html {' '.join(args)} in {board}: status {run.returncode}, "
              f"{run.stderr.decode(errors='replace')}")
        sys.exit(1)
    return path


# ---------------------------------------------------------------------------
# Chromium over --remote-debugging-pipe: JSON messages ended by a NUL byte,
# commands on descriptor 3, answers and events from descriptor 4.

class Browser:
    def __init__(self, scratch):
        self.profile = tempfile.mkdtemp(prefix="profile.", dir=scratch)
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def descriptors():
            # Through copies above both, as either end may be 3 or 4 itself.
            commands = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD, 10)
            answers = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD, 10)
            os.dup2(commands, 3)
            os.dup2(answers, 4)

        flags = ["--headless", "--remote-debugging-pipe", f"--user-data-dir={self.profile}",
                 "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-extensions", "--disable-default-apps",
                 "--disable-quic", "--hide-scrollbars",
                 # No name resolves and no proxy answers: nothing leaves the machine.
                 "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=127.0.0.1:9",
                 "--window-size=1024,1400", "--force-device-scale-factor=1"]
        if not sandbox_starts():
            flags.append("--no-sandbox")
        self.process = subprocess.Popen([chromium_path(), *flags, "about:blank"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(scratch, "chromium.log"), "wb"),
                                        preexec_fn=descriptors, close_fds=False)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None
        target = next(t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=target["targetId"],
                                 flatten=True)["sessionId"]
        for domain in ("Page", "Network", "Runtime", "Log"):
            self.call(f"{domain}.enable")
        self.call("Network.emulateNetworkConditions", offline=True, latency=0,
                  downloadThroughput=-1, uploadThroughput=-1)

    def _message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed its pipe (see chromium.log in the scratch folder)")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._message()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            if "method" in answer:
                self._event(answer)

    def _event(self, event):
        self.events.append(event)
        if event["method"] == "Page.javascriptDialogOpening":
            # Answered at once, so that a script that opened one cannot
            # hold the page; the event stays on record.
            self.next_id += 1
            os.write(self.to_browser, json.dumps({
                "id": self.next_id, "method": "Page.handleJavaScriptDialog",
                "params": {"accept": True}, "sessionId": self.session}).encode() + b"\0")

    def open(self, path, bypass_csp=False):
        """Loads the file and waits for its load event; the events before it
        are dropped, those of the load are kept in self.events."""
        self.call("Page.setBypassCSP", enabled=bypass_csp)
        self.events = []
        self.call("Page.navigate", url="file://" + os.path.abspath(path))
        while not any(e["method"] == "Page.loadEventFired" for e in self.events):
            event = self._message()
            if "method" in event:
                self._event(event)
        return self

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression[:60]}...: {result['exceptionDetails']}")
        return result["result"].get("value")

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


# The table as the browser built it: the header's cells with their scope,
# and each body row's cells' texts.
READ_TABLE = """(() => {
  const tables = document.querySelectorAll('table');
  const t = tables[0];
  return {
    tables: tables.length,
    caption: t && t.caption ? t.caption.textContent : null,
    head: t ? [...t.querySelectorAll('tr')].filter(r => r.querySelector('th'))
               .map(r => [...r.cells].map(c => [c.tagName, c.getAttribute('scope'), c.textContent])) : [],
    rows: t ? [...t.querySelectorAll('tr')].filter(r => !r.querySelector('th'))
               .map(r => [...r.cells].map(c => c.textContent)) : [],
  };
})()"""


class Checks:
    def __init__(self):
        self.problems = []

    def check(self, condition, what):
        if not condition:
            self.problems.append(what)
        return condition

    def finish(self):
        for problem in self.problems:
            print("FAILED:", problem)
        sys.exit(1 if self.problems else 0)


def sandbox_starts():
    """Whether Chromium's sandbox can start: not as root, and only where a
    user may make a namespace of its own, which a chroot, say, refuses.
    Without it the browser still opens only the test's own file, with the
    network off."""
    if os.geteuid() == 0:
        return False
    try:
        return subprocess.run(["unshare", "--user", "true"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        return False


def scratch_folder():
    """A folder of the run's own, gone when the script ends, however."""
    folder = tempfile.mkdtemp(prefix="plixen-browser.")
    atexit.register(shutil.rmtree, folder, True)
    return folder


def npm_ci(folder):
    """Installs package-lock.json's packages into the folder: npm ci checks
    each against its integrity hash, and runs none of their scripts."""
    npm = shutil.which("npm")
    if not npm:
        skip_or_fail("no npm on PATH (Debian's package npm) to install axe-core with")
    run = subprocess.run([npm, "ci", "--ignore-scripts", "--no-audit", "--no-fund", "--prefer-offline",
                          "--cache", os.path.join(folder, "cache")],
                         cwd=folder, stdin=subprocess.DEVNULL)
    sys.exit(0 if run.returncode == 0 else 1)


if __name__ == "__main__" and sys.argv[1:2] == ["npm-ci"]:
    npm_ci(sys.argv[2])
