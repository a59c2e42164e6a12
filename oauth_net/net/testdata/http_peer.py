#!/usr/bin/env python3
"""A small HTTP(S) server on 127.0.0.1 for the web-fetching tests.

Prints its port on the first line of standard output, then serves until standard input closes.
With --tls CERT KEY it speaks HTTPS with that certificate. With --ready it prints "READY <port>"
instead and serves until it is ended (the tests' Python peers are started that way).

/flood?bytes=N sends N bytes, announced by Content-Length with announce=1, else without length
until it closes the connection, as a server that keeps sending does. /longheader?bytes=N sends one
header line of N bytes, /manyheaders?bytes=N header lines of 1000 bytes up to N, /silent reads the
request and never answers (until the client goes), /http09 answers with a body alone, without a
status line (as before HTTP/1.0).
"""
import base64
import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CREDENTIALS = "Basic " + base64.b64encode(b"anna:geheim").decode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def echo(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        answer = {
            "method": self.command,
            "path": self.path,
            "headers": {name.lower(): value for name, value in self.headers.items()},
            "body": body.decode("latin-1"),
        }
        self.reply(200, json.dumps(answer).encode(), [("Content-Type", "application/json")])

    def query(self):
        return dict(part.split("=", 1) for part in self.path.partition("?")[2].split("&") if "=" in part)

    def flood(self):
        query = self.query()
        left = int(query.get("bytes", "0"))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if query.get("announce") == "1":
            self.send_header("Content-Length", str(left))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.send_blocks(left, b"x" * 65536)

    def send_blocks(self, left, block):
        try:
            while left > 0:
                self.wfile.write(block[:left])
                left -= len(block)
        except OSError:
            pass  # the client stopped reading

    def long_header(self, query):
        self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Long: ")
        self.send_blocks(int(query.get("bytes", "0")), b"a" * 65536)
        self.close_connection = True

    def many_headers(self, query):
        self.wfile.write(b"HTTP/1.1 200 OK\r\n")
        line = b"X-Filler: " + b"f" * 988 + b"\r\n"
        self.send_blocks(int(query.get("bytes", "0")), line * 64)
        self.close_connection = True

    def without_status_line(self):
        # An answer as servers gave it before HTTP/1.0: the body alone.
        self.wfile.write(b"<html>alt</html>\n")
        self.close_connection = True

    def silent(self):
        self.rfile.read()  # until the client closes
        self.close_connection = True

    def route(self):
        path = self.path.split("?")[0]
        if path == "/utf8":
            self.reply(200, "Grüße\r\nzweite Zeile".encode(), [("Content-Type", "text/plain; charset=utf-8")])
        elif path == "/latin1":
            self.reply(200, b"Gr\xfc\xdfe", [("Content-Type", "text/plain")])
        elif path == "/protected":
            if self.headers.get("Authorization") == CREDENTIALS:
                self.reply(200, b"drin")
            else:
                self.reply(401, b"nein", [("WWW-Authenticate", 'Basic realm="kv"')])
        elif path == "/redirect":
            self.reply(302, b"", [("Location", "/utf8")])
        elif path == "/missing":
            self.reply(404, b"weg")
        elif path == "/echo":
            self.echo()
        elif path == "/flood":
            self.flood()
        elif path in ("/longheader", "/manyheaders"):
            (self.long_header if path == "/longheader" else self.many_headers)(self.query())
        elif path == "/silent":
            self.silent()
        elif path == "/http09":
            self.without_status_line()
        else:
            self.reply(500, b"unknown path")

    do_GET = route
    do_HEAD = route
    do_POST = route


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if sys.argv[1:] == ["--ready"]:
        print("READY %d" % server.server_address[1], flush=True)
        server.serve_forever()
        return
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
