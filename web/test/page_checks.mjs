// The page around the screen: the canvas's scale at several window sizes, the links and what they
// bring, what the page says it is, full screen, the page without JavaScript and from file://.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

import { box, differs, report, screenshot, settle } from "./verdicts.mjs";

// Window sizes, and what the scale must be there: at least 1.5 where the window has the room, a
// whole number of pixels from two on.
const kSizes = [
  { width: 800, height: 600 },
  { width: 1024, height: 768 },
  { width: 1280, height: 900, atLeast: 1.5 },
  { width: 1366, height: 768, atLeast: 1.5 },
  { width: 1920, height: 1080, whole: 2 },
  { width: 2560, height: 1440, whole: 3 },
];

export async function checkScale(browser, page, name) {
  const problems = [];
  for (const size of kSizes) {
    await page.setViewport(size.width, size.height);
    await settle(page);
    const seen = await page.evaluate(`(() => {
      const canvas = document.getElementById("vga");
      const r = canvas.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height,
               scale: quorLog.scale, rendering: getComputedStyle(canvas).imageRendering,
               scrollWidth: document.documentElement.scrollWidth, clientWidth: document.documentElement.clientWidth,
               pageHeight: document.documentElement.scrollHeight };
    })()`);
    const at = `${size.width}x${size.height}`;
    if (seen.left < 0 || seen.right > seen.clientWidth || seen.scrollWidth > seen.clientWidth) {
      problems.push(`${at}: the canvas from x = ${seen.left} to ${seen.right}, the page ${seen.scrollWidth} px wide`);
    }
    if (seen.bottom > size.height || seen.pageHeight > size.height) {
      problems.push(`${at}: the canvas ends at y = ${seen.bottom}, the page at ${seen.pageHeight}`);
    }
    if (Math.abs(seen.width - 720 * seen.scale) > 1 || Math.abs(seen.height - 400 * seen.scale) > 1) {
      problems.push(`${at}: the canvas is ${seen.width}x${seen.height} at scale ${seen.scale}`);
    }
    if (size.atLeast && seen.scale < size.atLeast) problems.push(`${at}: scale ${seen.scale}`);
    if (size.whole && seen.scale !== size.whole) problems.push(`${at}: scale ${seen.scale}, expected ${size.whole}`);
    if (seen.rendering !== "pixelated") problems.push(`${at}: image-rendering ${seen.rendering}`);
    if ([1024, 1280, 1920].includes(size.width)) await screenshot(page, `${name}-${at}.png`);
  }
  report(`${browser.name}: the canvas scales to the window, crisp, at ${kSizes.length} sizes`, problems.join("; ") || null);
  await page.setViewport(1000, 640);
  await settle(page);
}

// The page's links from inside the page, each answering with what it should be; the text file with
// the info file's text; the heading, title and the canvas's name; the text without JavaScript.
export async function checkLinks(browser, page, releaseFolder) {
  const answers = await page.evaluate(`Promise.all(
    [...document.querySelectorAll("a[href], link[rel=icon]"), ...document.querySelectorAll("noscript")]
      .flatMap((element) => element.tagName === "NOSCRIPT"
        ? [...new DOMParser().parseFromString(element.textContent, "text/html").querySelectorAll("a[href]")]
            .map((a) => new URL(a.getAttribute("href"), location.href).href)
        : [element.href])
      .map((href) => fetch(href).then(async (response) => [href.slice(location.href.length), response.status,
                                                            response.headers.get("Content-Type"), await response.text()])))`);
  const text = answers.find(([path]) => path === "QUOR.NFO.txt")?.[3] ?? "";
  const problems = answers.filter(([, status]) => status !== 200).map(([path, status]) => `${path}: ${status}`);
  const types = Object.fromEntries(answers.map(([path, , type]) => [path, type]));
  if (answers.filter(([path]) => path === "QUOR.NFO.txt").length !== 2) problems.push("QUOR.NFO.txt not linked twice");
  if (!types["favicon.svg"]?.startsWith("image/svg+xml")) problems.push(`the icon is ${types["favicon.svg"]}`);
  if (!types["QUOR.NFO.txt"]?.startsWith("text/plain")) problems.push(`the info file is ${types["QUOR.NFO.txt"]}`);
  report(`${browser.name}: the links answer`, problems.join("; ") || null);
  report(`${browser.name}: the info file as text`, nfoTextProblem(text, readFileSync(join(releaseFolder, "QUOR.NFO"))));
  const says = await page.evaluate(`({ title: document.title, heading: document.querySelector("h1").textContent,
    canvasName: document.getElementById("vga").getAttribute("aria-label") ?? "" })`);
  report(`${browser.name}: the page says what it is`,
         says.title.includes("QUOR") && says.heading.includes("QUOR") && says.canvasName.length > 10
           ? null : JSON.stringify(says));
}

