// Pirsel start page: asks the shell for the panel address and whether the
// panel can be reached, then replaces itself with the panel. While the panel
// cannot be reached it shows the failure box and tries again after a
// 15-second countdown, when the button is pressed and when the network
// comes back. When the shell sends the window here because a panel page
// could not be loaded, it says why (`neden`), and the page starts in its
// failure state instead of trying at once.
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
  var tekrar = document.getElementById("tekrar");
  var agMetni = document.getElementById("ag-metni");
  var sertifikaMetni = document.getElementById("sertifika-metni");

  function kopruVar() {
    return !!ic && typeof ic.invoke === "function";
  }

  // A command call as a promise; a call that throws rejects it.
  function komut(ad, bilgi) {
    return new Promise(function (sonuc) {
      sonuc(ic.invoke(ad, bilgi));
    });
  }

  // Tells the shell what the page shows now: the engine makes no sound when
  // the status line changes, so the shell has a screen reader say it, in
  // words of its own. Nobody waits for the answer.
  function bildir(durumAdi, saniye) {
    if (!kopruVar()) {
      return;
    }
    var bilgi = { durum: durumAdi };
    if (saniye !== undefined) {
      bilgi.kalan = saniye;
    }
    komut("durum_bildir", bilgi).then(null, function () {});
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
    bildir("sayac", kalan);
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

  // Why the shell opened the page: "ag" (the panel could not be reached) or
  // "tls" (its certificate could not be verified). Anything else, the key
  // given more than once included, counts as no reason at all.
  function gelisNedeni() {
    var nedenler = new URLSearchParams(location.search).getAll("neden");
    if (nedenler.length === 1 && (nedenler[0] === "ag" || nedenler[0] === "tls")) {
      return nedenler[0];
    }
    return null;
  }

  // Runs `is` once the page has drawn what it shows now. Once the page has
  // begun to leave, the engine may draw it no more, and the status line would
  // stay on "Bağlanılıyor…" while the panel loads. A hidden page draws
  // nothing, so it goes on at once.
  function cizildiktenSonra(is) {
    if (document.visibilityState === "hidden" || typeof requestAnimationFrame !== "function") {
      is();
      return;
    }
    requestAnimationFrame(function () {
      setTimeout(is, 0);
    });
  }

  function ac() {
    var hedef = hedefAdres();
    durumYaz("Açılıyor…", false);
    bildir("aciliyor");
    cizildiktenSonra(function () {
      location.replace(hedef);
    });
  }

  function basarisiz(neden, dugmeOdakta) {
    var sertifika = neden === "tls";
    durumYaz(sertifika ? "Güvenli bağlantı kurulamadı" : "Bağlantı kurulamadı", false);
    agMetni.hidden = sertifika;
    sertifikaMetni.hidden = !sertifika;
    hata.hidden = false;
    bildir(sertifika ? "sertifika" : "basarisiz");
    // Hiding the box took the focus from its button; a keyboard user who
    // pressed it finds it again where it was.
    if (dugmeOdakta) {
      tekrar.focus();
    }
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
    var dugmeOdakta = document.activeElement === tekrar;
    sayaciDurdur();
    hata.hidden = true;
    durumYaz("Bağlanılıyor…", true);
    bildir("baglaniyor");
    ulasilabilir().then(function (ulasildi) {
      deneniyor = false;
      if (ulasildi) {
        ac();
      } else {
        basarisiz(null, dugmeOdakta);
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
    document.getElementById("sertifika-adres").textContent = sunucu;
    if (sunucu !== canliSunucu) {
      document.getElementById("deneme").hidden = false;
    }
    tekrar.addEventListener("click", dene);
    window.addEventListener("online", dene);
    // Sent here after a failed panel page, the page waits a whole countdown
    // before it tries: a panel that accepts connections and then fails
    // cannot make the window go back and forth without pause.
    var neden = gelisNedeni();
    if (neden) {
      basarisiz(neden, false);
    } else {
      dene();
    }
  }

  if (kopruVar()) {
    // The first question goes out beside the address question, unless the
    // page was sent back after a failure: then it waits for its countdown.
    if (!gelisNedeni()) {
      ilkCevap = soru();
    }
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
