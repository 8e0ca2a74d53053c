#!/usr/bin/env python3
"""The site's build of the page's one script (web/make_site.py, page_bundle) from small pages of
modules made here: what a browser would have run module by module must run the same in one scope,
and what one scope cannot keep must stop the build with the reason."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web"))
import make_site  # noqa: E402


def write_page(folder, modules):
    for name, text in modules.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


class Bundle(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="volkarin-bundle-")
        self.addCleanup(shutil.rmtree, self.folder)

    def bundle(self, modules, test=False):
        write_page(self.folder, modules)
        return make_site.page_bundle(self.folder, test).decode("utf-8")

    def run_bundle(self, text):
        node = shutil.which("node") or shutil.which("nodejs")
        if not node:
            self.skipTest("no node to run the bundle")
        path = os.path.join(self.folder, "bundle.mjs")
        with open(path, "w", encoding="utf-8") as f:
            f.write("globalThis.out = [];\n" + text + "\nconsole.log(JSON.stringify(globalThis.out));\n")
        done = subprocess.run([node, path], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.strip()

    def test_runs_as_the_modules_did(self):
        # A binding changed after an importer took it is read changed (the page's runtime, its
        # scale); modules run leaves first in their importers' order, a side-effect import too,
        # and each once however many import it; the sw.js beside them is no part of the page.
        text = self.bundle({
            "count.js": "out.push('count');\nexport let n = 0;\nexport function bump() { n++; }\n",
            "side.js": "import {bump} from './count.js';\nout.push('side');\nbump();\n",
            "reader.js": "import {n} from './count.js';\nexport function read() { return n; }\n",
            "main.js": "import {bump} from \"./count.js\";\nimport './side.js';\n"
                       "import {\n  read,\n} from './reader.js';\nbump();\nout.push(read());\n",
            "sw.js": "self.addEventListener('fetch', () => {});\n",
        })
        self.assertNotIn("import", text)
        self.assertNotIn("export", text)
        self.assertNotIn("fetch", text)
        self.assertEqual(self.run_bundle(text), '["count","side",2]')

    def test_the_test_site_takes_the_test_forms(self):
        text = self.bundle({
            "clock.js": "export const which = 'shipped';\n",
            "test/clock.js": "export const which = 'test';\n",
            "main.js": "import {which} from './clock.js';\nout.push(which);\n",
        }, test=True)
        self.assertEqual(self.run_bundle(text), '["test"]')

    def test_refuses_what_one_scope_cannot_keep(self):
        cases = [
            ("a renamed import",
             {"a.js": "export const x = 1;\n", "main.js": "import {x as y} from './a.js';\n"}, "x as y"),
            ("a namespace import",
             {"a.js": "export const x = 1;\n", "main.js": "import * as a from './a.js';\n"}, "import * as"),
            ("a dynamic import",
             {"a.js": "export const x = 1;\n", "main.js": "import('./a.js');\n"}, "import('./a"),
            ("an export list",
             {"a.js": "const x = 1;\nexport {x};\n", "main.js": "import './a.js';\n"}, "export {x}"),
            ("a name its module keeps private",
             {"a.js": "const x = 1;\n", "main.js": "import {x} from './a.js';\n"}, "private"),
            ("two modules declaring one name",
             {"a.js": "const $ = 1;\nexport function f() {}\n",
              "main.js": "import {f} from './a.js';\nfunction $() {}\n"}, "$ (a.js, main.js)"),
            ("one name declared after a comma",
             {"a.js": "export const p = 1, q = 2;\n", "main.js": "import {p} from './a.js';\nlet q = 3;\n"},
             "already been declared"),
            ("a circle",
             {"a.js": "import {g} from './b.js';\nexport function f() {}\n",
              "b.js": "import {f} from './a.js';\nexport function g() {}\n",
              "main.js": "import {f} from './a.js';\n"}, "main.js -> a.js -> b.js -> a.js"),
            ("a module no one imports",
             {"lost.js": "out.push(1);\n", "main.js": "\n"}, "lost.js"),
            ("no main.js", {"a.js": "\n"}, "no main.js"),
        ]
        for what, modules, reason in cases:
            with self.subTest(what):
                for name in os.listdir(self.folder):
                    shutil.rmtree(os.path.join(self.folder, name), ignore_errors=True)
                    if os.path.isfile(os.path.join(self.folder, name)):
                        os.remove(os.path.join(self.folder, name))
                if reason == "already been declared" and not (shutil.which("node") or shutil.which("nodejs")):
                    continue  # only node's parse sees a second name of one declaration
                with self.assertRaises(SystemExit) as refused:
                    self.bundle(modules)
                self.assertIn(reason, str(refused.exception))


if __name__ == "__main__":
    unittest.main()
