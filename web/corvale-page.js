// The page around the player: finds the demo (?demo=URL, else the archive
// inside the page when it is one self-contained file, else demo.pak beside
// it, or an archive dropped onto the page), puts it into the player's file
// system and starts it. Sound starts only after a click, as browsers
// require; ?frame=N[,N...] (with &fps=F) instead renders those frames on the
// capture clock without sound, leaves the last of them on the canvas and
// offers each as a PNG.
"use strict";
// Everything but Module stays inside this function: the player's own script
// declares globals of its own.
(function () {

const params = new URLSearchParams(location.search);
const frameList = params.get("frame") || "";
const fps = parseInt(params.get("fps") || "30", 10) || 30;
const pageStart = performance.now();
const cover = document.getElementById("cover");
const message = document.getElementById("message");
const startButton = document.getElementById("start");
const statusLine = document.getElementById("status");
// A self-contained page carries the player (gzip, base64) and the demo's
// archive (base64) in elements of its own.
const embeddedPlayer = document.getElementById("corvale-player");
const embeddedDemo = document.getElementById("corvale-demo");
let stderrLines = [];
let runtimeReady = false;
let pending = null;  // {name, bytes} waiting for the runtime
let running = false;
let firstFrameMs = -1;
let savedFrames = [];  // {index, url} of a ?frame= run, in order
let progressTimer = 0;

function say(text, isError) {
  message.textContent = text;
  message.className = isError ? "error" : "";
  cover.hidden = false;
  if (isError) console.error("corvale: " + text);
}

function decodeBase64(text) {
  const binary = atob(text.replace(/\s+/g, ""));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function gunzip(bytes) {
  if (typeof DecompressionStream === "undefined") {
    throw new Error("this browser cannot unpack the player (it has no DecompressionStream)");
  }
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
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

function askedFrames() {
  return frameList.split(",").map((text) => parseInt(text, 10)).filter((n) => n >= 0);
}

function passes() {
  return Module.ccall("corvale_web_passes", "number", [], []);
}

function clearSavedFrames() {
  for (const frame of savedFrames) URL.revokeObjectURL(frame.url);
  savedFrames = [];
  statusLine.replaceChildren();
  statusLine.hidden = true;
}

function play(demo) {
  if (!runtimeReady) {
    pending = demo;
    return;
  }
  if (running) Module.ccall("corvale_web_stop", null, [], []);
  clearSavedFrames();
  clearDemoDirectory();
  Module.FS.writeFile("/demo/" + demo.name, demo.bytes);
  stderrLines = [];
  running = true;
  if (frameList) {
    // Over the canvas, which shows the frames as they are made.
    const last = Math.max(...askedFrames());
    say("Rendering frame 0 of " + last + "…", false);
    progressTimer = setInterval(() => {
      if (running) say("Rendering frame " + passes() + " of " + last + "…", false);
    }, 250);
  } else {
    cover.hidden = true;
  }
  Module.ccall("corvale_web_start", "number", ["string", "string", "number"],
               ["/demo", frameList, fps]);
}

// The demo named by ?demo=, else the one inside the page, else demo.pak.
async function loadDemo() {
  const url = params.get("demo");
  if (!url && embeddedDemo) {
    return {name: archiveName(embeddedDemo.dataset.name || ""),
            bytes: decodeBase64(embeddedDemo.textContent)};
  }
  say("Loading " + (url || "demo.pak") + "…", false);
  return {name: archiveName(url || "demo.pak"), bytes: await fetchDemo(url || "demo.pak")};
}

async function load() {
  try {
    play(await loadDemo());
  } catch (error) {
    say(error.message, true);
  }
}

// The end of a ?frame= run: the last frame made stays on the canvas, and
// the line under it says which that is and offers the frames as files.
function showFramesDone() {
  cover.hidden = true;
  const made = passes();
  const missed = askedFrames().filter((n) => n >= made);
  const shown = made - 1;
  const handed = savedFrames.map((frame) => frame.index);
  let text = handed.length === 1 && missed.length === 0
                 ? "Frame " + shown + " is done: the canvas shows it."
                 : "Frames " + handed.join(", ") + " are done; the canvas shows frame " + shown +
                       ".";
  if (missed.length > 0) {
    text = "The demo ended at frame " + shown + ", before frame " + missed.join(", ") +
           "; the canvas shows frame " + shown + ".";
  }
  statusLine.replaceChildren(text);
  if (savedFrames.length > 0) statusLine.append(" Save:");
  for (const frame of savedFrames) {
    const link = document.createElement("a");
    link.href = frame.url;
    link.download = "frame-" + String(frame.index).padStart(6, "0") + ".png";
    link.dataset.frame = frame.index;
    link.textContent = "frame " + frame.index;
    statusLine.append(" ", link);
  }
  statusLine.hidden = false;
  console.log("corvale: frames " + frameList + " done; the canvas shows frame " + shown);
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
      savedFrames.push({index: index, url: URL.createObjectURL(new Blob([png], {type: "image/png"}))});
    },
    firstFrame: () => {
      if (firstFrameMs < 0) {
        firstFrameMs = performance.now() - pageStart;
        console.log("corvale: first frame " + Math.round(firstFrameMs) +
                    " ms after the page began loading");
      }
    },
    finished: (status) => {
      running = false;
      clearInterval(progressTimer);
      const lines = stderrLines.filter((line) => line.trim() !== "").join("\n");
      if (status !== 0) {
        say("The demo could not be played (status " + status + ").\n" + lines, true);
      } else if (frameList) {
        showFramesDone();
      } else {
        say("The demo has ended.", false);
        startButton.hidden = false;
      }
    },
  },
};

// A self-contained page hands the player its own copy of the program
// instead of letting it fetch corvale.wasm.
if (embeddedPlayer) {
  const program = gunzip(decodeBase64(embeddedPlayer.textContent));
  Module.instantiateWasm = (imports, receive) => {
    program.then((bytes) => WebAssembly.instantiate(bytes, imports))
        .then((result) => receive(result.instance, result.module))
        .catch((error) => say("cannot start the player: " + error.message, true));
    return {};
  };
}

// ?autostart=1 plays at once (for a browser that allows sound without a click).
if (frameList || params.get("autostart") === "1") {
  load();
} else {
  say("Click Start to play the demo with sound.", false);
  startButton.hidden = false;
  startButton.addEventListener("click", () => {
    startButton.hidden = true;
    load();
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

window.Module = Module;
})();
