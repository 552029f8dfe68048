#!/usr/bin/env python3
"""Loopback HTTP(S) server for the download tests.

Listens on 127.0.0.1 on a free port, prints the port on its first line and
serves until its standard output is closed (the test ends) or two minutes
pass. With --tls CERT KEY it speaks HTTPS.
"""
import http.server
import os
import ssl
import sys
import threading
import time

LAST_MODIFIED = "Wed, 21 Oct 2015 07:28:00 GMT"  # 1445412480
STEADY_SIZE = 8 << 20
STEADY_SECONDS = 5.5
STEADY_CHUNK = 128 << 10


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=(), last_modified=True):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        if last_modified:
            self.send_header("Last-Modified", LAST_MODIFIED)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def redirect(self, location):
        self.answer(302, b"", [("Location", location)], last_modified=False)

    def stall(self):
        # Headers and a little of the body, then nothing more.
        self.send_response(200)
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.write(b"x" * 100)
        self.wfile.flush()
        time.sleep(30)

    def steady(self):
        self.send_response(200)
        self.send_header("Content-Length", str(STEADY_SIZE))
        self.end_headers()
        chunks = STEADY_SIZE // STEADY_CHUNK
        pause = STEADY_SECONDS / chunks
        for i in range(chunks):
            self.wfile.write(bytes([i & 0xFF]) * STEADY_CHUNK)
            self.wfile.flush()
            time.sleep(pause)

    def do_GET(self):
        routes = {
            "/hello": lambda: self.answer(200, b"hello, world\n"),
            "/ten": lambda: self.answer(200, b"0123456789"),
            "/empty": lambda: self.answer(200, b""),
            "/no-time": lambda: self.answer(200, b"abc", last_modified=False),
            "/missing": lambda: self.answer(404, b"no such file"),
            "/broken": lambda: self.answer(500, b"server error"),
            "/agent": lambda: self.answer(200, self.headers.get("User-Agent", "").encode()),
            "/redirect": lambda: self.redirect("/hello"),
            "/redirect-file": lambda: self.redirect("file:///etc/hostname"),
            "/loop": lambda: self.redirect("/loop"),
            "/stall": self.stall,
            "/steady": self.steady,
        }
        route = routes.get(self.path.split("?")[0])
        if route is None:
            self.answer(404, b"unknown route")
        else:
            route()

    do_HEAD = do_GET


def watch_stdout():
    """Ends the process once the test closes our standard output."""
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        try:
            sys.stdout.write("\n")
            sys.stdout.flush()
        except (BrokenPipeError, OSError):
            break
        time.sleep(0.05)
    os._exit(0)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=watch_stdout, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
