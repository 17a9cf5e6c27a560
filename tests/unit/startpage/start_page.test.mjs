// The start page's behaviour, run on its built files with a stubbed bridge.
// PIRSEL_UI_DIR names the folder of the built page, PIRSEL_PANEL_HOST the
// live panel host the build wrote into it.

import assert from "node:assert/strict";
import { test } from "node:test";

import { StubBridge, deferred, loadPage, settle } from "./fake_page.mjs";

const uiDir = process.env.PIRSEL_UI_DIR;
const host = process.env.PIRSEL_PANEL_HOST;
assert.ok(uiDir && host, "PIRSEL_UI_DIR and PIRSEL_PANEL_HOST must be set");
const live = `https://${host}/`;

const answer = (value) => () => Promise.resolve(value);
const failure = () => Promise.reject(new Error("komut yok"));
const devam = (address) => `?${new URLSearchParams({ devam: address })}`;
const countdown = (seconds) => `${seconds} saniye sonra yeniden denenecek.`;

test("the page shows the panel host and marks a test environment", async () => {
  const cases = [
    { what: "the live panel address", answer: answer(live), shown: host, badge: false },
    { what: "the live host with its default port", answer: answer(`https://${host}:443/`), shown: host, badge: false },
    { what: "the live host on another port", answer: answer(`https://${host}:8443/`), shown: `${host}:8443`, badge: true },
    { what: "another host", answer: answer(`https://deneme.${host}/`), shown: `deneme.${host}`, badge: true },
    { what: "a failed panel_adresi", answer: failure, shown: host, badge: false },
    { what: "an answer that is no address", answer: answer("adres değil"), shown: host, badge: false },
  ];
  for (const c of cases) {
    const page = loadPage({ uiDir, bridge: new StubBridge({ panel_adresi: c.answer }) });
    assert.equal(page.byId("deneme").hidden, true, c.what);
    await settle();
    assert.equal(page.byId("adres").textContent, c.shown, c.what);
    assert.equal(page.byId("deneme").hidden, !c.badge, c.what);
    assert.equal(page.byId("deneme").textContent, "DENEME ORTAMI");
    assert.equal(page.status(), "Bağlanılıyor…", c.what);
    assert.ok(page.hasLight(), c.what);
  }
});

test("a reachable panel opens the return address only when it lies under the panel address", async () => {
  const deeper = `${live}raporlar/aylik?yil=2026&ay=3#tablo`;
  const testPanel = `https://deneme.${host}/`;
  const cases = [
    { what: "a deeper panel address", search: devam(deeper), opens: deeper },
    { what: "the first of two values", search: `${devam(deeper)}&devam=${encodeURIComponent(live + "b")}`, opens: deeper },
    { what: "a plus sign as a space", search: `?devam=${encodeURIComponent(live)}a+b`, opens: `${live}a b` },
    { what: "another host", search: devam("https://baska.example/"), opens: live },
    { what: "the panel address further in", search: devam(`https://baska.example/?git=${live}`), opens: live },
    { what: "a host that starts with the live host", search: devam(`https://${host}.evil.test/`), opens: live },
    { what: "plain http", search: devam(`http://${host}/raporlar`), opens: live },
    { what: "the panel address without its slash", search: devam(`https://${host}`), opens: live },
    { what: "an empty value", search: "?devam=", opens: live },
    { what: "no return address", search: "", opens: live },
    { what: "under the answered address", search: devam(`${testPanel}kayit`), panel: testPanel, opens: `${testPanel}kayit` },
    { what: "the live host beside a test panel", search: devam(`${live}kayit`), panel: testPanel, opens: testPanel },
  ];
  for (const c of cases) {
    const bridge = new StubBridge({ panel_adresi: answer(c.panel ?? live), panel_ulasilabilir: answer(true) });
    const page = loadPage({ uiDir, search: c.search, bridge });
    await settle();
    assert.deepEqual(page.replaced, [c.opens], c.what);
    assert.equal(page.status(), "Açılıyor…", c.what);
    assert.ok(!page.hasLight(), c.what);
    assert.equal(page.byId("hata").hidden, true, c.what);
  }
});

test("without the bridge the page opens the panel at once", async () => {
  const deeper = `${live}kayitlar`;
  for (const [search, opens] of [["", live], [devam(deeper), deeper], [devam("https://baska.example/"), live]]) {
    const page = loadPage({ uiDir, search });
    await settle();
    assert.deepEqual(page.replaced, [opens], search);
  }
});

