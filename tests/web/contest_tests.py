#!/usr/bin/env python3
"""The contest's whole road in real headless Chromium: the game played from the contest server
that serves it (volkarin-contest serve on 127.0.0.1, a database and a port of its own), the entry
made through the name dialog and the contest page's own button in the tab the game opens, and
the name found on the level's ranking page. And the same site put on another web server, where
a contest-server.txt beside the page is the only way the game learns where to post.

  contest_tests.py --list                 the test names, one a line
  contest_tests.py NAME [NAME...]         runs those tests

Environment: as browser_tests.py, and VOLKARIN_CONTEST_EXE (the volkarin-contest program).
Exits 77 (skipped) when the site or the server has not been built.
"""

import contextlib
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import browser_tests  # noqa: E402
from browser_tests import CONTEST, START, TODAY, BrowserCase  # noqa: E402
from webharness.chromium import CdpError  # noqa: E402
from webharness.page import PageError  # noqa: E402
from webharness.processes import stop_process  # noqa: E402
from webharness.server import SiteServer  # noqa: E402

CONTEST_EXE = os.environ.get("VOLKARIN_CONTEST_EXE", "")

# What the game says when it has no address to post to, as the desktop says it.
NO_ADDRESS_TEXT = "スコアコンテストの応募先が設定されていません。"
# A name outside ASCII: its Shift_JIS bytes go through the page, the post and the store.
NAME = "やまだ"


