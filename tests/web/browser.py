"""The web build in headless Chromium, driven as a user would through the
DevTools protocol: a site of the tests' own (the program with a picture and
a sound made here), served on loopback, keys and mouse moves sent as input
events, the canvas's pixels read back, and the page's sound taken from a tap
on its WebAudio output."""

import asyncio
import base64
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import urllib.request
import wave

import websockets

# The site is served as scripts/web.sh --serve serves it.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "lib"))
import web_server  # noqa: E402

# The published site, the files it is made of under their plain names,
# and the program as another build of it.
SITE = os.environ.get("EVENT_LOOP_WEB_SITE", "")
FILES = os.environ.get("EVENT_LOOP_WEB_FILES", "")
NEXT_PROGRAM = os.environ.get("EVENT_LOOP_WEB_NEXT", "")
FILE_PACKAGER = "/usr/share/emscripten/tools/file_packager.py"
# How the build packs them, with the packager above, and names them.
PACKAGING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "web")
PACK_ASSETS = os.path.join(PACKAGING, "pack-assets.py")
VERSION_SITE = os.path.join(PACKAGING, "version-site.py")
PAGE_FILES = ("index.html", "page.css", "page.js", "favicon.png")
PROGRAM_FILES = ("event-loop.js", "event-loop.wasm")
CHROMIUM = "/usr/bin/chromium"

# The picture: 921 x 900, the size the program's picture has, one solid
# colour per quadrant; the program shrinks it to 150 x 100. The sound: a
# flat block of 0.1 s at 44.1 kHz.
TOP_LEFT = (230, 20, 20)
TOP_RIGHT = (20, 200, 20)
BOTTOM_LEFT = (240, 240, 30)
BOTTOM_RIGHT = (10, 10, 10)
BACKGROUND = (0, 0, 255)
SOUND_LEVEL = 3000
SOUND_FRAMES = 4410

# What runs in the page before anything of its own: a tap on every node
# that plays into the speakers, which finds where each sound starts and
# how loud it is, and a count of animation frames.
PAGE_PROBES = r"""
(() => {
  const tap = { onsets: [], peak: 0, contexts: 0, states: [], quietFor: 1e9 };
  window.__tap = tap;
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode && !this.__isTap) {
      const context = this.context;
      const probe = context.createScriptProcessor(1024, 2, 2);
      probe.__isTap = true;
      probe.onaudioprocess = (event) => {
        const input = event.inputBuffer;
        const left = input.getChannelData(0);
        const right = input.getChannelData(1);
        for (let i = 0; i < left.length; i++) {
          const level = Math.max(Math.abs(left[i]), Math.abs(right[i]));
          tap.peak = Math.max(tap.peak, level);
          if (level > 0.02) {
            // A sound starts after 20 ms of silence, and a whole sound's
            // length (the tests' last 100 ms; their keys come 250 ms apart)
            // after the last start: a gap within a sound is a glitch of a
            // loaded machine's audio, not a new sound.
            const at = event.playbackTime + i / input.sampleRate;
            const last = tap.onsets[tap.onsets.length - 1];
            if (tap.quietFor > 0.02 * input.sampleRate && !(at - last < 0.12)) {
              tap.onsets.push(at);
            }
            tap.quietFor = 0;
          } else {
            tap.quietFor++;
          }
        }
      };
      connect.call(this, probe);
      connect.call(probe, context.destination);
      tap.contexts++;
      tap.states.push(context.state);
      context.addEventListener("statechange", () => tap.states.push(context.state));
    }
    return result;
  };
  // Every key-down, and whether the page cancelled it in the end.
  window.__keys = [];
  window.addEventListener("keydown", (event) => {
    setTimeout(() => window.__keys.push([event.key, event.defaultPrevented]));
  }, true);
  // Every breach of the site's security policy.
  window.__violations = [];
  document.addEventListener("securitypolicyviolation", (event) => {
    window.__violations.push(event.violatedDirective + " " + event.blockedURI);
  });
  // Whether the canvas shows the window's blue at (x, y).
  window.__isBlue = (x, y) => {
    const canvas = document.getElementById("canvas");
    const context = canvas && canvas.getContext("2d");
    const pixel = context && context.getImageData(x, y, 1, 1).data;
    return Boolean(pixel && pixel[2] > 200 && pixel[0] < 40);
  };
  // The animation frames, and the time since navigation of the first in
  // which the canvas shows the window's blue.
  window.__frames = 0;
  const count = () => {
    window.__frames++;
    if (window.__firstFrame === undefined && window.__isBlue(320, 240)) {
      window.__firstFrame = performance.now();
    }
    requestAnimationFrame(count);
  };
  requestAnimationFrame(count);
})();
"""


