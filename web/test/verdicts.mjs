// What the browser test's checks share: their verdicts, the picture tool's reference pictures, the
// canvas read back, the fades in the log of DAC frames, and where things are on the page.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { comparePictures, decodePng } from "./png.mjs";

export const kDown = 256 + 80, kUp = 256 + 72, kRight = 256 + 77, kLeft = 256 + 75, kPageDown = 256 + 81,
             kPageUp = 256 + 73, kHome = 256 + 71, kEnd = 256 + 79;

const kFramePeriodUs = 14268;  // the emulated 70.087 Hz frame clock
const kFadeSteps = 56;         // every fade of the show: the brightest level 63 down to 7 and back
const kFades = 4;              // the opening fade out and in, the fade out after the sweep, the fade in of the wide logo

// One line per check, "web CHECK: passed" or "web CHECK: failed: why".
export const verdicts = { passed: 0, failed: 0 };
export function report(check, problem) {
  if (problem) {
    verdicts.failed++;
    console.log(`web ${check}: failed: ${problem}`);
  } else {
    verdicts.passed++;
    console.log(`web ${check}: passed`);
  }
}

// A check of an expected value: the problem when they differ, as report() takes it.
export function differs(actual, expected) {
  return JSON.stringify(actual) === JSON.stringify(expected) ? null
         : `${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`;
}

// Where the test keeps what it makes: the reference pictures, and the screenshots when asked for.
export const settings = { picturesTool: "", releaseFolder: "", scratch: "", screenshotFolder: null };

// The picture tool's PNG of a program's screen: pictures PROGRAM --key SECONDS:KEY... --png
// SECONDS|end:FILE. Keys are [seconds, name]; the scripted input ends after the last.
// blinkVisible: blinking text and the cursor in their visible half, or in their dark one. Each is
// made once and shared by the browsers.
const references = new Map();
function reference(name, program, keys, moment, blinkVisible) {
  const file = join(settings.scratch, `${name}-${blinkVisible ? "on" : "off"}.png`);
  if (!references.has(file)) {
    const args = [program];
    for (const [seconds, key] of keys) args.push("--key", `${seconds}:${key}`);
    args.push("--png", `${moment}:${file}`, "--png-blink", blinkVisible ? "on" : "off");
    execFileSync(resolve(settings.picturesTool), args, { cwd: settings.releaseFolder, stdio: ["ignore", "ignore", "inherit"] });
    references.set(file, decodePng(readFileSync(file)));
  }
  return references.get(file);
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
export async function compareCanvas(page, check, name, program, keys, moment, bothPhases = false) {
  const phases = bothPhases ? [true, false] : [null];
  const problems = [];
  for (const phase of phases) {
    const { picture, visible } = await canvasPicture(page, phase);
    const problem = comparePictures(picture, reference(name, program, keys, moment, visible));
    if (problem) problems.push(`${visible ? "visible" : "dark"} half of the blink: ${problem}`);
  }
  report(check, problems.join("; ") || null);
}

export async function screenshot(page, name) {
  if (settings.screenshotFolder) writeFileSync(join(settings.screenshotFolder, name), await page.screenshot());
}

// The fades in the log of frames that changed the DAC: runs of steps the same way (darker or
// brighter) with less than 0.1 s between.
export function fadeProblems(dacFrames) {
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

// The box of the element the selector finds, in CSS pixels of the viewport, and its centre.
export async function box(page, selector) {
  const rect = await page.evaluate(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  })()`);
  return { ...rect, x: Math.round(rect.left + rect.width / 2), y: Math.round(rect.top + rect.height / 2) };
}

// The keys the programs took since `from`, once there are `count` of them and a program waits
// again: it waits only once the queue is empty, so any key beyond those is among them too.
export async function keysTakenSince(page, from, count, what) {
  try {
    await page.waitFor(`quorLog.keysTaken.length >= ${from + count} && quorLog.waitingForKey`, 10000, what);
  } catch (error) {
    throw new Error(`${error.message}: took ${JSON.stringify(await page.evaluate(`quorLog.keysTaken.slice(${from})`))}`);
  }
  return page.evaluate(`quorLog.keysTaken.slice(${from})`);
}

// Waits until the page has handled a change of its size (the resize event comes before a frame).
export function settle(page) {
  return page.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
}
