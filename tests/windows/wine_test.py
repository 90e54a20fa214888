#!/usr/bin/env python3
"""Runs the Windows build under Wine + Xvfb and checks what it does.

  wine_test.py --build DIR --native-demo DIR --native-player FILE --out DIR
               [--fps F] [--frames N,N,...]

DIR (--build) is build-windows: corvale.exe, player/tests/ with the unit
tests and helpers, and wine/ for the private Wine prefix. One Xvfb and one
warm wineserver serve the whole run:
  - the unit tests of what differs on Windows (files and paths, archives,
    music sources, the option table, starting programs);
  - a crash ends with a failure status (no debugger dialog to hang on);
  - a missing script shows the alert as a message box and exits 1;
  - --help, --check, and --video with an ffmpeg.exe stand-in (and without one);
  - the bundled demo (from its archive alone) captured by corvale.exe and by
    the native player: frames spread over the demo compared (mean absolute
    difference under 1.5 levels, 99% of the values within 8), audio.wav
    compared byte for byte;
  - real time: full screen with no sound device (the silent clock, one line
    saying so), ended by closing the window: status 0; in a window, ended by
    Ctrl+C: status 130, at the end of a frame.
Prints the figures; exits 1 when a check fails.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from frame_compare import NEAR_LEVELS, judge_frame  # noqa: E402

failures = []


def check(ok, what):
    print("  %s  %s" % ("ok  " if ok else "FAIL", what), flush=True)
    if not ok:
        failures.append(what)
    return ok


def windows_path(path):
    """The Windows name of a Linux path (Wine's Z: drive is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """One Xvfb and one persistent wineserver with a private prefix."""

    def __init__(self, prefix):
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": os.path.abspath(prefix),
            "WINEDEBUG": "-all",
            # No Mono/Gecko prompts, no ALSA, and no winedbg: with winedbg a
            # crashed program can exit 0 or wait on a dialog nobody answers.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winealsa.drv,winepulse.drv=d;winedbg.exe=d",
            "LIBGL_ALWAYS_SOFTWARE": "1",
        })
        self.env.pop("SDL_VIDEODRIVER", None)
        self.env.pop("SDL_AUDIODRIVER", None)
        self.xvfb = None

    def start(self):
        started = time.time()
        if not os.path.exists(os.path.join(self.env["WINEPREFIX"], "system.reg")):
            boot = dict(self.env)
            boot.pop("DISPLAY", None)
            self.run_quietly(["wine", "wineboot", "-i"], boot)
            for key in (["HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog", "/t",
                         "REG_DWORD", "/d", "0", "/f"],
                        # Xvfb has no window manager: Wine would wait 2 s
                        # for every managed window to be withdrawn.
                        ["HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/t", "REG_SZ",
                         "/d", "N", "/f"]):
                self.run_quietly(["wine", "reg", "add"] + key, boot)
            self.run_quietly(["wineserver", "-w"], boot)
            print("wine: new prefix in %.0f s" % (time.time() - started), flush=True)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        display = b""
        with os.fdopen(read, "rb") as pipe:
            display = pipe.readline().strip()
        self.env["DISPLAY"] = ":" + display.decode()
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        self.run_quietly(["wine", "cmd", "/c", "exit", "0"], self.env)
        print("wine: Xvfb on %s, wineserver warm after %.1f s"
              % (self.env["DISPLAY"], time.time() - started), flush=True)

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()

    @staticmethod
    def run_quietly(command, env):
        subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)

    def environment(self, **extra):
        env = dict(self.env)
        env.update(extra)
        return env

    def run(self, command, cwd, timeout=120, **extra):
        """(status, stdout, stderr) of a Windows program; status None on timeout."""
        try:
            done = subprocess.run(["wine"] + command, cwd=cwd, env=self.environment(**extra),
                                  capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired as expired:
            return None, expired.stdout or b"", expired.stderr or b""
        return done.returncode, done.stdout, done.stderr

    def start_program(self, command, cwd, **extra):
        return subprocess.Popen(["wine"] + command, cwd=cwd, env=self.environment(**extra),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def text(data):
    return data.decode("utf-8", "replace").replace("\r\n", "\n")


def finish(process, timeout):
    """(status, stdout, stderr); the process is killed after `timeout` s."""
    try:
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out, err
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        return None, out, err


def unit_tests(wine, tests):
    print("unit tests under Wine", flush=True)
    for name in ("test_files", "test_music", "test_app"):
        started = time.time()
        status, out, err = wine.run([name + ".exe", "--gtest_brief=1"], tests, timeout=900,
                                    SDL_AUDIODRIVER="dummy")
        lines = [line for line in text(out).splitlines() if line.startswith("[")]
        summary = " / ".join(line for line in lines if "PASSED" in line or "FAILED" in line)
        check(status == 0, "%s.exe: %s (%.0f s)" % (name, summary or "no summary",
                                                   time.time() - started))
        if status != 0:
            print(text(out)[-4000:] + text(err)[-2000:])


def crash(wine, tests):
    print("a crash", flush=True)
    status, out, _ = wine.run(["crash_now.exe"], tests, timeout=60)
    check(status not in (None, 0), "crash_now.exe ended with status %s (not 0, no hang)" % status)


def missing_script(wine, exe, demo, tests):
    print("a missing script", flush=True)
    player = wine.start_program([exe, "--script", "Missing.txt"], demo)
    status, out, _ = wine.run(["alert_answer.exe", "60"], tests, timeout=90)
    player_status, _, player_err = finish(player, 60)
    alert = text(out).strip()
    check(status == 0 and "can't initialize the DemoScript" in alert,
          "a message box came: %s" % (alert or "none"))
    check(player_status == 1, "corvale.exe exited with status %s (1 expected)" % player_status)
    reason = [line for line in text(player_err).splitlines() if "was not found" in line]
    check(bool(reason), "stderr says why: %s" % (reason[0] if reason else "nothing"))


def console_options(wine, exe, demo):
    print("--help and --check", flush=True)
    status, out, _ = wine.run([exe, "--help"], demo)
    check(status == 0 and "--capture DIR" in text(out), "--help prints the options (status %s)"
          % status)
    status, _, err = wine.run([exe, "--check"], demo)
    last = text(err).strip().splitlines()[-1:] or ["nothing"]
    check(status == 0 and "no errors" in last[0], "--check: %s" % last[0])


def video(wine, exe, demo, tests, out):
    print("--video", flush=True)
    folder = os.path.join(out, "video out")
    os.makedirs(folder, exist_ok=True)
    # A name a shell would mangle: spaces, &, ^, %, a leading dash.
    name = "-a b&c^d %PATH%.mp4"
    target = os.path.join(folder, name)
    ffmpeg = windows_path(os.path.join(tests, "fake-ffmpeg"))
    status, _, err = wine.run([exe, "--video", windows_path(folder) + "\\" + name, "--fps", "10",
                               "--frames", "3"], demo, timeout=180, WINEPATH=ffmpeg)
    record = ""
    if os.path.exists(target):
        with open(target, encoding="utf-8", errors="replace") as made:
            record = made.read()
    check(status == 0, "corvale.exe --video with an ffmpeg.exe on PATH: status %s %s"
          % (status, text(err).strip()[-300:]))
    frame_bytes = 3 * 1024 * 768 * 4
    check("fed %d" % frame_bytes in record, "the encoder got 3 whole frames through its input")
    picture = windows_path(folder) + "\\." + name + ".picture.mp4"
    check(picture in record.splitlines(), "the file name arrived as one argument: %s" % picture)
    leftovers = [entry for entry in os.listdir(folder) if entry != name]
    check(not leftovers, "no temporary file left beside it %s" % (leftovers or ""))
    status, _, err = wine.run([exe, "--video", windows_path(target), "--frames", "3"], demo,
                              WINEPATH="")
    check(status == 1 and "ffmpeg.exe, which is not on PATH" in text(err),
          "without ffmpeg.exe: status %s, %s" % (status, text(err).strip()))


def capture(wine, exe, native_player, native_demo, demo, out, fps, frames):
    print("the bundled demo captured at %d fps, frames %s" % (fps, ",".join(map(str, frames))),
          flush=True)
    count = max(frames) + 1
    native_dir = os.path.join(out, "native")
    windows_dir = os.path.join(demo, "frames")
    keep = {"frame-%06d.png" % frame for frame in frames}

    def prune(directory):
        if os.path.isdir(directory):
            for entry in os.listdir(directory):
                if entry.startswith("frame-") and entry not in keep:
                    os.remove(os.path.join(directory, entry))

    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    started = time.time()
    native = subprocess.Popen([native_player, "-C", native_demo, "--capture", native_dir,
                               "--fps", str(fps), "--frames", str(count)], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    native_time = None
    # The player's own relative directory: frames\ beside demo.pak.
    windows = wine.start_program([exe, "--capture", "frames", "--fps", str(fps), "--frames",
                                  str(count)], demo)
    windows_time = None
    while native_time is None or windows_time is None:
        time.sleep(2)
        prune(native_dir)
        prune(windows_dir)
        if native_time is None and native.poll() is not None:
            native_time = time.time() - started
        if windows_time is None and windows.poll() is not None:
            windows_time = time.time() - started
        if time.time() - started > 3600:
            native.kill()
            windows.kill()
            break
    _, native_err = native.communicate()
    _, windows_err = windows.communicate()
    prune(native_dir)
    prune(windows_dir)
    check(native.returncode == 0, "native capture of %d frames: status %s in %.0f s"
          % (count, native.returncode, native_time or 0))
    check(windows.returncode == 0, "corvale.exe capture of %d frames: status %s in %.0f s %s"
          % (count, windows.returncode, windows_time or 0,
             "" if windows.returncode == 0 else text(windows_err).strip()[-300:]))
    for frame in frames:
        name = "frame-%06d.png" % frame
        try:
            with open(os.path.join(windows_dir, name), "rb") as got, \
                    open(os.path.join(native_dir, name), "rb") as want:
                got_bytes, want_bytes = got.read(), want.read()
            mean, near, ok = judge_frame(got_bytes, want_bytes)
        except (OSError, ValueError) as error:
            check(False, "frame %d: %s" % (frame, error))
            continue
        identical = " (identical pixels)" if mean == 0 else ""
        check(ok,
              "frame %d (%.1f s): mean absolute difference %.3f, %.2f%% within %d levels%s"
              % (frame, frame / fps, mean, near * 100, NEAR_LEVELS, identical))
    compare_sound(os.path.join(windows_dir, "audio.wav"), os.path.join(native_dir, "audio.wav"))


def compare_sound(got_path, want_path):
    try:
        with open(got_path, "rb") as got, open(want_path, "rb") as want:
            got_bytes, want_bytes = got.read(), want.read()
    except OSError as error:
        check(False, "audio.wav: %s" % error)
        return
    if got_bytes == want_bytes:
        check(True, "audio.wav identical (%d bytes)" % len(got_bytes))
        return
    first = next((i for i, (a, b) in enumerate(zip(got_bytes, want_bytes)) if a != b),
                 min(len(got_bytes), len(want_bytes)))
    check(False, "audio.wav differs: %d and %d bytes, first difference at byte %d"
          % (len(got_bytes), len(want_bytes), first))


def program_pid(command_line):
    """The process id of the Windows program running `command_line`, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                words = cmdline.read().split(b"\0")
        except OSError:
            continue
        if b" ".join(word for word in words if word).decode("utf-8", "replace") == command_line:
            return int(entry)
    return None


def real_time(wine, exe, demo):
    print("real time", flush=True)
    # Full screen (the default) with the sound device asked for: Wine has
    # none, so the music keeps time silently. Closing the window ends it.
    player = wine.start_program([exe, "--stats"], demo)
    time.sleep(6)
    alive = player.poll() is None
    wine.run(["taskkill", "/im", "corvale.exe"], demo, timeout=60)
    status, _, err = finish(player, 60)
    lines = text(err).splitlines()
    check(alive, "full screen: still running after 6 s")
    check(status == 0, "closing the window: status %s (0 expected)" % status)
    silent = [line for line in lines if "audio device" in line]
    check(silent == ["corvale: no audio device, the music plays silently"],
          "no sound device: %s" % (silent or "no line"))
    shown = [line for line in lines if "frames" in line and "frame" in line][:1]
    print("    %s" % (shown[0].strip() if shown else "(no frame figures)"))

    # In a window started from a console (cmd), stopped by Ctrl+C: Wine turns
    # a SIGINT into the console's Ctrl+C event for a program attached to a
    # console. At the end of a frame, status 128 + 2, which cmd passes on.
    command = [exe, "--window", "--mute", "--stats"]
    player = wine.start_program(["cmd", "/c"] + command, demo)
    time.sleep(8)
    alive = player.poll() is None
    pid = program_pid(" ".join(command))
    if pid:
        os.kill(pid, signal.SIGINT)
    status, _, err = finish(player, 60)
    check(alive, "in a window: still running after 8 s")
    check(status == 130, "Ctrl+C: status %s (130 expected)" % status)
    # The figures come after the last frame, when the run ends in order.
    stats = [line.strip() for line in text(err).splitlines() if line.startswith("stats:")]
    shown = [line for line in stats if "frames" in line] or stats
    check(bool(stats), "Ctrl+C: the run ended its frame and printed its figures: %s"
          % (shown[0] if shown else "nothing"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--native-demo", required=True)
    parser.add_argument("--native-player", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--fps", type=int, default=2)
    parser.add_argument("--frames", default="8,26,40,60,80,98,120,140,162")
    parser.add_argument("--skip", default="", help="parts left out: unit,capture,...")
    args = parser.parse_args()
    skip = set(filter(None, args.skip.split(",")))
    exe = os.path.abspath(os.path.join(args.build, "corvale.exe"))
    tests = os.path.abspath(os.path.join(args.build, "player", "tests"))
    out = os.path.abspath(args.out)
    shutil.rmtree(out, ignore_errors=True)
    # The demo as it ships: corvale.exe and the archive, no data\ folder.
    demo = os.path.join(out, "demo")
    os.makedirs(demo)
    shutil.copy(os.path.join(args.native_demo, "demo.pak"), demo)
    shutil.copy(exe, demo)
    exe = "corvale.exe"

    wine = Wine(os.path.join(args.build, "wine"))
    started = time.time()
    wine.start()
    try:
        parts = [
            ("unit", lambda: unit_tests(wine, tests)),
            ("crash", lambda: crash(wine, tests)),
            ("alert", lambda: missing_script(wine, exe, demo, tests)),
            ("console", lambda: console_options(wine, exe, demo)),
            ("video", lambda: video(wine, exe, demo, tests, out)),
            ("capture", lambda: capture(wine, exe, os.path.abspath(args.native_player),
                                        os.path.abspath(args.native_demo), demo, out, args.fps,
                                        [int(f) for f in args.frames.split(",")])),
            ("realtime", lambda: real_time(wine, exe, demo)),
        ]
        for name, part in parts:
            if name in skip:
                continue
            part_started = time.time()
            part()
            print("  (%s: %.0f s)" % (name, time.time() - part_started), flush=True)
    finally:
        wine.stop()
    print("wine_test: %.0f s, %s" % (time.time() - started,
                                     "%d failed" % len(failures) if failures else "all passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
