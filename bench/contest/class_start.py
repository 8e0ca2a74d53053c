#!/usr/bin/python3
"""A class starting at once: N first visits of the game at the same moment, each in a browser
context of its own (empty cache, empty storage, as N devices), in one headless Chromium on
loopback. Prints one line: the visits, the bytes all of them received up to the last first frame
and in all (the encoded lengths of Network.loadingFinished, headers included, 3 s after the last
first frame), the time from the first navigation to the last first frame, and the median first
frame, in ms.

  bench/contest/class_start.py URL [visits]     (URL: the game's page, e.g. http://127.0.0.1:PORT/play/)
"""

import os
import statistics
import sys
import tempfile
import time
import shutil

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

from webharness.chromium import Chromium, ChromiumTab  # noqa: E402


def main():
    url = sys.argv[1]
    visits = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    work = tempfile.mkdtemp(prefix="volkarin-class-")
    browser = Chromium(work)
    try:
        tabs = []
        for _ in range(visits):
            ctx = browser.conn.call("Target.createBrowserContext")["browserContextId"]
            target = browser.conn.call("Target.createTarget", {"url": "about:blank", "browserContextId": ctx})["targetId"]
            tab = ChromiumTab(browser, target)
            tab.call("Network.enable")
            tabs.append(tab)
        since = browser.conn.event_count()
        start = time.time() * 1000.0
        for i, tab in enumerate(tabs):
            tab.call("Page.navigate", {"url": "%s?seed=%d" % (url, 3000 + i)})
        frames = [None] * visits
        deadline = time.monotonic() + 300
        while None in frames and time.monotonic() < deadline:
            for i, tab in enumerate(tabs):
                if frames[i] is None:
                    frames[i] = tab.eval("window.volkarin && window.volkarin.paintLog && window.volkarin.paintLog.length"
                                         " ? performance.timeOrigin + window.volkarin.paintLog[0].at : null")
            time.sleep(0.05)
        if None in frames:
            sys.exit("only %d of %d visits had their first frame within 300 s" % (visits - frames.count(None), visits))
        last = max(frames) - start
        # The protocol's timestamps are the system's monotonic clock (as time.monotonic here).
        last_monotonic = max(frames) / 1000.0 - (time.time() - time.monotonic())
        time.sleep(3)
        sessions = {tab.session for tab in tabs}
        with browser.conn.cond:
            events = [e for e in browser.conn.events[since:]
                      if e.get("sessionId") in sessions and e.get("method") == "Network.loadingFinished"]
        total = sum(e["params"]["encodedDataLength"] for e in events)
        before = sum(e["params"]["encodedDataLength"] for e in events if e["params"]["timestamp"] <= last_monotonic)
        print("%d %d %d %.0f %.0f" % (visits, before, total, last, statistics.median(f - start for f in frames)))
    finally:
        browser.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
