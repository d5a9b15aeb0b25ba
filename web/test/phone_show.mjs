// The show on a phone (390x844 CSS pixels, three device pixels to one, touch and no keyboard),
// played by taps alone: the page fits the width, a tap starts the show, passes the intro's wait
// and the credits, swipes scroll the viewer a line per row and a fling a page, the on-screen keys
// work, the page refits when the phone is turned, and Q and play again need no key.
import { box, differs, kDown, kEnd, kHome, kPageDown, kPageUp, kUp, keysTakenSince, report, screenshot,
         settle } from "./verdicts.mjs";

const kPhone = { width: 390, height: 844 };

// The canvas against the window: the problem, if it does not fit or the page scrolls sideways.
async function fitProblem(page) {
  const fit = await page.evaluate(`(() => {
    const r = document.getElementById("vga").getBoundingClientRect();
    return { left: r.left, right: r.right, width: r.width, height: r.height, innerWidth: innerWidth,
             scrollWidth: document.documentElement.scrollWidth, clientWidth: document.documentElement.clientWidth };
  })()`);
  if (fit.scrollWidth > fit.clientWidth) return `the page is ${fit.scrollWidth} px wide in ${fit.clientWidth}`;
  if (fit.left < 0 || fit.right > fit.innerWidth) return `the canvas runs from x = ${fit.left} to ${fit.right}`;
  if (Math.abs(fit.width / fit.height - 720 / 400) > 0.02) return `the canvas is ${fit.width}x${fit.height}`;
  return null;
}

export async function playOnPhone(browser, url, name) {
  const check = (what) => `${browser.name} phone: ${what}`;
  const page = await browser.newPage({ ...kPhone, phone: true });
  await page.navigate(url);
  await page.waitFor("window.quorLog !== undefined && quorLog.phase === 'ready'", 20000, "the page to be ready");
  const upright = await box(page, "#vga");
  report(check("the page fits the phone's width, nothing to scroll sideways"),
         (await fitProblem(page)) ?? (upright.width < kPhone.width - 20 ? `the canvas is only ${upright.width} px wide` : null));
  await screenshot(page, `${name}-ready.png`);

  const start = await box(page, "#start");
  await page.tap(start.x, start.y);
  await page.waitFor("quorLog.phase === 'intro'", 5000, "a tap to start the intro");
  report(check("the on-screen keys show on a touch screen"),
         await page.evaluate("document.getElementById('pad').getClientRects().length > 0") ? null : "they are hidden");
  await page.waitFor("quorLog.waitingForKey", 30000, "the intro's key wait");
  await screenshot(page, `${name}-intro.png`);
  let from = await page.evaluate("quorLog.keysTaken.length");
  const screen = await box(page, "#vga");
  await page.tap(screen.x, screen.y);
  report(check("a tap passes the intro's wait"), differs(await keysTakenSince(page, from, 1, "the tap"), [32]));
  await page.waitFor("quorLog.phase === 'credits' && quorLog.waitingForKey", 10000, "the credits' key wait");
  await screenshot(page, `${name}-credits.png`);
  await page.tap(screen.x, screen.y);
  await page.waitFor("quorLog.phase === 'viewer' && quorLog.waitingForKey", 10000, "a tap on the credits to start the viewer");

  // Swipes: the text follows the finger a line per text row moved (3.5 rows up, then 2.5 down,
  // slowly and held before the finger lifts); a quick one ends in a page.
  const rowPx = screen.height / 25;
  const top = Math.round(screen.top + 2 * rowPx);
  const bottom = Math.round(screen.top + screen.height - 2 * rowPx);
  from = await page.evaluate("quorLog.keysTaken.length");
  await page.swipe(screen.x, bottom, bottom - Math.round(3.5 * rowPx), { steps: 7, stepMs: 40, holdMs: 300 });
  await page.swipe(screen.x, top, top + Math.round(2.5 * rowPx), { steps: 5, stepMs: 40, holdMs: 300 });
  // Where the test cannot set the touch events' times (Firefox), a busy machine could hand the
  // page a slow swipe's last moves at once, as a fling: its lines are what is checked there.
  let swiped = await keysTakenSince(page, from, 5, "the swipes' lines");
  if (browser.name !== "Chromium") swiped = swiped.filter((code) => code !== kPageDown && code !== kPageUp);
  report(check("a swipe scrolls a line per row"), differs(swiped, [kDown, kDown, kDown, kUp, kUp]));
  // A fling, only where the test sets the times: elsewhere a busy machine could slow it down.
  if (browser.name === "Chromium") {
    from = await page.evaluate("quorLog.keysTaken.length");
    const rows = Math.floor((bottom - top) / rowPx);
    await page.swipe(screen.x, bottom, top, { steps: 4, stepMs: 10, holdMs: 0 });
    report(check("a fling scrolls a page"),
           differs(await keysTakenSince(page, from, rows + 1, "the fling"), [...Array(rows).fill(kDown), kPageDown]));
    // The browser takes the first tap after a fling to stop it, as a phone's does: on the heading.
    const heading = await box(page, "h1");
    await page.tap(heading.x, heading.y);
  }

  // The on-screen keys, tapped.
  const pad = [["PageDown", kPageDown], ["PageUp", kPageUp], ["End", kEnd], ["Home", kHome], ["ArrowDown", kDown],
               ["ArrowUp", kUp]];
  from = await page.evaluate("quorLog.keysTaken.length");
  for (const [key] of pad) {
    const button = await box(page, `#pad [data-key="${key}"]`);
    await page.tap(button.x, button.y);
  }
  report(check("the on-screen keys are the viewer's keys"),
         differs(await keysTakenSince(page, from, pad.length, "the on-screen keys"), pad.map(([, code]) => code)));
  report(check("the page fits the phone's width in the viewer"), await fitProblem(page));
  await screenshot(page, `${name}-viewer.png`);

  // Turned on its side: the canvas refits, larger, and still fits.
  await page.setViewport(kPhone.height, kPhone.width);
  await settle(page);
  const turned = await box(page, "#vga");
  report(check("turned on its side, the canvas refits"),
         (await fitProblem(page)) ?? (turned.width > upright.width ? null : `${turned.width} px wide, as before`));
  await screenshot(page, `${name}-turned.png`);
  await page.setViewport(kPhone.width, kPhone.height);
  await settle(page);

  // Q on the screen's keys ends the viewer; play again starts the show again.
  const quit = await box(page, '#pad [data-key="q"]');
  await page.tap(quit.x, quit.y);
  await page.waitFor("quorLog.phase === 'ready'", 10000, "the Q key on the screen to end the viewer");
  const again = await box(page, "#again");
  await page.tap(again.x, again.y);
  await page.waitFor("quorLog.phase === 'intro'", 10000, "a tap on play again to start the show again");
  report(check("Q and play again by taps"), null);
  report(check("no error in the console"), page.problems.length ? page.problems.join("; ") : null);
  await page.close();
}
