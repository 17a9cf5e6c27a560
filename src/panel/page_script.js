(function () {
  "use strict";

  if (window.__MORVA_PIRSEL_MASAUSTU__) {
    return;
  }
  var masaustu = { surum: "__SURUM__" };
  window.__MORVA_PIRSEL_MASAUSTU__ = masaustu;

  if (location.hostname !== "__HOST__") {
    return;
  }

  var ONEK = "PIRSEL-KABUK:";
  var YENILE_TUSU = __YENILE_TUSU__;
  var ORTAK_STIL =
    "position:fixed;left:50%;transform:translateX(-50%);z-index:2147483647;" +
    "font:600 13px/1.45 Manrope,-apple-system,'Segoe UI',Roboto,sans-serif;padding:10px 16px;border-radius:10px;" +
    "box-shadow:0 8px 24px rgba(0,0,0,.28);max-width:92vw;text-align:center;color:#e8edf7;";

  // The shell puts the title back as soon as it reads the request; this
  // fallback does so only while the title is still the one this request
  // wrote, so that a newer request is never wiped out before the shell sees
  // it. The title is read back after writing because the engine may change
  // its whitespace.
  function gonder(istek) {
    var onceki = document.title;
    document.title = ONEK + istek + "|" + Date.now() + "|" + onceki;
    var yazilan = document.title;
    setTimeout(function () {
      if (document.title === yazilan) {
        document.title = onceki;
      }
    }, 500);
  }

  masaustu.istekler = ["yazdir", "tam-ekran", "yenile", "guncelleme"];
  masaustu.iste = function (istek) {
    gonder(String(istek));
  };

  // Each box is a named live region, so that a screen reader can find it.
  function oge(kimlik, ad, konum) {
    var el = document.getElementById(kimlik);
    if (!el) {
      el = document.createElement("div");
      el.id = kimlik;
      el.setAttribute("role", "status");
      el.setAttribute("aria-label", ad);
      el.style.cssText = ORTAK_STIL + konum;
      (document.body || document.documentElement).appendChild(el);
    }
    return el;
  }

  var bildirimZamanlayici = null;
  window.__pirselBildir = function (metin, basarili) {
    var el = oge("pirsel-masaustu-bildirim", "Pirsel bildirimi", "bottom:20px;");
    el.style.background = basarili ? "#14213d" : "#c0392b";
    el.textContent = metin;
    el.style.display = "block";
    if (bildirimZamanlayici !== null) {
      clearTimeout(bildirimZamanlayici);
    }
    bildirimZamanlayici = setTimeout(function () {
      bildirimZamanlayici = null;
      el.style.display = "none";
    }, 7000);
  };

  // The engine makes no sound when the banner appears, so the shell is
  // asked to have a screen reader say it; once each time it appears.
  function baglantiDegisti() {
    var el = oge("pirsel-masaustu-baglanti", "Bağlantı uyarısı", "top:12px;background:#8a6400;");
    if (navigator.onLine) {
      el.style.display = "none";
    } else {
      var gorunuyordu = el.style.display === "block";
      el.textContent = "İnternet bağlantısı koptu. Bağlantı gelince devam edebilirsiniz; kaydedilmemiş bir işlem varsa yeniden deneyin.";
      el.style.display = "block";
      if (!gorunuyordu) {
        gonder("baglanti-koptu");
      }
    }
  }
  window.addEventListener("offline", baglantiDegisti);
  window.addEventListener("online", baglantiDegisti);

  // Where the desktop layer has replaced printing with a bridge call, printing
  // goes through the shell instead; the engine's own print stays untouched.
  if (typeof window.print === "function" &&
      String(window.print).indexOf("__PIRSEL_IPC__") !== -1) {
    window.print = function () {
      gonder("yazdir");
    };
  }

  window.addEventListener("keydown", function (e) {
    if (e.repeat) {
      return;
    }
    if (e.key === "F11") {
      e.preventDefault();
      gonder("tam-ekran");
      return;
    }
    if (YENILE_TUSU &&
        (e.key === "F5" ||
         (e.ctrlKey && !e.altKey && !e.metaKey && (e.key === "r" || e.key === "R")))) {
      e.preventDefault();
      gonder("yenile");
    }
  }, true);
})();