test("an unreachable panel shows the failure box and counts down from 15 to a new attempt", async () => {
  for (const unreachable of [answer(false), failure]) {
    const bridge = new StubBridge({ panel_adresi: answer(live), panel_ulasilabilir: unreachable });
    const page = loadPage({ uiDir, bridge });
    await settle();
    assert.equal(bridge.count("panel_ulasilabilir"), 1);
    assert.equal(page.status(), "Bağlantı kurulamadı");
    assert.ok(!page.hasLight());
    assert.equal(page.byId("hata").hidden, false);
    assert.equal(page.byId("sayac").textContent, countdown(15));
    for (let seconds = 14; seconds >= 1; seconds -= 1) {
      await page.clock.advance(999);
      assert.equal(page.byId("sayac").textContent, countdown(seconds + 1), "not before a whole second");
      await page.clock.advance(1);
      assert.equal(page.byId("sayac").textContent, countdown(seconds));
      assert.equal(bridge.count("panel_ulasilabilir"), 1);
    }
    bridge.answers.panel_ulasilabilir = undefined;  // the next attempt stays in flight
    await page.clock.advance(1000);
    assert.equal(bridge.count("panel_ulasilabilir"), 2);
    assert.equal(page.byId("hata").hidden, true);
    assert.equal(page.status(), "Bağlanılıyor…");
    assert.ok(page.hasLight());
    assert.equal(page.clock.running, 0, "the countdown stops when the attempt starts");
    assert.deepEqual(page.replaced, []);
  }
});

test("presses and online events during an attempt start no second attempt", async () => {
  let attempt = deferred();
  const bridge = new StubBridge({ panel_adresi: answer(live), panel_ulasilabilir: () => attempt.promise });
  const page = loadPage({ uiDir, bridge });
  await settle();
  page.online();
  await settle();
  assert.equal(bridge.count("panel_ulasilabilir"), 1);
  attempt.resolve(false);
  await settle();
  assert.equal(page.byId("hata").hidden, false);

  attempt = deferred();
  for (let press = 0; press < 4; press += 1) page.click("tekrar");
  page.online();
  await settle();
  assert.equal(bridge.count("panel_ulasilabilir"), 2);
  assert.equal(page.byId("hata").hidden, true);
  assert.equal(page.clock.running, 0, "a press during the countdown stops it");
  await page.clock.advance(30000);
  assert.equal(bridge.count("panel_ulasilabilir"), 2);

  attempt.resolve(false);
  await settle();
  assert.equal(page.byId("sayac").textContent, countdown(15));
  await page.clock.advance(4000);
  assert.equal(page.byId("sayac").textContent, countdown(11));
  attempt = deferred();
  page.online();
  await settle();
  assert.equal(bridge.count("panel_ulasilabilir"), 3, "the network coming back tries at once");
  attempt.resolve(true);
  await settle();
  assert.deepEqual(page.replaced, [live]);
  assert.equal(page.clock.running, 0);
});

test("a page sent back after a failed panel page shows why at once and waits a whole countdown", async () => {
  const deeper = `${live}siparisler?durum=a%C3%A7%C4%B1k#liste`;
  const network = "Bağlantı kurulamadı";
  const certificate = "Güvenli bağlantı kurulamadı";
  const certificateText = `${host} adresinin güvenlik sertifikası doğrulanamadı. Bilgisayarınızın tarih ve saatinin doğru olduğundan emin olun; sorun sürerse sistem yöneticinize başvurun.`;
  // `shows`: the failure status the page starts in, or null for the
  // ordinary start (an attempt at once).
  const cases = [
    { what: "the network", search: `${devam(deeper)}&neden=ag`, shows: network },
    { what: "the certificate", search: `${devam(deeper)}&neden=tls`, shows: certificate },
    { what: "the reason first", search: `?neden=tls&${devam(deeper).slice(1)}`, shows: certificate },
    { what: "a reason without a return address", search: "?neden=ag", shows: network, opens: live },
    { what: "no reason", search: devam(deeper), shows: null },
    { what: "an unknown word", search: `${devam(deeper)}&neden=dns`, shows: null },
    { what: "a word in capitals", search: `${devam(deeper)}&neden=TLS`, shows: null },
    { what: "an empty reason", search: `${devam(deeper)}&neden=`, shows: null },
    { what: "the key alone", search: `${devam(deeper)}&neden`, shows: null },
    { what: "the same reason twice", search: `${devam(deeper)}&neden=ag&neden=ag`, shows: null },
    { what: "two reasons", search: `${devam(deeper)}&neden=tls&neden=ag`, shows: null },
    { what: "a huge reason", search: `${devam(deeper)}&neden=${"tls".repeat(100000)}`, shows: null },
    { what: "a hostile return address", search: `${devam("https://baska.example/")}&neden=tls`,
      shows: certificate, opens: live },
  ];
  for (const c of cases) {
    const opens = c.opens ?? deeper;
    const bridge = new StubBridge({ panel_adresi: answer(live), panel_ulasilabilir: answer(true) });
    const page = loadPage({ uiDir, search: c.search, bridge });
    await settle();
    if (c.shows === null) {
      assert.equal(bridge.count("panel_ulasilabilir"), 1, c.what);
      assert.deepEqual(page.replaced, [opens], c.what);
      assert.equal(page.byId("hata").hidden, true, c.what);
      continue;
    }
    assert.equal(bridge.count("panel_ulasilabilir"), 0, `${c.what}: no attempt on arrival`);
    assert.equal(page.status(), c.shows, c.what);
    assert.ok(!page.hasLight(), c.what);
    assert.equal(page.byId("hata").hidden, false, c.what);
    assert.equal(page.byId("ag-metni").hidden, c.shows === certificate, c.what);
    assert.equal(page.byId("sertifika-metni").hidden, c.shows !== certificate, c.what);
    assert.equal(page.byId("sertifika-metni").textContent, certificateText, c.what);
    assert.equal(page.byId("tekrar").textContent, "Yeniden dene", c.what);
    assert.equal(page.byId("sayac").textContent, countdown(15), c.what);
    await page.clock.advance(14999);
    assert.equal(bridge.count("panel_ulasilabilir"), 0, `${c.what}: nothing before the countdown ends`);
    assert.equal(page.byId("sayac").textContent, countdown(1), c.what);
    await page.clock.advance(1);
    assert.equal(bridge.count("panel_ulasilabilir"), 1, c.what);
    assert.deepEqual(page.replaced, [opens], c.what);
  }
});

