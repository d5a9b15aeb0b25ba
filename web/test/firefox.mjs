// Headless Firefox driven through WebDriver BiDi, over a WebSocket on the loopback address: no
// driver program, nothing from outside Node's standard library. Its pages answer what the
// Chromium pages of chromium.mjs answer, so one test plays both.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { connectWebSocket } from "./websocket.mjs";

// A fresh profile that asks nothing of the network: no updates, telemetry, safe-browsing lists,
// remote settings or captive-portal checks; and touch events, as a phone has them.
const kPreferences = {
  "app.update.disabledForTesting": true,
  "app.normandy.enabled": false,
  "browser.shell.checkDefaultBrowser": false,
  "browser.startup.page": 0,
  "browser.newtabpage.enabled": false,
  "browser.safebrowsing.malware.enabled": false,
  "browser.safebrowsing.phishing.enabled": false,
  "browser.safebrowsing.downloads.enabled": false,
  "browser.safebrowsing.update.enabled": false,
  "browser.region.update.enabled": false,
  "browser.search.update": false,
  "browser.topsites.contile.enabled": false,
  "datareporting.policy.dataSubmissionEnabled": false,
  "datareporting.healthreport.uploadEnabled": false,
  "toolkit.telemetry.enabled": false,
  "toolkit.telemetry.reportingpolicy.firstRun": false,
  "extensions.update.enabled": false,
  "extensions.getAddons.cache.enabled": false,
  "extensions.blocklist.enabled": false,
  "extensions.systemAddon.update.enabled": false,
  "media.gmp-manager.url": "",
  "media.gmp-provider.enabled": false,
  "media.gmp-widevinecdm.enabled": false,
  "media.gmp-gmpopenh264.enabled": false,
  "media.eme.enabled": false,
  "messaging-system.rsexperimentloader.enabled": false,
  "network.captive-portal-service.enabled": false,
  "network.connectivity-service.enabled": false,
  "network.dns.disablePrefetch": true,
  "network.predictor.enabled": false,
  "network.prefetch-next": false,
  "services.settings.server": "http://127.0.0.1:9/v1",
  // Whatever else would reach out goes to a proxy on the loopback address that is not there; the
  // page's own server, on the loopback address too, is never proxied.
  "network.proxy.type": 1,
  "network.proxy.http": "127.0.0.1",
  "network.proxy.http_port": 9,
  "network.proxy.ssl": "127.0.0.1",
  "network.proxy.ssl_port": 9,
  "network.trr.mode": 5,
  // Two hosts are looked up at start all the same (the remote settings' and the media plugins'
  // updates'): answered as the loopback address, so no name goes out.
  "network.dns.localDomains": "firefox.settings.services.mozilla.com,update.googleapis.com",
  "dom.w3c_touch_events.enabled": 1,
};

// Starts Firefox as the tests need it: headless, a fresh profile, BiDi on a free loopback port.
export async function startFirefox(binary = process.env.QUOR_FIREFOX || "firefox-esr") {
  const profile = mkdtempSync(join(tmpdir(), "quor-firefox-"));
  writeFileSync(join(profile, "user.js"),
                Object.entries(kPreferences).map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`).join(""));
  const child = spawn(binary, ["--headless", "--no-remote", "--profile", profile, "--remote-debugging-port", "0", "about:blank"],
                      { stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  const address = new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`Firefox ended with ${code}: ${stderr.slice(-2000)}`)));
    child.stderr.on("data", (chunk) => {
      stderr = (stderr + chunk).slice(-4000);
      const found = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(stderr);
      if (found) resolve(found[1]);
    });
  });
  const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error("Firefox did not start its BiDi")), 30000));
  let socket;
  try {
    socket = await connectWebSocket(`${await Promise.race([address, timeout])}/session`);
  } catch (error) {
    child.kill("SIGKILL");
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const browser = new Browser(child, socket, profile);
  browser.stderrTail = () => stderr;
  await browser.send("session.new", { capabilities: {} });
  await browser.send("session.subscribe", { events: ["log.entryAdded"] });
  return browser;
}

class Browser {
  constructor(child, socket, profile) {
    this.name = "Firefox";
    this.child = child;
    this.socket = socket;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.exited = new Promise((resolve) => child.on("exit", resolve));
    socket.onMessage((text) => this.dispatch(JSON.parse(text)));
    child.on("exit", () => {
      for (const { reject } of this.pending.values()) reject(new Error("Firefox ended"));
      this.pending.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      if (!waiter) return;
      this.pending.delete(message.id);
      if (message.type === "error") waiter.reject(new Error(`${waiter.method}: ${message.error}: ${message.message}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  onEvent(listener) { this.listeners.push(listener); }

  // A new window (a tab of its own, so never a hidden one), sized; phone: three device pixels
  // to the CSS pixel, as a phone has.
  async newPage({ width, height, phone = false }) {
    const { context } = await this.send("browsingContext.create", { type: "window" });
    const page = new Page(this, context, phone);
    await page.setViewport(width, height);
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send("browser.close"), new Promise((resolve) => setTimeout(resolve, 3000))]);
    } catch {
      // already gone
    }
    this.socket.close();
    const ended = await Promise.race([this.exited.then(() => true), new Promise((r) => setTimeout(() => r(false), 5000))]);
    if (!ended) this.child.kill("SIGKILL");
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// The key values of WebDriver for the named keys.
const KEYS = {
  ArrowUp: "\uE013", ArrowDown: "\uE015", ArrowLeft: "\uE012", ArrowRight: "\uE014", PageUp: "\uE00E",
  PageDown: "\uE00F", Home: "\uE011", End: "\uE010", Enter: "\uE007", Escape: "\uE00C", Tab: "\uE004",
  Backspace: "\uE003", Insert: "\uE016", Delete: "\uE017", Control: "\uE009", Alt: "\uE00A", Shift: "\uE008",
  Meta: "\uE03D", F1: "\uE031", F2: "\uE032", F3: "\uE033", F4: "\uE034", F5: "\uE035", F6: "\uE036",
  F7: "\uE037", F8: "\uE038", F9: "\uE039", F10: "\uE03A", F11: "\uE03B", F12: "\uE03C",
};
const MODIFIERS = { ctrl: "Control", alt: "Alt", meta: "Meta", shift: "Shift" };

