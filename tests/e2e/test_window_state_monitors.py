"""The main window reopens on the monitor it was left on. Its own file: the
monitors it makes stay on the display until the file's display ends."""

import json

import window_manager as wm
from harness import PirselTestCase


class TwoMonitorsTest(PirselTestCase):
    def split_screen_in_two(self):
        """Two RandR monitors side by side over the one Xvfb screen, each as
        wide as the window's minimum width; openbox takes them from the screen
        change the server reports. Answers their (left, width) pairs."""
        half = self.screen.width // 2
        height = self.screen.height
        self.screen.run(["xrandr", "--setmonitor", "left", f"{half}/254x{height}/286+0+0",
                         "screen"])
        self.screen.run(["xrandr", "--setmonitor", "right",
                         f"{half}/254x{height}/286+{half}+0", "none"])
        self.assertIn("Monitors: 2", self.screen.run(["xrandr", "--listmonitors"]).stdout)
        return [(0, half), (half, half)]

    def open_window(self):
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        window.wait_for(lambda w: w.is_viewable() and wm.frame_extents(w) is not None)
        return pirsel, window

    def test_window_closed_maximized_on_a_second_monitor_opens_there(self):
        monitors = self.split_screen_in_two()
        pirsel, window = self.open_window()

        def monitor_of(geometry):
            middle = geometry.x + geometry.width // 2
            return next(m for m in monitors if m[0] <= middle < m[0] + m[1])
        # The monitor the window does not open on by itself.
        left, width = next(m for m in monitors if m != monitor_of(window.geometry()))

        wm.move_and_resize(window, left, 200, width, 650)
        normal = window.wait_for(lambda w: monitor_of(g := w.geometry()) == (left, width)
                                 and g[2:] == (width, 650) and g)
        border = wm.frame_extents(window)[0]
        wm.maximize(window)
        window.wait_for_state("maximized")
        # Maximized over that monitor alone.
        maximized = window.wait_for(lambda w: (g := w.geometry())[0::2] == (left, width) and g)
        wm.close(window)
        self.assertEqual(pirsel.wait_for_exit(), 0)
        saved = json.loads((self.home.config / "com.morvayazilim.pirsel" /
                            ".window-state.json").read_text(encoding="utf-8"))["main"]
        self.assertTrue(saved["maximized"])
        self.assertTrue(left <= saved["prev_x"] < left + width, saved)

        _, window = self.open_window()
        window.wait_for_state("maximized")
        window.wait_for(lambda w: w.geometry() == maximized)
        wm.maximize(window, False)
        window.wait_for(lambda w: wm.same_place_give_or_take_border(w.geometry(), normal,
                                                                 border))


if __name__ == "__main__":
    import harness
    harness.main()
