#!/usr/bin/env python3
"""Assembles the browser site: every file but the page gets a content hash in its name (a
browser or a server may then keep it for good), the page learns the names, and each file gets
a .gz beside it (and a .br when Debian's brotli command is there) for a server to send as is.

    make_site.py --root <source tree> --module <folder of game.js/.wasm/.data>
                 --late <folder of the files the game needs once play begins> --out <site>
                 [--test] [--no-compress]

--test makes the tests' site: each page module with a test form in web/page/test/ (the clock that
takes ?seed=, ?today= and ?ticks=, the probe that keeps window.volkarin's logs) is that form. The
site we ship is made without it and carries none of them.
"""
import argparse
import array
import base64
import gzip
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

# The import statements the page's modules use: names from a module, `import {a, b} from './x.js';`
# (over one or more lines), or the module run for what it does, `import './x.js';`.
IMPORT = re.compile(r"""^import\s*(?:\{([^}]*)\}\s*from\s*)?(['"])\./([A-Za-z0-9_-]+\.js)\2\s*;?[ \t]*\n?""", re.M)
# Anything else that reaches for another file or names a module's exports a way the bundle
# cannot keep: a dynamic import, a namespace or default import, an export list or default.
FOREIGN = re.compile(r"""\bimport\s*\(|^import\b|^export\s+(?:default\b|\{|\*)""", re.M)
# The start of a top-level declaration a module exports: the bundle keeps the declaration.
EXPORT = re.compile(r'^export\s+(?=(?:async\s+)?function\b|const\b|let\b|var\b|class\b)', re.M)
# A top-level declaration (at the start of a line, as ours are all written): its first name.
DECLARED = re.compile(r'^(?:export\s+)?(?:(?:async\s+)?function\s*\*?\s*|const\s+|let\s+|var\s+|class\s+)'
                      r'([A-Za-z_$][\w$]*)', re.M)


# The page's classic scripts: the service worker, the start that opens the saved files as the page
# arrives, and the guard that runs when no module does.
CLASSIC = ('sw.js', 'start.js', 'nostart.js')
# The classic scripts written inside the page, each in place of its `<script src="@name@">`: no
# request of their own before the page's script runs. A server with a content security policy
# allows each by its hash (SCRIPT_HASHES).
INLINE = ('start.js', 'nostart.js')
# Beside the page: one `sha256-<base64>` a line, the hash of each script inside the page, for a
# server's `script-src` (the contest server reads it; it is not a file of the site).
SCRIPT_HASHES = 'script-hashes.txt'


def hashed_name(name, data):
    stem, dot, ext = name.partition('.')
    return f"{stem}.{hashlib.sha256(data).hexdigest()[:12]}.{ext}"


