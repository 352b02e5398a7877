#!/usr/bin/env python3
"""An HTTP/1.1 file server on 127.0.0.1 that misbehaves on request.

    fault_server.py ROOT CONTROL_DIR

Serves the files under ROOT, with byte ranges, If-Range, a strong ETag and
Last-Modified. Prints the port it listens on as its first line.

Faults are read from CONTROL_DIR/faults.json before every request: an object
that maps a request path ("/a/b.dat") to settings:

    cut_after      int   send this many body bytes of the answer, then close
    cut_times      int   ... for the next N answers only (default: all)
    stall_at       int   send this many body bytes, append "stall PATH N" to
                         CONTROL_DIR/events.log, then hold the rest until the
                         file CONTROL_DIR/release exists (or 120 s passed)
    no_length      bool  no Content-Length: the body ends when the
                         connection closes
    chunked        bool  chunked transfer coding instead of Content-Length
    ignore_range   bool  answer a range request with 200 and the whole file
    no_etag        bool  send no ETag
    no_validators  bool  send neither ETag nor Last-Modified
    status         int   answer with this status and a short body
    rate           int   send at most this many bytes a second

Every request is appended to CONTROL_DIR/requests.log as one line: the
path, the Range header, the If-Range header and the HTTP version asked
for, separated by tabs.
"""
import email.utils
import http.server
import json
import os
import socketserver
import sys
import threading
import time

ROOT = os.path.abspath(sys.argv[1])
CONTROL = os.path.abspath(sys.argv[2])
LOCK = threading.Lock()
ANSWERS = {}  # path -> answers given so far (for cut_times)


def faults_for(path):
    try:
        with open(os.path.join(CONTROL, "faults.json"), encoding="utf-8") as f:
            return json.load(f).get(path, {})
    except (OSError, ValueError):
        return {}


def append(name, line):
    with LOCK:
        with open(os.path.join(CONTROL, name), "a", encoding="utf-8") as f:
            f.write(line + "\n")
            f.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        rng = self.headers.get("Range", "")
        if_range = self.headers.get("If-Range", "")
        append("requests.log", "\t".join((path, rng, if_range, self.request_version)))
        fault = faults_for(path)
        with LOCK:
            answer = ANSWERS.get(path, 0)
            ANSWERS[path] = answer + 1
        if fault.get("status"):
            self.send_simple(int(fault["status"]), b"no")
            return
        from urllib.parse import unquote
        relative = unquote(path).lstrip("/")
        file = os.path.normpath(os.path.join(ROOT, relative))
        if not file.startswith(ROOT + os.sep) or not os.path.isfile(file):
            self.send_simple(404, b"missing")
            return
        st = os.stat(file)
        size = st.st_size
        etag = '"%x-%x-%x"' % (st.st_ino, st.st_size, st.st_mtime_ns)
        modified = email.utils.formatdate(st.st_mtime, usegmt=True)
        start = 0
        if rng.startswith("bytes=") and not fault.get("ignore_range"):
            first = rng[6:].split("-", 1)[0]
            if first.isdigit():
                start = int(first)
            if if_range and if_range not in (etag, modified):
                start = 0  # the file has changed: the whole of it
            if start > size:
                self.send_simple(416, b"range")
                return
        partial = start > 0
        self.send_response(206 if partial else 200)
        self.send_header("Content-Type", "application/octet-stream")
        if not fault.get("no_validators"):
            if not fault.get("no_etag"):
                self.send_header("ETag", etag)
            self.send_header("Last-Modified", modified)
        self.send_header("Accept-Ranges", "bytes")
        if partial:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        chunked = bool(fault.get("chunked"))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif not fault.get("no_length"):
            self.send_header("Content-Length", str(size - start))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

        limit = size - start
        cut_times = fault.get("cut_times")
        if "cut_after" in fault and (cut_times is None or answer < cut_times):
            limit = min(limit, int(fault["cut_after"]))
        stall_at = fault.get("stall_at")
        rate = fault.get("rate")
        sent = 0
        stalled = False
        with open(file, "rb") as f:
            f.seek(start)
            while sent < limit:
                step = min(64 * 1024, limit - sent)
                if rate:
                    step = min(step, max(1, int(rate) // 10))
                if stall_at is not None and not stalled:
                    if sent >= int(stall_at):
                        stalled = True
                        append("events.log", "stall %s %d" % (path, sent))
                        if not self.wait_for_release():
                            return
                        continue
                    step = min(step, int(stall_at) - sent)
                data = f.read(step)
                if not data:
                    break
                try:
                    if chunked:
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
                    else:
                        self.wfile.write(data)
                    self.wfile.flush()
                except OSError:
                    return
                sent += len(data)
                if rate:
                    time.sleep(len(data) / float(rate))
        if chunked and sent == size - start:
            try:
                self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
            except OSError:
                pass

    def wait_for_release(self):
        deadline = time.time() + 120
        while time.time() < deadline:
            if os.path.exists(os.path.join(CONTROL, "release")):
                return True
            time.sleep(0.02)
        return False

    def send_simple(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    # Ends with its parent: standard input closes when the test goes away.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
