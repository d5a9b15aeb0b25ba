// Headless Chromium driven through its DevTools protocol over a pipe (--remote-debugging-pipe):
// no network port, no driver program, nothing from outside Node's standard library. Its pages
// answer what the Firefox pages of firefox.mjs answer, so one test plays both.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// Starts Chromium as the tests need it: headless, offline, a fresh profile. The sandbox is left on
// except as root, where Chromium refuses to start with it.
export function startChromium(binary = process.env.QUOR_CHROMIUM || "chromium") {
  const profile = mkdtempSync(join(tmpdir(), "quor-chromium-"));
  const args = [
    "--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--no-first-run", "--no-default-browser-check", "--mute-audio",
    // No name is looked up: the page is served from 127.0.0.1, and what Chromium itself would
    // reach (accounts, updates) finds no host.
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
    `--user-data-dir=${profile}`, "--remote-debugging-pipe",
    "about:blank",
  ];
  if (process.getuid && process.getuid() === 0) args.unshift("--no-sandbox");
  const child = spawn(binary, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk) => { stderr = (stderr + chunk).slice(-4000); });
  const browser = new Browser(child, child.stdio[3], child.stdio[4]);
  browser.profile = profile;
  browser.stderrTail = () => stderr;
  return browser;
}

class Browser {
  constructor(child, toBrowser, fromBrowser) {
    this.name = "Chromium";
    this.child = child;
    this.toBrowser = toBrowser;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.exited = new Promise((resolve) => child.on("exit", resolve));
    let buffer = Buffer.alloc(0);
    fromBrowser.on("data", (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString("utf8"));
        buffer = buffer.subarray(end + 1);
        this.dispatch(message);
      }
    });
    child.on("exit", () => {
      for (const { reject } of this.pending.values()) reject(new Error("Chromium ended"));
      this.pending.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      if (!waiter) return;
      this.pending.delete(message.id);
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  // One protocol command; sessionId addresses a page.
  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.toBrowser.write(JSON.stringify(message) + "\0");
    });
  }

  onEvent(listener) { this.listeners.push(listener); }

  // A new tab, with its events on and a fixed viewport; phone: a phone's screen, three device
  // pixels to the CSS pixel and touch in place of the mouse.
  async newPage({ width, height, phone = false }) {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId, phone);
    await page.send("Runtime.enable");
    await page.send("Log.enable");
    await page.send("Page.enable");
    await page.setViewport(width, height);
    if (phone) await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send("Browser.close"), new Promise((resolve) => setTimeout(resolve, 3000))]);
    } catch {
      // already gone
    }
    const ended = await Promise.race([this.exited.then(() => true), new Promise((r) => setTimeout(() => r(false), 3000))]);
    if (!ended) this.child.kill("SIGKILL");
    rmSync(this.profile, { recursive: true, force: true });
  }
}

class Page {
  constructor(browser, sessionId, targetId, phone) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.phone = phone;
    this.problems = [];  // console errors, uncaught exceptions, error log entries
    browser.onEvent((message) => {
      if (message.sessionId !== sessionId) return;
      const { method, params } = message;
      if (method === "Runtime.consoleAPICalled" && (params.type === "error" || params.type === "assert")) {
        this.problems.push(`console.${params.type}: ${params.args.map((a) => a.value ?? a.description).join(" ")}`);
      } else if (method === "Runtime.exceptionThrown") {
        const details = params.exceptionDetails;
        this.problems.push(`exception: ${details.exception?.description ?? details.text}`);
      } else if (method === "Log.entryAdded" && params.entry.level === "error") {
        this.problems.push(`log: ${params.entry.text} ${params.entry.url ?? ""}`.trim());
      }
    });
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  setViewport(width, height) {
    return this.send("Emulation.setDeviceMetricsOverride",
                     { width, height, deviceScaleFactor: this.phone ? 3 : 1, mobile: this.phone });
  }

  async navigate(url) {
    const result = await this.send("Page.navigate", { url });
    if (result.errorText) throw new Error(`cannot load ${url}: ${result.errorText}`);
  }