class ContestServer:
    """volkarin-contest serve on 127.0.0.1 with a database of its own in `work`, on the port the
    system gives it (read from its first line); stopped with SIGTERM and waited for."""

    def __init__(self, work, site, options=(), folder=None, listen="127.0.0.1:0"):
        """`options` go on serve's command line; `folder`: the one of a server stopped before,
        whose store this one continues; `listen`: its address (that server's, for the same
        origin and so the same saved games in the browser)."""
        self.dir = folder or tempfile.mkdtemp(prefix="contest-server-", dir=work)
        self.db = os.path.join(self.dir, "contest.sqlite")
        self.log_path = os.path.join(self.dir, "stderr.log")
        self.log = open(self.log_path, "ab")
        self.lines = []
        self.cond = threading.Condition()
        args = [CONTEST_EXE, "serve", "--db", self.db, "--listen", listen] + list(options)
        if site:
            args += ["--site", site]
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.log)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        first = self.wait_line(r"listening on (http://127\.0\.0\.1:\d+)/", 30)
        if first is None:
            self.stop()
            with open(self.log_path, "rb") as f:
                raise RuntimeError("volkarin-contest did not say where it listens: %s"
                                   % f.read().decode(errors="replace"))
        self.base = first.group(1)

    def _read(self):
        for raw in self.proc.stdout:
            with self.cond:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)
            self.cond.notify_all()

    def wait_line(self, pattern, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for line in self.lines:
                    if line is None:
                        return None
                    m = re.search(pattern, line)
                    if m:
                        return m
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def url(self, path):
        return self.base + path

    def stop(self):
        """Its exit status (again when stopped before)."""
        stop_process(self.proc)
        self.reader.join(5)
        self.proc.stdout.close()
        self.log.close()
        return self.proc.returncode


def poll(tab, expression, timeout=30, what=None):
    """As Page.wait_for, through a navigation too (the tab's document may be replaced while we ask)."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = tab.eval(expression)
        except (PageError, CdpError) as e:
            last = e
        if last and not isinstance(last, Exception):
            return last
        time.sleep(0.1)
    raise PageError("waited %ss for %s; last: %r" % (timeout, what or expression, last))


CENTRE_OF = """(() => {
  const e = document.querySelector(%s);
  if (!e || e.offsetParent === null) return null;
  const r = e.getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2];
})()"""

# The ranking's rows as the page shows them: name, score per row.
RANKING_ROWS = ("[...document.querySelectorAll('tbody tr')].map(r => [...r.cells].map(c => c.innerText.trim()))")


class ContestRoad(BrowserCase):
    def setUp(self):
        super().setUp()
        self.contest = ContestServer(self.work, self.site)
        self.addCleanup(self.contest.stop)

    def contest_base(self):
        """The contest server as this case's browser reaches it."""
        return "http://%s:%s" % (self.host_name, self.contest.base.rsplit(":", 1)[1])

    def game_over(self, seed, server_base, words=None):
        """The clicks that end a game with a score (a word solved, the next lost with twenty
        misses) and what the desktop does with them and the contest button, posting to
        `server_base` under NAME; `words`: the desktop's data folder, when not the game's own."""
        word = self.reference.run(seed, [START], words=words)["steps"][0]["word"]
        solved = [START] + [tuple(k) for k in word["keys"]] + [START]
        second = self.reference.run(seed, solved, words=words)["steps"][-1]["word"]
        over = solved + [tuple(k) for k in second["miss_keys"][:20]]
        ref = self.reference.run(seed, over + [CONTEST], name=NAME, server=server_base, words=words)
        self.assertEqual(ref["steps"][-2]["phase"], 0, "the game is over before the contest")
        self.assertEqual(bool(ref["page"]), bool(server_base), "the desktop writes a contest page given an address")
        return over, ref

    def click_element(self, tab, selector):
        centre = poll(tab, CENTRE_OF % json.dumps(selector), 20, selector)
        tab.click_css(*centre)

    def type_name_and_ok(self, tab, name):
        """The contest button, the name dialog, a name committed as an input method commits it,
        and OK."""
        tab.click(*CONTEST)
        box = tab.wait_box()
        self.assertEqual(box["kind"], "name", box)
        self.click_element(tab, "#name-input")
        tab.eval("document.querySelector('#name-input').select(), true")
        tab.call("Input.insertText", {"text": name})
        self.assertEqual(tab.eval("document.querySelector('#name-input').value"), name)
        self.click_element(tab, "#name-ok")

    def enter_name(self, tab, name):
        """The contest button, a name typed into the name dialog (committed as an input method
        commits it), OK: the tab the game opens for its contest page."""
        known = {t["targetId"] for t in self.browser.targets()}
        self.type_name_and_ok(tab, name)
        opened = self.browser.wait_new_page_target(known, 20)
        return self.browser.attach(opened["targetId"])

    def pages(self):
        return {t["targetId"] for t in self.browser.targets() if t["type"] == "page"}

    def enter_here(self, tab, name):
        """The contest button, a name, OK, where the game came from the contest server itself:
        the game's own box with the server's answer and the way back, and no tab opened."""
        known = self.pages()
        self.type_name_and_ok(tab, name)
        answer = poll(tab, "(() => { const b = window.volkarin.boxes();"
                      " return b && b.kind === 'message' && b.buttons[0] === 'ゲームにもどる' && b; })()",
                      30, "the server's answer in the game's box")
        time.sleep(0.5)  # a tab the page opened would be there by now
        self.assertEqual(self.pages() - known, set(), "no second tab")
        return answer

    @staticmethod
    def form_body(page):
        """What the contest page's form posts: its hidden value, form-encoded byte for byte."""
        value = re.search(rb'NAME="oubodata" VALUE="(.*?)"><BR>', page, re.S).group(1)
        for ref, raw in ((b"&quot;", b'"'), (b"&lt;", b"<"), (b"&gt;", b">"), (b"&amp;", b"&")):
            value = value.replace(ref, raw)
        out = "oubodata="
        for b in value:
            c = chr(b)
            if c.isascii() and (c.isalnum() or c in "*-._"):
                out += c
            else:
                out += "+" if b == 0x20 else "%%%02X" % b
        return out

    def level_and_score(self, ref):
        action = re.search(rb'ACTION="([^"]+)"', ref["page"]).group(1).decode()
        level = re.search(r"/cgi-bin/vkn_([ka])_oubo\.cgi$", action).group(1)
        return level, ref["steps"][-1]["high_score_adult" if level == "a" else "high_score_kids"]

    def send_entry(self, page_tab, base):
        """Presses the contest page's データ送信 button in its own tab, as a player does, and
        returns the text of the server's answer."""
        action = poll(page_tab, "document.readyState === 'complete' && document.forms[0] && document.forms[0].action",
                      20, "the contest page's form")
        self.assertTrue(action.startswith(base + "/cgi-bin/"), action)
        self.assertIn(NAME, page_tab.text(), "the contest page shows the name")
        page_tab.call("Page.bringToFront")
        self.click_element(page_tab, "input[type=submit]")
        answer = poll(page_tab, "location.href.startsWith(%s) && document.readyState === 'complete'"
                      " && document.body.innerText" % json.dumps(action), 30, "the server's answer")
        return action, answer

    def assert_ranked(self, tab, level, score):
        """NAME with `score` on the level's ranking page, reached by its link as a player would."""
        self.click_element(tab, "a[href='/ranking/%s']" % level)
        rows = poll(tab, "location.pathname === '/ranking/%s' && document.readyState === 'complete' && %s"
                    % (level, RANKING_ROWS), 30, "the ranking's rows")
        self.assertIn([NAME, str(score)], [row[1:3] for row in rows], rows)

    def play_and_enter(self, game_url, seed, base):
        over, ref = self.game_over(seed, base)
        tab = self.browser.new_tab()
        tab.goto(game_url)
        tab.game_ready()
        self.click_all(tab, over)
        page_tab = self.enter_name(tab, NAME)
        got = bytes(poll(tab, "window.volkarin.lastContestPage && Array.from(window.volkarin.lastContestPage)",
                         20, "the contest page's bytes"))
        self.assertEqual(got, ref["page"], "the game wrote the desktop's contest page for this server")
        action, answer = self.send_entry(page_tab, base)
        self.assertIn("応募を受け付けました", answer)
        self.assertIn(NAME, answer)
        level = re.search(r"/cgi-bin/vkn_([ka])_oubo\.cgi$", action).group(1)
        score = ref["steps"][-1]["high_score_adult" if level == "a" else "high_score_kids"]
        self.assertGreater(score, 0)
        self.assertIn(str(score), answer)
        self.assert_ranked(page_tab, level, score)
        return tab, page_tab

    def test_entry_reaches_the_ranking_of_the_server_that_serves_the_game(self):
        # No address given anywhere: the game asks /play/contest-server.txt of the server it came
        # from. The front page's link is how a pupil gets to the game.
        seed = 3434
        base = self.contest_base()
        front = self.browser.new_tab()
        front.goto(base + "/")
        self.click_element(front, "a[href='/play/']")
        poll(front, "location.pathname === '/play/' && typeof window.volkarin === 'object'", 30, "the game at /play/")
        front.game_ready()
        front.close()
        # The game posts the entry itself, the bytes its contest page would post, to the same
        # script; the answer is its rank, in its own box.
        over, ref = self.game_over(seed, base)
        tab = self.browser.new_tab()
        tab.goto(base + "/play/?seed=%d&today=%s&ticks=0" % (seed, TODAY))
        tab.game_ready()
        self.click_all(tab, over)
        box = self.enter_here(tab, NAME)
        level, score = self.level_and_score(ref)
        self.assertEqual(box["text"], "%s 1位／1人" % ("こどもの部" if level == "k" else "おとなの部"))
        self.assertEqual(tab.eval("window.volkarin.lastEntryBody"), self.form_body(ref["page"]))
        self.assertIsNone(tab.eval("window.volkarin.lastContestPage || null"), "no contest page was made")
        tab.click_box_button("ゲームにもどる")
        tab.idle()
        self.assertIsNone(tab.boxes())
        ranking = self.browser.new_tab()
        ranking.goto(base + "/ranking/" + level)
        rows = poll(ranking, "document.readyState === 'complete' && %s" % RANKING_ROWS, 30, "the ranking's rows")
        self.assertIn([NAME, str(score)], [row[1:3] for row in rows], rows)
        # The same name again with no better score: the refusal's sentence, in the same box.
        again = self.enter_here(tab, NAME)
        self.assertIn("同じか、より高いスコア", again["text"])

    def test_name_box_refuses_a_sixth_character_and_keeps_a_long_commit_marked(self):
        seed = 5300
        base = self.contest_base()
        over, _ = self.game_over(seed, base)
        tab = self.browser.new_tab()
        tab.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        tab.goto(base + "/play/?seed=%d&today=%s&ticks=0" % (seed, TODAY))
        tab.game_ready()
        self.click_all(tab, over)
        tab.click(*CONTEST)
        self.assertEqual(tab.wait_box()["kind"], "name")
        state = ("(() => { const i = document.querySelector('#name-input'), l = document.querySelector('#name-left');"
                 " return [i.value, l.textContent, l.classList.contains('warn'), i.hasAttribute('aria-invalid'),"
                 " document.querySelector('#name-ok').disabled]; })()")
        self.assertEqual(tab.eval("document.querySelector('label[for=name-input]').textContent"), "なまえ（5もじまで）")
        self.click_element(tab, "#name-input")
        tab.eval("document.querySelector('#name-input').value = '', document.querySelector('#name-input')"
                 ".dispatchEvent(new InputEvent('input', {inputType: 'deleteContentBackward'})), true")
        self.assertEqual(tab.eval(state), ["", "のこり 5もじ", False, False, False])
        # Typed one at a time: the sixth is refused, and the box says so where the child looks.
        for kana in "さとうはなこ":
            tab.call("Input.insertText", {"text": kana})
        self.assertEqual(tab.eval(state), ["さとうはな", "5もじまでです", True, False, False])
        # An input method's commit of six: kept whole, marked, OK closed until it is shortened.
        tab.eval("document.querySelector('#name-input').select(), true")
        tab.call("Input.imeSetComposition", {"text": "さとうはなこ", "selectionStart": 6, "selectionEnd": 6})
        tab.call("Input.insertText", {"text": "さとうはなこ"})
        self.assertEqual(tab.eval(state), ["さとうはなこ", "ながすぎます。あと 1もじ けしてね", True, True, True])
        tab.key("Backspace", vk=8)
        self.assertEqual(tab.eval(state), ["さとうはな", "のこり 0もじ", False, False, False])
        # Every button of the dialog is one a finger can press.
        heights = tab.eval("[...document.querySelectorAll('dialog[open] button')]"
                           ".map(b => b.getBoundingClientRect().height)")
        self.assertTrue(heights and min(heights) >= 44, heights)

    def test_refusals_in_the_games_box(self):
        rows = [
            ("a period closed", ["--closes", "2020-01-31T18:00:00+09:00"], 1, "受付期間外です"),
            ("one name's limit", ["--per-name", "1"], 2, "応募が多すぎます"),
        ]
        for n, (what, options, entries, says) in enumerate(rows):
            with self.subTest(what):
                contest = ContestServer(self.work, self.site, options)
                self.addCleanup(contest.stop)
                base = "http://%s:%s" % (self.host_name, contest.base.rsplit(":", 1)[1])
                seed = 5100 + n
                over, _ = self.game_over(seed, base)
                tab = self.browser.new_tab()
                tab.goto(base + "/play/?seed=%d&today=%s&ticks=0" % (seed, TODAY))
                tab.game_ready()
                self.click_all(tab, over)
                for _ in range(entries):
                    box = self.enter_here(tab, NAME)
                    tab.click_box_button("ゲームにもどる")
                    tab.idle()
                self.assertIn(says, box["text"])
                tab.close()


    def test_site_on_another_web_server(self):
        # The same site copied to a plain web server (the test's own), with or without the small
        # file an organiser writes beside its page.
        rows = {
            "no contest-server.txt": None,
            "an address the game refuses": "ftp://127.0.0.1/\n",
            "contest-server.txt naming the contest server": self.contest.base + "\n",
        }
        for n, (what, address_file) in enumerate(rows.items()):
            with self.subTest(what):
                site = os.path.join(self.work, "site-%d" % n)
                shutil.copytree(self.site, site)
                if address_file is not None:
                    with open(os.path.join(site, "contest-server.txt"), "w", encoding="utf-8") as f:
                        f.write(address_file)
                server = SiteServer(site)
                self.addCleanup(server.stop)
                seed = 4500 + n
                game = server.url("/") + "?seed=%d&today=%s&ticks=0" % (seed, TODAY)
                if address_file == self.contest.base + "\n":
                    self.play_and_enter(game, seed, self.contest.base)
                    continue
                over, ref = self.game_over(seed, None)
                self.assertIn("box " + NO_ADDRESS_TEXT, ref["log"], "the desktop says so without an address")
                tab = self.browser.new_tab()
                tab.goto(game)
                tab.game_ready()
                self.click_all(tab, over)
                tab.click(*CONTEST)
                box = tab.wait_box()
                self.assertEqual((box["kind"], box["text"]), ("message", NO_ADDRESS_TEXT))
                self.assertIsNone(tab.eval("window.volkarin.lastContestPage || null"))
                tab.click_box_button(box["buttons"][0])
                tab.idle()
                self.assertIsNone(tab.boxes())
                tab.close()


