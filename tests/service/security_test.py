#!/usr/bin/env python3
"""The class service attacked as a pupil with a copy of the class's network
would: a real kvelta-server on 127.0.0.1, clients on other loopback
addresses (127.0.0.2 … are this machine's too), every hole a school has met
tried once. Each attack is refused and leaves the store and the service's
files as they were; teachers' own accounts are made with the service's
console command and logged in over HTTPS.
usage: security_test.py KVELTA_SERVER EXAMPLES_DIR [--pg]"""

import hashlib
import http.client
import json
import os
import pty
import shutil
import socket
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import time

SERVER, EXAMPLES = sys.argv[1], sys.argv[2]
PG = "--pg" in sys.argv
PACKAGE = os.path.join(EXAMPLES, "geography.tst")
PSQL = ["/usr/lib/postgresql/15/bin/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1"]
# Texts of the right answers and the words a review would carry.
KEYS = ["Эльбрус", "Берингов", "b;d;a;c", "2,3,4,1"]
# Fields of a review or a grade, in no reply before the finish.
GRADED = {"right_answer", "review", "score", "grade", "correct"}
TEACHER_PASSWORD = "мел и доска 7"
failures = []


def check(what, condition):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def teacher_command(data, *args, password=None):
    return subprocess.run([SERVER, "teacher", *args, "--data", data],
                          input=(password + "\n").encode() if password is not None else b"",
                          capture_output=True, timeout=60)


