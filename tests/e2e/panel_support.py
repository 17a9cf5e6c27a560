"""Pages and helpers shared by the panel integration tests."""

import html
import json
import re
from pathlib import Path

ROW_HEIGHT = 40

# The colours of the page script's notices.
SUCCESS = "rgb(20, 33, 61)"
FAILURE = "rgb(192, 57, 43)"

# Reports every key the page sees (after the desktop script's own listener,
# which was installed first) with its repeat flag.
KEY_PROBE = r"""
window.addEventListener("keydown", function (e) {
  rapor({ olay: "tus", key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey,
          tekrar: e.repeat, engellendi: e.defaultPrevented });
}, true);
"""

# Reports each state of the desktop script's notification box and offline
# banner as it changes: text, background, whether it shows, and its style.
ELEMENT_PROBE = r"""
(function () {
  function durum(id) {
    var el = document.getElementById(id);
    if (!el) return null;
    var cs = getComputedStyle(el);
    return { metin: el.textContent, arkaplan: cs.backgroundColor, gorunur: cs.display !== "none",
             rol: el.getAttribute("role"), an: performance.now(),
             css: { position: cs.position, top: cs.top, bottom: cs.bottom, zIndex: cs.zIndex,
                    color: cs.color, borderRadius: cs.borderRadius, padding: cs.padding,
                    textAlign: cs.textAlign, fontWeight: cs.fontWeight, fontSize: cs.fontSize,
                    transform: cs.transform } };
  }
  var son = {};
  function bak() {
    ["pirsel-masaustu-bildirim", "pirsel-masaustu-baglanti"].forEach(function (id) {
      var simdi = durum(id);
      var ozet = JSON.stringify(simdi && [simdi.metin, simdi.arkaplan, simdi.gorunur]);
      if (simdi && ozet !== son[id]) {
        son[id] = ozet;
        simdi.olay = "oge";
        simdi.id = id;
        rapor(simdi);
      }
    });
  }
  new MutationObserver(bak).observe(document.documentElement,
    { subtree: true, childList: true, attributes: true, characterData: true });
})();
"""


def link_rows(links):
    """Full-width links, one per row of ROW_HEIGHT pixels from the top:
    `links` holds (href, attributes) pairs or plain hrefs."""
    rows = []
    for index, link in enumerate(links):
        href, attributes = (link, "") if isinstance(link, str) else link
        rows.append(
            f'<a href="{html.escape(href)}" {attributes} style="position:fixed;left:0;right:0;'
            f'top:{index * ROW_HEIGHT}px;height:{ROW_HEIGHT}px;display:block;margin:0">'
            f"{html.escape(href) or 'boş'}</a>")
    return "".join(rows)


def row_point(window, index):
    """Client-area coordinates of the middle of link row `index`."""
    width = window.size()[0]
    return width // 2, index * ROW_HEIGHT + ROW_HEIGHT // 2


def loaded_script(name):
    """Reports {olay: "hazir", ad: name, url} once the page has loaded."""
    return ("rapor({ olay: 'hazir', ad: %s, url: location.href, "
            "masaustu: window.__MORVA_PIRSEL_MASAUSTU__ === undefined ? null : "
            "JSON.parse(JSON.stringify(window.__MORVA_PIRSEL_MASAUSTU__)), "
            "iste: typeof (window.__MORVA_PIRSEL_MASAUSTU__ || {}).iste, "
            "bildir: typeof window.__pirselBildir });" % json.dumps(name))


def program_version():
    """The version text the build gives the program."""
    cmake = (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", cmake).group(1)


def opened_records(pirsel):
    """The URLs the program says it handed to the desktop, in order."""
    prefix = "sistem tarayıcısında açıldı: "
    return [r.text[len(prefix):] for r in pirsel.log_records("info", prefix)]
