"""The explorer's page in headless Chromium at 10^4, 10^5 and 10^6 trace lines:
how long it takes to open, to step, to select an object, to jump to a line and
to search, how much the renderer holds, and how many bytes a line the page
adds to the program's output. Each figure is printed beside its goal, and the
goals missed are named. It measures; it does not fail on a figure.

    benchmark_page.py --explore E --many M --chromium C --chromedriver W [--sizes 10000,100000] [--bound S]

The times are taken inside the page, from the event (a trusted key press, a
change of location.hash) to the end of the next frame that the browser paints
after it: a requestAnimationFrame callback, then a message posted from it,
which runs once that frame is painted. So a figure holds the page's script,
style, layout and paint, and the wait for the next frame.
"""

import argparse
import mmap
import os
import statistics
import subprocess
import sys
import tempfile
import time

from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import headless_chromium

# Installed before any of the page's own script runs: it records when the page
# is ready (or loaded) and painted, and how long each key takes to its paint.
RECORDER = """
window.benchmark = { ready: null, loaded: null, keys: [] };
window.benchmark.afterPaint = (done) => requestAnimationFrame(() => {
  const frame = performance.now();
  const channel = new MessageChannel();
  channel.port1.onmessage = () => done(performance.now(), frame);
  channel.port2.postMessage(0);
});
addEventListener('keydown', (event) => {
  const started = performance.now();
  let handled = started;
  // Added now, it is the last listener of the event's way back up: the page's own have run before it.
  addEventListener('keydown', () => { handled = performance.now(); }, { once: true });
  window.benchmark.afterPaint((painted, frame) =>
    window.benchmark.keys.push([event.key, painted - started, handled - started + painted - frame]));
}, true);
addEventListener('load', () => window.benchmark.afterPaint((painted) => { window.benchmark.loaded = painted; }));
new MutationObserver(() => {
  if (window.benchmark.ready === null && document.body && document.body.dataset.state === 'ready') {
    window.benchmark.ready = -1;
    window.benchmark.afterPaint((painted) => { window.benchmark.ready = painted; });
  }
}).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
"""

# From a change of location.hash to the paint after the page's own handler.
HASH_TO_PAINT = """
const [fragment, done] = arguments;
const started = performance.now();
addEventListener('hashchange', () => window.benchmark.afterPaint((painted) => done(painted - started)),
                 { once: true });
location.hash = fragment;
"""

GOALS = [
    # key, what, unit, goal, whether the figure meets it
    ("open", "open, to the first paint with data", "s", "<= 2", lambda value: value <= 2.0),
    ("step", "a step (ArrowDown): the page's work, p95 of 100", "ms", "< 16", lambda value: value < 16.0),
    ("paint", "a step: key to the next paint, p95 of 100", "ms", "", None),
    ("object", "select an object (#object=N), highlight painted", "ms", "< 50", lambda value: value < 50.0),
    ("jump", "jump to a line (#line=N), slowest of 4", "ms", "<= 1000", lambda value: value <= 1000.0),
    ("memory", "renderer's resident memory, peak", "MB", "<= 1024", lambda value: value <= 1024.0),
    ("search", "search (#N of the last object), Enter to paint", "ms", "< 200", lambda value: value < 200.0),
    ("bytes", "page's bytes a line beyond the output", "B", "<= 200", lambda value: value <= 200.0),
    ("size", "the page's size", "MB", "", None),
    ("made", "waypoint-explore: time to write the page", "s", "", None),
    ("explorer", "waypoint-explore: peak resident memory", "MB", "", None),
]


