"""The web build in headless Chromium: what its page shows and plays."""

import asyncio
import gzip
import hashlib
import logging
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from browser import (ALT, ARROWS, BACKGROUND, BOTTOM_LEFT, BOTTOM_RIGHT, CTRL,  # noqa: E402
                     META, NEXT_PROGRAM, SHIFT, SITE, SOUND_LEVEL, TOP_LEFT, TOP_RIGHT, Page,
                     Session, make_assets, make_site, near, serve, site_names)
from hosts import Apache, Nginx  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# What a visitor must never be shown: the runtime's own words, and the
# publisher's business (the build's folders, its scripts, a shell).
INTERNALS = ("Aborted(", "ASSERTIONS", "ArrayBuffer", "RuntimeError",
             "build/", "scripts/", "bash", ".sh", "--serve")
# Nor, when the page cannot start, the names of its files, a line of the
# program's, or the browser blamed for what the site did.
NOT_THE_CAUSE = (".js", ".wasm", ".data", "event-loop:", "browser")

# What a careful host sends: nothing inline, nothing from elsewhere.
STRICT_POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self';"
                 " img-src 'self'; object-src 'none'; base-uri 'none'")

# Whether the loading sign shows, and its words.
LOADING_SHOWN = ("(() => { const l = document.getElementById('loading');"
                 " return Boolean(l && l.getClientRects().length) && l.innerText; })()")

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

    async def as_phone(self):
        """The page on a phone: 390 x 844, scale factor 3, touch."""
        await self.page.send("Emulation.setDeviceMetricsOverride", width=390, height=844,
                             deviceScaleFactor=3, mobile=True)
        await self.page.send("Emulation.setTouchEmulationEnabled", enabled=True,
                             maxTouchPoints=5)

    async def button(self, name):
        """The named button's centre and size: x, y, width, height."""
        return await self.page.evaluate(
            f"(() => {{ const b = document.querySelector('button[aria-label={name}]')"
            ".getBoundingClientRect(); return [b.x + b.width / 2, b.y + b.height / 2,"
            " b.width, b.height]; })()")

    async def settle(self):
        """Two animation frames: whatever the keys did is drawn."""
        frames = await self.page.evaluate("window.__frames")
        await self.page.wait_for(f"window.__frames >= {frames + 2}")


class FirstFrame(PageTest):
    async def test_shows_the_sprite_at_the_top_left_of_a_blue_640_by_480_canvas(self):
        # A window with room for the whole page: the help shows too.
        await self.page.send("Emulation.setDeviceMetricsOverride", width=1000, height=900,
                             deviceScaleFactor=1, mobile=False)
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
        # The page fits its window by itself: a site that puts more on it
        # makes it taller.
        await self.page.evaluate(
            "document.body.append(Object.assign(document.createElement('div'),"
            " {style: 'flex: none; height: 2000px'}))")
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
        # No loading sign for a page that will never load, and no buttons
        # that would do nothing.
        self.assertEqual(await self.page.computed_style("#loading", "display"), "none")
        self.assertEqual(await self.page.computed_style("#controls", "display"), "none")
        await self.page.send("Emulation.setScriptExecutionDisabled", value=False)
        text = await self.page.evaluate("document.body.innerText")
        self.assertIn("needs JavaScript", text)


async def message_shown(page):
    """The page's sentence under the canvas, once it has one (within 10 s)."""
    return await page.wait_for(
        "document.getElementById('message') &&"
        " document.getElementById('message').textContent", seconds=10)


class OwnSessions:
    """For a PageTest whose cases each open a site and a browser of their
    own: no shared session, and the console is the case's business."""

    async def asyncSetUp(self):
        self.page = None

    async def asyncTearDown(self):
        pass


