// The page around the emulated PC (quor.js): draws its frames on the canvas, scales the canvas to
// the window, and turns keys, taps, swipes, the wheel and the on-screen keys into the PC's keys,
// all through one queue (WebKeyDown) in the order they come.
"use strict";
(function () {
  const canvas = document.getElementById("vga");
  const context = canvas.getContext("2d", { alpha: false });
  const player = document.getElementById("player");
  const start = document.getElementById("start");
  const again = document.getElementById("again");
  const full = document.getElementById("full");
  const stretch = document.getElementById("stretch");
  const pad = document.getElementById("pad");

  const kRows = 25;            // the viewer's text rows: a swipe scrolls a line per row it moves
  const kTapSlopPx = 10;       // a touch that moves less is a tap
  const kFlingPxPerMs = 1.0;   // a swipe faster than this at its end is a fling: a page
  const kFlingWindowMs = 100;  // the end of a swipe over which its speed is taken
  const kWheelLinesPerPx = 3 / 100;  // a notch of the wheel (100 px) three lines, as terminals scroll

  let module = null;
  let phase = "loading";
  let played = false;

  // What the tests read: the phase, whether a program waits for a key, the keys the programs took,
  // whether the canvas shows blinking things in their visible half, of every frame that changed
  // the palette its platform time, the DAC writes so far and the highest level in the DAC, and the
  // canvas's scale.
  const log = window.quorLog = { phase: phase, waitingForKey: false, keysTaken: [], blinkVisible: true,
                                 dacFrames: [], draws: 0, scale: 1 };

  const kKeyValueBytes = 64;  // the room for a key value in UTF-8 and its NUL (web/web_host.h)
  const encoder = new TextEncoder();

  // A key of the PC's, by its key value as a keyboard event gives it; true if the programs take it.
  function key(name) {
    const bytes = encoder.encode(name);
    if (module === null || bytes.length >= kKeyValueBytes) return false;
    const at = module._WebKeyValue();
    module.HEAPU8.set(bytes, at);
    module.HEAPU8[at + bytes.length] = 0;
    return module._WebKeyDown() !== 0;
  }

  // --- Scale -------------------------------------------------------------------------------------

  function shown(element) { return element.getClientRects().length > 0; }

  // The largest scale at which the screen, its controls and the on-screen keys fit the window, and
  // the heading and the help too where that leaves the screen most of the window's height. From
  // two of the screen's pixels per VGA pixel on, a whole number of them, so every pixel is as wide
  // as the next; below, the exact fit, drawn pixelated. True where the window is too short for the
  // heading and the screen both.
  function fit() {
    const width = canvas.width;
    const height = stretch.checked ? width * 3 / 4 : canvas.height;
    const inFullScreen = document.fullscreenElement === player;
    let below = 0;  // the controls and the on-screen keys, under the screen also in full screen
    for (const element of player.children) {
      if (element !== canvas.parentElement && shown(element)) below += element.offsetHeight + 8;
    }
    const roomWidth = document.documentElement.clientWidth - (inFullScreen ? 0 : 16);
    let roomHeight = window.innerHeight - below - (inFullScreen ? 0 : 16);
    // All of the page but the canvas, whose size changes nothing else's.
    const rest = document.body.offsetHeight - canvas.offsetHeight;
    const short = window.innerHeight - rest < window.innerHeight * 0.6;
    if (!inFullScreen && !short) roomHeight = window.innerHeight - rest;
    const ratio = window.devicePixelRatio || 1;
    let devicePixels = Math.max(0.1, Math.min(roomWidth / width, roomHeight / height) * ratio);
    if (devicePixels >= 2) devicePixels = Math.floor(devicePixels);
    canvas.style.width = Math.floor(width * devicePixels) / ratio + "px";
    canvas.style.height = Math.floor(height * devicePixels) / ratio + "px";
    log.scale = devicePixels / ratio;
    return short;
  }

  // A window turned or made so short that the heading and the screen do not both fit: the screen
  // and its keys are scrolled into the window.
  function refit() {
    if (fit() && document.fullscreenElement === null) player.scrollIntoView({ block: "nearest" });
  }

  // --- Frames ------------------------------------------------------------------------------------

  function draw() {
    if (module._WebDraw() !== 0) {
      const width = module._WebPictureWidth();
      const height = module._WebPictureHeight();
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        fit();
      }
      const pixels = new Uint8ClampedArray(module.HEAPU8.buffer, module._WebPicturePixels(), width * height * 4);
      context.putImageData(new ImageData(pixels, width, height), 0, 0);
      log.blinkVisible = module._WebPictureBlinkVisible() !== 0;
      log.draws++;
    }
    window.requestAnimationFrame(draw);
  }

  // --- Keys --------------------------------------------------------------------------------------

  // Only the keys the programs use are taken (web/web_keys.cpp says which); with Ctrl, Alt or Cmd,
  // and Enter or Space on a control of the page, a key is the browser's.
  window.addEventListener("keydown", function (event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return;
    const onControl = event.target instanceof Element && event.target.closest("button, a, input") !== null;
    if (onControl && (event.key === "Enter" || event.key === " ")) return;
    if (key(event.key)) event.preventDefault();
  });

  // --- Taps, swipes, clicks and the wheel on the screen --------------------------------------------

  let gesture = null;  // the touch or press on the canvas under way

  // A touch anywhere tells of a touch screen: the on-screen keys show from then on.
  document.addEventListener("pointerdown", function (event) {
    if (event.pointerType !== "touch" || document.body.classList.contains("touched")) return;
    document.body.classList.add("touched");
    fit();
  });

  canvas.addEventListener("pointerdown", function (event) {
    if (gesture !== null || (event.pointerType === "mouse" && event.button !== 0)) return;
    gesture = { id: event.pointerId, x: event.clientX, y: event.clientY, anchorY: event.clientY, moved: false,
                mouse: event.pointerType === "mouse", trail: [[event.timeStamp, event.clientY]] };
    canvas.setPointerCapture(event.pointerId);
  });

  canvas.addEventListener("pointermove", function (event) {
    if (gesture === null || event.pointerId !== gesture.id) return;
    if (Math.hypot(event.clientX - gesture.x, event.clientY - gesture.y) > kTapSlopPx) gesture.moved = true;
    if (gesture.mouse || phase !== "viewer") return;
    gesture.trail.push([event.timeStamp, event.clientY]);
    while (gesture.trail.length > 2 && event.timeStamp - gesture.trail[0][0] > kFlingWindowMs) gesture.trail.shift();
    // The text follows the finger: up a row shows the next line.
    const rowPx = canvas.getBoundingClientRect().height / kRows;
    while (gesture.anchorY - event.clientY >= rowPx) {
      key("ArrowDown");
      gesture.anchorY -= rowPx;
    }
    while (event.clientY - gesture.anchorY >= rowPx) {
      key("ArrowUp");
      gesture.anchorY += rowPx;
    }
  });

  canvas.addEventListener("pointerup", function (event) {
    if (gesture === null || event.pointerId !== gesture.id) return;
    const ended = gesture;
    gesture = null;
    if (!ended.moved) {
      // A tap or click is a key: it starts the show, passes the intro's wait and the viewer's
      // report, and is none of the viewer's scrolling keys.
      key(" ");
      return;
    }
    if (ended.mouse || phase !== "viewer") return;
    const [firstMs, firstY] = ended.trail[0];
    const spanMs = event.timeStamp - firstMs;
    const speed = spanMs > 0 ? (event.clientY - firstY) / spanMs : 0;
    if (Math.abs(speed) >= kFlingPxPerMs) key(speed < 0 ? "PageDown" : "PageUp");
  });

  canvas.addEventListener("pointercancel", function () { gesture = null; });

  let wheelLines = 0;  // the part of a line the wheel has turned so far
  canvas.addEventListener("wheel", function (event) {
    if (phase !== "viewer" || event.ctrlKey) return;  // Ctrl and the wheel: the browser's zoom
    event.preventDefault();
    if (event.deltaMode === WheelEvent.DOM_DELTA_PAGE) {
      key(event.deltaY > 0 ? "PageDown" : "PageUp");
      return;
    }
    wheelLines += event.deltaMode === WheelEvent.DOM_DELTA_LINE ? event.deltaY : event.deltaY * kWheelLinesPerPx;
    for (; wheelLines >= 1; wheelLines--) key("ArrowDown");
    for (; wheelLines <= -1; wheelLines++) key("ArrowUp");
  }, { passive: false });

  // --- The controls ------------------------------------------------------------------------------

  // A control clicked with a pointer gives the focus back, so that Enter and Space go to the PC
  // again; one pressed from the keyboard keeps it.
  function control(button, action) {
    button.addEventListener("click", function (event) {
      action();
      if (event.detail > 0) button.blur();
    });
  }

  control(start, function () { key(" "); });
  control(again, function () { if (module !== null) module._WebRestart(); });
  for (const button of pad.querySelectorAll("button")) control(button, function () { key(button.dataset.key); });

  if (document.fullscreenEnabled) {
    full.hidden = false;
    control(full, function () {
      if (document.fullscreenElement) document.exitFullscreen();
      else player.requestFullscreen().catch(function () {});
    });
    document.addEventListener("fullscreenchange", function () {
      full.textContent = document.fullscreenElement ? "Leave full screen" : "Full screen";
      fit();
    });
  }

  stretch.addEventListener("change", fit);
  window.addEventListener("resize", refit);  // also on a phone's rotation
  fit();

  QuorModule({
    quorPhase: function (name) {
      phase = log.phase = name;
      if (name === "ready") {
        start.textContent = played ? "The show has ended: tap, click or press a key to play it again"
                                   : "Tap, click or press a key to start the show";
        start.hidden = false;
      } else {
        start.hidden = true;
        played = true;
        again.hidden = false;
      }
    },
    quorKeyWait: function (waiting) { log.waitingForKey = waiting; },
    quorKeyTaken: function (code) { log.keysTaken.push(code); },
    quorDacFrame: function (platformUs, dacWrites, highest) { log.dacFrames.push([platformUs, dacWrites, highest]); },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
  }).then(function (instance) {
    module = instance;
    window.requestAnimationFrame(draw);
    module.callMain([]);
  });
})();
