// The page in headless Chromium: the whole show played with a click and keys, its canvas compared
// pixel for pixel with the picture tool's PNG of the same screens (the same renderer and font table,
// built natively, on the virtual clock), the keys of a burst all taken in order, the fades stepping
// once per emulated frame, and no error in the console.
//
//   node web/test/browser_test.mjs SITE_FOLDER PICTURES_TOOL RELEASE_FOLDER [--screenshots FOLDER]
//
// One line per check, "web CHECK: passed" or "web CHECK: failed: why", then "web: N passed, N failed".
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

import { serveFolder } from "../serve.mjs";
import { startChromium } from "./chromium.mjs";
import { comparePictures, decodePng } from "./png.mjs";

const [siteFolder, picturesTool, releaseFolder, ...rest] = process.argv.slice(2);
if (!siteFolder || !picturesTool || !releaseFolder) {
  console.error("usage: node browser_test.mjs SITE_FOLDER PICTURES_TOOL RELEASE_FOLDER [--screenshots FOLDER]");
  process.exit(2);
}
const screenshotFolder = rest[0] === "--screenshots" ? resolve(rest[1]) : null;

const kFramePeriodUs = 14268;  // the emulated 70.087 Hz frame clock
const kFadeSteps = 56;         // every fade of the show: the brightest level 63 down to 7 and back
const kFades = 4;              // the opening fade out and in, the fade out after the sweep, the fade in of the wide logo

const scratch = mkdtempSync(join(tmpdir(), "quor-web-test-"));
let passed = 0;
let failed = 0;
function report(check, problem) {
  if (problem) {
    failed++;
    console.log(`web ${check}: failed: ${problem}`);
  } else {
    passed++;
    console.log(`web ${check}: passed`);
  }
}

// The picture tool's PNG of a program's screen: pictures PROGRAM --key SECONDS:KEY... --png
// SECONDS|end:FILE. Keys are [seconds, name]; the scripted input ends after the last.
// blinkVisible: blinking text and the cursor in their visible half, or in their dark one.
function reference(name, program, keys, moment, blinkVisible) {
  const file = join(scratch, `${name}-${blinkVisible ? "on" : "off"}.png`);
  const args = [program];
  for (const [seconds, key] of keys) args.push("--key", `${seconds}:${key}`);
  args.push("--png", `${moment}:${file}`, "--png-blink", blinkVisible ? "on" : "off");
  execFileSync(resolve(picturesTool), args, { cwd: releaseFolder, stdio: ["ignore", "ignore", "inherit"] });
  return decodePng(readFileSync(file));
}

// The canvas's own pixels (not the scaled page) once the browser has drawn the latest frame, and
// the blink phase they show; with `blinkVisible` given, once the canvas shows that phase.
async function canvasPicture(page, blinkVisible = null) {
  const wanted = blinkVisible === null ? "true" : `quorLog.blinkVisible === ${blinkVisible}`;
  const { url, visible } = await page.evaluate(`new Promise((done) => {
    const look = () => requestAnimationFrame(() => requestAnimationFrame(() => {
      if (!(${wanted})) return look();
      done({ url: document.getElementById("vga").toDataURL("image/png"), visible: quorLog.blinkVisible });
    }));
    look();
  })`);
  return { picture: decodePng(Buffer.from(url.slice(url.indexOf(",") + 1), "base64")), visible };
}

// The canvas against the picture tool's PNG of the same screen at the same blink phase; with
// bothPhases, once in each.
async function compareCanvas(page, check, name, program, keys, moment, bothPhases = false) {
  const phases = bothPhases ? [true, false] : [null];
  const problems = [];
  for (const phase of phases) {
    const { picture, visible } = await canvasPicture(page, phase);
    const problem = comparePictures(picture, reference(name, program, keys, moment, visible));
    if (problem) problems.push(`${visible ? "visible" : "dark"} half of the blink: ${problem}`);
  }
  report(check, problems.join("; ") || null);
}

async function screenshot(page, name) {
  if (screenshotFolder) writeFileSync(join(screenshotFolder, name), await page.screenshot());
}

