#!/usr/bin/env python3
"""Load generator for the class service: N simulated pupils, each on a TLS
connection of its own from an address of its own (127.0.1.x, as pupils'
machines are), join one real kvelta-server and answer once a second (or, with
--flat, as fast as the replies come). The round trip of every answer is
timed; the service's resident memory is read before and after the joins. With
--kills K the service is killed (SIGKILL) and started again K times during the
run, with --halt CMD and --resume CMD the store's server is stopped and started
once in the middle; pupils that lose the service send the same answer again
until it is acknowledged. At the end the store is read back: every
acknowledged answer must be there once.

  class_load.py --server KVELTA_SERVER --tool KVELTA_TOOL [--store STORE]
                [--pupils 200] [--seconds 600] [--flat] [--kills 2]
                [--halt CMD --resume CMD]
Prints one line per figure, key=value; exits 1 when an answer is lost or doubled."""

import argparse
import asyncio
import json
import os
import random
import shutil
import signal
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import time

QUESTIONS = 40  # 50 answers a question: room for 2,000 answers per pupil


def make_package(tool, folder):
    """A package of QUESTIONS choice questions, no pictures."""
    questions = [{"Type": 0, "Question": "Вопрос %d: какое число больше?" % (i + 1),
                  "RightAnswer": "3", "Count": 4, "Answers": ["1", "2", "30", "4"],
                  "Weight": 1.0, "HelpFile": "", "HelpContext": ""} for i in range(QUESTIONS)]
    package = {"Title": "Нагрузка", "Theme": "Класс", "Number": QUESTIONS, "Questions": questions}
    path = os.path.join(folder, "load.tst")
    subprocess.run([tool, "build", path], input=json.dumps(package, ensure_ascii=False).encode(),
                   check=True, capture_output=True)
    return path


class Service:
    def __init__(self, args, package, data):
        self.args, self.package, self.data = args, package, data
        self.port = None
        self.start()

    def start(self):
        command = [self.args.server, "--package", self.package, "--data", self.data,
                   "--no-announce", "--listen", "127.0.0.1:%d" % (self.port or 0)]
        if self.args.store:
            command += ["--store", self.args.store]
        log = open(os.path.join(self.data, "stderr.log"), "ab")
        self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=log)
        info = {}
        while "resumed" not in info:
            line = self.proc.stdout.readline().decode()
            if not line:
                raise SystemExit("kvelta-server did not start; see " + self.data)
            if "=" in line:
                key, value = line.strip().split("=", 1)
                info[key] = value
        self.port, self.code = int(info["port"]), info["code"]

    def rss_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=60)


class Pupil:
    def __init__(self, number, service, context, stats):
        self.number, self.service, self.context, self.stats = number, service, context, stats
        self.address = "127.0.1.%d" % (number % 250 + 1) if number < 250 else \
            "127.0.2.%d" % (number % 250 + 1)
        self.reader = self.writer = None
        self.secret, self.attempt = None, None
        self.acked = 0  # answers acknowledged: seq 0 .. acked-1

    async def connect(self):
        self.reader, self.writer = await asyncio.open_connection(
            "127.0.0.1", self.service.port, ssl=self.context, local_addr=(self.address, 0))

    async def request(self, method, path, body):
        data = json.dumps(body).encode()
        head = ("%s %s HTTP/1.1\r\nHost: kvelta\r\nContent-Type: application/json\r\n"
                "Content-Length: %d\r\n" % (method, path, len(data)))
        if self.secret:
            head += "Authorization: Bearer %s\r\n" % self.secret
        self.writer.write(head.encode() + b"\r\n" + data)
        await self.writer.drain()
        status_line = await self.reader.readline()
        if not status_line:
            raise ConnectionError("closed")
        length = 0
        while True:
            line = await self.reader.readline()
            if line in (b"\r\n", b""):
                break
            name, _, value = line.decode().partition(":")
            if name.lower() == "content-length":
                length = int(value)
        payload = await self.reader.readexactly(length)
        return int(status_line.split()[1]), json.loads(payload or b"{}")

    async def call(self, method, path, body, deadline):
        """The request until the service answers it (reconnecting as needed)."""
        while time.monotonic() < deadline:
            try:
                if self.writer is None:
                    await self.connect()
                return await asyncio.wait_for(self.request(method, path, body), 30)
            except (OSError, ConnectionError, asyncio.TimeoutError, asyncio.IncompleteReadError,
                    ssl.SSLError, ValueError):
                self.stats["retries"] += 1
                if self.writer is not None:
                    self.writer.close()
                self.writer = None
                await asyncio.sleep(0.2)
        return None, None

    async def join(self, deadline):
        status, reply = await self.call("POST", "/v1/join", {
            "code": self.service.code, "first_name": "Ученик",
            "last_name": "Номер" + "абвгдежзиклмнопрстуф"[self.number % 20] + str(self.number)},
            deadline)
        if status != 200:
            raise SystemExit("join refused: %s %s" % (status, reply))
        self.secret, self.attempt = reply["secret"], reply["attempt"]

    async def run(self, start, end, flat):
        await asyncio.sleep(random.random() * (0 if flat else 1.0))
        tick = time.monotonic()
        while time.monotonic() < end:
            seq = self.acked
            body = {"seq": seq, "question": seq % QUESTIONS + 1, "answer": seq % 4 + 1,
                    "given_at": int(time.time() * 1000)}
            sent = time.monotonic()
            status, reply = await self.call("POST", "/v1/answer", body, end + 120)
            if status != 200:
                self.stats["refused"] += 1
                print("refused:", status, reply, file=sys.stderr)
                return
            self.acked += 1
            got = time.monotonic()
            if not reply.get("repeated"):
                self.stats["times"].append((got, got - sent))
            else:
                self.stats["repeated"] += 1
            if not flat:
                tick += 1.0
                await asyncio.sleep(max(0.0, tick - time.monotonic()))


