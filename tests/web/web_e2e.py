#!/usr/bin/env python3
"""The browser build, end to end, in headless Chromium.

    tests/web/web_e2e.py SITE_DIR [--out DIR] [--chromium PATH]

Serves SITE_DIR (the hosted folder tools/web.sh builds: index.html, the versioned program files,
sw.js, the manifest, the icons) with tools/web_serve.py on 127.0.0.1, opens it in headless
Chromium driven over the DevTools protocol (a pipe: no port) as a phone of density 3, with the
browser's autoplay rules in force, and checks as a player would:
  1. the start screen shows (the "TapToStart" button), sharp: the drawing buffer at density 3,
     the loading bar having counted every byte of the three files;
  2. the server sends the precompressed files and the cache lifetimes; the manifest and its icons
     are served and the page names them;
  3. the test keys do nothing unless the address asks for them;
  4. a tap on the button, sent as a real touch through the page, starts the run ("Normal") and
     lets the sound play; a screenshot of the canvas is not blank;
  5. a lost WebGL context not given back soon offers a tap to reload; once restored, the game
     shows again;
  6. the service worker registers; the record survives a reload: the game opens at the level
     reached and finds the play time saved;
  7. with the server stopped, a second load plays offline; the next version served at the same
     address replaces the cache;
  8. held sideways, the page asks for the phone upright;
  9. without WebGL 2 the page says so.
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
PHONE = (390, 844, 3)  # CSS pixels and pixel ratio: a phone of density 3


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
            # The autoplay rules stay as a phone has them: sound only after the player's tap.
            "--window-size=540,960", "--mute-audio",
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
        if phone:  # a phone held upright: a tall page, three pixels a point, touch
            self.hold_phone(PHONE[0], PHONE[1])
            self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        self.navigate(url)

    def hold_phone(self, width, height):
        """The phone's page in CSS pixels: upright when taller than wide."""
        landscape = width > height
        self.send("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": PHONE[2], "mobile": True,
            "screenWidth": width, "screenHeight": height,
            "screenOrientation": {"type": "landscapePrimary" if landscape else "portraitPrimary",
                                  "angle": 90 if landscape else 0}})

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})

    def reload(self):
        self.send("Page.reload", {"ignoreCache": False})

    def eval(self, expression, await_promise=False):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                           "awaitPromise": await_promise})
        if "exceptionDetails" in r:
            return None
        return r["result"].get("value")

    def console_lines(self, kind=None):
        """The page's console lines (of one kind only: "log", "warning", "error")."""
        lines = []
        for m in self.events:
            if m.get("method") == "Runtime.consoleAPICalled":
                if kind and m["params"].get("type") != kind:
                    continue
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

    def key(self, key, code):
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                                 "text": key if kind == "keyDown" else ""})

    def screenshot(self, path, clip=None):
        params = {"format": "png"}
        if clip:
            params["clip"] = clip
        shot = base64.b64decode(self.send("Page.captureScreenshot", params)["data"])
        with open(path, "wb") as f:
            f.write(shot)
        return shot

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

def serve(directory, port=0):
    """tools/web_serve.py's server, on that port (0: a free one), in a thread."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "tools"))
    sys.dont_write_bytecode = True  # nothing written into the source tree
    import web_serve
    server = web_serve.make_server(directory, port)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


STATE = ("(function(){try{var s=Module.tsState();return %s ? s : null}"
         "catch(e){return null}})()")
START_SCREEN = STATE % "s.visible.indexOf('TapToStart')>=0"
SHOWN = "(function(){var e=document.getElementById('%s');" \
        "return !!e && getComputedStyle(e).display !== 'none' && e.textContent})()"


def page_info(site):
    """What the page knows of its build: the version and the program's files (versioned)."""
    with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
        html = f.read()
    start = html.index("var PAGE = ") + len("var PAGE = ")
    return json.JSONDecoder().raw_decode(html[start:])[0]


