#!/usr/bin/env python3
"""Packs the browser build into the folder to host (any static server will do).

    tools/web_pack.py BIN_DIR SITE_DIR [--web WEB_DIR]

BIN_DIR holds emscripten's tintsprint.js, .wasm and .data; WEB_DIR (default: web/ beside this
script's folder) the page's templates. SITE_DIR is made anew:
  index.html                 the page, told the versioned names and their sizes (its loading bar
                             knows the byte totals before the first byte arrives)
  tintsprint.<hash>.js/.wasm/.data
                             the program's files named by their content: cacheable for ever
  sw.js                      the service worker: caches the files of this version, so a second
                             visit plays offline and a new build replaces the cache
  manifest.webmanifest, icon-*.png, apple-touch-icon.png, favicon.png
                             the installable app and its icons, drawn here in the game's colours
  *.gz, *.br                 precompressed copies (brotli when the `brotli` tool or module is
                             there), for servers that send them as they stand
Prints the sizes, raw and compressed.
"""
import argparse
import gzip
import hashlib
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

PROGRAM = ("tintsprint.js", "tintsprint.wasm", "tintsprint.data")
COMPRESSED = (".html", ".js", ".wasm", ".data", ".webmanifest")
# name, size in pixels, full bleed (no transparent corners, content in the safe zone)
ICONS = (("icon-192.png", 192, False), ("icon-512.png", 512, False),
         ("icon-maskable-512.png", 512, True), ("apple-touch-icon.png", 180, True),
         ("favicon.png", 32, False))


def fail(msg):
    sys.stderr.write("tools/web_pack.py: %s\n" % msg)
    sys.exit(1)


# --- the icon: the track running away from the player, a colour gate across it and the runner
# in front of it, on the night blue of the game's panels ----------------------------------------

NAVY_TOP = (0.22, 0.27, 0.45)
NAVY_BOTTOM = (0.12, 0.15, 0.26)
TRACK = (0.85, 0.87, 0.92)
GATE = (0.22, 0.60, 0.95)
RUNNER = (1.00, 0.55, 0.16)
CROWD = (0.90, 0.30, 0.36)


def sd_round_box(u, v, cx, cy, hw, hh, r):
    qx, qy = abs(u - cx) - hw + r, abs(v - cy) - hh + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def sd_circle(u, v, cx, cy, r):
    return math.hypot(u - cx, v - cy) - r


def sd_capsule(u, v, ax, ay, bx, by, r):
    px, py, dx, dy = u - ax, v - ay, bx - ax, by - ay
    h = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * h, py - dy * h) - r


def sd_track(u, v):
    # A trapezoid: wide at the bottom edge, narrow at the horizon.
    top, bottom = 0.20, 1.02
    t = (v - top) / (bottom - top)
    half = 0.07 + 0.36 * t
    return max(abs(u - 0.5) - half, top - v, v - bottom) * 0.9


def icon_shapes(u, v):
    """(signed distance, colour, alpha) of each layer, back to front."""
    yield sd_track(u, v), TRACK, 1.0
    yield sd_round_box(u, v, 0.5, 0.44, 0.25, 0.035, 0.02), GATE, 0.85
    for cx in (0.25, 0.75):
        yield sd_round_box(u, v, cx, 0.40, 0.022, 0.09, 0.02), GATE, 1.0
    for cx in (0.44, 0.56):
        yield sd_circle(u, v, cx, 0.29, 0.028), CROWD, 1.0
    yield sd_capsule(u, v, 0.5, 0.68, 0.5, 0.81, 0.075), RUNNER, 1.0
    yield sd_circle(u, v, 0.5, 0.555, 0.058), RUNNER, 1.0


def draw_icon(size, full_bleed):
    px = 1.0 / size
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            u, v = (x + 0.5) * px, (y + 0.5) * px
            g = v
            colour = [NAVY_TOP[i] + (NAVY_BOTTOM[i] - NAVY_TOP[i]) * g for i in range(3)]
            if full_bleed:  # the picture within the middle 80 %: the safe zone of masks
                u, v = 0.5 + (u - 0.5) / 0.8, 0.5 + (v - 0.5) / 0.8
                alpha, scale = 1.0, px / 0.8
            else:
                edge = sd_round_box(u, v, 0.5, 0.5, 0.5, 0.5, 0.2)
                alpha, scale = max(0.0, min(1.0, 0.5 - edge / px)), px
            if alpha > 0.0:
                for d, c, a in icon_shapes(u, v):
                    cover = max(0.0, min(1.0, 0.5 - d / scale)) * a
                    if cover > 0.0:
                        colour = [colour[i] + (c[i] - colour[i]) * cover for i in range(3)]
            row += bytes(int(round(max(0.0, min(1.0, c)) * 255)) for c in colour)
            row.append(int(round(alpha * 255)))
        rows.append(bytes(row))
    return png(size, size, rows)