class Page {
  constructor(browser, context, phone) {
    this.browser = browser;
    this.context = context;
    this.phone = phone;
    this.problems = [];  // console errors and uncaught exceptions
    browser.onEvent(({ method, params }) => {
      if (method === "log.entryAdded" && params.source?.context === context && params.level === "error") {
        this.problems.push(`${params.type}: ${params.text}`);
      }
    });
  }

  send(method, params = {}) { return this.browser.send(method, { context: this.context, ...params }); }

  setViewport(width, height) {
    return this.send("browsingContext.setViewport", { viewport: { width, height }, devicePixelRatio: this.phone ? 3 : 1 });
  }

  async navigate(url) { await this.send("browsingContext.navigate", { url, wait: "complete" }); }

  async evaluate(expression) {
    const answer = await this.browser.send("script.evaluate", {
      expression: `(async () => JSON.stringify(await (${expression})))()`,
      target: { context: this.context }, awaitPromise: true, resultOwnership: "none",
    });
    if (answer.type === "exception") throw new Error(`in the page: ${answer.exceptionDetails.text}`);
    return answer.result.type === "string" ? JSON.parse(answer.result.value) : undefined;
  }

  async waitFor(expression, timeoutMs, what = expression) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  keyActions(key, modifiers = {}) {
    const value = KEYS[key] ?? key;
    const held = Object.keys(modifiers).filter((name) => modifiers[name]).map((name) => KEYS[MODIFIERS[name]]);
    return [...held.map((v) => ({ type: "keyDown", value: v })), { type: "keyDown", value }, { type: "keyUp", value },
            ...held.reverse().map((v) => ({ type: "keyUp", value: v }))];
  }

  pressKey(key, modifiers = {}) { return this.performKeys(this.keyActions(key, modifiers)); }

  typeBurst(keys) { return this.performKeys(keys.flatMap((key) => this.keyActions(key))); }

  performKeys(actions) {
    return this.send("input.performActions", { actions: [{ type: "key", id: "keyboard", actions }] });
  }

  pointer(pointerType, actions) {
    return this.send("input.performActions", {
      actions: [{ type: "pointer", id: pointerType, parameters: { pointerType }, actions }],
    });
  }

  click(x, y) {
    return this.pointer("mouse", [{ type: "pointerMove", x, y }, { type: "pointerDown", button: 0 },
                                  { type: "pointerUp", button: 0 }]);
  }

  tap(x, y) {
    return this.pointer("touch", [{ type: "pointerMove", x, y }, { type: "pointerDown", button: 0 },
                                  { type: "pointerUp", button: 0 }]);
  }

  // A finger put down at (x, fromY), moved to toY in steps of stepMs, held still holdMs, lifted.
  swipe(x, fromY, toY, { steps = 10, stepMs = 40, holdMs = 0 } = {}) {
    const moves = [];
    for (let i = 1; i <= steps; i++) {
      moves.push({ type: "pointerMove", x, y: Math.round(fromY + (toY - fromY) * i / steps), duration: stepMs });
    }
    return this.pointer("touch", [{ type: "pointerMove", x, y: fromY }, { type: "pointerDown", button: 0 }, ...moves,
                                  { type: "pause", duration: holdMs }, { type: "pointerUp", button: 0 }]);
  }

  wheel(x, y, deltaY) {
    return this.send("input.performActions", {
      actions: [{ type: "wheel", id: "wheel", actions: [{ type: "scroll", x, y, deltaX: 0, deltaY }] }],
    });
  }

  async screenshot() {
    const { data } = await this.send("browsingContext.captureScreenshot");
    return Buffer.from(data, "base64");
  }

  close() { return this.send("browsingContext.close"); }
}