def page_files(site):
    return page_info(site)["files"]


def next_version(site, folder):
    """A copy of the folder as the next build would be: the same files, another version."""
    shutil.copytree(site, folder)
    version = page_info(site)["version"]
    path = os.path.join(folder, "sw.js")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(json.dumps(version), json.dumps(version + "-next")))
    for ext in (".gz", ".br"):  # the precompressed copies are of the old one
        if os.path.exists(path + ext):
            os.remove(path + ext)
    return version + "-next"


def check_server(url, site, failures):
    """What the server sends: the precompressed copies, the cache lifetimes, the manifest."""
    import gzip
    import urllib.request
    files = page_files(site)
    base = url.rsplit("/", 1)[0] + "/"
    for kind, f in sorted(files.items()):
        req = urllib.request.Request(base + f["url"], headers={"Accept-Encoding": "gzip"})
        with urllib.request.urlopen(req, timeout=30) as r:
            body, headers = r.read(), r.headers
        if headers.get("Content-Encoding") == "gzip":
            body = gzip.decompress(body)
        elif kind != "data":  # the data file may gain nothing from compression
            failures.append("%s was sent uncompressed" % f["url"])
        if len(body) != f["size"]:
            failures.append("%s: %d bytes, the page expects %d" % (f["url"], len(body), f["size"]))
        if "immutable" not in headers.get("Cache-Control", ""):
            failures.append("%s is not cached for long (%s)" % (f["url"], headers.get("Cache-Control")))
        if kind == "wasm" and headers.get("Content-Type") != "application/wasm":
            failures.append("the wasm is sent as %s" % headers.get("Content-Type"))
    with urllib.request.urlopen(base + "index.html", timeout=30) as r:
        if r.headers.get("Cache-Control") != "no-cache":
            failures.append("index.html is cached without a revalidation")
    with urllib.request.urlopen(base + "manifest.webmanifest", timeout=30) as r:
        manifest = json.loads(r.read())
    for key, want in (("display", "standalone"), ("orientation", "portrait")):
        if manifest.get(key) != want:
            failures.append("the manifest's %s is %r, not %r" % (key, manifest.get(key), want))
    sizes = set()
    for icon in manifest.get("icons", []) + [{"src": "apple-touch-icon.png"}, {"src": "favicon.png"}]:
        with urllib.request.urlopen(base + icon["src"], timeout=30) as r:
            data = r.read()
        w, h, _, _ = decode_png(data)
        if "sizes" in icon and icon["sizes"] != "%dx%d" % (w, h):
            failures.append("%s is %dx%d, the manifest says %s" % (icon["src"], w, h, icon["sizes"]))
        sizes.add(w)
    if not {192, 512} <= sizes:
        failures.append("the manifest lacks the 192 and 512 pixel icons (%s)" % sorted(sizes))
    print("server: precompressed, versioned files immutable; manifest %s, icons %s" % (
        manifest.get("name"), sorted(sizes)))


def check_not_blank(browser, path, what, failures):
    rect = browser.eval("(function(){var r=Module.canvas.getBoundingClientRect();"
                        "return {x:r.left,y:r.top,width:r.width,height:r.height,scale:1}})()")
    colours, commonest = picture_stats(browser.screenshot(path, rect))
    print("%s: %d colours, the commonest covers %.0f%% (%s)" % (what, colours, commonest * 100, path))
    if colours < 12 or commonest > 0.8:
        failures.append("%s looks blank (%d colours, commonest %.0f%%)" % (what, colours,
                                                                           commonest * 100))


