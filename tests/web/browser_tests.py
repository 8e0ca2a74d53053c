#!/usr/bin/env python3
"""The game in real browsers: the built site served from 127.0.0.1 by a server this test starts,
played in Debian's headless Chromium (DevTools protocol) and in WebKit (WebDriver under Xvfb),
and held against the desktop game run by web_reference on the same seed, date and clicks.

  browser_tests.py --list                 the test names, one a line
  browser_tests.py NAME [NAME...]         runs those tests (unittest ids without the module)

Environment: VOLKARIN_WEB_SITE (the built site folder), VOLKARIN_WEB_REFERENCE (web_reference),
VOLKARIN_WORDS_DIR (the game folder with the compiled word files), VOLKARIN_SHOTS_DIR
(optional: where a few screenshots are copied for a person to look at).
Exits 77 (skipped) when the site folder has not been built.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from webharness import testsite, webkit  # noqa: E402
from webharness.chromium import Chromium  # noqa: E402
from webharness.page import HEIGHT, WIDTH, PageError  # noqa: E402
from webharness.server import SiteServer  # noqa: E402

SITE = os.environ.get("VOLKARIN_WEB_SITE", "")
REFERENCE = os.environ.get("VOLKARIN_WEB_REFERENCE", "")
WORDS = os.environ.get("VOLKARIN_WORDS_DIR", "")
SHOTS = os.environ.get("VOLKARIN_SHOTS_DIR", "")
# The source tree the site was built from: its site maker makes a second build for the update test.
WEB_SOURCE = os.environ.get("VOLKARIN_WEB_SOURCE", "")

TODAY = "2026-12-17"
START = (388, 130)  # the start button, and the next-word button once a word is solved
SETTINGS_IDLE = (422, 130)
CONTEST = (456, 130)
HELP = (525, 176)

# What the game says of an entry the class's server did not answer, or answered that it failed.
SILENT_SERVER_TEXT = "クラスのサーバーから応答がないため、\nスコアコンテストに応募できません。\n先生に知らせてください。"
FAILED_SERVER_TEXT = "クラスのサーバーで問題が起きたため、\nスコアコンテストに応募できません。\n先生に知らせてください。"

# What the desktop says where it cannot write its save folder.
SAVE_REFUSED_TEXT = "スコアを保存するフォルダに書き込めないため、\nハイスコアと続きのゲームは保存されません。"


# ---------------------------------------------------------------------------------------------
# The desktop game as the yardstick


class Reference:
    def __init__(self, work):
        self.work = work
        self.runs = 0

    def run(self, seed, clicks, name=None, server=None, records=None, continuation=None, unsaveable=False,
            keep_files=False, today=TODAY, words=None):
        self.runs += 1
        out = os.path.join(self.work, "reference-%d" % self.runs)
        os.makedirs(out)
        args = [REFERENCE, "--words", words or WORDS, "--seed", str(seed), "--today", today,
                "--pixels", os.path.join(out, "pixels.rgba"), "--page", os.path.join(out, "page.html")]
        if name is not None:
            args += ["--name", name]
        if server:
            args += ["--server", server]
        if records is not None:
            args += ["--records", records]
        if continuation is not None:
            args += ["--continuation", continuation]
        if unsaveable:
            args.append("--unsaveable")
        if keep_files:
            args += ["--keep-files", out]
        args += ["%d,%d" % c for c in clicks]
        done = subprocess.run(args, capture_output=True, timeout=120)
        if done.returncode != 0:
            raise RuntimeError("web_reference failed: %s" % done.stderr.decode(errors="replace"))
        result = json.loads(done.stdout)
        with open(os.path.join(out, "pixels.rgba"), "rb") as f:
            result["pixels"] = f.read()
        page = os.path.join(out, "page.html")
        result["page"] = open(page, "rb").read() if os.path.exists(page) else None
        result["dir"] = out
        return result

    def word_after_start(self, seed):
        """The word the start button deals for this seed."""
        return self.run(seed, [START])["steps"][0]["word"]


# ---------------------------------------------------------------------------------------------
# Pictures


def write_png(path, rgba, width=WIDTH, height=HEIGHT):
    raw = b"".join(b"\x00" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))

    def chunk(kind, data):
        return (len(data).to_bytes(4, "big") + kind + data +
                zlib.crc32(kind + data).to_bytes(4, "big"))

    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 6, 0, 0, 0])
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def region(rgba, left, top, right, bottom):
    """The bytes of a rectangle of game pixels, bounds exclusive on the right and bottom."""
    return b"".join(rgba[(y * WIDTH + left) * 4:(y * WIDTH + right) * 4] for y in range(top, bottom))


def words(*values):
    """Little-endian 32-bit words, as the game's files hold them."""
    return b"".join((v & 0xFFFFFFFF).to_bytes(4, "little") for v in values)


def files_db(body, before=""):
    """A script that opens the game's storage as the page keeps it (one IndexedDB record per file,
    its bytes as an ArrayBuffer under the file's name; made on a new profile), then runs `body`
    with it open as `db`; it resolves with what `body` gives `done`."""
    return ("new Promise((done, fail) => {\n" + before +
            "  const r = indexedDB.open('volkarin', 1);\n"
            "  r.onupgradeneeded = () => r.result.createObjectStore('files');\n"
            "  r.onerror = () => fail(String(r.error));\n"
            "  r.onsuccess = () => {\n"
            "    const db = r.result;\n" + body +
            "  };\n"
            "})")


# The files given (name -> hex) written into the game's storage: PUT_FILES % json.dumps(files).
PUT_FILES = files_db("""    const t = db.transaction('files', 'readwrite');
    for (const [name, hex] of Object.entries(files)) {
      t.objectStore('files').put(new Uint8Array((hex.match(/../g) || []).map(h => parseInt(h, 16))).buffer, name);
    }
    t.oncomplete = () => { db.close(); done(true); };
    t.onerror = t.onabort = () => fail(String(t.error));
""", before="  const files = %s;\n")
# Every record of the game's storage, name -> hex (null for a value that is not bytes).
GET_FILES = files_db("""    const out = {};
    const t = db.transaction('files', 'readonly');
    const c = t.objectStore('files').openCursor();
    c.onsuccess = () => {
      const cur = c.result;
      if (!cur) return;
      const v = cur.value instanceof ArrayBuffer ? new Uint8Array(cur.value) : null;
      out[cur.key] = v ? Array.from(v, b => b.toString(16).padStart(2, '0')).join('') : null;
      cur.continue();
    };
    t.oncomplete = () => { db.close(); done(out); };
""")
# Another writer takes the files: their generation counted one on, as a tab that took the game
# and saved would leave it.
TAKE_FILES = files_db("""    const t = db.transaction('files', 'readwrite');
    const s = t.objectStore('files');
    const g = s.get('.generation');
    g.onsuccess = () => s.put((g.result || 0) + 1, '.generation');
    t.oncomplete = () => { db.close(); done(true); };
    t.onerror = t.onabort = () => fail(String(t.error));
""")
OTHER_TAB_LINE = "VOLKARIN はほかのタブで開いています。"
NOTICE = "!document.getElementById('notice').hidden && document.getElementById('notice').textContent"