test("after a certificate failure a panel still out of reach is the network's failure, one attempt per countdown", async () => {
  const bridge = new StubBridge({ panel_adresi: answer(live), panel_ulasilabilir: answer(false) });
  const page = loadPage({ uiDir, search: `${devam(live)}&neden=tls`, bridge });
  await settle();
  assert.equal(page.status(), "Güvenli bağlantı kurulamadı");
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    await page.clock.advance(15000);
    assert.equal(bridge.count("panel_ulasilabilir"), attempt);
    assert.equal(page.status(), "Bağlantı kurulamadı");
    assert.equal(page.byId("ag-metni").hidden, false);
    assert.equal(page.byId("sertifika-metni").hidden, true);
    assert.equal(page.byId("sayac").textContent, countdown(15));
  }
  assert.deepEqual(page.replaced, []);
});

test("the page leaves for the panel only once it has drawn its opening state", async () => {
  const bridge = new StubBridge({ panel_adresi: answer(live), panel_ulasilabilir: answer(true) });
  const page = loadPage({ uiDir, bridge, drawing: true });
  await settle();
  assert.equal(page.status(), "Açılıyor…");
  assert.deepEqual(page.replaced, [], "not before a frame");
  page.drawFrame();
  assert.deepEqual(page.replaced, [], "not inside the frame");
  await page.clock.advance(0);
  assert.deepEqual(page.replaced, [live]);

  const hidden = loadPage({ uiDir, drawing: true, hidden: true,
                            bridge: new StubBridge({ panel_adresi: answer(live), panel_ulasilabilir: answer(true) }) });
  await settle();
  assert.deepEqual(hidden.replaced, [live], "a hidden page draws nothing and leaves at once");
});

test("the page tells the shell each state it shows, and only the state", async () => {
  const bridge = new StubBridge({ panel_adresi: answer(live), panel_ulasilabilir: answer(false) });
  const page = loadPage({ uiDir, bridge });
  await settle();
  const failed = [{ durum: "baglaniyor" }, { durum: "basarisiz" }, { durum: "sayac", kalan: 15 }];
  assert.deepEqual(bridge.reports, failed);
  await page.clock.advance(2000);
  assert.deepEqual(bridge.reports.slice(3), [{ durum: "sayac", kalan: 14 }, { durum: "sayac", kalan: 13 }]);

  bridge.answers.panel_ulasilabilir = answer(true);
  page.click("tekrar");
  await settle();
  assert.deepEqual(bridge.reports.slice(5), [{ durum: "baglaniyor" }, { durum: "aciliyor" }]);

  const tls = new StubBridge({ panel_adresi: answer(live) });
  loadPage({ uiDir, search: `${devam(live)}&neden=tls`, bridge: tls });
  await settle();
  assert.deepEqual(tls.reports, [{ durum: "sertifika" }, { durum: "sayac", kalan: 15 }]);
});

test("a keyboard user who pressed the button finds it focused again after the failure", async () => {
  const bridge = new StubBridge({ panel_adresi: answer(live), panel_ulasilabilir: answer(false) });
  const page = loadPage({ uiDir, bridge });
  await settle();
  const button = page.byId("tekrar");
  button.focus();
  page.click("tekrar");
  button.ownerDocument.activeElement = null;  // hiding the box took the focus away
  await settle();
  assert.equal(page.byId("hata").hidden, false);
  assert.equal(button.ownerDocument.activeElement, button);
});
