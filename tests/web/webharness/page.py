"""What a test does to the game's page, whichever browser shows it. A browser's tab class
gives the primitives (goto, eval, click_css, tap_css, key, screenshot, close); everything the
game's page means is said here once, in game pixels and kana."""

import base64
import time

WIDTH, HEIGHT = 544, 450


class PageError(Exception):
    pass


# Keys as a physical keyboard sends them: key, code, text, Windows key code.
def key_of_char(c):
    if "a" <= c <= "z":
        return c, "Key" + c.upper(), c, ord(c.upper())
    if c == "-":
        return "-", "Minus", "-", 189
    if c == "'":
        return "'", "Quote", "'", 222
    raise ValueError("no key for %r" % c)


NAMED_KEYS = {
    "Enter": ("Enter", "Enter", "\r", 13),
    "Escape": ("Escape", "Escape", None, 27),
    " ": (" ", "Space", " ", 32),
    "ArrowLeft": ("ArrowLeft", "ArrowLeft", None, 37),
    "ArrowUp": ("ArrowUp", "ArrowUp", None, 38),
    "ArrowRight": ("ArrowRight", "ArrowRight", None, 39),
    "ArrowDown": ("ArrowDown", "ArrowDown", None, 40),
    "F1": ("F1", "F1", None, 112),
}

CANVAS_RGBA = """(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
  return [c.width, c.height, btoa(s)];
})()"""


class Page:
    # ---- waiting for the game ----
    def wait_for(self, expression, timeout=30, what=None):
        """Polls a script until it gives a true value; returns that value."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                last = self.eval(expression)
            except PageError as e:
                last = e
            if last and not isinstance(last, PageError):
                return last
            time.sleep(0.05)
        raise PageError("waited %ss for %s; last: %r" % (timeout, what or expression, last))

    def game_ready(self, timeout=60):
        self.wait_for("typeof window.volkarin === 'object' && window.volkarin !== null", timeout, "window.volkarin")
        self.eval("window.volkarin.ready.then(() => true)", timeout=timeout)
        self.idle(timeout)

    def idle(self, timeout=60):
        self.eval("window.volkarin.idle().then(() => true)", timeout=timeout)

    # ---- where the game's pixels are ----
    def canvas_rect(self):
        return self.eval("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                         " return [r.left, r.top, r.width, r.height]; })()")

    def game_to_css(self, x, y):
        left, top, w, h = self.canvas_rect()
        return left + (x + 0.5) * w / WIDTH, top + (y + 0.5) * h / HEIGHT

    # ---- input, in game pixels ----
    def click(self, x, y):
        self.click_css(*self.game_to_css(x, y))

    def tap(self, x, y):
        self.tap_css(*self.game_to_css(x, y))

    def type_text(self, text, delay=0.025):
        """Each character as a key pressed and released, `delay` seconds from one to the next."""
        for c in text:
            started = time.monotonic()
            key, code, t, vk = key_of_char(c)
            self.key(key, code, t, vk)
            rest = delay - (time.monotonic() - started)
            if rest > 0:
                time.sleep(rest)

    def press(self, name):
        key, code, text, vk = NAMED_KEYS[name]
        self.key(key, code, text, vk)

    # ---- what the page shows and did ----
    def canvas_rgba(self):
        w, h, data = self.eval(CANVAS_RGBA)
        if (w, h) != (WIDTH, HEIGHT):
            raise PageError("the canvas is %dx%d, not %dx%d" % (w, h, WIDTH, HEIGHT))
        return base64.b64decode(data)

    def audio_log(self):
        return self.eval("window.volkarin.audioLog.map(e => e.name)")

    def boxes(self):
        return self.eval("window.volkarin.boxes()")

    def wait_box(self, timeout=30):
        return self.wait_for("window.volkarin.boxes()", timeout, "a box")

    def click_box_button(self, caption):
        """An ordinary click on the open box's button with this caption, where it is shown."""
        x, y = self.eval("""(() => {
          const b = [...document.querySelectorAll('dialog[open] button, button')]
            .find(b => b.offsetParent !== null && b.textContent.trim() === %s);
          if (!b) return null;
          const r = b.getBoundingClientRect();
          return [r.left + r.width / 2, r.top + r.height / 2];
        })()""" % _js(caption)) or (None, None)
        if x is None:
            raise PageError("no visible button %r" % caption)
        self.click_css(x, y)

    def text(self):
        return self.eval("document.body ? document.body.innerText : ''")


def _js(value):
    import json

    return json.dumps(value)