class ContestRoadByName(ContestRoad):
    """The same road as a class takes it: the server reached by a name that is not this machine's
    loopback (plain http, so no secure context), the address the game posts to made from it."""
    host_name = "class.test"
    only = {"test_entry_reaches_the_ranking_of_the_server_that_serves_the_game"}


# A teacher's word list as pasted from a spreadsheet: its second line has a full-width space (what
# an input method types) where the tab should be, so the list is refused at that line.
PASTED_WORDS = "くるま\t車\nふね\u3000船\nひこうき\t飛行機\n"
MENDED_LINE = "ふね\t船"
PASSWORD = "k7#pQ2xZ-ok"
# The button of a teachers' page's own form (the header's sign-out form is an inline one).
FORM_BUTTON = "form[method=post]:not(.inline) button"

# The problems the teachers' class form lists beside itself.
FORM_PROBLEMS = "[...document.querySelectorAll('.problems li')].map(e => e.innerText.trim())"
# The teacher's class page's ranking rows: rank, name, score.
TEACHER_ROWS = ("[...document.querySelectorAll('tbody tr')]"
                ".map(r => [...r.cells].slice(0, 3).map(c => c.innerText.trim()))")


class SchoolRoad(ContestRoad):
    """A school's server as its people use it: the administrator's `teacher add`, the teacher in
    a browser from the one-time address to a class made from a pasted list, the class's
    projector page, and a pupil on another device entering a score through the game at
    /c/CODE/play/, which lands on that class's ranking only."""
    only = {"test_a_teacher_makes_a_class_and_a_pupil_enters_on_its_ranking_only"}

    def teacher_add(self, login, name):
        done = subprocess.run([CONTEST_EXE, "teacher", "add", login, "--name", name, "--db", self.contest.db,
                               "--url", self.contest.base], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        said = done.stdout.decode()
        found = re.findall(r"\S+/teacher/setup/\S+", said)
        self.assertEqual(len(found), 1, said)
        self.assertTrue(found[0].startswith(self.contest.base + "/teacher/setup/"), said)
        return found[0]

    def teacher_tab(self):
        """A tab of a browser set to Japanese, the size of a school laptop's screen."""
        tab = self.browser.new_tab(viewport=(1366, 768))
        agent = self.browser.conn.call("Browser.getVersion")["userAgent"]
        tab.call("Emulation.setUserAgentOverride", {"userAgent": agent, "acceptLanguage": "ja"})
        return tab

    def submit(self, tab, values, button):
        """Types `values` into the page's own form and sends it with its own button: a real
        form post, with what a browser sends (Origin, Sec-Fetch-Site, the SameSite cookie)."""
        tab.eval("".join("document.querySelector(%s).value = %s;" % (json.dumps(k), json.dumps(v))
                         for k, v in values.items()) + "0")
        self.follow(tab, button)

    def follow(self, tab, selector):
        """Clicks a link or button and waits for the page it leads to."""
        since = self.browser.conn.event_count()
        tab.eval("document.querySelector(%s).click(); 0" % json.dumps(selector))
        self.browser.conn.wait_event("Page.loadEventFired", tab.session, since=since)

    def ranking(self, path):
        with urllib.request.urlopen(self.contest.url(path), timeout=30) as r:
            return [[row["rank"], row["name"], row["score"]] for row in json.load(r)]

    def classes_in_store(self):
        with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % self.contest.db, uri=True)) as db:
            return [r[0] for r in db.execute("SELECT title FROM classes ORDER BY title")]

    def test_a_teacher_makes_a_class_and_a_pupil_enters_on_its_ranking_only(self):
        setup = self.teacher_add("tanaka", "田中先生")
        teacher = self.teacher_tab()
        teacher.goto(setup)
        self.shot(teacher, "school-setup", keep=True)
        self.submit(teacher, {"#password": PASSWORD, "#again": PASSWORD}, FORM_BUTTON)
        self.assertEqual(teacher.eval("location.pathname"), "/teacher/", "set and signed in")
        self.assertIn("わたしのクラス", teacher.text())
        # Out, and in again through the sign-in form, as every later day starts.
        self.follow(teacher, "header form button")
        self.assertTrue(teacher.eval("!!document.querySelector('#login')"), "signed out")
        self.shot(teacher, "school-sign-in", keep=True)
        self.submit(teacher, {"#login": "tanaka", "#password": PASSWORD}, FORM_BUTTON)
        self.assertIn("田中先生", teacher.text())
        self.shot(teacher, "school-classes-none", keep=True)

        # The list pasted into the text area; the form refuses it at its bad line and keeps nothing.
        self.follow(teacher, "a[href='/teacher/classes/new']")
        teacher.eval("document.querySelector('#title').value = '3年2組 のりもの';"
                     " document.querySelector('#level').value = 'a'; document.querySelector('#words').focus(); 0")
        teacher.call("Input.insertText", {"text": PASTED_WORDS})
        self.follow(teacher, FORM_BUTTON)
        problems = teacher.eval(FORM_PROBLEMS)
        self.assertEqual(len(problems), 1, problems)
        self.assertRegex(problems[0], r"^ことば:2: .*タブで区切って")
        self.assertIn("保存していません", teacher.text())
        self.assertEqual(self.classes_in_store(), [], "nothing saved")
        self.shot(teacher, "school-class-form-refused", keep=True)
        # The line mended where it stands in the text the form gave back.
        kept = teacher.eval("document.querySelector('#words').value")
        self.assertEqual(kept, PASTED_WORDS, "the list is given back as it was pasted")
        start = kept.index("ふね")
        teacher.eval("(() => { const w = document.querySelector('#words'); w.focus();"
                     " w.setSelectionRange(%d, %d); return 0; })()" % (start, kept.index("\n", start)))
        teacher.call("Input.insertText", {"text": MENDED_LINE})
        self.follow(teacher, FORM_BUTTON)
        self.assertRegex(teacher.eval("location.pathname"), r"^/teacher/c/[^/]+/$")
        code = teacher.eval("document.querySelector('.code').innerText.trim()")
        self.assertEqual(teacher.eval("location.pathname"), "/teacher/c/%s/" % code)
        self.assertIn("ことば: クラスのことば 3こ", teacher.text())
        play = self.contest.url("/c/%s/play/" % code)
        self.assertEqual(teacher.eval("document.querySelector('.url').innerText.trim()"), play)
        class_page = teacher.eval("location.href")
        # Another class of the same teacher, which must stay empty.
        teacher.goto(self.contest.url("/teacher/classes/new"))
        self.submit(teacher, {"#title": "3年3組"}, FORM_BUTTON)
        other = teacher.eval("document.querySelector('.code').innerText.trim()")
        self.assertNotEqual(other, code)
        self.assertEqual(self.classes_in_store(), ["3年2組 のりもの", "3年3組"])
        teacher.goto(self.contest.url("/teacher/"))
        self.shot(teacher, "school-classes", keep=True)

        # The projector page, from the class page's link: the class's code, and a QR code that
        # reads as the address of the class's game.
        teacher.goto(class_page)
        teacher.set_viewport(1024, 768)
        self.follow(teacher, "a[href='%s']" % self.contest.url("/c/%s/" % code))
        self.assertEqual(teacher.eval("location.pathname"), "/c/%s/" % code)
        shown = teacher.eval("[...document.querySelectorAll('.url')].map(e => e.innerText.trim())")
        self.assertEqual(shown, [code, play])
        assert_fits_the_projector(self, teacher)
        projector = self.shot(teacher, "school-projector", keep=True)
        self.assertEqual(read_qr(self, projector), [play])

        # A pupil's device: a browser profile of its own, the game from the class's address. The
        # desktop given the class's words as the game received them is the yardstick.
        seed = 4646
        pupil = self.browser.new_tab(context=self.browser.new_context())
        pupil.goto(play + "?seed=%d&today=%s&ticks=0" % (seed, TODAY))
        pupil.game_ready()
        listed = pupil.eval("fetch('class-words.json').then(r => r.json())")
        self.assertEqual(listed["level"], "a")
        words = os.path.join(self.work, "class-words")
        shutil.copytree(browser_tests.WORDS, words)
        for name, text in listed["files"].items():
            self.assertEqual(pupil.eval("window.volkarin.dataFile(%s)" % json.dumps(name)), text)
            with open(os.path.join(words, name), "w", encoding="utf-8", newline="") as f:
                f.write(text)
        class_base = self.contest.url("/c/%s" % code)
        over, ref = self.game_over(seed, class_base, words)
        self.click_all(pupil, over)
        box = self.enter_here(pupil, NAME)
        level, score = self.level_and_score(ref)
        self.assertEqual(level, "a", "the class's level")
        self.assertGreater(score, 0)
        self.assertEqual(box["text"], "おとなの部 1位／1人")
        self.assertEqual(pupil.eval("window.volkarin.lastEntryBody"), self.form_body(ref["page"]))

        # On that class's ranking, and on no other class's nor the server's own.
        self.assertEqual(self.ranking("/c/%s/api/ranking/a.json" % code), [[1, NAME, score]])
        for path in ("/c/%s/api/ranking/k.json" % code, "/c/%s/api/ranking/a.json" % other,
                     "/c/%s/api/ranking/k.json" % other, "/api/ranking/a.json", "/api/ranking/k.json"):
            self.assertEqual(self.ranking(path), [], path)
        teacher.set_viewport(1366, 768)
        teacher.goto(class_page)
        self.assertEqual(teacher.eval(TEACHER_ROWS), [["1", NAME, str(score)]])
        self.shot(teacher, "school-class", keep=True)
        for page in ("edit", "sheet", "delete"):
            teacher.goto(class_page + page)
            self.assertIn("3年2組 のりもの", teacher.eval("document.documentElement.outerHTML"), page)
            self.shot(teacher, "school-class-" + page, keep=True)
        teacher.goto(self.contest.url("/teacher/c/%s/" % other))
        self.assertEqual(teacher.eval(TEACHER_ROWS), [])
        self.assertEqual(self.contest.stop(), 0, "the server ends cleanly on SIGTERM")


