"""The demo's page in headless Chromium, for everyone and under its own
Content-Security-Policy: axe-core's WCAG 2.1 A and AA rules, injected through
WebDriver (not into the page), find nothing; Tab reaches every panel, and the
arrow keys step through the lines; the page's style and script apply by their
digests, with no violation of the policy reported, and the policy refuses a
script it does not name.

    accessibility_test.py --explore E --demo D --axe AXE_FOLDER --chromium C --chromedriver W

axe-core comes from npm: `npm ci --prefix tests/explore/axe`. Without it its
test is skipped, saying so, but under CI=true it fails.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

# The way the page's benchmark starts Chromium, beside it in tools/explore.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "tools", "explore"))
import headless_chromium  # noqa: E402

ARGUMENTS = None
FOLDER = None

# Installed before the page's own script: keeps every violation of the page's
# policy that the browser reports.
VIOLATIONS = """
window.violations = [];
document.addEventListener('securitypolicyviolation', (event) => {
  window.violations.push(event.violatedDirective + ' ' + (event.blockedURI || 'inline') + ' at ' + event.lineNumber);
});
"""

WCAG_21_A_AND_AA = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]

# The panel that holds the focused element, or what else has the focus.
FOCUSED_PANEL = """
const focused = document.activeElement;
if (!focused || focused === document.body) return 'body';
const panel = focused.closest('#sources, #trace, #details');
return panel ? panel.id : focused.tagName.toLowerCase();
"""


def start_browser():
    browser, _ = headless_chromium.start(ARGUMENTS.chromium, ARGUMENTS.chromedriver, FOLDER, logs=["browser"])
    browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": VIOLATIONS})
    return browser


def axe_script():
    """axe-core's script, or None when npm has not installed it."""
    path = os.path.join(ARGUMENTS.axe, "node_modules", "axe-core", "axe.min.js")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as script:
        return script.read()


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = os.path.join(FOLDER, "demo.html")
        subprocess.run([ARGUMENTS.explore, "-o", cls.page, ARGUMENTS.demo], capture_output=True, timeout=300,
                       check=True)
        cls.browser = start_browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def open(self, fragment=""):
        self.browser.get("about:blank")  # a new load, not a change of fragment in the page the last test left
        self.browser.get("file://" + self.page + fragment)
        self.browser.get_log("browser")  # what earlier pages said does not count

    def test_no_rule_of_wcag_21_a_and_aa_is_broken(self):
        script = axe_script()
        if script is None:
            if os.environ.get("CI") == "true":
                self.fail("axe-core is missing: CI must run npm ci --prefix tests/explore/axe")
            self.skipTest("axe-core is missing: npm ci --prefix tests/explore/axe installs it")
        for fragment in ("", "#line=35", "#object=9"):
            with self.subTest(fragment=fragment):
                self.open(fragment)
                self.browser.execute_script(script)
                results = self.browser.execute_async_script(
                    "axe.run(document, { runOnly: { type: 'tag', values: arguments[0] } })"
                    ".then((found) => arguments[1](found.violations), (error) => arguments[1](String(error)))",
                    WCAG_21_A_AND_AA)
                self.assertIsInstance(results, list, results)
                broken = ["%s on %d nodes, e.g. %s: %s" % (rule["id"], len(rule["nodes"]), rule["nodes"][0]["target"],
                                                           rule["nodes"][0]["failureSummary"])
                          for rule in results]
                self.assertEqual(broken, [])

    def test_tab_reaches_every_panel_and_the_arrows_step_the_lines(self):
        self.open()
        panels = []
        for _ in range(40):
            ActionChains(self.browser).send_keys(Keys.TAB).perform()
            panel = self.browser.execute_script(FOCUSED_PANEL)
            if not panels or panels[-1] != panel:
                panels.append(panel)
        for panel in ("sources", "trace", "details"):
            self.assertIn(panel, panels)
        # Back to the trace, whose lines the arrow keys step through.
        self.open()
        for _ in range(40):
            if self.browser.execute_script(FOCUSED_PANEL) == "trace":
                break
            ActionChains(self.browser).send_keys(Keys.TAB).perform()
        ActionChains(self.browser).send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_DOWN,
                                             Keys.ARROW_UP).perform()
        self.assertEqual(self.browser.execute_script("return location.hash"), "#line=2")
        self.assertRegex(self.heading_when(r"^Line 2 of \d+$"), r"^Line 2 of \d+$")

    def heading_when(self, pattern):
        """The selection's heading once it matches, or after 5 s: the page may draw after the key."""
        for _ in range(50):
            heading = self.browser.find_element(By.CSS_SELECTOR, "#details h2").text
            if re.match(pattern, heading):
                break
            time.sleep(0.1)
        return heading

    def policy(self):
        """The page's Content-Security-Policy, each directive's name with its sources."""
        content = self.browser.find_element(By.CSS_SELECTOR, "meta[http-equiv='Content-Security-Policy']") \
            .get_attribute("content")
        return {directive.split()[0]: directive.split()[1:] for directive in content.split(";") if directive.strip()}

    def test_the_pages_style_and_script_apply_by_their_digests_alone(self):
        self.open("#line=35")
        for directive in ("style-src", "script-src"):
            sources = self.policy()[directive]
            self.assertEqual(len(sources), 1, sources)
            self.assertRegex(sources[0], r"^'sha256-[A-Za-z0-9+/]{43}='$")
        # The style holds: the page is laid out as a grid of its panels.
        self.assertEqual(self.browser.execute_script("return getComputedStyle(document.body).display"), "grid")
        # The script ran: the line is shown, and a key steps to the next.
        self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, "#details h2").text, r"^Line 35 of \d+$")
        ActionChains(self.browser).send_keys(Keys.ARROW_DOWN).perform()
        self.assertRegex(self.heading_when(r"^Line 36 of \d+$"), r"^Line 36 of \d+$")
        self.assertEqual(self.browser.execute_script("return window.violations"), [])
        said = [entry["message"] for entry in self.browser.get_log("browser")
                if "Content Security Policy" in entry["message"]]
        self.assertEqual(said, [])

    def test_the_policy_refuses_a_script_it_does_not_name(self):
        self.open()
        self.browser.execute_script(
            "const script = document.createElement('script');"
            "script.textContent = 'window.injected = true;';"
            "document.body.append(script);")
        self.assertIsNone(self.browser.execute_script("return window.injected"))
        self.assertEqual([violation.split()[0] for violation in self.browser.execute_script("return window.violations")],
                         ["script-src-elem"])


def main():
    global ARGUMENTS, FOLDER
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("explore", "demo", "axe", "chromium", "chromedriver"):
        parser.add_argument("--" + name, required=True)
    ARGUMENTS, rest = parser.parse_known_args()
    with tempfile.TemporaryDirectory(prefix="waypoint-accessibility-") as folder:
        FOLDER = folder
        result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
