#!/usr/bin/python3
"""The teachers' pages as headless Chromium draws them at 1366 x 768 (and a tablet's 1024 x 768):
signs in through the form, makes a class with one bad word line, mends it, and saves a
screenshot of every page into the folder given (a temporary one when left out):
  tests/server/teacher_screenshots.py BUILD_DIR [OUT_DIR]
A real browser's own forms must pass the origin check: what it sends (Origin, Sec-Fetch-Site,
the SameSite cookie) is what a unit test can only imitate. Exit 77 where there is no Chromium."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "web"))
from webharness.chromium import Chromium, find_chromium  # noqa: E402
from webharness.processes import stop_process  # noqa: E402


def main():
    if find_chromium() is None:
        sys.exit(77)
    build = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="teacher-pages-")
    os.makedirs(out, exist_ok=True)
    demo = subprocess.Popen([os.path.join(build, "tests", "server", "teacher_pages_demo")], stdout=subprocess.PIPE,
                            text=True)
    said = {}
    while "code" not in said:
        key, value = demo.stdout.readline().split()
        said[key] = value
    base = "http://127.0.0.1:%s" % said["port"]
    work = tempfile.mkdtemp(prefix="teacher-shots-")
    browser = Chromium(work, window=(1366, 768), extra_args=("--lang=ja", "--accept-lang=ja"))
    try:
        tab = browser.new_tab(viewport=(1366, 768))

        def shot(name):
            tab.screenshot(os.path.join(out, name + ".png"))

        def submit(values, button="button"):
            # Typed into the page's own form and sent by its own button: a real form post.
            script = "".join("document.querySelector(%r).value = %r;" % (k, v) for k, v in values.items())
            tab.eval(script + "0")
            since = browser.conn.event_count()
            tab.eval("document.querySelector(%r).click(); 0" % button)
            browser.conn.wait_event("Page.loadEventFired", tab.session, since=since)

        tab.goto(base + "/teacher/setup/" + said["setup"])
        shot("setup")
        tab.goto(base + "/teacher/")
        shot("sign-in")
        submit({"#login": "tanaka", "#password": "wrong-password"})
        shot("sign-in-refused")
        assert "ちがいます" in tab.eval("document.body.innerText")
        submit({"#login": "tanaka", "#password": "k7#pQ2xZ-ok"})
        shot("classes")
        assert "3年1組" in tab.eval("document.body.innerText"), "signed in"
        tab.goto(base + "/teacher/classes/new")
        submit({"#title": "5年3組", "#opens": "1/10 9:00", "#closes": "2027-01-31",
                "#words": "さくら\t桜\nabc\nひまわり\t向日葵\n"}, "form[method=post] button:not(.quiet)")
        shot("class-form-refused")
        text = tab.eval("document.body.innerText")
        assert "ことば:2:" in text, text
        submit({"#words": "さくら\t桜\nひまわり\t向日葵\n"}, "form[method=post] button:not(.quiet)")
        made = tab.eval("location.pathname")
        assert made.startswith("/teacher/c/"), made
        assert "5年3組" in tab.eval("document.body.innerText")
        tab.goto(base + "/teacher/c/%s/" % said["code"])
        shot("class")
        tab.goto(base + "/teacher/c/%s/edit" % said["code"])
        shot("class-edit")
        tab.goto(base + "/teacher/c/%s/sheet" % said["code"])
        shot("sheet")
        tab.goto(base + "/teacher/c/%s/delete" % said["code"])
        shot("delete")
        tab.set_viewport(1024, 768, mobile=True)
        tab.goto(base + "/teacher/c/%s/" % said["code"])
        shot("class-tablet")
        tab.goto(base + "/teacher/classes/new")
        shot("class-form-tablet")
        # Signing out ends it: the class's page then asks to sign in.
        tab.set_viewport(1366, 768)
        since = browser.conn.event_count()
        tab.eval("document.querySelector('header form button').click(); 0")
        browser.conn.wait_event("Page.loadEventFired", tab.session, since=since)
        tab.goto(base + "/teacher/c/%s/" % said["code"])
        assert tab.eval("!!document.querySelector('#password')"), "signed out"
        print("screenshots in " + out)
    finally:
        browser.close()
        stop_process(demo)


if __name__ == "__main__":
    main()
