#!/usr/bin/env python3
"""Times the browser build's first frame on a slow phone link, for one or more pages side by side.

    tools/web_first_frame.py LABEL=SERVER:DIR [LABEL=SERVER:DIR ...] [--runs N]
                             [--kbit 1600] [--latency-ms 150]

Each page is its folder DIR served by the Python script SERVER (a web_serve.py: it prints its
address on its first line), e.g. this tree's tools/web_serve.py:build-web/site. Every run opens
the page in a fresh browser context (empty cache, no service worker) as a phone of density 3 on a
throttled link (DevTools' network emulation: the bandwidth both ways and the round-trip latency)
and reads Module.tsFirstFrameMs, the first frame's time after navigation. The pages take turns,
so a machine busy with something else weighs on all of them alike. Prints each run and the
median of each page.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
sys.dont_write_bytecode = True  # nothing written into the source tree
import web_e2e  # noqa: E402  (the DevTools client)


def start_server(script, folder):
    proc = subprocess.Popen([sys.executable, script, folder, "--port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    url = proc.stdout.readline().strip()
    if not url.startswith("http://127.0.0.1:"):
        proc.kill()
        raise SystemExit("%s %s did not print its address" % (script, folder))
    return proc, url


def first_frame(browser, url, kbit, latency_ms, timeout):
    ctx = browser.send("Target.createBrowserContext", {"disposeOnDetach": True}, session=False)
    target = browser.send("Target.createTarget", {"url": "about:blank",
                                                  "browserContextId": ctx["browserContextId"]},
                          session=False)
    attached = browser.send("Target.attachToTarget", {"targetId": target["targetId"],
                                                      "flatten": True}, session=False)
    browser.session = attached["sessionId"]
    try:
        browser.send("Runtime.enable")
        browser.send("Page.enable")
        browser.send("Network.enable")
        browser.send("Network.setCacheDisabled", {"cacheDisabled": True})
        rate = kbit * 1000 / 8  # bytes a second
        browser.send("Network.emulateNetworkConditions", {
            "offline": False, "latency": latency_ms, "downloadThroughput": rate,
            "uploadThroughput": rate})
        browser.hold_phone(web_e2e.PHONE[0], web_e2e.PHONE[1])
        browser.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        browser.navigate(url)
        ms = browser.wait_for("typeof Module !== 'undefined' && Module.tsFirstFrameMs", timeout,
                              "the first frame of " + url)
        return ms
    finally:
        browser.send("Target.closeTarget", {"targetId": target["targetId"]}, session=False)
        browser.session = None
        browser.send("Target.disposeBrowserContext", {"browserContextId": ctx["browserContextId"]},
                     session=False)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("pages", nargs="+", help="LABEL=SERVER:DIR")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--kbit", type=float, default=1600)
    ap.add_argument("--latency-ms", type=float, default=150)
    ap.add_argument("--timeout", type=float, default=180)
    ap.add_argument("--chromium", default=shutil.which("chromium"))
    a = ap.parse_args()
    if not a.chromium:
        raise SystemExit("Chromium is not installed (tools/install-deps.sh installs it)")
    pages = []
    for p in a.pages:
        label, _, rest = p.partition("=")
        script, _, folder = rest.partition(":")
        if not (label and script and folder):
            raise SystemExit("%s: give LABEL=SERVER:DIR" % p)
        pages.append((label, script, folder))
    servers = [start_server(s, d) for _, s, d in pages]
    profile = tempfile.mkdtemp(prefix="tintsprint-chromium-")
    browser = web_e2e.Browser(a.chromium, profile)
    times = {label: [] for label, _, _ in pages}
    try:
        browser.send("Browser.getVersion", session=False, timeout=60)
        print("first frame on a %.0f kbit/s link, %.0f ms latency, phone of density %d" % (
            a.kbit, a.latency_ms, web_e2e.PHONE[2]))
        for run in range(a.runs):
            for (label, _, _), (_, url) in zip(pages, servers):
                started = time.monotonic()
                ms = first_frame(browser, url, a.kbit, a.latency_ms, a.timeout)
                times[label].append(ms)
                print("  run %d %-10s first frame %7.0f ms (%.0f s wall)" % (
                    run + 1, label, ms, time.monotonic() - started), flush=True)
    finally:
        browser.close()
        for proc, _ in servers:
            proc.kill()
            proc.wait()
        shutil.rmtree(profile, ignore_errors=True)
    for label, t in times.items():
        print("%-10s median %.1f s (%s)" % (label, statistics.median(t) / 1000,
                                            ", ".join("%.1f" % (x / 1000) for x in t)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