# The kana grid of the keyboard, one column a line from the right-hand edge (あ, codes 0-4) to
# the left (ゃ, 80-84); "" for a blank cell. A kana's key is at its column and row.
GRID = ["あいうえお", "かきくけこ", "さしすせそ", "たちつてと", "なにぬねの", "はひふへほ", "まみむめも",
        "や ゆ よ", "らりるれろ", "わ  をん", "がぎぐげご", "ざじずぜぞ", "だぢづでど", "ばびぶべぼ",
        "ぱぴぷぺぽ", "ぁぃぅぇぉ", "ゃゅょっー"]


def key_of(kana):
    for c, column in enumerate(GRID):
        if kana in column:
            return (32 * (16 - c) + 16, 290 + 32 * column.index(kana) + 16)
    raise KeyError(kana)


class ClassWords(BrowserCase):
    """A class of a few words served by the contest server and played from a fresh profile."""

    def serve(self, words, folder=None, listen="127.0.0.1:0"):
        path = os.path.join(self.work, "words.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("# このしゅうの ことば\n" + "".join("%s\t%s\n" % w for w in words.items()))
        # The class at the adults' level, where a game on a fresh profile starts.
        contest = ContestServer(self.work, self.site, ["--words", path, "--level", "a"], folder=folder,
                                listen=listen)
        self.addCleanup(contest.stop)
        return contest

    def open_game(self, contest, seed):
        tab = self.browser.new_tab()
        tab.goto(contest.url("/play/?seed=%d&today=%s&ticks=0" % (seed, TODAY)))
        tab.game_ready()
        return tab

    def solve(self, tab, words):
        """Guesses the kana of every class word until the word in play is solved; its writing."""
        for kana in dict.fromkeys("".join(words)):
            tab.click(*key_of(kana))
            tab.idle()
            shown = tab.eval("(() => { const w = document.getElementById('writing');"
                             " return w && !w.hidden && w.textContent; })()")
            if shown:
                return shown
        self.fail("no class word was solved with the kana of all of them; boxes: %r, writing: %r"
                  % (tab.boxes(), tab.eval("document.getElementById('writing').outerHTML")))

    def test_only_the_class_words_are_dealt_at_its_level_each_with_its_writing(self):
        words = {"くるま": "車", "でんしゃ": "電車", "ばす": "バス"}
        contest = self.serve(words)
        tab = self.open_game(contest, 6100)
        self.assertEqual(tab.eval("window.volkarin.dataFile('questions_a.txt')").split(),
                         ["074230", "63491180", "6512"], "the class's words in the adults' place")
        self.assertGreater(len(tab.eval("window.volkarin.dataFile('questions_k.txt')").split()), 100,
                           "the kids keep their own words")
        tab.click(*START)
        tab.idle()
        seen = []
        for _ in words:
            seen.append(self.solve(tab, words))
            tab.click(*START)  # the next word
            tab.idle()
        self.assertEqual(sorted(seen), sorted(words.values()), "each word once, with its writing")
        self.assertIsNone(tab.boxes(), "the game's own check passed: no warning")

    def test_a_list_changed_between_two_starts_is_dealt_at_the_next_visit(self):
        first = {"くるま": "車", "ばす": "バス"}
        contest = self.serve(first)
        tab = self.open_game(contest, 6200)
        tab.click(*START)
        tab.idle()
        self.assertIn(self.solve(tab, first), first.values())
        tab.click(*START)
        tab.idle()
        tab.click(*key_of("ぬ"))  # a miss on the second word: the game is kept on it
        tab.idle()
        folder, listen = contest.dir, contest.base[len("http://"):]
        contest.stop()
        second = {"ふね": "船", "ひこうき": "飛行機"}
        # The same address: the same origin, whose browser storage holds the kept game.
        contest = self.serve(second, folder=folder, listen=listen)
        tab.reload()
        tab.game_ready()
        self.assertEqual(tab.eval("window.volkarin.dataFile('writings_a.txt')"), "ふね\t船\r\nひこうき\t飛行機\r\n")
        # The kept game resumes on a word of the new list, as the desktop does with a changed file.
        self.assertIn(self.solve(tab, second), second.values())


# The projector page's layout: the height of the document and the window, how many lines the
# address takes, and where the QR code is drawn.
PROJECTOR_PAGE_LAYOUT = """(() => {
  const address = document.querySelector('p.url'), qr = document.querySelector('.qr svg').getBoundingClientRect();
  return {scroll: document.documentElement.scrollHeight, height: innerHeight,
          lines: Math.round(address.getBoundingClientRect().height / parseFloat(getComputedStyle(address).lineHeight)),
          qr: [qr.top, qr.bottom, qr.width, qr.height]};
})()"""


def assert_fits_the_projector(case, tab):
    """The whole projector page on the screen: nothing to scroll, the address on one line (a
    break inside it reads as two), the QR code whole, square and at least a third of the height."""
    layout = tab.eval(PROJECTOR_PAGE_LAYOUT)
    case.assertLessEqual(layout["scroll"], layout["height"], layout)
    case.assertEqual(layout["lines"], 1, layout)
    top, bottom, width, height = layout["qr"]
    case.assertLessEqual(bottom, layout["height"], layout)
    case.assertGreaterEqual(height, layout["height"] / 3, layout)
    case.assertAlmostEqual(width, height, delta=1.0)


def read_qr(case, shot):
    """What zbarimg reads in a screenshot, one text a code."""
    zbarimg = shutil.which("zbarimg")
    case.assertIsNotNone(zbarimg, "zbarimg (zbar-tools, scripts/packages.txt) is needed to read the code")
    read = subprocess.run([zbarimg, "--quiet", "--raw", shot], capture_output=True, timeout=60)
    return read.stdout.decode().split()


class ClassPage(BrowserCase):
    """The page a teacher puts on the projector, as Chromium draws it."""
    host_name = "class.test"  # a name the pupils' devices would use (the browser maps it to 127.0.0.1)

    def setUp(self):
        super().setUp()
        self.contest = ContestServer(self.work, self.site)
        self.addCleanup(self.contest.stop)

    def test_class_page_shows_the_address_and_a_code_that_reads_as_it(self):
        port = self.contest.base.rsplit(":", 1)[1]
        address = "http://%s:%s/play/" % (self.host_name, port)
        tab = self.browser.new_tab()
        tab.goto("http://%s:%s/class" % (self.host_name, port))
        self.assertEqual(tab.eval("[...document.querySelectorAll('.url')].map(e => e.innerText.trim())"), [address])
        # The code is drawn, large: at least a third of the window's height, square.
        width, height, window = tab.eval("(() => { const r = document.querySelector('.qr svg').getBoundingClientRect();"
                                         " return [r.width, r.height, innerHeight]; })()")
        self.assertGreaterEqual(height, window / 3)
        self.assertAlmostEqual(width, height, delta=1.0)
        shot = self.shot(tab, "class", keep=True)
        self.assertEqual(read_qr(self, shot), [address])


class ClassPageOnA4By3Projector(BrowserCase):
    """The projector page at 1024 x 768, the smallest projector a class has, reached by the name
    a school's server goes by: a long address, and the class's words on a line of their own."""
    host_name = "volkarin.school.example"

    def test_the_whole_page_is_on_the_screen(self):
        words = os.path.join(self.work, "words.txt")
        with open(words, "w", encoding="utf-8") as f:
            f.write("くるま\t車\nふね\t船\n")
        contest = ContestServer(self.work, self.site, ["--words", words, "--level", "a"])
        self.addCleanup(contest.stop)
        port = contest.base.rsplit(":", 1)[1]
        tab = self.browser.new_tab(viewport=(1024, 768))
        tab.goto("http://%s:%s/class" % (self.host_name, port))
        self.assertIn("今週のことば 2こ", tab.text())
        assert_fits_the_projector(self, tab)
        shot = self.shot(tab, "class-4-3", keep=True)
        self.assertEqual(read_qr(self, shot), ["http://%s:%s/play/" % (self.host_name, port)])


# The projector ranking's rows: the widest a name can be (ten CP932 bytes: five full-width kana,
# or ten wide ASCII letters) and scores of up to eight digits.
KIDS = [("たかはしゆ", 98765432)] + [("こども%d" % i, 50000 - i * 1000) for i in range(11)]
ADULTS = [("WWWWWWWWWW", 12345678), ("ＡＢＣＤＥ", 7000)] + [("大人%d" % i, 6000 - i * 10) for i in range(9)]

# What the projector page looks like to a reader at the back: every element's box, the type sizes,
# and whether anything runs off the screen.
PROJECTOR_LAYOUT = """(() => {
  const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const cells = [...document.querySelectorAll('td')];
  return {
    width: innerWidth, height: innerHeight,
    scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
    sections: [...document.querySelectorAll('section')].map(box),
    rows: [...document.querySelectorAll('tr')].map(box),
    smallest: Math.min(...[...document.querySelectorAll('h1, h2, p, td')].map(
        e => parseFloat(getComputedStyle(e).fontSize))),
    clipped: cells.filter(c => !c.classList.contains('name') && c.scrollWidth > c.clientWidth).map(c => c.innerText),
    names: [...document.querySelectorAll('td.name')].map(c => [c.innerText, c.scrollWidth > c.clientWidth]),
    title: document.querySelector('h1').innerText,
    state: document.querySelector('.state').innerText,
    counts: [...document.querySelectorAll('.count')].map(c => c.innerText),
  };
})()"""


class ProjectorRanking(BrowserCase):
    """/class/ranking as Chromium draws it on a 4:3 projector and on a 16:9 screen: no game and no
    site needed, only the server and its rankings."""
    needs_site = False

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="volkarin-web-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.browser = self.start_browser()
        self.addCleanup(self.browser.close)
        first = ContestServer(self.work, None, ["--title", "3年2組 スコア大会", "--closes", "2099-12-25 18:00"])
        first.stop()
        # The rows as the server keeps them (the store's own layout), put in while it is stopped.
        with sqlite3.connect(first.db) as db:
            rows = [("k", n, s) for n, s in KIDS] + [("a", n, s) for n, s in ADULTS]
            db.executemany("INSERT INTO entries (level, name, score, date, date_key, arrival, arrived)"
                           " VALUES (?, ?, ?, '261218', 261218, ?, 0)",
                           [(lvl, n, s, i + 1) for i, (lvl, n, s) in enumerate(rows)])
        db.close()
        self.contest = ContestServer(self.work, None, folder=first.dir)
        self.addCleanup(self.contest.stop)

    def test_projector_ranking_reads_from_the_back_row_and_renews_itself(self):
        for width, height in ((1024, 768), (1920, 1080)):
            tab = self.browser.new_tab(viewport=(width, height))
            tab.goto(self.contest.url("/class/ranking"))
            page = tab.eval(PROJECTOR_LAYOUT)
            what = "%dx%d" % (width, height)
            self.shot(tab, "projector-ranking-%s" % what, keep=True)
            self.assertEqual(page["title"], "3年2組 スコア大会")
            self.assertEqual(page["state"], "受付中 ／ 12月25日 18:00 まで", what)
            self.assertEqual(page["counts"], ["12人", "11人"], what)
            self.assertGreaterEqual(page["smallest"], 40, what)
            # Side by side, and the whole of both top tens on the screen: nothing to scroll.
            (kl, kt, kr, kb), (al, at, ar, ab) = page["sections"]
            self.assertLessEqual(kr, al, what)
            self.assertEqual(kt, at, what)
            self.assertEqual(len(page["rows"]), 20, what)
            self.assertLessEqual(max(r[3] for r in page["rows"]), height, what)
            self.assertLessEqual(page["scroll"][0], width, what)
            self.assertLessEqual(page["scroll"][1], height, what)
            # Ranks and scores are never cut; five full-width kana, the longest Japanese name, fit
            # whole (ten wide letters may end in an ellipsis).
            self.assertEqual(page["clipped"], [], what)
            self.assertEqual(page["names"][0], ["たかはしゆ", False], what)
            self.assertEqual(page["names"][11], ["ＡＢＣＤＥ", False], what)
            if width == 1920:
                self.assertGreater(page["smallest"], 40, "a larger screen has larger type")
        # Renewed by the page itself: a mark left in this document is gone once it has reloaded.
        tab.eval("window.renewed = 'not yet'")
        poll(tab, "window.renewed === undefined", timeout=25, what="the page renewing itself")


class ClassLevel(BrowserCase):
    """A class's level: a fresh profile on /play/ of a server started with --level こども starts
    on こども, drawn as the desktop draws its title screen with the kids level in its records, and
    keeps it as its records."""

    def setUp(self):
        super().setUp()
        self.contest = ContestServer(self.work, self.site, ["--level", "こども"])
        self.addCleanup(self.contest.stop)

    def test_a_fresh_profile_starts_on_the_class_level(self):
        seed = 5151
        # The records a first start writes, with the kids level: every field zero.
        kids_records = os.path.join(self.work, "kids-records.dat")
        with open(kids_records, "wb") as f:
            f.write(bytes(44))
        kids = self.reference.run(seed, [], records=kids_records)["pixels"]
        adults = self.reference.run(seed, [])["pixels"]
        self.assertNotEqual(kids, adults, "the title screen shows the level")
        url = self.contest.url("/play/?seed=%d&today=%s&ticks=0" % (seed, TODAY))
        tab = self.browser.new_tab()
        tab.goto(url)
        tab.game_ready()
        # The page's own scripts inside it ran under the server's policy (allowed by their hashes).
        self.assertTrue(tab.eval("window.volkarinDatabase instanceof Promise"), "start.js did not run")
        self.assertCanvas(tab, kids, "a fresh profile's title screen")
        self.shot(tab, "class-level-kids", keep=True)
        # Kept as the game's own records: a reload reads them, and the class is not asked again.
        stored = poll(tab, "new Promise((done) => { const r = indexedDB.open('volkarin', 1); r.onsuccess = () => {"
                      " const g = r.result.transaction('files').objectStore('files').get('volkarin.dat');"
                      " g.onsuccess = () => done(g.result ? Array.from(new Uint8Array(g.result)) : null); }; })",
                      20, "the records in IndexedDB")
        self.assertEqual(stored, [0] * 44)


ALL = [ContestRoad, ContestRoadByName, SchoolRoad, ClassPage, ClassPageOnA4By3Projector, ProjectorRanking, ClassLevel,
       ClassWords]


def names():
    return browser_tests.names(ALL)


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(names()))
        return 0
    site = browser_tests.SITE
    by_name = {cls.__name__: cls for cls in ALL}
    need_site = any(getattr(by_name[n.split(".")[0]], "needs_site", True) for n in argv[1:])
    if need_site and (not site or not os.path.isfile(os.path.join(site, "index.html"))):
        print("SKIPPED: the web site is not built (no %s/index.html); scripts/web-build makes it"
              % (site or "<VOLKARIN_WEB_SITE>"))
        return 77
    if not CONTEST_EXE or not os.access(CONTEST_EXE, os.X_OK):
        print("SKIPPED: the contest server is not built (VOLKARIN_CONTEST_EXE=%r)" % CONTEST_EXE)
        return 77
    for need, what in ((browser_tests.REFERENCE, "VOLKARIN_WEB_REFERENCE"), (browser_tests.WORDS, "VOLKARIN_WORDS_DIR")):
        if not need:
            print("%s is not set" % what)
            return 2
    return browser_tests.run(argv[1:], ALL)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
