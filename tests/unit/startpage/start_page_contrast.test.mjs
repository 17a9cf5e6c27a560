// The start page's colours, read from its built stylesheet, meet WCAG 2.1
// AA: 4.5:1 for text (all of it is body-sized or smaller) and 3:1 for the
// focus outline against the page.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

const uiDir = process.env.PIRSEL_UI_DIR;
assert.ok(uiDir, "PIRSEL_UI_DIR must be set");

// The declarations of every rule, by its selector text as written.
function rules(html) {
  const style = html.slice(html.indexOf("<style>") + 7, html.indexOf("</style>"));
  const found = new Map();
  for (const [, selector, body] of style.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const declarations = {};
    for (const part of body.split(";")) {
      const colon = part.indexOf(":");
      if (colon > 0) declarations[part.slice(0, colon).trim()] = part.slice(colon + 1).trim();
    }
    found.set(selector.trim(), declarations);
  }
  return found;
}

function relativeLuminance(hex) {
  const digits = hex.length === 4 ? [...hex.slice(1)].map((d) => d + d) : [hex.slice(1, 3), hex.slice(3, 5), hex.slice(5, 7)];
  const [r, g, b] = digits.map((d) => {
    const c = parseInt(d, 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a, b) {
  const [light, dark] = [relativeLuminance(a), relativeLuminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

test("the contrast formula gives the known ratios", () => {
  assert.equal(contrast("#000", "#fff"), 21);
  assert.equal(contrast("#777777", "#777777"), 1);
  assert.ok(Math.abs(contrast("#767676", "#ffffff") - 4.54) < 0.01);
});

test("every text of the start page and its button meet 4.5:1, the focus outline 3:1", () => {
  const sheet = rules(readFileSync(join(uiDir, "index.html"), "utf8"));
  const root = sheet.get(":root");
  const colour = (selector, property) => {
    const declarations = sheet.get(selector);
    assert.ok(declarations, `no rule ${selector}`);
    let value = declarations[property];
    assert.ok(value, `${selector} has no ${property}`);
    value = value.replace(/^2px solid /, "");
    const variable = value.match(/^var\((--[a-z]+)\)$/);
    if (variable) value = root[variable[1]];
    assert.match(value, /^#([0-9a-f]{3}|[0-9a-f]{6})$/i, `${selector} ${property}: ${value}`);
    return value;
  };
  const page = colour("body", "background");
  const box = colour("#hata", "background");
  const pairs = [
    ["page text", colour("body", "color"), page, 4.5],
    ["subtitle", colour(".alt", "color"), page, 4.5],
    ["status line", colour("#durum", "color"), page, 4.5],
    ["failure box text", colour("body", "color"), box, 4.5],
    ["countdown line", colour(".kucuk, #hata .kucuk", "color"), box, 4.5],
    ["button", colour("button", "color"), colour("button", "background"), 4.5],
    ["test-environment badge", colour("#deneme", "color"), colour("#deneme", "background"), 4.5],
    ["focus outline", colour("button:focus-visible", "outline"), box, 3],
  ];
  for (const [what, foreground, background, least] of pairs) {
    const ratio = contrast(foreground, background);
    assert.ok(ratio >= least, `${what}: ${foreground} on ${background} is ${ratio.toFixed(2)}:1`);
  }
});