class BrokenPublish(OwnSessions, PageTest):
    """A site published with a file missing, or served wrongly: the visitor
    reads a plain sentence, never the runtime's internals. Each case has a
    site of its own; the console's reports of what failed are expected."""

    async def visible_message(self, page, words):
        text = await message_shown(page)
        self.assertIn(words, text)
        shown = await page.evaluate("document.body.innerText")
        for internal in INTERNALS:
            self.assertNotIn(internal, shown)
        return text

    async def test_a_missing_file_tells_the_visitor_and_names_it_on_the_console(self):
        for missing in ("assets.data", "event-loop.wasm", "event-loop.js", "assets.js"):
            with self.subTest(missing):
                async with Session(leave_out=[missing]) as session:
                    await session.page.open(session.url)
                    text = await self.visible_message(session.page, "missing some of its files")
                    for word in NOT_THE_CAUSE:
                        self.assertNotIn(word, text)
                    self.assertFalse(await session.page.evaluate(LOADING_SHOWN))
                    said = [line for line in session.page.console
                            if session.names[missing] in line]
                    self.assertTrue(any("build/web/" in line for line in said),
                                    session.page.console)
                    # Nothing the program said follows the page's sentence.
                    await asyncio.sleep(0.5)
                    self.assertEqual(await message_shown(session.page), text)

    async def test_a_program_that_comes_damaged_or_not_at_all_is_told_so(self):
        cases = {"cut short": ({}, "came damaged"),
                 "its request failing": ({"dropped": ["event-loop.wasm"]}, "did not come")}
        for name, (options, words) in cases.items():
            with self.subTest(name):
                async with Session(**options) as session:
                    if not options:
                        wasm = os.path.join(session.site, session.names["event-loop.wasm"])
                        os.truncate(wasm, os.path.getsize(wasm) // 2)
                    await session.page.open(session.url)
                    text = await self.visible_message(session.page, words)
                    for word in NOT_THE_CAUSE:
                        self.assertNotIn(word, text)
                    self.assertFalse(await session.page.evaluate(LOADING_SHOWN))

    async def test_a_page_whose_script_did_not_come_says_to_reload_within_8_s(self):
        async with Session(leave_out=["page.js"]) as session:
            await session.page.open(session.url)
            text = await session.page.wait_for(
                "(() => { const stuck = document.getElementById('stuck');"
                " return stuck && getComputedStyle(stuck).visibility === 'visible'"
                " && stuck.textContent; })()", seconds=8)
            self.assertIn("reloading the page may help", text)

    async def test_a_sandboxed_frame_without_the_header_names_the_sites_settings(self):
        # The sandbox of a frame without allow-same-origin, set by the
        # page's own header, so that the test can read the page.
        async with Session(headers={"Content-Security-Policy": "sandbox allow-scripts"},
                           other_origins=False) as session:
            await session.page.open(session.url)
            self.assertEqual(await session.page.wait_for("self.origin"), "null")
            text = await self.visible_message(session.page, "site's settings")
            for word in NOT_THE_CAUSE:
                self.assertNotIn(word, text)
            self.assertTrue(any("Access-Control-Allow-Origin" in line
                                for line in session.page.console), session.page.console)

    async def test_a_page_opened_from_disk_says_to_open_it_from_a_server(self):
        async with Session() as session:
            await session.page.open("file://" + os.path.join(session.site, "index.html"))
            await self.visible_message(session.page, "from a web server")
            self.assertTrue(any("bash scripts/web.sh --serve" in line
                                for line in session.page.console), session.page.console)

    async def test_a_wasm_served_with_another_type_runs_fetched_once_and_says_nothing(self):
        async with Session(types={".wasm": "application/octet-stream"}) as session:
            await session.first_frame()
            self.assertEqual(await session.page.evaluate(
                "document.getElementById('message').textContent"), "")
            shown = await session.page.evaluate("document.body.innerText")
            for internal in INTERNALS:
                self.assertNotIn(internal, shown)
            self.assertEqual(
                session.server.requests.get("/" + session.names["event-loop.wasm"]), 1)
            self.assertEqual(session.page.problems, [])


class Policy(OwnSessions, PageTest):
    """The page under a host's Content-Security-Policy. Each case has a
    site of its own."""

    async def test_a_strict_policy_runs_it_with_no_violation(self):
        async with Session(headers={"Content-Security-Policy": STRICT_POLICY}) as session:
            await session.first_frame()
            await session.page.key(*ARROWS["right"])
            await session.page.wait_for("!window.__isBlue(155, 25)")
            self.assertFalse(await session.page.evaluate(LOADING_SHOWN))
            self.assertEqual(await session.page.evaluate("window.__violations"), [])
            self.assertEqual(session.page.problems, [])

    async def test_a_policy_without_webassembly_is_named_on_the_page(self):
        policy = STRICT_POLICY.replace(" 'wasm-unsafe-eval'", "")
        async with Session(headers={"Content-Security-Policy": policy}) as session:
            await session.page.open(session.url)
            text = await message_shown(session.page)
            self.assertIn("security policy", text)
            self.assertIn("'wasm-unsafe-eval'", text)
            self.assertFalse(await session.page.evaluate(LOADING_SHOWN))


class Framed(PageTest):
    """The page inside another site's iframe, as a game portal embeds it:
    the portal is served from another site (localhost, the game from
    127.0.0.1), so its frame is the browser's own, and the test sees only
    what the screen shows."""

    def snippet_size(self):
        with open(os.path.join(ROOT, "docs", "web.md")) as doc:
            found = re.search(r'<iframe src="[^"]*" width="(\d+)" height="(\d+)"', doc.read())
        self.assertIsNotNone(found, "docs/web.md has no iframe snippet")
        return int(found.group(1)), int(found.group(2))

    async def canvas_on_screen(self, seconds=20):
        """The canvas's box on the screen, found by its blue, once the
        first frame shows: x, y, width, height in screen pixels."""
        for _ in range(int(seconds / 0.2)):
            try:
                width, height, rgb = await self.page.screenshot()
            except RuntimeError:  # between the portal's old page and its new
                await asyncio.sleep(0.2)
                continue
            blue = [i // 3 for i in range(0, len(rgb), 3)
                    if rgb[i] < 40 and rgb[i + 1] < 40 and rgb[i + 2] > 200]
            if blue:
                xs = [i % width for i in blue]
                ys = [i // width for i in blue]
                return min(xs), min(ys), max(xs) + 1 - min(xs), max(ys) + 1 - min(ys), (width, rgb)
            await asyncio.sleep(0.2)
        raise AssertionError(f"no canvas showed blue in the frame within {seconds} s")

    async def test_the_snippets_frame_holds_the_whole_page_at_full_size(self):
        width, height = self.snippet_size()
        await self.page.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                             deviceScaleFactor=1, mobile=False)
        await self.session.first_frame()
        fit = await self.page.evaluate(
            "[document.documentElement.scrollWidth, document.documentElement.scrollHeight,"
            " document.getElementById('canvas').getBoundingClientRect().width]")
        self.assertEqual(fit, [width, fit[1], 640])
        self.assertLessEqual(fit[1], height, "the page scrolls in the snippet's frame")

    async def test_a_click_on_the_game_gives_it_the_keyboard_in_a_frame_of_any_size(self):
        width, height = self.snippet_size()
        frames = {"the snippet's": f'width="{width}" height="{height}"',
                  "a small": 'width="360" height="300"',
                  # Its page's origin is its own: the files it asks for are
                  # another origin's, which the serve command lets in.
                  "sandboxed without allow-same-origin":
                      'sandbox="allow-scripts" width="640" height="480"'}
        await self.page.send("Emulation.setDeviceMetricsOverride", width=1000, height=900,
                             deviceScaleFactor=1, mobile=False)
        with tempfile.TemporaryDirectory() as folder:
            portal = serve(folder)
            try:
                for name, attributes in frames.items():
                    with self.subTest(name):
                        with open(os.path.join(folder, "index.html"), "w") as page:
                            page.write(
                                '<!doctype html><title>Games</title><link rel="icon" href="data:,">'
                                '<body style="margin:20px;background:#fff"><h1>Games</h1>'
                                f'<iframe src="{self.session.url}" {attributes}'
                                ' title="Event Loop"></iframe></body>')
                        await self.page.open(
                            f"http://localhost:{portal.server_address[1]}/?{name}")
                        await self.assert_click_gives_keys()
            finally:
                portal.shutdown()
                portal.server_close()

    async def assert_click_gives_keys(self):
        x, y, w, _, _ = await self.canvas_on_screen()
        scale = w / 640

        async def sprite_at_right_edge():
            width, _, rgb = await self.page.screenshot()
            i = 3 * (round(y + 25 * scale) * width + round(x + 635 * scale))
            return near(tuple(rgb[i:i + 3]), TOP_LEFT)
        # The portal has the keyboard: the game does not move.
        await self.press("left")
        await asyncio.sleep(0.5)
        self.assertFalse(await sprite_at_right_edge(), "moved before the click")
        for kind in ("mousePressed", "mouseReleased"):
            await self.page.send("Input.dispatchMouseEvent", type=kind, button="left",
                                 clickCount=1, x=x + 320 * scale, y=y + 240 * scale)
        await self.press("left")
        for _ in range(50):
            if await sprite_at_right_edge():
                return
            await asyncio.sleep(0.1)
        self.fail("Left after a click on the game did not move the sprite within 5 s")


class Frames(OwnSessions, PageTest):
    """The page in frames of a portal's usual sizes: the frame is the
    page's whole window."""

    SIZES = [(640, 480), (480, 360), (320, 240)]

    async def in_frame(self, session, width, height, touch=False):
        await session.page.send("Emulation.setDeviceMetricsOverride", width=width,
                                height=height, deviceScaleFactor=1, mobile=touch)
        if touch:
            await session.page.send("Emulation.setTouchEmulationEnabled", enabled=True,
                                    maxTouchPoints=5)
        await session.page.open(session.url)

    async def box(self, page, selector):
        return await page.evaluate(
            f"(() => {{ const b = document.querySelector({selector!r}).getBoundingClientRect();"
            " return [b.left, b.top, b.right, b.bottom]; })()")

    def assert_in_view(self, box, width, height, what):
        left, top, right, bottom = box
        self.assertTrue(0 <= left < right <= width and 0 <= top < bottom <= height,
                        f"{what} at {box}, not inside {width} x {height}")

    async def test_the_whole_canvas_shows_at_4_3_as_large_as_the_frame_allows(self):
        async with Session() as session:
            for width, height in self.SIZES:
                with self.subTest(f"{width} x {height}"):
                    await self.in_frame(session, width, height)
                    await session.page.wait_for("window.__isBlue(200, 200)")
                    box = await self.box(session.page, "canvas")
                    self.assert_in_view(box, width, height, "the canvas")
                    side = min(640, width, height * 4 / 3)
                    self.assertEqual([box[2] - box[0], box[3] - box[1]], [side, side * 3 / 4])
                    self.assertEqual(await session.page.evaluate(
                        "[document.documentElement.scrollWidth,"
                        " document.documentElement.scrollHeight]"), [width, height])
            # Where there is touch, the buttons stay, in view, and the
            # canvas gives them room.
            await self.in_frame(session, 480, 360, touch=True)
            await session.page.wait_for("window.__isBlue(200, 200)")
            canvas = await self.box(session.page, "canvas")
            controls = await self.box(session.page, "#controls")
            self.assert_in_view(canvas, 480, 360, "the canvas")
            self.assert_in_view(controls, 480, 360, "the buttons")
            self.assertLessEqual(canvas[3], controls[1])
            self.assertAlmostEqual((canvas[2] - canvas[0]) / (canvas[3] - canvas[1]), 4 / 3,
                                   delta=0.01)

    async def test_a_broken_publishs_sentence_is_in_view_in_every_frame(self):
        async with Session(leave_out=["event-loop.wasm"]) as session:
            for width, height in self.SIZES:
                with self.subTest(f"{width} x {height}"):
                    await self.in_frame(session, width, height)
                    self.assertIn("missing some of its files", await message_shown(session.page))
                    self.assert_in_view(await self.box(session.page, "#message"), width, height,
                                        "the sentence")


async def outcome(page, url, seconds=8):
    """What a visitor of the url gets within the seconds given: "runs" (the
    first frame), or the page's sentence."""
    await page.open(url)
    return await page.wait_for(
        "window.__isBlue(200, 200) ? 'runs' : document.getElementById('message') &&"
        " document.getElementById('message').textContent", seconds=seconds)


# The other version's picture: its quadrants turned round once.
OTHER_QUADRANTS = (BOTTOM_LEFT, TOP_LEFT, BOTTOM_RIGHT, TOP_RIGHT)


def a_version(folder, name, quadrants=(TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT),
              program=None):
    """A site of its own in folder/name, its picture's quadrants in the
    colours given, the program the build's (or the one given); returns its
    file names by their plain names."""
    assets = os.path.join(folder, name + "-assets")
    os.mkdir(assets)
    make_assets(assets, quadrants)
    return make_site(os.path.join(folder, name), assets, program=program)


class Versions(OwnSessions, PageTest):
    """A site whose files come from two builds: the page and the program's
    JavaScript from one, the rest from the other, as a visitor may find it
    halfway through an update or from a cache that mixes them."""

    async def test_files_of_two_builds_run_or_give_a_sentence_within_8_s(self):
        with tempfile.TemporaryDirectory() as folder:
            builds = {
                "this": (os.path.join(folder, "this"), a_version(folder, "this")),
                "next": (os.path.join(folder, "next"),
                         a_version(folder, "next", OTHER_QUADRANTS, NEXT_PROGRAM)),
            }
            page_side = ("index.html", "page.js", "page.css", "event-loop.js")
            cases = {}
            for first, second in (("this", "next"), ("next", "this")):
                # Each file under its own name, as the two builds publish
                # them; and the other build's WebAssembly under the name
                # this one's page asks for.
                cases[f"{first}'s page with {second}'s files"] = [
                    (builds[first if plain in page_side else second], plain, None)
                    for plain in builds[first][1]]
                cases[f"{first}'s program with {second}'s WebAssembly"] = [
                    (builds[second if plain == "event-loop.wasm" else first], plain,
                     builds[first][1][plain]) for plain in builds[first][1]]
            for name, files in cases.items():
                with self.subTest(name):
                    mixed = os.path.join(folder, "mixed-" + str(len(os.listdir(folder))))
                    os.mkdir(mixed)
                    for (site, names), plain, as_name in files:
                        shutil.copy(os.path.join(site, names[plain]),
                                    os.path.join(mixed, as_name or names[plain]))
                    server = serve(mixed)
                    page = Page(os.path.join(mixed + "-profile"))
                    try:
                        await page.start()
                        got = await outcome(page, f"http://127.0.0.1:{server.server_address[1]}/")
                        if "WebAssembly" in name:
                            self.assertIn("from different versions", got)
                        else:
                            self.assertIn(got, ("runs", SENTENCE_MISSING))
                    finally:
                        await page.stop()
                        server.shutdown()
                        server.server_close()


SENTENCE_MISSING = "This page is missing some of its files, so Event Loop cannot start."


class ServeCommand:
    """The serve command's server, as the hosts of hosts.py are used."""

    workspace = staticmethod(tempfile.TemporaryDirectory)

    def __init__(self, site):
        self.site = site
        self.server = None
        self.url = None

    def start(self):
        self.server = serve(self.site)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        return self

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class Updates(OwnSessions, PageTest):
    """A new version published over the old, as docs/web.md says (the
    versioned files first, index.html last), behind the serve command and
    behind Debian's nginx and Apache with the docs' blocks: at every step of
    the upload a visitor gets a whole version, and a returning visitor gets
    the new one as soon as it is whole. Uploaded the other way round and
    left half done, the page gives a sentence, never a sign that stays."""

    def assert_served_as_the_docs_say(self, url, names):
        for plain, name in sorted(names.items()):
            with self.subTest(f"served: {plain}"):
                request = urllib.request.Request(
                    url + ("" if plain == "index.html" else name),
                    headers={"Accept-Encoding": "gzip"})
                with urllib.request.urlopen(request, timeout=30) as answer:
                    headers = answer.headers
                self.assertEqual(headers["Access-Control-Allow-Origin"], "*")
                if plain == "index.html":
                    self.assertEqual(headers["Cache-Control"], "no-cache")
                    self.assertEqual(headers["Content-Security-Policy"], STRICT_POLICY)
                else:
                    self.assertEqual(headers["Cache-Control"],
                                     "public, max-age=31536000, immutable")
                expected_type = {"wasm": "application/wasm", "js": "text/javascript",
                                 "css": "text/css", "html": "text/html",
                                 "data": "application/octet-stream", "png": "image/png"}
                self.assertEqual(headers["Content-Type"].split(";")[0],
                                 expected_type[plain.rsplit(".", 1)[1]])
                if not plain.endswith(".png"):
                    self.assertEqual(headers.get("Content-Encoding"), "gzip")

    async def update(self, host):
        with host.workspace() as folder:
            old = a_version(folder, "old")
            new = a_version(folder, "new", OTHER_QUADRANTS)
            site = os.path.join(folder, "site")
            shutil.copytree(os.path.join(folder, "old"), site)
            # nginx and Apache tell a file's versions apart by its size and
            # its time to the second, and every version's index.html has the
            # same size: each upload comes a second after the one before, as
            # uploads by hand do.
            clock = [int(os.path.getmtime(site))]

            def upload(version, name):
                clock[0] += 1
                shutil.copy(os.path.join(folder, version, name), os.path.join(site, name))
                os.utime(os.path.join(site, name), (clock[0], clock[0]))
            server = host(site).start()
            page = Page(os.path.join(folder, "profile"))
            corner = "(() => { const c = document.getElementById('canvas').getContext('2d');" \
                     " return Array.from(c.getImageData(37, 25, 1, 1).data.slice(0, 3)); })()"
            try:
                url = server.url
                if host is not ServeCommand:  # Published tests the serve command's
                    self.assert_served_as_the_docs_say(url, old)
                await page.start()
                self.assertEqual(await outcome(page, url), "runs")
                self.assertTrue(near(tuple(await page.evaluate(corner)), TOP_LEFT))
                # The new files, each but index.html, then index.html.
                order = sorted(new, key=lambda plain: plain == "index.html")
                for plain in order:
                    with self.subTest(f"uploaded up to {plain}"):
                        upload("new", new[plain])
                        # The returning visitor, with all the old version in
                        # the browser's cache.
                        self.assertEqual(await outcome(page, url), "runs")
                        expected = OTHER_QUADRANTS[0] if plain == "index.html" else TOP_LEFT
                        self.assertTrue(near(tuple(await page.evaluate(corner)), expected))
                # Half of a third version, index.html first.
                files = a_version(folder, "third",
                                  (TOP_RIGHT, BOTTOM_RIGHT, TOP_LEFT, BOTTOM_LEFT))
                for plain in ("index.html", "assets.js"):
                    with self.subTest(f"index.html first, uploaded up to {plain}"):
                        upload("third", files[plain])
                        self.assertEqual(await outcome(page, url), SENTENCE_MISSING)
            finally:
                await page.stop()
                server.stop()

    async def test_behind_the_serve_command(self):
        await self.update(ServeCommand)

    async def test_behind_nginx_with_the_docs_block(self):
        await self.update(Nginx)

    async def test_behind_apache_with_the_docs_block(self):
        await self.update(Apache)


class SlowLink(PageTest):
    async def test_a_loading_sign_shows_until_the_first_frame(self):
        await self.page.send("Network.enable")
        # 150 ms each way, 1.6 Mbit/s.
        await self.page.send("Network.emulateNetworkConditions", offline=False, latency=150,
                             downloadThroughput=200000, uploadThroughput=200000)
        await self.page.open(self.session.url)
        await asyncio.sleep(1)
        self.assertFalse(await self.page.evaluate("window.__isBlue(320, 240)"),
                         "the first frame came within 1 s: the link is not slow")
        self.assertIn("Loading", await self.page.evaluate(LOADING_SHOWN) or "")
        await self.page.wait_for("window.__isBlue(200, 200)", seconds=30)
        await self.page.wait_for(f"!{LOADING_SHOWN}")


class HeldButton(PageTest):
    """A finger held on the Left button, let go in each way a touch ends."""

    async def sprite_moves(self):
        """How many Lefts the sprite has moved from the top left: where
        its top-left quadrant starts on the row y = 25."""
        row = await self.page.pixels([(x, 25) for x in range(0, 640, 10)])
        starts = [i for i, colour in enumerate(row)
                  if near(colour, TOP_LEFT) and not near(row[i - 1], TOP_LEFT)]
        self.assertEqual(len(starts), 1, row)
        return (64 - starts[0]) % 64

    async def test_it_repeats_while_held_and_stops_at_once_when_the_touch_ends(self):
        await self.as_phone()
        await self.session.first_frame()
        button = await self.button("Left")
        on = [dict(x=button[0], y=button[1])]
        ends = {"let go": ("touchEnd", []),
                "slid off the button": ("touchMove", [dict(x=button[0], y=button[1] - 200)]),
                "lost": ("touchCancel", [])}
        moves = 0
        for name, (kind, points) in ends.items():
            with self.subTest(name):
                await self.page.evaluate("window.__keys = []")
                await self.page.send("Input.dispatchTouchEvent", type="touchStart",
                                     touchPoints=on)
                await asyncio.sleep(1.5)
                await self.page.send("Input.dispatchTouchEvent", type=kind, touchPoints=points)
                if kind == "touchMove":
                    await self.page.send("Input.dispatchTouchEvent", type="touchEnd",
                                         touchPoints=[])
                await self.settle()
                held = len(await self.page.evaluate("window.__keys"))
                now = await self.sprite_moves()
                self.assertGreaterEqual(held, 3, "a held button did not repeat")
                self.assertEqual((now - moves) % 64, held % 64, "the sprite missed key-downs")
                await asyncio.sleep(0.3)
                self.assertEqual(len(await self.page.evaluate("window.__keys")), held,
                                 "it went on after the touch ended")
                self.assertEqual(await self.sprite_moves(), now)
                moves = now


class Published(unittest.TestCase):
    """The site as scripts/web.sh --serve serves it (no browser): what a
    first visit costs on the wire, and how a browser keeps it."""

    def setUp(self):
        self.server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(ROOT, "scripts", "lib", "web_server.py"), "0", SITE],
            stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.server.stdout], [], [], 10)
        self.assertTrue(ready, "the server did not say where it serves within 10 s")
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", self.server.stdout.readline())
        self.assertIsNotNone(found, "the server did not say where it serves")
        self.url = f"http://127.0.0.1:{found.group(1)}/"

    def tearDown(self):
        self.server.kill()
        self.server.wait()
        self.server.stdout.close()

    def get(self, path, **headers):
        request = urllib.request.Request(self.url + path, headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=30) as answer:
                return answer.status, answer.headers, answer.read()
        except urllib.error.HTTPError as answer:
            return answer.code, answer.headers, b""

    def test_a_first_visit_costs_at_most_400_kb_compressed_and_revalidates(self):
        names = sorted(os.listdir(SITE))
        self.assertIn("event-loop.wasm", site_names(SITE))
        total = 0
        for name in names:
            with self.subTest(name):
                path = "" if name == "index.html" else name
                with open(os.path.join(SITE, name), "rb") as f:
                    whole = f.read()
                status, headers, body = self.get(path, **{"Accept-Encoding": "gzip, br"})
                self.assertEqual(status, 200)
                total += len(body)
                if headers.get("Content-Encoding") == "gzip":
                    body = gzip.decompress(body)
                self.assertEqual(body, whole)
                # index.html is asked for on every visit; every other file
                # is kept, its name changing with its content.
                self.assertEqual(headers["Cache-Control"],
                                 "no-cache" if name == "index.html" else
                                 "public, max-age=31536000, immutable")
                self.assertEqual(headers["Access-Control-Allow-Origin"], "*")
                if name.endswith(".wasm"):
                    self.assertEqual(headers["Content-Type"], "application/wasm")
                    self.assertEqual(headers.get("Content-Encoding"), "gzip")
                # Unchanged: the browser keeps its copy.
                status, _, _ = self.get(path, **{"Accept-Encoding": "gzip, br",
                                                 "If-None-Match": headers["ETag"]})
                self.assertEqual(status, 304)
                # A browser that takes no gzip gets the file as it is.
                _, headers, body = self.get(path)
                self.assertEqual((headers.get("Content-Encoding"), body), (None, whole))
        print(f"\nthe site on the wire, gzipped: {total} bytes", file=sys.stderr)
        self.assertLessEqual(total, 400_000)

    def test_every_file_but_the_page_has_its_version_in_its_name(self):
        with open(os.path.join(SITE, "index.html")) as page:
            html = page.read()
        names = site_names(SITE)
        self.assertEqual(sorted(names), ["assets.data", "assets.js", "event-loop.js",
                                         "event-loop.wasm", "favicon.png", "index.html",
                                         "page.css", "page.js"])
        for plain, name in names.items():
            if plain != "index.html":
                with open(os.path.join(SITE, name), "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()[:10]
                self.assertEqual(name, plain.replace(".", f".{digest}.", 1))
                self.assertIn(f'"{name}"', html)
                self.assertNotIn(f'"{plain}"', html)


class Phone(PageTest):
    async def test_the_canvas_fits_and_a_tap_on_left_moves_and_sounds(self):
        await self.as_phone()
        await self.session.first_frame()
        fit = await self.page.evaluate(
            "(() => { const c = document.getElementById('canvas').getBoundingClientRect();"
            " return [document.documentElement.scrollWidth, innerWidth, c.left, c.right,"
            " c.width, c.height]; })()")
        scroll_width, width, left, right, canvas_width, canvas_height = fit
        self.assertLessEqual(scroll_width, width, "the page scrolls sideways")
        self.assertGreaterEqual(left, 0)
        self.assertLessEqual(right, width)
        self.assertAlmostEqual(canvas_width / canvas_height, 4 / 3, delta=0.01)
        button = await self.button("Left")
        self.assertGreaterEqual(min(button[2:]), 44, "too small to tap")
        # A finger on the button and off again, which the browser makes a click.
        await self.page.send("Input.dispatchTouchEvent", type="touchStart",
                             touchPoints=[dict(x=button[0], y=button[1])])
        await asyncio.sleep(0.05)
        await self.page.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        await self.page.wait_for("!window.__isBlue(635, 25)")
        await self.assert_colours([((635, 25), TOP_LEFT), ((130, 25), TOP_RIGHT),
                                   ((145, 25), BACKGROUND), ((625, 25), BACKGROUND)])
        await asyncio.sleep(0.5)
        tap = await self.page.evaluate("window.__tap")
        self.assertEqual(len(tap["onsets"]), 1, tap)
        self.assertEqual(tap["states"], ["suspended", "running"])


class Crisp(PageTest):
    async def test_at_scale_factor_2_the_sprite_has_clean_edges(self):
        await self.page.send("Emulation.setDeviceMetricsOverride", width=800, height=700,
                             deviceScaleFactor=2, mobile=False)
        await self.session.first_frame()
        box = await self.page.evaluate(
            "(() => { const c = document.getElementById('canvas').getBoundingClientRect();"
            " return [c.x, c.y, c.width, c.height]; })()")
        width, height, rgb = await self.page.screenshot(
            dict(x=box[0], y=box[1], width=box[2], height=box[3]))
        self.assertEqual((width, height), (round(box[2] * 2), round(box[3] * 2)))

        def at(x, y):
            i = 3 * (y * width + x)
            return tuple(rgb[i:i + 3])
        # Across the sprite's right edge, its bottom edge, and between its
        # quadrants: every pixel on the screen has the colour of a canvas
        # pixel there, none a blend of two. (The canvas need not start on a
        # whole device pixel, so a canvas pixel may cover rows 1 and 2 of
        # its block rather than 0 and 1.)
        lines = {"right edge": [(x, 25) for x in range(140, 160)],
                 "bottom edge": [(37, y) for y in range(90, 110)],
                 "between quadrants": [(x, 25) for x in range(65, 85)]}
        for name, points in lines.items():
            source = await self.page.pixels(points)
            screen = [at(2 * x + i, 2 * y + j) for x, y in points for i in (0, 1) for j in (0, 1)]
            blended = [seen for seen in screen if not any(near(seen, c, 4) for c in source)]
            self.assertEqual(blended, [], f"{name}: canvas {sorted(set(source))}")
            self.assertGreater(len(set(source)), 1, f"{name} crosses no edge")


class BrowserKeys(PageTest):
    async def test_the_browsers_own_keys_are_left_alone_and_the_arrows_taken(self):
        await self.session.first_frame()
        keys = {"F5": ("F5", "F5", 116, 0), "Ctrl+R": ("r", "KeyR", 82, CTRL),
                "Ctrl+L": ("l", "KeyL", 76, CTRL), "F12": ("F12", "F12", 123, 0),
                "Tab": ("Tab", "Tab", 9, 0), "Ctrl+=": ("=", "Equal", 187, CTRL),
                "Left": ARROWS["left"] + (0,), "Alt+Right": ARROWS["right"] + (ALT,)}
        for name, (key, code, key_code, modifiers) in keys.items():
            with self.subTest(name):
                await self.page.evaluate("window.__keys = []")
                await self.page.key(key, code, key_code, modifiers=modifiers)
                seen = await self.page.wait_for("window.__keys.length && window.__keys")
                cancelled = seen[0][1]
                self.assertEqual(cancelled, name in ("Left", "Alt+Right"), seen)


class Accessible(PageTest):
    async def test_the_canvas_is_named_focusable_and_outlined_and_the_page_described(self):
        # As if the browser's window had the system's focus, which a
        # headless one never has: only then does a focused element show so.
        await self.page.send("Emulation.setFocusEmulationEnabled", enabled=True)
        await self.session.first_frame()
        found = await self.page.evaluate(
            "(() => { const c = document.getElementById('canvas'); c.focus();"
            " const style = getComputedStyle(c);"
            " const meta = document.querySelector('meta[name=description]');"
            " const h1 = document.querySelector('h1');"
            " return [c.getAttribute('aria-label') || '', c.getAttribute('role'), c.tabIndex,"
            " document.activeElement === c, style.outlineStyle, parseFloat(style.outlineWidth),"
            " h1 ? h1.innerText : '', meta ? meta.content : '',"
            " document.querySelector('link[rel=icon]').href]; })()")
        label, role, tab_index, focused, outline, outline_width, heading, description, icon = found
        self.assertIn("arrow keys", label)
        self.assertEqual(role, "application")
        self.assertEqual(tab_index, 0)
        self.assertTrue(focused)
        self.assertNotEqual(outline, "none")
        self.assertGreater(outline_width, 0)
        self.assertEqual(heading, "Event Loop")
        self.assertGreater(len(description), 20)
        icon_bytes = await self.page.evaluate(
            f"fetch({icon!r}).then(r => r.ok ? r.arrayBuffer() : null)"
            ".then(b => b ? Array.from(new Uint8Array(b).slice(0, 8)) : null)")
        self.assertEqual(bytes(icon_bytes or []), b"\x89PNG\r\n\x1a\n", icon)
        names = await self.page.evaluate(
            "Array.from(document.querySelectorAll('#controls button'))"
            ".map(b => b.getAttribute('aria-label'))")
        self.assertEqual(sorted(names), ["Down", "Left", "Right", "Up"])


class HiddenTab(PageTest):
    async def test_keys_that_come_while_the_page_is_hidden_do_not_pile_up(self):
        await self.session.first_frame()
        # Headless Chromium has no tab to switch away from: the page is
        # told it is hidden, as the browser tells a background tab.
        await self.page.evaluate(
            "Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});"
            " document.dispatchEvent(new Event('visibilitychange'))")
        for _ in range(8):
            await self.press("right")
        await self.page.evaluate(
            "Object.defineProperty(document, 'hidden', {configurable: true, get: () => false});"
            " document.dispatchEvent(new Event('visibilitychange'))")
        await self.settle()
        await asyncio.sleep(0.3)
        await self.assert_colours(QUADRANT_CENTRES)
        self.assertEqual((await self.page.evaluate("window.__tap"))["onsets"], [])
        # Back in view, keys work as ever.
        await self.press("right")
        await self.settle()
        await self.assert_colours([((8, 25), BACKGROUND), ((12, 25), TOP_LEFT)])


if __name__ == "__main__":
    unittest.main()
