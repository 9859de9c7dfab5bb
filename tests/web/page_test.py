"""The web build in headless Chromium: what its page shows and plays."""

import asyncio
import logging
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from browser import (ALT, ARROWS, BACKGROUND, BOTTOM_LEFT, BOTTOM_RIGHT, CTRL,  # noqa: E402
                     META, SHIFT, SOUND_LEVEL, TOP_LEFT, TOP_RIGHT, Session, near)

# unittest runs asyncio in debug mode, which reports every step slower than
# 0.1 s: starting a browser is one.
logging.getLogger("asyncio").setLevel(logging.ERROR)

# The colour of each quadrant of the sprite at the top left, and around it.
QUADRANT_CENTRES = [((37, 25), TOP_LEFT), ((112, 25), TOP_RIGHT),
                    ((37, 75), BOTTOM_LEFT), ((112, 75), BOTTOM_RIGHT),
                    ((160, 50), BACKGROUND), ((75, 110), BACKGROUND), ((639, 479), BACKGROUND)]


class PageTest(unittest.IsolatedAsyncioTestCase):
    """Each test has a browser and a site of its own; none may leave an
    error in the console."""

    async def asyncSetUp(self):
        self.session = Session()
        await self.session.__aenter__()
        self.page = self.session.page

    async def asyncTearDown(self):
        problems = list(self.page.problems)
        await self.session.__aexit__(None, None, None)
        self.assertEqual(problems, [], "the console has errors")

    async def assert_colours(self, expected):
        found = await self.page.pixels([point for point, _ in expected])
        for (point, colour), seen in zip(expected, found):
            self.assertTrue(near(seen, colour), f"at {point}: {seen}, not {colour}")

    async def press(self, *names, modifiers=0):
        for name in names:
            await self.page.key(*ARROWS[name], modifiers=modifiers)

    async def settle(self):
        """Two animation frames: whatever the keys did is drawn."""
        frames = await self.page.evaluate("window.__frames")
        await self.page.wait_for(f"window.__frames >= {frames + 2}")


class FirstFrame(PageTest):
    async def test_shows_the_sprite_at_the_top_left_of_a_blue_640_by_480_canvas(self):
        await self.session.first_frame()
        await self.assert_colours(QUADRANT_CENTRES)
        layout = await self.page.evaluate(
            "(() => { const c = document.getElementById('canvas').getBoundingClientRect();"
            " return [document.title, c.width, c.height,"
            " document.getElementById('canvas').width, document.getElementById('canvas').height,"
            " document.body.innerText]; })()")
        self.assertEqual(layout[:5], ["Event Loop", 640, 480, 640, 480])
        self.assertIn("arrow keys", layout[5])


class Wrap(PageTest):
    async def test_a_sprite_across_an_edge_or_a_corner_shows_cut_on_each_side(self):
        cases = {
            # Ten pixels past the left edge: those ten at the right edge.
            "left edge": (["left"], [((635, 25), TOP_LEFT), ((130, 25), TOP_RIGHT),
                                     ((145, 25), BACKGROUND), ((625, 25), BACKGROUND),
                                     ((635, 75), BOTTOM_LEFT)]),
            # Ten past the top and the left: a piece in every corner.
            "top left corner": (["up"], [((635, 475), TOP_LEFT), ((130, 475), TOP_RIGHT),
                                         ((635, 80), BOTTOM_LEFT), ((130, 80), BOTTOM_RIGHT),
                                         ((300, 300), BACKGROUND), ((625, 465), BACKGROUND)]),
            # Back across both: whole again at the top left.
            "back": (["right", "down"], QUADRANT_CENTRES),
        }
        await self.session.first_frame()
        for name, (keys, expected) in cases.items():
            with self.subTest(name):
                await self.press(*keys)
                await self.settle()
                await self.assert_colours(expected)


class Modifiers(PageTest):
    async def test_arrows_with_any_modifier_move_the_same_and_leave_the_page_alone(self):
        await self.session.first_frame()
        url = await self.page.evaluate("location.href")
        combos = [SHIFT, CTRL, ALT, META, SHIFT | CTRL, CTRL | ALT]
        for modifiers in combos:
            await self.press("right", modifiers=modifiers)
        await self.settle()
        moved = 10 * len(combos)
        await self.assert_colours([((moved - 2, 25), BACKGROUND), ((moved + 2, 25), TOP_LEFT),
                                   ((moved + 148, 75), BOTTOM_RIGHT),
                                   ((moved + 152, 75), BACKGROUND)])
        self.assertEqual(await self.page.evaluate("location.href"), url)


