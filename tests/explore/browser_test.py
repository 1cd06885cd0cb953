"""The explorer's page in a real browser: headless Chromium, driven through
WebDriver (Debian's chromium-driver and python3-selenium). The pages are
opened from file://. The test clicks a trace line, steps with the arrow key,
clicks an object, opens a link to one line, searches, and checks what is
marked in the sources, what the list of living objects says and what the
lifelines show; that the console shows no error and no request leaves file:;
that Python's base64, zlib and JSON read the page's data block as the page
shows it; that a source the page does not hold says why, and a stale one says
so; that bytes which are not UTF-8 show as \\xNN; that --text names each row
as the page's #line= does; and the edges: an empty run, a line of a million
characters, an object whose life has ten thousand entries, a run ended by a
crash, by the bound on lines or by the timeout. On a page of 10^4 lines it
measures how long a step takes, and reports it.

    browser_test.py --explore E --demo D --unflushed U --many M --sources S --source_root R --kinds K --bad_bytes B
                    --forks F --crashes C --busy B --echoes E --edges G --streams T --member_and_base M
                    --witnesses W --alive_values A --dead_member D --dead_print P --crash_alive K
                    --both_sources O --chromium C --chromedriver W
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select

# The way the page's benchmark starts Chromium, beside it in tools/explore.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "tools", "explore"))
import headless_chromium  # noqa: E402

from page_block import page_data  # noqa: E402  beside this test

ARGUMENTS = None
FOLDER = None


def make_page(name, program, *arguments, options=(), status=0, given=None, said=None):
    """The explorer's page of the program; its input stays open, as a terminal's would, until the explorer ends,
    unless it is `given`: then it holds that and ends. `said`, a list, gets what the explorer wrote to stderr."""
    page = os.path.join(FOLDER, name + ".html")
    with subprocess.Popen([ARGUMENTS.explore, "-o", page, *options, program, *arguments], stdin=subprocess.PIPE,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True) as run:
        if given is not None:
            run.stdin.write(given)
            run.stdin.close()
        errors = run.stderr.read()  # until the explorer and all it started have ended
        run.wait(timeout=300)
        if run.returncode != status:
            raise AssertionError("waypoint-explore %s ended with %d: %s" % (program, run.returncode, errors))
    if said is not None:
        said.append(errors)
    return page


def line_of(program, text):
    """The line, from 1, of a test program's source that holds the text."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "programs", program + ".cpp"),
              encoding="utf-8") as source:
        return [text in line for line in source].index(True) + 1


def write_binary_fixture():
    """The source that is not text, with NUL bytes, which CMake cannot write; waypoint_explore_test writes the
    same, and this test may run first or alone. Written through a name of this process's own."""
    path = os.path.join(ARGUMENTS.source_root, "binary.dat")
    content = b"marker binary.dat\n\0\x01\x02\x7f\xfe text after\n"
    if os.path.exists(path):
        with open(path, "rb") as existing:
            if existing.read() == content:
                return
    partial = "%s.%d" % (path, os.getpid())
    with open(partial, "xb") as written:
        written.write(content)
    os.replace(partial, path)


def start_browser():
    browser, _ = headless_chromium.start(ARGUMENTS.chromium, ARGUMENTS.chromedriver, FOLDER, flags=["--disable-quic"],
                                         logs=["browser", "performance"])
    return browser


def rgb(colour):
    """A computed colour's red, green and blue, however the browser writes it."""
    return re.findall(r"\d+", colour)[:3]


def texts(browser, selector):
    return [found.text for found in browser.find_elements(By.CSS_SELECTOR, selector)]


