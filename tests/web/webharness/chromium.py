"""Debian's headless Chromium driven through the DevTools protocol over one WebSocket (flat
sessions): start it on a debugging port the system picks, open tabs, and drive a tab as a
player would — mouse, finger, keys — and read back what it shows."""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

import websocket

from .page import Page, PageError
from .processes import stop_process

BINARIES = ("chromium-headless-shell", "chromium")


def find_chromium():
    # The program itself rather than Debian's /usr/bin shell wrapper: the process the test
    # starts is then the browser, and stopping it stops the browser.
    for path in ("/usr/lib/chromium/chromium-headless-shell", "/usr/lib/chromium/chromium"):
        if os.path.exists(path):
            return path
    for name in BINARIES:
        path = shutil.which(name)
        if path:
            return path
    return None


class CdpError(Exception):
    pass


class Connection:
    """One WebSocket to the browser: commands answered by id, events kept for whoever waits."""

    def __init__(self, url):
        self.ws = websocket.create_connection(url, suppress_origin=True, enable_multithread=True, timeout=None)
        self.lock = threading.Lock()
        self.cond = threading.Condition()
        self.next_id = 0
        self.answers = {}
        self.events = []
        self.closed = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                text = self.ws.recv()
            except Exception:
                break
            if not text:
                break
            msg = json.loads(text)
            with self.cond:
                if "id" in msg:
                    self.answers[msg["id"]] = msg
                else:
                    self.events.append(msg)
                self.cond.notify_all()
        with self.cond:
            self.closed = True
            self.cond.notify_all()

    def call(self, method, params=None, session=None, timeout=60):
        with self.lock:
            self.next_id += 1
            mid = self.next_id
        msg = {"id": mid, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        self.ws.send(json.dumps(msg))
        deadline = time.monotonic() + timeout
        with self.cond:
            while mid not in self.answers:
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    raise CdpError("no answer to %s within %ss" % (method, timeout))
                self.cond.wait(left)
            answer = self.answers.pop(mid)
        if "error" in answer:
            raise CdpError("%s: %s" % (method, answer["error"]))
        return answer.get("result", {})

    def wait_event(self, method, session=None, predicate=None, timeout=60, since=0):
        """The first event `method` (of `session`) from index `since` on that passes `predicate`."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for ev in self.events[since:]:
                    if ev.get("method") == method and (session is None or ev.get("sessionId") == session):
                        if predicate is None or predicate(ev.get("params", {})):
                            return ev.get("params", {})
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    raise CdpError("no %s within %ss" % (method, timeout))
                self.cond.wait(left)

    def event_count(self):
        with self.cond:
            return len(self.events)

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass


class Chromium:
    """A private headless Chromium. `resolver_rules` decide which names reach what: by default
    nothing but 127.0.0.1."""

    def __init__(self, work_dir, resolver_rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", window=(1100, 920), extra_args=()):
        binary = find_chromium()
        if binary is None:
            raise RuntimeError("no headless Chromium (chromium-headless-shell) installed")
        self.profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=work_dir)
        args = [
            binary,
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-extensions",
            "--mute-audio",
            "--autoplay-policy=user-gesture-required",
            "--host-resolver-rules=" + resolver_rules,
            "--remote-debugging-port=0",
            "--remote-debugging-address=127.0.0.1",
            "--window-size=%d,%d" % window,
            "--user-data-dir=" + self.profile,
            *extra_args,
            "about:blank",
        ]
        self.log_path = os.path.join(work_dir, "chromium-%d.log" % id(self))
        self.log = open(self.log_path, "w+b")
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.PIPE)
        url = None
        deadline = time.monotonic() + 30
        for raw in self.proc.stderr:
            self.log.write(raw)
            m = re.search(rb"DevTools listening on (ws://\S+)", raw)
            if m:
                url = m.group(1).decode()
                break
            if time.monotonic() > deadline:
                break
        if url is None:
            self.close()
            raise RuntimeError("Chromium did not say where it listens; see " + self.log_path)
        # The rest of its chatter goes on into the log file, read by a thread so it never blocks.
        self._drain = threading.Thread(target=self._copy_stderr, daemon=True)
        self._drain.start()
        self.conn = Connection(url)
        self.conn.call("Target.setDiscoverTargets", {"discover": True})

    def _copy_stderr(self):
        for raw in self.proc.stderr:
            try:
                self.log.write(raw)
                self.log.flush()
            except ValueError:
                break

    def new_context(self):
        """A browser context of its own, as a fresh profile: no cookies, storage or cache shared
        with the other tabs (another person's device)."""
        return self.conn.call("Target.createBrowserContext", {"disposeOnDetach": True})["browserContextId"]

    def new_tab(self, url="about:blank", touch=False, viewport=None, context=None):
        params = {"url": "about:blank"}
        if context is not None:
            params["browserContextId"] = context
        target = self.conn.call("Target.createTarget", params)["targetId"]
        tab = ChromiumTab(self, target, touch=touch, viewport=viewport)
        if url != "about:blank":
            tab.goto(url)
        return tab

    def targets(self):
        return self.conn.call("Target.getTargets")["targetInfos"]

    def wait_new_page_target(self, known, timeout=30):
        """A page target that is not among `known` ids (a tab the page opened itself)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for t in self.targets():
                if t["type"] == "page" and t["targetId"] not in known:
                    return t
            time.sleep(0.05)
        raise CdpError("no new tab within %ss" % timeout)

    def attach(self, target_id):
        return ChromiumTab(self, target_id)

    def close(self):
        try:
            if hasattr(self, "conn"):
                try:
                    self.conn.call("Browser.close", timeout=5)
                except Exception:
                    pass
                self.conn.close()
        finally:
            stop_process(self.proc)
            self.log.close()
            shutil.rmtree(self.profile, ignore_errors=True)


class ChromiumTab(Page):
    def __init__(self, browser, target_id, touch=False, viewport=None):
        self.browser = browser
        self.conn = browser.conn
        self.target_id = target_id
        self.session = self.conn.call("Target.attachToTarget", {"targetId": target_id, "flatten": True})["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        if viewport:
            w, h = viewport
            self.call("Emulation.setDeviceMetricsOverride",
                      {"width": w, "height": h, "deviceScaleFactor": 1, "mobile": bool(touch)})
        if touch:
            self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def call(self, method, params=None, timeout=60):
        return self.conn.call(method, params, session=self.session, timeout=timeout)

    # ---- the common page interface ----
    def goto(self, url, timeout=60):
        since = self.conn.event_count()
        result = self.call("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise PageError("navigation to %s failed: %s" % (url, result["errorText"]))
        self.conn.wait_event("Page.loadEventFired", self.session, timeout=timeout, since=since)

    def reload(self, timeout=60):
        since = self.conn.event_count()
        self.call("Page.reload", {"ignoreCache": False})
        self.conn.wait_event("Page.loadEventFired", self.session, timeout=timeout, since=since)

    def eval(self, expression, timeout=60):
        r = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True, "returnByValue": True,
                                           "userGesture": False}, timeout=timeout)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            text = d.get("exception", {}).get("description") or d.get("text")
            raise PageError("script failed: %s\n%s" % (text, expression[:300]))
        return r["result"].get("value")

    def _mouse(self, kind, x, y, buttons):
        self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                               "buttons": buttons, "clickCount": 1, "pointerType": "mouse"})

    def click_css(self, x, y):
        self._mouse("mouseMoved", x, y, 0)
        self._mouse("mousePressed", x, y, 1)
        self._mouse("mouseReleased", x, y, 0)

    def tap_css(self, x, y):
        point = [{"x": x, "y": y, "radiusX": 4, "radiusY": 4, "force": 1, "id": 1}]
        self.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def key(self, key, code=None, text=None, vk=0, modifiers=0):
        base = {"key": key, "code": code or key, "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk,
                "modifiers": modifiers}
        down = dict(base, type="keyDown" if text else "rawKeyDown")
        if text:
            down["text"] = text
            down["unmodifiedText"] = text
        self.call("Input.dispatchKeyEvent", down)
        self.call("Input.dispatchKeyEvent", dict(base, type="keyUp"))

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def set_viewport(self, width, height, mobile=False, scale=1):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})

    def close(self):
        self.conn.call("Target.closeTarget", {"targetId": self.target_id})
