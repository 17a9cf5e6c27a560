// Pirsel start page: asks the shell for the panel address and whether the
// panel can be reached, then replaces itself with the panel. While the panel
// cannot be reached it shows the failure box and tries again after a
// 15-second countdown, when the button is pressed and when the network
// comes back.
(function () {
  "use strict";

  // The live panel host, written in when the program is built.
  var canliSunucu = "@PIRSEL_PANEL_HOST@";
  var ic = window.__PIRSEL_IPC__;
  var panel = "https://" + canliSunucu + "/";
  var deneniyor = false;
  var geriSayim = null;
  var kalan = 0;
  // The first attempt's answer, asked together with the panel address so
  // that the two questions do not wait for each other.
  var ilkCevap = null;

  var durum = document.getElementById("durum");
  var hata = document.getElementById("hata");
  var sayac = document.getElementById("sayac");

  function kopruVar() {
    return !!ic && typeof ic.invoke === "function";
  }

  // A command call as a promise; a call that throws rejects it.
  function komut(ad) {
    return new Promise(function (sonuc) {
      sonuc(ic.invoke(ad));
    });
  }

  function soru() {
    return komut("panel_ulasilabilir").then(
      function (cevap) { return cevap === true; },
      function () { return false; }
    );
  }

  function ulasilabilir() {
    if (!kopruVar()) {
      return Promise.resolve(true);
    }
    var cevap = ilkCevap || soru();
    ilkCevap = null;
    return cevap;
  }

  function durumYaz(metin, isikli) {
    durum.textContent = "";
    if (isikli) {
      var isik = document.createElement("span");
      isik.className = "isik";
      isik.setAttribute("aria-hidden", "true");
      durum.appendChild(isik);
    }
    durum.appendChild(document.createTextNode(metin));
  }

  function sayaciDurdur() {
    if (geriSayim !== null) {
      clearInterval(geriSayim);
      geriSayim = null;
    }
  }

  function sayacYaz() {
    sayac.textContent = kalan + " saniye sonra yeniden denenecek.";
  }

  // The return address is taken only when it lies under the panel address;
  // anything else opens the panel address itself.
  function hedefAdres() {
    var devam = new URLSearchParams(location.search).get("devam");
    if (devam && devam.indexOf(panel) === 0) {
      return devam;
    }
    return panel;
  }

  function ac() {
    var hedef = hedefAdres();
    durumYaz("Açılıyor…", false);
    location.replace(hedef);
  }

  function basarisiz() {
    durumYaz("Bağlantı kurulamadı", false);
    hata.hidden = false;
    kalan = 15;
    sayacYaz();
    geriSayim = setInterval(function () {
      kalan -= 1;
      if (kalan <= 0) {
        dene();
      } else {
        sayacYaz();
      }
    }, 1000);
  }

  function dene() {
    if (deneniyor) {
      return;
    }
    deneniyor = true;
    sayaciDurdur();
    hata.hidden = true;
    durumYaz("Bağlanılıyor…", true);
    ulasilabilir().then(function (ulasildi) {
      deneniyor = false;
      if (ulasildi) {
        ac();
      } else {
        basarisiz();
      }
    });
  }

  function sunucusu(adres) {
    try {
      return new URL(adres).host;
    } catch (hataNedeni) {
      return null;
    }
  }

  function basla() {
    var sunucu = sunucusu(panel);
    document.getElementById("adres").textContent = sunucu;
    if (sunucu !== canliSunucu) {
      document.getElementById("deneme").hidden = false;
    }
    document.getElementById("tekrar").addEventListener("click", dene);
    window.addEventListener("online", dene);
    dene();
  }

  if (kopruVar()) {
    ilkCevap = soru();
    komut("panel_adresi").then(
      function (adres) {
        // An answer that is no address keeps the live panel address.
        if (typeof adres === "string" && sunucusu(adres)) {
          panel = adres;
        }
      },
      function () {}
    ).then(basla);
  } else {
    basla();
  }
})();
