"""The web build's weight and start: the gzipped size of its code (page,
loader, JavaScript and WebAssembly) and of its data (the packed picture and
sound), and the time from navigation to the first frame in headless
Chromium over loopback, each load in a fresh browser (nothing cached).
Run by scripts/web.sh --bench, on the site in build/web."""

import asyncio
import gzip
import os
import statistics
import sys
import tempfile

# The harness is imported from the checkout, which is left as it was.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "web"))
import browser  # noqa: E402

CODE = ["index.html", "page.css", "page.js", "assets.js", "event-loop.js", "event-loop.wasm"]
DATA = ["assets.data"]


def gzipped(site, names):
    published = browser.site_names(site)
    total = 0
    for name in names:
        with open(os.path.join(site, published[name]), "rb") as f:
            total += len(gzip.compress(f.read(), compresslevel=9))
    return total


async def first_frame_ms(url):
    """Milliseconds from navigation start to the first animation frame in
    which the canvas shows the window's blue."""
    with tempfile.TemporaryDirectory() as profile:
        page = browser.Page(profile)
        try:
            await page.start()
            await page.open(url)
            return await page.wait_for("window.__firstFrame", seconds=20)
        finally:
            await page.stop()


async def main(site, loads):
    server = browser.serve(site)
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    try:
        times = [await first_frame_ms(url) for _ in range(loads)]
    finally:
        server.shutdown()
    print(f"code, gzipped: {gzipped(site, CODE) / 1024:.0f} KiB ({', '.join(CODE)})")
    print(f"data, gzipped: {gzipped(site, DATA) / 1024:.0f} KiB ({', '.join(DATA)})")
    print(f"navigation to first frame, {loads} loads: median {statistics.median(times):.0f} ms,"
          f" {min(times):.0f} to {max(times):.0f} ms")


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10))
