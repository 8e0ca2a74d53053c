"""WebKit, the engine of Safari on iPad: Debian's WebKitWebDriver driving MiniBrowser on an Xvfb
display of its own, spoken to in W3C WebDriver over HTTP. The X server picks its display
(-displayfd) and the driver its port (port 0, read back from the socket it listens on)."""

import base64
import json
import os
import shutil
import subprocess
import time
import urllib.error
import urllib.request

from .page import Page, PageError

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


def available():
    return shutil.which("WebKitWebDriver") and shutil.which("Xvfb") and os.path.exists(MINIBROWSER)


def _listening_port(pid, timeout=20):
    """The TCP port a process listens on, from its sockets' inodes in /proc."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        inodes = set()
        try:
            for fd in os.listdir("/proc/%d/fd" % pid):
                try:
                    link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
                except OSError:
                    continue
                if link.startswith("socket:["):
                    inodes.add(link[8:-1])
        except FileNotFoundError:
            raise RuntimeError("WebKitWebDriver exited at start")
        for table in ("/proc/%d/net/tcp" % pid, "/proc/%d/net/tcp6" % pid):
            try:
                with open(table) as f:
                    next(f)
                    for line in f:
                        cols = line.split()
                        if cols[3] == "0A" and cols[9] in inodes:  # 0A: listening
                            return int(cols[1].split(":")[1], 16)
            except FileNotFoundError:
                pass
        time.sleep(0.05)
    raise RuntimeError("WebKitWebDriver does not listen")


class Xvfb:
    def __init__(self, size="1280x1024x24"):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        data = b""
        with os.fdopen(r, "rb") as f:
            while not data.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    break
                data += chunk
        if not data.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + data.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait()


class WebKit:
    def __init__(self, work_dir):
        self.xvfb = Xvfb()
        env = dict(os.environ, DISPLAY=self.xvfb.display)
        env.pop("WAYLAND_DISPLAY", None)
        self.home = os.path.join(work_dir, "webkit-home")
        os.makedirs(self.home, exist_ok=True)
        env["HOME"] = self.home
        env["XDG_DATA_HOME"] = os.path.join(self.home, "data")
        env["XDG_CACHE_HOME"] = os.path.join(self.home, "cache")
        env["XDG_CONFIG_HOME"] = os.path.join(self.home, "config")
        env["XDG_RUNTIME_DIR"] = self.home
        # No accessibility bus to find: a missing one only costs time.
        env["NO_AT_BRIDGE"] = "1"
        self.log = open(os.path.join(work_dir, "webkitdriver.log"), "wb")
        self.driver = subprocess.Popen(["WebKitWebDriver", "--port=0", "--host=127.0.0.1"], env=env,
                                       stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            self.port = _listening_port(self.driver.pid)
        except Exception:
            self.close()
            raise
        self.sessions = []
        self.sid = None
        self.current = None

    def request(self, method, path, body=None, timeout=120):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise PageError("%s %s: %s" % (method, path, e.read()[:500]))

    def new_tab(self, url="about:blank", touch=False, viewport=None):
        """The first tab starts the browser (a WebDriver session); every later one is a new tab
        of that same browser, sharing its storage, as a second tab of a player's browser does."""
        if not self.sessions:
            caps = {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": MINIBROWSER, "args": ["--automation"]},
                "acceptInsecureCerts": True}}}
            value = self.request("POST", "/session", caps)
            self.sid = value["sessionId"]
            self.current = self.request("GET", "/session/%s/window" % self.sid)
            tab = WebKitTab(self, self.sid, self.current)
        else:
            value = self.request("POST", "/session/%s/window/new" % self.sid, {"type": "tab"})
            tab = WebKitTab(self, self.sid, value["handle"])
        self.sessions.append(tab)
        if viewport:
            tab.set_viewport(*viewport)
        if url != "about:blank":
            tab.goto(url)
        return tab

    def close(self):
        if self.sessions:
            try:
                self.request("DELETE", "/session/%s" % self.sid, None, 30)
            except Exception:
                pass
            self.sessions = []
        if self.driver.poll() is None:
            self.driver.terminate()
        try:
            self.driver.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.driver.kill()
            self.driver.wait()
        self.log.close()
        self.xvfb.stop()


class WebKitTab(Page):
    def __init__(self, browser, session_id, handle):
        self.browser = browser
        self.sid = session_id
        self.handle = handle

    def _s(self, method, path, body=None, timeout=120):
        if self.browser.current != self.handle:
            self.browser.request("POST", "/session/%s/window" % self.sid, {"handle": self.handle})
            self.browser.current = self.handle
        return self.browser.request(method, "/session/%s%s" % (self.sid, path), body, timeout)

    def goto(self, url, timeout=60):
        self._s("POST", "/url", {"url": url}, timeout)

    def reload(self, timeout=60):
        self._s("POST", "/refresh", {}, timeout)

    def eval(self, expression, timeout=60):
        script = ("const done = arguments[arguments.length - 1];"
                  "Promise.resolve().then(() => (%s)).then(v => done({ok: v === undefined ? null : v}),"
                  " e => done({err: String(e && e.stack || e)}));") % expression
        self._s("POST", "/timeouts", {"script": int(timeout * 1000)})
        r = self._s("POST", "/execute/async", {"script": script, "args": []}, timeout + 10)
        if r is None or "err" in r:
            raise PageError("script failed: %s\n%s" % (r and r.get("err"), expression[:300]))
        return r.get("ok")

    def _pointer(self, kind, x, y):
        x, y = int(round(x)), int(round(y))
        self._s("POST", "/actions", {"actions": [{
            "type": "pointer", "id": kind, "parameters": {"pointerType": kind},
            "actions": [{"type": "pointerMove", "duration": 0, "origin": "viewport", "x": x, "y": y},
                        {"type": "pointerDown", "button": 0},
                        {"type": "pointerUp", "button": 0}]}]})
        self._s("DELETE", "/actions")

    def click_css(self, x, y):
        self._pointer("mouse", x, y)

    def tap_css(self, x, y):
        self._pointer("touch", x, y)

    def key(self, key, code=None, text=None, vk=0, modifiers=0):
        special = {"Enter": "\ue007", "Escape": "\ue00c", "ArrowLeft": "\ue012", "ArrowUp": "\ue013",
                   "ArrowRight": "\ue014", "ArrowDown": "\ue015", "F1": "\ue031"}
        value = special.get(key, key)
        self._s("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})

    def screenshot(self, path):
        data = self._s("GET", "/screenshot")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def set_viewport(self, width, height, mobile=False, scale=1):
        self._s("POST", "/window/rect", {"width": width, "height": height})

    def close(self):
        """Closes this tab; the browser stays while another tab is open."""
        if self not in self.browser.sessions:
            return
        if len(self.browser.sessions) == 1:
            self.browser.close()
            return
        self._s("DELETE", "/window", None, 30)
        self.browser.sessions.remove(self)
        self.browser.current = None