def png(w, h, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icons(cache_dir):
    """The icons, drawn once per version of this script (drawing is slow in Python)."""
    with open(__file__, "rb") as f:
        key = hashlib.sha256(f.read()).hexdigest()[:12]
    folder = os.path.join(cache_dir, "web-icons-" + key)
    if not os.path.isdir(folder):
        tmp = folder + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        os.makedirs(tmp)
        for name, size, full in ICONS:
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(draw_icon(size, full))
        os.replace(tmp, folder)
    return folder


# --- compression -------------------------------------------------------------------------------

def brotli_tool():
    try:
        import brotli  # noqa: F401  (Debian's python3-brotli)
        return "module"
    except ImportError:
        return shutil.which("brotli")


def compress(path, brotli):
    with open(path, "rb") as f:
        data = f.read()
    out = {}
    gz = gzip.compress(data, compresslevel=9, mtime=0)
    if len(gz) < len(data):
        with open(path + ".gz", "wb") as f:
            f.write(gz)
        out["gzip"] = len(gz)
    if brotli == "module":
        import brotli as b
        br = b.compress(data, quality=11)
        with open(path + ".br", "wb") as f:
            f.write(br)
    elif brotli:
        subprocess.run([brotli, "-q", "11", "-f", "-o", path + ".br", path], check=True)
    if brotli:
        if os.path.getsize(path + ".br") < len(data):
            out["br"] = os.path.getsize(path + ".br")
        else:
            os.remove(path + ".br")
    return out


# --- the folder --------------------------------------------------------------------------------

def fill(template_path, values):
    with open(template_path, encoding="utf-8") as f:
        text = f.read()
    for k, v in values.items():
        if k not in text:
            fail("%s has no %s to fill in" % (template_path, k))
        text = text.replace(k, v)
    return text


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("bin_dir")
    ap.add_argument("site_dir")
    ap.add_argument("--web", default=os.path.join(os.path.dirname(__file__), "..", "web"))
    a = ap.parse_args()
    for name in PROGRAM:
        if not os.path.isfile(os.path.join(a.bin_dir, name)):
            fail("%s is missing from %s: the web build did not link" % (name, a.bin_dir))

    site = os.path.abspath(a.site_dir)
    tmp = site + ".tmp"
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)

    files, digest = {}, hashlib.sha256()
    for name in PROGRAM:
        with open(os.path.join(a.bin_dir, name), "rb") as f:
            data = f.read()
        h = hashlib.sha256(data).hexdigest()[:10]
        digest.update(h.encode())
        stem, ext = os.path.splitext(name)
        versioned = "%s.%s%s" % (stem, h, ext)
        with open(os.path.join(tmp, versioned), "wb") as f:
            f.write(data)
        files[ext[1:]] = {"url": versioned, "size": len(data)}

    icon_dir = icons(os.path.dirname(site))
    for name, _, _ in ICONS:
        shutil.copyfile(os.path.join(icon_dir, name), os.path.join(tmp, name))
    shutil.copyfile(os.path.join(a.web, "manifest.webmanifest"),
                    os.path.join(tmp, "manifest.webmanifest"))
    for name in ("manifest.webmanifest",) + tuple(n for n, _, _ in ICONS):
        with open(os.path.join(tmp, name), "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())

    with open(os.path.join(a.web, "index.html"), "rb") as f:
        digest.update(hashlib.sha256(f.read()).digest())
    version = digest.hexdigest()[:12]
    page = {"version": version, "files": files}
    with open(os.path.join(tmp, "index.html"), "w", encoding="utf-8") as f:
        f.write(fill(os.path.join(a.web, "index.html"),
                     {"@TS_PAGE@": json.dumps(page, separators=(",", ":"))}))
    precache = ["./", "index.html", "manifest.webmanifest"] + [n for n, _, _ in ICONS] + \
        [files[k]["url"] for k in ("js", "wasm", "data")]
    with open(os.path.join(tmp, "sw.js"), "w", encoding="utf-8") as f:
        f.write(fill(os.path.join(a.web, "sw.js"),
                     {"@TS_VERSION@": json.dumps(version), "@TS_PRECACHE@": json.dumps(precache)}))

    brotli = brotli_tool()
    raw = gz = br = 0
    lines = []
    for name in sorted(os.listdir(tmp)):
        path = os.path.join(tmp, name)
        size = os.path.getsize(path)
        c = compress(path, brotli) if name.endswith(COMPRESSED) else {}
        raw += size
        gz += c.get("gzip", size)
        br += c.get("br", c.get("gzip", size))
        lines.append("  %-34s %8.1f KiB  gzip %8.1f KiB  brotli %s" % (
            name, size / 1024, c.get("gzip", size) / 1024,
            "%8.1f KiB" % (c["br"] / 1024) if "br" in c else "-"))

    old = site + ".old"
    shutil.rmtree(old, ignore_errors=True)
    if os.path.isdir(site):
        os.replace(site, old)
    os.replace(tmp, site)
    shutil.rmtree(old, ignore_errors=True)
    sys.stderr.write("site/ (version %s):\n%s\n  total %.1f KiB raw, %.1f KiB gzip, %s\n" % (
        version, "\n".join(lines), raw / 1024, gz / 1024,
        "%.1f KiB brotli" % (br / 1024) if brotli else "no brotli (install Debian's brotli)"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
