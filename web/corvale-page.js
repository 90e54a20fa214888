// The page around the player: finds the demo (?demo=URL, else demo.pak beside
// the page, or an archive dropped onto the page), puts it into the player's
// file system and starts it. Sound starts only after a click, as browsers
// require; ?frame=N[,N...] (with &fps=F) instead renders those frames on the
// capture clock without sound and stops on the last of them.
// With &report=1 the page also posts what happens to /report/... on its own
// server (the test harness listens there).
"use strict";
// Everything but Module stays inside this function: the player's own script
// declares globals of its own.
(function () {

const params = new URLSearchParams(location.search);
const frameList = params.get("frame") || "";
const fps = parseInt(params.get("fps") || "30", 10) || 30;
const reporting = params.get("report") === "1";
const pageStart = performance.now();
const cover = document.getElementById("cover");
const message = document.getElementById("message");
const startButton = document.getElementById("start");
let stderrLines = [];
let runtimeReady = false;
let pending = null;  // {name, bytes} waiting for the runtime
let running = false;
let firstFrameMs = -1;

function report(what, body) {
  if (!reporting) return;
  fetch("/report/" + what, {method: "POST", body: body}).catch(() => {});
}

function say(text, isError) {
  message.textContent = text;
  message.className = isError ? "error" : "";
  cover.hidden = false;
  if (isError) {
    console.error("corvale: " + text);
    report("error", text);
  }
}

// The archive's name in the player's file system keeps its kind: the player
// opens .zip, .dat and .pak archives.
function archiveName(url) {
  const match = /\.(pak|zip|dat)$/i.exec(url.split(/[?#]/)[0]);
  return "demo." + (match ? match[1].toLowerCase() : "pak");
}

async function fetchDemo(url) {
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    throw new Error("cannot load the demo " + url + ": " + error.message);
  }
  if (!response.ok) {
    throw new Error("cannot load the demo " + url + ": " +
                    (response.status === 404 ? "not found" : "HTTP " + response.status));
  }
  return new Uint8Array(await response.arrayBuffer());
}

function clearDemoDirectory() {
  const FS = Module.FS;
  try { FS.mkdir("/demo"); } catch (e) { /* already there */ }
  for (const name of FS.readdir("/demo")) {
    if (name !== "." && name !== "..") FS.unlink("/demo/" + name);
  }
}

function play(demo) {
  if (!runtimeReady) {
    pending = demo;
    return;
  }
  if (running) Module.ccall("corvale_web_stop", null, [], []);
  clearDemoDirectory();
  Module.FS.writeFile("/demo/" + demo.name, demo.bytes);
  stderrLines = [];
  running = true;
  if (frameList) {
    say("Rendering frames " + frameList + "…", false);  // over the canvas's progress
  } else {
    cover.hidden = true;
  }
  Module.ccall("corvale_web_start", "number", ["string", "string", "number"],
               ["/demo", frameList, fps]);
}

async function load(url, name) {
  say("Loading " + url + "…", false);
  try {
    const bytes = await fetchDemo(url);
    play({name: name || archiveName(url), bytes: bytes});
  } catch (error) {
    say(error.message, true);
  }
}

const Module = {
  canvas: document.getElementById("canvas"),
  print: (text) => console.log(text),
  printErr: (text) => {
    console.warn(text);
    stderrLines.push(text);
  },
  onRuntimeInitialized: () => {
    runtimeReady = true;
    if (pending) {
      const demo = pending;
      pending = null;
      play(demo);
    }
  },
  corvalePage: {
    frame: (index, png) => {
      report("frame/" + index, png);
    },
    firstFrame: () => {
      if (firstFrameMs < 0) {
        firstFrameMs = performance.now() - pageStart;
        report("first-frame", String(firstFrameMs));
      }
    },
    finished: (status) => {
      running = false;
      const lines = stderrLines.filter((line) => line.trim() !== "").join("\n");
      if (status !== 0) {
        say("The demo could not be played (status " + status + ").\n" + lines, true);
      } else {
        if (frameList) {
          cover.hidden = true;  // the last frame asked for stays on the canvas
          console.log("corvale: frames " + frameList + " done");
        } else {
          say("The demo has ended.", false);
          startButton.hidden = false;
        }
      }
      report("finished", String(status));
    },
  },
};

function demoUrl() {
  return params.get("demo") || "demo.pak";
}

// ?autostart=1 plays at once (for a browser that allows sound without a click).
if (frameList || params.get("autostart") === "1") {
  load(demoUrl());
} else {
  say("Click Start to play the demo with sound.", false);
  startButton.hidden = false;
  startButton.addEventListener("click", () => {
    startButton.hidden = true;
    load(demoUrl());
  });
}

// Dropping an archive plays it (after the click browsers need for sound).
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", async (event) => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  const file = event.dataTransfer.files[0];
  if (!file) return;
  if (!/\.(pak|zip|dat)$/i.test(file.name)) {
    say(file.name + " is not a demo archive (.pak, .zip or .dat)", true);
    return;
  }
  startButton.hidden = true;
  play({name: archiveName(file.name), bytes: new Uint8Array(await file.arrayBuffer())});
});

// The frame-rate figure of a real-time run, posted every 5 seconds.
if (reporting && !frameList) {
  let lastPasses = 0;
  let lastTime = performance.now();
  setInterval(() => {
    if (!runtimeReady || !running) return;
    const passes = Module.ccall("corvale_web_passes", "number", [], []);
    const now = performance.now();
    report("fps", String(((passes - lastPasses) * 1000) / (now - lastTime)));
    lastPasses = passes;
    lastTime = now;
  }, 5000);
}

window.Module = Module;
})();
