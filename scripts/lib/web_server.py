"""Serves a built site on loopback as a web host should serve it: each file
gzipped for a browser that accepts it (the WebAssembly shrinks to a third),
`.wasm` as application/wasm; index.html (and any other file without a
version in its name) to be revalidated on every visit (`Cache-Control:
no-cache` with an ETag), so that a new build reaches a browser on its next
visit, and the files with their content's version in their names
(page.1f2e3d4c5b.js) to be kept for a year, unasked (`immutable`); and
every file with `Access-Control-Allow-Origin: *`, which a frame sandboxed
without allow-same-origin needs, its requests coming from an origin of
its own.

    web_server.py PORT FOLDER      (PORT 0: any free port)

scripts/web.sh --serve runs it; the web tests serve through it too."""

import email.utils
import gzip
import http.server
import io
import os
import re
import sys
import threading

# Already compressed: gzip would only add to them.
STORED = {".png", ".jpg", ".gif", ".webp", ".woff2", ".gz", ".br"}
# A name that holds its content's version, as version-site.py makes them.
VERSIONED = re.compile(r"\.[0-9a-f]{10}\.[A-Za-z0-9]+$")
KEPT = "public, max-age=31536000, immutable"
ASKED = "no-cache"


def caching(path):
    """How long a browser may keep the file at this path unasked."""
    return KEPT if VERSIONED.search(os.path.basename(path)) else ASKED


def accepts_gzip(header):
    """Whether an Accept-Encoding header takes gzip (or anything) at a
    quality above 0."""
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() in ("gzip", "*"):
            quality = params.strip().lower()
            if not quality.startswith("q="):
                return True
            try:
                return float(quality[2:]) > 0
            except ValueError:
                return False
    return False


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".data": "application/octet-stream"}
    # (path, mtime, size) -> the file's bytes gzipped, for every server in
    # the process: each file is compressed once, not once per visit.
    gzipped = {}
    gzipping = threading.Lock()

    def end_headers(self):
        # On every answer, a missing file's too: a sandboxed frame then
        # learns that the file is missing, not only that it may not know.
        self.send_header("Access-Control-Allow-Origin", "*")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].endswith("/"):
                self.send_response(301)
                self.send_header("Location", self.path.split("?", 1)[0] + "/")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return None
            path = os.path.join(path, "index.html")
        try:
            with open(path, "rb") as f:
                info = os.fstat(f.fileno())
                body = f.read()
        except OSError:
            self.send_error(404, "File not found")
            return None
        tag = f"{info.st_mtime_ns:x}-{info.st_size:x}"
        encoding = None
        if accepts_gzip(self.headers.get("Accept-Encoding")) and \
                os.path.splitext(path)[1].lower() not in STORED:
            key = (path, info.st_mtime_ns, info.st_size)
            with self.gzipping:
                if key not in self.gzipped:
                    self.gzipped[key] = gzip.compress(body, compresslevel=9, mtime=0)
                body = self.gzipped[key]
            encoding = "gzip"
            tag += "-gzip"
        tag = f'"{tag}"'
        if tag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.send_header("Cache-Control", caching(path))
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(len(body)))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Cache-Control", caching(path))
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", email.utils.formatdate(info.st_mtime, usegmt=True))
        self.end_headers()
        return io.BytesIO(body)


def main(port, folder):
    handler = lambda *args: Handler(*args, directory=folder)  # noqa: E731
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except (OSError, OverflowError) as problem:
        print(f"web_server.py: cannot serve on port {port} of 127.0.0.1 ({problem}): give"
              " another, for example bash scripts/web.sh --serve 8080", file=sys.stderr)
        return 1
    print(f"Serving {folder} on http://127.0.0.1:{server.server_address[1]}/"
          " (Ctrl+C stops it)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: web_server.py PORT FOLDER")
    if not sys.argv[1].isdigit():
        sys.exit(f"web_server.py: {sys.argv[1]!r} is not a port: give one, for example"
                 " bash scripts/web.sh --serve 8080")
    sys.exit(main(int(sys.argv[1]), sys.argv[2]))