// The fades in the log of frames that changed the DAC: runs of steps the same way (darker or
// brighter) with less than 0.1 s between.
function fadeProblems(dacFrames) {
  const fades = [];
  let previous = null;
  for (const [atUs, , highest] of dacFrames) {
    const fade = fades[fades.length - 1];
    const way = previous === null ? 0 : Math.sign(highest - previous.highest);
    if (fade && atUs - previous.atUs < 100000 && (fade.way === 0 || way === fade.way)) {
      fade.push(atUs);
      fade.way = way;
    } else {
      fades.push(Object.assign([atUs], { way: 0 }));
    }
    previous = { atUs, highest };
  }
  if (fades.length !== kFades) return `${fades.length} fades, expected ${kFades}`;
  // Paced by the emulated retrace: each step in a frame of its own, and one frame after the step
  // before it, 56 steps in 0.8 s. A browser too busy to wake in time loses a frame now and then
  // (a slower step, never a faster one), so of the 55 gaps most, not all, must be one frame.
  for (const [index, steps] of fades.entries()) {
    if (steps.length !== kFadeSteps) return `fade ${index + 1} took ${steps.length} steps, expected ${kFadeSteps}`;
    const frames = steps.map((atUs) => Math.floor(atUs / kFramePeriodUs));
    let oneFrameGaps = 0;
    for (let i = 1; i < frames.length; i++) {
      if (frames[i] <= frames[i - 1]) return `fade ${index + 1}: steps ${i} and ${i + 1} fell in one emulated frame`;
      if (frames[i] === frames[i - 1] + 1) oneFrameGaps++;
    }
    if (oneFrameGaps < (kFadeSteps - 1) / 2) {
      return `fade ${index + 1}: only ${oneFrameGaps} of ${kFadeSteps - 1} steps came one frame after the one before`;
    }
  }
  return null;
}

const kDown = 256 + 80, kUp = 256 + 72, kRight = 256 + 77, kLeft = 256 + 75, kPageDown = 256 + 81;

async function playTheShow(browser, url) {
  const page = await browser.newPage(1000, 640);
  await page.navigate(url);
  await page.waitFor("window.quorLog !== undefined && quorLog.phase === 'ready'", 20000, "the page to be ready");
  await page.click(500, 250);  // on the start sign over the screen
  await page.waitFor("quorLog.phase === 'intro'", 5000, "the click to start the intro");
  await page.waitFor("quorLog.waitingForKey", 30000, "the intro's key wait");
  await compareCanvas(page, "intro waiting for its key", "intro-wait", "intro", [[20, "x"]], 19);
  report("fades step once per emulated frame", fadeProblems(await page.evaluate("quorLog.dacFrames")));
  await screenshot(page, "web-intro.png");

  await page.pressKey("x");
  await page.waitFor("quorLog.phase === 'viewer' && quorLog.waitingForKey", 10000, "the viewer's first key wait");
  await compareCanvas(page, "viewer's first screen", "viewer-first", "viewer", [[5, "q"]], 1);
  await screenshot(page, "web-viewer.png");

  // A burst of keys typed at once: every one taken in order, and the screen they lead to.
  const burst = [...Array(20).fill("ArrowDown"), ...Array(5).fill("ArrowRight"), ...Array(3).fill("ArrowUp"),
                 "PageDown", "ArrowLeft"];
  const codes = [...Array(20).fill(kDown), ...Array(5).fill(kRight), ...Array(3).fill(kUp), kPageDown, kLeft];
  const before = await page.evaluate("quorLog.keysTaken.length");
  await page.typeBurst(burst);
  await page.waitFor(`quorLog.keysTaken.length >= ${before + codes.length} && quorLog.waitingForKey`, 10000,
                     "the viewer to take the burst");
  const taken = await page.evaluate(`quorLog.keysTaken.slice(${before})`);
  report("keys typed in a burst all arrive in order",
         JSON.stringify(taken) === JSON.stringify(codes) ? null : `took ${JSON.stringify(taken)}`);
  await compareCanvas(page, "viewer after the burst", "viewer-burst", "viewer",
                      [...Array(20).fill("down"), ...Array(5).fill("right"), ...Array(3).fill("up"), "pgdn", "left"]
                        .map((key) => [0.1, key]).concat([[5, "q"]]), 1);

  await page.pressKey("q");
  await page.waitFor("quorLog.phase === 'ready'", 10000, "Q to end the viewer");
  // The viewer leaves a cleared screen with the cursor at the top left: blinking, on lines 13-14.
  await compareCanvas(page, "viewer's last screen, its cursor blinking", "viewer-end", "viewer", [[0.1, "q"]], "end", true);
  report("no error in the console (http)", page.problems.length ? page.problems.join("; ") : null);
}

async function openFromFile(browser, site) {
  const page = await browser.newPage(1000, 640);
  await page.navigate(pathToFileURL(join(site, "index.html")).href);
  await page.waitFor("window.quorLog !== undefined && quorLog.phase === 'ready'", 20000, "the page from file://");
  await page.pressKey("Enter");
  await page.waitFor("quorLog.phase === 'intro' && quorLog.dacFrames.length > 0", 5000, "a key to start the intro");
  report("page from file:// starts on a key, no console error", page.problems.length ? page.problems.join("; ") : null);
}

const site = resolve(siteFolder);
const { server, url } = await serveFolder(site);
const browser = startChromium();
try {
  await playTheShow(browser, url);
  await openFromFile(browser, site);
} catch (error) {
  report("the show in the browser", `${error.message}\n${browser.stderrTail()}`);
} finally {
  await browser.close();
  server.close();
  rmSync(scratch, { recursive: true, force: true });
}
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
