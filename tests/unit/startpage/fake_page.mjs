// Runs the start page's real markup and script without a browser: a small
// document built from index.html, a location that records replace(), timers
// and drawn frames that move only when a test says so, and a stub of the
// command bridge.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import vm from "node:vm";

const voidTags = new Set(["meta", "img", "br", "input", "link", "hr"]);

class FakeText {
  constructor(text) { this.data = text; }
  get textContent() { return this.data; }
}

class FakeElement {
  constructor(tagName, attributes = {}) {
    this.tagName = tagName.toUpperCase();
    this.attributes = { ...attributes };
    this.children = [];
    this.listeners = {};
  }
  get id() { return this.attributes.id ?? ""; }
  get className() { return this.attributes.class ?? ""; }
  set className(value) { this.attributes.class = value; }
  get hidden() { return "hidden" in this.attributes; }
  set hidden(value) {
    if (value) this.attributes.hidden = "";
    else delete this.attributes.hidden;
  }
  getAttribute(name) { return this.attributes[name] ?? null; }
  setAttribute(name, value) { this.attributes[name] = String(value); }
  appendChild(child) { this.children.push(child); return child; }
  get textContent() { return this.children.map((child) => child.textContent).join(""); }
  set textContent(value) { this.children = value === "" ? [] : [new FakeText(String(value))]; }
  addEventListener(type, listener) { (this.listeners[type] ??= []).push(listener); }
  focus() { this.ownerDocument.activeElement = this; }
  dispatch(type) { for (const listener of this.listeners[type] ?? []) listener({ type }); }
  *walk() {
    yield this;
    for (const child of this.children) if (child instanceof FakeElement) yield* child.walk();
  }
}

// Enough of an HTML parser for our own page: tags, attributes and text.
function parseBody(html) {
  const body = html.slice(html.indexOf("<body>") + 6, html.indexOf("</body>"));
  const root = new FakeElement("body");
  const stack = [root];
  const token = /<(\/?)([a-zA-Z0-9]+)([^>]*)>|([^<]+)/g;
  let match;
  while ((match = token.exec(body)) !== null) {
    const [, closing, tag, attributeText, text] = match;
    const parent = stack[stack.length - 1];
    if (text !== undefined) {
      if (text.trim() !== "") parent.appendChild(new FakeText(text));
      continue;
    }
    if (closing) {
      if (stack.pop().tagName !== tag.toUpperCase()) throw new Error(`unbalanced </${tag}>`);
      continue;
    }
    const attributes = {};
    for (const [, name, , value] of attributeText.matchAll(/([a-zA-Z-]+)(="([^"]*)")?/g)) {
      attributes[name] = value ?? "";
    }
    const element = parent.appendChild(new FakeElement(tag, attributes));
    if (!voidTags.has(tag.toLowerCase())) stack.push(element);
  }
  if (stack.length !== 1) throw new Error("unclosed elements in the page");
  return root;
}

// Timers that fire only when a test moves the time with advance().
export class FakeClock {
  constructor() { this.now = 0; this.timers = new Map(); this.nextId = 1; }
  setInterval(callback, delay) {
    const id = this.nextId++;
    this.timers.set(id, { callback, delay, due: this.now + delay });
    return id;
  }
  setTimeout(callback, delay = 0) {
    const id = this.nextId++;
    this.timers.set(id, { callback, delay, due: this.now + delay, once: true });
    return id;
  }
  clearInterval(id) { this.timers.delete(id); }
  clearTimeout(id) { this.timers.delete(id); }
  get running() { return this.timers.size; }
  // Moves time forward, firing every interval that falls due on the way.
  async advance(milliseconds) {
    const end = this.now + milliseconds;
    for (;;) {
      const next = [...this.timers.entries()].sort((a, b) => a[1].due - b[1].due)[0];
      if (!next || next[1].due > end) break;
      const timer = next[1];
      this.now = timer.due;
      if (timer.once) this.timers.delete(next[0]);
      else timer.due += timer.delay;
      timer.callback();
      await settle();
    }
    this.now = end;
    await settle();
  }
}

// Lets every pending promise reaction run.
export async function settle() {
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

// A command bridge whose answers the test gives: `answers[name]` is either a
// function returning the command's promise, or absent for a never-ending call.
export class StubBridge {
  constructor(answers) {
    this.answers = answers;
    this.calls = [];
    this.reports = [];
  }
  invoke(name, args) {
    this.calls.push(name);
    // Copied out of the page's realm, so that tests compare plain objects.
    if (name === "durum_bildir") this.reports.push(JSON.parse(JSON.stringify(args)));
    const answer = this.answers[name];
    return answer ? answer() : new Promise(() => {});
  }
  count(name) { return this.calls.filter((call) => call === name).length; }
}

// A promise the test settles by hand.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => { resolve = yes; reject = no; });
  return { promise, resolve, reject };
}

// `drawing`: the page gets requestAnimationFrame, whose callbacks run when
// the test calls drawFrame(); `hidden`: the document reports itself hidden.
export function loadPage({ uiDir, search = "", bridge, drawing = false, hidden = false }) {
  const html = readFileSync(join(uiDir, "index.html"), "utf8");
  const script = readFileSync(join(uiDir, "baslangic.js"), "utf8");
  const body = parseBody(html);
  const clock = new FakeClock();
  const replaced = [];
  const windowListeners = {};
  let frameCallbacks = [];
  const document = {
    activeElement: body,
    visibilityState: hidden ? "hidden" : "visible",
    getElementById: (id) => [...body.walk()].find((element) => element.id === id) ?? null,
    createElement: (tag) => new FakeElement(tag),
    createTextNode: (text) => new FakeText(text),
  };
  const sandbox = {
    document,
    location: { search, replace: (address) => replaced.push(address) },
    URL,
    URLSearchParams,
    Promise,
    setInterval: clock.setInterval.bind(clock),
    setTimeout: clock.setTimeout.bind(clock),
    clearInterval: clock.clearInterval.bind(clock),
    addEventListener: (type, listener) => (windowListeners[type] ??= []).push(listener),
  };
  for (const element of body.walk()) element.ownerDocument = document;
  if (drawing) sandbox.requestAnimationFrame = (callback) => frameCallbacks.push(callback);
  sandbox.window = sandbox;
  if (bridge) sandbox.__PIRSEL_IPC__ = bridge;
  vm.createContext(sandbox);
  vm.runInContext(script, sandbox, { filename: "baslangic.js" });
  const byId = (id) => document.getElementById(id);
  return {
    clock,
    replaced,
    byId,
    click: (id) => byId(id).dispatch("click"),
    online: () => (windowListeners.online ?? []).forEach((listener) => listener({ type: "online" })),
    status: () => byId("durum").textContent,
    hasLight: () => byId("durum").children.some((child) => child.className === "isik"),
    // Draws one frame: the callbacks asked for before it run.
    drawFrame: () => {
      const due = frameCallbacks;
      frameCallbacks = [];
      for (const callback of due) callback(clock.now);
    },
  };
}
