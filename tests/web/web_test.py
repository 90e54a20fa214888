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
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

MEAN_LIMIT = 1.5
NEAR_LEVELS = 8
NEAR_SHARE = 0.99


def read_png(data):
    """(width, height, rgba bytes) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            if depth != 8 or color not in (2, 6) or body[12] != 0:
                raise ValueError("only 8-bit RGB(A), not interlaced")
            channels = 4 if color == 6 else 3
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if channels == 3:
        pixels = b"".join(pixels[i:i + 3] + b"\xff" for i in range(0, len(pixels), 3))
    return width, height, pixels


def compare(web, native):
    """(mean absolute difference, share within NEAR_LEVELS) over R, G and B."""
    if web[:2] != native[:2]:
        raise ValueError("sizes differ: %dx%d and %dx%d" % (web[:2] + native[:2]))
    a, b = web[2], native[2]
    histogram = [0] * 256
    for i in range(0, len(a), 4):
        for c in range(3):
            histogram[abs(a[i + c] - b[i + c])] += 1
    count = sum(histogram)
    total = sum(level * n for level, n in enumerate(histogram))
    near = sum(histogram[:NEAR_LEVELS + 1])
    return total / count, near / count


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
