"""Web servers as publishers set them up: Debian's nginx and Apache, each
serving a site with its block from docs/web.md, word for word but for
where it listens and the folder it serves, inside the rest of a
configuration like Debian's own. Each runs in a folder of its own, on
loopback, until stopped, by the process it was started as.

scripts/web.sh --test installs Apache's server (apache2-bin, which starts
nothing) and unpacks nginx's package, which, installed, would start a
server on port 80 (EVENT_LOOP_NGINX names the nginx)."""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

NGINX = os.environ.get("EVENT_LOOP_NGINX", "")
APACHE = "/usr/sbin/apache2"
APACHE_MODULES = "/usr/lib/apache2/modules"
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "web.md")


def docs_block(language):
    """The one block of that language (```nginx) in docs/web.md."""
    with open(DOCS) as doc:
        blocks = re.findall(rf"^```{language}\n(.*?)^```$", doc.read(), re.M | re.S)
    if len(blocks) != 1:
        raise AssertionError(f"docs/web.md has {len(blocks)} {language} blocks, not one")
    return blocks[0]


def replace_once(text, line, ours, what):
    if text.count(line) != 1:
        raise AssertionError(f"the docs' {what} block has no line {line.strip()!r}")
    return text.replace(line, ours)


class Host:
    """A server serving the folder given, at `url`, until stopped."""

    program = ""

    @staticmethod
    def workspace():
        """A temporary folder for the site to serve: one the server's
        workers can reach."""
        return tempfile.TemporaryDirectory()

    def __init__(self, site):
        if not os.access(self.program, os.X_OK):
            raise AssertionError(f"no {self.program or 'nginx'}: bash scripts/web.sh --test"
                                 " installs the web servers")
        self.site = site
        self.folder = tempfile.mkdtemp(prefix="event-loop-host.")
        self.process = None
        self.log = None
        self.url = None

    def start(self):
        """Starts the server and waits for it to take connections; a server
        that does not is stopped, its folder gone, and says why."""
        try:
            self.url = self.started()
        except BaseException:
            self.stop()
            raise
        return self

    def started(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        command = self.configure(port)
        self.log = open(os.path.join(self.folder, "server.log"), "w+")
        self.process = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        deadline = time.monotonic() + 10
        while True:
            if self.process.poll() is not None:
                self.log.seek(0)
                raise AssertionError(f"{self.program} ended at once: {self.log.read()}")
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return f"http://127.0.0.1:{port}/"
            except OSError:
                if time.monotonic() > deadline:
                    raise AssertionError(f"{self.program} took no connection within 10 s")
                time.sleep(0.05)

    def stop(self):
        if self.process is not None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
            self.process = None
        if self.log is not None:
            self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Nginx(Host):
    program = NGINX

    def configure(self, port):
        block = docs_block("nginx")
        block = replace_once(block, "    listen 80;\n", f"    listen 127.0.0.1:{port};\n", "nginx")
        block = replace_once(block, "    root /var/www/event-loop;\n", f"    root {self.site};\n",
                             "nginx")
        temp = "".join(f"    {name}_temp_path {self.folder}/{name};\n"
                       for name in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        # As Debian's nginx.conf has it, less what a test has no use for;
        # as root, the workers read the test's private folders as root.
        config = os.path.join(self.folder, "nginx.conf")
        with open(config, "w") as out:
            out.write(("user root;\n" if os.geteuid() == 0 else "")
                      + "daemon off;\nworker_processes 2;\n"
                      f"pid {self.folder}/nginx.pid;\nerror_log stderr;\n"
                      "events { worker_connections 768; }\n"
                      "http {\n    sendfile on;\n    tcp_nopush on;\n"
                      "    types_hash_max_size 2048;\n"
                      "    default_type application/octet-stream;\n"
                      "    access_log off;\n    gzip on;\n" + temp + block + "}\n")
        return [NGINX, "-p", self.folder, "-c", config, "-e", "stderr"]


class Apache(Host):
    program = APACHE
    MODULES = ("mpm_event", "authz_core", "mime", "dir", "filter", "deflate",
               "headers")

    @staticmethod
    def workspace():
        # Apache serves no page as root: its children are then nobody, who
        # must reach the site: in TMPDIR where every folder above it lets
        # others through, in /tmp otherwise.
        where = tempfile.gettempdir()
        if os.geteuid() == 0:
            folder = os.path.realpath(where)
            while folder != "/":
                if not os.stat(folder).st_mode & 0o001:
                    where = "/tmp"
                    break
                folder = os.path.dirname(folder)
        return tempfile.TemporaryDirectory(dir=where)

    def configure(self, port):
        if os.geteuid() == 0:
            os.chmod(os.path.dirname(self.site), 0o755)
        config = os.path.join(self.folder, "apache2.conf")
        with open(config, "w") as out:
            out.write(f"ServerRoot {self.folder}\nServerName localhost\n"
                      f"Listen 127.0.0.1:{port}\nPidFile {self.folder}/apache2.pid\n"
                      f"Mutex file:{self.folder} default\nErrorLog /dev/stderr\n"
                      + "".join(f"LoadModule {name}_module {APACHE_MODULES}/mod_{name}.so\n"
                                for name in self.MODULES)
                      + ("User nobody\nGroup nogroup\n" if os.geteuid() == 0 else "")
                      + "TypesConfig /etc/mime.types\nDirectoryIndex index.html\n"
                      f"<VirtualHost 127.0.0.1:{port}>\n    DocumentRoot {self.site}\n"
                      f"    <Directory {self.site}>\n        Require all granted\n"
                      "    </Directory>\n" + docs_block("apache") + "</VirtualHost>\n")
        return [APACHE, "-f", config, "-DFOREGROUND"]
