#!/usr/bin/env python3
"""Plays the web page in headless Chromium and checks what it shows.

  web_test.py --page DIR --single FILE --native DIR --frames N,N,...
              [--figure-frames N,...] [--single-frames N,...] --out DIR

Drives Chromium over its DevTools protocol (on a pipe) and, each in a fresh
browser:
  - serves the page (DIR) from 127.0.0.1 and renders the listed frames of
    the bundled demo (?frame=): each frame the page offers, and a screenshot
    of the page, which must show the last frame on its canvas, is compared
    with the native capture's frame-NNNNNN.png: the mean absolute difference
    must stay under 1.5 levels and 99% of the values within 8 levels
    (--figure-frames are compared and reported only);
  - asks for a demo that is not there, and for a broken archive: each must
    say so on the page instead of showing nothing;
  - plays the demo in real time for a while and reports the time to the
    first frame and the frames a second (figures only, never a failure);
  - opens the self-contained page (FILE) from file://, where nothing may be
    fetched from a network: the Start button, clicked as a user would, must
    start the demo with sound (samples that are not all zero), and
    ?frame= frames (--single-frames) are compared as above.
Prints the figures; exits 1 when a check fails.
"""
import argparse
import base64
import fcntl
import http.server
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from frame_compare import NEAR_LEVELS, judge_frame  # noqa: E402

def make_server(page):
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

        def log_message(self, *args):
            pass

    Handler.extensions_map = dict(Handler.extensions_map, **{".wasm": "application/wasm"})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class PageError(Exception):
    pass


