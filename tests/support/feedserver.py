#!/usr/bin/env python3
"""Feed server for the tests: serves documents from a folder over HTTP or
HTTPS on 127.0.0.1, with routes that misbehave on purpose. Prints
"PORT <n>" once it listens. It stops by itself after --lifetime seconds or
--max-requests requests, whichever comes first.

Routes (NAME is a file in --root):
  /file/NAME            200 with the file
  /status/CODE/NAME     status CODE with the file as body (3xx: Location /file/NAME)
  /flaky/N/NAME         503 for the first N requests of this path, then 200
  /slow/MS/NAME         waits MS milliseconds, then 200 with an ETag (never 304)
  /silent               reads the request and never answers
  /stall                sends the headers, then nothing
  /endless              200 without a length, and a body without end
  /trickle/MS           200 without a length, one byte every MS milliseconds
  /redirect/N/CODE/NAME N redirects with status CODE, then /file/NAME
  /goto/CODE?to=URL     status CODE with Location URL (&pad=N: URL and N more "a"s)
  /cond/MODE/NAME       NAME with an ETag (MODE etag), a Last-Modified (date) or
                        both (both); 304 when the request's validators match
  /gzip/NAME            NAME gzip-compressed, whatever the client accepts
  /gzipbomb/MB          MB MiB of blanks, gzip-compressed
  /gziplie/NAME         NAME as it is, with a Content-Encoding of gzip
  /retry/CODE/S/NAME    status CODE with Retry-After S seconds (S "date": an
                        HTTP date an hour ahead); NAME as body
  /charset/CS/NAME      NAME with Content-Type charset CS
  /whoami               a feed whose item titles are the request's
                        User-Agent and Accept-Encoding
  /stats?path=P         "requests bodies most-at-once" for path P (most-at-once:
                        for /slow paths of this server, the most answered together)

With --tls DIR the server speaks HTTPS with DIR/server.pem; DIR/ca.pem, the
authority that signed it (for IP:127.0.0.1 only), is made with the openssl
command if missing. With --full-backlog nothing is served: the port's
accept queue is kept full, so that new connections are never completed.
"""
import argparse
import email.utils
import gzip
import hashlib
import http.server
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


