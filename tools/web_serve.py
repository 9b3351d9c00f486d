#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 for the browser build and prints its address.

    tools/web_serve.py DIR [--port N]     (port 0: any free port)

The first line on standard output is the page's address, e.g. http://127.0.0.1:8123/index.html.
WebAssembly is served as application/wasm (so the browser compiles it while it downloads)."""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".html": "text/html; charset=utf-8",
    }

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):  # quiet: errors only
        if args and str(args[1]).startswith(("4", "5")):
            sys.stderr.write("web_serve: %s\n" % (fmt % args))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dir")
    ap.add_argument("--port", type=int, default=0)
    a = ap.parse_args()
    handler = functools.partial(Handler, directory=a.dir)
    with http.server.ThreadingHTTPServer(("127.0.0.1", a.port), handler) as server:
        print("http://127.0.0.1:%d/index.html" % server.server_address[1], flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