def wav_samples(data):
    """(bytes up to the samples, 16-bit samples, bytes after them, channels) of a PCM WAV file,
    or None for anything else (it is then carried as it is)."""
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        return None
    at, channels, bits = 12, 0, 0
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack_from('<I', data, at + 4)[0]
        if kind == b'fmt ' and size >= 16:
            fmt, channels = struct.unpack_from('<HH', data, at + 8)
            bits = struct.unpack_from('<H', data, at + 22)[0]
            if fmt != 1:
                return None
        if kind == b'data':
            start, end = at + 8, min(at + 8 + size, len(data))
            if bits != 16 or channels < 1 or (end - start) % 2:
                return None
            samples = struct.unpack_from('<%dh' % ((end - start) // 2), data, start)
            return data[:start], samples, data[end:], channels
        at += 8 + size + (size & 1)
    return None


def pack_cue(name, data):
    """One cue for cues.bin. Our cues are synthesised tones: a sample is close to what its
    predecessors foretell, so the difference (low bytes, then high bytes) compresses far better
    than the samples do. The page undoes it exactly, so the bytes it decodes are the WAV file's:

        u8 name length, name, u8 order (0: the bytes as they are), u8 channels,
        u32 head length, head, u32 count, count low bytes, count high bytes, u32 tail length, tail
    """
    parsed = wav_samples(data)
    encoded = name.encode('utf-8')
    if parsed is None:
        return bytes([len(encoded)]) + encoded + bytes([0, 1]) + struct.pack('<I', len(data)) + data + \
            struct.pack('<II', 0, 0)
    head, samples, tail, channels = parsed
    n = len(samples)
    before = [[0] * min(k * channels, n) + list(samples[:max(n - k * channels, 0)]) for k in (1, 2, 3)]
    guesses = {1: before[0],
               2: [2 * a - b for a, b in zip(before[0], before[1])],
               3: [3 * a - 3 * b + c for a, b, c in zip(*before)]}
    best = None
    for order, guess in guesses.items():
        words = array.array('H', [(x - g) & 0xFFFF for x, g in zip(samples, guess)])
        if sys.byteorder != 'little':
            words.byteswap()
        pairs = words.tobytes()
        body = pairs[0::2] + pairs[1::2]
        size = len(zlib.compress(body, 6))  # ranks the orders as brotli does, in a fraction of its time
        if best is None or size < best[0]:
            best = (size, order, body)
    _, order, body = best
    return (bytes([len(encoded)]) + encoded + bytes([order, channels]) + struct.pack('<I', len(head)) + head +
            struct.pack('<I', len(samples)) + body + struct.pack('<I', len(tail)) + tail)


def page_bundle(folder, test=False):
    """The page's ES modules (every .js of web/page but the service worker) as ONE module: each
    module's text, importers after what they import, with its import statements gone and its
    `export` keywords dropped, so they all share one top-level scope. A name another module reads
    after it changes (`runtime`, `cssScale`) is then the very same binding, as an import was.
    One file is one request: over HTTP/1.1 a browser opens six connections to a host, and twenty
    modules queued behind the game's own downloads held back the first frame.
    Refuses, with the reason, what the bundle cannot keep as it was: a renamed import
    (`{a as b}`), a namespace, default or dynamic import, a circle of imports, and two modules
    declaring the same top-level name (each would silently become the other's).
    Returns the bundle's bytes."""
    texts = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith('.js') and name not in CLASSIC:
            path = os.path.join(folder, name)
            if test and os.path.isfile(os.path.join(folder, 'test', name)):
                path = os.path.join(folder, 'test', name)
            with open(path, encoding='utf-8') as f:
                texts[name] = f.read()
    if 'main.js' not in texts:
        raise SystemExit('make_site: the page has no main.js')
    imports, bodies = {}, {}
    for name, text in texts.items():
        imports[name] = []
        for match in IMPORT.finditer(text):
            wanted = [w.strip() for w in (match.group(1) or '').split(',') if w.strip()]
            for w in wanted:
                if not re.fullmatch(r'[A-Za-z_$][\w$]*', w):
                    raise SystemExit("make_site: %s imports `%s` from %s: the page is bundled into one scope, so "
                                     "a module takes a name as it was exported (no `as`)" % (name, w, match.group(3)))
            imports[name].append((match.group(3), wanted))
        body = IMPORT.sub('', text)
        foreign = FOREIGN.search(body)
        if foreign:
            line = body.count('\n', 0, foreign.start()) + 1
            raise SystemExit('make_site: %s: "%s…" (after its imports, line %d): the page is bundled into one '
                             'scope and takes only `import {names} from \'./x.js\'`, `import \'./x.js\'` and '
                             '`export` before a declaration' % (name, body[foreign.start():foreign.start() + 20],
                                                               line))
        bodies[name] = EXPORT.sub('', body)

    # Leaves first, each module once, in the order a browser would run them: an importer's
    # imports in the order it lists them, before the importer itself.
    order = []

    def visit(name, importers):
        if name in order:
            return
        if name in importers:
            raise SystemExit('make_site: the page\'s modules import each other in a circle: %s'
                             % ' -> '.join(importers + [name]))
        if name not in texts:
            raise SystemExit('make_site: %s imports %s, which is no module of the page' % (importers[-1], name))
        for imported, wanted in imports[name]:
            visit(imported, importers + [name])
            declared = set(DECLARED.findall(texts[imported]))
            exported = set()
            for line in texts[imported].splitlines():
                if line.startswith('export'):
                    exported.update(DECLARED.findall(line))
                    # `export const A = 1, B = 2;`: the names after the first, too.
                    exported.update(re.findall(r',\s*([A-Za-z_$][\w$]*)\s*=', line))
            for w in wanted:
                if w not in exported:
                    raise SystemExit('make_site: %s imports %s from %s, which does not export it%s'
                                     % (name, w, imported, ' (it is private there)' if w in declared else ''))
        order.append(name)

    visit('main.js', [])
    # A module no one imports would have shipped and never run; in one file it would run.
    unused = sorted(set(texts) - set(order))
    if unused:
        raise SystemExit('make_site: %s: no module of the page imports it' % ', '.join(unused))

    owners = {}
    for name in order:
        for declared in DECLARED.findall(bodies[name]):
            owners.setdefault(declared, []).append(name)
    clashes = {k: v for k, v in owners.items() if len(v) > 1}
    if clashes:
        raise SystemExit('make_site: the page\'s modules share one scope once bundled, and these top-level '
                         'names are declared in more than one: %s; rename the private ones'
                         % '; '.join('%s (%s)' % (k, ', '.join(v)) for k, v in sorted(clashes.items())))
    text = ''.join('// %s\n%s%s' % (name, bodies[name], '' if bodies[name].endswith('\n') else '\n')
                   for name in order)
    check_module(text)
    return text.encode('utf-8')


def check_module(text):
    """Has node parse the bundle as a module, where it is there (the web build's emscripten needs
    it): what the line scan of declarations cannot see, a declaration written otherwise or a
    second name of one `const a = 1, b = 2;`, is still a duplicate declaration and so a
    SyntaxError there."""
    node = shutil.which('node') or shutil.which('nodejs')
    if not node:
        return
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, 'page.mjs')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        done = subprocess.run([node, '--check', path], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit('make_site: the page\'s bundle (its modules in one scope) is no valid module:\n%s'
                         % done.stderr.strip())


def minify(data, module):
    """The script as the wire carries it: Debian's esbuild drops the comments and the spaces and
    shortens the names no other script sees (a module's own, the module loader's inside its
    function; never a property). The page's bundle is a module, the module's loader a classic
    script whose one global (VolkarinModule) keeps its name."""
    esbuild = shutil.which('esbuild')
    if not esbuild:
        raise SystemExit('make_site: esbuild is needed to make the page\'s scripts small (Debian\'s package '
                         'esbuild, in the [web] part of scripts/packages.txt)')
    args = [esbuild, '--minify', '--charset=utf8', '--log-level=warning', '--loader=js']
    if module:
        args.append('--format=esm')
    done = subprocess.run(args, input=data, capture_output=True)
    if done.returncode != 0:
        raise SystemExit('make_site: esbuild could not make a script small:\n%s' % done.stderr.decode(errors='replace'))
    return done.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--module', required=True)
    parser.add_argument('--late', required=True)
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
    # The eight cues in one file, fetched after the first frame (no cue is needed before the
    # player's first click).
    packed = b''
    for cue in sorted(os.listdir(cues)):
        if cue.endswith('.wav'):
            with open(os.path.join(cues, cue), 'rb') as f:
                packed += pack_cue(cue, f.read())

    staging = args.out + '.new'
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(staging)
    # What the game needs only once play begins (the card sheet, the words' writings), in one
    # file the page puts into the module's /data/ after the first frame: u8 name length, the
    # name (relative to /data/), u32 size, the bytes; again and again.
    late = b''
    for folder, _, found in sorted(os.walk(args.late)):
        for name in sorted(found):
            with open(os.path.join(folder, name), 'rb') as f:
                data = f.read()
            relative = os.path.relpath(os.path.join(folder, name), args.late).replace(os.sep, '/').encode('utf-8')
            late += bytes([len(relative)]) + relative + struct.pack('<I', len(data)) + data

    names = {}
    contents = {'cues.bin': packed, 'late.bin': late}
    for logical, path in sources.items():
        with open(path, 'rb') as f:
            contents[logical] = f.read()
    contents['game.js'] = minify(contents['game.js'], module=False)
    for logical, data in contents.items():
        names[logical] = hashed_name(logical, data)
        with open(os.path.join(staging, names[logical]), 'wb') as f:
            f.write(data)

    # The scripts inside the page, made small, and their hashes for a server's script policy.
    inline = {}
    for name in INLINE:
        with open(os.path.join(args.root, 'web', 'page', name), 'rb') as f:
            text = minify(f.read(), module=False).decode('utf-8')
        if re.search(r'</script', text, re.I):
            raise SystemExit('make_site: %s holds "</script", which would end it inside the page' % name)
        inline[name] = text.rstrip('\n')
    hashes = ''.join('sha256-%s\n' % base64.b64encode(hashlib.sha256(text.encode('utf-8')).digest()).decode()
                     for text in inline.values())
    with open(os.path.join(staging, SCRIPT_HASHES), 'w', encoding='utf-8') as f:
        f.write(hashes)

    # The page's script, its modules in one file.
    contents['main.js'] = minify(page_bundle(os.path.join(args.root, 'web', 'page'), args.test), module=True)
    names['main.js'] = hashed_name('main.js', contents['main.js'])
    with open(os.path.join(staging, names['main.js']), 'wb') as f:
        f.write(contents['main.js'])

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
    # the home page); the page itself links its script, style and icon directly.
    runtime = {k: v for k, v in names.items()
               if k not in ('main.js', 'style.css', 'icon-64.png', 'icon-192.png', 'icon-512.png',
                            'manifest.webmanifest')}
    page = page.replace('@files@', json.dumps(runtime, sort_keys=True, separators=(',', ':')))
    # What the page's bar counts: the module, its file system and its script, before compression.
    sizes = {k: len(contents[k]) for k in ('game.wasm', 'game.data', 'game.js')}
    page = page.replace('@sizes@', json.dumps(sizes, sort_keys=True, separators=(',', ':')))
    # The style inside the page: its first paint needs nothing but the page.
    link = '<link rel="stylesheet" href="@style.css@">'
    if link in page:
        page = page.replace(link, '<style>\n%s</style>' % contents['style.css'].decode('utf-8'))
    for name, text in inline.items():
        tag = '<script src="@%s@"></script>' % name
        if tag not in page:
            raise SystemExit('make_site: index.html has no %s' % tag)
        page = page.replace(tag, '<script>%s</script>' % text)
    for logical, hashed in names.items():
        page = page.replace(f'@{logical}@', hashed)
    if re.search(r'@[\w.-]+@', page):
        raise SystemExit('make_site: a placeholder of index.html has no file')
    with open(os.path.join(staging, 'index.html'), 'w', encoding='utf-8') as f:
        f.write(page)

    # The service worker keeps exactly this build: the page and every hashed file. Its own name
    # never changes (a browser looks for a new build there); its content names the build, the
    # page's bytes included: a build whose change is in index.html alone must still reach a copy
    # that is installed, and the browser sees a new build only where sw.js changed.
    build = hashlib.sha256(''.join(sorted(names.values())).encode() + page.encode('utf-8')).hexdigest()[:12]
    with open(os.path.join(args.root, 'web', 'page', 'sw.js'), encoding='utf-8') as f:
        worker = f.read()
    kept = ['./'] + sorted(names.values())
    worker = worker.replace('@build@', build).replace('@files@', json.dumps(kept))
    with open(os.path.join(staging, 'sw.js'), 'w', encoding='utf-8') as f:
        f.write(worker)

    brotli = shutil.which('brotli')
    for name in sorted(set(os.listdir(staging)) - {SCRIPT_HASHES}) if not args.no_compress else []:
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
