#!/usr/bin/env python3
"""Serves the browser build's folder (site/) on 127.0.0.1 and prints its address.

    tools/web_serve.py DIR [--port N]     (port 0: any free port)

The first line on standard output is the page's address, e.g. http://127.0.0.1:8123/index.html.
Served as a static host should serve the folder:
  - the precompressed copy (NAME.br, else NAME.gz) when the browser accepts it, with
    Content-Encoding and Vary: Accept-Encoding;
  - WebAssembly as application/wasm (the browser compiles it while it downloads);
  - names carrying a content hash (tintsprint.<hash>.wasm) cached for a year, immutable; the
    rest (index.html, sw.js, the manifest, the icons) revalidated on every visit.
"""
import argparse
import email.utils
import functools
import http.server
import os
import re
import sys

VERSIONED = re.compile(r"\.[0-9a-f]{8,}\.[a-z0-9]+$")
TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript; charset=utf-8",
    ".data": "application/octet-stream",
    ".html": "text/html; charset=utf-8",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
}


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].endswith("/"):
                return super().send_head()  # the standard redirect to DIR/
            path = os.path.join(path, "index.html")
        name = os.path.basename(path)
        if name.endswith((".gz", ".br")) or not os.path.isfile(path):
            self.send_error(404, "File not found")
            return None
        accepted = [e.split(";")[0].strip()
                    for e in self.headers.get("Accept-Encoding", "").split(",")]
        body, encoding = path, None
        for enc, ext in (("br", ".br"), ("gzip", ".gz")):
            if enc in accepted and os.path.isfile(path + ext):
                body, encoding = path + ext, enc
                break
        try:
            f = open(body, "rb")
        except OSError:
            self.send_error(404, "File not found")
            return None
        st = os.fstat(f.fileno())
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(name)[1],
                                                   "application/octet-stream"))
        self.send_header("Content-Length", str(st.st_size))
        self.send_header("Last-Modified", email.utils.formatdate(st.st_mtime, usegmt=True))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        if os.path.isfile(path + ".gz") or os.path.isfile(path + ".br"):
            self.send_header("Vary", "Accept-Encoding")
        if VERSIONED.search(name):
            self.send_header("Cache-Control", "public, max-age=31536000, immutable")
        else:
            self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        return f

    def log_message(self, fmt, *args):  # quiet: errors only
        if len(args) > 1 and str(args[1]).startswith(("4", "5")):
            sys.stderr.write("web_serve: %s\n" % (fmt % args))


def make_server(directory, port=0):
    """A threading server on 127.0.0.1 (port 0: a free one); the caller runs serve_forever."""
    return http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                           functools.partial(Handler, directory=directory))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dir")
    ap.add_argument("--port", type=int, default=0)
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.dir, "index.html")):
        sys.stderr.write("web_serve: %s has no index.html (tools/web.sh --build-only builds "
                         "build-web/site/)\n" % a.dir)
        return 2
    with make_server(a.dir, a.port) as server:
        print("http://127.0.0.1:%d/index.html" % server.server_address[1], flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