  // The value of a JavaScript expression in the page (promises awaited).
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send("Runtime.evaluate", {
      expression, returnByValue: true, awaitPromise: true,
    });
    if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }

  // Polls the expression until it is true; fails after timeoutMs with what it waited for.
  async waitFor(expression, timeoutMs, what = expression) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  // A key typed as a keyboard does it: down (with its text for a character), then up; modifiers
  // { ctrl, alt, meta, shift } held meanwhile.
  async pressKey(key, modifiers = {}) {
    await Promise.all(this.keyEvents(key, modifiers).map((event) => this.send("Input.dispatchKeyEvent", event)));
  }

  // Several keys sent at once, without waiting between them.
  async typeBurst(keys) {
    await Promise.all(keys.flatMap((key) => this.keyEvents(key)).map((event) => this.send("Input.dispatchKeyEvent", event)));
  }

  keyEvents(key, { ctrl = false, alt = false, meta = false, shift = false } = {}) {
    const named = KEYS[key] ?? (/^F[0-9]+$/.test(key) ? { code: key, keyCode: 111 + Number(key.slice(1)) } : null);
    const modifiers = (alt ? 1 : 0) | (ctrl ? 2 : 0) | (meta ? 4 : 0) | (shift ? 8 : 0);
    const typed = !named && !ctrl && !alt && !meta;
    const base = named ? { key, code: named.code, windowsVirtualKeyCode: named.keyCode, modifiers }
                       : { key, code: /[0-9]/.test(key) ? `Digit${key}` : `Key${key.toUpperCase()}`, modifiers,
                           windowsVirtualKeyCode: key.toUpperCase().charCodeAt(0),
                           ...(typed ? { text: key, unmodifiedText: key } : {}) };
    return [{ type: typed ? "keyDown" : "rawKeyDown", ...base }, { type: "keyUp", ...base }];
  }

  async click(x, y) {
    for (const type of ["mousePressed", "mouseReleased"]) {
      await this.send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
    }
  }

  async tap(x, y) {
    await this.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
    await this.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  }

  // A finger put down at (x, fromY), moved to toY in steps stepMs apart, held still holdMs, lifted:
  // the events carry those times, so the speed the page sees is the one asked for.
  async swipe(x, fromY, toY, { steps = 10, stepMs = 40, holdMs = 0 } = {}) {
    const startS = Date.now() / 1000;
    await this.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y: fromY }], timestamp: startS });
    for (let i = 1; i <= steps; i++) {
      const y = Math.round(fromY + (toY - fromY) * i / steps);
      await this.send("Input.dispatchTouchEvent",
                      { type: "touchMove", touchPoints: [{ x, y }], timestamp: startS + i * stepMs / 1000 });
    }
    await this.send("Input.dispatchTouchEvent",
                    { type: "touchEnd", touchPoints: [], timestamp: startS + (steps * stepMs + holdMs) / 1000 });
  }

  wheel(x, y, deltaY) {
    return this.send("Input.dispatchMouseEvent", { type: "mouseWheel", x, y, deltaX: 0, deltaY });
  }

  async screenshot() {
    const { data } = await this.send("Page.captureScreenshot", { format: "png" });
    return Buffer.from(data, "base64");
  }

  close() { return this.browser.send("Target.closeTarget", { targetId: this.targetId }); }
}

const KEYS = {
  ArrowUp: { code: "ArrowUp", keyCode: 38 }, ArrowDown: { code: "ArrowDown", keyCode: 40 },
  ArrowLeft: { code: "ArrowLeft", keyCode: 37 }, ArrowRight: { code: "ArrowRight", keyCode: 39 },
  PageUp: { code: "PageUp", keyCode: 33 }, PageDown: { code: "PageDown", keyCode: 34 },
  Home: { code: "Home", keyCode: 36 }, End: { code: "End", keyCode: 35 },
  Enter: { code: "Enter", keyCode: 13 }, Escape: { code: "Escape", keyCode: 27 },
  Tab: { code: "Tab", keyCode: 9 }, Backspace: { code: "Backspace", keyCode: 8 },
  Insert: { code: "Insert", keyCode: 45 }, Delete: { code: "Delete", keyCode: 46 },
};