def percentile(values, share):
    values = sorted(values)
    return values[min(len(values) - 1, int(share * len(values)))] if values else 0.0


def stored_counts(args, data):
    """Per attempt token: (answers, distinct seq) as the store holds them."""
    query = ("SELECT a.token, count(n.seq), count(DISTINCT n.seq) FROM attempts a "
             "LEFT JOIN answers n ON n.attempt_id = a.id GROUP BY a.token")
    if args.store:
        out = subprocess.run([args.psql, "-X", "-At", "-F", " ", args.store, "-c", query],
                             capture_output=True, text=True, check=True).stdout
        rows = [line.split() for line in out.splitlines() if line]
    else:
        rows = sqlite3.connect(os.path.join(data, "results.sqlite")).execute(query).fetchall()
    return {r[0]: (int(r[1]), int(r[2])) for r in rows}


async def main_async(args):
    work = tempfile.mkdtemp(prefix="kvelta-class-load-")
    data = os.path.join(work, "service")
    os.makedirs(data)
    package = make_package(args.tool, work)
    service = Service(args, package, data)
    context = ssl.create_default_context(cafile=os.path.join(data, "server-cert.pem"))
    context.check_hostname = False
    stats = {"times": [], "retries": 0, "refused": 0, "repeated": 0}
    pupils = [Pupil(i, service, context, stats) for i in range(args.pupils)]
    rss_before = service.rss_kb()
    joined_by = time.monotonic() + 120
    for group in range(0, len(pupils), 20):  # a class joins over a few seconds
        await asyncio.gather(*(p.join(joined_by) for p in pupils[group:group + 20]))
    rss_joined = service.rss_kb()
    start = time.monotonic()
    end = start + args.seconds

    async def faults():
        events = []
        if args.kills:
            events += [("kill", args.seconds * (k + 1) / (args.kills + 1)) for k in range(args.kills)]
        if args.halt:
            events.append(("halt", args.seconds / 2))
        for what, at in sorted(events, key=lambda e: e[1]):
            await asyncio.sleep(max(0.0, start + at - time.monotonic()))
            t0 = time.monotonic()
            if what == "kill":
                service.kill()
                await asyncio.get_running_loop().run_in_executor(None, service.start)
                print("killed at %.0f s, serving again after %.2f s" % (t0 - start,
                      time.monotonic() - t0), flush=True)
            else:
                subprocess.run(args.halt, shell=True, check=True)
                subprocess.run(args.resume, shell=True, check=True)
                print("store server restarted at %.0f s, back after %.2f s" % (
                    t0 - start, time.monotonic() - t0), flush=True)

    await asyncio.gather(faults(), *(p.run(start, end, args.flat) for p in pupils))
    elapsed = time.monotonic() - start
    rss_end = service.rss_kb()
    for p in pupils:
        if p.writer:
            p.writer.close()
    service.stop()

    sent = sum(p.acked for p in pupils)
    # With a PostgreSQL store the sender copies behind the service; a service
    # started again sends what waits.
    if args.store:
        service.start()
    stored, lost, doubled = {}, 0, 0
    for _ in range(240):
        stored = stored_counts(args, data)
        lost = sum(max(0, p.acked - stored.get(p.attempt, (0, 0))[1]) for p in pupils)
        doubled = sum(total - distinct for total, distinct in stored.values())
        if lost == 0:
            break
        await asyncio.sleep(0.5)
    if args.store:
        service.stop()
    extra = sum(max(0, stored.get(p.attempt, (0, 0))[1] - p.acked) for p in pupils)
    steady = [t for at, t in stats["times"]]
    print("pupils=%d seconds=%.1f mode=%s store=%s" % (args.pupils, elapsed,
          "flat" if args.flat else "1/s", "postgresql" if args.store else "embedded"))
    print("answers_acknowledged=%d rate=%.1f/s" % (sent, sent / elapsed))
    print("round_trip_ms p50=%.1f p99=%.1f max=%.1f (answers taken at once: %d)" % (
        1000 * percentile(steady, 0.5), 1000 * percentile(steady, 0.99),
        1000 * max(steady or [0]), len(steady)))
    print("resent_after_a_failure=%d acknowledged_as_repeated=%d refused=%d" % (
        stats["retries"], stats["repeated"], stats["refused"]))
    print("rss_kb before=%d joined=%d end=%d per_pupil_kb=%.1f" % (
        rss_before, rss_joined, rss_end, (rss_end - rss_before) / max(1, args.pupils)))
    print("stored=%d lost=%d doubled=%d beyond_acknowledged=%d" % (
        sum(d for _, d in stored.values()), lost, doubled, extra))
    shutil.rmtree(work, ignore_errors=True)
    return 0 if lost == 0 and doubled == 0 and stats["refused"] == 0 else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--store")
    parser.add_argument("--psql", default="/usr/lib/postgresql/15/bin/psql")
    parser.add_argument("--pupils", type=int, default=200)
    parser.add_argument("--seconds", type=float, default=600)
    parser.add_argument("--flat", action="store_true")
    parser.add_argument("--kills", type=int, default=0)
    parser.add_argument("--halt")
    parser.add_argument("--resume")
    sys.exit(asyncio.run(main_async(parser.parse_args())))


main()