def make_assets(folder, quadrants=(TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT)):
    """Writes the tests' fenwix.jpg and high.wav into the folder: the
    picture's quadrants in the colours given, from the top left on, row by
    row."""
    w, h = 921, 900
    colour = "rgb({},{},{})".format
    top_left, top_right, bottom_left, bottom_right = quadrants
    subprocess.run(
        ["convert", "-size", f"{w}x{h}", f"xc:{colour(*top_left)}",
         "-fill", colour(*top_right), "-draw", f"rectangle {w // 2},0 {w - 1},{h // 2 - 1}",
         "-fill", colour(*bottom_left), "-draw", f"rectangle 0,{h // 2} {w // 2 - 1},{h - 1}",
         "-fill", colour(*bottom_right), "-draw", f"rectangle {w // 2},{h // 2} {w - 1},{h - 1}",
         "-quality", "95", os.path.join(folder, "fenwix.jpg")],
        check=True)
    with wave.open(os.path.join(folder, "high.wav"), "wb") as sound:
        sound.setnchannels(2)
        sound.setsampwidth(2)
        sound.setframerate(44100)
        sound.writeframes(SOUND_LEVEL.to_bytes(2, "little", signed=True) * 2 * SOUND_FRAMES)


def site_names(folder):
    """The published site's file names, by their plain names (event-loop.js
    for event-loop.1f2e3d4c5b.js)."""
    names = {}
    for name in os.listdir(folder):
        stem, dot, rest = name.partition(".")
        version, _, extension = rest.partition(".")
        names[f"{stem}.{extension}" if extension else name] = name
    return names


def make_site(folder, assets, leave_out=(), program=None):
    """The built page and program (or the other build's), with the files in
    `assets` packed for it and published as the build publishes them; the
    files named in `leave_out` (by their plain names) taken away again, as
    a careless publish would."""
    files = folder + ".files"
    os.mkdir(files)
    for name in PAGE_FILES:
        shutil.copy(os.path.join(FILES, name), files)
    for name in PROGRAM_FILES:
        shutil.copy(os.path.join(program or FILES, name), files)
    subprocess.run(
        ["/usr/bin/python3", PACK_ASSETS, FILE_PACKAGER, files,
         os.path.join(assets, "fenwix.jpg"), os.path.join(assets, "high.wav")],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["/usr/bin/python3", VERSION_SITE, files, folder], check=True)
    names = site_names(folder)
    for name in leave_out:
        os.remove(os.path.join(folder, names[name]))
    return names


class QuietHandler(web_server.Handler):
    """Serves as the project's server does, quietly, counting the requests
    for each path, with the MIME types and the headers a test gives; the
    requests for some paths fail, with no answer, if the test says so, and
    the answers may leave out the header that lets other origins in."""
    requests = None        # path -> count, one dict per server
    types = {}             # extension -> MIME type, over the standard ones
    sent = {}              # header -> value, sent with every answer
    dropped = frozenset()  # paths whose requests get no answer
    other_origins = True   # whether Access-Control-Allow-Origin is sent

    def guess_type(self, path):
        return self.types.get(os.path.splitext(path)[1], super().guess_type(path))

    def do_GET(self):
        self.requests[self.path] = self.requests.get(self.path, 0) + 1
        if self.path in self.dropped:
            self.close_connection = True
            return
        super().do_GET()

    def do_HEAD(self):
        if self.path in self.dropped:
            self.close_connection = True
            return
        super().do_HEAD()

    def end_headers(self):
        for name, value in self.sent.items():
            self.send_header(name, value)
        if self.other_origins:
            super().end_headers()
        else:
            http.server.SimpleHTTPRequestHandler.end_headers(self)

    def log_message(self, *args):
        pass


