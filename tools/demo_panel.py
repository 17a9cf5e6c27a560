"""The demo: a small fake business panel on the test panel and the program
against it, inside the harness's private namespace. Run by tools/demo."""

import sys

from harness import pirsel_binary
from harness.panel import html_page
from harness.process import PirselProcess

STYLE = """<style>
body { font-family: sans-serif; margin: 0; background: #f4f6f8; color: #1d2733; }
header { background: #16324f; color: #fff; padding: 16px 28px; display: flex; gap: 28px;
         align-items: baseline; }
header h1 { font-size: 20px; margin: 0; } header a { color: #cfe3f7; text-decoration: none; }
main { padding: 28px; display: grid; grid-template-columns: repeat(3, 1fr); gap: 20px; }
.kart { background: #fff; border-radius: 10px; padding: 20px; box-shadow: 0 1px 4px #0002; }
.kart b { display: block; font-size: 30px; margin-top: 8px; }
table { border-collapse: collapse; width: 100%; } td, th { padding: 8px; border-bottom: 1px solid #dde; }
</style>"""

MENU = ('<header><h1>İşletme Yönetim Paneli · Morva Yazılım</h1>'
        '<a href="/">Özet</a><a href="/siparisler">Siparişler</a>'
        '<a href="/ornek/rapor.txt">Aylık rapor (indir)</a></header>')

HOME = MENU + """<main>
<div class="kart">Bugünkü satış<b>₺ 18.450</b></div>
<div class="kart">Açık sipariş<b>27</b></div>
<div class="kart">Stokta azalan ürün<b>4</b></div>
</main>"""

ORDERS = MENU + """<main><div class="kart" style="grid-column: span 3">
<table><tr><th>No</th><th>Müşteri</th><th>Tutar</th><th>Durum</th></tr>
<tr><td>1042</td><td>Çağrı Gıda</td><td>₺ 2.340</td><td>Hazırlanıyor</td></tr>
<tr><td>1041</td><td>Şule Kırtasiye</td><td>₺ 815</td><td>Kargoda</td></tr>
<tr><td>1040</td><td>Ömür Yapı</td><td>₺ 12.900</td><td>Teslim edildi</td></tr>
</table></div></main>"""

REPORT = "Aylık rapor\nSipariş sayısı: 312\nCiro: ₺ 486.200\n".encode()


def install_demo_pages(panel):
    loaded = 'rapor({olay: "yuklendi", url: location.href});'
    panel.add_route("/", html_page("Özet · İşletme Yönetim Paneli", HOME, loaded, STYLE))
    panel.add_route("/siparisler", html_page("Siparişler · İşletme Yönetim Paneli", ORDERS,
                                             loaded, STYLE))
    panel.add_route("/ornek/rapor.txt", REPORT, content_type="text/plain; charset=utf-8",
                    headers={"Content-Disposition": 'attachment; filename="aylik-rapor.txt"'})


def main(env, args):
    binary = pirsel_binary()
    if binary is None:
        print("pirsel is not built: no executable at PIRSEL_BINARY", file=sys.stderr)
        return 1
    home = env.new_home()
    panel = env.panel
    install_demo_pages(panel)
    pirsel = PirselProcess([binary], home.env(PIRSEL_LOG="info"),
                           env.artifacts / "pirsel.log", env.screen)
    try:
        if not env.screen.virtual:
            print(f"test panel: {panel.url('/')}; close the Pirsel window to end the demo",
                  flush=True)
            return pirsel.process.wait()
        # The start page first, with the panel down, then the panel itself.
        panel.stop()
        window = pirsel.wait_for_window(timeout=60)
        window.wait_until_painted(timeout=60)
        start_page = window.wait_until_settled(timeout=60)
        shots = [window.screenshot("baslangic-sayfasi")]
        panel.start()
        panel.wait_for_report({"olay": "yuklendi"}, timeout=60)
        window.wait_until_settled(changed_from=start_page, timeout=60)
        shots.append(window.screenshot("panel"))
        shots.append(env.screen.screenshot("ekran"))
        window.close()
        status = pirsel.wait_for_exit(timeout=30)
        print("screenshots:\n" + "\n".join(f"  {s}" for s in shots), flush=True)
        return status
    except AssertionError as error:
        shot = env.screen.screenshot("son-durum")
        print(f"demo stopped: {error}\nlast screen: {shot}\nprogram output: {pirsel.log_path}",
              file=sys.stderr, flush=True)
        return 1
    finally:
        pirsel.stop()
        home.close()