// The text against the info file: its lines (carriage returns dropped) one for one, each line of
// ASCII alone the same, each other line a character per byte.
function nfoTextProblem(text, bytes) {
  const lines = [];
  let line = [];
  for (const byte of bytes) {
    if (byte === 0x0A) {
      lines.push(line);
      line = [];
    } else if (byte !== 0x0D) {
      line.push(byte);
    }
  }
  lines.push(line);
  const textLines = text.split("\n");
  if (textLines.length !== lines.length) return `${textLines.length} lines, the info file has ${lines.length}`;
  for (const [index, bytesOfLine] of lines.entries()) {
    const shown = [...textLines[index]];
    const ascii = bytesOfLine.every((byte) => byte >= 0x20 && byte < 0x7F);
    if (ascii ? textLines[index] !== String.fromCharCode(...bytesOfLine) : shown.length !== bytesOfLine.length) {
      return `line ${index + 1}: ${JSON.stringify(textLines[index])}`;
    }
  }
  return null;
}

// The full-screen control: the screen and its keys fill the screen, the canvas refitted, and back.
export async function checkFullScreen(browser, page) {
  const button = await box(page, "#full");
  const before = await box(page, "#vga");
  await page.click(button.x, button.y);
  await page.waitFor("document.fullscreenElement !== null", 5000, "full screen");
  await settle(page);
  const inFull = await page.evaluate(`(() => {
    const r = document.getElementById("vga").getBoundingClientRect();
    return { id: document.fullscreenElement.id, width: r.width, right: r.right, bottom: r.bottom,
             innerWidth, innerHeight, label: document.getElementById("full").textContent };
  })()`);
  const problems = [];
  if (inFull.id !== "player") problems.push(`${inFull.id} is in full screen`);
  if (inFull.right > inFull.innerWidth || inFull.bottom > inFull.innerHeight) problems.push("the canvas overflows");
  if (inFull.width < before.width) problems.push(`the canvas shrank from ${before.width} to ${inFull.width}`);
  await screenshot(page, `web-${browser.name.toLowerCase()}-full-screen.png`);
  const leave = await box(page, "#full");
  if (leave.width === 0) problems.push("no control to leave full screen");
  else await page.click(leave.x, leave.y);
  await page.waitFor("document.fullscreenElement === null", 5000, "the end of full screen");
  report(`${browser.name}: the full-screen control`, problems.join("; ") || null);
}

// Without JavaScript (Chromium: it can turn it off for a page): the text and its link, no screen.
export async function checkWithoutScript(browser, url) {
  const page = await browser.newPage({ width: 1000, height: 640 });
  await page.send("Emulation.setScriptExecutionDisabled", { value: true });
  await page.navigate(url);
  await page.waitFor("document.readyState === 'complete'", 10000, "the page without JavaScript");
  const seen = await page.evaluate(`({ text: document.getElementById("noscript")?.getClientRects().length > 0,
    link: document.querySelector("#noscript a")?.getAttribute("href"),
    screen: document.getElementById("player").getClientRects().length > 0 })`);
  report(`${browser.name}: without JavaScript, the info file's link and no screen`,
         differs(seen, { text: true, link: "QUOR.NFO.txt", screen: false }));
  await page.close();
}

export async function openFromFile(browser, site) {
  const page = await browser.newPage({ width: 1000, height: 640 });
  await page.navigate(pathToFileURL(join(site, "index.html")).href);
  await page.waitFor("window.quorLog !== undefined && quorLog.phase === 'ready'", 20000, "the page from file://");
  await page.pressKey("Enter");
  await page.waitFor("quorLog.phase === 'intro' && quorLog.dacFrames.length > 0", 5000, "a key to start the intro");
  report(`${browser.name}: page from file:// starts on a key, no console error`,
         page.problems.length ? page.problems.join("; ") : null);
  await page.close();
}
