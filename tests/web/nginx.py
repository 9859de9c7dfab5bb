"""Debian's nginx serving a site with the block docs/web.md gives
publishers, word for word but for its `listen` and its `root`, inside an
http block like Debian's own nginx.conf. scripts/web.sh --test unpacks the
package (EVENT_LOOP_NGINX names its nginx); the server runs in a folder of
its own, on loopback, and is stopped by the process it was started as."""

import os
import re
import signal
import socket
import subprocess
import tempfile
import time

NGINX = os.environ.get("EVENT_LOOP_NGINX", "")
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "web.md")


def docs_block(language):
    """The one block of that language (```nginx) in docs/web.md."""
    with open(DOCS) as doc:
        blocks = re.findall(rf"^```{language}\n(.*?)^```$", doc.read(), re.M | re.S)
    if len(blocks) != 1:
        raise AssertionError(f"docs/web.md has {len(blocks)} {language} blocks, not one")
    return blocks[0]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Nginx:
    """nginx serving the folder given, at `url`, until stopped."""

    def __init__(self, site):
        if not os.access(NGINX, os.X_OK):
            raise AssertionError(f"no nginx at {NGINX!r}: bash scripts/web.sh --test unpacks"
                                 " Debian's nginx and names it")
        self.site = site
        self.folder = tempfile.mkdtemp(prefix="event-loop-nginx.")
        self.process = None
        self.url = None

    def start(self):
        port = free_port()
        block = docs_block("nginx")
        for line, ours in (("    listen 80;\n", f"    listen 127.0.0.1:{port};\n"),
                           ("    root /var/www/event-loop;\n", f"    root {self.site};\n")):
            if block.count(line) != 1:
                raise AssertionError(f"the docs' nginx block has no line {line.strip()!r}")
            block = block.replace(line, ours)
        temp = {name: os.path.join(self.folder, name)
                for name in ("body", "proxy", "fastcgi", "uwsgi", "scgi")}
        # As Debian's nginx.conf has it, less what a test has no use for;
        # as root, the workers read the test's private folders as root.
        config = os.path.join(self.folder, "nginx.conf")
        with open(config, "w") as out:
            out.write(
                ("user root;\n" if os.geteuid() == 0 else "")
                + "daemon off;\nworker_processes 2;\n"
                f"pid {self.folder}/nginx.pid;\nerror_log stderr;\n"
                "events { worker_connections 768; }\n"
                "http {\n"
                "    sendfile on;\n    tcp_nopush on;\n    types_hash_max_size 2048;\n"
                "    default_type application/octet-stream;\n"
                "    access_log off;\n    gzip on;\n"
                f"    client_body_temp_path {temp['body']};\n"
                f"    proxy_temp_path {temp['proxy']};\n"
                f"    fastcgi_temp_path {temp['fastcgi']};\n"
                f"    uwsgi_temp_path {temp['uwsgi']};\n"
                f"    scgi_temp_path {temp['scgi']};\n"
                + block + "}\n")
        self.log = open(os.path.join(self.folder, "error.log"), "w+")
        self.process = subprocess.Popen(
            [NGINX, "-p", self.folder, "-c", config, "-e", "stderr"],
            stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 10
        while True:
            if self.process.poll() is not None:
                self.log.seek(0)
                raise AssertionError(f"nginx ended at once: {self.log.read()}")
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise AssertionError("nginx did not take connections within 10 s")
                time.sleep(0.05)
        self.url = f"http://127.0.0.1:{port}/"
        return self

    def stop(self):
        if self.process is not None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
            self.process = None
        self.log.close()
        subprocess.run(["rm", "-rf", self.folder], check=True)
