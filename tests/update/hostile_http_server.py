#!/usr/bin/env python3
"""An HTTP server on 127.0.0.1 whose every answer is drawn from a seeded
random stream: any status, lengths that are right, short, long, huge,
negative or garbage, chunked bodies with broken chunks, Content-Range and
Content-Encoding that do not match the body, bodies that are the file, part
of it, random bytes or an HTML page, cuts at any byte, resets, short stalls
and trickles.

    hostile_http_server.py ROOT SEED

Prints the port it listens on as its first line. Bodies of 0 bytes (and
204 and 304 answers) are among the answers. Each request is answered once
and the connection closed.
"""
import os
import random
import socket
import socketserver
import sys
import threading
import time

ROOT = os.path.abspath(sys.argv[1])
RANDOM = random.Random(int(sys.argv[2]))
LOCK = threading.Lock()

STATUSES = [200] * 8 + [204, 206, 203, 300, 301, 302, 304, 400, 404, 416, 500, 503]


def pick(choices):
    with LOCK:
        return RANDOM.choice(choices)


def number(low, high):
    with LOCK:
        return RANDOM.randint(low, high)


def noise(size):
    with LOCK:
        return bytes(RANDOM.getrandbits(8) for _ in range(size))


def served(path):
    from urllib.parse import unquote
    relative = unquote(path.split("?", 1)[0]).lstrip("/")
    file = os.path.normpath(os.path.join(ROOT, relative))
    if file.startswith(ROOT + os.sep) and os.path.isfile(file):
        with open(file, "rb") as f:
            return f.read()
    return None


def body_for(real):
    kinds = ["real", "real", "real", "part", "noise", "html", "longer", "empty"]
    kind = pick(kinds)
    if real is None and kind in ("real", "part", "longer"):
        kind = "noise"
    if kind == "real":
        return real
    if kind == "part":
        return real[: number(0, max(0, len(real) - 1))] if real else b""
    if kind == "longer":
        return real + noise(number(1, 64))
    if kind == "html":
        return b"<html><body><h1>Moved</h1></body></html>"
    if kind == "empty":
        return b""
    return noise(number(0, 4096))


def length_header(size):
    kind = pick(["right"] * 6 + ["short", "long", "huge", "negative", "garbage", "none", "two"])
    if kind == "right":
        return ["Content-Length: %d" % size]
    if kind == "short":
        return ["Content-Length: %d" % max(0, size - number(1, 100))]
    if kind == "long":
        return ["Content-Length: %d" % (size + number(1, 100))]
    if kind == "huge":
        return ["Content-Length: 9223372036854775807"]
    if kind == "negative":
        return ["Content-Length: -%d" % number(1, 1000)]
    if kind == "garbage":
        return ["Content-Length: 12abc"]
    if kind == "two":
        return ["Content-Length: %d" % size, "Content-Length: %d" % (size + 1)]
    return []


def extra_headers(size):
    headers = []
    if pick([False] * 3 + [True]):
        start = pick([0, number(0, size + 10), 9223372036854775806])
        end = pick([size - 1, number(0, size + 10), 9223372036854775807])
        total = pick([size, "*", number(0, size + 10), 9223372036854775807])
        headers.append("Content-Range: bytes %s-%s/%s" % (start, end, total))
    if pick([False] * 5 + [True]):
        headers.append("Content-Encoding: " + pick(["gzip", "deflate", "br", "x-nonsense"]))
    if pick([False, True]):
        headers.append('ETag: "%x"' % number(0, 1 << 30))
    if pick([False] * 4 + [True]):
        headers.append("Last-Modified: " + pick(["Tue, 15 Nov 1994 08:12:31 GMT", "yesterday", ""]))
    return headers


def chunked(body):
    out = b""
    at = 0
    while at < len(body):
        step = number(1, 512)
        piece = body[at:at + step]
        size = len(piece)
        if pick([False] * 15 + [True]):
            size = pick([size + 5, max(0, size - 1), 0x7FFFFFFFFFFFFFFF])
        out += b"%x\r\n" % size + piece + b"\r\n"
        at += step
    if pick([True] * 5 + [False]):
        out += b"0\r\n\r\n"
    return out


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        try:
            line = self.rfile.readline(8192).decode("latin-1")
            while True:
                header = self.rfile.readline(8192)
                if header in (b"\r\n", b"\n", b""):
                    break
            parts = line.split()
            path = parts[1] if len(parts) > 1 else "/"
            self.answer(path)
        except (OSError, ValueError):
            pass

    def answer(self, path):
        real = served(path)
        status = pick(STATUSES)
        if status in (204, 304):
            body = b""
        else:
            body = body_for(real)
        head = ["HTTP/1.1 %d Whatever" % status]
        if status in (301, 302):
            head.append("Location: " + pick([path, "/elsewhere", "http://127.0.0.1:1/x", "ftp://x/y"]))
        encoded = body
        if pick([False] * 4 + [True]):
            head.append("Transfer-Encoding: chunked")
            encoded = chunked(body)
        else:
            head += length_header(len(body))
        head += extra_headers(len(body))
        head.append("Connection: close")
        data = ("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + encoded
        how = pick(["whole"] * 6 + ["cut", "reset", "stall", "trickle"])
        if how == "cut":
            data = data[: number(0, len(data))]
        if how == "reset":
            self.wfile.write(data[: number(0, len(data))])
            self.wfile.flush()
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            return
        if how == "stall":
            self.wfile.write(data[: number(0, len(data))])
            self.wfile.flush()
            time.sleep(number(1, 20) / 10.0)
            return
        if how == "trickle":
            for at in range(0, min(len(data), 64)):
                self.wfile.write(data[at:at + 1])
                self.wfile.flush()
                time.sleep(0.02)
            data = data[64:]
        self.wfile.write(data)
        self.wfile.flush()


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
