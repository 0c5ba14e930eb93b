#!/usr/bin/python3
"""A webhook receiver on 127.0.0.1 that records every request.

Each request lands in the folder as NNNN.body (the body as received) and
NNNN.head (method and path on the first line, then the headers); NNNN.done
is written last. The path chooses the answer:
  /status/NNN  answers NNN;  /redirect  answers 302 to elsewhere;
  /silent      never answers;  anything else  200.
A file "ready" says it listens.

  http_receiver.py PORT FOLDER
"""
import http.server
import os
import sys
import threading

port, folder = int(sys.argv[1]), sys.argv[2]
count = 0
lock = threading.Lock()


def write(name, data):
    path = os.path.join(folder, name)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.rename(path + ".tmp", path)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        global count
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with lock:
            count += 1
            stem = "%04d" % count
        head = "%s %s\n" % (self.command, self.path) + "".join("%s: %s\n" % h for h in self.headers.items())
        write(stem + ".body", body)
        write(stem + ".head", head.encode("utf-8", "surrogateescape"))
        write(stem + ".done", b"")
        if self.path == "/silent":
            threading.Event().wait()
        if self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:9/elsewhere")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status = int(self.path[len("/status/"):]) if self.path.startswith("/status/") else 200
        answer = b"answer for %d\nsecond line\n" % status
        self.send_response(status)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
server.daemon_threads = True
write("ready", b"")
server.serve_forever()