def make_page(arguments, folder, lines):
    """The page of `lines` trace lines, the bytes of the program's own output, and the explorer's time and peak
    memory."""
    output = os.path.join(folder, "output.txt")
    with open(output, "wb") as written:
        subprocess.run([arguments.many, str(lines)], stdout=written, check=True)
    page = os.path.join(folder, "page-%d.html" % lines)
    started = time.monotonic()
    # The line bound is the default at 10^6: one more line lets the run end as the program does.
    explorer = subprocess.Popen([arguments.explore, "-o", page, "--max-lines", str(lines + 1), "--timeout", "3600",
                                 arguments.many, str(lines)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(explorer.pid, 0)
    made = time.monotonic() - started
    explorer.returncode = os.waitstatus_to_exitcode(status)
    said = explorer.stderr.read().decode(errors="replace")
    explorer.stderr.close()
    if explorer.returncode != 0:
        raise SystemExit("waypoint-explore ended with %d on %d lines: %s" % (explorer.returncode, lines, said))
    output_bytes = os.path.getsize(output)
    os.remove(output)
    return page, output_bytes, made, usage.ru_maxrss / 1024.0


def says_when_ready(page):
    """Whether the page's script marks its first window with data painted; a page that does not is timed to its
    load event."""
    with open(page, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as content:
        return content.find(b"dataset.state") >= 0


def start_browser(arguments, folder):
    # The recorder, not WebDriver, says when the page is open.
    browser, chromedriver = headless_chromium.start(arguments.chromium, arguments.chromedriver, folder,
                                                    page_load_strategy="none")
    browser.set_script_timeout(arguments.bound)
    browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": RECORDER})
    return browser, chromedriver.pid


def descendants(pid):
    """The processes below pid, from each process's parent in /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    # The parent is the second field after the command, which may hold blanks and parentheses.
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue  # a process that ended meanwhile
    found, below = [], [pid]
    while below:
        parent = below.pop()
        children = [child for child, its_parent in parents.items() if its_parent == parent]
        found += children
        below += children
    return found


def renderer_peak_megabytes(chromedriver):
    """The largest peak resident memory (VmHWM) of the renderers that chromedriver's Chromium started."""
    peaks = []
    for pid in descendants(chromedriver):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as command:
                # A zygote's child rewrites its command line as one string.
                if b"--type=renderer" not in command.read():
                    continue
            with open("/proc/%d/status" % pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peaks.append(int(line.split()[1]) / 1024.0)
        except OSError:
            continue  # a renderer that ended meanwhile
    return max(peaks) if peaks else None


def wait_until(browser, script, bound):
    """Polls the page until the script returns a value, for at most `bound` seconds; None after that."""
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        try:
            value = browser.execute_script(script)
        except (TimeoutException, WebDriverException):
            value = None  # the page is still busy, or not yet there
        if value is not None:
            return value
        time.sleep(0.05)
    return None


def press(browser, key, count_before):
    """A trusted key press; its time to the next paint, and the page's own part of it, in ms."""
    ActionChains(browser).send_keys(key).perform()
    return wait_until(browser, "const keys = window.benchmark.keys; return keys.length > %d ? keys[keys.length - 1]"
                      ".slice(1) : null" % count_before, 10)


def measure(arguments, folder, lines, figures, notes):
    page, output_bytes, made, explorer = make_page(arguments, folder, lines)
    figures["made"] = made
    figures["explorer"] = explorer
    figures["bytes"] = (os.path.getsize(page) - output_bytes) / lines  # less than none where the page is smaller
    figures["size"] = os.path.getsize(page) / 1e6
    ready = says_when_ready(page)
    browser, chromedriver = start_browser(arguments, folder)
    try:
        browser.get("file://" + page)
        opened = wait_until(browser, "const painted = window.benchmark && window.benchmark.%s;"
                            "return painted > 0 ? painted : null" % ("ready" if ready else "loaded"), arguments.bound)
        if opened is None:
            notes.append("10^%d: the page did not open within %d s; only its memory then is measured" %
                         (len(str(lines)) - 1, arguments.bound))
            figures["open"] = float("inf")
            figures["memory"] = renderer_peak_megabytes(chromedriver)
            return
        figures["open"] = opened / 1000.0
        if not ready:
            notes.append("10^%d: open timed to the load event: the page does not say when it is ready" %
                         (len(str(lines)) - 1))
        objects = lines // 2  # the program makes and destroys one object every two lines
        figures["object"] = browser.execute_async_script(HASH_TO_PAINT, "#object=%d" % (objects // 2))
        jumps = [browser.execute_async_script(HASH_TO_PAINT, "#line=%d" % line)
                 for line in (lines, 1, lines // 3, 2 * lines // 3)]
        figures["jump"] = max(jumps)
        start = lines // 2
        browser.execute_async_script(HASH_TO_PAINT, "#line=%d" % start)
        steps = []
        for _ in range(100):
            took = press(browser, Keys.ARROW_DOWN, browser.execute_script("return window.benchmark.keys.length"))
            if took is None:
                break
            steps.append(took)
        stepped = browser.execute_script("return location.hash")
        if len(steps) == 100 and stepped == "#line=%d" % (start + 100):
            figures["step"] = statistics.quantiles([work for _, work in steps], n=20)[-1]
            figures["paint"] = statistics.quantiles([painted for painted, _ in steps], n=20)[-1]
        else:
            notes.append("10^%d: 100 ArrowDown keys from line %d reached %s" % (len(str(lines)) - 1, start, stepped))
        fields = browser.find_elements(By.CSS_SELECTOR, "input[type=search]")
        if fields:
            fields[0].click()
            fields[0].send_keys("#%d" % objects)
            searched = press(browser, Keys.ENTER, browser.execute_script("return window.benchmark.keys.length"))
            if searched:
                figures["search"] = searched[0]
            else:
                notes.append("10^%d: Enter in the search field painted nothing within 10 s" % (len(str(lines)) - 1))
        else:
            notes.append("10^%d: the page has no search field" % (len(str(lines)) - 1))
        figures["memory"] = renderer_peak_megabytes(chromedriver)
    finally:
        browser.quit()
        os.remove(page)


def shown(value, bound):
    if value is None:
        return "-"
    if value == float("inf"):
        return "> %d s" % bound  # a page that did not open
    return "%.3g" % value if value < 100 else "%.0f" % value


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("explore", "many", "chromium", "chromedriver"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--sizes", default=os.environ.get("WAYPOINT_PAGE_SIZES", "10000,100000,1000000"),
                        help="the pages' numbers of trace lines (also from WAYPOINT_PAGE_SIZES)")
    parser.add_argument("--bound", type=int, default=120, help="seconds to wait for a page to open")
    arguments = parser.parse_args()
    sizes = [int(size) for size in arguments.sizes.split(",")]
    table = {}
    notes = []
    with tempfile.TemporaryDirectory(prefix="waypoint-page-benchmark-") as folder:
        for lines in sizes:
            print("measuring a page of %d lines" % lines, file=sys.stderr, flush=True)
            table[lines] = {}
            measure(arguments, folder, lines, table[lines], notes)
    width = max(len(what) for _, what, _, _, _ in GOALS)
    print("%-*s  %-4s %-8s" % (width, "", "unit", "goal") + "".join("%14s" % ("%d lines" % lines) for lines in sizes))
    missed, unmeasured = [], []
    for key, what, unit, goal, met in GOALS:
        row = "%-*s  %-4s %-8s" % (width, what, unit, goal)
        for lines in sizes:
            value = table[lines].get(key)
            row += "%14s" % shown(value, arguments.bound)
            if met and value is None:
                unmeasured.append("%s at %d lines" % (key, lines))
            elif met and not met(value):
                missed.append("%s at %d lines" % (key, lines))
        print(row)
    for note in notes:
        print("note: " + note)
    print("goals missed: " + (", ".join(missed) if missed else "none"))
    if unmeasured:
        print("not measured: " + ", ".join(unmeasured))

if __name__ == "__main__":
    main()