class PageTest(unittest.TestCase):
    """The lesson's demo explored: a change to myCode/ may change what it shows."""

    @classmethod
    def setUpClass(cls):
        cls.demo = make_page("demo", ARGUMENTS.demo)
        cls.browser = start_browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def open(self, page, fragment=""):
        self.browser.get("file://" + page + fragment)
        self.browser.get_log("browser")  # what loading said is checked by its own test
        self.browser.get_log("performance")

    def texts(self, selector):
        return texts(self.browser, selector)

    def hash(self):
        return self.browser.execute_script("return location.hash")

    def marked_row(self):
        """The line whose row the trace marks as selected."""
        rows = self.browser.find_elements(By.CSS_SELECTOR, "#trace .row.x-row")
        self.assertEqual(len(rows), 1)
        self.assertEqual(rows[0].get_attribute("aria-selected"), "true")
        self.assertEqual(self.browser.find_element(By.ID, "trace-rows").get_attribute("aria-activedescendant"),
                         rows[0].get_attribute("id"))
        return int(rows[0].find_element(By.CSS_SELECTOR, ".lno").text)

    def row(self, line):
        return self.browser.find_element(By.CSS_SELECTOR, '#trace .row[data-line="%d"]' % line)

    def its_lines(self):
        return [int(link.text) for link in self.browser.find_elements(By.CSS_SELECTOR, "#details .its-lines a")]

    def alive(self):
        return [row.find_element(By.CSS_SELECTOR, "td").text
                for row in self.browser.find_elements(By.CSS_SELECTOR, "table.alive tr[data-object]")]

    def test_a_click_on_a_line_marks_its_statements_and_lists_the_living(self):
        self.open(self.demo)
        self.row(5).find_element(By.CSS_SELECTOR, ".text").click()
        self.assertEqual(self.hash(), "#line=5")
        self.assertEqual(self.marked_row(), 5)
        # The copy for fkt3's parameter: the call in main, the copy constructor, print.
        in_chain = [text.strip() for text in self.texts(".src.in-chain .code")]
        self.assertIn("fkt3(wp1, &wp2, wp3);  // the copy of wp1 dies at the end of this statement", in_chain)
        self.assertIn("print();", in_chain)
        self.assertEqual([text.strip() for text in self.texts(".src.innermost .code")], ["<< m_Text << std::endl;"])
        links = self.texts("#details .source-link")
        self.assertRegex(links[0], r"^main\.cpp:\d+ fkt3\(wp1, &wp2, wp3\);")
        self.assertRegex(links[-1], r"^CWayPoint\.cpp:\d+ << m_Text << std::endl;")
        self.assertEqual(self.texts("#details .source-link.innermost"), links[-1:])
        self.assertEqual(self.alive(), ["#1 Eins", "#2 Zwei", "#3 Drei", "#4 Eins (made here)"])
        self.assertEqual(self.texts("#details > h3"), ["4 objects alive"])
        regions = self.texts("table.alive tr[data-object] td:nth-child(3)")
        self.assertEqual(regions, ["stack"] * 4)

    def test_the_arrow_key_steps_to_the_next_line(self):
        self.open(self.demo, "#line=5")
        body = self.browser.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.ARROW_DOWN)
        self.assertEqual(self.hash(), "#line=6")
        self.assertEqual(self.marked_row(), 6)
        self.assertIn("wp.print();", [text.strip() for text in self.texts(".src.in-chain .code")])
        body.send_keys("k")
        body.send_keys("k")
        self.assertEqual(self.hash(), "#line=4")
        self.assertEqual(self.alive(), ["#1 Eins", "#2 Zwei", "#3 Drei"])

    def test_a_click_anywhere_in_a_row_selects_its_line(self):
        self.open(self.demo)
        for within, x in ((1, 2), (8, 60), (15, 400)):  # pixels below the row's top, a row 16 high; and across
            with self.subTest(within=within, x=x):
                self.browser.execute_script(
                    "const row = document.querySelector('#trace .row[data-line=\"5\"]').getBoundingClientRect();"
                    "document.elementFromPoint(row.left + arguments[1], row.top + arguments[0]).dispatchEvent("
                    "new MouseEvent('click', {bubbles: true, clientX: row.left + arguments[1],"
                    " clientY: row.top + arguments[0]}));", within, x)
                self.assertEqual(self.hash(), "#line=5")
                self.assertEqual(self.marked_row(), 5)

    def test_the_arrow_keys_stop_at_the_first_and_the_last_line(self):
        self.open(self.demo, "#line=2")
        last = int(re.search(r"\. (\d+) lines, ", self.browser.find_element(By.ID, "ending").text).group(1))
        body = self.browser.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.ARROW_UP)
        body.send_keys(Keys.ARROW_UP)
        self.assertEqual(self.hash(), "#line=1")
        self.assertEqual(self.marked_row(), 1)
        self.assertEqual(self.texts("#details > h3"), ["1 object alive"])
        self.open(self.demo, "#line=%d" % last)
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#details h2").text,
                         "Line %d of %d" % (last, last))
        self.browser.find_element(By.TAG_NAME, "body").send_keys(Keys.ARROW_DOWN)
        self.assertEqual(self.hash(), "#line=%d" % last)
        self.assertEqual(self.marked_row(), last)

    def test_a_click_on_a_bar_marks_the_objects_lines(self):
        self.open(self.demo)
        self.open(self.demo, "#line=30")
        bar = self.browser.find_element(By.CSS_SELECTOR, '#trace .lane[data-object="9"]')
        self.assertRegex(bar.get_attribute("aria-label"), r"^#9 fkt, made on line 27, destroyed on line 77$")
        self.browser.execute_script("arguments[0].dispatchEvent(new MouseEvent('click', {bubbles: true}))", bar)
        self.assertEqual(self.hash(), "#object=9")
        # wp: made on 27, printed 28, 38, 49 and 72, assigned 35, 47 and 71, destroyed 77.
        self.assertEqual(self.its_lines(), [27, 28, 35, 38, 47, 49, 71, 72, 77])
        marked = [int(row.get_attribute("data-line"))
                  for row in self.browser.find_elements(By.CSS_SELECTOR, "#trace .row.x-object-row")]
        self.assertEqual([line for line in marked if line <= 50], [27, 28, 35, 38, 47, 49])
        self.assertIn("CWayPoint wp = fkt();  // made in place: one init line, at wp's own address",
                      [text.strip() for text in self.texts(".src.of-object .code")])
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#details h2").text, "#9 fkt")
        life = self.texts("#details ul.life li")
        self.assertEqual(life[0], "line 27: made from a name and coordinates")
        self.assertIn("line 35: assigned from #12 Vier, now named Vier", life)
        self.assertEqual(life[-1], "line 77: destroyed")
        # Its address, as the line that made it shows it.
        made = page_data(self.demo)["rows"]["text"].split("\n")[26]
        address = re.search(r"WayPoint: (0x[0-9a-f]+) ", made).group(1)
        self.assertIn("CWayPoint, at %s (stack), made on line 27, destroyed on line 77." % address,
                      self.texts("#details p"))
        # fkt's parameter: made 32, printed 33, copied into the result 34, destroyed 37.
        self.open(self.demo, "#object=11")
        self.assertEqual(self.its_lines(), [32, 33, 34, 37])

    def test_a_link_to_a_line_opens_on_that_line(self):
        self.open(self.demo, "#line=37")
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#details h2").text, "Line 37 of 80")
        self.assertEqual(self.marked_row(), 37)
        links = self.texts("#details .source-link")
        self.assertRegex(links[0], r"^main\.cpp:\d+ wp = fkt\(wp4\);")
        self.assertIn("#11 Vier (dies here)", self.alive())

    def test_the_living_go_by_the_name_they_hold_at_the_line(self):
        # wp (#9) is made as fkt on line 27 and takes its name by assignment on lines 35, 47 and 71.
        self.open(self.demo, "#line=35")
        self.assertEqual(self.alive(), ["#1 Eins", "#2 Zwei", "#3 Drei", "#9 Vier (made as fkt)", "#10 Vier",
                                        "#11 Vier", "#12 Vier"])
        for line, shown in [(34, "#9 fkt"), (35, "#9 Vier (made as fkt)"), (46, "#9 Vier (made as fkt)"),
                            (47, "#9 fktFALSCH (made as fkt)"), (71, "#9 Vier (made as fkt)"),
                            (77, "#9 Vier (made as fkt) (dies here)")]:
            with self.subTest(line=line):
                self.open(self.demo, "#line=%d" % line)
                self.assertEqual([label for label in self.alive() if label.startswith("#9 ")], [shown])

    def test_a_line_says_what_it_does_to_which_objects(self):
        for line, said, concerned in [
                (5, ["Here: #4 Eins copied from #1 Eins"], ["#1 Eins", "#4 Eins (made here)"]),
                (29, [], []),
                (35, ["Here: #9 fkt assigned from #12 Vier"], ["#9 Vier (made as fkt)", "#12 Vier"]),
                (36, ["Here: #12 Vier destroyed"], ["#12 Vier (dies here)"]),
                (38, ["Here: #9 Vier (made as fkt) printed"], ["#9 Vier (made as fkt)"])]:
            with self.subTest(line=line):
                self.open(self.demo, "#line=%d" % line)
                self.assertEqual(self.texts("#details p.happened"), said)
                self.assertEqual(self.texts("table.alive tr.on-line td:first-child"), concerned)

    def test_the_page_loads_with_no_error_and_no_request_beyond_file(self):
        self.browser.get("file://" + self.demo + "#line=54")
        errors = [entry["message"] for entry in self.browser.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        urls = []
        for entry in self.browser.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        self.assertEqual([url for url in urls if not url.startswith(("file:", "data:"))], [])
        loaded = self.browser.execute_script(
            "return performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))"
            ".map(entry => entry.name)")
        self.assertEqual(loaded, ["file://" + self.demo])  # the page, and nothing it loads
        self.assertEqual(self.browser.execute_script("return document.body.dataset.state"), "ready")
        self.assertIn("<= dangling reference", self.row(54).text)
        # The trace and the calls agree: the dangling address is told as a dead object's, with where it died.
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "header p.disagreed"), [])
        self.assertRegex(self.texts("#details p.dead-address")[0],
                         r"^\u2715 line 54 of the output, written at main\.cpp:\d+, shows 0x[0-9a-f]+, "
                         r"the address of a dead CWayPoint, destroyed at main\.cpp:\d+$")
        data = page_data(self.demo)
        self.assertEqual((data["format"], data["version"]), ("waypoint-explore page", 6))
        self.assertEqual(data["rows"]["count"], 80)
        self.assertEqual(data["rows"]["text"].split("\n")[53],
                         self.row(54).find_element(By.CLASS_NAME, "text").get_attribute("textContent"))

    def test_search_finds_a_text_an_object_and_a_statement(self):
        self.open(self.demo)
        search = self.browser.find_element(By.ID, "search")
        said = self.browser.find_element(By.ID, "search-said")
        self.browser.find_element(By.TAG_NAME, "body").send_keys("/")
        self.assertEqual(self.browser.switch_to.active_element, search)
        search.send_keys("dangling reference", Keys.ENTER)
        self.assertEqual(self.hash(), "#line=54")
        self.assertEqual(said.text, "line 54")
        search.send_keys(Keys.ENTER)  # the next hit
        first = self.hash()
        self.assertRegex(first, r"^#line=\d+$")
        self.assertNotEqual(first, "#line=54")
        search.clear()
        search.send_keys("#9", Keys.ENTER)
        self.assertEqual(self.hash(), "#object=9")
        search.clear()
        search.send_keys("Vier", Keys.ENTER)
        self.assertEqual(said.text, "1 of 4")
        self.assertEqual(self.hash(), "#object=9")
        with open(ARGUMENTS.demo_source, encoding="utf-8") as source:
            call = [line.strip().startswith("wp = fkt(wp4);") for line in source].index(True) + 1
        search.clear()
        search.send_keys("main.cpp:%d" % call, Keys.ENTER)
        self.assertEqual(self.hash(), "#line=32")
        self.assertRegex(said.text, r"^1 of \d+$")
        search.send_keys(Keys.ESCAPE)
        self.assertEqual(self.browser.switch_to.active_element, self.browser.find_element(By.ID, "trace-rows"))

    def test_every_panel_is_one_tab_stop_and_keys_reach_every_line_and_object(self):
        self.open(self.demo)
        self.assertIn("Keys:", self.browser.find_element(By.ID, "keys").text)
        stops = []
        body = self.browser.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.TAB)
        for _ in range(5):
            stops.append(self.browser.execute_script(
                "const focused = document.activeElement;"
                "return focused.id || focused.querySelector('.file-name').firstChild.textContent"))
            self.browser.switch_to.active_element.send_keys(Keys.TAB)
        # Each source file scrolls on its own, and is a stop of its own.
        self.assertEqual([stops[0], sorted(stops[1:3]), *stops[3:]],
                         ["search", ["CWayPoint.cpp", "main.cpp"], "trace-rows", "details"])
        trace = self.browser.find_element(By.ID, "trace-rows")
        self.assertEqual(trace.get_attribute("role"), "listbox")
        trace.send_keys(Keys.END)
        self.assertEqual(self.hash(), "#line=80")
        trace.send_keys(Keys.HOME, "j", "j", "j", "j")
        self.assertEqual(self.hash(), "#line=5")
        trace.send_keys(Keys.ARROW_RIGHT)
        self.assertEqual(self.browser.find_element(By.ID, "search-said").text, "#1 Eins: Enter selects it")
        trace.send_keys(Keys.ARROW_LEFT, Keys.ENTER)
        self.assertEqual(self.hash(), "#object=4")
        self.assertEqual(self.row(5).get_attribute("role"), "option")
        # What a screen reader says of the row: its number, the mark of a line of the chosen object, its text.
        self.assertRegex(self.browser.execute_script("return arguments[0].textContent", self.row(5)),
                         "^5\u25cfCWayPoint<init\\(1\\)>: 4 WayPoint")

