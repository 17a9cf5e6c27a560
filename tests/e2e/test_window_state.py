"""The main window reopens with the size, place and state it was left in."""

import json

from harness import PirselTestCase
from harness.x11 import Window

KEYS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
        "fullscreen"]
# A normal place and size that differ from the built-in centred 1400 x 900.
MOVED = (150, 120, 1100, 700)
# A complete, normal entry to write before a start.
ENTRY = {"width": 1000, "height": 700, "x": 40, "y": 30, "prev_x": 40, "prev_y": 30,
         "maximized": False, "visible": True, "decorated": True, "fullscreen": False}


class WindowStateCase(PirselTestCase):
    """Reading and writing the state file, and moving the window as a user
    would."""

    def state_file(self):
        return self.home.config / "com.morvayazilim.pirsel" / ".window-state.json"

    def saved(self):
        return json.loads(self.state_file().read_text(encoding="utf-8"))

    def write_saved(self, document):
        self.state_file().parent.mkdir(parents=True, exist_ok=True)
        self.state_file().write_text(json.dumps(document, indent=2), encoding="utf-8")

    def open_window(self, env=None):
        pirsel = self.start_pirsel(env=env)
        window = pirsel.wait_for_window()
        window.wait_for(lambda w: w.is_viewable() and w.frame_extents() is not None)
        return pirsel, window

    def close(self, pirsel, window):
        # The window manager's close reaches a minimized window too, unlike a
        # key press that needs the focus.
        window.close()
        self.assertEqual(pirsel.wait_for_exit(), 0)

    def move_to_normal_place(self, window, place=MOVED):
        """Moves and resizes the window the way a user would and answers its
        new client area once the window manager has applied it."""
        before = window.geometry()
        x, y, width, height = place
        window.resize(width, height)
        window.move(x, y)
        return window.wait_for(lambda w: (g := w.geometry()).width == width
                               and g.height == height and (g.x, g.y) != (before.x, before.y)
                               and g)

    def wait_for_normal_place(self, window, normal, border):
        """Waits for the normal size within the frame's border width of the
        normal place: openbox draws a maximized or full screen window without
        that border, and on leaving that state may keep the client where the
        borderless frame put it."""
        def there(w):
            g = w.geometry()
            return (g.width, g.height) == (normal.width, normal.height) and \
                abs(g.x - normal.x) <= border and abs(g.y - normal.y) <= border
        window.wait_for(there)

    def check_reopens_in(self, state, switch, applied=lambda geometry: True):
        """Puts a window that has a normal place into `state` with
        `switch(window, on)`, closes it, and checks that it reopens in that
        state and leaves it for the same normal place."""
        pirsel, window = self.open_window()
        normal = self.move_to_normal_place(window)
        border = window.frame_extents()[0]
        switch(window, True)
        window.wait_for_state(state)
        window.wait_for(lambda w: applied(w.geometry()))
        self.close(pirsel, window)
        saved = self.saved()["main"]
        self.assertTrue(saved[state])
        self.assertEqual((saved["width"], saved["height"]), normal[2:])

        _, window = self.open_window()
        window.wait_for_state(state)
        switch(window, False)
        self.wait_for_normal_place(window, normal, border)
        return normal