# The picture of a fractional scale against the game's canvas, over the keyboard's rows: its size,
# how many device pixels differ from the game pixel under their centre without straddling an edge
# between game pixels (blurred), and how many straddling ones are mixed; null at a whole scale.
VIEW_CHECK = """(() => {
  const view = document.getElementById('view');
  if (view.hidden) return null;
  const game = document.getElementById('screen').getContext('2d').getImageData(0, 0, 544, 450).data;
  const W = view.width, H = view.height, sx = W / 544, sy = H / 450;
  const y0 = Math.floor(290 * sy), y1 = Math.min(H, Math.ceil(450 * sy));
  const d = view.getContext('2d').getImageData(0, y0, W, y1 - y0).data;
  let blurred = 0, mixed = 0;
  for (let y = y0; y < y1; ++y) {
    const gy = Math.min(449, Math.floor((y + 0.5) / sy));
    const straddlesY = Math.floor(y / sy) !== Math.floor((y + 1) / sy - 1e-9);
    for (let x = 0; x < W; ++x) {
      const gx = Math.min(543, Math.floor((x + 0.5) / sx));
      const straddles = straddlesY || Math.floor(x / sx) !== Math.floor((x + 1) / sx - 1e-9);
      const p = 4 * ((y - y0) * W + x), g = 4 * (gy * 544 + gx);
      const differs = Math.abs(d[p] - game[g]) > 2 || Math.abs(d[p + 1] - game[g + 1]) > 2 ||
                      Math.abs(d[p + 2] - game[g + 2]) > 2;
      if (!differs) continue;
      if (straddles) ++mixed; else ++blurred;
    }
  }
  const r = view.getBoundingClientRect();
  return {width: W, height: H, cssWidth: r.width, blurred, mixed};
})()"""


# ---------------------------------------------------------------------------------------------
# The fixture: a temporary folder, a site server, a browser