def serve(folder, types=None, headers=None, dropped=(), other_origins=True):
    """Serves the folder on a free loopback port, with the MIME types given
    for some extensions and the headers given, no answer for the paths
    dropped, and other origins let in or not; returns the server, whose
    `requests` counts the requests for each path."""
    handler = type("Handler", (QuietHandler,), {"requests": {}, "types": types or {},
                                               "sent": headers or {},
                                               "dropped": frozenset(dropped),
                                               "other_origins": other_origins})
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(handler, directory=folder))
    server.requests = handler.requests
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Page:
    """One headless Chromium with one tab, and what its console said."""

    def __init__(self, profile):
        self.profile = profile
        self.browser = None
        self.socket = None
        self.next_id = 0
        self.waiting = {}
        self.problems = []  # console errors, exceptions, failed loads
        self.console = []   # every line written to the console
        self.reader = None
        self.own_tmp = None

    async def start(self):
        # Chromium makes folders of its own in TMPDIR (org.chromium.Chromium.*)
        # and leaves them there: it gets one of its own, which goes when it
        # does. A short one: its socket's path in there must fit in 108
        # bytes, wherever the profile is.
        self.own_tmp = own_tmp = tempfile.mkdtemp(prefix="chr.")
        self.browser = subprocess.Popen(
            [CHROMIUM, "--headless=new", "--no-sandbox", "--no-first-run",
             "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
             "--remote-debugging-port=0", f"--user-data-dir={self.profile}",
             "--window-size=800,700", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, TMPDIR=own_tmp),
            start_new_session=True)  # a process group: the browser and its helpers
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        lines = []
        for _ in range(300):
            if os.path.exists(port_file):
                with open(port_file) as ports:
                    lines = ports.read().split("\n")
                if len(lines) >= 2:
                    break
            if self.browser.poll() is not None:
                raise RuntimeError(f"chromium ended at once (its socket's path, under {own_tmp},"
                                   " must fit in 108 bytes: a shorter TMPDIR helps)")
            await asyncio.sleep(0.05)
        port = int(lines[0])
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as answer:
            targets = json.load(answer)
        url = next(t["webSocketDebuggerUrl"] for t in targets if t["type"] == "page")
        self.socket = await websockets.connect(url, max_size=None)
        self.reader = asyncio.create_task(self.read())
        await self.send("Runtime.enable")
        await self.send("Log.enable")
        await self.send("Page.enable")
        await self.send("Page.addScriptToEvaluateOnNewDocument", source=PAGE_PROBES)

    async def read(self):
        async for text in self.socket:
            message = json.loads(text)
            if "id" in message:
                self.waiting.pop(message["id"]).set_result(message)
                continue
            method, params = message.get("method"), message.get("params", {})
            if method == "Runtime.consoleAPICalled":
                line = " ".join(str(a.get("value", a.get("description"))) for a in params["args"])
                self.console.append(line)
                if params["type"] in ("error", "assert"):
                    self.problems.append("console: " + line)
            elif method == "Runtime.exceptionThrown":
                self.problems.append("exception: " + params["exceptionDetails"].get("text", "")
                                     + " " + str(params["exceptionDetails"].get("exception", {})
                                                 .get("description", "")))
            elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
                self.problems.append("log: " + params["entry"]["text"])

    async def send(self, method, **params):
        self.next_id += 1
        future = asyncio.get_running_loop().create_future()
        self.waiting[self.next_id] = future
        await self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        answer = await asyncio.wait_for(future, 30)
        if "error" in answer:
            raise RuntimeError(f"{method}: {answer['error']}")
        return answer["result"]

    async def evaluate(self, expression):
        result = await self.send("Runtime.evaluate", expression=expression,
                                 returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    async def open(self, url):
        await self.send("Page.navigate", url=url)

    async def pixels(self, points):
        """The canvas's colours at the (x, y) points, as (r, g, b)."""
        found = await self.evaluate(
            "(() => { const c = document.getElementById('canvas').getContext('2d');"
            f" return {json.dumps(points)}.map(([x, y]) =>"
            " Array.from(c.getImageData(x, y, 1, 1).data.slice(0, 3))); })()")
        return [tuple(p) for p in found]

    async def computed_style(self, selector, name):
        """The computed value of a style property of the first element the
        selector finds, read without running a script in the page."""
        await self.send("DOM.enable")
        await self.send("CSS.enable")
        root = (await self.send("DOM.getDocument"))["root"]["nodeId"]
        node = (await self.send("DOM.querySelector", nodeId=root, selector=selector))["nodeId"]
        style = (await self.send("CSS.getComputedStyleForNode", nodeId=node))["computedStyle"]
        return next(p["value"] for p in style if p["name"] == name)

    async def screenshot(self, clip=None):
        """What the browser's window shows (the clip's part of it, in CSS
        pixels, if given): its width and height in device pixels, and its
        pixels as bytes, three to a pixel."""
        options = {"clip": dict(clip, scale=1)} if clip else {}
        shot = await self.send("Page.captureScreenshot", format="png", **options)
        found = subprocess.run(["convert", "png:-", "-depth", "8", "-format", "%w %h\n",
                                "-write", "info:-", "rgb:-"],
                               input=base64.b64decode(shot["data"]), capture_output=True,
                               check=True).stdout
        size, rgb = found.split(b"\n", 1)
        width, height = map(int, size.split())
        return width, height, rgb

    async def wait_for(self, expression, seconds=5):
        """Waits until the expression is true in the page; returns its value."""
        for _ in range(int(seconds / 0.02)):
            try:
                value = await self.evaluate(expression)
            except RuntimeError:
                value = None
            if value:
                return value
            await asyncio.sleep(0.02)
        raise AssertionError(f"not within {seconds} s: {expression}")

    async def key(self, key, code, key_code, modifiers=0, up=True, repeat=False):
        """A key-down (a held key's repeat, if asked), and its key-up unless
        the key is to stay down, as the keyboard sends them."""
        await self.send("Input.dispatchKeyEvent", type="rawKeyDown", key=key, code=code,
                        windowsVirtualKeyCode=key_code, modifiers=modifiers, autoRepeat=repeat)
        if up:
            await self.key_up(key, code, key_code, modifiers)

    async def key_up(self, key, code, key_code, modifiers=0):
        await self.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                        windowsVirtualKeyCode=key_code, modifiers=modifiers)

    async def stop(self):
        if self.socket is not None:
            await self.socket.close()
        if self.reader is not None:
            self.reader.cancel()
        if self.browser is not None:
            try:
                os.killpg(self.browser.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.browser.wait()
        if self.own_tmp is not None:
            shutil.rmtree(self.own_tmp, ignore_errors=True)


ARROWS = {
    "right": ("ArrowRight", "ArrowRight", 39),
    "left": ("ArrowLeft", "ArrowLeft", 37),
    "up": ("ArrowUp", "ArrowUp", 38),
    "down": ("ArrowDown", "ArrowDown", 40),
}
# The DevTools protocol's modifier bits.
ALT, CTRL, META, SHIFT = 1, 2, 4, 8


def near(a, b, tolerance=24):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class Session:
    """The site (the tests' own assets unless given others), its server and
    a browser on it, all in a temporary folder of their own."""

    def __init__(self, write_assets=make_assets, leave_out=(), types=None, headers=None,
                 program=None, dropped=(), other_origins=True):
        self.write_assets = write_assets
        self.leave_out = leave_out
        self.program = program
        self.dropped = dropped  # plain names of the files whose requests fail
        self.other_origins = other_origins
        self.types = types
        self.headers = headers
        self.site = None
        self.names = {}  # the site's file names, by their plain names
        self.folder = None
        self.server = None
        self.page = None
        self.url = None

    async def __aenter__(self):
        self.folder = tempfile.mkdtemp(prefix="event-loop-web.")
        assets = os.path.join(self.folder, "assets")
        site = os.path.join(self.folder, "site")
        os.mkdir(assets)
        os.mkdir(site)
        self.write_assets(assets)
        self.names = make_site(site, assets, self.leave_out, self.program)
        self.site = site
        self.server = serve(site, self.types, self.headers,
                            ["/" + self.names[name] for name in self.dropped], self.other_origins)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.page = Page(os.path.join(self.folder, "profile"))
        await self.page.start()
        return self

    async def __aexit__(self, *exc):
        await self.page.stop()
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.folder, ignore_errors=True)

    async def first_frame(self):
        """Opens the page and waits for the sprite to show at the top left."""
        await self.page.open(self.url)
        await self.page.wait_for("window.__isBlue(200, 200)")
