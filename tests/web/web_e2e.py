#!/usr/bin/env python3
"""The browser build, end to end, in headless Chromium.

    tests/web/web_e2e.py BIN_DIR [--out DIR] [--chromium PATH]

Serves BIN_DIR (index.html, tintsprint.js/.wasm/.data) on 127.0.0.1, opens it in headless
Chromium driven over the DevTools protocol (a pipe: no port), and checks as a player would:
  1. the page shows the start screen (the "TapToStart" button) and its first frame came soon;
  2. a tap on the button, sent as a real touch through the page, starts the run: the game
     reaches "Normal";
  3. a screenshot of the canvas is not blank (several colours, no single colour over most of it);
  4. the record survives a reload: the second load finds the play time the first one saved.
Prints the measured figures (page size, first frame, start-up) and exits 0 when all hold.
Exit 77 (CTest's skip) when Chromium is missing.
"""
import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77
PHONE = (390, 844, 2)  # CSS pixels and pixel ratio


# --- a DevTools protocol client over --remote-debugging-pipe (fd 3 in, fd 4 out) ------------

class Browser:
    def __init__(self, chromium, profile):
        to_chrome_r, self._to_chrome = os.pipe()
        self._from_chrome, from_chrome_w = os.pipe()
        flags = [
            "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile, "--remote-debugging-pipe",
            # WebGL without a GPU: Chromium's software rasteriser, asked for by name.
            "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
            "--window-size=540,960", "--mute-audio", "--autoplay-policy=no-user-gesture-required",
        ]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root

        def child_fds():
            os.dup2(to_chrome_r, 3)
            os.dup2(from_chrome_w, 4)

        self.proc = subprocess.Popen([chromium] + flags + ["about:blank"], preexec_fn=child_fds,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, close_fds=False)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self._buf = b""
        self._next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.send("Browser.close", session=False, wait=False)
        except OSError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._to_chrome)
        os.close(self._from_chrome)

    def _read_message(self, deadline):
        while b"\0" not in self._buf:
            if time.monotonic() > deadline:
                raise TimeoutError("Chromium did not answer in time")
            chunk = os.read(self._from_chrome, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed the DevTools pipe (did it crash?)")
            self._buf += chunk
        msg, self._buf = self._buf.split(b"\0", 1)
        return json.loads(msg)

    def send(self, method, params=None, session=True, wait=True, timeout=30):
        self._next_id += 1
        msg = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        os.write(self._to_chrome, json.dumps(msg).encode() + b"\0")
        if not wait:
            return None
        deadline = time.monotonic() + timeout
        while True:
            m = self._read_message(deadline)
            if m.get("id") == self._next_id:
                if "error" in m:
                    raise RuntimeError("%s: %s" % (method, m["error"]))
                return m.get("result", {})
            self.events.append(m)

    def pump(self, seconds):
        """Collects events for a while (console lines among them)."""
        deadline = time.monotonic() + seconds
        self.send("Runtime.evaluate", {"expression": "1"}, timeout=seconds + 30)
        while time.monotonic() < deadline:
            time.sleep(0.05)
            self.send("Runtime.evaluate", {"expression": "1"})

    def open_page(self, url, phone):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.send("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        self.send("Runtime.enable")
        self.send("Page.enable")
        if phone:  # a phone held upright: a tall page, two pixels a point, touch
            self.send("Emulation.setDeviceMetricsOverride", {
                "width": PHONE[0], "height": PHONE[1], "deviceScaleFactor": PHONE[2],
                "mobile": True})
            self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        self.navigate(url)

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})

    def reload(self):
        self.send("Page.reload", {"ignoreCache": False})

    def eval(self, expression):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in r:
            return None
        return r["result"].get("value")

    def console_lines(self):
        lines = []
        for m in self.events:
            if m.get("method") == "Runtime.consoleAPICalled":
                args = m["params"].get("args", [])
                lines.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))
        return lines

    def wait_for(self, expression, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            v = self.eval(expression)
            if v:
                return v
            time.sleep(0.1)
        raise AssertionError("timed out after %d s waiting for %s" % (timeout, what))

    def tap(self, x, y):
        point = [{"x": x, "y": y, "id": 1}]
        self.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        time.sleep(0.1)
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


# --- PNG (Chromium's screenshots: 8-bit RGB or RGBA, not interlaced) ------------------------

def decode_png(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, w, h, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0 and colour in (2, 6), "unexpected PNG format"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = w * channels
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, channels, rows


def picture_stats(png):
    """Distinct colours (quantised) and the share of the commonest one."""
    w, h, ch, rows = decode_png(png)
    counts = {}
    for row in rows[::4]:
        for x in range(0, w * ch, ch * 4):
            key = (row[x] >> 4, row[x + 1] >> 4, row[x + 2] >> 4)
            counts[key] = counts.get(key, 0) + 1
    total = sum(counts.values())
    return len(counts), max(counts.values()) / total


# --- the test ------------------------------------------------------------------------------

def serve(directory):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                          ".wasm": "application/wasm", ".js": "text/javascript"}

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(Quiet, directory=directory))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin_dir")
    ap.add_argument("--out", default=None, help="folder for the screenshots (default: a temp one)")
    ap.add_argument("--chromium", default=shutil.which("chromium") or shutil.which("chromium-browser"))
    a = ap.parse_args()
    if not a.chromium:
        print("SKIPPED: Chromium is not installed (tools/install-deps.sh installs Debian's "
              "chromium)")
        return SKIP
    for f in ("index.html", "tintsprint.js", "tintsprint.wasm", "tintsprint.data"):
        if not os.path.isfile(os.path.join(a.bin_dir, f)):
            print("FAILED: %s is missing from %s (tools/web.sh --build-only builds it)" % (f, a.bin_dir))
            return 1
    out = a.out or tempfile.mkdtemp(prefix="tintsprint-web-")
    os.makedirs(out, exist_ok=True)
    sizes = {f: os.path.getsize(os.path.join(a.bin_dir, f))
             for f in ("index.html", "tintsprint.js", "tintsprint.wasm", "tintsprint.data")}
    print("page size: %.0f KiB (wasm %.0f KiB, data %.0f KiB, js %.0f KiB, html %.1f KiB)" % (
        sum(sizes.values()) / 1024, sizes["tintsprint.wasm"] / 1024,
        sizes["tintsprint.data"] / 1024, sizes["tintsprint.js"] / 1024,
        sizes["index.html"] / 1024))

    server = serve(a.bin_dir)
    url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    profile = tempfile.mkdtemp(prefix="tintsprint-chromium-")
    browser = Browser(a.chromium, profile)
    failures = []
    try:
        browser.send("Browser.getVersion", session=False, timeout=60)
        browser.open_page(url, phone=True)

        # 1. The start screen.
        first_ms = browser.wait_for("Module.tsFirstFrameMs", 60, "the first frame")
        state = browser.wait_for(
            "(function(){try{var s=Module.tsState();"
            "return s.visible.indexOf('TapToStart')>=0 ? s : null}catch(e){return null}})()",
            30, "the start screen (TapToStart shown)")
        print("first frame: %.0f ms after the page opened" % first_ms)
        print("start screen: game_state %s, visible %s" % (state["game_state"], state["visible"]))
        if state["game_state"] != "BeforeStart":
            failures.append("the start screen's state is %s, not BeforeStart" % state["game_state"])
        shot = base64.b64decode(browser.send("Page.captureScreenshot", {"format": "png"})["data"])
        with open(os.path.join(out, "start.png"), "wb") as f:
            f.write(shot)
        # Portrait on a phone: the canvas fills the page, its drawing buffer at the pixel ratio.
        size = browser.eval("[Module.canvas.width, Module.canvas.height,"
                            " Module.canvas.clientWidth, Module.canvas.clientHeight]")
        print("canvas on the phone: %dx%d pixels for %dx%d CSS pixels" % tuple(size))
        if size[2:] != [PHONE[0], PHONE[1]] or size[:2] != [PHONE[0] * PHONE[2], PHONE[1] * PHONE[2]]:
            failures.append("the canvas is %s, not the phone's page at its pixel ratio" % size)

        # 2. A tap on the start button, through the page.
        point = browser.eval("Module.tsPagePoint('TapToStart')")
        if not point:
            raise AssertionError("TapToStart has no place on the page")
        if point["screen"] != size[:2]:
            failures.append("the game's screen is %s, not the drawing buffer's %s" %
                            (point["screen"], size[:2]))
        browser.tap(point["x"], point["y"])
        try:
            browser.wait_for("Module.tsState().game_state === 'Normal'", 20,
                             "game_state Normal after the tap")
            print("after the tap at (%.0f, %.0f): Normal" % (point["x"], point["y"]))
        except AssertionError as e:
            failures.append("%s (it is %s)" % (e, browser.eval("Module.tsState().game_state")))
        time.sleep(1.0)

        # 3. The canvas is not blank.
        rect = browser.eval("(function(){var r=Module.canvas.getBoundingClientRect();"
                            "return {x:r.left,y:r.top,width:r.width,height:r.height,scale:1}})()")
        shot = base64.b64decode(browser.send(
            "Page.captureScreenshot", {"format": "png", "clip": rect})["data"])
        with open(os.path.join(out, "running.png"), "wb") as f:
            f.write(shot)
        colours, commonest = picture_stats(shot)
        print("canvas screenshot: %d colours, the commonest covers %.0f%% (%s)" % (
            colours, commonest * 100, os.path.join(out, "running.png")))
        if colours < 12 or commonest > 0.8:
            failures.append("the canvas looks blank (%d colours, commonest %.0f%%)" %
                            (colours, commonest * 100))

        # 4. The record survives a reload: the first load saved this launch's time.
        browser.wait_for("Module.tsSaved > 0", 10, "the record copied to IndexedDB")
        first_load = browser.console_lines()
        first_launch = any("First launch" in l for l in first_load)
        browser.events.clear()
        started = time.monotonic()
        browser.reload()
        browser.wait_for("typeof Module !== 'undefined' && Module.tsFirstFrameMs", 60,
                         "the first frame after the reload")
        print("reload: first frame %.0f ms after the page opened (cached files)" %
              browser.eval("Module.tsFirstFrameMs"))
        browser.pump(0.5)
        after = browser.console_lines()
        if not first_launch:
            failures.append("the first load did not log its first launch (%d lines)" %
                            len(first_load))
        if any("First launch" in l for l in after):
            failures.append("after a reload the game again found no record: IndexedDB kept nothing")
        if time.monotonic() - started > 60:
            failures.append("the reload took over a minute")
        # "1" and "21" are the game's own diagnostics of a crowd member's collapse and of a
        # ragdoll pushed by the runner: a run that meets a crowd logs them.
        errors = [l for l in first_load + after
                  if l.startswith("ERROR") and l.strip() not in ("ERROR 1", "ERROR 21")]
        if errors:
            failures.append("errors logged: %s" % errors[:5])
    except (AssertionError, TimeoutError, RuntimeError) as e:
        failures.append(str(e))
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)

    for line in browser.console_lines()[-15:]:
        print("  console: " + line)
    if failures:
        for f in failures:
            print("FAILED: " + f)
        return 1
    print("web e2e: all checks hold (screenshots in %s)" % out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