def teacher_on_terminal(data, name, first, second):
    """`teacher add` on a terminal: asked twice, nothing echoed."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(SERVER, [SERVER, "teacher", "add", name, "--data", data])
    seen = b""

    def read_until(word):
        nonlocal seen
        while word.encode() not in seen:
            try:
                chunk = os.read(fd, 1024)
            except OSError:
                return
            if not chunk:
                return
            seen += chunk

    read_until("Пароль учителя")
    os.write(fd, (first + "\n").encode())
    read_until("Повторите")
    os.write(fd, (second + "\n").encode())
    read_until("\n\n")  # whatever comes until the end
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), seen.decode(errors="replace")


class Service:
    def __init__(self, data, store=None, extra=()):
        self.data = data
        args = [SERVER, "--package", PACKAGE, "--listen", "127.0.0.1:0", "--data", data,
                "--no-announce", "--print-teacher-token", *extra]
        if store:
            args += ["--store", store]
        self.log = open(os.path.join(data, "stderr.log"), "ab")
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=self.log,
                                     stdin=subprocess.DEVNULL)
        self.info = {}
        while "resumed" not in self.info:
            line = self.proc.stdout.readline().decode()
            if not line:
                raise SystemExit("kvelta-server ended before it listened: " + self.stderr())
            if "=" in line:
                key, value = line.strip().split("=", 1)
                self.info[key] = value
        self.port = int(self.info["port"])
        self.code = self.info["code"]
        self.teacher = self.info["teacher"]
        self.context = ssl.create_default_context(cafile=os.path.join(data, "server-cert.pem"))
        self.context.check_hostname = False  # pinned by the certificate itself
        self.pupil_bodies = []  # everything a pupil's client was sent
        self.pupil_replies = []  # of it, the JSON replies
        self.connections = {}

    def stderr(self):
        with open(os.path.join(self.data, "stderr.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def connect(self, source):
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context,
                                           timeout=30, source_address=(source, 0))
        conn.connect()
        return conn

    def request(self, method, path, body=None, secret=None, raw=None, source="127.0.0.2",
                headers=None, pupil=True):
        """One request on a kept connection from `source` (a new one when the
        service closed the last)."""
        sent = dict(headers or {})
        sent.setdefault("Content-Type", "application/json")
        if secret:
            sent["Authorization"] = "Bearer " + secret
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        for attempt in range(2):
            conn = self.connections.get(source)
            if conn is None:
                conn = self.connections[source] = self.connect(source)
            try:
                conn.request(method, path, body=data, headers=sent)
                response = conn.getresponse()
                payload = response.read()
                break
            except (http.client.HTTPException, OSError):
                conn.close()
                del self.connections[source]
                if attempt:
                    raise
        check("every reply names the protocol's version: %s %s" % (method, path),
              response.getheader("Kvelta-Protocol") == "1")
        if pupil:
            self.pupil_bodies.append(payload)
        if response.getheader("Connection", "").lower() == "close":
            conn.close()
            self.connections.pop(source, None)
        if response.getheader("Content-Type", "").startswith("application/json"):
            reply = json.loads(payload)
            if pupil:
                self.pupil_replies.append(reply)
            return response.status, reply
        return response.status, payload

    def teacher_call(self, action, body=None, secret=None, method="POST", source="127.0.0.9"):
        return self.request(method, "/v1/teacher/" + action, body,
                            self.teacher if secret is None else secret, source=source,
                            pupil=False)

    def join(self, first, last, code=None, source="127.0.0.2"):
        return self.request("POST", "/v1/join", {"code": code or self.code, "first_name": first,
                                                 "last_name": last}, source=source)

    def stop(self):
        for conn in self.connections.values():
            conn.close()
        self.proc.terminate()
        check("stops cleanly", self.proc.wait(timeout=30) == 0)


def snapshot(s, store):
    """The store and the service's files as they stand: a refusal must leave
    them byte for byte."""
    # Read from a copy: the service's own connections stay the file's only ones.
    copy = tempfile.mkdtemp(prefix="kvelta-security-copy-")
    for suffix in ["", "-wal"]:
        path = os.path.join(s.data, "results.sqlite" + suffix)
        if os.path.exists(path):
            shutil.copyfile(path, os.path.join(copy, "results.sqlite" + suffix))
    db = sqlite3.connect(os.path.join(copy, "results.sqlite"))
    rows = [line for line in db.iterdump()]
    db.close()
    shutil.rmtree(copy)
    with open(os.path.join(s.data, "sessions.json")) as f:
        rows.append(f.read())
    if store:
        out = subprocess.run(PSQL + [store, "-At", "-c",
                                     "SELECT (SELECT count(*) FROM attempts) || ' ' || "
                                     "(SELECT count(*) FROM answers)"],
                             capture_output=True, text=True)
        rows.append(out.stdout + out.stderr)
    return rows


def settled(s, store):
    """The snapshot once the sender has copied what it had to the server
    (with PostgreSQL it works behind the pupils' backs)."""
    last = snapshot(s, store)
    if not store:
        return last
    for _ in range(50):
        time.sleep(0.3)
        now = snapshot(s, store)
        if now == last:
            return now
        last = now
    return last


def refused(s, store, what, attack, statuses, errors):
    """Runs `attack` (a function returning (status, reply) or a list of them);
    each must be refused with a listed status and error, and nothing change."""
    before = settled(s, store)
    results = attack()
    if not isinstance(results, list):
        results = [results]
    for status, reply in results:
        error = reply.get("error") if isinstance(reply, dict) else None
        check("%s: refused (%s %s)" % (what, status, reply),
              status in statuses and error in errors
              and bool(isinstance(reply, dict) and reply.get("message")))
    check(what + ": nothing changed", settled(s, store) == before)


def accounts_test(data):
    """Teachers' own accounts: made on the console, 0600 in the service's
    folder; a login over HTTPS gives a session the teacher's requests take."""
    status = teacher_command(data, "add", "ivanova", password=TEACHER_PASSWORD)
    check("a teacher added from standard input: %s" % status.stderr,
          status.returncode == 0)
    code, seen = teacher_on_terminal(data, "petrova", "пароль-один", "пароль-два")
    check("two different passwords on a terminal add nobody: " + seen,
          code == 1 and "не совпадают" in seen and "пароль-один" not in seen)
    code, seen = teacher_on_terminal(data, "petrova", "пароль-один", "пароль-один")
    check("typed twice on a terminal, not echoed: " + seen,
          code == 0 and "пароль-один" not in seen)
    listed = teacher_command(data, "list").stdout.decode().split()
    check("the accounts listed: %s" % listed, listed == ["ivanova", "petrova"])
    path = os.path.join(data, "teachers.json")
    check("the accounts file is the service's alone", os.stat(path).st_mode & 0o777 == 0o600)
    with open(path) as f:
        kept = f.read()
    check("no password in the accounts file",
          TEACHER_PASSWORD not in kept and "пароль-один" not in kept and "$argon2id$" in kept)
    status = teacher_command(data, "add", "ivanova", password="ещё один пароль")
    check("a taken name is refused", status.returncode == 1 and status.stderr)
    with open(path) as f:
        check("and nothing written", f.read() == kept)


def main():
    data = tempfile.mkdtemp(prefix="kvelta-security-test-")
    store = None
    if PG:
        server = open(os.environ["KVELTA_TEST_PG_INFO"]).read().strip()
        db = "kvelta_security_%d" % os.getpid()
        subprocess.run(PSQL + [server, "-c", "CREATE DATABASE " + db], check=True)
        store = server + " dbname=" + db

    accounts_test(data)
    s = Service(data, store, ["--show-right-answers"])
    _, petr = s.join("Пётр", "Иванов")
    _, anna = s.join("Анна", "Петрова", source="127.0.0.3")
    status, _ = s.request("POST", "/v1/answer", {"seq": 0, "question": 1, "answer": 3},
                          petr["secret"])
    check("a pupil answers", status == 200)
    s.request("POST", "/v1/answer", {"seq": 0, "question": 2, "answer": 1}, anna["secret"],
              source="127.0.0.3")

    # Forging a classmate's attempt: joining under a running classmate's
    # name, naming the classmate's attempt, or holding its attempt number.
    refused(s, store, "joining under a classmate's name", lambda: [
        s.join("Пётр", "Иванов", source="127.0.0.4"),
        s.join("  Пётр ", "Иванов ", source="127.0.0.4"),
        s.request("POST", "/v1/join", {"code": s.code, "first_name": "Пётр",
                                       "last_name": "Иванов", "attempt": petr["attempt"]},
                  source="127.0.0.4"),
    ], [409], ["already_joined"])
    refused(s, store, "a classmate's attempt number as the secret", lambda: [
        s.request("GET", "/v1/questions", secret=petr["attempt"], source="127.0.0.3"),
        s.request("POST", "/v1/answer", {"seq": 1, "question": 2, "answer": 1},
                  petr["attempt"], source="127.0.0.3"),
        s.request("POST", "/v1/finish", {}, petr["attempt"], source="127.0.0.3"),
    ], [401], ["bad_secret"])
    status, mine = s.request("POST", "/v1/answer", {"seq": 1, "question": 2, "answer": 1,
                                                    "attempt": petr["attempt"], "right": True,
                                                    "score": 8}, anna["secret"],
                             source="127.0.0.3")
    _, theirs = s.request("GET", "/v1/questions", secret=petr["secret"])
    check("an answer naming a classmate's attempt lands in one's own: %s" % theirs,
          status == 200 and len(theirs["answered"]) == 1)

    # Wrong and replayed secrets.
    refused(s, store, "wrong secrets", lambda: [
        s.request("GET", "/v1/questions", secret="0" * 64),
        s.request("GET", "/v1/questions", secret=petr["secret"][:-1] + "x"),
        s.request("GET", "/v1/questions", secret=petr["secret"] + "00"),
        s.request("GET", "/v1/questions", secret=s.teacher),
        s.request("GET", "/v1/questions", headers={"Authorization": petr["secret"]}),
        s.request("GET", "/v1/pictures/flag_russia.bmp", secret="0" * 64),
    ], [401], ["bad_secret", "no_secret"])
    refused(s, store, "a replayed answer with another answer", lambda:
            s.request("POST", "/v1/answer", {"seq": 0, "question": 1, "answer": 2},
                      petr["secret"]), [409], ["seq_conflict"])
    before = settled(s, store)
    status, reply = s.request("POST", "/v1/answer", {"seq": 0, "question": 1, "answer": 3},
                              petr["secret"])
    check("a replayed answer is acknowledged, not recorded again",
          status == 200 and reply.get("repeated") and settled(s, store) == before)

    # Continuing another's attempt: only with the teacher's consent, once.
    s.teacher_call("allow-continue", {"attempt": anna["attempt"]})
    status, moved = s.join("Анна", "Петрова", source="127.0.0.5")
    check("continued elsewhere with consent", status == 200 and moved.get("continued"))
    refused(s, store, "continuing a continued attempt again", lambda:
            s.join("Анна", "Петрова", source="127.0.0.4"), [409], ["already_joined"])
    refused(s, store, "the secret of the machine left behind", lambda:
            s.request("POST", "/v1/answer", {"seq": 2, "question": 3, "answer": "x"},
                      anna["secret"], source="127.0.0.3"), [401], ["bad_secret"])

    # Planting questions: there is nothing to plant them with.
    planted = {"questions": [{"number": 1, "type": "select_text", "text": "Столица?",
                              "options": [{"number": 1, "text": "Тверь"}]}]}
    refused(s, store, "planting questions", lambda: [
        s.request("POST", "/v1/questions", planted, petr["secret"]),
        s.request("PUT", "/v1/questions", planted, petr["secret"]),
        s.request("POST", "/v1/package", planted, petr["secret"]),
        s.request("POST", "/v1/answer", {"seq": 1, "question": 9, "answer": 1},
                  petr["secret"]),
        s.request("POST", "/v1/answer", {"seq": 1, "question": 1, "answer": 9},
                  petr["secret"]),
        s.request("POST", "/v1/teacher/start", planted, petr["secret"]),
    ], [400, 401, 404, 405], ["bad_method", "not_found", "bad_question", "bad_answer",
                               "bad_teacher_token"])

    # Flooding: oversized and malformed requests, answers beyond their cap.
    huge = b'{"seq": 1, "question": 3, "answer": "' + b"x" * (96 * 1024 * 1024) + b'"}'
    refused(s, store, "oversized requests", lambda: [
        s.request("POST", "/v1/answer", raw=huge, secret=petr["secret"]),
        s.request("POST", "/v1/answer", raw=b" " * (65 * 1024), secret=petr["secret"]),
        s.request("POST", "/v1/join", raw=b'{"code": "' + b"1" * (70 * 1024) + b'"}'),
    ], [413], ["too_large"])
    refused(s, store, "too long an answer or name", lambda: [
        s.request("POST", "/v1/answer", {"seq": 1, "question": 3, "answer": "я" * 1001},
                  petr["secret"]),
        s.join("П" * 51, "Иванов"),
    ], [400], ["bad_answer", "bad_name"])
    malformed = [b"", b"{", b"[1, 2]", b"null", b'"seq"', b"{\"seq\": 1,}", b"\xff\xfe{}",
                 json.dumps({"seq": "1", "question": 3, "answer": "x"}).encode(),
                 json.dumps({"seq": 1.5, "question": 3, "answer": "x"}).encode(),
                 json.dumps({"seq": 2 ** 70, "question": 3, "answer": "x"}).encode(),
                 json.dumps({"seq": -1, "question": 3, "answer": "x"}).encode(),
                 json.dumps({"seq": 1, "question": 3, "answer": {"a": 1}}).encode(),
                 json.dumps({"seq": 1, "question": 3}).encode()]
    refused(s, store, "malformed requests", lambda: [
        s.request("POST", "/v1/answer", raw=body, secret=petr["secret"]) for body in malformed
    ] + [s.request("POST", "/v1/join", raw=b'{"code": "' + s.code.encode() +
                   b'", "first_name": "\xd0", "last_name": "x"}')],
            [400, 409], ["bad_json", "bad_field", "missing_field", "bad_answer", "seq_conflict",
                         "seq_gap", "bad_name"])
    # Bytes that are no HTTP at all, over TLS and without it.
    for garbage in [b"\x00" * 4096, b"GET /v1/info HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
                    b"POST /v1/join HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n"]:
        for tls in (True, False):
            sock = socket.create_connection(("127.0.0.1", s.port), timeout=5)
            try:
                if tls:
                    sock = s.context.wrap_socket(sock)
                sock.sendall(garbage)
                sock.recv(1024)
            except OSError:
                pass
            sock.close()
    status, info = s.request("GET", "/v1/info", source="127.0.0.6")
    check("served after bytes that were no request", status == 200)
    seq = 1
    for i in range(49):  # question 3 already has none; 50 allowed
        status, _ = s.request("POST", "/v1/answer", {"seq": seq, "question": 3,
                                                     "answer": "река %d" % i}, petr["secret"])
        seq += 1
    status, _ = s.request("POST", "/v1/answer", {"seq": seq, "question": 3, "answer": "последний"},
                          petr["secret"])
    seq += 1
    check("fifty answers to one question taken", status == 200)
    refused(s, store, "answers beyond a question's cap", lambda:
            s.request("POST", "/v1/answer", {"seq": seq, "question": 3, "answer": "ещё"},
                      petr["secret"]), [409], ["too_many_answers"])

    # Attempts flooding the class: at most 200.
    for i in range(200 - 2):
        status, _ = s.join("Ученик", "Номер%d" % i, source="127.0.0.7")
        if status != 200:
            check("join %d of the class's 200: %s" % (i, status), False)
            break
    refused(s, store, "an attempt beyond the class's 200", lambda:
            s.join("Лишний", "Ученик", source="127.0.0.7"), [409], ["class_full"])

    # A wrong class code a thousand times from one address: refused all, the
    # right one too once limited, while another address still reaches it.
    def guesses():
        results = [s.request("POST", "/v1/join", {"code": "%06d" % i, "first_name": "Вор",
                                                  "last_name": "Вор"}, source="127.0.0.8")
                   for i in range(1000) if "%06d" % i != s.code]
        results.append(s.join("Вор", "Вор", source="127.0.0.8"))
        return results
    refused(s, store, "a thousand wrong codes", guesses, [403, 429],
            ["wrong_code", "too_many_codes"])
    status, reply = s.join("Лишний", "Ученик", source="127.0.0.10")
    check("another address is not limited by them: %s" % reply,
          status == 409 and reply["error"] == "class_full")

    # Exhausting connections: 32 unfinished handshakes from one address hold
    # its slots only until the handshake's time runs out; others are served.
    held = []
    for _ in range(32):
        sock = socket.socket()
        sock.bind(("127.0.0.11", 0))
        sock.connect(("127.0.0.1", s.port))
        held.append(sock)
    time.sleep(0.3)
    extra = socket.socket()
    extra.bind(("127.0.0.11", 0))
    extra.settimeout(5)
    extra.connect(("127.0.0.1", s.port))
    try:
        closed = extra.recv(1) == b""
    except (ConnectionError, socket.timeout):
        closed = True
    extra.close()
    check("a connection beyond the cap is closed unserved", closed)
    status, _ = s.request("GET", "/v1/info", source="127.0.0.12")
    check("another address is served meanwhile", status == 200)
    time.sleep(11)
    for sock in held:
        sock.close()
    status, _ = s.request("GET", "/v1/info", source="127.0.0.11")
    check("the address is served once the stalled handshakes timed out", status == 200)

    # Reading a right answer before the review: nothing a pupil's client was
    # sent carries one, the page's own files included.
    for path in ["/", "/app.js", "/app.css"]:
        s.request("GET", path)
    status, _ = s.request("GET", "/v2/questions", secret=petr["secret"])
    sent = b"".join(s.pupil_bodies)
    for key in KEYS:
        check("no key before the finish: " + key, key.encode() not in sent)

    def fields(value):
        if isinstance(value, dict):
            return set(value) | set().union(*map(fields, value.values()))
        if isinstance(value, list):
            return set().union(*map(fields, value)) if value else set()
        return set()
    graded = set().union(*map(fields, s.pupil_replies)) & GRADED
    check("no grade or review in a reply before the finish: %s" % graded, not graded)
    refused(s, store, "a version the service does not speak", lambda: [
        s.request("POST", "/v2/join", {"code": s.code, "first_name": "Олег", "last_name": "Ли"}),
        s.request("GET", "/v1/questions", secret=petr["secret"],
                  headers={"Kvelta-Protocol": "2"}),
    ], [400], ["unsupported_version"])

    # The review comes with the finish, and then nothing more is taken.
    status, result = s.request("POST", "/v1/finish", {}, petr["secret"])
    check("the review after the finish", status == 200 and "review" in result)
    refused(s, store, "answers after the finish", lambda:
            s.request("POST", "/v1/answer", {"seq": seq, "question": 4, "answer": ["a"] * 4},
                      petr["secret"]), [409], ["finished"])
    refused(s, store, "joining under a finished classmate's name", lambda:
            s.join("Пётр", "Иванов", source="127.0.0.4"), [409], ["already_finished"])

    # The teacher's requests: without a session, with a wrong, a pupil's or an
    # ended one, and a login's refusals, limited per address.
    refused(s, store, "teacher's requests without a valid session", lambda: [
        s.teacher_call("end-class", secret=""),
        s.teacher_call("end-class", secret="0" * 64),
        s.teacher_call("end-class", secret=petr["secret"]),
        s.teacher_call("class", method="GET", secret=anna["secret"]),
    ], [401], ["no_teacher_token", "bad_teacher_token"])
    status, login = s.teacher_call("login", {"name": "ivanova", "password": TEACHER_PASSWORD},
                                   secret="")
    check("a teacher logs in: %s" % login, status == 200 and len(login.get("session", "")) == 64)
    session = login.get("session", "")
    status, table = s.teacher_call("class", method="GET", secret=session)
    check("the session reads the class", status == 200 and len(table["pupils"]) == 200)
    status, _ = s.teacher_call("logout", secret=session)
    check("logged out", status == 200)
    refused(s, store, "an ended teacher's session", lambda: [
        s.teacher_call("end-class", secret=session),
        s.teacher_call("class", method="GET", secret=session),
    ], [401], ["bad_teacher_token"])
    _, again = s.teacher_call("login", {"name": "petrova", "password": "пароль-один"}, secret="")
    teacher_command(data, "remove", "petrova")
    refused(s, store, "the session of a removed account", lambda:
            s.teacher_call("end-class", secret=again["session"]), [401],
            ["teacher_session_expired"])

    def logins():
        results = [s.teacher_call("login", {"name": name, "password": "неверный %d" % i},
                                  secret="", source="127.0.0.13")
                   for i, name in enumerate(["ivanova", "nobody"] * 5)]
        results.append(s.teacher_call("login", {"name": "ivanova",
                                                "password": TEACHER_PASSWORD},
                                      secret="", source="127.0.0.13"))
        return results
    refused(s, store, "guessing a teacher's password", logins, [401, 429],
            ["bad_login", "too_many_logins"])
    _, wrong = s.teacher_call("login", {"name": "ivanova", "password": "x"}, secret="",
                              source="127.0.0.14")
    _, unknown = s.teacher_call("login", {"name": "nobody", "password": "x"}, secret="",
                                source="127.0.0.14")
    check("a wrong password and an unknown name read the same",
          wrong == unknown and "Неверное имя или пароль" in wrong["message"])

    # A client pinned to another service's certificate refuses this one.
    other = tempfile.mkdtemp(prefix="kvelta-security-other-")
    t = Service(other)
    t.request("GET", "/v1/info", pupil=False)  # serving, so its stop is handled
    t.stop()
    stranger = ssl.create_default_context(cafile=os.path.join(other, "server-cert.pem"))
    stranger.check_hostname = False
    try:
        sock = stranger.wrap_socket(socket.create_connection(("127.0.0.1", s.port)))
        sock.close()
        check("another service's certificate refused", False)
    except ssl.SSLCertVerificationError:
        pass
    curl = ["curl", "-sS", "--cacert", os.path.join(data, "server-cert.pem"), "--resolve",
            "kvelta-server:%d:127.0.0.1" % s.port, "https://kvelta-server:%d/v1/info" % s.port]
    check("curl with this service's pin reads it",
          subprocess.run(curl + ["--pinnedpubkey", s.info["pin"]],
                         capture_output=True).returncode == 0)
    check("curl pinned to another key refuses it",
          subprocess.run(curl + ["--pinnedpubkey", t.info["pin"]],
                         capture_output=True).returncode != 0)
    shutil.rmtree(other)

    s.stop()
    log = s.stderr()
    check("logins and refusals logged: " + log[-2000:],
          "вход учителя: ivanova" in log and "отказ входа учителя: ivanova" in log
          and "отказ too_many_codes" in log)
    for secret in [petr["secret"], anna["secret"], moved["secret"], s.teacher, session,
                   TEACHER_PASSWORD, "неверный 0"]:
        check("no secret in the log", secret not in log)
    if PG:
        subprocess.run(PSQL + [server, "-c", "DROP DATABASE %s WITH (FORCE)" % db])
    if failures:
        print("\n".join(["failed:"] + failures))
        sys.exit(1)
    shutil.rmtree(data)
    print("all checks passed")


main()
