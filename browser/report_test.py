#!/usr/bin/env python3
"""The report page as its reader sees it: headless Chromium loads the page made from the
fixture folder, and the DOM is read back over the DevTools protocol (spoken on a pipe, so no
port is opened). Checks: no console message, no request leaves the page, the summary,
overview, charts and question tables hold the fixture's numbers, every number column of
every table sorts as numbers when its header is clicked and stands right-aligned, the page
never scrolls sideways at 390 pixels, printed it has no sorting hint and starts each test and
review sheet on a new page, the hostile name runs nothing, and axe-core finds no
accessibility violation. Leaves a screenshot for a person to look at.

Chromium is found on PATH (chromium, chromium-browser) or from KELDRIX_CHROMIUM; without
one the test is skipped (exit 77). Only the standard library is used.
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def find_program(setting, names):
    """The program the environment variable setting names, else the first of names on PATH."""
    given = os.environ.get(setting)
    if given:
        return given if os.access(given, os.X_OK) else None
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def find_chromium():
    return find_program("KELDRIX_CHROMIUM", ("chromium", "chromium-browser"))


def skip_without_chromium():
    """Says why the test does not run; its exit status, which ctest counts as skipped."""
    print("SKIPPED: no Chromium found (install Debian's chromium package, or set "
          "KELDRIX_CHROMIUM to its program)")
    return SKIP


class Browser:
    """One headless Chromium and a DevTools session on its pipe (fd 3 in, fd 4 out)."""

    def __init__(self, chromium):
        self.profile = tempfile.mkdtemp(prefix="keldrix-chromium-")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        args = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-extensions", "--disable-default-apps",
                "--hide-scrollbars", "--user-data-dir=" + self.profile,
                "--remote-debugging-pipe", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        def child_fds():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        self.proc = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=child_fds,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.receive()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(method + ": " + json.dumps(reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_child, 1 << 16)
            if not chunk:
                raise RuntimeError("chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def wait_for(self, method):
        while True:
            for i, e in enumerate(self.events):
                if e.get("method") == method:
                    return self.events.pop(i)
            self.events.append(self.receive())

    def attach(self):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.send("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression,
                                                "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError("page script failed: " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


failures = []


def check(what, got, want):
    if got != want:
        failures.append("%s:\n  got  %r\n  want %r" % (what, got, want))


# The fixture's numbers (browser/fixture.cpp).
HOSTILE = "<script>alert(1)</script>"
SUMMARY = [  # test, students, completed, left early, median best, mean best, 75 or below
    ["PAIRS", "2", "2", "1", "83.34", "83.34", "1"],
    ["WORDS", "3", "4", "1", "50.00", "66.67", "2"],
    ["SPARE (nobody has taken it yet)", "0", "0", "0", "", "", ""],
]
OVERVIEW = [  # student, test, best (a low one marked), last, runs, left early, last run
    ["Anna Bérard", "PAIRS", "100.00", "100.00", "1", "0", "2026-03-03 10:00"],
    ["Tom Okafor", "PAIRS", "low 66.67", "66.67", "1", "1", "2026-03-03 10:08"],
    [HOSTILE, "WORDS", "low 50.00", "50.00", "1", "1", "2026-03-02 09:12"],
    ["Anna Bérard", "WORDS", "100.00", "100.00", "2", "0", "2026-03-02 09:00"],
    ["Tom Okafor", "WORDS", "low 50.00", "50.00", "1", "0", "2026-03-02 09:05"],
]
CHARTS = {  # test section id: its title and the counts of its ten bars
    "c1-test-1-chart": ("PAIRS: scores of 2 completed runs", [0, 0, 0, 0, 0, 0, 1, 0, 0, 1]),
    "c1-test-2-chart": ("WORDS: scores of 4 completed runs", [0, 0, 0, 0, 0, 2, 0, 1, 0, 1]),
}
# #, question and its choices, right answer, answers per choice 1 to 4, answered, right %,
# facility (of the students' first completed runs), discrimination (too few students),
# median s, flags. The damaged record (Anna's second run of WORDS) is not counted.
WORDS_QUESTIONS = [
    ["3", "Another word for rapid 1. slow 2. late 3. quick 4. calm", "3. quick",
     "3", "0", "1", "0", "4", "25.0", "0.333", "", "6.7", ""],
    ["1", "The opposite of ancient 1. modern 2. old 3. antique 4. aged", "1. modern",
     "2", "1", "0", "0", "3", "66.7", "0.667", "", "2.1", ""],
    ["2", "A word for very big 1. tiny 2. huge 3. narrow 4. thin", "2. huge",
     "1", "2", "0", "0", "3", "66.7", "0.667", "", "1.8", ""],
    ["4", "The opposite of generous 1. kind 2. warm 3. open 4. mean", "4. mean",
     "0", "1", "0", "2", "3", "66.7", "0.667", "", "3.0", ""],
]
PAIRS_QUESTIONS = [
    ["1", "French for coffee 1. thé 2. café 3. lait 4. pain", "2. café",
     "1", "1", "0", "0", "2", "50.0", "0.500", "", "2.4", ""],
    ["2", "French for bread 1. pain 2. vin 3. eau 4. sel", "1. pain",
     "3", "0", "0", "0", "3", "100.0", "1.000", "", "1.6", ""],
    ["3", "French for water 1. sel 2. vin 3. eau 4. lait", "3. eau",
     "0", "0", "2", "0", "2", "100.0", "1.000", "", "1.6", ""],
]
# Review sheets: the wrong answers of each student's latest completed run of each test.
REVIEWS = {
    "Review sheet: " + HOSTILE: [["1", "The opposite of ancient", "2. old", "1. modern"],
                                 ["3", "Another word for rapid", "1. slow", "3. quick"]],
    "Review sheet: Anna Bérard": [],  # her latest WORDS run's answers record is the damaged one
    "Review sheet: Tom Okafor": [["1", "French for coffee", "1. thé", "2. café"],
                                 ["2", "A word for very big", "1. tiny", "2. huge"],
                                 ["4", "The opposite of generous", "2. warm", "4. mean"]],
}

# A table's cells as their text; a choice's cell as its count (beside it stands its bar).
TABLE_JS = """(function (id) {
  var t = document.getElementById(id);
  if (!t) return null;
  return Array.prototype.map.call(t.tBodies[0].rows, function (r) {
    return Array.prototype.map.call(r.cells, function (c) {
      return c.classList.contains("choice") ? c.getAttribute("data-sort") : c.textContent.trim();
    });
  });
})(%s)"""

# Every number column of every table clicked twice: its sort keys must come out ascending,
# then descending, as numbers (an empty key sorts first). Each table's rows as a whole are
# kept. Returns the columns that failed, and how many were clicked.
SORT_ALL_JS = """(function () {
  var bad = [], clicked = 0;
  function keys(table, col) {
    return Array.prototype.map.call(table.tBodies[0].rows, function (r) {
      var c = r.cells[col], k = c.getAttribute("data-sort");
      k = k === null ? c.textContent.trim() : k;
      return k === "" ? -1 : Number(k);
    });
  }
  function ordered(list, up) {
    for (var i = 1; i < list.length; i++) {
      if (isNaN(list[i]) || isNaN(list[i - 1])) return false;
      if (up ? list[i] < list[i - 1] : list[i] > list[i - 1]) return false;
    }
    return true;
  }
  document.querySelectorAll("table.sortable").forEach(function (table) {
    var rows = table.tBodies[0].rows.length;
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th, col) {
      if (!th.classList.contains("num")) return;
      var name = table.id + ": " + th.textContent.trim();
      for (var i = 0; i < 2; i++) {
        th.querySelector("button").click();
        var up = th.getAttribute("aria-sort") === "ascending";
        if (!ordered(keys(table, col), up))
          bad.push(name + (up ? " ascending " : " descending ") + keys(table, col));
      }
      if (table.tBodies[0].rows.length !== rows) bad.push(name + ": rows lost");
      clicked++;
    });
  });
  return [bad, clicked];
})()"""

# Number cells that are not right-aligned, as "table: column".
ALIGN_JS = """(function () {
  var bad = [];
  document.querySelectorAll("td.num, th.num").forEach(function (c) {
    if (getComputedStyle(c).textAlign !== "right")
      bad.push(c.closest("table").id + ": " + c.textContent.trim());
  });
  return bad;
})()"""

REVIEW_JS = """(function () {
  var out = {};
  document.querySelectorAll(".review").forEach(function (s) {
    var rows = [];
    s.querySelectorAll("tbody tr").forEach(function (r) {
      rows.push(Array.prototype.map.call(r.cells, function (c) { return c.textContent.trim(); }));
    });
    out[s.querySelector("h4").textContent] = rows;
  });
  return out;
})()"""


def table(browser, table_id):
    return browser.evaluate(TABLE_JS % json.dumps(table_id))


def click_header(browser, table_id, title):
    return browser.evaluate("""(function () {
      var t = document.getElementById(%s), found = false;
      Array.prototype.forEach.call(t.tHead.rows[0].cells, function (th) {
        if (th.textContent.trim() === %s) { th.querySelector("button").click(); found = true; }
      });
      return found;
    })()""" % (json.dumps(table_id), json.dumps(title)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--axe", required=True, help="axe.min.js of axe-core")
    args = parser.parse_args()

    chromium = find_chromium()
    if not chromium:
        return skip_without_chromium()

    shutil.rmtree(args.work, ignore_errors=True)
    # Made in the work folder, so that the page names the class folder as a teacher would.
    os.makedirs(args.work)
    folder = "class"
    subprocess.run([args.fixture, folder], check=True, cwd=args.work)
    page = os.path.join(args.work, "report.html")
    # The date the page was made is fixed, so that the picture comes out the same.
    made = subprocess.run([os.path.abspath(args.tool), "report", folder, "-o", "report.html"],
                          capture_output=True, text=True, cwd=args.work,
                          env=dict(os.environ, SOURCE_DATE_EPOCH="1773072000"))
    check("report's exit status (a damaged record is said)", made.returncode, 1)
    if "damaged" not in made.stderr:
        failures.append("report did not say the damaged record: " + made.stderr)
    url = "file://" + os.path.abspath(page)

    browser = Browser(chromium)
    try:
        browser.attach()
        for domain in ("Page", "Runtime", "Log", "Network"):
            browser.send(domain + ".enable")
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": 1100, "height": 900, "deviceScaleFactor": 1, "mobile": False})
        # Any alert a script in the page would raise is caught here instead of shown.
        browser.send("Page.addScriptToEvaluateOnNewDocument", {"source":
                     "window.__alerts = []; window.alert = function (m) { "
                     "window.__alerts.push(String(m)); };"})
        browser.send("Page.navigate", {"url": url})
        browser.wait_for("Page.loadEventFired")

        check("title", browser.evaluate("document.title"), "KELDRIX class report: " + folder)
        check("made", browser.evaluate("document.querySelector('header p').textContent"),
              "Made by keldrix-tool on 2026-03-09 16:00 from each class folder's score log "
              "PLOXE.SCR, answers log PLOXE.ANS and test files. Click a column's title to sort "
              "its table.")
        check("summary", table(browser, "c1-summary"), SUMMARY)
        check("overview", table(browser, "c1-overview"), OVERVIEW)
        check("counts", browser.evaluate("document.getElementById('c1-counts').textContent"),
              "3 students, 2 tests, 6 completed runs, 2 runs left early. Runs from 2026-03-02 "
              "to 2026-03-03.")
        check("low results listed", browser.evaluate(
            "Array.prototype.map.call(document.querySelectorAll('.low-list'), "
            "function (p) { return p.textContent; })"),
            ["PAIRS, best result 75 % or below: low Tom Okafor 66.67.",
             "WORDS, best result 75 % or below: low " + HOSTILE + " 50.00, low Tom Okafor "
             "50.00."])
        check("review sheets", browser.evaluate(REVIEW_JS), REVIEWS)
        for chart, (title, counts) in CHARTS.items():
            got = browser.evaluate("""(function (id) {
              var s = document.getElementById(id);
              return [s.querySelector("title").textContent,
                Array.prototype.map.call(s.querySelectorAll("rect.bar"),
                  function (r) { return Number(r.getAttribute("data-count")); }),
                Array.prototype.map.call(s.querySelectorAll("text.count"),
                  function (t) { return Number(t.textContent); })];
            })(%s)""" % json.dumps(chart))
            check(chart, got, [title, counts, counts])
        check("WORDS questions", table(browser, "c1-test-2-questions-1"), WORDS_QUESTIONS)
        check("PAIRS questions", table(browser, "c1-test-1-questions-1"), PAIRS_QUESTIONS)
        notes = browser.evaluate("document.querySelector('.notes').textContent")
        if "1 damaged answers record skipped" not in notes:
            failures.append("the notes do not count the damaged record: " + notes)

        check("number cells right-aligned", browser.evaluate(ALIGN_JS), [])
        # Sorting: Best % ascending, then descending; the rows move whole.
        def best(rows):
            return [float(r[2].replace("low ", "")) for r in rows]
        check("click Best %", click_header(browser, "c1-overview", "Best %"), True)
        check("Best % ascending", best(table(browser, "c1-overview")),
              sorted(best(OVERVIEW)))
        check("click Best % again", click_header(browser, "c1-overview", "Best %"), True)
        rows = table(browser, "c1-overview")
        check("Best % descending", best(rows), sorted(best(OVERVIEW), reverse=True))
        check("rows kept whole", sorted(rows), sorted(OVERVIEW))
        check("click #", click_header(browser, "c1-test-2-questions-1", "#"), True)
        check("questions by number", [r[0] for r in table(browser, "c1-test-2-questions-1")],
              ["1", "2", "3", "4"])

        check("click Time taken", click_header(browser, "c1-student-3", "Time taken"), True)
        check("Tom's runs by time taken (seconds, not minutes)",
              [r[5] for r in table(browser, "c1-student-3")], ["0:20", "1:02", "1:40"])
        check("click Result", click_header(browser, "c1-student-2", "Result"), True)
        check("Anna's results as numbers", [r[3] for r in table(browser, "c1-student-2")],
              ["75.00", "100.00", "100.00"])
        check("Anna's review sheet", browser.evaluate(
            "document.querySelectorAll('.review')[1].textContent.replace(/\\s+/g, ' ').trim()"),
            "Review sheet: Anna Bérard PAIRS Every question right in the latest completed run. "
            "WORDS The latest completed run has no answers record: nothing to review.")
        bad, clicked = browser.evaluate(SORT_ALL_JS)
        check("number columns that do not sort as numbers", bad, [])
        if clicked < 40:
            failures.append("only %d number columns were clicked" % clicked)

        # A phone's width: the page itself never scrolls sideways, the charts fit.
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": False})
        check("scroll width at 390 px", browser.evaluate(
            "[document.documentElement.scrollWidth, window.innerWidth]"), [390, 390])
        check("charts within 390 px", browser.evaluate(
            "Array.prototype.every.call(document.querySelectorAll('svg.chart'), "
            "function (s) { return s.getBoundingClientRect().right <= 390; })"), True)
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": 1100, "height": 900, "deviceScaleFactor": 1, "mobile": False})

        # The hostile name is text: no alert, no script of its own, shown as typed.
        check("alerts", browser.evaluate("window.__alerts"), [])
        check("scripts in the page", browser.evaluate("document.scripts.length"), 1)
        check("hostile name as typed", browser.evaluate(
            "document.querySelector('.students h4').textContent"), HOSTILE)

        # On paper: no sticky header, no coloured backgrounds, no sorting hint, each test and
        # each review sheet on a page of its own, wide tables whole.
        browser.send("Emulation.setEmulatedMedia", {"media": "print"})
        check("print styles", browser.evaluate("""(function () {
          var th = getComputedStyle(document.querySelector("thead th"));
          var notes = getComputedStyle(document.querySelector(".notes"));
          var breaks = Array.prototype.map.call(document.querySelectorAll(".test, .review"),
            function (s) { return getComputedStyle(s).breakBefore; });
          var hint = getComputedStyle(document.querySelector(".js-only")).display;
          var box = getComputedStyle(document.querySelector(".scroll")).overflowX;
          return [th.position, th.backgroundColor, notes.backgroundColor, breaks, hint, box];
        })()"""), ["static", "rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)", ["page"] * 5, "none",
                   "visible"])
        # An A4 page's width inside its margins (718 CSS pixels): every table fits on it.
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": 718, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
        check("printed width on A4", browser.evaluate(
            "[document.documentElement.scrollWidth, window.innerWidth]"), [718, 718])
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": 1100, "height": 900, "deviceScaleFactor": 1, "mobile": False})
        browser.send("Emulation.setEmulatedMedia", {"media": ""})

        # Accessibility: axe-core, run in the page as it stands, finds nothing.
        if not os.path.exists(args.axe):
            # Browser.InstallAxe, which installs it, says why it could not (and is skipped).
            print("SKIPPED: the accessibility check: no axe-core at " + args.axe)
        else:
            with open(args.axe, encoding="utf-8") as f:
                browser.evaluate(f.read())
            violations = browser.evaluate("""axe.run(document).then(function (r) {
              return r.violations.map(function (v) {
                return v.id + ": " + v.help + " (" + v.nodes.map(function (n) {
                  return n.target.join(" "); }).join(", ") + ")";
              });
            })""")
            check("accessibility violations", violations, [])

        # Without scripts the page holds the same tables, only unsorted and without buttons.
        browser.send("Emulation.setScriptExecutionDisabled", {"value": True})
        browser.send("Page.navigate", {"url": url})
        browser.wait_for("Page.loadEventFired")
        check("overview without scripts", table(browser, "c1-overview"), OVERVIEW)
        check("no sort buttons without scripts",
              browser.evaluate("document.querySelectorAll('th button').length"), 0)
        browser.send("Emulation.setScriptExecutionDisabled", {"value": False})

        browser.send("Page.navigate", {"url": url})  # unsorted again for the picture
        browser.wait_for("Page.loadEventFired")
        height = browser.evaluate("document.documentElement.scrollHeight")
        shot = browser.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport":
                            True, "clip": {"x": 0, "y": 0, "width": 1100, "height": height,
                                           "scale": 1}})
        with open(args.screenshot, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

        # What the page asked for and said, over both loads.
        while True:  # drain what has come in
            browser.evaluate("0")
            if not browser.events or browser.events[-1].get("method") != "Network.requestWillBeSent":
                break
        for e in browser.events:
            method, params = e.get("method"), e.get("params", {})
            if method == "Network.requestWillBeSent":
                asked = params["request"]["url"]
                if asked != url:
                    failures.append("the page asked for " + asked)
            elif method == "Runtime.consoleAPICalled":
                failures.append("console " + params["type"] + ": " + json.dumps(params["args"]))
            elif method == "Runtime.exceptionThrown":
                failures.append("exception: " + json.dumps(params["exceptionDetails"]))
            elif method == "Log.entryAdded":
                failures.append("log " + params["entry"]["level"] + ": " +
                                params["entry"]["text"])
            elif method == "Page.javascriptDialogOpening":
                failures.append("a dialog opened: " + params.get("message", ""))
    finally:
        browser.close()

    for f in failures:
        print("FAILED " + f)
    print("screenshot: " + args.screenshot)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