class Scrolling(PageTest):
    async def test_arrow_keys_never_scroll_a_page_taller_than_the_window(self):
        await self.page.send("Emulation.setDeviceMetricsOverride", width=500, height=300,
                             deviceScaleFactor=1, mobile=False)
        await self.session.first_frame()
        self.assertTrue(await self.page.evaluate(
            "document.documentElement.scrollHeight > innerHeight"))
        await self.press("down", "down", "right", "up", "down", "left")
        await self.settle()
        self.assertEqual(await self.page.evaluate("[scrollX, scrollY]"), [0, 0])
        await self.assert_colours([((37, 35), TOP_LEFT), ((37, 5), BACKGROUND)])


class Sound(PageTest):
    async def test_every_key_down_plays_the_sound_once_from_the_first_on(self):
        await self.session.first_frame()
        await asyncio.sleep(0.3)
        # The browser keeps the audio off until the first key.
        tap = await self.page.evaluate("window.__tap")
        self.assertEqual((tap["states"], tap["onsets"]), (["suspended"], []))
        keys = [ARROWS["right"], ARROWS["left"], ("a", "KeyA", 65), (" ", "Space", 32),
                ARROWS["down"], ("Enter", "Enter", 13), ARROWS["up"]]
        for key in keys:
            await self.page.key(*key)
            await asyncio.sleep(0.25)  # the sound lasts 0.1 s
        await asyncio.sleep(0.3)
        tap = await self.page.evaluate("window.__tap")
        self.assertEqual(tap["contexts"], 1)
        self.assertEqual(tap["states"], ["suspended", "running"])
        self.assertEqual(len(tap["onsets"]), len(keys), tap)
        # Played as it is: the samples' level, unchanged by the mixer.
        self.assertAlmostEqual(tap["peak"], SOUND_LEVEL / 32768, delta=0.01)

    async def test_a_held_key_sounds_for_each_repeat(self):
        await self.session.first_frame()
        right = ARROWS["right"]
        await self.page.key(*right, up=False)
        await asyncio.sleep(0.25)
        for _ in range(2):
            await self.page.key(*right, up=False, repeat=True)
            await asyncio.sleep(0.25)
        await self.page.key_up(*right)
        await asyncio.sleep(0.3)
        self.assertEqual(len((await self.page.evaluate("window.__tap"))["onsets"]), 3)
        await self.assert_colours([((28, 25), BACKGROUND), ((32, 25), TOP_LEFT)])


class Flood(PageTest):
    async def test_a_key_after_a_flood_of_mouse_moves_shows_in_the_next_frame(self):
        await self.session.first_frame()
        for i in range(300):
            await self.page.send("Input.dispatchMouseEvent", type="mouseMoved",
                                 x=20 + i % 600, y=100 + (i * 7) % 300)
        await self.page.key(*ARROWS["right"], up=False)
        sent = await self.page.evaluate("window.__frames")
        # The frame in flight when the key came, then the next one.
        shown = await self.page.wait_for("window.__isBlue(5, 25) ? window.__frames : 0")
        self.assertLessEqual(shown - sent, 2, f"sent in frame {sent}, shown in frame {shown}")


class PlainMessages(PageTest):
    async def test_without_webassembly_the_page_says_so(self):
        await self.page.send("Page.addScriptToEvaluateOnNewDocument",
                             source="delete window.WebAssembly;")
        await self.page.open(self.session.url)
        text = await self.page.wait_for(
            "document.getElementById('message') && document.getElementById('message').textContent")
        self.assertIn("needs WebAssembly", text)

    async def test_without_javascript_the_page_says_so(self):
        await self.page.send("Emulation.setScriptExecutionDisabled", value=True)
        await self.page.open(self.session.url)
        await asyncio.sleep(0.5)
        await self.page.send("Emulation.setScriptExecutionDisabled", value=False)
        text = await self.page.evaluate("document.body.innerText")
        self.assertIn("needs JavaScript", text)


if __name__ == "__main__":
    unittest.main()