def make_certificates(folder):
    if os.path.exists(os.path.join(folder, "ca.pem")):
        return
    os.makedirs(folder, exist_ok=True)

    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Quillane Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    counts = {}
    requests = {}
    bodies = {}
    slow_now = 0
    slow_most = 0
    lock = threading.Lock()
    stop = threading.Event()

    def log_message(self, *args):
        pass

    def body_of(self, name):
        path = os.path.join(self.root, os.path.basename(name))
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return b"<html><body>no such file</body></html>"

    def send(self, code, body, extra=(), kind=None):
        self.send_response(code)
        if kind is None:
            kind = "text/html" if body.lstrip().startswith(b"<html") else "application/rss+xml"
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(body)

    def endless(self, chunk, pause):
        self.send_response(200)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            while not self.stop.is_set():
                self.wfile.write(chunk)
                self.wfile.flush()
                if pause:
                    time.sleep(pause)
        except OSError:
            pass

    def count_body(self, path):
        with self.lock:
            self.bodies[path] = self.bodies.get(path, 0) + 1

    def conditional(self, mode, name):
        path = os.path.join(self.root, os.path.basename(name))
        body = self.body_of(name)
        tag = '"' + hashlib.sha1(body).hexdigest()[:16] + '"'
        try:
            stamp = int(os.path.getmtime(path))
        except OSError:
            stamp = 0
        modified = email.utils.formatdate(stamp, usegmt=True)
        extra = []
        if mode in ("etag", "both"):
            extra.append(("ETag", tag))
        if mode in ("date", "both"):
            extra.append(("Last-Modified", modified))
        match = self.headers.get("If-None-Match")
        since = self.headers.get("If-Modified-Since")
        fresh = False
        if match is not None and mode != "date":
            fresh = match == tag
        elif since is not None and mode != "etag":
            try:
                fresh = email.utils.parsedate_to_datetime(since).timestamp() >= stamp
            except (TypeError, ValueError):
                fresh = False
        if fresh:
            self.send_response(304)
            for key, value in extra:
                self.send_header(key, value)
            self.send_header("Connection", "close")
            self.end_headers()
        else:
            self.count_body(self.path.split("?")[0])
            self.send(200, body, extra)

    def do_GET(self):
        plain = self.path.split("?")[0]
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        with self.lock:
            self.requests[plain] = self.requests.get(plain, 0) + 1
        parts = plain.strip("/").split("/")
        route = parts[0]
        if route == "stats":
            wanted = query.get("path", [""])[0]
            with self.lock:
                text = "%d %d %d" % (self.requests.get(wanted, 0), self.bodies.get(wanted, 0),
                                     self.slow_most)
            self.send(200, text.encode(), kind="text/plain")
        elif route == "redirect" and len(parts) == 4:
            hops = int(parts[1])
            if hops == 0:
                self.send(200, self.body_of(parts[3]))
            else:
                target = "/redirect/%d/%s/%s" % (hops - 1, parts[2], parts[3])
                self.send(int(parts[2]), b"<html><body>moved</body></html>", [("Location", target)])
        elif route == "goto" and len(parts) == 2:
            pad = "a" * int(query.get("pad", ["0"])[0])
            self.send(int(parts[1]), b"<html><body>moved</body></html>",
                      [("Location", query.get("to", [""])[0] + pad)])
        elif route == "cond" and len(parts) == 3:
            self.conditional(parts[1], parts[2])
        elif route == "gzip" and len(parts) == 2:
            self.send(200, gzip.compress(self.body_of(parts[1])), [("Content-Encoding", "gzip")])
        elif route == "gziplie" and len(parts) == 2:
            self.send(200, self.body_of(parts[1]), [("Content-Encoding", "gzip")])
        elif route == "gzipbomb" and len(parts) == 2:
            bomb = gzip.compress(b"<rss>" + b" " * (int(parts[1]) << 20))
            self.send(200, bomb, [("Content-Encoding", "gzip")], kind="application/rss+xml")
        elif route == "retry" and len(parts) == 4:
            wait = parts[2]
            if wait == "date":
                wait = email.utils.formatdate(time.time() + 3600, usegmt=True)
            self.send(int(parts[1]), self.body_of(parts[3]), [("Retry-After", wait)])
        elif route == "charset" and len(parts) == 3:
            self.send(200, self.body_of(parts[2]),
                      kind="application/rss+xml; charset=" + parts[1])
        elif route == "whoami":
            def item(text):
                text = text.replace("&", "&amp;").replace("<", "&lt;")
                return "<item><title>%s</title><link>urn:%s</link></item>" % (text, text)
            body = ("<rss><channel>" + item(self.headers.get("User-Agent", "")) +
                    item(self.headers.get("Accept-Encoding", "")) + "</channel></rss>")
            self.send(200, body.encode())
        elif route == "file" and len(parts) == 2:
            self.send(200, self.body_of(parts[1]))
        elif route == "status" and len(parts) == 3:
            code = int(parts[1])
            extra = [("Location", "/file/" + parts[2])] if 300 <= code < 400 else []
            self.send(code, self.body_of(parts[2]), extra)
        elif route == "flaky" and len(parts) == 3:
            with self.lock:
                seen = self.counts.get(self.path, 0)
                self.counts[self.path] = seen + 1
            if seen < int(parts[1]):
                self.send(503, b"<html><body>try later</body></html>")
            else:
                self.send(200, self.body_of(parts[2]))
        elif route == "slow" and len(parts) == 3:
            with self.lock:
                Handler.slow_now += 1
                Handler.slow_most = max(Handler.slow_most, Handler.slow_now)
            time.sleep(int(parts[1]) / 1000.0)
            with self.lock:
                Handler.slow_now -= 1
            body = self.body_of(parts[2])
            self.send(200, body, [("ETag", '"' + hashlib.sha1(body).hexdigest()[:16] + '"')])
        elif route == "silent":
            self.stop.wait()
        elif route == "stall":
            self.send_response(200)
            self.send_header("Content-Type", "application/rss+xml")
            self.end_headers()
            self.wfile.flush()
            self.stop.wait()
        elif route == "endless":
            self.endless(b"<rss>" + b"x" * 65536, 0)
        elif route == "trickle" and len(parts) == 2:
            self.endless(b"x", int(parts[1]) / 1000.0)
        else:
            self.send(404, b"<html><body>not found</body></html>")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    requests_left = 0

    def process_request(self, request, client_address):
        self.requests_left -= 1
        if self.requests_left < 0:
            request.close()
            return
        super().process_request(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=".")
    parser.add_argument("--tls")
    parser.add_argument("--lifetime", type=float, default=120)
    parser.add_argument("--max-requests", type=int, default=500)
    parser.add_argument("--full-backlog", action="store_true")
    args = parser.parse_args()

    # Whatever happens, the process ends.
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()

    if args.full_backlog:
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        port = listener.getsockname()[1]
        fillers = []
        for _ in range(3):
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", port))
            fillers.append(s)
        time.sleep(0.2)
        print("PORT %d" % port, flush=True)
        time.sleep(args.lifetime + 1)
        return

    Handler.root = args.root
    server = Server(("127.0.0.1", 0), Handler)
    server.requests_left = args.max_requests
    if args.tls:
        make_certificates(args.tls)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(args.tls, "server.pem"),
                                os.path.join(args.tls, "server.key"))
        # The handshake runs in the request's own thread, so a client that
        # never completes it holds up nobody else.
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    finally:
        Handler.stop.set()


if __name__ == "__main__":
    sys.exit(main())
