#!/usr/bin/env python3
"""A small forward proxy on loopback for the tests.

Requests in absolute form (GET http://host:port/path) are forwarded and their answers sent
back; CONNECT host:port is tunnelled as it is. Each request is appended to LOG as one line,
"GET http://..." or "CONNECT host:port". Prints "listening on 127.0.0.1:PORT" when ready.

    forward_proxy.py LOG
"""
import http.server
import select
import socket
import sys
import threading
import urllib.error
import urllib.request

LOCK = threading.Lock()
HOP_BY_HOP = {"connection", "proxy-connection", "keep-alive", "transfer-encoding", "te",
              "trailer", "upgrade", "proxy-authorization", "proxy-authenticate", "host",
              "content-length"}


class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def note(self):
        with LOCK, open(sys.argv[1], "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path}\n")

    def do_GET(self):
        self.note()
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        try:
            with opener.open(urllib.request.Request(self.path, headers=headers), timeout=60) as r:
                status, answer, body = r.status, r.getheaders(), r.read()
        except urllib.error.HTTPError as e:
            status, answer, body = e.code, list(e.headers.items()), e.read()
        except OSError as e:
            status, answer, body = 502, [], str(e).encode()
        self.send_response(status)
        for k, v in answer:
            if k.lower() not in HOP_BY_HOP:
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_CONNECT(self):
        self.note()
        host, port = self.path.rsplit(":", 1)
        try:
            upstream = socket.create_connection((host, int(port)), timeout=60)
        except OSError:
            self.send_error(502)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        ends = [self.connection, upstream]
        try:
            while True:
                ready, _, _ = select.select(ends, [], [], 60)
                if not ready:
                    break
                for end in ready:
                    data = end.recv(65536)
                    if not data:
                        return
                    (upstream if end is self.connection else self.connection).sendall(data)
        finally:
            upstream.close()
            self.close_connection = True


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
    server.daemon_threads = True
    print(f"listening on 127.0.0.1:{server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
