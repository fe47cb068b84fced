#!/usr/bin/env python3
"""Other processes read the running service's embedded store while the class
joins and answers: Python's sqlite3 (read-write and read-only opens, each
closed again, the last of them the file's last reader) and the teacher's
report (`kvelta-tool report --store`). No reader may break the service's
writes, and the store ends with every pupil and every answer.
usage: store_reader_test.py KVELTA_SERVER KVELTA_TOOL EXAMPLES_DIR"""

import http.client
import json
import os
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import time

SERVER, TOOL, EXAMPLES = sys.argv[1], sys.argv[2], sys.argv[3]
PACKAGE = os.path.join(EXAMPLES, "geography.tst")
PUPILS = 12
failures = []


def check(what, condition):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


class Service:
    def __init__(self, data):
        self.data = data
        self.log = open(os.path.join(data, "stderr.log"), "ab")
        self.proc = subprocess.Popen(
            [SERVER, "--package", PACKAGE, "--listen", "127.0.0.1:0", "--data", data,
             "--no-announce", "--print-teacher-token"],
            stdout=subprocess.PIPE, stderr=self.log, stdin=subprocess.DEVNULL)
        self.info = {}
        while "resumed" not in self.info:
            line = self.proc.stdout.readline().decode()
            if not line:
                raise SystemExit("kvelta-server ended before it listened: " + self.stderr())
            if "=" in line:
                key, value = line.strip().split("=", 1)
                self.info[key] = value
        self.context = ssl.create_default_context(cafile=os.path.join(data, "server-cert.pem"))
        self.context.check_hostname = False

    def stderr(self):
        with open(os.path.join(self.data, "stderr.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def request(self, path, body, secret):
        conn = http.client.HTTPSConnection("127.0.0.1", int(self.info["port"]),
                                           context=self.context, timeout=60)
        conn.request("POST", path, body=json.dumps(body).encode(),
                     headers={"Content-Type": "application/json",
                              "Authorization": "Bearer " + secret} if secret else
                     {"Content-Type": "application/json"})
        response = conn.getresponse()
        payload = response.read()
        conn.close()
        try:
            return response.status, json.loads(payload)
        except ValueError:
            return response.status, payload

    def stop(self):
        self.proc.terminate()
        check("stops cleanly", self.proc.wait(timeout=30) == 0)


def read_rw(store):
    db = sqlite3.connect(store, timeout=30)
    seen = db.execute("SELECT count(*) FROM attempts").fetchone()[0]
    db.close()
    return seen


def read_ro(store):
    db = sqlite3.connect("file:" + store + "?mode=ro", uri=True, timeout=30)
    seen = db.execute("SELECT count(*) FROM attempts").fetchone()[0]
    db.close()
    return seen


def read_report(store):
    out = store + ".html"
    done = subprocess.run([TOOL, "report", "--store", store, "-o", out], capture_output=True,
                          timeout=120)
    check("report while the service runs: " + done.stderr.decode(errors="replace"),
          done.returncode == 0 and os.path.getsize(out) > 0)
    return None


def after_reader(store, reader, joined, what):
    """The reader saw every commit so far, and closing it left the service's
    log and index in place (a reader that takes itself for the last one
    deletes them under the running writer)."""
    seen = reader(store)
    check("%s: %s saw %s of %d pupils" % (what, reader.__name__, seen, joined),
          seen is None or seen == joined)
    check("%s: the log and its index stay after %s" % (what, reader.__name__),
          os.path.exists(store + "-wal") and os.path.exists(store + "-shm"))


def main():
    with tempfile.TemporaryDirectory() as data:
        store = os.path.join(data, "results.sqlite")
        s = Service(data)
        readers = [read_rw, read_ro, read_report]
        secrets = []
        try:
            # Each reader opens, reads and closes between two writes, so the
            # one to close last is always a reader, never the service.
            # The service's second connection (its checkpoints) opens only
            # after a commit or two; the readers must meet it as well.
            for i in range(PUPILS):
                status, reply = s.request("/v1/join", {"code": s.info["code"],
                                                       "first_name": "Ученик",
                                                       "last_name": "Номер%d" % i}, None)
                check("join %d after a reader (%s): %s" % (i, readers[i % 3].__name__, reply),
                      status == 200)
                if status == 200:
                    secrets.append(reply["secret"])
                after_reader(store, readers[i % 3], len(secrets), "join %d" % i)
                if i == 1:
                    time.sleep(1.5)
            status, _ = s.request("/v1/teacher/start", {}, s.info["teacher"])
            check("the test starts", status == 200)
            for i, secret in enumerate(secrets):
                status, reply = s.request("/v1/answer", {"seq": 0, "question": 1, "answer": 1},
                                          secret)
                check("answer %d after a reader: %s" % (i, reply), status == 200)
                after_reader(store, readers[i % 3], len(secrets), "answer %d" % i)
        finally:
            s.stop()
        check("no store error in the service's log: " + s.stderr(),
              "disk I/O" not in s.stderr() and "Ошибка базы" not in s.stderr())
        db = sqlite3.connect(store)
        attempts = db.execute("SELECT count(*) FROM attempts").fetchone()[0]
        answers = db.execute("SELECT count(*) FROM answers").fetchone()[0]
        db.close()
        check("every pupil is in the store: %d" % attempts, attempts == PUPILS)
        check("every answer is in the store: %d" % answers, answers == PUPILS)
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("ok")


main()
