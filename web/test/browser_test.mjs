// The page in headless Chromium and headless Firefox, each as a desktop with a mouse and keyboard
// and as a phone with touch alone: the whole show played, its canvas compared pixel for pixel with
// the picture tool's PNG of the same screens (the same renderer and font table, built natively, on
// the virtual clock), the fades stepping once per emulated frame, keys, clicks, taps, swipes and
// the wheel all taken in order, the browser's own keys left to it, the scale at several window
// sizes, the links, full screen, the page from file://, and no error in the console.
//
//   node web/test/browser_test.mjs SITE_FOLDER PICTURES_TOOL RELEASE_FOLDER [--screenshots FOLDER]
//
// One line per check, "web CHECK: passed" or "web CHECK: failed: why", then "web: N passed, N failed".
// QUOR_BROWSERS=chromium (or firefox) plays one browser only.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { serveFolder } from "../serve.mjs";
import { startChromium } from "./chromium.mjs";
import { playOnDesktop } from "./desktop_show.mjs";
import { startFirefox } from "./firefox.mjs";
import { checkFullScreen, checkLinks, checkScale, checkWithoutScript, openFromFile } from "./page_checks.mjs";
import { playOnPhone } from "./phone_show.mjs";
import { report, settings, verdicts } from "./verdicts.mjs";

const [siteFolder, picturesTool, releaseFolder, ...rest] = process.argv.slice(2);
if (!siteFolder || !picturesTool || !releaseFolder) {
  console.error("usage: node browser_test.mjs SITE_FOLDER PICTURES_TOOL RELEASE_FOLDER [--screenshots FOLDER]");
  process.exit(2);
}
settings.picturesTool = picturesTool;
settings.releaseFolder = releaseFolder;
settings.scratch = mkdtempSync(join(tmpdir(), "quor-web-test-"));
if (rest[0] === "--screenshots") {
  settings.screenshotFolder = resolve(rest[1]);
  mkdirSync(settings.screenshotFolder, { recursive: true });
}

const kBrowsers = { chromium: startChromium, firefox: startFirefox };
const wanted = (process.env.QUOR_BROWSERS || "chromium firefox").split(/[\s,]+/).filter(Boolean);

async function playIn(start, site, url) {
  let browser;
  try {
    browser = await start();
  } catch (error) {
    report(`the browser ${start.name}`, error.message);
    return;
  }
  const name = browser.name.toLowerCase();
  try {
    const page = await playOnDesktop(browser, url, `web-${name}-desktop`, async (viewing) => {
      await checkScale(browser, viewing, `web-${name}`);
      await checkFullScreen(browser, viewing);
    });
    await checkLinks(browser, page, releaseFolder);
    await page.close();
    await playOnPhone(browser, url, `web-${name}-phone`);
    if (browser.name === "Chromium") await checkWithoutScript(browser, url);
    await openFromFile(browser, site);
  } catch (error) {
    report(`the show in ${browser.name}`, `${error.stack}\n${browser.stderrTail()}`);
  } finally {
    await browser.close();
  }
}

const site = resolve(siteFolder);
const { server, url } = await serveFolder(site);
try {
  for (const name of wanted) {
    if (kBrowsers[name]) await playIn(kBrowsers[name], site, url);
    else report(`the browser ${name}`, "not one of chromium, firefox");
  }
} finally {
  server.close();
  rmSync(settings.scratch, { recursive: true, force: true });
}
console.log(`web: ${verdicts.passed} passed, ${verdicts.failed} failed`);
process.exit(verdicts.failed === 0 ? 0 : 1);
