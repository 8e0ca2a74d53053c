#!/usr/bin/env python3
"""Assembles the browser site: every file but the page gets a content hash in its name (a
browser or a server may then keep it for good), the page learns the names, and each file gets
a .gz beside it (and a .br when Debian's brotli command is there) for a server to send as is.

    make_site.py --root <source tree> --module <folder of game.js/.wasm/.data> --out <site>
                 [--test] [--no-compress]

--test makes the tests' site: each page module with a test form in web/page/test/ (the clock that
takes ?seed=, ?today= and ?ticks=, the probe that keeps window.volkarin's logs) is that form. The
site we ship is made without it and carries none of them.
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess

# An import of one of the page's modules by its plain name: `from './queue.js'`,
# `import './input.js'`, `import('./x.js')`.
IMPORT = re.compile(r"""(\bfrom\s*|\bimport\s*\(?\s*)(['"])\./([A-Za-z0-9_-]+\.js)\2""")


def hashed_name(name, data):
    stem, dot, ext = name.partition('.')
    return f"{stem}.{hashlib.sha256(data).hexdigest()[:12]}.{ext}"


def page_modules(folder, test=False):
    """The page's ES modules (every .js of web/page but the service worker), each under its hashed
    name with the imports in it rewritten to the hashed names of what they import. A module's
    name hashes the names of its imports, so a change anywhere below reaches every importer's
    name. Returns logical name -> (hashed name, bytes)."""
    texts = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith('.js') and name != 'sw.js':
            path = os.path.join(folder, name)
            if test and os.path.isfile(os.path.join(folder, 'test', name)):
                path = os.path.join(folder, 'test', name)
            with open(path, encoding='utf-8') as f:
                texts[name] = f.read()
    done = {}

    def visit(name, importers):
        if name in done:
            return
        if name in importers:
            raise SystemExit('make_site: the page\'s modules import each other in a circle: %s'
                             % ' -> '.join(importers + [name]))
        if name not in texts:
            raise SystemExit('make_site: %s imports %s, which is no module of the page' % (importers[-1], name))
        for match in IMPORT.finditer(texts[name]):
            visit(match.group(3), importers + [name])
        text = IMPORT.sub(lambda m: '%s%s./%s%s' % (m.group(1), m.group(2), done[m.group(3)][0], m.group(2)),
                          texts[name])
        data = text.encode('utf-8')
        done[name] = (hashed_name(name, data), data)

    for name in texts:
        visit(name, [])
    return done


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--module', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--test', action='store_true', help='the tests\' site, with the page\'s test forms')
    parser.add_argument('--no-compress', action='store_true', help='no .gz or .br beside the files')
    args = parser.parse_args()

    # Logical name -> source file. The page finds each under its hashed name.
    sources = {
        'game.js': os.path.join(args.module, 'game.js'),
        'game.wasm': os.path.join(args.module, 'game.wasm'),
        'game.data': os.path.join(args.module, 'game.data'),
        'style.css': os.path.join(args.root, 'web', 'page', 'style.css'),
        'gohome.html': os.path.join(args.root, 'assets', 'gohome.html'),
        'icon-64.png': os.path.join(args.root, 'assets', 'icons', 'volkarin-64.png'),
        'icon-192.png': os.path.join(args.root, 'assets', 'icons', 'volkarin-192.png'),
        'icon-512.png': os.path.join(args.root, 'assets', 'icons', 'volkarin-512.png'),
    }
    cues = os.path.join(args.root, 'assets', 'cues')
    for cue in sorted(os.listdir(cues)):
        if cue.endswith('.wav'):
            sources[cue] = os.path.join(cues, cue)

    staging = args.out + '.new'
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(staging)
    names = {}
    for logical, path in sources.items():
        with open(path, 'rb') as f:
            data = f.read()
        names[logical] = hashed_name(logical, data)
        with open(os.path.join(staging, names[logical]), 'wb') as f:
            f.write(data)

    modules = page_modules(os.path.join(args.root, 'web', 'page'), args.test)
    if 'main.js' not in modules:
        raise SystemExit('make_site: the page has no main.js')
    for logical, (hashed, data) in modules.items():
        names[logical] = hashed
        with open(os.path.join(staging, hashed), 'wb') as f:
            f.write(data)

    # The web app manifest: installable to a home screen or shelf, standalone, landscape.
    manifest = {
        'name': 'VOLKARIN',
        'short_name': 'ヴォルカリン',
        'lang': 'ja',
        'start_url': './',
        'scope': './',
        'display': 'standalone',
        'orientation': 'landscape',
        'background_color': '#101018',
        'theme_color': '#101018',
        'icons': [
            {'src': names['icon-192.png'], 'sizes': '192x192', 'type': 'image/png'},
            {'src': names['icon-512.png'], 'sizes': '512x512', 'type': 'image/png'},
        ],
    }
    data = json.dumps(manifest, ensure_ascii=False, indent=1).encode('utf-8')
    names['manifest.webmanifest'] = hashed_name('manifest.webmanifest', data)
    with open(os.path.join(staging, names['manifest.webmanifest']), 'wb') as f:
        f.write(data)

    with open(os.path.join(args.root, 'web', 'page', 'index.html'), encoding='utf-8') as f:
        page = f.read()
    # The names the page's script looks up at run time (the module and its parts, the cues,
    # the home page); the page itself links its modules, style and icon directly.
    runtime = {k: v for k, v in names.items()
               if k not in modules and k not in ('style.css', 'icon-64.png', 'icon-192.png', 'icon-512.png',
                                                 'manifest.webmanifest')}
    page = page.replace('@files@', json.dumps(runtime, sort_keys=True, separators=(',', ':')))
    # Every module asked for at once with the page, not one level of imports after another.
    preload = '\n'.join('<link rel="modulepreload" href="%s">' % modules[m][0] for m in sorted(modules) if m != 'main.js')
    page = page.replace('@modulepreload@', preload)
    for logical, hashed in names.items():
        page = page.replace(f'@{logical}@', hashed)
    if '@' in page.split('<body>')[0].replace('@media', ''):
        raise SystemExit('make_site: a placeholder of index.html has no file')
    with open(os.path.join(staging, 'index.html'), 'w', encoding='utf-8') as f:
        f.write(page)

    # The service worker keeps exactly this build: the page and every hashed file. Its own name
    # never changes (a browser looks for a new build there); its content names the build.
    build = hashlib.sha256(''.join(sorted(names.values())).encode()).hexdigest()[:12]
    with open(os.path.join(args.root, 'web', 'page', 'sw.js'), encoding='utf-8') as f:
        worker = f.read()
    kept = ['./'] + sorted(names.values())
    worker = worker.replace('@build@', build).replace('@files@', json.dumps(kept))
    with open(os.path.join(staging, 'sw.js'), 'w', encoding='utf-8') as f:
        f.write(worker)

    brotli = shutil.which('brotli')
    for name in sorted(os.listdir(staging)) if not args.no_compress else []:
        path = os.path.join(staging, name)
        with open(path, 'rb') as f:
            data = f.read()
        with open(path + '.gz', 'wb') as f:
            f.write(gzip.compress(data, compresslevel=9, mtime=0))
        if brotli:
            subprocess.run([brotli, '-q', '11', '-f', '-o', path + '.br', path], check=True)

    # The finished site replaces the old one in one step.
    old = args.out + '.old'
    shutil.rmtree(old, ignore_errors=True)
    if os.path.exists(args.out):
        os.rename(args.out, old)
    os.rename(staging, args.out)
    shutil.rmtree(old, ignore_errors=True)


if __name__ == '__main__':
    main()
