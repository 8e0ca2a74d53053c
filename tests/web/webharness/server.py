"""A small HTTP server on 127.0.0.1 that a test starts on a port the system picks and stops
again: it serves the built site folder (and any extra pages a test adds), with the compressed
copy the build wrote beside a file when the browser accepts it, as a real server would."""

import http.server
import mimetypes
import os
import sys
import threading
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".wav": "audio/wav",
    ".txt": "text/plain; charset=utf-8",
    ".svg": "image/svg+xml",
    ".data": "application/octet-stream",
    ".bin": "application/octet-stream",
}


class SiteServer:
    """Serves `root` on http://127.0.0.1:<port>/. `extra` maps a path ("/bare.html") to
    (content type, bytes) served before the folder. Every answered request is counted in
    `sent` (path, status, bytes on the wire, encoding) for the benchmark."""

    def __init__(self, root, extra=None, compress=True):
        self.root = os.path.realpath(root)
        self.extra = extra if extra is not None else {}  # the caller may add pages later
        self.compress = compress
        self.sent = []
        self.posts = []
        self.down = False
        # Files whose names start with one of these wait for release() before they are answered
        # (a file that takes its time on a slow link).
        self.held = ()
        self.released = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                server._answer(self, head=False)

            def do_HEAD(self):
                server._answer(self, head=True)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length)
                server.posts.append((self.path, body))
                server._send(self, 200, "text/plain; charset=utf-8", b"ok", None, False)

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                # A browser that closed a tab mid-request: nothing to report.
                if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
                    super().handle_error(request, client_address)

        self.httpd = Server(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path="/", host="127.0.0.1"):
        return "http://%s:%d%s" % (host, self.port, path)

    def hold(self, *prefixes):
        """Answers for the files whose names start with one of `prefixes` wait for release()."""
        self.released.clear()
        self.held = prefixes

    def release(self):
        self.held = ()
        self.released.set()

    def stop(self):
        self.release()
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join()

    def _send(self, handler, status, ctype, body, encoding, head, cache="no-cache"):
        handler.send_response(status)
        if ctype:
            handler.send_header("Content-Type", ctype)
        if encoding:
            handler.send_header("Content-Encoding", encoding)
        handler.send_header("Vary", "Accept-Encoding")
        handler.send_header("Cache-Control", cache)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        if not head:
            handler.wfile.write(body)
        self.sent.append((handler.path, status, len(body), encoding))

    def _answer(self, handler, head):
        if self.down:
            # A server that has gone away: the connection closes without an answer.
            handler.close_connection = True
            return
        path = urllib.parse.urlsplit(handler.path).path
        if path in self.extra:
            ctype, body = self.extra[path]
            self._send(handler, 200, ctype, body, None, head)
            return
        rel = urllib.parse.unquote(path).lstrip("/")
        if rel == "" or rel.endswith("/"):
            rel += "index.html"
        if self.held and os.path.basename(rel).startswith(self.held):
            self.released.wait(120)
        full = os.path.realpath(os.path.join(self.root, rel))
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            self._send(handler, 404, "text/plain; charset=utf-8", b"not found", None, head)
            return
        ext = os.path.splitext(full)[1]
        ctype = TYPES.get(ext) or mimetypes.guess_type(full)[0] or "application/octet-stream"
        accepted = handler.headers.get("Accept-Encoding", "")
        encoding = None
        body_path = full
        if self.compress:
            for enc, suffix in (("br", ".br"), ("gzip", ".gz")):
                if enc in accepted and os.path.isfile(full + suffix):
                    encoding, body_path = enc, full + suffix
                    break
        with open(body_path, "rb") as f:
            body = f.read()
        # Names with a content hash never change; the page itself is asked for every time.
        cache = "no-cache" if ext == ".html" or rel.endswith(".txt") else "max-age=31536000, immutable"
        self._send(handler, 200, ctype, body, encoding, head, cache)
