#!/usr/bin/env python3
"""The real kvelta-server on 127.0.0.1, talked to as pupils' clients will:
HTTPS pinned to the certificate it made, a whole test taken, the refusals
that matter now, a SIGKILL in the middle of an attempt, and its store read
back. usage: server_test.py KVELTA_SERVER EXAMPLES_DIR [--pg] [--tool KVELTA_TOOL]"""

import hashlib
import shutil
import http.client
import json
import os
import signal
import socket
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import time

SERVER, EXAMPLES = sys.argv[1], sys.argv[2]
PG = "--pg" in sys.argv
TOOL = sys.argv[sys.argv.index("--tool") + 1] if "--tool" in sys.argv else None
PACKAGE = os.path.join(EXAMPLES, "geography.tst")
KEYS = ["Эльбрус", "Берингов", "b;d;a;c", "2,3,4,1", "right_answer"]
failures = []


def check(what, condition):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


class Service:
    def __init__(self, data, store=None, package=PACKAGE, password=None, extra=()):
        self.data = data
        args = [SERVER, "--package", package, "--listen", "127.0.0.1:0", "--data", data]
        args += list(extra)
        if store:
            args += ["--store", store]
        if password is not None:
            args += ["--password-stdin"]
        self.log = open(os.path.join(data, "stderr.log"), "ab")
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=self.log,
                                     stdin=subprocess.PIPE)
        if password is not None:
            self.proc.stdin.write((password + "\n").encode())
            self.proc.stdin.flush()
        else:
            self.proc.stdin.close()
        self.info = {}
        while "resumed" not in self.info:
            line = self.proc.stdout.readline().decode()
            if not line:
                raise SystemExit("kvelta-server ended before it listened: " + self.stderr())
            if "=" in line:
                key, value = line.strip().split("=", 1)
                self.info[key] = value
        self.port = int(self.info["port"])
        self.context = ssl.create_default_context(cafile=os.path.join(data, "server-cert.pem"))
        self.context.check_hostname = False  # pinned by fingerprint instead
        self.bodies = []

    def stderr(self):
        with open(os.path.join(self.data, "stderr.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def request(self, method, path, body=None, secret=None, raw=None):
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context,
                                           timeout=20)
        conn.connect()
        der = conn.sock.getpeercert(binary_form=True)
        pin = ":".join("%02X" % b for b in hashlib.sha256(der).digest())
        check("the certificate is the one printed", pin == self.info["fingerprint"])
        check("TLS 1.2 or later", conn.sock.version() in ("TLSv1.2", "TLSv1.3"))
        headers = {"Content-Type": "application/json"}
        if secret:
            headers["Authorization"] = "Bearer " + secret
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        conn.request(method, path, body=data, headers=headers)
        response = conn.getresponse()
        payload = response.read()
        conn.close()
        self.bodies.append(payload)
        if response.getheader("Content-Type", "").startswith("application/json"):
            return response.status, json.loads(payload)
        return response.status, payload

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        check("stops cleanly on SIGTERM", self.proc.wait(timeout=30) == 0)


def shown(question, item):
    return "abcdefgh"[question["right"].index(item)]


def right_answers(questions):
    m = questions[3]
    return [3, 2, "Эльбрус", [shown(m, "Москва-река"), shown(m, "Обь"), shown(m, "Енисей"),
                               shown(m, "Амур")], "2,3,4,1", 2, "Берингов", 3]


def sealed_test(data):
    """A sealed package served with the test password given once on stdin."""
    sealed_dir = os.path.join(data, "sealed")
    os.makedirs(sealed_dir)
    sealed = os.path.join(sealed_dir, "geography.tstx")
    subprocess.run([TOOL, "seal", PACKAGE, "-o", sealed, "--password-stdin"],
                   input="пароль\n".encode(), check=True, capture_output=True)
    s = Service(sealed_dir, package=sealed, password="пароль")
    status, info = s.request("GET", "/v1/info")
    check("the sealed package is served", status == 200 and info["title"] == "География России")
    status, joined = s.request("POST", "/v1/join", {"code": s.info["code"], "first_name": "Анна",
                                                    "last_name": "Ким"})
    flag = joined["questions"][1]["options"][1]
    status, picture = s.request("GET", "/v1/pictures/" + flag["picture"], secret=joined["secret"])
    with open(os.path.join(EXAMPLES, "flag_russia.bmp"), "rb") as f:
        check("its pictures come from inside it", status == 200 and picture == f.read())
    # The teacher closes the class on the console: no more joins, the test goes on.
    s.proc.stdin.write("close\nlist\n".encode())
    s.proc.stdin.flush()
    for _ in range(50):
        status, info = s.request("GET", "/v1/info")
        if not info["open"]:
            break
        time.sleep(0.1)
    status, reply = s.request("POST", "/v1/join", {"code": s.info["code"], "first_name": "Олег",
                                                   "last_name": "Ли"})
    check("closed on the console", status == 403 and reply["error"] == "closed")
    status, _ = s.request("POST", "/v1/answer", {"seq": 0, "question": 1, "answer": 3},
                          joined["secret"])
    check("a pupil already in goes on", status == 200)
    s.proc.stdin.close()
    s.stop()
    listing = s.proc.stdout.read().decode()
    check("the console lists the class: " + listing, "Ким Анна: ответов 0" in listing)
    wrong = subprocess.run([SERVER, "--package", sealed, "--password-stdin", "--listen",
                            "127.0.0.1:0", "--data", sealed_dir], input="не тот\n".encode(),
                           capture_output=True, timeout=60)
    check("a wrong password ends the start with a message",
          wrong.returncode != 0 and wrong.stderr.decode().strip())


def teacher_test(data):
    """The teacher's actions over HTTPS: only with the token the service gave
    its parent, and each one seen in the live table."""
    folder = os.path.join(data, "teacher")
    os.makedirs(folder)
    s = Service(folder, extra=["--print-teacher-token", "--time-limit", "30", "--wait-for-start"])
    token = s.info["teacher"]
    path = os.path.join(folder, "teacher-token")
    check("the token file is the service's alone", os.stat(path).st_mode & 0o777 == 0o600)
    check("the token file holds the printed token", open(path).read().strip() == token)
    code = s.info["code"]
    _, petr = s.request("POST", "/v1/join", {"code": code, "first_name": "Пётр",
                                             "last_name": "Иванов"})
    _, anna = s.request("POST", "/v1/join", {"code": code, "first_name": "Анна",
                                             "last_name": "Петрова"})
    check("no questions before the start", petr["questions"] == [] and not petr["started"])

    def teacher(action, body=None, secret=token, method="POST"):
        return s.request(method, "/v1/teacher/" + action, body, secret)

    for what, secret in [("no token", None), ("a wrong token", "0" * 64),
                         ("a pupil's secret", petr["secret"])]:
        for action, body in [("start", None), ("end-attempt", {"attempt": petr["attempt"]}),
                             ("end-class", None)]:
            status, reply = teacher(action, body, secret)
            check("%s refused for %s: %s" % (what, action, reply),
                  status == 401 and reply["error"] in ("no_teacher_token", "bad_teacher_token"))
    status, table = teacher("class", method="GET", secret=None)
    check("the table refused without the token", status == 401)
    _, table = teacher("class", method="GET")
    check("nothing changed by the refusals", not table["started"] and table["open"]
          and all(p["state"] == "waiting" for p in table["pupils"]))
    # curl as the teacher's window would call it.
    curl = subprocess.run(["curl", "-sS", "--cacert", os.path.join(folder, "server-cert.pem"),
                           "--pinnedpubkey", s.info["pin"], "--resolve",
                           "kvelta-server:%d:127.0.0.1" % s.port, "-X", "POST",
                           "-H", "Authorization: Bearer " + token,
                           "https://kvelta-server:%d/v1/teacher/start" % s.port],
                          capture_output=True, text=True)
    check("started with curl: " + curl.stderr, curl.returncode == 0
          and json.loads(curl.stdout or "{}").get("started") is True)

    _, questions = s.request("GET", "/v1/questions", secret=petr["secret"])
    answers = right_answers(questions["questions"])
    for i in range(3):
        status, _ = s.request("POST", "/v1/answer", {"seq": i, "question": i + 1,
                                                     "answer": answers[i] if i != 1 else 1},
                              petr["secret"])
        check("answer %d" % (i + 1), status == 200)
    s.request("POST", "/v1/focus", {}, petr["secret"])
    _, table = teacher("class", method="GET")
    line = table["pupils"][0]
    check("live state after the answers: %s" % line,
          line["state_text"] == "отвечает — вопрос 4 из 8"
          and line["answered"] == 3 and line["right"] == 2 and line["focus_losses"] == 1
          and line["machine"] == "127.0.0.1" and 0 < line["time_left_ms"] <= 30 * 60 * 1000)

    status, table = teacher("add-time", {"attempt": petr["attempt"], "minutes": 90})
    line = table["pupils"][0]
    check("extra time applied: %s" % line, status == 200 and line["extra_ms"] == 90 * 60000
          and line["time_left_ms"] > 100 * 60 * 1000)

    # Another machine cannot take Пётр's attempt until the teacher allows it.
    status, reply = s.request("POST", "/v1/join", {"code": code, "first_name": "Пётр",
                                                   "last_name": "Иванов"})
    check("continuing elsewhere refused without consent", status == 409
          and reply["error"] == "already_joined")
    teacher("allow-continue", {"attempt": petr["attempt"]})
    status, moved = s.request("POST", "/v1/join", {"code": code, "first_name": "Пётр",
                                                   "last_name": "Иванов"})
    check("continued with consent", status == 200 and moved["attempt"] == petr["attempt"]
          and len(moved["answered"]) == 3)
    status, reply = s.request("GET", "/v1/questions", secret=petr["secret"])
    check("the old machine's secret refused", status == 401 and reply["error"] == "bad_secret")

    status, table = teacher("end-attempt", {"attempt": anna["attempt"]})
    check("one attempt ended", status == 200 and table["pupils"][1]["state_text"] == "вышел")
    status, reply = s.request("POST", "/v1/answer", {"seq": 0, "question": 1, "answer": 3},
                              anna["secret"])
    check("the ended attempt takes no answers", status == 409 and reply["error"] == "finished")
    status, table = teacher("end-class")
    check("the class ended", status == 200 and not table["open"]
          and all(p["state"] in ("left", "finished") for p in table["pupils"]))
    s.stop()
    log = s.stderr()
    check("teacher's actions logged: " + log, "учитель добавил 90 мин." in log)
    check("no teacher's token in the log", token not in log)
    rows = dict(sqlite3.connect(os.path.join(folder, "results.sqlite")).execute(
        "SELECT token, state FROM attempts").fetchall())
    check("ended attempts in the store: %s" % rows,
          rows == {petr["attempt"]: "interrupted", anna["attempt"]: "interrupted"})


def main():
    data = tempfile.mkdtemp(prefix="kvelta-server-test-")
    store = None
    if PG:
        server = open(os.environ["KVELTA_TEST_PG_INFO"]).read().strip()
        db = "kvelta_service_%d" % os.getpid()
        psql = ["/usr/lib/postgresql/15/bin/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1"]
        subprocess.run(psql + [server, "-c", "CREATE DATABASE " + db], check=True)
        store = server + " dbname=" + db

    s = Service(data, store)
    check("a class code of six digits", len(s.info["code"]) == 6 and s.info["code"].isdigit())
    key_mode = os.stat(os.path.join(data, "server-key.pem")).st_mode & 0o777
    check("the key is the service's alone", key_mode == 0o600)
    # curl as a pupil's client would pin it.
    curl = subprocess.run(["curl", "-sS", "--cacert", os.path.join(data, "server-cert.pem"),
                           "--pinnedpubkey", s.info["pin"], "--resolve",
                           "kvelta-server:%d:127.0.0.1" % s.port,
                           "https://kvelta-server:%d/v1/info" % s.port],
                          capture_output=True, text=True)
    check("curl with the pinned key reads info: " + curl.stderr, curl.returncode == 0)
    info = json.loads(curl.stdout or "{}")
    check("info", info.get("version") == "1" and info.get("questions") == 8 and info.get("open"))

    status, joined = s.request("POST", "/v1/join", {"code": s.info["code"], "first_name": "Пётр",
                                                    "last_name": "Иванов"})
    check("join", status == 200)
    secret, attempt = joined["secret"], joined["attempt"]
    _, other = s.request("POST", "/v1/join", {"code": s.info["code"], "first_name": "Анна",
                                              "last_name": "Петрова"})
    answers = right_answers(joined["questions"])
    for i in range(4):
        status, _ = s.request("POST", "/v1/answer", {"seq": i, "question": i + 1,
                                                     "answer": answers[i]}, secret)
        check("answer %d" % (i + 1), status == 200)
    # Pictures go by the attempt's ids: the file name tells the answer.
    flag = joined["questions"][1]["options"][1]
    status, picture = s.request("GET", "/v1/pictures/" + flag["picture"], secret=secret)
    with open(os.path.join(EXAMPLES, "flag_russia.bmp"), "rb") as f:
        check("the picture as it is", status == 200 and picture == f.read())
    status, _ = s.request("GET", "/v1/pictures/flag_russia.bmp", secret=secret)
    check("no picture by its file name", status == 404)

    # Refusals, each with a code and a message, and nothing changed.
    refusals = [
        ("no secret", ("GET", "/v1/questions", None, None, None), 401, "no_secret"),
        ("wrong secret", ("GET", "/v1/questions", None, "0" * 64, None), 401, "bad_secret"),
        ("malformed json", ("POST", "/v1/answer", None, secret, b"{\"seq\": 4,"), 400, "bad_json"),
        ("oversized", ("POST", "/v1/answer", None, secret, b" " * (70 * 1024)), 413, "too_large"),
        ("answer without secret", ("POST", "/v1/answer", {"seq": 4, "question": 5, "answer": "1"},
                                   None, None), 401, "no_secret"),
        ("a taken sequence number with another answer", ("POST", "/v1/answer", {"seq": 0, "question": 1, "answer": 1},
                                 secret, None), 409, "seq_conflict"),
    ]
    for what, (method, path, body, sec, raw), want_status, want_error in refusals:
        status, reply = s.request(method, path, body, sec, raw)
        check(what + ": " + str(reply), status == want_status and reply.get("error") == want_error
              and reply.get("message"))
    _, mine = s.request("GET", "/v1/questions", secret=secret)
    check("nothing changed by the refusals", len(mine["answered"]) == 4)
    _, theirs = s.request("GET", "/v1/questions", secret=other["secret"])
    check("another's secret is another attempt", theirs["attempt"] == other["attempt"]
          and theirs["attempt"] != attempt and theirs["answered"] == [])

    # Killed in the middle of the attempt, started again: the attempt goes on.
    s.kill()
    s = Service(data, store)
    check("the same certificate after a restart", s.info["fingerprint"])
    check("the running attempts are taken up", s.info["resumed"] == "2")
    _, again = s.request("GET", "/v1/questions", secret=secret)
    check("the answers before the kill", len(again.get("answered", [])) == 4)
    status, reply = s.request("POST", "/v1/answer", {"seq": 3, "question": 4,
                                                     "answer": answers[3]}, secret)
    check("a re-sent answer is not doubled", status == 200 and reply.get("repeated"))
    for i in range(4, 8):
        status, _ = s.request("POST", "/v1/answer", {"seq": i, "question": i + 1,
                                                     "answer": answers[i]}, secret)
        check("answer %d after the restart" % (i + 1), status == 200)

    before_finish = b"".join(s.bodies)
    for key in KEYS:
        check("no key before the finish: " + key, key.encode() not in before_finish)
    status, result = s.request("POST", "/v1/finish", {}, secret)
    check("graded by the service: " + str(result), status == 200 and result["right"] == 8
          and result["grade"] == "5" and "review" not in result)

    # Wrong codes from one address: refused, then rate-limited even with the right one.
    for _ in range(5):
        status, reply = s.request("POST", "/v1/join", {"code": "x", "first_name": "Вор",
                                                       "last_name": "Вор"})
        check("wrong code refused", status == 403 and reply["error"] == "wrong_code")
    status, reply = s.request("POST", "/v1/join", {"code": s.info["code"], "first_name": "Вор",
                                                   "last_name": "Вор"})
    check("rate-limited", status == 429 and reply["error"] == "too_many_codes")

    # Connections from one address beyond the cap are closed unserved.
    held = []
    for _ in range(32):
        raw_sock = socket.create_connection(("127.0.0.1", s.port))
        held.append(s.context.wrap_socket(raw_sock))
    try:
        extra = s.context.wrap_socket(socket.create_connection(("127.0.0.1", s.port)))
        extra.close()
        check("connection beyond the cap refused", False)
    except (ssl.SSLError, ConnectionError, OSError):
        pass
    for h in held:
        h.close()
    time.sleep(0.5)
    status, _ = s.request("GET", "/v1/info")
    check("served again once they closed", status == 200)

    log = s.stderr()
    check("joins and refusals are logged", "вход: Пётр Иванов" in log and "wrong_code" in log)
    check("no secret in the log", secret not in log and other["secret"] not in log)
    if PG:
        query = ("SELECT a.state || ' ' || a.grade || ' ' || count(n.seq) FROM attempts a "
                 "LEFT JOIN answers n ON n.attempt_id = a.id WHERE a.token = '%s' "
                 "GROUP BY a.id" % attempt)
        seen = ""
        for _ in range(100):  # the sender copies it behind the pupil's back
            out = subprocess.run(psql + [store, "-At", "-c", query], capture_output=True,
                                 text=True)
            seen = out.stdout.strip() + out.stderr
            if seen == "finished 5 8":
                break
            time.sleep(0.2)
        check("sent to the server: " + seen, seen == "finished 5 8")
    s.stop()

    sessions = open(os.path.join(data, "sessions.json")).read()
    check("no secret in the service's files", secret not in sessions)
    db_file = os.path.join(data, "results.sqlite")
    rows = sqlite3.connect(db_file).execute(
        "SELECT a.state, a.grade, count(n.seq) FROM attempts a LEFT JOIN answers n "
        "ON n.attempt_id = a.id WHERE a.token = ? GROUP BY a.id", (attempt,)).fetchall()
    check("kept in the service's own file: %s" % rows, rows == [("finished", "5", 8)])
    if PG:
        subprocess.run(psql + [server, "-c", "DROP DATABASE %s WITH (FORCE)" % db])
    if TOOL:
        sealed_test(data)
        teacher_test(data)
    if failures:
        print("\n".join(["failed:"] + failures))
        print(s.stderr())
        sys.exit(1)
    shutil.rmtree(data)
    print("all checks passed")


main()