class BrowserCase(unittest.TestCase):
    engine = "chromium"
    host_name = "127.0.0.1"  # the insecure-page cases serve under another name

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="volkarin-web-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.reference = Reference(self.work)
        self.extra = {"/blank.html": ("text/html; charset=utf-8", b"<!doctype html><title>blank</title>")}
        # The tests' own build of the site: the shipped one takes no ?seed=, ?today= or ?ticks=.
        self.site = testsite.make(SITE, WEB_SOURCE, os.path.join(self.work, "site"))
        self.server = SiteServer(self.site, extra=self.extra)
        self.addCleanup(self.server.stop)
        self.browser = self.start_browser()
        self.addCleanup(self.browser.close)

    def start_browser(self):
        if self.engine == "webkit":
            return webkit.WebKit(self.work)
        rules = "MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"
        if self.host_name != "127.0.0.1":
            rules = "MAP %s 127.0.0.1, %s" % (self.host_name, rules)
        return Chromium(self.work, resolver_rules=rules)

    def url(self, seed, ticks=False, path="/"):
        query = "?seed=%d&today=%s" % (seed, TODAY)
        if not ticks:
            query += "&ticks=0"
        return self.server.url(path, self.host_name) + query

    def open_game(self, seed, ticks=False, touch=False, viewport=None):
        tab = self.browser.new_tab(touch=touch, viewport=viewport)
        tab.goto(self.url(seed, ticks))
        tab.game_ready()
        return tab

    def shot(self, tab, name, keep=False):
        path = os.path.join(self.work, name + ".png")
        tab.screenshot(path)
        if keep and SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            shutil.copy(path, os.path.join(SHOTS, "%s-%s.png" % (self.engine, name)))
        return path

    def assertCanvas(self, tab, expected, what):
        got = tab.canvas_rgba()
        if got == expected:
            return got
        differing = [i // 4 for i in range(0, len(expected), 4) if got[i:i + 4] != expected[i:i + 4]]
        first = differing[0] if differing else 0
        # Kept where the test's own temporary folder (removed at its end) is not.
        kept = SHOTS or os.path.join(os.getcwd(), "web-test-failures")
        os.makedirs(kept, exist_ok=True)
        base = os.path.join(kept, "%s-%s" % (self.engine, self.id().split(".")[-1]))
        write_png(base + "-browser.png", got)
        write_png(base + "-desktop.png", expected)
        self.fail("%s: the canvas differs from the desktop's Image_main in %d pixels, the first at (%d, %d): "
                  "browser %s, desktop %s (pictures in %s-*.png)"
                  % (what, len(differing), first % WIDTH, first // WIDTH, got[first * 4:first * 4 + 4].hex(),
                     expected[first * 4:first * 4 + 4].hex(), base))

    def click_all(self, tab, clicks, idle_each=True):
        for c in clicks:
            tab.click(*c)
            if idle_each:
                tab.idle()

    def answer_boxes(self, tab, log):
        """Presses OK on every warning box the desktop showed in `log`, checking its text."""
        for entry in log:
            if entry.startswith("box "):
                box = tab.wait_box()
                self.assertEqual(box["text"], entry[4:])
                tab.click_box_button(box["buttons"][0])
                tab.idle()


# ---------------------------------------------------------------------------------------------
# The page checks, in both engines


class PageChecks(BrowserCase):
    def test_title_screen_equals_desktop(self):
        seed = 424242
        tab = self.open_game(seed)
        self.assertCanvas(tab, self.reference.run(seed, [])["pixels"], "the title screen")
        self.shot(tab, "title", keep=True)

    def test_board_after_clicks_equals_desktop(self):
        # A deal, a hit, a miss, the same miss again (ignored), a blank key, the area between the
        # cards and the keyboard, and the help spot's neighbour: every one leaves its pixels.
        seed = 777
        word = self.reference.word_after_start(seed)
        clicks = [START, tuple(word["keys"][0]), tuple(word["miss_keys"][0]), tuple(word["miss_keys"][0]),
                  (272, 306 + 32 * 2), (100, 280), tuple(word["miss_keys"][5])]
        ref = self.reference.run(seed, clicks)
        tab = self.open_game(seed)
        self.click_all(tab, clicks[:1])
        self.assertCanvas(tab, self.reference.run(seed, clicks[:1])["pixels"], "after the deal")
        self.click_all(tab, clicks[1:])
        self.assertCanvas(tab, ref["pixels"], "after %d clicks" % len(clicks))
        self.shot(tab, "game", keep=True)

    def solve_and_compare(self, seed, play, what, touch=False):
        word = self.reference.word_after_start(seed)
        clicks = [START] + [tuple(k) for k in word["keys"]]
        ref = self.reference.run(seed, clicks)
        self.assertEqual(ref["steps"][-1]["phase"], 2, "the desktop solves the word with these clicks")
        self.assertEqual(ref["steps"][-1]["miss_count"], 0)
        tab = self.open_game(seed, touch=touch)
        play(tab, word)
        tab.idle()
        # Typed keys may still be on their way through the game when it first waits again.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and tab.canvas_rgba() != ref["pixels"]:
            time.sleep(0.2)
            tab.idle()
        self.assertCanvas(tab, ref["pixels"], what)
        return tab, ref

    def test_word_solved_by_clicks(self):
        def play(tab, word):
            self.click_all(tab, [START] + [tuple(k) for k in word["keys"]])
        self.solve_and_compare(31, play, "a word solved by clicks")

    def test_word_solved_by_typed_romaji(self):
        # Enter deals; the romaji follow at 25 ms a key straight away, while the cards are still
        # being dealt: the game keeps them and plays them once the deal is done.
        def play(tab, word):
            tab.press("Enter")
            tab.type_text(word["romaji"], delay=0.025)
        self.solve_and_compare(9031, play, "a word typed in romaji")

    def test_reload_resumes_kept_game(self):
        seed, seed2 = 5150, 6160
        word = self.reference.word_after_start(seed)
        clicks = [START, tuple(word["keys"][0]), tuple(word["miss_keys"][0]), tuple(word["miss_keys"][1])]
        first = self.reference.run(seed, clicks, keep_files=True)
        resumed = self.reference.run(seed2, [], records=os.path.join(first["dir"], "volkarin.dat"),
                                     continuation=os.path.join(first["dir"], "volkarin2.dat"))
        self.assertEqual(resumed["start"]["phase"], 1, "the desktop resumes this kept game")
        tab = self.open_game(seed)
        self.click_all(tab, clicks)
        tab.goto(self.url(seed2))
        tab.game_ready()
        self.assertCanvas(tab, resumed["pixels"], "the kept game resumed after a reload")


    def test_damaged_records_are_read_as_the_desktop_reads_them(self):
        # Each row: the records file and the kept game put into the browser's storage before the
        # first load, and the same files beside the desktop game. The canvas must show what the
        # desktop shows, and the storage must then hold what the desktop's folder holds. The
        # healthy row shows the files really reach the game.
        good_records = words(1234, 20, 26, 12, 3, 4321, 20, 26, 12, 5, 0)
        rows = {
            "healthy, kids with a kept game": (good_records, words(120, 0, 2, 3) + bytes(28)),
            "a level that does not exist": (words(0, 0, 0, 0, 0, 4321, 20, 26, 12, 5, 7), None),
            "records cut short": (good_records[:22], None),
            "every byte 0xFF": (b"\xff" * 44, None),
            "an empty records file": (b"", None),
            "a kept game past the last miss": (good_records, words(500, 0, 3, 25) + bytes(28)),
            "a kept score beyond any game": (None, words(0x7FFFFFFF, 1, 3, 0) + bytes(28)),
            "a kept level that does not exist": (None, words(300, 5, 3, 0) + bytes(28)),
            "a kept game cut short": (None, words(300, 0)[:6]),
        }
        for n, (what, (records, kept)) in enumerate(rows.items()):
            with self.subTest(what):
                self.browser.close()
                self.browser = self.start_browser()  # a browser with empty storage
                self.addCleanup(self.browser.close)
                given = {}
                paths = {}
                for name, data in (("volkarin.dat", records), ("volkarin2.dat", kept)):
                    if data is not None:
                        given[name] = data.hex()
                        paths[name] = os.path.join(self.work, "given-%d-%s" % (n, name))
                        with open(paths[name], "wb") as f:
                            f.write(data)
                ref = self.reference.run(700 + n, [], records=paths.get("volkarin.dat"),
                                         continuation=paths.get("volkarin2.dat"), keep_files=True)
                if what.startswith("healthy"):
                    self.assertEqual(ref["start"]["phase"], 1, "the desktop resumes the healthy kept game")
                tab = self.browser.new_tab()
                tab.goto(self.server.url("/blank.html", self.host_name))
                tab.eval(PUT_FILES % json.dumps(given))
                tab.goto(self.url(700 + n))
                self.answer_boxes(tab, ref["log"])
                tab.game_ready()
                self.assertCanvas(tab, ref["pixels"], what)
                stored = tab.eval(GET_FILES)
                for name in ("volkarin.dat", "volkarin2.dat"):
                    path = os.path.join(ref["dir"], name)
                    if os.path.exists(path):
                        with open(path, "rb") as f:
                            self.assertEqual(stored.get(name), f.read().hex(), "%s kept as the desktop keeps it" % name)


    def test_tab_closed_in_a_card_turn_keeps_the_high_score(self):
        seed = 2024
        word = self.reference.word_after_start(seed)
        solved = [START] + [tuple(k) for k in word["keys"]]
        ref = self.reference.run(seed, solved + [START])
        self.assertGreater(ref["steps"][-1]["high_score_adult"] + ref["steps"][-1]["high_score_kids"], 0)
        second = ref["steps"][-1]["word"]
        fresh = self.reference.run(seed, [])["pixels"]
        panel = (0, 0, 216, 45)  # the high score and its date
        tab = self.open_game(seed)
        # Another tab keeps the browser open once the game's tab is gone; the game comes back there.
        spare = self.browser.new_tab(self.server.url("/blank.html", self.host_name))
        self.click_all(tab, solved + [START])
        shown = region(tab.canvas_rgba(), *panel)
        self.assertNotEqual(shown, region(fresh, *panel), "a high score is on show before the close")
        # A hit on the second word, and the tab closed while its card turns.
        tab.click(*second["keys"][0])
        tab.wait_for("window.volkarin.audioLog.some(e => e.name === 'cardspin.wav')", 10, "the card turn")
        tab.close()
        again = spare
        again.goto(self.url(seed + 1))
        again.game_ready()
        self.assertEqual(region(again.canvas_rgba(), *panel), shown, "the high score shown after the close")

    def test_tab_ended_during_a_lost_games_end_keeps_no_game(self):
        # The tab closed at each moment of the fall and the reveal after the twentieth miss: the
        # next visit finds the lost game kept as nothing and starts idle, with its high score.
        # The first moment is the fall's first picture (the idle strip, drawn before the first
        # pause); the kept game of the nineteenth miss must be gone by then.
        seed = 3131
        word = self.reference.word_after_start(seed)
        misses = [tuple(k) for k in word["miss_keys"][:20]]
        self.assertEqual(len(misses), 20)
        played = [START, tuple(word["keys"][0])] + misses
        lost = self.reference.run(seed, played, keep_files=True)
        self.assertEqual(lost["steps"][-1]["miss_count"], 20)
        strip = (374, 101, WIDTH, 101 + 67)  # the idle buttons, back at the game over
        idle_strip = region(lost["pixels"], *strip)
        moments = {
            "the fall's first pause": lambda tab: tab.wait_for(
                "(() => { const c = document.getElementById('screen').getContext('2d');"
                " const d = c.getImageData(374, 101, 170, 67).data; let s = '';"
                " for (let i = 0; i < d.length; ++i) s += String.fromCharCode(d[i]); return btoa(s); })() === %s"
                % json.dumps(base64.b64encode(idle_strip).decode()), 10, "the idle strip"),
            "the fall's second pause": lambda tab: tab.wait_for(
                "window.volkarin.audioLog.some(e => e.name === 'down.wav')", 10, "the first fall cue"),
            "the reveal": lambda tab: (tab.wait_for(
                "window.volkarin.audioLog.some(e => e.name === 'down2.wav')", 10, "the second fall cue"),
                time.sleep(0.4)),
        }
        for n, (moment, wait) in enumerate(moments.items()):
            with self.subTest(moment):
                self.browser.close()
                self.browser = self.start_browser()  # a browser with empty storage
                self.addCleanup(self.browser.close)
                tab = self.open_game(seed)
                spare = self.browser.new_tab(self.server.url("/blank.html", self.host_name))
                self.click_all(tab, played[:-1])
                kept = tab.eval(GET_FILES)["volkarin2.dat"]
                self.assertNotEqual(kept[:8], "00000000", "the game of the nineteenth miss is kept")
                tab.click(*played[-1])
                wait(tab)
                tab.close()
                stored = spare.eval(GET_FILES)
                self.assertEqual(stored["volkarin2.dat"][:8], "00000000", "a lost game kept")
                records = os.path.join(self.work, "records-%d" % n)
                with open(records, "wb") as f:
                    f.write(bytes.fromhex(stored["volkarin.dat"]))
                fresh = self.reference.run(seed + 1, [], records=records)
                self.assertEqual(fresh["start"]["phase"], 0)
                spare.goto(self.url(seed + 1))
                spare.game_ready()
                self.assertCanvas(spare, fresh["pixels"], "the next visit after %s" % moment)

    def test_cues_start_only_after_the_first_input(self):
        # The figure sways here (ticks on), so the fall at the end of a lost game brings its
        # hanging cue too; every other cue is the desktop's, in the desktop's order.
        seed = 99
        word = self.reference.word_after_start(seed)
        clicks = [START, tuple(word["keys"][0])] + [tuple(k) for k in word["miss_keys"][:20]]
        ref = self.reference.run(seed, clicks)
        self.assertEqual(set(ref["cues"]) | {"hang.wav"},
                         {"hint.wav", "cardset.wav", "cardspin.wav", "ng.wav", "down.wav", "down2.wav", "hang.wav"})
        tab = self.open_game(seed, ticks=True)
        time.sleep(1.5)
        self.assertEqual(tab.audio_log(), [], "no sound before the player's first click or key")
        self.click_all(tab, clicks)
        tab.wait_for("window.volkarin.audioLog.some(e => e.name === 'hang.wav')", 20, "the hanging cue")
        log = tab.audio_log()
        self.assertEqual([c for c in log if c != "hang.wav"], ref["cues"])
        # Solved words bring the last cue, win.
        seed2 = 100
        word2 = self.reference.word_after_start(seed2)
        tab2_clicks = [tuple(k) for k in word2["keys"]]
        tab.goto(self.url(seed2, ticks=False))
        tab.game_ready()
        self.click_all(tab, [START] + tab2_clicks)
        self.assertIn("win.wav", tab.audio_log())

    def test_a_cue_asked_for_before_its_file_came_plays_when_it_comes(self):
        # The cues' file held back at the server: what the game asks for meanwhile waits for it,
        # and when it comes the newest cue asked for plays, once; the older ones never do.
        seed = 99
        word = self.reference.word_after_start(seed)
        rows = {"the deal's cues": [START], "a miss after the deal": [START, tuple(word["miss_keys"][0])]}
        for what, clicks in rows.items():
            with self.subTest(what):
                newest = self.reference.run(seed, clicks)["cues"][-1]
                self.browser.close()
                self.browser = self.start_browser()  # nothing of the cues' file in its cache
                self.addCleanup(self.browser.close)
                self.server.hold("cues.")
                tab = self.open_game(seed)
                self.click_all(tab, clicks)
                time.sleep(0.5)
                self.assertEqual(tab.audio_log(), [], "nothing sounds before the file came")
                self.server.release()
                tab.wait_for("window.volkarin.audioLog.length", 30, "a cue once the file came")
                time.sleep(0.5)
                self.assertEqual(tab.audio_log(), [newest])
                tab.close()

    def test_cues_are_the_desktops_bytes(self):
        # The cues travel packed (a sample's difference from what its predecessors foretell); what
        # the page hands to the browser's decoder must be the desktop's WAV files, byte for byte.
        tab = self.open_game(31)
        got = tab.wait_for("window.volkarin.cueFiles && window.volkarin.cueFiles()", 30, "the cues unpacked")
        folder = os.path.join(WEB_SOURCE, "assets", "cues")
        wanted = sorted(n for n in os.listdir(folder) if n.endswith(".wav"))
        self.assertEqual(sorted(got), wanted)
        for name in wanted:
            with open(os.path.join(folder, name), "rb") as f:
                self.assertEqual(got[name], f.read().hex(), name)

    def test_first_visit_writes_keep_the_games_order_and_survive_a_close_at_the_first_frame(self):
        # A first visit writes both files anew, the records first, as the desktop's start does;
        # the first picture does not wait for them, but the game takes no input before they are
        # kept, and a tab closed the moment its first frame shows loses neither.
        seed = 1717
        ref = self.reference.run(seed, [], keep_files=True)
        spare = self.browser.new_tab(self.server.url("/blank.html", self.host_name))
        tab = self.browser.new_tab()
        tab.goto(self.url(seed))
        tab.game_ready()
        log = tab.eval("window.volkarin.storeLog")
        self.assertEqual([e["name"] for e in log], ["volkarin.dat", "volkarin2.dat"])
        ready = tab.eval("window.volkarin.readyAt")
        first = tab.eval("window.volkarin.paintLog[0].at")
        self.assertTrue(all(e["begun"] <= first for e in log), "every write under way before the first frame: %s" % log)
        self.assertTrue(all(e["done"] is not None and e["done"] <= ready for e in log),
                        "every write kept before input is taken: %s, input from %s" % (log, ready))
        tab.close()
        if self.engine != "chromium":
            return  # (WebKit's driver cannot close a tab within a frame of its first picture)
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                spare.eval("new Promise(done => indexedDB.deleteDatabase('volkarin').onsuccess = () => done(true))")
                tab = self.browser.new_tab()
                tab.call("Page.navigate", {"url": self.url(seed)})
                tab.wait_for("window.volkarin", 60, "the page's script")
                tab.eval("new Promise(done => { const look = () => window.volkarin.paintLog.length ? done(true)"
                         " : setTimeout(look, 1); look(); })", timeout=60)
                tab.close()
                stored = spare.eval(GET_FILES)
                for name in ("volkarin.dat", "volkarin2.dat"):
                    with open(os.path.join(ref["dir"], name), "rb") as f:
                        self.assertEqual(stored.get(name), f.read().hex(), "%s kept after the close" % name)

    def test_second_tab_says_so_and_the_first_plays_on(self):
        seed = 321
        first = self.open_game(seed)
        second = self.browser.new_tab()
        second.goto(self.url(seed + 1))
        # (Read once the page's loading frame has gone: until then it says what is coming.)
        text = second.wait_for("(() => { const l = document.getElementById('loading'); if (l && !l.hidden) return '';"
                               " const t = document.body.innerText.trim();"
                               " return /[\\u3040-\\u30ff\\u4e00-\\u9fff]/.test(t) ? t : ''; })()",
                               30, "the other-tab message")
        self.assertEqual(len([line for line in text.splitlines() if line.strip()]), 1, text)
        if self.engine == "chromium":
            # (WebKit's driver neither draws nor clicks a tab that is not in front.)
            self.shot(second, "second-tab", keep=True)
            second.click(*START)
            time.sleep(0.5)
        self.assertEqual(second.eval("(window.volkarin && window.volkarin.audioLog || []).length"), 0)
        self.assertIsNone(second.eval("window.volkarin && window.volkarin.boxes && window.volkarin.boxes()"))
        self.click_all(first, [START])
        self.assertCanvas(first, self.reference.run(seed, [START])["pixels"], "the first tab after the second opened")


    def test_a_write_over_newer_files_is_not_made(self):
        # The files taken by another writer while this tab plays (as a tab that took the game and
        # saved would leave them): this tab's next guess, which keeps the game, writes nothing.
        seed = 1357
        word = self.reference.word_after_start(seed)
        tab = self.open_game(seed)
        self.click_all(tab, [START, tuple(word["keys"][0]), tuple(word["miss_keys"][0])])
        other = self.browser.new_tab(self.server.url("/blank.html", self.host_name))
        other.eval(TAKE_FILES)
        stored = other.eval(GET_FILES)
        tab.click(*word["miss_keys"][1])
        self.assertEqual(tab.wait_for(NOTICE, 20, "the line of the stale tab"), OTHER_TAB_LINE)
        self.assertFalse(tab.eval("document.getElementById('again').hidden"), "a button that loads the page again")
        self.assertTrue(tab.eval("document.getElementById('stage').hidden"), "the game is put away")
        time.sleep(0.5)
        self.assertEqual(other.eval(GET_FILES), stored, "the stale tab wrote over the newer files")

class ChromiumPageChecks(PageChecks):
    engine = "chromium"

    def test_word_solved_by_touch(self):
        def play(tab, word):
            for k in [START] + [tuple(k) for k in word["keys"]]:
                tab.tap(*k)
                tab.idle()
        self.solve_and_compare(4711, play, "a word solved by taps", touch=True)

    def test_contest_page_opens_with_desktops_bytes(self):
        seed = 8080
        # A contest server of another origin than the site's (the page's own posts its entries
        # itself): the contest page goes to a tab, as from the desktop.
        other = "localhost" if self.host_name == "127.0.0.1" else "127.0.0.1"
        base = self.server.url("/contest", other)
        self.extra["/contest-server.txt"] = ("text/plain; charset=utf-8", (base + "\n").encode())
        word = self.reference.word_after_start(seed)
        # A solved word for a score, the next word lost with twenty misses: the game is over,
        # its score is the high score, and the contest button takes it.
        solved = [START] + [tuple(k) for k in word["keys"]] + [START]
        second = self.reference.run(seed, solved)["steps"][-1]["word"]
        over = solved + [tuple(k) for k in second["miss_keys"][:20]]
        name = "やまだ"
        ref = self.reference.run(seed, over + [CONTEST], name=name, server=base)
        self.assertEqual(ref["steps"][-2]["phase"], 0, "the game is over before the contest")
        self.assertTrue(ref["page"], "the desktop wrote a contest page")
        tab = self.open_game(seed)
        self.click_all(tab, over)
        known = {t["targetId"] for t in self.browser.targets()}
        tab.click(*CONTEST)
        box = tab.wait_box()
        self.assertEqual(box["kind"], "name", box)
        tab.eval("(() => { const i = document.querySelector('#name-input'); i.focus(); i.value = %s;"
                 " i.dispatchEvent(new Event('input', {bubbles: true})); return true; })()" % json.dumps(name))
        self.shot(tab, "dialog", keep=True)
        x, y = tab.eval("(() => { const r = document.querySelector('#name-ok').getBoundingClientRect();"
                        " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        tab.click_css(x, y)
        opened = self.browser.wait_new_page_target(known, 20)
        got = bytes(tab.wait_for("window.volkarin.lastContestPage && Array.from(window.volkarin.lastContestPage)",
                                 20, "the contest page's bytes"))
        self.assertEqual(got, ref["page"], "the contest page holds the desktop's bytes")
        page_tab = self.browser.attach(opened["targetId"])
        action = page_tab.wait_for("document.forms[0] && document.forms[0].action", 20, "the page's form")
        self.assertTrue(action.startswith(base + "/"), action)
        self.assertIn(name, page_tab.text())

    def test_contest_address_that_does_not_come_is_told_while_the_figure_moves(self):
        # The class's server takes the request and never answers; this device offline. Each: a
        # box that tells which, within 5 s, and the game not held meanwhile (the figure moves).
        cases = [("silent", "クラスのサーバーから応答がないため、\nスコアコンテストに応募できません。\n先生に知らせてください。"),
                 ("offline", "ネットワークに接続されていないため、\nスコアコンテストに応募できません。")]
        for how, text in cases:
            with self.subTest(how=how):
                tab = self.open_game(9090 + len(how), ticks=True)
                try:
                    self.contest_address_fails(tab, how, text)
                finally:
                    self.server.faults = {}
                    tab.close()

    def contest_address_fails(self, tab, how, text):
        """Clicks the contest button with its address failing `how`; the box must say `text`."""
        if how == "offline":
            tab.call("Network.enable")
            tab.call("Network.emulateNetworkConditions", {"offline": True, "latency": 0,
                                                         "downloadThroughput": -1, "uploadThroughput": -1})
        else:
            self.server.faults = {"contest-server.txt": "silent"}
            self.server.faulted = []
        tab.click(*CONTEST)
        clicked = time.monotonic()
        time.sleep(0.3)  # the button's own look, drawn at the click
        if how == "silent":
            # Until the box opens (a game held in the click draws nothing before it).
            self.assertTrue(self.canvas_changes_before_a_box(tab, clicked),
                            "the figure stood still while the address was asked")
        box = tab.wait_box(timeout=max(0.1, 5 - (time.monotonic() - clicked)))
        self.assertEqual(box["text"], text)
        if how == "silent":
            self.assertEqual(self.server.faulted, ["contest-server.txt"])

    @staticmethod
    def canvas_changes_before_a_box(tab, since, within=5):
        """Whether the game puts new pixels on the canvas twice (the figure's sway, its two poses
        0.8 s apart: not one late paint of the click) before a box opens, within `within` s of
        `since`. Read from the page's own log of paints: a busy machine's snapshots of the canvas,
        seconds apart, may catch the sway in the same pose each time."""
        painted = tab.eval("window.volkarin.paintLog.length")
        while time.monotonic() - since < within:
            state = tab.eval("[window.volkarin.paintLog.length, !!window.volkarin.boxes()]")
            if state[1]:
                return False
            if state[0] >= painted + 2:
                return True
            time.sleep(0.05)
        return False

    def test_entry_the_server_does_not_take_is_told_while_the_figure_moves(self):
        # The name dialog's OK posts the entry to the site's own contest server, which takes it
        # and never answers, or answers that its store failed (503, Retry-After, JSON for a game
        # that asks for JSON). Each: the game's box says which within 5 s, and the game is not
        # held inside the OK meanwhile (the figure moves before the box opens).
        cases = [("silent", SILENT_SERVER_TEXT), ("busy", FAILED_SERVER_TEXT)]
        # Records with a kids' high score, so the contest takes an entry on a fresh title screen.
        records = words(1234, 20, 26, 12, 3, 4321, 20, 26, 12, 5, 0)
        self.extra["/contest-server.txt"] = ("text/plain; charset=utf-8",
                                             (self.server.url("", self.host_name) + "\n").encode())
        for n, (how, text) in enumerate(cases):
            with self.subTest(how=how):
                self.browser.close()
                self.browser = self.start_browser()  # a browser with empty storage
                self.addCleanup(self.browser.close)
                tab = self.browser.new_tab()
                tab.goto(self.server.url("/blank.html", self.host_name))
                tab.eval(PUT_FILES % json.dumps({"volkarin.dat": records.hex()}))
                self.server.faults = {"vkn_k_oubo.cgi": how}
                self.server.faulted = []
                try:
                    tab.goto(self.url(9300 + n, ticks=True))
                    tab.game_ready()
                    tab.click(*CONTEST)
                    self.assertEqual(tab.wait_box()["kind"], "name")
                    tab.eval("(() => { const i = document.querySelector('#name-input'); i.value = 'やまだ';"
                             " i.dispatchEvent(new Event('input', {bubbles: true})); return true; })()")
                    x, y = tab.eval("(() => { const r = document.querySelector('#name-ok').getBoundingClientRect();"
                                    " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                    tab.click_css(x, y)
                    clicked = time.monotonic()
                    time.sleep(0.3)  # the dialog's close and the click's own drawing
                    if how == "silent":
                        self.assertTrue(self.canvas_changes_before_a_box(tab, clicked),
                                        "the figure stood still while the entry was posted")
                    box = tab.wait_box(timeout=max(0.1, 5 - (time.monotonic() - clicked)))
                    self.assertEqual((box["text"], box["buttons"]), (text, ["ゲームにもどる"]))
                    self.assertEqual(self.server.faulted, ["vkn_k_oubo.cgi"])
                    tab.click_box_button("ゲームにもどる")
                    tab.idle()
                    self.assertIsNone(tab.boxes())
                finally:
                    self.server.faults = {}
                    tab.close()

    def test_a_silent_class_file_holds_up_no_title_screen(self):
        # The site's server takes the request for the class's words, or for the class's level
        # (asked by a device with no records), and never answers. The title screen stands within
        # 5 s of the navigation all the same, on the game's own level, and the game plays the
        # level's own words.
        seed = 9400
        title = self.reference.run(seed, [])["pixels"]
        dealt = self.reference.run(seed, [START])["pixels"]
        for silent in ("class-words.json", "contest-level.txt"):
            with self.subTest(silent=silent):
                self.browser.close()
                self.browser = self.start_browser()
                self.addCleanup(self.browser.close)
                self.server.faults = {silent: "silent"}
                self.server.faulted = []
                try:
                    tab = self.browser.new_tab()
                    tab.goto(self.url(seed))
                    first = tab.wait_for("window.volkarin && window.volkarin.paintLog.length &&"
                                         " window.volkarin.paintLog[0].at", 10, "the first picture")
                    self.assertLess(first, 5000, "the first picture, ms after the navigation")
                    self.assertIn(silent, self.server.faulted)
                    tab.game_ready()
                    self.assertCanvas(tab, title, "the title screen")
                    self.click_all(tab, [START])
                    self.assertCanvas(tab, dealt, "the level's own word dealt")
                finally:
                    self.server.faults = {}

    def test_class_words_that_come_after_the_title_screen_are_dealt_first(self):
        # The adults' level of a class given the kids' own files (a list the game verifies),
        # as the desktop plays them from a folder that holds them. A first start whose request
        # for them goes unanswered plays the level's own; the next start asks again, and its
        # list comes only once the title screen stands: the first word dealt is still the class's.
        own = os.path.join(WORDS, "questions_a.txt")
        classroom = os.path.join(self.work, "class-words")
        shutil.copytree(WORDS, classroom)
        files = {}
        for kids, adults in (("questions_k.txt", "questions_a.txt"), ("questions_k_sum.txt", "questions_a_sum.txt"),
                             ("writings_k.txt", "writings_a.txt")):
            shutil.copy(os.path.join(WORDS, kids), os.path.join(classroom, adults))
            with open(os.path.join(WORDS, kids), encoding="utf-8", newline="") as f:
                files[adults] = f.read()
        listed = json.dumps({"level": "a", "count": 760, "files": files}).encode()
        seed = 9500
        dealt = self.reference.run(seed, [START], words=classroom)
        self.assertNotEqual(dealt["pixels"], self.reference.run(seed, [START])["pixels"], "another word")
        self.server.faults = {"class-words.json": "silent"}
        tab = self.browser.new_tab()
        tab.goto(self.url(seed))
        tab.game_ready()
        with open(own, encoding="utf-8", newline="") as f:
            self.assertEqual(tab.eval("window.volkarin.dataFile('questions_a.txt')"), f.read(), "the level's own")
        self.server.faults = {}
        self.extra["/class-words.json"] = ("application/json", listed)
        self.server.hold("class-words")
        try:
            tab.reload()
            tab.wait_for("window.volkarin && window.volkarin.paintLog.length", 30, "the title screen")
            self.assertIsNone(tab.eval("window.volkarin.readyAt || null"), "input taken before the class's words")
        finally:
            self.server.release()
        tab.game_ready()
        self.assertEqual(tab.eval("window.volkarin.dataFile('questions_a.txt')"), files["questions_a.txt"])
        self.click_all(tab, [START])
        self.assertCanvas(tab, dealt["pixels"], "the class's word dealt first")

    def test_screen_fits_the_window(self):
        # Windows in CSS pixels and device pixels per CSS pixel: the devices of a class and a home
        # (their browsers' bars taken off), a window exactly twice the game and the game's own
        # size, and one smaller than the game. The picture takes the largest scale that fits,
        # centred, its corner on a whole device pixel. At a whole scale it is the game's canvas,
        # never smoothed; at a fraction it is a picture of whole device pixels filling the
        # limiting side, in which a device pixel differs from the game pixel under its centre only
        # where it straddles the edge between two game pixels (soft by one device pixel at most,
        # never blurred further), and some such pixels are mixed (not nearest-neighbour, where
        # some game pixels would be a device pixel wider than others). The settings box and the
        # about panel stay inside the game. Each size is kept as a screenshot, with each dialog.
        table = [
            ("chromebook-1366x768", 1366, 657, 1, False), ("laptop-1280x800", 1280, 689, 1, False),
            ("windows-tablet-150", 1280, 632, 1.5, False), ("ipad-landscape", 1024, 694, 2, False),
            ("ipad-portrait", 768, 950, 2, False), ("desktop-1920x1080", 1920, 969, 1, False),
            ("twice", 1088, 900, 1, True), ("game-size", 544, 450, 1, True), ("narrow", 400, 700, 1, False),
        ]
        tab = self.open_game(12)
        for name, w, h, dpr, whole in table:
            with self.subTest(name):
                tab.set_viewport(w, h, mobile=w < h, scale=dpr)
                tab.wait_for("innerWidth === %d && innerHeight === %d && devicePixelRatio === %s" % (w, h, dpr),
                             10, "the new window size")
                time.sleep(0.3)
                left, top, width, height = tab.canvas_rect()
                self.assertAlmostEqual(width / height, WIDTH / HEIGHT, delta=0.01)
                self.assertGreaterEqual(left, -0.5)
                self.assertGreaterEqual(top, -0.5)
                self.assertLessEqual(left + width, w + 0.5)
                self.assertLessEqual(top + height, h + 0.5)
                self.assertAlmostEqual(left, w - (left + width), delta=1.0, msg="centred across")
                self.assertTrue(abs(width - w) <= 1 or abs(height - h) <= 1, "the limiting side is filled")
                self.assertEqual(tab.eval("getComputedStyle(document.getElementById('screen')).imageRendering"),
                                 "pixelated")
                view = tab.eval(VIEW_CHECK)
                if whole:
                    self.assertIsNone(view, "a whole scale is the game's canvas itself")
                    self.assertAlmostEqual(width * dpr / WIDTH, round(width * dpr / WIDTH), delta=0.01)
                else:
                    self.assertIsNotNone(view, "a fraction is drawn sharp")
                    self.assertTrue(abs(view["width"] - w * dpr) <= 1 or abs(view["height"] - h * dpr) <= 1,
                                    "the picture fills the limiting side: %r" % view)
                    self.assertLessEqual(abs(view["width"] * HEIGHT - view["height"] * WIDTH), WIDTH)
                    self.assertAlmostEqual(view["cssWidth"] * dpr, view["width"], delta=0.01)
                    self.assertEqual(view["blurred"], 0, "pixels softer than one device pixel: %r" % view)
                    self.assertGreater(view["mixed"], 0, "no mixed pixel at any edge: nearest-neighbour")
                self.shot(tab, "fit-" + name, keep=True)
                for dialog, button, caption in (("settings", SETTINGS_IDLE, "設定終了"), ("about", HELP, "RETURN")):
                    tab.click(*button)
                    box = tab.wait_for("(() => { const d = document.getElementById('%s'); if (!d.open) return null;"
                                       " const r = d.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];"
                                       " })()" % dialog, 10, "the %s box" % dialog)
                    self.assertGreaterEqual(box[0], left - 0.5, "the %s box wider than the game" % dialog)
                    self.assertGreaterEqual(box[1], top - 0.5, "the %s box higher than the game" % dialog)
                    self.assertLessEqual(box[2], left + width + 0.5, "the %s box wider than the game" % dialog)
                    self.assertLessEqual(box[3], top + height + 0.5, "the %s box higher than the game" % dialog)
                    self.shot(tab, "fit-%s-%s" % (name, dialog), keep=True)
                    tab.click_box_button(caption)
                    tab.wait_for("!document.getElementById('%s').open" % dialog, 10, "the %s box closed" % dialog)
                    tab.idle()

    def refuse_storage_and_play(self, tab, how):
        seed = 1357
        ref = self.reference.run(seed, [START], unsaveable=True)
        self.assertIn("box " + SAVE_REFUSED_TEXT, ref["log"])
        how(tab)
        tab.goto(self.url(seed))
        box = tab.wait_box()
        self.assertEqual(box["text"], SAVE_REFUSED_TEXT)
        tab.click_box_button(box["buttons"][0])
        tab.game_ready()
        self.assertIsNone(tab.boxes())
        self.click_all(tab, [START])
        self.assertCanvas(tab, ref["pixels"], "a game played without storage")

    def test_storage_refused_plays_with_its_message(self):
        # The browser's refusals as a page sees them, made before the page's own script runs.
        cases = {
            # A private window of some browsers: no database at all.
            "indexedDB.open fails": lambda tab: tab.call("Page.addScriptToEvaluateOnNewDocument", {"source": (
                "indexedDB.open = function () { throw new DOMException('refused', 'InvalidStateError'); };")}),
            # A full disk: the database opens, every write is refused.
            "writes refused": lambda tab: tab.call("Page.addScriptToEvaluateOnNewDocument", {"source": (
                "IDBObjectStore.prototype.put = function () {"
                " throw new DOMException('the disk is full', 'QuotaExceededError'); };")}),
        }
        for what, how in cases.items():
            with self.subTest(what):
                tab = self.browser.new_tab()
                self.refuse_storage_and_play(tab, how)
                tab.close()


class OfflineChecks(BrowserCase):
    """The installed game: a service worker keeps one build whole, so the game starts and plays
    with the server gone, and a new build on the server replaces the old one whole."""

    SW_ACTIVE = ("navigator.serviceWorker.getRegistration().then(r => !!(r && r.active && r.active.state === 'activated'))"
                 ".then(a => a && caches.keys().then(k => k.some(n => n.startsWith('volkarin-'))))")
    RUNNING_FILES = ("[location.pathname, ...performance.getEntriesByType('resource')"
                     ".map(e => new URL(e.name).pathname)]")

    def test_plays_offline_with_its_high_score(self):
        seed, seed2 = 6060, 6061
        word = self.reference.word_after_start(seed)
        # A word solved and the next one dealt: the high score is raised and kept.
        solved = [START] + [tuple(k) for k in word["keys"]] + [START]
        first = self.reference.run(seed, solved, keep_files=True)
        self.assertGreater(first["steps"][-1]["high_score_adult"], 0)
        kept = dict(records=os.path.join(first["dir"], "volkarin.dat"),
                    continuation=os.path.join(first["dir"], "volkarin2.dat"))
        resumed = self.reference.run(seed2, [], **kept)["start"]["word"]
        self.assertTrue(resumed["keys"], "the desktop resumes the kept game on a new word")
        ref = self.reference.run(seed2, [tuple(k) for k in resumed["keys"]], **kept)
        self.assertEqual(ref["steps"][-1]["phase"], 2)
        tab = self.open_game(seed)
        self.click_all(tab, solved)
        tab.wait_for(self.SW_ACTIVE, 60, "the service worker holding the build")
        self.server.down = True
        tab.goto(self.url(seed2))
        tab.game_ready()
        self.click_all(tab, [tuple(k) for k in resumed["keys"]])
        self.assertCanvas(tab, ref["pixels"], "a kept game resumed and a word played with the server gone")

    def make_second_build(self, changed="main.js", mark="\nglobalThis.volkarinSecondBuild = true;\n"):
        """The same game built again with one change to one file of its page: `mark` added to it.
        By default its script: new names, a new worker. (Not its style: that travels inside the
        page, under no name of its own. Nor a comment of its script: the site ships the script
        without its comments.)"""
        root = os.path.join(self.work, "source2")
        shutil.copytree(os.path.join(WEB_SOURCE, "web", "page"), os.path.join(root, "web", "page"))
        os.makedirs(os.path.join(root, "assets"))
        for part in ("icons", "cues"):
            shutil.copytree(os.path.join(WEB_SOURCE, "assets", part), os.path.join(root, "assets", part))
        shutil.copy(os.path.join(WEB_SOURCE, "assets", "gohome.html"), os.path.join(root, "assets"))
        with open(os.path.join(root, "web", "page", changed), "a") as f:
            f.write(mark)
        return testsite.make(SITE, WEB_SOURCE, os.path.join(self.work, "site2"), root=root)

    def starts_until_new(self, seed, site2, which):
        """Installs the served build, puts `site2` on the server, and starts the game in new tabs
        until `which(tab)` says a start ran the new build (at most three). Returns "old"/"new" per start."""
        expected = self.reference.run(seed, [START])["pixels"]
        keeper = self.browser.new_tab(self.server.url("/blank.html"))  # keeps the browser open
        tab = self.open_game(seed)
        tab.wait_for(self.SW_ACTIVE, 60, "the service worker holding the first build")
        tab.close()
        self.server.root = os.path.realpath(site2)
        builds = []
        for start in range(3):
            tab = self.browser.new_tab()
            tab.goto(self.url(seed))
            tab.game_ready()
            builds.append(which(tab, start))
            self.click_all(tab, [START])
            self.assertCanvas(tab, expected, "a word dealt at start %d" % (start + 1))
            tab.close()
            if builds[-1] == "new":
                break
        keeper.close()
        print("builds run at each start after the new one was put on the server: %s" % builds, file=sys.stderr)
        self.assertEqual(builds[-1], "new", "the new build never ran: %s" % builds)
        self.assertLessEqual(len(builds), 2, "the new build ran only at start %d: %s" % (len(builds), builds))

    def test_a_new_build_replaces_the_old_one_whole(self):
        if not WEB_SOURCE or not os.path.isfile(os.path.join(WEB_SOURCE, "web", "make_site.py")):
            self.fail("VOLKARIN_WEB_SOURCE must name the source tree the site was built from")
        old = set(os.listdir(self.site))
        site2 = self.make_second_build()
        new = set(os.listdir(site2))
        self.assertTrue(new - old, "the second build has files of its own")

        def which(tab, start):
            # The class's words and level are asked of the server at each start, never kept.
            files = {p.lstrip("/") for p in tab.eval(self.RUNNING_FILES)} - {"", "blank.html", "class-words.json", "contest-level.txt"}
            in_old, in_new = files <= old, files <= new
            self.assertTrue(in_old or in_new, "start %d ran files of two builds: %s" % (start + 1, sorted(files)))
            return "new" if in_new and not in_old else "old"

        self.starts_until_new(7070, site2, which)

    def test_a_change_in_the_page_alone_reaches_an_installed_copy(self):
        # Only index.html differs: every hashed file of the two builds is the same.
        site2 = self.make_second_build("index.html", "<!-- the second build -->\n")
        self.assertEqual({n for n in os.listdir(self.site) if n != "index.html" and n != "sw.js"},
                         {n for n in os.listdir(site2) if n != "index.html" and n != "sw.js"})

        def which(tab, start):
            return "new" if "the second build" in tab.eval("new XMLSerializer().serializeToString(document)") else "old"

        self.starts_until_new(7171, site2, which)

    def test_the_home_page_is_its_own_page_under_the_worker(self):
        seed = 7272
        tab = self.open_game(seed)
        tab.wait_for(self.SW_ACTIVE, 60, "the service worker holding the build")
        home = [n for n in os.listdir(self.site) if n.startswith("gohome.") and n.endswith(".html")]
        self.assertEqual(len(home), 1)
        with open(os.path.join(WEB_SOURCE, "assets", "gohome.html"), encoding="utf-8") as f:
            title = f.read().split("<title>")[1].split("</title>")[0]
        # From the worker's copy: the server is gone.
        self.server.down = True
        other = self.browser.new_tab()
        other.goto(self.server.url("/" + home[0]))
        self.assertEqual(other.eval("document.title"), title)
        self.assertTrue(other.eval("navigator.serviceWorker.controller !== null"), "answered under the worker")
        self.assertFalse(other.eval("!!document.getElementById('screen')"), "the home page, not a second game")
        # The game's page is still the game, under any address of it.
        for path in ("/", "/index.html"):
            other.goto(self.server.url(path) + "?x=1")
            self.assertTrue(other.eval("!!document.getElementById('screen')"), path)

class ChromiumInsecurePage(ChromiumPageChecks):
    """The same checks on plain http under a name that is not localhost: no secure context, so
    no Web Locks and no persistent-storage request; the game must play, save and stay single."""
    host_name = "class.test"
    # What a page's origin changes: saving, resuming, one game per browser, the contest's tab.
    only = {"test_page_is_not_a_secure_context", "test_title_screen_equals_desktop", "test_word_solved_by_clicks",
            "test_reload_resumes_kept_game", "test_tab_closed_in_a_card_turn_keeps_the_high_score",
            "test_second_tab_says_so_and_the_first_plays_on", "test_storage_refused_plays_with_its_message",
            "test_contest_page_opens_with_desktops_bytes", "test_a_write_over_newer_files_is_not_made",
            "test_damaged_records_are_read_as_the_desktop_reads_them"}

    def test_page_is_not_a_secure_context(self):
        tab = self.open_game(1)
        self.assertFalse(tab.eval("window.isSecureContext"))
        self.assertFalse(tab.eval("!!(navigator.locks)"))


class ChromiumStaleTab(BrowserCase):
    """Plain http under a school's name: no Web Locks, the lease alone keeps one game per browser,
    and a tab the browser froze in the background loses it."""
    host_name = "class.test"

    def test_a_stopped_tab_woken_writes_nothing_and_says_so(self):
        seed = 2468
        word = self.reference.word_after_start(seed)
        solved = [START] + [tuple(k) for k in word["keys"]] + [START]
        first = self.reference.run(seed, solved, keep_files=True)
        second = first["steps"][-1]["word"]
        resumed = self.reference.run(seed + 1, [], records=os.path.join(first["dir"], "volkarin.dat"),
                                     continuation=os.path.join(first["dir"], "volkarin2.dat"))["start"]["word"]
        old = self.open_game(seed)
        self.click_all(old, solved)
        before = old.eval(GET_FILES)
        # The old tab's script stopped, as a tablet stops a tab in the background: nothing of it runs,
        # not even the answer to a new tab's question. (A frozen page's lifecycle still answers.) Its
        # renderer is a process of its own, or the new tab would stop with it.
        old.call("Debugger.enable")
        old.call("Debugger.pause")
        time.sleep(5.5)  # its lease, renewed each second until it stopped, lapses
        new = self.browser.new_tab()
        new.goto(self.url(seed + 1))
        new.game_ready()
        self.click_all(new, [tuple(resumed["miss_keys"][0])])
        stored = new.eval(GET_FILES)
        self.assertNotEqual(stored["volkarin2.dat"], before["volkarin2.dat"], "the new tab kept its game")
        old.call("Debugger.resume")
        old.click(*second["miss_keys"][1])
        self.assertEqual(old.wait_for(NOTICE, 20, "the line of the stale tab"), OTHER_TAB_LINE)
        self.assertFalse(old.eval("document.getElementById('again').hidden"), "a button that loads the page again")
        time.sleep(1)
        self.assertEqual(new.eval(GET_FILES), stored, "the stale tab wrote over the newer files")

class ChromiumStartFailure(BrowserCase):
    """A file the start needs fails: the tab says so with a button to try again, and lets the game
    go, so a new tab (the failed one still open) plays once the file is whole again."""

    FAILED_LINE = "VOLKARIN をよみこめませんでした。ネットワークをたしかめて、もう一度ためしてください。"
    # (the file, how it fails): the module's three files and the page's script (its modules in
    # one file), each not arriving, refused, cut short, or arriving as bytes that do not compile or
    # run; and the files play needs, asked for after the title screen is up.
    FAULTS = [("game.wasm", "cut"), ("game.wasm", "broken"), ("game.data", "404"), ("game.data", "cut"),
              ("game.js", "cut"), ("game.js", "broken"), ("main.js", "404"), ("main.js", "broken"),
              ("main.js", "cut"), ("late.bin", "404")]

    def fail_then_play(self, faults):
        seed = 8642
        expected = self.reference.run(seed, [START])["pixels"]
        for name, how in faults:
            with self.subTest(file=name, how=how):
                # A fresh browser each time: once a game has run, its worker would answer from its copy.
                self.browser.close()
                self.browser = self.start_browser()
                self.addCleanup(self.browser.close)
                self.server.faults = {name: how}
                self.server.faulted = []
                failed = self.browser.new_tab()
                failed.goto(self.url(seed))
                self.assertEqual(failed.wait_for(NOTICE, 40, "the line of a failed start"), self.FAILED_LINE)
                self.assertEqual(failed.eval("document.getElementById('again').hidden ? '' : "
                                             "document.getElementById('again').textContent"), "もう一度")
                self.assertIn(name, self.server.faulted)
                self.assertTrue(failed.eval("document.getElementById('stage').hidden"), "no black screen left")
                self.server.faults = {}
                tab = self.open_game(seed)
                self.click_all(tab, [START])
                self.assertCanvas(tab, expected, "a new tab after %s failed (%s)" % (name, how))

    def test_each_file_failing_then_a_new_tab_plays(self):
        self.fail_then_play(self.FAULTS)

    def test_a_stalled_download_is_given_up(self):
        self.fail_then_play([("game.data", "stall")])

    def test_a_slow_but_steady_download_is_not_cut(self):
        # The limit is on silence, not on length: the module's file system brought in ten pieces
        # half a second apart, five seconds in all, under a silence limit of two (the tests'
        # site takes ?stall=), is whole, and the game plays.
        seed = 8643
        expected = self.reference.run(seed, [START])["pixels"]
        self.server.faults = {"game.data": ("trickle", 0.5, 10)}
        tab = self.browser.new_tab()
        began = time.monotonic()
        tab.goto(self.url(seed) + "&stall=2000")
        tab.wait_for("(window.volkarin && window.volkarin.readyAt) || (%s)" % NOTICE, 60, "the game, or its end")
        self.assertFalse(tab.eval(NOTICE), "the start was given up")
        self.assertGreater(time.monotonic() - began, 5, "the download took longer than the limit")
        self.assertEqual(self.server.faulted, ["game.data"])
        tab.game_ready()
        self.click_all(tab, [START])
        self.assertCanvas(tab, expected, "a game whose file system came slowly")


class ChromiumInsecureStartFailure(ChromiumStartFailure):
    """The same without Web Locks: the failed tab's lease is let go."""
    host_name = "class.test"
    only = {"test_each_file_failing_then_a_new_tab_plays"}

class WebKitPageChecks(PageChecks):
    engine = "webkit"


class ShippedSiteChecks(BrowserCase):
    """The site we ship, as built, not the tests' own: it takes no switch."""

    KEYS = [(32 * c + 16, 290 + 32 * r + 16) for r in range(5) for c in range(17)]
    CARD_ROW = (0, 200, WIDTH, 262)

    def setUp(self):
        super().setUp()
        self.server.root = os.path.realpath(SITE)

    def lost_word(self):
        """A fresh profile opens the shipped site with every switch a test build takes, deals, and
        clicks every key until the game is lost: the card row then shows the word it dealt."""
        self.browser.close()
        self.browser = self.start_browser()
        self.addCleanup(self.browser.close)
        tab = self.browser.new_tab()
        tab.goto(self.url(4242))
        tab.wait_for("document.getElementById('notice').hidden && typeof volkarinPage === 'object'", 60, "the page")
        self.assertEqual(tab.eval("typeof window.volkarin"), "undefined", "the shipped page shows no test logs")
        title = self.reference.run(4242, [])["pixels"]
        deadline = time.monotonic() + 60
        while region(tab.canvas_rgba(), *self.CARD_ROW) != region(title, *self.CARD_ROW):
            self.assertLess(time.monotonic(), deadline, "the title screen never came")
            time.sleep(0.2)
        time.sleep(1)
        tab.click(*START)
        time.sleep(3)  # the deal
        for key in self.KEYS:
            tab.click(*key)
            time.sleep(0.25)
        time.sleep(6)  # the game over and the final reveal
        return region(tab.canvas_rgba(), *self.CARD_ROW)

    def test_seed_in_the_address_changes_nothing(self):
        first = self.lost_word()
        second = self.lost_word()
        self.assertNotEqual(first, second, "two fresh profiles with ?seed=4242 dealt the same word")


ALL = [ChromiumPageChecks, ChromiumInsecurePage, ChromiumStaleTab, ChromiumStartFailure,
       ChromiumInsecureStartFailure, WebKitPageChecks, OfflineChecks, ShippedSiteChecks]


def names(classes=None):
    loader = unittest.TestLoader()
    for cls in classes if classes is not None else ALL:
        for name in loader.getTestCaseNames(cls):
            if getattr(cls, "only", None) is not None and name not in cls.only:
                continue
            yield "%s.%s" % (cls.__name__, name)


def run(cases, classes):
    """Runs the named cases ("Class.test_name") of `classes`; 0 when all passed."""
    suite = unittest.TestSuite()
    by_name = {cls.__name__: cls for cls in classes}
    for n in cases:
        cls, method = n.split(".")
        suite.addTest(by_name[cls](method))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(names()))
        return 0
    if not SITE or not os.path.isfile(os.path.join(SITE, "index.html")):
        print("SKIPPED: the web site is not built (no %s/index.html); scripts/web-build makes it"
              % (SITE or "<VOLKARIN_WEB_SITE>"))
        return 77
    for need, what in ((REFERENCE, "VOLKARIN_WEB_REFERENCE"), (WORDS, "VOLKARIN_WORDS_DIR")):
        if not need:
            print("%s is not set" % what)
            return 2
    if any(n.startswith("WebKit") for n in argv[1:]) and not webkit.available():
        print("WebKitWebDriver, Xvfb or MiniBrowser is missing (webkit2gtk-driver, xvfb)")
        return 2
    return run(argv[1:], ALL)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