class WindowStateTest(WindowStateCase):
    def assert_centred(self, geometry):
        self.assertLessEqual(abs(geometry.x + geometry.width / 2 - self.screen.width / 2), 30,
                             geometry)
        self.assertLessEqual(abs(geometry.y + geometry.height / 2 - self.screen.height / 2), 40,
                             geometry)

    def test_first_start_opens_centred_and_writes_one_main_entry(self):
        self.assertFalse(self.state_file().exists())
        pirsel, window = self.open_window()
        geometry = window.geometry()
        self.assertEqual(geometry[2:], (1400, 900))
        self.assert_centred(geometry)
        left, _, top, _ = window.frame_extents()
        self.close(pirsel, window)

        text = self.state_file().read_text(encoding="utf-8")
        self.assertFalse(text.endswith("\n"))
        saved = json.loads(text)
        self.assertEqual(list(saved), ["main"])
        self.assertEqual(list(saved["main"]), KEYS)
        self.assertEqual(saved["main"], {
            "width": 1400, "height": 900, "x": geometry.x - left, "y": geometry.y - top,
            "prev_x": saved["main"]["prev_x"], "prev_y": saved["main"]["prev_y"],
            "maximized": False, "visible": True, "decorated": True, "fullscreen": False})

    def test_moved_and_resized_window_reopens_there(self):
        pirsel, window = self.open_window()
        moved = self.move_to_normal_place(window)
        self.close(pirsel, window)
        saved = self.saved()["main"]
        self.assertEqual((saved["width"], saved["height"]), moved[2:])

        _, window = self.open_window()
        window.wait_for(lambda w: w.geometry() == moved)

    def test_maximized_window_reopens_maximized_over_its_normal_place(self):
        self.check_reopens_in("maximized", Window.maximize)

    def test_full_screen_window_reopens_in_full_screen_over_its_normal_place(self):
        self.check_reopens_in("fullscreen", Window.set_fullscreen,
                              lambda g: g[2:] == (self.screen.width, self.screen.height))

    def test_window_closed_while_minimized_keeps_its_size_and_place(self):
        pirsel, window = self.open_window()
        normal = self.move_to_normal_place(window)
        window.minimize()
        window.wait_for_state("hidden")
        self.close(pirsel, window)
        saved = self.saved()["main"]
        self.assertEqual((saved["width"], saved["height"], saved["maximized"]),
                         (normal.width, normal.height, False))

        _, window = self.open_window()
        window.wait_for(lambda w: w.geometry() == normal)
        self.assertNotIn("hidden", window.states())

    def test_file_with_an_entry_missing_prev_y_is_ignored(self):
        self.write_saved({"main": {k: v for k, v in ENTRY.items() if k != "prev_y"}})
        pirsel, window = self.open_window()
        geometry = window.geometry()
        self.assertEqual(geometry[2:], (1400, 900))
        self.assert_centred(geometry)
        self.close(pirsel, window)
        saved = self.saved()["main"]
        self.assertEqual(list(saved), KEYS)
        self.assertEqual(saved["width"], 1400)

    def test_rectangle_off_every_monitor_gets_its_size_but_not_its_place(self):
        self.write_saved({"main": {**ENTRY, "x": 5000, "y": 3000, "prev_x": 4990,
                                   "prev_y": 2990}})
        _, window = self.open_window()
        geometry = window.wait_for(lambda w: (g := w.geometry())[2:] == (1000, 700) and g)
        self.assert_centred(geometry)


class TwoMonitorWindowStateTest(WindowStateCase):
    # Of different sizes, so a maximized window shows which one it fills.
    monitors = [(1600, 1000), (1920, 1080)]

    def test_window_closed_maximized_on_the_second_monitor_reopens_there(self):
        second = self.screen.monitors[1]
        pirsel, window = self.open_window()
        normal = self.move_to_normal_place(window, (second.x + 200, 150, 1100, 700))
        border = window.frame_extents()[0]
        window.maximize()
        window.wait_for_state("maximized")
        maximized = window.wait_for(lambda w: (g := w.geometry()).width > normal.width and g)
        self.assertTrue(second.x <= maximized.x
                        and maximized.x + maximized.width <= second.x + second.width, maximized)
        self.close(pirsel, window)
        saved = self.saved()["main"]
        self.assertTrue(saved["maximized"])
        self.assertGreaterEqual(saved["x"], second.x)

        _, window = self.open_window()
        window.wait_for_state("maximized")
        window.wait_for(lambda w: w.geometry() == maximized)
        window.maximize(False)
        self.wait_for_normal_place(window, normal, border)


class ScaledWindowStateTest(WindowStateCase):
    # Room for the window at twice its logical size.
    monitors = [(3840, 2160)]

    def test_sizes_and_places_are_kept_in_physical_pixels(self):
        saved = {**ENTRY, "width": 2400, "height": 1600, "x": 300, "y": 200, "prev_x": 300,
                 "prev_y": 200}
        self.write_saved({"main": saved})
        pirsel, window = self.open_window(env={"GDK_SCALE": "2"})
        left, _, top, _ = window.frame_extents()
        window.wait_for(lambda w: w.geometry() == (300 + left, 200 + top, 2400, 1600))
        self.close(pirsel, window)
        self.assertEqual(self.saved()["main"], saved)


if __name__ == "__main__":
    import harness
    harness.main()