class Browser:
    """Headless Chromium with a profile of its own, driven over the DevTools
    protocol on a pipe (messages are JSON ended by a zero byte); one page,
    which it keeps the console messages and the requested URLs of. Closed
    on exit."""

    def __init__(self, log, autoplay=True):
        self.profile = tempfile.mkdtemp(prefix="corvale-chromium-")
        command = [
            os.environ.get("CHROMIUM", "chromium"), "--headless=new", "--no-sandbox",
            "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-first-run",
            "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
            "--enable-logging=stderr", "--v=0", "--remote-debugging-pipe",
            "--window-size=1100,1100", "--user-data-dir=" + self.profile, "about:blank",
        ]
        if autoplay:
            command.insert(1, "--autoplay-policy=no-user-gesture-required")
        # The protocol's pipe is the browser's descriptors 3 (in) and 4 (out).
        commands_in, self.commands = os.pipe()
        self.replies, replies_out = os.pipe()
        child_ends = [fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
                      for fd in (commands_in, replies_out)]
        os.close(commands_in)
        os.close(replies_out)

        def give_pipe():
            os.dup2(child_ends[0], 3)
            os.dup2(child_ends[1], 4)

        # Python's own descriptors are not inherited; closing the others
        # would close the two given above.
        self.process = subprocess.Popen(command, stdout=log, stderr=log, preexec_fn=give_pipe,
                                        close_fds=False)
        for fd in child_ends:
            os.close(fd)
        self.lock = threading.Condition()
        self.answers, self.console, self.requests = {}, [], []
        self.next_id = 0
        self.closed = False
        threading.Thread(target=self._read, daemon=True).start()
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True)["sessionId"]
        for domain in ("Runtime", "Page", "Network"):
            self.call(domain + ".enable", session=True)

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.replies, 1 << 20)
            except OSError:
                chunk = b""
            if not chunk:
                os.close(self.replies)
                with self.lock:
                    self.closed = True
                    self.lock.notify_all()
                return
            pending += chunk
            while b"\0" in pending:
                text, pending = pending.split(b"\0", 1)
                self._dispatch(json.loads(text))

    def _dispatch(self, message):
        with self.lock:
            if "id" in message:
                self.answers[message["id"]] = message
            elif message.get("method") == "Runtime.consoleAPICalled":
                args = message["params"]["args"]
                self.console.append(" ".join(str(a.get("value", a.get("description", "")))
                                             for a in args))
            elif message.get("method") == "Network.requestWillBeSent":
                self.requests.append(message["params"]["request"]["url"])
            self.lock.notify_all()

    def call(self, method, session=False, timeout=120, **params):
        with self.lock:
            self.next_id += 1
            ident = self.next_id
        message = {"id": ident, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self.lock:
            while ident not in self.answers:
                left = deadline - time.monotonic()
                if self.closed or left <= 0:
                    raise PageError("%s: no answer from the browser" % method)
                self.lock.wait(left)
            answer = self.answers.pop(ident)
        if "error" in answer:
            raise PageError("%s: %s" % (method, answer["error"].get("message")))
        return answer["result"]

    def open(self, url):
        """Goes to `url` and waits until its document has loaded."""
        self.call("Page.navigate", session=True, url=url)
        # Until the navigation commits, the old page (about:blank) answers,
        # or none while its context goes.
        loaded = "location.href === %s && document.readyState === 'complete'" % json.dumps(url)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            try:
                if self.evaluate(loaded):
                    return
            except PageError:
                pass
            time.sleep(0.25)
        raise PageError("%s did not load" % url)

    def evaluate(self, expression):
        """The value of a JavaScript expression (awaited when a promise)."""
        result = self.call("Runtime.evaluate", session=True, expression=expression,
                           awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise PageError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return result["result"].get("value")

    def wait_for(self, expression, timeout):
        """The first true value of `expression`, polled; None after `timeout` s."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.25)
        return None

    def console_line(self, start, timeout):
        """The first console message beginning with `start`, waited for."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for line in self.console:
                    if line.startswith(start):
                        return line
                left = deadline - time.monotonic()
                if self.closed or left <= 0:
                    return None
                self.lock.wait(left)

    def screenshot(self, selector):
        """A PNG of what the page shows where `selector`'s element is."""
        box = self.evaluate("(() => { const r = document.querySelector(%s)"
                            ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()"
                            % json.dumps(selector))
        # An element at a fraction of a pixel (a scroll bar taking an odd
        # width off a centred page) is drawn resampled.
        if any(v != round(v) for v in box):
            raise PageError("%s lies between pixels: %s" % (selector, box))
        clip = dict(zip(("x", "y", "width", "height"), box), scale=1)
        shot = self.call("Page.captureScreenshot", session=True, format="png", clip=clip)
        return base64.b64decode(shot["data"])

    def click(self, selector):
        """A mouse click in the middle of `selector`'s element, as a user's."""
        x, y = self.evaluate("(() => { const r = document.querySelector(%s)"
                             ".getBoundingClientRect(); return [r.x + r.width / 2,"
                             " r.y + r.height / 2]; })()" % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", session=True, type=kind, x=x, y=y,
                      button="left", clickCount=1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        try:
            os.write(self.commands, json.dumps({"id": 0, "method": "Browser.close"}).encode()
                     + b"\0")
            self.process.wait(10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        os.close(self.commands)
        shutil.rmtree(self.profile, ignore_errors=True)


# The page's state once a ?frame= run is over: the line under the canvas, or
# an error over it.
FRAMES_DONE = """(() => {
  const status = document.getElementById("status"), message = document.getElementById("message");
  if (!status.hidden) return {done: status.textContent};
  if (message.className === "error") return {error: message.textContent};
  return null;
})()"""

# The frames the page offers to save, {index: base64 PNG}.
OFFERED_FRAMES = """(async () => {
  const frames = {};
  for (const link of document.querySelectorAll("#status a[download]")) {
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let text = "";
    for (let i = 0; i < bytes.length; i += 32768) {
      text += String.fromCharCode(...bytes.subarray(i, i + 32768));
    }
    frames[link.dataset.frame] = btoa(text);
  }
  return frames;
})()"""

ERROR_SHOWN = """(() => {
  const message = document.getElementById("message");
  return message.className === "error" && !document.getElementById("cover").hidden
      ? message.textContent : null;
})()"""

PASSES = "Module.ccall('corvale_web_passes', 'number', [], [])"

# The loudest sample SDL's Web Audio node has been handed so far, checked
# every 20 ms, and whether the audio context runs.
WATCH_SOUND = """(() => {
  window.corvaleTestPeak = 0;
  setInterval(() => {
    const audio = Module.SDL2 && Module.SDL2.audio, buffer = audio && audio.currentOutputBuffer;
    if (!buffer) return;
    for (let c = 0; c < buffer.numberOfChannels; ++c) {
      for (const v of buffer.getChannelData(c)) {
        window.corvaleTestPeak = Math.max(window.corvaleTestPeak, Math.abs(v));
      }
    }
  }, 20);
  return true;
})()"""
SOUND_STATE = """[Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none",
  window.corvaleTestPeak]"""


class Check:
    def __init__(self, args):
        self.args = args
        self.failures = []
        self.log = open(os.path.join(args.out, "chromium.log"), "wb")

    def fail(self, text):
        self.failures.append(text)

    def judge(self, what, frame, png, judged):
        """Compares a PNG of `frame` with the native capture's."""
        native_path = os.path.join(self.args.native, "frame-%06d.png" % frame)
        with open(native_path, "rb") as native_file:
            mean, near, ok = judge_frame(png, native_file.read())
        verdict = "ok" if ok else "FAILED" if judged else "(figure only)"
        print("web: %s frame %5d  mean abs diff %.3f  within %d levels %.4f%%  %s"
              % (what, frame, mean, NEAR_LEVELS, near * 100, verdict))
        if not ok and judged:
            self.fail("%s frame %d differs from the native capture" % (what, frame))

    def frames(self, what, url, judged, figures):
        """A ?frame= run of `url`: each frame offered and the screenshot."""
        frames = sorted(judged | figures)
        last = frames[-1]
        started = time.monotonic()
        with Browser(self.log) as browser:
            browser.open("%s?frame=%s&fps=%d" % (url, ",".join(map(str, frames)), self.args.fps))
            state = browser.wait_for(FRAMES_DONE, self.args.timeout)
            print("web: %s: frames rendered in %.0f s" % (what, time.monotonic() - started))
            if not state or "error" in state:
                self.fail("%s: the frame run did not end well: %s" % (what, state))
                return browser.requests
            print("web: %s: the page says: %s" % (what, state["done"]))
            said = ("Frame %d is done: the canvas shows it." % last if len(frames) == 1
                    else "the canvas shows frame %d." % last)
            if said not in state["done"]:
                self.fail("%s: the page does not say %r" % (what, said))
            offered = browser.evaluate(OFFERED_FRAMES)
            shot = browser.screenshot("#canvas")
            requests = list(browser.requests)
        for frame in frames:
            if str(frame) not in offered:
                self.fail("%s: frame %d was not offered" % (what, frame))
                continue
            png = base64.b64decode(offered[str(frame)])
            with open(os.path.join(self.args.out, "%s-frame-%06d.png" % (what, frame)), "wb") as out:
                out.write(png)
            self.judge(what, frame, png, frame in judged)
        with open(os.path.join(self.args.out, "%s-screenshot.png" % what), "wb") as out:
            out.write(shot)
        self.judge(what + " screenshot,", last, shot, True)
        return requests

    def errors(self, base):
        for name, demo, expect in (("missing demo", "nothing-here.pak", "not found"),
                                   ("broken archive", "broken.pak", "")):
            with Browser(self.log) as browser:
                browser.open("%s?demo=%s&frame=0" % (base, demo))
                error = browser.wait_for(ERROR_SHOWN, 120)
            print("web: %s: %s" % (name, (error or "(nothing)").replace("\n", " | ")))
            if error is None or expect not in error:
                self.fail("%s: the page showed no error" % name)

    def real_time(self, base):
        """The figures of a real-time run: first frame and frames a second."""
        with Browser(self.log) as browser:
            browser.open(base + "?autostart=1")
            first = browser.console_line("corvale: first frame", 120)
            if first is None:
                self.fail("real time: no first frame")
                return
            print("web: real time: " + first[len("corvale: "):])
            rates = []
            passes, then = browser.evaluate(PASSES), time.monotonic()
            for _ in range(int(self.args.realtime_seconds // 5)):
                time.sleep(5)
                now_passes, now = browser.evaluate(PASSES), time.monotonic()
                rates.append((now_passes - passes) / (now - then))
                passes, then = now_passes, now
        print("web: real time: frames a second, each over 5 s: %s"
              % ", ".join("%.1f" % r for r in rates))

    def single_sound(self, url):
        """The self-contained page from disk: Start, clicked, plays with sound."""
        with Browser(self.log, autoplay=False) as browser:
            browser.open(url)
            if not browser.wait_for("!document.getElementById('start').hidden", 120):
                self.fail("single file: no Start button")
                return browser.requests
            browser.click("#start")
            first = browser.console_line("corvale: first frame", 120)
            if first is None:
                self.fail("single file: no first frame after Start")
                return browser.requests
            browser.evaluate(WATCH_SOUND)
            time.sleep(6)
            state, peak = browser.evaluate(SOUND_STATE)
            print("web: single file: %s; audio context %s, loudest sample %.3f"
                  % (first[len("corvale: "):], state, peak))
            if state != "running" or not peak > 0:
                self.fail("single file: no sound after Start (audio context %s, peak %s)"
                          % (state, peak))
            return list(browser.requests)

    def offline(self, requests):
        """Nothing but the file itself and what the page made in memory."""
        fetched = [u for u in requests if not u.startswith(("file:", "data:", "blob:"))]
        if fetched:
            self.fail("single file: fetched %s" % ", ".join(fetched))


def frame_set(text):
    return {int(f) for f in text.split(",") if f}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--single", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--frames", required=True)
    # Compared and reported, never a failure: scenes where the two
    # rasterisers are known to part (thousands of additive point sprites).
    parser.add_argument("--figure-frames", default="")
    parser.add_argument("--single-frames", default="132,389")
    parser.add_argument("--out", required=True)
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--timeout", type=float, default=1200)
    parser.add_argument("--realtime-seconds", type=float, default=10)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    check = Check(args)
    server = make_server(os.path.abspath(args.page))
    base = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    check.frames("page", base, frame_set(args.frames), frame_set(args.figure_frames))
    check.errors(base)
    check.real_time(base)
    server.shutdown()

    single = pathlib.Path(args.single).resolve().as_uri()
    print("web: single file: %s, %.2f MB" % (args.single, os.path.getsize(args.single) / 1e6))
    check.offline(check.single_sound(single))
    check.offline(check.frames("single", single, frame_set(args.single_frames), set()))
    for failure in check.failures:
        print("web: FAILED: " + failure, file=sys.stderr)
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