class ToolPagesTest(unittest.TestCase):
    """Pages of the tests' own programs: they pass whatever myCode/ prints."""

    @classmethod
    def setUpClass(cls):
        cls.browser = start_browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def texts(self, selector):
        return texts(self.browser, selector)

    def test_text_that_looks_like_markup_stays_text(self):
        page = make_page("unflushed", ARGUMENTS.unflushed)
        self.browser.get_log("browser")  # only what this page says counts
        self.browser.get("file://" + page + "#line=1")
        self.assertEqual([entry for entry in self.browser.get_log("browser") if entry["level"] == "SEVERE"], [])
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, '#trace .row[data-line="1"] .text').text,
                         "the first line holds </script> and <!-- and ]]>")
        self.assertIn('std::cout << "the first line holds </script> and <!-- and ]]>\\n";',
                      [text.strip() for text in self.texts(".src.innermost .code")])
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#details pre.line-text").text,
                         "the first line holds </script> and <!-- and ]]>")

    def headings(self):
        return self.texts("#sources .file h2")

    def test_a_source_the_page_does_not_hold_says_why(self):
        write_binary_fixture()
        page = make_page("sources", ARGUMENTS.sources)
        self.browser.get("file://" + page + "#line=3")
        self.assertEqual([heading for heading in self.headings()], ["sources.cpp", "one-mib.txt"])
        listed = self.texts("#sources .not-embedded li")
        self.assertEqual([entry for entry in listed if not entry.startswith("/")],
                         ["big.txt: larger than 1 MiB", "binary.dat: not text", "missing.txt: not found",
                          "folder.txt: not a regular file"])
        self.assertEqual(sorted(entry.rsplit("/", 2)[-2:] for entry in listed if entry.startswith("/")),
                         [["extra", "extra.txt: outside the source root"],
                          ["outside", "shadow: outside the source root"]])
        self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, "#sources .not-embedded .note").text,
                         r"^A page holds only regular text files of at most 1 MiB under the program's source root "
                         r"\(/.*/source-root\) or under a folder given with --source-dir\.$")
        self.assertNotIn("marker shadow", self.browser.find_element(By.TAG_NAME, "body").text)
        # The line's statement is named, though its text is not there to show.
        self.assertRegex(self.texts("#details .source-link")[-1], r"^big\.txt:3 \(anonymous namespace\)::tooLarge\(\) \(not embedded\)$")
        self.screenshot("not-embedded")

    def test_a_source_newer_than_the_program_is_marked(self):
        old = os.path.join(FOLDER, "old-sources")
        shutil.copy(ARGUMENTS.sources, old)
        os.utime(old, (946684800, 946684800))  # 2000-01-01
        page = make_page("stale", old)
        self.browser.get("file://" + page)
        self.assertIn("sources.cpp changed after the program was built: its line numbers may be wrong",
                      self.headings())
        self.screenshot("stale")

    def test_a_line_of_another_process_says_so_and_its_errors_look_like_errors(self):
        # The parent's line, then the child's to its stdout and to its stderr, then the parent's.
        # Lines count the standard output's: the child's stderr line stands between lines 2 and 3.
        page = make_page("forks", ARGUMENTS.forks)
        self.browser.get("file://" + page + "#line=2+1")
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#details h2").text, "Line 2+1 of 3")
        self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, "#details p.origin").text,
                         r"^From stderr, process \d+$")
        styled = self.browser.find_elements(By.CSS_SELECTOR, "#trace .row.x-stderr")
        self.assertEqual([row.find_element(By.CSS_SELECTOR, ".tag").text for row in styled], ["stderr"])
        # Each tag is whole in its column: a child's "pid N" is as long as a tag gets.
        for tag in self.browser.find_elements(By.CSS_SELECTOR, "#trace .row .tag"):
            self.assertLessEqual(tag.get_property("scrollWidth"), tag.get_property("clientWidth"), tag.text)
        self.assertEqual(styled[0].get_attribute("aria-selected"), "true")
        self.assertEqual([row.find_element(By.CSS_SELECTOR, ".lno").text
                          for row in self.browser.find_elements(By.CSS_SELECTOR, "#trace .row")], ["1", "2", "", "3"])
        self.browser.find_element(By.TAG_NAME, "body").send_keys(Keys.ARROW_DOWN)
        self.assertEqual(self.browser.execute_script("return location.hash"), "#line=3")

    def test_the_text_names_each_row_as_the_page_links_it(self):
        # Rows of standard error and input between the lines, a crash after them, and the calls of a class that
        # prints nothing: --text's names are the page's #line=, and each opens the row of that text.
        calls = ["0+%d" % k for k in range(1, 11)]
        for program, arguments, status, names in [
                (ARGUMENTS.streams, (), 0, ["0+1", "1", "1+1", "1+2", "2", "2+1", "3"]),
                (ARGUMENTS.streams, ("crash",), 1, ["0+1", "1", "1+1", "1+2", "2", "2+1", "2+2"]),
                (ARGUMENTS.member_and_base, (), 0, calls)]:
            with self.subTest(program=os.path.basename(program), arguments=arguments):
                page = make_page("names-" + "-".join((os.path.basename(program),) + arguments), program, *arguments,
                                 status=status, given="Ada\n")
                text = subprocess.run([ARGUMENTS.explore, "--text", program, *arguments], input="Ada\n",
                                      capture_output=True, text=True, timeout=300, check=False).stdout
                heads = [re.match(r"^(\d+(?:\+\d+)?)(?: \(([^)]*)\))?: (.*)$", line).groups()
                         for line in text.splitlines() if not line.startswith("    ")]
                self.assertEqual([name for name, _, _ in heads], names)
                lines = sum("+" not in name for name in names)
                for name, origin, written in heads:
                    self.browser.get("file://" + page + "#line=" + name)
                    self.assertEqual(self.browser.execute_script("return location.hash"), "#line=" + name)
                    row = self.browser.find_element(By.CSS_SELECTOR, "#trace .row.x-row")
                    shown = row.find_element(By.CSS_SELECTOR, ".text").text
                    self.assertEqual(shown, "\u25a0 " + written if origin == "end" else written)
                    self.assertEqual(row.find_element(By.CSS_SELECTOR, ".lno").text, "" if "+" in name else name)
                    heading = self.browser.find_element(By.CSS_SELECTOR, "#details h2").text
                    if origin == "end":
                        self.assertEqual(heading, "Where it stopped, after line 2 of 2")
                    else:
                        self.assertEqual(heading, "Line %s" % name + (" of %d" % lines if lines else
                                                                      ", the program wrote no line"))

    def test_each_stretch_of_a_line_that_two_statements_wrote_names_its_statement(self):
        page = make_page("stretches", ARGUMENTS.streams, given="Ada\n")
        self.browser.get("file://" + page + "#line=2")
        label = r"streams\.cpp:\d+ label\(\"Gr\u00fc\u00dfe\"\); \u2192 streams\.cpp:\d+ std::cout << text << \": \";"
        answer = r"streams\.cpp:\d+ std::cout << answer << std::endl;"
        said = [r"^Stretch 1 of 2, \u201cGr\u00fc\u00dfe: \u201d, written by " + label,
                r"^Stretch 2 of 2, \u201cAda\u201d, written by " + answer]
        # In the trace, each stretch says on hover which statement wrote it.
        parts = self.browser.find_elements(By.CSS_SELECTOR, '#trace .row[data-line="2"] .text .stretch')
        self.assertEqual([part.get_attribute("textContent") for part in parts], ["Gr\u00fc\u00dfe: ", "Ada"])
        for part, expected in zip(parts, said):
            self.assertRegex(part.get_attribute("title"), expected)
        # In the details each is a link, reached by the arrow keys; the one reached names its statement and marks
        # it in the sources.
        links = self.browser.find_elements(By.CSS_SELECTOR, "#details .line-text a.stretch")
        self.assertEqual([link.get_attribute("textContent") for link in links], ["Gr\u00fc\u00dfe: ", "Ada"])
        self.browser.execute_script("document.getElementById('details').focus()")
        statements = ['std::cout << text << ": ";  // the label\'s statement',
                      "std::cout << answer << std::endl;  // the answer's statement"]
        for at, (expected, statement) in enumerate(zip(said, statements)):
            self.browser.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
            self.assertEqual(self.browser.switch_to.active_element.get_attribute("data-stretch"), str(at))
            self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, "#details .stretch-said").text, expected)
            self.assertEqual([text.strip() for text in self.texts(".src.of-stretch .code")], [statement])
        # A pointer over the first names it again.
        ActionChains(self.browser).move_to_element(links[0]).perform()
        self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, "#details .stretch-said").text, said[0])
        self.screenshot("stretches")
        # A line of one statement is one stretch, as before.
        self.browser.get("file://" + page + "#line=1")
        self.assertEqual(self.browser.find_elements(
            By.CSS_SELECTOR, '#trace .row[data-line="1"] .stretch, #details .stretch'), [])
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "#details .stretch-said"), [])

    def test_bytes_that_are_not_utf8_show_as_escaped_bytes(self):
        page = make_page("bad-bytes", ARGUMENTS.bad_bytes)
        self.browser.get("file://" + page + "#line=2")
        histories = self.texts("table.alive td.history")
        self.assertEqual(len(histories), 2, histories)
        self.assertRegex(histories[1], r"^copy of 0x[0-9a-f]+ B\\xc3\(d\\xed\\xa0\\x80e\\x80$")
        self.assertEqual(self.texts('#trace .row[data-line="2"] .text .byte'), ["\\xc3", "\\xed", "\\xa0", "\\x80",
                                                                            "\\x80"] * 2)

    def test_an_objects_details_show_its_bar_as_the_picture_draws_it(self):
        page = make_page("kinds", ARGUMENTS.kinds)
        for number, made, said in [(1, "named", "made on line 1"), (2, "copied", "made on line 2"),
                                   (3, "unseen", "first shown on line 3")]:
            self.browser.get("file://" + page + "#object=%d" % number)
            bar = self.browser.find_element(By.CSS_SELECTOR, "#details h2 .x-bar")
            self.assertIn(made, bar.get_attribute("class").split())
            # The lifeline's colour, where the canvas draws it: in the middle of its lane, below its label.
            drawn = self.browser.execute_script(
                "const lane = document.querySelector('#trace .lane[data-object=\"' + arguments[0] + '\"]')"
                ".getBoundingClientRect();"
                "const canvas = document.querySelector('#trace canvas');"
                "const box = canvas.getBoundingClientRect();"
                "const ratio = canvas.width / box.width;"
                "return Array.from(canvas.getContext('2d').getImageData(Math.round((lane.left + lane.width / 2 - "
                "box.left) * ratio), Math.round((lane.top + 15 - box.top) * ratio), 1, 1).data).slice(0, 3);",
                number)
            self.assertEqual(rgb(bar.value_of_css_property("background-color")), [str(part) for part in drawn])
            self.assertIn(said, self.browser.find_element(By.CSS_SELECTOR, "#details p").text)
            # A life that the list holds whole offers no more of it.
            self.assertEqual([button.text for button in self.browser.find_elements(By.CSS_SELECTOR, "#details button")
                              if button.is_displayed()], [])

    def screenshot(self, name):
        """For a look by eye: WAYPOINT_SCREENSHOTS names a folder to keep them in."""
        folder = os.environ.get("WAYPOINT_SCREENSHOTS")
        if folder:
            self.browser.save_screenshot(os.path.join(folder, name + ".png"))

    def test_a_step_on_a_page_of_ten_thousand_lines(self):
        page = make_page("many", ARGUMENTS.many, "10000")
        started = time.monotonic()
        self.browser.get("file://" + page + "#line=5000")
        loaded = time.monotonic() - started
        self.assertEqual(self.browser.execute_script("return location.hash"), "#line=5000")
        steps = 20
        milliseconds = self.browser.execute_script(
            "const started = performance.now();"
            "for (let i = 0; i < arguments[0]; ++i) {"
            "  document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown', bubbles: true}));"
            "}"
            "return performance.now() - started;", steps)
        self.assertEqual(self.browser.execute_script("return location.hash"), "#line=%d" % (5000 + steps))
        # Steps in one go leave the page no idle time between them: the rows each brings into view are made at
        # once.
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#trace .row.x-row .lno").text, str(5000 + steps))
        # After a jump, the rows beyond the view are made when the page is idle, 30 on each side; a mark over a bar
        # in view stays the element it was, for whoever holds it.
        mark = self.browser.execute_async_script(
            "const done = arguments[0];"
            "addEventListener('hashchange', () => done(document.querySelector('#trace .lane')), { once: true });"
            "location.hash = '#line=8000';")
        self.browser.execute_async_script("requestIdleCallback(() => requestIdleCallback(arguments[0]))")
        self.assertTrue(self.browser.execute_script("return arguments[0].isConnected", mark))
        rows = [int(row.get_attribute("data-row"))
                for row in self.browser.find_elements(By.CSS_SELECTOR, "#trace .row")]
        self.assertLessEqual(min(rows), 7999 - 30)
        self.assertGreaterEqual(max(rows), 7999 + 30)
        print("\nA page of 10,000 lines: loaded in %.2f s; a step takes %.1f ms (%d steps)"
              % (loaded, milliseconds / steps, steps), file=sys.stderr)

    def open_page(self, page, fragment=""):
        self.browser.get_log("browser")
        self.browser.get("file://" + page + fragment)
        self.assertEqual([entry["message"] for entry in self.browser.get_log("browser") if entry["level"] == "SEVERE"],
                         [])
        self.assertEqual(self.browser.execute_script("return document.body.dataset.state"), "ready")

    def lane_labels(self):
        return sorted(lane.get_attribute("aria-label")
                      for lane in self.browser.find_elements(By.CSS_SELECTOR, "#trace .lane"))

    def test_a_class_that_prints_nothing_has_its_lanes_and_a_filter_by_class(self):
        page = make_page("member-and-base", ARGUMENTS.member_and_base)
        self.open_page(page)
        # Each call is a row of its own, between (here: before) the program's no lines.
        rows = self.browser.find_elements(By.CSS_SELECTOR, "#trace .row")
        self.assertEqual([row.find_element(By.CSS_SELECTOR, ".tag").text for row in rows], ["call"] * 10)
        self.assertRegex(rows[2].find_element(By.CSS_SELECTOR, ".text").text,
                         r"^copy #3 Holder 0x[0-9a-f]+ from #1 at member_and_base\.cpp:24 copy$")
        self.assertEqual(self.lane_labels(), [
            "#1 holder : Holder, made on line 0+1, destroyed on line 0+9",
            "#2 holder.inner : Part, made on line 0+2, destroyed on line 0+10",
            "#3 copy : Holder, made on line 0+3, destroyed on line 0+7",
            "#4 copy.inner : Part, made on line 0+4, destroyed on line 0+8"])
        # The filter, labelled, is the Tab stop after the search, and its arrow keys choose a class.
        search = self.browser.find_element(By.ID, "search")
        search.click()
        search.send_keys(Keys.TAB)
        chosen = self.browser.switch_to.active_element
        self.assertEqual(chosen.get_attribute("id"), "class-filter")
        self.assertEqual(self.browser.execute_script("return arguments[0].labels[0].textContent.trim()", chosen),
                         "Objects of every classHolderPart")
        chosen.send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN)
        self.assertEqual(chosen.get_attribute("value"), "Part")
        self.assertEqual(self.lane_labels(), [
            "#2 holder.inner : Part, made on line 0+2, destroyed on line 0+10",
            "#4 copy.inner : Part, made on line 0+4, destroyed on line 0+8"])
        chosen.send_keys(Keys.ARROW_UP)
        self.assertEqual([label.split(",")[0] for label in self.lane_labels()],
                         ["#1 holder : Holder", "#3 copy : Holder"])
        self.screenshot("classes")

    def lane_lefts(self):
        """Each lane mark's object number and its left edge, in pixels from the trace's left."""
        return self.browser.execute_script(
            "const left = document.getElementById('trace').getBoundingClientRect().left;"
            "return Object.fromEntries([...document.querySelectorAll('#trace .lane')].map((mark) =>"
            " [mark.dataset.object, Math.round(mark.getBoundingClientRect().left - left)]));")

    def drawn_at(self, left, row):
        """Whether the canvas holds paint in the middle of the lane whose mark starts at `left`, on the row."""
        return self.browser.execute_script(
            "const [left, at] = arguments;"
            "const row = document.querySelector('#trace .row[data-row=\"' + at + '\"]').getBoundingClientRect();"
            "const canvas = document.querySelector('#trace canvas');"
            "const box = canvas.getBoundingClientRect();"
            "const ratio = canvas.width / box.width;"
            "const x = document.getElementById('trace').getBoundingClientRect().left + left + 10;"
            "return canvas.getContext('2d').getImageData(Math.round((x - box.left) * ratio),"
            " Math.round((row.top + row.height / 2 - box.top) * ratio), 1, 1).data[3] > 0;", left, row)

    def test_a_class_left_out_leaves_no_gap_among_the_lanes(self):
        page = make_page("member-and-base-lanes", ARGUMENTS.member_and_base)
        # Row 4 (line 0+4): the four objects alive, in lanes of their own.
        self.open_page(page, "#line=0+4")
        every = self.lane_lefts()
        first = every["1"]
        self.assertEqual(every, {"1": first, "2": first + 20, "3": first + 40, "4": first + 60})
        chosen = Select(self.browser.find_element(By.ID, "class-filter"))
        chosen.select_by_value("Part")
        # holder.inner and copy.inner, in the first two lanes side by side; their bars drawn there on row 4 (line
        # 0+5), and nothing where copy.inner's lane was.
        self.assertEqual(self.lane_lefts(), {"2": first, "4": first + 20})
        self.assertEqual(self.browser.execute_script("return location.hash"), "#line=0+4&class=Part")
        self.assertTrue(self.drawn_at(first, 4))
        self.assertTrue(self.drawn_at(first + 20, 4))
        self.assertFalse(self.drawn_at(first + 60, 4))
        # The keys reach each shown object, in lane order and round again, and no object of the class left out.
        trace = self.browser.find_element(By.ID, "trace-rows")
        said = self.browser.find_element(By.ID, "search-said")
        reached = []
        for _ in range(3):
            trace.send_keys(Keys.ARROW_RIGHT)
            reached.append(said.text)
            pointed = self.browser.find_elements(By.CSS_SELECTOR, "#trace .lane.pointed")
            self.assertEqual([mark.get_attribute("data-object") for mark in pointed], [reached[-1][1]])
        self.assertEqual(reached, ["#2 holder.inner: Enter selects it", "#4 copy.inner: Enter selects it",
                                   "#2 holder.inner: Enter selects it"])
        trace.send_keys(Keys.ENTER)
        self.assertEqual(self.browser.execute_script("return location.hash"), "#object=2&class=Part")
        # A link keeps the class shown.
        self.open_page(page, "#line=0+4&class=Holder")
        chosen = Select(self.browser.find_element(By.ID, "class-filter"))
        self.assertEqual(chosen.first_selected_option.get_attribute("value"), "Holder")
        self.assertEqual(self.lane_lefts(), {"1": first, "3": first + 20})
        # Every class again: every lane where it was.
        chosen.select_by_value("")
        self.assertEqual(self.lane_lefts(), every)
        self.assertEqual(self.browser.execute_script("return location.hash"), "#line=0+4")
        self.screenshot("classes-packed")

    def test_a_disagreement_of_the_trace_and_the_calls_is_marked_at_its_row(self):
        page = make_page("witnesses", ARGUMENTS.witnesses)
        self.open_page(page, "#line=1+1")
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "header p.disagreed").text,
                         "\u2691 3 disagreements between the printed trace and the calls of the special members, "
                         "the first on line 1+1.")
        marked = self.browser.find_elements(By.CSS_SELECTOR, "#trace .row.x-disagreed")
        self.assertEqual([row.get_attribute("data-row") for row in marked], ["1", "2", "3"])
        # The trace's own warnings stay beside them: the count of line 3 and the object made over another there.
        # Line 2's count agrees: the copy that printed nothing is alive, born at its call row.
        self.assertEqual([row.find_element(By.CSS_SELECTOR, ".flags").text for row in marked],
                         ["\u2691", "\u2691", "\u26a0\u2691"])
        # The copy that printed nothing: a call row between lines 1 and 2, selected by its link.
        call = marked[0]
        self.assertEqual(call.get_attribute("aria-selected"), "true")
        self.assertEqual(call.find_element(By.CSS_SELECTOR, ".tag").text, "call")
        self.assertEqual(call.find_element(By.CSS_SELECTOR, ".lno").text, "")
        self.assertRegex(call.find_element(By.CSS_SELECTOR, ".text").text,
                         r"^copy #2 CWayPoint 0x[0-9a-f]+ from #1 at witnesses\.cpp:45 copied$")
        self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, "#details p.disagreement").text,
                         r"^\u2691 the call copy CWayPoint 0x[0-9a-f]+ at witnesses\.cpp:45 printed no trace line")
        self.assertEqual([text.strip() for text in self.texts(".src.innermost .code")], ["CWayPoint copied(first);"])
        # A line that says another kind than its call: both statements named.
        self.open_page(page, "#line=2")
        self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, "#details p.disagreement").text,
                         r"^\u2691 line 2 of the output, written at witnesses\.cpp:23, says copy, but its call was "
                         r"move CWayPoint 0x[0-9a-f]+ at witnesses\.cpp:46$")
        self.screenshot("disagreements")

    def test_a_member_function_called_on_a_dead_object_is_marked_at_its_row(self):
        # A class that prints nothing: the call is a row of its own. A function that writes a line: that line.
        for program, function, called, local, row, tag, text in [
                ("dead_member", "Tally::where", "gone.where();", "return sameTally(local);", "0+6", "call",
                 r"Tally::where\(\) called at dead_member\.cpp:%d on 0x[0-9a-f]+"),
                ("dead_print", "Lamp::shine", "gone.shine();", "return sameLamp(local);", "3", "",
                 r"shining at 0x[0-9a-f]+")]:
            with self.subTest(program=program):
                said = []
                page = make_page(program, getattr(ARGUMENTS, program), said=said)
                call = line_of(program, called)
                warning = (r"%s\(\) called at %s\.cpp:%d on 0x[0-9a-f]+, the address of a dead %s, destroyed at "
                           r"%s\.cpp:%d" % (function, program, call, function.split("::")[0], program,
                                            line_of(program, local) + 1))
                # The page's run warns as --events does.
                self.assertRegex(said[0], r"(^|\n)waypoint-explore: warning: %s\n" % warning)
                # The keys reach the mark as any row: a step down from the row before it.
                self.open_page(page)
                marked = self.browser.find_elements(By.CSS_SELECTOR, "#trace .row.x-dead")
                self.assertEqual(len(marked), 1)
                self.assertEqual(marked[0].find_element(By.CSS_SELECTOR, ".flags").text, "\u2715")
                before = int(marked[0].get_attribute("data-row")) - 1
                before_row = self.browser.find_element(By.CSS_SELECTOR, '#trace .row[data-row="%d"]' % before)
                before_row.find_element(By.CSS_SELECTOR, ".text").click()
                self.browser.find_element(By.ID, "trace-rows").send_keys(Keys.ARROW_DOWN)
                self.assertEqual(self.browser.execute_script("return location.hash"), "#line=" + row)
                chosen = self.browser.find_element(By.CSS_SELECTOR, "#trace .row.x-row")
                self.assertIn("x-dead", chosen.get_attribute("class").split())
                self.assertEqual(chosen.find_element(By.CSS_SELECTOR, ".tag").text, tag)
                self.assertRegex(chosen.find_element(By.CSS_SELECTOR, ".text").text, "^%s$" % (
                    text % call if "%d" in text else text))
                self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, "#details p.dead-address").text,
                                 "^\u2715 %s$" % warning)
                # The statement that made the call is marked in the sources.
                self.assertTrue(any(code.strip().endswith(called) for code in self.texts(".src.in-chain .code")),
                                self.texts(".src.in-chain .code"))
                self.screenshot("dead-call-" + program)

    def test_the_rows_of_a_crash_say_what_struck_where_and_what_was_alive(self):
        page = make_page("crash_alive", ARGUMENTS.crash_alive, status=1)
        struck, fill, kept = (line_of("crash_alive", text) for text in ("std::raise(signal);", "poke(signal);",
                                                                          "Keeper kept;"))
        main = line_of("crash_alive", "fill(SIGSEGV);")
        # Each row of the crash, what it says, and the statements its details name, outermost first.
        for row, text, said, links in [
                ("0+3", r"crash SIGSEGV at crash_alive\.cpp:%d in poke\(int\)" % struck, "Struck by SIGSEGV in ",
                 ["crash_alive.cpp:%d fill(SIGSEGV);" % main, "crash_alive.cpp:%d poke(signal);" % fill,
                  "crash_alive.cpp:%d std::raise(signal);" % struck]),
                ("0+4", r"called from crash_alive\.cpp:%d in fill\(int\)" % fill, "Called from ",
                 ["crash_alive.cpp:%d fill(SIGSEGV);" % main, "crash_alive.cpp:%d poke(signal);" % fill]),
                ("0+6", r"alive at the crash #1 Keeper 0x[0-9a-f]+ made at crash_alive\.cpp:%d kept" % kept,
                 "Made at ", ["crash_alive.cpp:%d Keeper kept;" % kept])]:
            with self.subTest(row=row):
                self.open_page(page, "#line=" + row)
                chosen = self.browser.find_element(By.CSS_SELECTOR, "#trace .row.x-row")
                self.assertEqual(chosen.find_element(By.CSS_SELECTOR, ".tag").text, "crash")
                self.assertRegex(chosen.find_element(By.CSS_SELECTOR, ".text").text.strip(), "^%s$" % text)
                self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#details p.origin").text,
                                 "From the crash: its frames and the objects alive at it")
                self.assertTrue(self.browser.find_element(By.CSS_SELECTOR, "#details p.chain").text.startswith(said))
                self.assertEqual(self.texts("#details .source-link"), links)
                self.assertEqual([code.strip() for code in self.texts(".src.innermost .code")],
                                 [links[-1].split(" ", 1)[1]])
                # Nothing that the row contradicts.
                shown = self.browser.find_element(By.ID, "details").text
                self.assertNotIn("no statement of the program's own", shown)
                self.assertNotIn("a call that no line", shown)
                # "Alive here" holds the crash's frames, innermost first, each with its objects.
                places = [(place.find_element(By.TAG_NAME, "h4").text,
                           [name.text for name in place.find_elements(By.CSS_SELECTOR, "li.object .name")])
                          for place in self.browser.find_elements(By.CSS_SELECTOR, "#details .here .place")]
                self.assertEqual(places,
                                 [("Frame poke(int) at crash_alive.cpp:%d" % struck, []),
                                  ("Called from frame fill(int) at crash_alive.cpp:%d" % fill, ["inner"]),
                                  ("Called from frame main() at crash_alive.cpp:%d" % main, ["kept"])])
        # The object alive at the crash: its row names it, and leads to its lane.
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#details p.happened").text,
                         "Here: #1 kept alive at the crash, which cut its life short: no leak")
        self.assertEqual(self.texts("table.alive tr.on-line td:first-child"), ["#1 kept"])
        self.screenshot("crash-alive")
        self.browser.find_element(By.CSS_SELECTOR, "#details p.happened a").click()
        self.assertEqual(self.browser.execute_script("return location.hash"), "#object=1")
        # Its details and its lane tell it alive at the crash, not a leak.
        told = self.browser.find_element(By.ID, "details").text
        self.assertIn("Alive at the crash, which ended its life: no leak.", told)
        self.assertNotIn("never destroyed", told.lower())
        self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, ".lane-marks .lane.chosen").get_attribute(
            "aria-label"), r", alive at the crash$")
        # The header counts the calls, not the crash's rows; the ending says there was no line to stop after.
        self.assertRegex(self.browser.find_element(By.ID, "ending").text,
                         r"\. 0 lines, 2 calls that no line shows, 2 objects, 2 alive at the crash\.")
        self.open_page(page, "#line=0+8")
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#details h2").text,
                         "Where it stopped: the program wrote no line")

    def test_a_trace_beside_a_class_that_prints_nothing_draws_the_objects_of_both(self):
        page = make_page("both-sources", ARGUMENTS.both_sources)
        self.open_page(page, "#line=1+2")
        # The trace's waypoint, the leg that printed nothing, and the copy it holds, born at the call that made it.
        self.assertEqual(self.lane_labels(), [
            "#1 Eins : CWayPoint, made on line 1, destroyed on line 3",
            "#2 leg : Leg, made on line 1+1, destroyed on line 1+3",
            "#3 Eins : CWayPoint, made on line 1+2, destroyed on line 2"])
        call = self.browser.find_element(By.CSS_SELECTOR, "#trace .row[aria-selected='true']")
        self.assertEqual(call.find_element(By.CSS_SELECTOR, ".tag").text, "call")
        self.assertRegex(call.find_element(By.CSS_SELECTOR, ".text").text,
                         r"^copy #3 CWayPoint 0x[0-9a-f]+ from #1 at both_sources\.cpp:32 leg\.end$")
        self.assertEqual(self.texts("#details p.happened"), ["Here: #3 Eins copied from #1 Eins"])
        # No object of unseen birth, nor a count that disagrees: no warning of the trace's, only the call's missing line.
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "header p.warned"), [])
        self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, "#details p.disagreement").text,
                         r"^\u2691 the call copy CWayPoint 0x[0-9a-f]+ at both_sources\.cpp:32 printed no trace line")
        self.screenshot("both-sources")

    def alive_here(self):
        """What "Alive here" shows, by where they live: each place's title, with its objects' names, classes and
        members, and what it says of when they were read."""
        shown = []
        for place in self.browser.find_elements(By.CSS_SELECTOR, "#details .here .place"):
            objects = []
            for item in place.find_elements(By.CSS_SELECTOR, "li.object"):
                members = {row.find_element(By.TAG_NAME, "th").text: row.find_element(By.TAG_NAME, "td").text
                           for row in item.find_elements(By.CSS_SELECTOR, "table.members tr")}
                objects.append((item.find_element(By.CSS_SELECTOR, ".name").text,
                                item.find_element(By.CSS_SELECTOR, ".class").text,
                                item.find_element(By.CSS_SELECTOR, ".as-of").text, members))
            shown.append((place.find_element(By.TAG_NAME, "h4").text, objects))
        return shown

    def test_alive_here_shows_a_copy_in_the_callees_frame_and_the_stack_unwound(self):
        if ARGUMENTS.values_printed == "no":
            self.skipTest("the printers gdb loads are libstdc++'s: libc++'s strings and vectors show as raw members")
        page = make_page("alive_values", ARGUMENTS.alive_values)
        kept = {"text_": '"kept in main"', "marks_": "std::vector of length 3, capacity 3 = {1, 2, 3}"}
        # Line 2 is written inside read(): the copy of kept is read's parameter, in read's frame, main's below it.
        # Each value says when it was read: kept's at the copy's call row, the copy's once read() had begun.
        self.open_page(page, "#line=2")
        self.assertEqual(self.alive_here(), [
            ("Frame read(Note) at alive_values.cpp:26", [("passed", "Note", "Its members as read before line 2:", kept)]),
            ("Called from frame main() at alive_values.cpp:33",
             [("kept", "Note", "Its members as read before line 1+1:", kept)])])
        # The next row, the copy's destruction, is back in main: read's frame and its copy are gone.
        self.browser.find_element(By.ID, "trace-rows").send_keys(Keys.ARROW_DOWN)
        self.assertEqual(self.browser.execute_script("return location.hash"), "#line=2+1")
        # A call row names its statement only: its frames are those its objects live in.
        self.assertEqual(self.alive_here(), [
            ("Frame main()", [("kept", "Note", "Its members as read before line 1+1:", kept)])])
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#details .here > p.note").text,
                         "This call, at alive_values.cpp:33, names its statement only: the frames below are those "
                         "its objects live in.")
        # On the heap, a vector of 10^5 elements is cut, and says how many more it holds.
        self.open_page(page, "#line=4")
        places = self.alive_here()
        self.assertEqual([title for title, _ in places], ["Frame main() at alive_values.cpp:36", "The heap"])
        name, _, as_of, members = places[1][1][0]
        self.assertEqual(name, "new at alive_values.cpp:35")
        # Its constructor had not returned at the last stop before this line: its value is the next stop's.
        self.assertEqual(as_of, "Not read yet here; its members as first read, before line 4+1:")
        self.assertEqual(members["text_"], '"on the heap"')
        self.assertRegex(members["marks_"],
                         r"^std::vector of length 100000, capacity 100000 = \{7, 7, 7, 7, 7, 7, 7, 7, 7, 7\.\.\.\} "
                         "\u2026 99990 more elements$")
        self.screenshot("alive-here")

    def test_an_empty_run_shows_an_empty_page_that_says_so(self):
        page = make_page("empty", shutil.which("true"))
        self.open_page(page)
        self.assertEqual(page_data(page)["rows"]["count"], 0)
        self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, "#trace .empty").text,
                         r"^The program wrote no line: there is nothing to step through\. true exited with 0\.$")
        self.assertRegex(self.browser.find_element(By.ID, "ending").text, r"^true exited with 0\. 0 lines, ")
        self.browser.find_element(By.TAG_NAME, "body").send_keys(Keys.ARROW_DOWN, "j")
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "#trace .row"), [])
        self.assertIn("the program wrote no line", self.browser.find_element(By.ID, "details").text)

    def test_a_long_line_is_shown_cut_with_its_length_and_opens_whole(self):
        page = make_page("long-line", ARGUMENTS.edges, "long-line")
        self.open_page(page, "#line=2")
        row = self.browser.find_element(By.CSS_SELECTOR, '#trace .row[data-line="2"]')
        self.assertRegex(row.text, r"long: x+ \u2026 \(1,000,000 characters: select the line to see it whole\)$")
        self.assertLess(len(row.text), 3000)
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, '#trace .row[data-line="3"] .text').text,
                         "after the long line")
        shown = self.browser.find_element(By.CSS_SELECTOR, "#details pre.line-text")
        self.assertLess(len(shown.text), 3000)
        shown.find_element(By.CSS_SELECTOR, "button.open-whole").click()
        self.assertEqual(self.browser.execute_script(
            "return document.querySelector('#details pre.line-text').textContent"), "long: " + "x" * 999994)

    def test_an_object_with_a_life_of_ten_thousand_entries_shows_it_whole(self):
        page = make_page("long-life", ARGUMENTS.edges, "long-life")
        self.open_page(page, "#object=1")
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#details h3").text, "Its life: 10002 entries")
        life = self.browser.find_element(By.CSS_SELECTOR, "#details ul.life")
        while self.browser.find_elements(By.CSS_SELECTOR, "#details button.more:not([hidden])"):
            self.browser.execute_script("document.querySelector('#details button.more').click()")
        entries = self.browser.execute_script(
            "return [...document.querySelectorAll('#details ul.life li')].map((item) => item.textContent)")
        self.assertEqual(len(entries), 10002)
        self.assertEqual(entries[0], "line 1: made from a name and coordinates")
        self.assertEqual(entries[1], "line 3: assigned from #2 Zwei, now named Zwei")
        self.assertEqual(entries[-2], "line 10002: assigned from #2 Zwei")
        self.assertEqual(entries[-1], "line 10004: destroyed")
        self.assertIsNotNone(life)
        # A jump to its last line, far below the first window.
        self.browser.get("file://" + page + "#line=10004")
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#trace .row.x-row .lno").text, "10004")
        self.assertLess(len(self.browser.find_elements(By.CSS_SELECTOR, "#trace .row")), 200)

    def test_a_run_that_was_stopped_says_so_at_the_top_and_at_its_line(self):
        for name, program, arguments, options, said, line in [
                ("crash", ARGUMENTS.crashes, (), (), r"crashes was ended by SIGSEGV at crashes\.cpp:\d+", 2),
                ("line-bound", ARGUMENTS.busy, (), ("--max-lines", "50"), r"busy was stopped after 50 lines", 50),
                ("timeout", ARGUMENTS.echoes, ("waiting",), ("--timeout", "1"),
                 r"echoes did not end and was stopped after the timeout", 1)]:
            with self.subTest(name=name):
                page = make_page(name, program, *arguments, options=options, status=1)
                self.open_page(page)
                self.assertRegex(self.browser.find_element(By.ID, "ending").text, "^" + said)
                self.assertIn("trouble", self.browser.find_element(By.ID, "ending").get_attribute("class").split())
                self.browser.find_element(By.CSS_SELECTOR, "#ending a").click()
                self.assertEqual(self.browser.execute_script("return location.hash"), "#line=%d+1" % line)
                ending = self.browser.find_element(By.CSS_SELECTOR, "#trace .row.ending-row")
                self.assertEqual(ending.find_element(By.CSS_SELECTOR, ".tag").text, "end")
                self.assertRegex(ending.find_element(By.CSS_SELECTOR, ".text").text, "^\u25a0 " + said)
                self.assertEqual(ending.get_attribute("aria-selected"), "true")
                self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#details h2").text,
                                 "Where it stopped, after line %d of %d" % (line, line))
                self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, "#details p.chain").text,
                                 r"^Stopped in .*\.cpp:\d+")
                self.screenshot("stopped-" + name)


def main():
    global ARGUMENTS, FOLDER
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("explore", "demo", "demo_source", "unflushed", "many", "sources", "source_root", "kinds", "bad_bytes",
                 "forks", "crashes", "busy", "echoes", "edges", "streams", "member_and_base", "witnesses", "alive_values",
                 "dead_member", "dead_print", "crash_alive", "both_sources", "chromium", "chromedriver"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--values_printed", choices=("yes", "no"), default="yes",
                        help="whether gdb's printers show the programs' strings and vectors as their elements")
    ARGUMENTS, rest = parser.parse_known_args()
    with tempfile.TemporaryDirectory(prefix="waypoint-browser-") as folder:
        FOLDER = folder
        result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    if any(isinstance(test, PageTest) for test, _ in result.failures + result.errors):
        print("\nThe demo's page differs from the lesson's: that is expected after a change to myCode/.\n"
              "The tools' tests do not depend on myCode/: run them with ctest -L tools.", file=sys.stderr)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
