// The panel page script's title fallback, run on the shipped template in a
// small fake page whose timers move only when a test says so.
// PIRSEL_PAGE_SCRIPT names the template the build embeds in the program.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

import { FakeClock } from "../startpage/fake_page.mjs";

const templatePath = process.env.PIRSEL_PAGE_SCRIPT;
assert.ok(templatePath, "PIRSEL_PAGE_SCRIPT must be set");

const host = "panel.ornek.test";
const prefix = "PIRSEL-KABUK:";

// Fills the placeholders one after the other, every occurrence, as the
// program does when it builds the main window.
function filledScript() {
  return readFileSync(templatePath, "utf8")
    .replaceAll("__HOST__", () => host)
    .replaceAll("__SURUM__", () => "9.8.7")
    .replaceAll("__YENILE_TUSU__", () => "true");
}

// A panel page with the given title. Reading document.title strips and
// collapses whitespace, as the engine does; `writes` counts every title set.
function loadPanelPage(title) {
  const clock = new FakeClock();
  let raw = title;
  const page = { clock, writes: 0 };
  const document = {
    get title() { return raw.replace(/[\t\n\f\r ]+/g, " ").trim(); },
    set title(value) { raw = String(value); page.writes += 1; },
  };
  // Just enough of a document for the script's boxes.
  const elements = {};
  const listeners = {};
  document.getElementById = (id) => elements[id] ?? null;
  document.createElement = () => ({
    attributes: {},
    style: {},
    setAttribute(name, value) { this.attributes[name] = String(value); },
  });
  document.body = { appendChild: (element) => { elements[element.id] = element; return element; } };
  const sandbox = {
    document,
    location: { hostname: host },
    navigator: { onLine: true },
    setTimeout: clock.setTimeout.bind(clock),
    clearTimeout: clock.clearTimeout.bind(clock),
    addEventListener: (type, listener) => (listeners[type] ??= []).push(listener),
  };
  page.element = (id) => elements[id];
  page.notify = (text, success) => sandbox.__pirselBildir(text, success);
  page.setOnline = (online) => {
    sandbox.navigator.onLine = online;
    for (const listener of listeners[online ? "online" : "offline"] ?? []) listener({});
  };
  sandbox.window = sandbox;
  vm.createContext(sandbox);
  vm.runInContext(filledScript(), sandbox, { filename: "page_script.js" });
  page.document = document;
  page.request = (name) => sandbox.__MORVA_PIRSEL_MASAUSTU__.iste(name);
  // What the shell does on reading a request: puts the saved title back.
  page.shellRestores = () => {
    assert.ok(document.title.startsWith(prefix), document.title);
    document.title = document.title.split("|").slice(2).join("|");
  };
  return page;
}

test("a request the shell does not take is put back after 500 ms", async () => {
  const cases = [
    { what: "a plain title", title: "Satış Raporu", name: "yazdir" },
    { what: "a title with vertical lines", title: "A | B", name: "tam-ekran" },
    { what: "an empty title", title: "", name: "yenile" },
    { what: "a name whose whitespace the engine collapses", title: "Sayfa", name: "tam  ekran\t" },
  ];
  for (const c of cases) {
    const page = loadPanelPage(c.title);
    page.request(c.name);
    const written = page.document.title;
    assert.ok(written.startsWith(prefix), c.what);
    assert.ok(written.endsWith(`|${c.title}`), c.what);
    await page.clock.advance(499);
    assert.equal(page.document.title, written, c.what);
    await page.clock.advance(1);
    assert.equal(page.document.title, c.title, c.what);
  }
});

test("a second request within 500 ms survives the first request's fallback", async () => {
  for (const shellTookFirst of [false, true]) {
    const what = shellTookFirst ? "after the shell restored the first" : "before the shell took the first";
    const page = loadPanelPage("Sayfa");
    page.request("yazdir");
    await page.clock.advance(10);
    if (shellTookFirst) page.shellRestores();
    await page.clock.advance(190);
    page.request("tam-ekran");
    const second = page.document.title;
    assert.ok(second.startsWith(`${prefix}tam-ekran|`), what);
    await page.clock.advance(300);
    assert.equal(page.document.title, second, what);
    page.shellRestores();
    const settled = page.document.title;
    await page.clock.advance(1000);
    assert.equal(page.document.title, settled, what);
  }
});

test("a title the shell already restored is left alone", async () => {
  for (const later of [null, "Yeni Başlık"]) {
    const page = loadPanelPage("Sayfa");
    page.request("guncelleme");
    page.shellRestores();
    if (later !== null) page.document.title = later;
    const writes = page.writes;
    await page.clock.advance(1000);
    assert.equal(page.document.title, later ?? "Sayfa", String(later));
    assert.equal(page.writes, writes, String(later));
  }
});

test("the offline banner is a named region that reports itself once each time it appears", () => {
  const page = loadPanelPage("Sipariş");
  page.setOnline(false);
  const banner = page.element("pirsel-masaustu-baglanti");
  assert.equal(banner.attributes.role, "status");
  assert.equal(banner.attributes["aria-label"], "Bağlantı uyarısı");
  assert.equal(banner.style.display, "block");
  assert.match(page.document.title, /^PIRSEL-KABUK:baglanti-koptu\|\d+\|Sipariş$/);
  page.shellRestores();
  const writes = page.writes;

  page.setOnline(false);  // still shown: nothing new to say
  assert.equal(page.writes, writes);
  page.setOnline(true);
  assert.equal(banner.style.display, "none");
  assert.equal(page.writes, writes);
  page.setOnline(false);
  assert.match(page.document.title, /^PIRSEL-KABUK:baglanti-koptu\|/);

});

test("the notice box is a named region", () => {
  const page = loadPanelPage("Sipariş");
  page.notify("İndirildi: a.txt", true);
  const notice = page.element("pirsel-masaustu-bildirim");
  assert.equal(notice.attributes.role, "status");
  assert.equal(notice.attributes["aria-label"], "Pirsel bildirimi");
  assert.equal(notice.textContent, "İndirildi: a.txt");
});