def wait_start(browser, what):
    browser.wait_for("typeof Module !== 'undefined' && Module.tsFirstFrameMs", 90,
                     "the first frame (%s)" % what)
    return browser.wait_for(START_SCREEN, 30, "the start screen (%s)" % what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("site_dir")
    ap.add_argument("--out", default=None, help="folder for the screenshots (default: a temp one)")
    ap.add_argument("--chromium", default=shutil.which("chromium") or shutil.which("chromium-browser"))
    a = ap.parse_args()
    if not a.chromium:
        print("SKIPPED: Chromium is not installed (tools/install-deps.sh installs Debian's "
              "chromium)")
        return SKIP
    if not os.path.isfile(os.path.join(a.site_dir, "index.html")):
        print("FAILED: %s has no index.html (tools/web.sh --build-only builds it)" % a.site_dir)
        return 1
    out = a.out or tempfile.mkdtemp(prefix="tintsprint-web-")
    os.makedirs(out, exist_ok=True)
    files = page_files(a.site_dir)
    sizes = {k: f["size"] for k, f in files.items()}
    print("page size: %.0f KiB (wasm %.0f KiB, data %.0f KiB, js %.0f KiB)" % (
        sum(sizes.values()) / 1024, sizes["wasm"] / 1024, sizes["data"] / 1024, sizes["js"] / 1024))

    server = serve(a.site_dir)
    url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    profile = tempfile.mkdtemp(prefix="tintsprint-chromium-")
    browser = Browser(a.chromium, profile)
    failures = []
    try:
        check_server(url, a.site_dir, failures)
        browser.send("Browser.getVersion", session=False, timeout=60)
        browser.open_page(url, phone=True)

        # 1. The start screen, at the phone's density, every byte counted by the bar.
        state = wait_start(browser, "first visit")
        print("first frame: %.0f ms after the page opened" % browser.eval("Module.tsFirstFrameMs"))
        print("start screen: game_state %s, visible %s" % (state["game_state"], state["visible"]))
        if state["game_state"] != "BeforeStart":
            failures.append("the start screen's state is %s, not BeforeStart" % state["game_state"])
        browser.screenshot(os.path.join(out, "start.png"))
        size = browser.eval("[Module.canvas.width, Module.canvas.height,"
                            " Module.canvas.clientWidth, Module.canvas.clientHeight]")
        print("canvas on the phone: %dx%d pixels for %dx%d CSS pixels" % tuple(size))
        if size[2:] != [PHONE[0], PHONE[1]] or size[:2] != [PHONE[0] * PHONE[2], PHONE[1] * PHONE[2]]:
            failures.append("the canvas is %s, not the phone's page at its pixel ratio" % size)
        loaded = browser.eval("Module.tsLoaded")
        if loaded != [sum(sizes.values())] * 2:
            failures.append("the loading bar counted %s bytes of %d" % (loaded, sum(sizes.values())))
        controls = [l for l in browser.console_lines() if l.startswith("controls:")]
        if not controls or "Esc" in controls[0] or "=" in controls[0]:
            failures.append("the controls line is not the touch screen's: %s" % controls)

        # 3. The test keys are off: "=" places no other level.
        level = state.get("level")
        browser.key("=", "Equal")
        time.sleep(0.5)
        if browser.eval("Module.tsState().level") != level:
            failures.append("the \"=\" test key answered on a page that did not ask for it")

        # 4. A tap on the start button starts the run, and the sound with it.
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
            print("after the tap at (%.0f, %.0f): Normal (full screen: %s)" % (
                point["x"], point["y"], browser.eval("!!document.fullscreenElement")))
        except AssertionError as e:
            failures.append("%s (it is %s)" % (e, browser.eval("Module.tsState().game_state")))
        time.sleep(1.0)
        check_not_blank(browser, os.path.join(out, "running.png"), "canvas while running",
                        failures)

        # 5. A lost context, given back, shows the game again.
        browser.eval("window.tsLose = Module.canvas.getContext('webgl2')"
                     ".getExtension('WEBGL_lose_context'); tsLose.loseContext(); 1")
        browser.wait_for("Module.canvas.getContext('webgl2').isContextLost()", 10,
                         "the context lost")
        # Not back soon: the page offers a tap to reload (the record is on disk).
        browser.wait_for(SHOWN % "lost", 10, "the offer to reload while the context is lost")
        frames = browser.eval("Module.tsState().frames")
        browser.eval("tsLose.restoreContext(); 1")
        browser.wait_for("!Module.canvas.getContext('webgl2').isContextLost()"
                         " && Module.tsState().frames > %d" % (frames + 10), 20,
                         "frames after the context came back")
        time.sleep(0.5)
        check_not_blank(browser, os.path.join(out, "restored.png"), "canvas after a lost context",
                        failures)
        if browser.eval(SHOWN % "lost"):
            failures.append("the page offers a reload although the context came back")
        # The sound opens with the first one played, after the tap: the autoplay rules let it run.
        audio = browser.eval("Module.tsAudio ? Module.tsAudio.ctx.state : 'not opened'")
        print("sound after the tap and a few seconds of the run: %s" % audio)
        if audio not in ("running", "not opened"):
            failures.append("the sound is %s after the player's tap" % audio)

        # 6. The service worker; the record survives a reload.
        browser.wait_for("Module.tsServiceWorker", 30, "the service worker registered")
        browser.eval("navigator.serviceWorker.ready.then(function (r) {"
                     " window.tsWorkerActive = !!r.active; }); 1")
        browser.wait_for("window.tsWorkerActive", 30, "the service worker active")
        first_load = browser.console_lines()
        first_launch = any("First launch" in l for l in first_load)
        browser.events.clear()
        # A second level reached through the test keys (a page that asks for them).
        browser.navigate(url + "?test-keys")
        state = wait_start(browser, "with the test keys")
        writes = browser.eval("Module.tsWrites")
        browser.key("=", "Equal")
        reached = browser.wait_for("(function(){var l=Module.tsState().level;"
                                   "return l !== %s ? l : 0})()" % json.dumps(state.get("level")),
                                   20, "the next level after \"=\" (asked for)")
        # The new level goes to the record, and the record to IndexedDB.
        browser.wait_for("Module.tsWrites > %d && !Module.tsSaving" % writes, 10,
                         "the record copied to IndexedDB")
        errors_before = browser.console_lines("error")
        browser.events.clear()
        started = time.monotonic()
        browser.reload()
        state = wait_start(browser, "after a reload")
        print("reload: first frame %.0f ms after the page opened (level %s, %.1f s)" % (
            browser.eval("Module.tsFirstFrameMs"), state.get("level"), time.monotonic() - started))
        browser.pump(0.5)
        after = browser.console_lines()
        if not first_launch:
            failures.append("the first load did not log its first launch (%d lines)" %
                            len(first_load))
        if any("First launch" in l for l in after):
            failures.append("after a reload the game again found no record: IndexedDB kept nothing")
        if state.get("level") != reached:
            failures.append("after a reload the game is at level %s, not the %s reached" %
                            (state.get("level"), reached))
        if not browser.eval("!!navigator.serviceWorker.controller"):
            failures.append("the reloaded page is not served by the service worker")
        errors = errors_before + browser.console_lines("error")

        # 6b. On the start screen the settings panel offers this session's replay for download.
        point = browser.eval("Module.tsPagePoint('SettingsBtn')")
        if point:
            browser.tap(point["x"], point["y"])
            try:
                browser.wait_for(SHOWN % "replay-link", 10, "the replay's link with the settings")
                got = browser.eval("(function(){var f=Module.tsReplayFile();"
                                   "return f ? [f.name, f.bytes.length] : null})()")
                print("settings: the replay link offers %s" % got)
                if not got or not got[0].startswith("session-") or got[1] <= 0:
                    failures.append("the replay link offers %s" % got)
            except AssertionError as e:
                failures.append(str(e))
        else:
            failures.append("the settings button has no place on the start screen")


        # 7. Offline: the server is gone, the page still plays.
        server.shutdown()
        server.server_close()
        browser.events.clear()
        browser.navigate(url)
        wait_start(browser, "offline")
        print("offline: the start screen after %.0f ms" % browser.eval("Module.tsFirstFrameMs"))
        errors += browser.console_lines("error")

        # An update: the next build at the same address brings its own cache, and the old goes.
        update = os.path.join(profile, "next-site")
        version = next_version(a.site_dir, update)
        server = serve(update, server.server_address[1])
        browser.events.clear()
        browser.navigate(url)
        wait_start(browser, "the next version")
        want = ["tintsprint-" + version]
        caches = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and caches != want:
            caches = browser.eval("caches.keys()", await_promise=True)
            time.sleep(0.2)
        print("after an update: caches %s" % caches)
        if caches != want:
            failures.append("after an update the caches are %s, not %s" % (caches, want))
        errors += browser.console_lines("error")

        # 8. Held sideways: the hint to turn the phone upright.
        browser.hold_phone(PHONE[1], PHONE[0])
        time.sleep(0.5)
        browser.screenshot(os.path.join(out, "landscape.png"))
        hint = browser.eval(SHOWN % "rotate")
        print("landscape: %s" % (hint or "no hint"))
        if not hint or "upright" not in hint:
            failures.append("held sideways, the page shows no hint to turn the phone")
        browser.hold_phone(PHONE[0], PHONE[1])

        # A replay served beside the page plays back from the address (?--input=), on a copy of
        # the site of the test's own.
        replay_site = os.path.join(profile, "replay-site")
        shutil.copytree(a.site_dir, replay_site)
        with open(os.path.join(replay_site, "replays-start.txt"), "w") as f:
            f.write("# the start button, then the run\n10 click TapToStart\n")
        replay_server = serve(replay_site)
        try:
            replay_url = "http://127.0.0.1:%d/index.html" % replay_server.server_address[1]
            browser.navigate(replay_url + "?--input=replays-start.txt")
            played = browser.wait_for(STATE % "s.game_state==='Normal' && s.replay.ran_to_end",
                                      90, "the served replay played to its end")
            print("a served replay: %s" % played["replay"])
            browser.navigate(replay_url + "?--input=../outside.txt")
            refused = browser.wait_for(SHOWN % "message", 30, "a replay outside the page refused")
            if "cannot be played" not in refused:
                failures.append("a replay path outside the page gives: %s" % refused)
        except AssertionError as e:
            failures.append(str(e))
        finally:
            replay_server.shutdown()
            replay_server.server_close()
        errors += [l for l in browser.console_lines("error") if "--input=../outside.txt" not in l]

        # 9. Without WebGL 2 the page says so.
        browser.send("Page.addScriptToEvaluateOnNewDocument", {"source": """
            (function () {
              var get = HTMLCanvasElement.prototype.getContext;
              HTMLCanvasElement.prototype.getContext = function (kind) {
                return kind === 'webgl2' ? null : get.apply(this, arguments);
              };
              delete window.WebGL2RenderingContext;
            })();"""})
        browser.navigate(url)
        message = browser.wait_for(SHOWN % "message", 30, "the message without WebGL 2")
        browser.screenshot(os.path.join(out, "nowebgl.png"))
        print("without WebGL 2: %s" % " ".join(message.split()))
        if "WebGL 2" not in message:
            failures.append("without WebGL 2 the page says: %s" % message)
        if browser.eval("typeof Module.tsFirstFrameMs !== 'undefined'"):
            failures.append("without WebGL 2 the game still started")

        # "1" and "21" are the game's own diagnostics of a crowd member's collapse and of a
        # ragdoll pushed by the runner: a run that meets a crowd logs them.
        errors = [l for l in errors if l.strip() not in ("ERROR 1", "ERROR 21")]
        if errors:
            failures.append("errors logged: %s" % errors[:5])
        thrown = [m["params"]["exceptionDetails"].get("text", "") for m in browser.events
                  if m.get("method") == "Runtime.exceptionThrown"]
        if thrown:
            failures.append("the page threw: %s" % thrown[:3])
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
