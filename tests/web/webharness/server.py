"""A small HTTP server on 127.0.0.1 that a test starts on a port the system picks and stops
again: it serves the built site folder (and any extra pages a test adds), with the compressed
copy the build wrote beside a file when the browser accepts it, as a real server would."""

import http.server
import json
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
        # Files that fail until the test clears them, by their plain name ("game.wasm", "queue.js")
        # -> how: "cut" (the connection closes halfway through the file), "404", "broken" (bytes
        # that are no such file, never kept by the browser) or "stall" (half the file, then nothing
        # until the server stops) or "silent" (the request taken, no answer until the server
        # stops) or ("trickle", gap, pieces) (the whole file in that many pieces, `gap` seconds
        # of silence before each: slow but steady). A POST's script ("vkn_k_oubo.cgi") takes
        # "silent", or "busy": the contest server's store failing, 503 with Retry-After and, to a
        # request that accepts JSON, {"error": ...}. Each such answer is counted in `faulted`
        # (the plain name).
        self.faults = {}
        self.faulted = []
        self.stopping = threading.Event()
        # Files (and extra pages) whose names start with one of these wait for release() before
        # they are answered (a file that takes its time on a slow link).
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
                if server._post_fault(self):
                    return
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
        self.stopping.set()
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

    @staticmethod
    def _plain(rel):
        parts = os.path.basename(rel).split(".")
        return "%s.%s" % (parts[0], parts[-1]) if len(parts) >= 2 else rel

    def _post_fault(self, handler):
        """Answers a POST with the fault set for its script; False when there is none."""
        plain = self._plain(urllib.parse.urlsplit(handler.path).path)
        how = self.faults.get(plain)
        if how is None:
            return False
        self.faulted.append(plain)
        if how == "silent":
            self.stopping.wait()
            handler.close_connection = True
        elif how == "busy":
            if "application/json" in handler.headers.get("Accept", ""):
                ctype, body = "application/json", json.dumps({"error": "store unavailable"}).encode()
            else:
                ctype, body = "text/html; charset=utf-8", b"<!doctype html><title>503</title><p>busy"
            handler.send_response(503)
            handler.send_header("Content-Type", ctype)
            handler.send_header("Retry-After", "10")
            handler.send_header("Content-Length", str(len(body)))
            handler.end_headers()
            handler.wfile.write(body)
        else:
            raise ValueError("no such fault for a POST: %s" % how)
        return True

    def _fault(self, handler, rel, head):
        """Answers with the fault set for this file; False when there is none."""
        plain = self._plain(rel)
        how = self.faults.get(plain)
        if how is None:
            return False
        self.faulted.append(plain)
        if isinstance(how, tuple) and how[0] == "trickle":
            _, gap, pieces = how
            with open(os.path.join(self.root, rel), "rb") as f:
                body = f.read()
            handler.send_response(200)
            handler.send_header("Content-Type", TYPES.get(os.path.splitext(rel)[1], "application/octet-stream"))
            handler.send_header("Cache-Control", "no-store")
            handler.send_header("Content-Length", str(len(body)))
            handler.end_headers()
            handler.wfile.flush()
            step = -(-len(body) // pieces)
            for at in range(0, len(body), step):
                if self.stopping.wait(gap):
                    break
                handler.wfile.write(body[at:at + step])
                handler.wfile.flush()
            handler.close_connection = True
        elif how == "silent":
            self.stopping.wait()
            handler.close_connection = True
        elif how == "cut" or how == "stall":
            with open(os.path.join(self.root, rel), "rb") as f:
                body = f.read()
            handler.send_response(200)
            handler.send_header("Content-Type", TYPES.get(os.path.splitext(rel)[1], "application/octet-stream"))
            handler.send_header("Cache-Control", "no-store")
            handler.send_header("Content-Length", str(len(body)))
            handler.end_headers()
            handler.wfile.write(body[:len(body) // 2])
            handler.wfile.flush()
            if how == "stall":
                self.stopping.wait()
            handler.close_connection = True
        elif how == "404":
            self._send(handler, 404, "text/plain; charset=utf-8", b"not found", None, head, "no-store")
        elif how == "broken":
            ctype = TYPES.get(os.path.splitext(rel)[1], "application/octet-stream")
            self._send(handler, 200, ctype, b"}{ not this file \x00\x01", None, head, "no-store")
        else:
            raise ValueError("no such fault: %s" % how)
        return True

    def _answer(self, handler, head):
        if self.down:
            # A server that has gone away: the connection closes without an answer.
            handler.close_connection = True
            return
        path = urllib.parse.urlsplit(handler.path).path
        rel = urllib.parse.unquote(path).lstrip("/")
        if rel == "" or rel.endswith("/"):
            rel += "index.html"
        if self.held and os.path.basename(rel).startswith(self.held):
            self.released.wait(120)
        if path in self.extra:
            ctype, body = self.extra[path]
            self._send(handler, 200, ctype, body, None, head)
            return
        if self._fault(handler, rel, head):
            return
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
