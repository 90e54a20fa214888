#!/usr/bin/env python3
"""Plays the web page in headless Chromium and checks what it shows.

  web_test.py --page DIR --native DIR --frames N,N,... [--figure-frames N,...] --out DIR

Serves the page from 127.0.0.1 (the server also takes the page's reports),
then, each in a fresh browser:
  - renders the listed frames of the bundled demo (?frame=) and compares each
    with the native capture's frame-NNNNNN.png: the mean absolute difference
    must stay under 1.5 levels and 99% of the values within 8 levels
    (--figure-frames are compared and reported only);
  - asks for a demo that is not there, and for a broken archive: each must
    say so on the page (reported back) instead of showing nothing;
  - plays the demo in real time for a while and reports the time to the
    first frame and the frames a second (figures only, never a failure).
Prints the figures; exits 1 when a check fails.
"""
import argparse
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from frame_compare import MEAN_LIMIT, NEAR_LEVELS, NEAR_SHARE, compare, read_png  # noqa: E402

class Reports:
    """What the page posted to /report/..., in order of arrival."""

    def __init__(self):
        self.items = []
        self.changed = threading.Condition()

    def add(self, what, body):
        with self.changed:
            self.items.append((what, body))
            self.changed.notify_all()

    def clear(self):
        with self.changed:
            self.items = []

    def wait_for(self, what, timeout):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for kind, body in self.items:
                    if kind == what:
                        return body
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)

    def get(self, what):
        with self.changed:
            return [body for kind, body in self.items if kind == what]


def make_server(page, reports):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=page, **kwargs)

        def do_GET(self):
            if self.path.startswith("/broken.pak"):
                # A ZIP's first signature and then nothing of sense.
                body = b"PK\x03\x04" + bytes(range(256)) * 8
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            super().do_GET()

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            what = self.path[len("/report/"):] if self.path.startswith("/report/") else self.path
            reports.add(what, body)
            self.send_response(204)
            self.end_headers()

        def log_message(self, *args):
            pass

    Handler.extensions_map = dict(Handler.extensions_map, **{".wasm": "application/wasm"})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Browser:
    """Headless Chromium on one URL, with a profile of its own; closed on exit."""

    def __init__(self, url, log):
        self.profile = tempfile.mkdtemp(prefix="corvale-chromium-")
        command = [
            os.environ.get("CHROMIUM", "chromium"), "--headless=new", "--no-sandbox",
            "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
            "--autoplay-policy=no-user-gesture-required", "--no-first-run",
            "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
            "--enable-logging=stderr", "--v=0",
            "--window-size=1100,900", "--user-data-dir=" + self.profile, url,
        ]
        self.process = subprocess.Popen(command, stdout=log, stderr=log)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--frames", required=True)
    # Compared and reported, never a failure: scenes where the two
    # rasterisers are known to part (thousands of additive point sprites).
    parser.add_argument("--figure-frames", default="")
    parser.add_argument("--out", required=True)
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--timeout", type=float, default=1200)
    parser.add_argument("--realtime-seconds", type=float, default=12)
    args = parser.parse_args()
    judged = {int(f) for f in args.frames.split(",")}
    figures = {int(f) for f in args.figure_frames.split(",") if f}
    frames = sorted(judged | figures)
    os.makedirs(args.out, exist_ok=True)
    reports = Reports()
    server = make_server(os.path.abspath(args.page), reports)
    base = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    failures = []
    log = open(os.path.join(args.out, "chromium.log"), "wb")

    # Frames of the bundled demo against the native capture.
    started = time.monotonic()
    url = "%s?frame=%s&fps=%d&report=1" % (base, ",".join(map(str, frames)), args.fps)
    with Browser(url, log):
        status = reports.wait_for("finished", args.timeout)
    print("web: frames rendered in %.0f s" % (time.monotonic() - started))
    if status != b"0":
        failures.append("the frame run ended with %r: %s" % (status, reports.get("error")))
    for frame in frames:
        got = reports.get("frame/%d" % frame)
        if not got:
            failures.append("frame %d: the page sent nothing" % frame)
            continue
        with open(os.path.join(args.out, "web-frame-%06d.png" % frame), "wb") as out:
            out.write(got[0])
        native_path = os.path.join(args.native, "frame-%06d.png" % frame)
        with open(native_path, "rb") as native_file:
            native = read_png(native_file.read())
        mean, near = compare(read_png(got[0]), native)
        ok = mean < MEAN_LIMIT and near >= NEAR_SHARE
        verdict = "ok" if ok else "FAILED" if frame in judged else "(figure only)"
        print("web: frame %5d  mean abs diff %.3f  within %d levels %.4f%%  %s"
              % (frame, mean, NEAR_LEVELS, near * 100, verdict))
        if not ok and frame in judged:
            failures.append("frame %d differs from the native capture" % frame)

    # Errors show on the page.
    for name, demo, expect in (("missing demo", "nothing-here.pak", b"not found"),
                               ("broken archive", "broken.pak", b"")):
        reports.clear()
        with Browser("%s?demo=%s&frame=0&report=1" % (base, demo), log):
            error = reports.wait_for("error", 120)
        print("web: %s: %s" % (name, (error or b"(nothing)").decode(errors="replace")
                                  .replace("\n", " | ")))
        if error is None or expect not in error:
            failures.append("%s: the page showed no error" % name)

    # Real time, for the figures.
    reports.clear()
    with Browser("%s?autostart=1&report=1" % base, log):
        first = reports.wait_for("first-frame", 120)
        time.sleep(args.realtime_seconds)
        rates = reports.get("fps")
    if first is None:
        failures.append("real time: no first frame")
    else:
        print("web: real time: first frame %.0f ms after the page began loading" % float(first))
    if rates:
        print("web: real time: frames a second, each over 5 s: %s"
              % ", ".join("%.1f" % float(r) for r in rates))
    server.shutdown()
    for failure in failures:
        print("web: FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
