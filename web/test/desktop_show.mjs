// The show on a desktop with a mouse and a keyboard: started with a click, the intro's wait passed
// with a click after the browser's own keys were left alone, the credits with Enter, the viewer
// scrolled with the wheel and a burst of keys, Q, and the show played again, also while it runs.
// The canvas is compared pixel for pixel with the picture tool's PNG of the same screens.
import { box, compareCanvas, differs, fadeProblems, kDown, kLeft, kPageDown, kRight, kUp, keysTakenSince, report,
         screenshot } from "./verdicts.mjs";

// Keys the browser has a meaning for and the programs none: F1 (help), F5 (reload), F11 (full
// screen), F12 (developer tools), Tab (focus), Ctrl+R (reload), / (Firefox's quick find), a digit.
const kBrowserKeys = [["F1"], ["F5"], ["F11"], ["F12"], ["Tab"], ["r", { ctrl: true }], ["/"], ["1"]];

// Every keydown as the page left it: whether it took the key from the browser.
const kWatchKeys = `(window.keysSeen = [], window.addEventListener("keydown",
  (event) => keysSeen.push([event.key, event.defaultPrevented])), true)`;

// inViewer(page): more checks, run while the viewer shows the info file.
export async function playOnDesktop(browser, url, name, inViewer) {
  const check = (what) => `${browser.name} desktop: ${what}`;
  const page = await browser.newPage({ width: 1000, height: 640 });
  await page.navigate(url);
  await page.waitFor("window.quorLog !== undefined && quorLog.phase === 'ready'", 20000, "the page to be ready");
  await page.evaluate(kWatchKeys);
  const start = await box(page, "#start");
  await page.click(start.x, start.y);  // on the start sign over the screen
  await page.waitFor("quorLog.phase === 'intro'", 5000, "the click to start the intro");
  await page.waitFor("quorLog.waitingForKey", 30000, "the intro's key wait");
  await compareCanvas(page, check("intro waiting for its key"), "intro-wait", "intro", [[20, "x"]], 19);
  report(check("fades step once per emulated frame"), fadeProblems(await page.evaluate("quorLog.dacFrames")));
  await screenshot(page, `${name}-intro.png`);

  // The browser's keys at the intro's wait: none taken from the browser, none a key of the show's,
  // so the click after them is the first key the intro takes.
  const before = await page.evaluate("quorLog.keysTaken.length");
  await page.evaluate("(keysSeen.length = 0, true)");
  for (const [key, modifiers] of kBrowserKeys) await page.pressKey(key, modifiers);
  const seen = await page.evaluate("keysSeen.filter(([key]) => key !== 'Control')");
  report(check("the browser's own keys are not taken"),
         differs(seen, kBrowserKeys.map(([key]) => [key, false])));
  const screen = await box(page, "#vga");
  await page.click(screen.x, screen.y);
  report(check("a click passes the intro's wait, the browser's keys no keys of the show's"),
         differs(await keysTakenSince(page, before, 1, "the click to pass the intro's wait"), [32]));
  // The credits, with a line under them, until a key.
  await page.waitFor("quorLog.phase === 'credits' && quorLog.waitingForKey", 10000, "the credits' key wait");
  await screenshot(page, `${name}-credits.png`);
  await page.pressKey("Enter");
  await page.waitFor("quorLog.phase === 'viewer' && quorLog.waitingForKey", 10000, "the viewer's first key wait");
  await compareCanvas(page, check("viewer's first screen"), "viewer-first", "viewer", [[5, "q"]], 1);
  await screenshot(page, `${name}-viewer.png`);

  // The wheel: a notch (100 px) down is three lines, as a terminal scrolls, and one up three back.
  let from = await page.evaluate("quorLog.keysTaken.length");
  await page.wheel(screen.x, screen.y, 100);
  await page.wheel(screen.x, screen.y, -100);
  report(check("a notch of the wheel scrolls three lines"),
         differs(await keysTakenSince(page, from, 6, "the wheel's lines"), [kDown, kDown, kDown, kUp, kUp, kUp]));

  // A burst of keys typed at once: every one taken in order, each taken from the browser, and the
  // screen they lead to.
  const burst = [...Array(20).fill("ArrowDown"), ...Array(5).fill("ArrowRight"), ...Array(3).fill("ArrowUp"),
                 "PageDown", "ArrowLeft"];
  const codes = [...Array(20).fill(kDown), ...Array(5).fill(kRight), ...Array(3).fill(kUp), kPageDown, kLeft];
  from = await page.evaluate("quorLog.keysTaken.length");
  await page.evaluate("(keysSeen.length = 0, true)");
  await page.typeBurst(burst);
  report(check("keys typed in a burst all arrive in order"),
         differs(await keysTakenSince(page, from, codes.length, "the viewer to take the burst"), codes));
  report(check("the programs' keys are taken from the browser"),
         differs(await page.evaluate("keysSeen"), burst.map((key) => [key, true])));
  await compareCanvas(page, check("viewer after the burst"), "viewer-burst", "viewer",
                      [...Array(20).fill("down"), ...Array(5).fill("right"), ...Array(3).fill("up"), "pgdn", "left"]
                        .map((key) => [0.1, key]).concat([[5, "q"]]), 1);

  await inViewer(page);
  await page.pressKey("q");
  await page.waitFor("quorLog.phase === 'ready'", 10000, "Q to end the viewer");
  // The viewer leaves a cleared screen with the cursor at the top left: blinking, on lines 13-14.
  await compareCanvas(page, check("viewer's last screen, its cursor blinking"), "viewer-end", "viewer",
                      [[0.1, "q"]], "end", true);

  // Play again: after Q, and while the show runs (here in its second fade, where the levels rise),
  // where it starts over from its first fade, the levels falling from the top.
  const again = await box(page, "#again");
  let frames = await page.evaluate("quorLog.dacFrames.length");
  await page.click(again.x, again.y);
  await page.waitFor(`quorLog.phase === 'intro' && quorLog.dacFrames.length >= ${frames} + 60`, 10000,
                     "play again after Q, into its second fade");
  await page.click(again.x, again.y);
  frames = await page.evaluate("quorLog.dacFrames.length");
  await page.waitFor(`quorLog.dacFrames.length >= ${frames} + 3`, 10000, "play again while the show runs");
  const levels = await page.evaluate(`quorLog.dacFrames.slice(${frames}).map(([, , highest]) => highest)`);
  report(check("play again, after Q and while the show runs, starts from the first fade"),
         levels[0] >= 60 && levels.every((level, i) => i === 0 || level <= levels[i - 1]) &&
           levels[levels.length - 1] < levels[0] && await page.evaluate(
           "quorLog.phase === 'intro'") ? null : `the levels after the second start: ${levels.join(" ")}`);
  report(check("no error in the console"), page.problems.length ? page.problems.join("; ") : null);
  return page;
}
