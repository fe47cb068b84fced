// The pupils' page in Debian's chromium against a real kvelta-server on
// 127.0.0.1 with a real store: a whole test by mouse, by keyboard alone and
// on a phone; the service killed and started again mid-test; a reload that
// goes on; and every byte the page receives read for the answer key.
// usage: node page_test.mjs KVELTA_SERVER EXAMPLES_DIR MODULES_DIR [--pg]
import { spawn, execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import https from "node:https";
import { test, after } from "node:test";
import assert from "node:assert/strict";

const [SERVER, EXAMPLES, MODULES] = process.argv.slice(2);
const PG = process.argv.includes("--pg");
const TOOL = (process.argv.find((a) => a.startsWith("--tool=")) || "").slice("--tool=".length);
const PACKAGE = path.join(EXAMPLES, "geography.tst");
const CHROMIUM = "/usr/bin/chromium";
const require = createRequire(path.resolve(MODULES, "node_modules", "index.js"));
const { chromium } = require("playwright-core");

// What must never reach the page before the finish: the key's texts and
// anything of the grading.
const KEY_TEXTS = ["Эльбрус", "Берингов", "2,3,4,1", "b;d;a;c"];
const RESULT_FIELDS = ["right_answer", "grade", "score"];
const OFFLINE = "Нет связи с сервером класса: ответы сохранены и будут отправлены";

const temps = [];
function temp(prefix) {
  const dir = mkdtempSync(path.join(tmpdir(), prefix));
  temps.push(dir);
  return dir;
}

let pgServer = null;
if (PG) pgServer = execFileSync("cat", [process.env.KVELTA_TEST_PG_INFO]).toString().trim();
const PSQL = ["/usr/lib/postgresql/15/bin/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1"];

class Service {
  static async start(
    data,
    { port = 0, store = null, showRight = false, extra = [], pkg = PACKAGE } = {}
  ) {
    const s = new Service();
    s.data = data;
    s.store = store;
    const args = ["--package", pkg, "--listen", "127.0.0.1:" + port, "--data", data];
    if (store) args.push("--store", store);
    if (showRight) args.push("--show-right-answers");
    args.push(...extra);
    s.proc = spawn(SERVER, args, { stdio: ["ignore", "pipe", "pipe"] });
    s.stderr = "";
    s.proc.stderr.on("data", (d) => (s.stderr += d));
    s.info = {};
    const lines = createInterface({ input: s.proc.stdout });
    await new Promise((resolve, reject) => {
      s.proc.on("exit", () => reject(new Error("kvelta-server ended: " + s.stderr)));
      lines.on("line", (line) => {
        const eq = line.indexOf("=");
        if (eq > 0) s.info[line.slice(0, eq)] = line.slice(eq + 1);
        if ("resumed" in s.info) resolve();
      });
    });
    s.proc.removeAllListeners("exit");
    s.port = Number(s.info.port);
    s.url = "https://127.0.0.1:" + s.port + "/";
    return s;
  }

  // A teacher's request with the token the service printed; the test talks
  // to its own service on 127.0.0.1, so the certificate is not checked here.
  teacher(action, body = {}) {
    const payload = JSON.stringify(body);
    return new Promise((resolve, reject) => {
      const request = https.request(
        {
          host: "127.0.0.1",
          port: this.port,
          path: "/v1/teacher/" + action,
          method: "POST",
          rejectUnauthorized: false,
          headers: {
            Authorization: "Bearer " + this.info.teacher,
            "Content-Type": "application/json",
            "Content-Length": Buffer.byteLength(payload),
          },
        },
        (response) => {
          let text = "";
          response.on("data", (d) => (text += d));
          response.on("end", () =>
            response.statusCode === 200
              ? resolve(JSON.parse(text))
              : reject(new Error(action + ": " + response.statusCode + " " + text))
          );
        }
      );
      request.on("error", reject);
      request.end(payload);
    });
  }

  // The attempt's state in the store ("running", "time_limit", …).
  attemptState(token) {
    const sql = "SELECT state FROM attempts WHERE token = '" + token.replace(/[^0-9a-zA-Z-]/g, "") + "'";
    return execFileSync("sqlite3", [path.join(this.data, "results.sqlite"), sql]).toString().trim();
  }

  async kill(signal = "SIGKILL") {
    const done = new Promise((resolve) => this.proc.on("exit", resolve));
    this.proc.kill(signal);
    await done;
  }

  // The attempt's answers as the store holds them, in the order given.
  answers(token) {
    const sql =
      "SELECT n.seq, n.question_number, n.answer, n.answered_at FROM answers n " +
      "JOIN attempts a ON a.id = n.attempt_id WHERE a.token = '" +
      token.replace(/[^0-9a-zA-Z-]/g, "") +
      "' ORDER BY n.seq";
    const out = execFileSync("sqlite3", ["-json", path.join(this.data, "results.sqlite"), sql]).toString();
    return (out.trim() ? JSON.parse(out) : []).map((r) => ({
      seq: r.seq,
      question: r.question_number,
      answer: r.answer,
      at: r.answered_at,
    }));
  }
}

// The service's own key is the one pin the browser accepts besides its
// trusted roots: no blanket ignoring of certificate errors.
async function browser(service, options = {}, pin = service.info.pin) {
  const profile = temp("kvelta-web-profile-");
  const args = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--ignore-certificate-errors-spki-list=" + pin.replace(/^sha256\/\//, ""),
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args,
    locale: "ru-RU",
    viewport: { width: 1280, height: 800 },
    ...options,
  });
  const received = [];
  const pending = [];
  context.on("response", (response) => {
    pending.push(
      response
        .body()
        .then((body) => received.push({ url: response.url(), body: body.toString("utf8") }))
        .catch(() => {})
    );
  });
  const page = context.pages()[0] || (await context.newPage());
  // Playwright's pipe to the browser does not hold node's event loop open:
  // with the service killed, nothing else would.
  const keepAlive = setInterval(() => {}, 1000);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  return {
    context,
    page,
    errors,
    // Every body the page was sent, the finish reply apart.
    async receivedBeforeFinish() {
      await Promise.all(pending);
      return received.filter((r) => !r.url.endsWith("/v1/finish"));
    },
    async close() {
      clearInterval(keepAlive);
      await context.close();
    },
  };
}

async function assertNoKey(b) {
  const bodies = await b.receivedBeforeFinish();
  assert.ok(bodies.some((r) => r.url.includes("/v1/join")), "the join reply was recorded");
  for (const r of bodies) {
    for (const key of KEY_TEXTS)
      assert.ok(!r.body.includes(key), `«${key}» reached the page in ${r.url}`);
    if (r.url.includes("/v1/"))
      for (const field of RESULT_FIELDS)
        assert.ok(!r.body.includes(field), `«${field}» reached the page in ${r.url}`);
  }
}

async function enter(page, service, last, first) {
  await page.goto(service.url);
  await page.getByLabel("Код класса").fill(service.info.code);
  await page.getByLabel("Фамилия").fill(last);
  await page.getByLabel("Имя", { exact: true }).fill(first);
  await page.getByRole("button", { name: "Войти" }).click();
}

async function join(page, service, last, first) {
  await enter(page, service, last, first);
  await heading(page, 1);
}

async function heading(page, n) {
  await page.getByRole("heading", { name: `Вопрос ${n} из 8` }).waitFor();
}

async function token(page) {
  return page.evaluate(() => JSON.parse(sessionStorage.getItem("kvelta.attempt")).attempt);
}

// The letter the page shows for a right-column item of question 4.
async function matchLetter(page, item) {
  const text = await page.locator("#right-column li", { hasText: new RegExp("\\) " + item + "$") }).innerText();
  return text[0];
}

const MATCHING = [
  ["1. Москва", "Москва-река"],
  ["2. Новосибирск", "Обь"],
  ["3. Красноярск", "Енисей"],
  ["4. Хабаровск", "Амур"],
];

// Clicks through the questions from where the page stands (question 1).
async function answerByMouse(page, { from = 1, to = 8 } = {}) {
  const steps = {
    1: async () => page.getByRole("radio", { name: "Байкал" }).click(),
    2: async () => page.getByRole("radio", { name: "Рисунок 2", exact: true }).click(),
    3: async () => page.getByLabel("Ваш ответ").fill("Эльбрус"),
    4: async () => {
      for (const [row, river] of MATCHING)
        await page.getByLabel(row).selectOption(await matchLetter(page, river));
    },
    5: async () => {
      for (let i = 0; i < 3; ++i) await page.getByRole("button", { name: "Ниже: Владивосток" }).click();
    },
    6: async () => page.getByRole("radio", { name: "Казань" }).click(),
    7: async () => page.getByLabel("Ваш ответ").fill("Берингов"),
    8: async () => page.getByRole("radio", { name: "11" }).click(),
  };
  for (let n = from; n <= to; ++n) {
    await heading(page, n);
    await steps[n]();
    if (n < 8) await page.getByRole("button", { name: "Далее" }).click();
  }
}

const RIGHT_ROWS = [
  [1, "3"],
  [2, "2"],
  [3, "Эльбрус"],
  [4, "b\nd\na\nc"],
  [5, "2,3,4,1"],
  [6, "2"],
  [7, "Берингов"],
  [8, "3"],
];

async function finishAndRead(page) {
  await page.getByRole("button", { name: "Завершить тест" }).click();
  await page.getByRole("heading", { name: "Завершить тест?" }).waitFor();
  await page.getByRole("button", { name: "Завершить", exact: true }).click();
  await page.locator("#grade").waitFor();
  return page.locator("#result-list").innerText();
}

after(() => {
  for (const dir of temps) rmSync(dir, { recursive: true, force: true });
});

test("the page is served as the service's own, under a strict policy", async () => {
  const service = await Service.start(temp("kvelta-web-data-"));
  const b = await browser(service);
  try {
    const seen = [];
    b.page.on("request", (r) => seen.push(r.url()));
    const response = await b.page.goto(service.url);
    const headers = response.headers();
    assert.match(headers["content-security-policy"], /default-src 'self'/);
    assert.equal(headers["x-content-type-options"], "nosniff");
    assert.equal(headers["cache-control"], "no-store");
    await b.page.getByRole("heading", { name: "Вход в класс" }).waitFor();
    // The title comes from the service, so the script ran under the policy.
    await b.page.getByRole("heading", { name: "География России" }).waitFor();
    for (const url of seen) assert.ok(url.startsWith(service.url), "only the service is asked: " + url);
    // A wrong code is refused with the service's words, and nothing joined.
    await b.page.getByLabel("Код класса").fill(service.info.code === "000000" ? "111111" : "000000");
    await b.page.getByLabel("Фамилия").fill("Иванов");
    await b.page.getByLabel("Имя", { exact: true }).fill("Пётр");
    await b.page.getByRole("button", { name: "Войти" }).click();
    await b.page.getByText("Неверный код класса. Проверьте код у учителя.").waitFor();
    // The refusal itself is the one thing the console names.
    assert.deepEqual(b.errors.filter((e) => !e.includes("status of 403")), []);
    // Another key's pin does not open the page: the pin is what lets it in.
    const other = await browser(service, {}, "sha256//" + Buffer.alloc(32, 7).toString("base64"));
    await assert.rejects(other.page.goto(service.url), /ERR_CERT/);
    await other.close();
  } finally {
    await b.close();
    await service.kill("SIGTERM");
  }
});

// Chromium may still be putting its own error page in place of the tab
// (under load, seconds after the failed reload): a reload then finds no page
// to attach to, which says nothing about the service, so it is asked again.
async function reloadOnceAttached(page) {
  for (let tries = 1; ; ++tries) {
    try {
      return await page.reload();
    } catch (e) {
      if (tries >= 20 || !/Not attached|interrupted|ERR_ABORTED/.test(String(e))) throw e;
      await new Promise((r) => setTimeout(r, 250));
    }
  }
}

test("a whole test by mouse, an answer changed, a reload, the review at the end", async () => {
  let store = null;
  let db = null;
  if (PG) {
    db = "kvelta_web_" + process.pid;
    execFileSync(PSQL[0], [...PSQL.slice(1), pgServer, "-c", "CREATE DATABASE " + db]);
    store = pgServer + " dbname=" + db;
  }
  const service = await Service.start(temp("kvelta-web-data-"), { showRight: true, store });
  const b = await browser(service);
  const { page } = b;
  try {
    await join(page, service, "Иванов", "Пётр");
    // Nothing is chosen until the pupil chooses.
    assert.equal(await page.locator("input[type=radio]:checked").count(), 0);
    await page.getByRole("radio", { name: "Ладожское" }).click();
    await answerByMouse(page, { from: 1, to: 3 });
    await heading(page, 4);
    // The summary names what is still open, and the pupil can go back.
    await page.getByRole("button", { name: "Завершить тест" }).click();
    await page.getByText("Без ответа: 4, 5, 6, 7, 8 (5 из 8).").waitFor();
    await page.getByRole("button", { name: "Вернуться к вопросам" }).click();
    await heading(page, 4);

    await page.reload();
    await heading(page, 4);
    await page.getByRole("button", { name: "Вопрос 1, есть ответ" }).click();
    await heading(page, 1);
    assert.ok(await page.getByRole("radio", { name: "Байкал" }).isChecked());
    await page.getByRole("button", { name: "Вопрос 3, есть ответ" }).click();
    assert.equal(await page.getByLabel("Ваш ответ").inputValue(), "Эльбрус");
    await page.getByRole("button", { name: "Вопрос 4, без ответа" }).click();
    await answerByMouse(page, { from: 4, to: 8 });

    await assertNoKey(b);
    const result = await finishAndRead(page);
    assert.match(result, /8 из 8/);
    assert.match(result, /Оценка\s+5/);
    await page.getByText("Правильный ответ: Эльбрус").waitFor();

    const rows = service.answers(await token(page));
    // Every answer given once: the first choice, its change, and the rest.
    assert.deepEqual(
      rows.map((r) => [r.question, r.answer]),
      [[1, "1"], ...RIGHT_ROWS]
    );
    assert.deepEqual(rows.map((r) => r.seq), [...rows.keys()]);
    if (PG) {
      const query =
        "SELECT a.state || ' ' || a.grade || ' ' || count(n.seq) FROM attempts a LEFT JOIN answers n " +
        "ON n.attempt_id = a.id GROUP BY a.id";
      let seen = "";
      for (let i = 0; i < 100 && seen !== "finished 5 9"; ++i) {
        seen = execFileSync(PSQL[0], [...PSQL.slice(1), store, "-At", "-c", query]).toString().trim();
        if (seen !== "finished 5 9") await new Promise((r) => setTimeout(r, 200));
      }
      assert.equal(seen, "finished 5 9", "the attempt reached the school's server");
    }
    assert.deepEqual(b.errors, []);
  } finally {
    await b.close();
    await service.kill("SIGTERM");
    if (PG) execFileSync(PSQL[0], [...PSQL.slice(1), pgServer, "-c", `DROP DATABASE ${db} WITH (FORCE)`]);
  }
});

if (!PG) {
  test("a whole test by keyboard alone", async () => {
    const service = await Service.start(temp("kvelta-web-data-"));
    const b = await browser(service);
    const { page } = b;
    const kb = page.keyboard;
    // Tab onwards until the focus is where the pupil wants it.
    async function tabTo(describe) {
      for (let i = 0; i < 60; ++i) {
        await kb.press("Tab");
        const here = await page.evaluate(() => {
          const e = document.activeElement;
          const label = e.labels && e.labels[0] ? e.labels[0].innerText : "";
          return (e.getAttribute("aria-label") || label || e.innerText || "").trim();
        });
        if (here === describe) return;
      }
      throw new Error("Tab never reached " + describe);
    }
    try {
      await page.goto(service.url);
      await page.getByRole("heading", { name: "Вход в класс" }).waitFor();
      // The code field has the focus from the start.
      await kb.type(service.info.code);
      await kb.press("Tab");
      await kb.type("Смирнова");
      await kb.press("Tab");
      await kb.type("Ольга");
      await kb.press("Enter");
      await heading(page, 1);

      // Radio options: into the group, arrows to the one meant.
      await tabTo("Ладожское");
      await kb.press("Space");
      await kb.press("ArrowDown");
      await kb.press("ArrowDown");
      assert.ok(await page.getByRole("radio", { name: "Байкал" }).isChecked());
      await tabTo("Далее");
      await kb.press("Enter");
      await heading(page, 2);
      // The screen and the reader name the pictures by number (the author wrote no descriptions).
      await tabTo("Рисунок 1");
      await kb.press("ArrowDown");
      await tabTo("Далее");
      await kb.press("Enter");
      await heading(page, 3);
      // Enter in the text field gives the answer and moves on.
      await tabTo("Ваш ответ");
      await kb.type("Эльбрус");
      await kb.press("Enter");
      await heading(page, 4);
      for (const [row, river] of MATCHING) {
        await tabTo(row);
        // A letter typed picks the pair it names.
        await kb.press(await matchLetter(page, river));
      }
      await tabTo("Далее");
      await kb.press("Enter");
      await heading(page, 5);
      await tabTo("Ниже: Владивосток");
      // The focus follows the element moved.
      await kb.press("Enter");
      await kb.press("Enter");
      await kb.press("Enter");
      assert.equal(await page.locator("#sequence li").last().locator(".element").innerText(), "Владивосток");
      await tabTo("Далее");
      await kb.press("Enter");
      await heading(page, 6);
      // One wrong on purpose: the grade is the service's.
      await tabTo("Уфа");
      await kb.press("Space");
      await tabTo("Далее");
      await kb.press("Enter");
      await heading(page, 7);
      await tabTo("Ваш ответ");
      await kb.type("Берингов");
      await kb.press("Enter");
      await heading(page, 8);
      await tabTo("7");
      await kb.press("ArrowDown");
      await kb.press("ArrowDown");
      await tabTo("Завершить тест");
      await kb.press("Enter");
      await page.getByText("На все вопросы есть ответ (8).").waitFor();
      await tabTo("Завершить");
      await kb.press("Enter");
      await page.locator("#grade").waitFor();
      const result = await page.locator("#result-list").innerText();
      assert.match(result, /7 из 8/);
      assert.match(result, /Оценка\s+5/);
      // Without the teacher's leave there is no review.
      assert.ok(await page.locator("#review").isHidden());
      const rows = service.answers(await token(page));
      assert.deepEqual(
        rows.map((r) => [r.question, r.answer]),
        [[1, "1"], [1, "2"], [1, "3"], [2, "2"], [3, "Эльбрус"],
         [4, "b\nd\na\nc"],
         [5, "2,3,4,1"], [6, "1"], [7, "Берингов"], [8, "2"], [8, "3"]]
      );
      await assertNoKey(b);
      assert.deepEqual(b.errors, []);
    } finally {
      await b.close();
      await service.kill("SIGTERM");
    }
  });

  test("on a 360x640 phone by touch", async () => {
    const service = await Service.start(temp("kvelta-web-data-"));
    const b = await browser(service, {
      viewport: { width: 360, height: 640 },
      isMobile: true,
      hasTouch: true,
      deviceScaleFactor: 2,
    });
    const { page } = b;
    const fits = async () => {
      const { scroll, small } = await page.evaluate(() => ({
        scroll: document.documentElement.scrollWidth,
        small: Array.from(document.querySelectorAll("button, input, select"))
          .filter((e) => e.offsetParent !== null && e.type !== "radio")
          .filter((e) => e.getBoundingClientRect().height < 40)
          .map((e) => e.outerHTML.slice(0, 60)),
      }));
      assert.ok(scroll <= 360, "nothing wider than the phone: " + scroll);
      assert.deepEqual(small, [], "every control a finger tall");
    };
    try {
      await page.goto(service.url);
      await page.getByLabel("Код класса").tap();
      await page.keyboard.type(service.info.code);
      await page.getByLabel("Фамилия").tap();
      await page.keyboard.type("Ким");
      await page.getByLabel("Имя", { exact: true }).tap();
      await page.keyboard.type("Анна");
      await fits();
      await page.getByRole("button", { name: "Войти" }).tap();
      for (let n = 1; n <= 8; ++n) {
        await heading(page, n);
        await fits();
        if (n === 1) await page.getByRole("radio", { name: "Байкал" }).tap();
        if (n === 2) {
          // The picture itself is shown, fetched with the pupil's secret.
          const img = page.locator("label.picture img").nth(1);
          await page.waitForFunction((e) => e.complete && e.naturalWidth > 0, await img.elementHandle());
          // No file name anywhere on the page, not even in an attribute: it would give the answer away.
          assert.doesNotMatch(await page.content(), /flag|\.bmp/i);
          await img.tap();
        }
        if (n === 5) {
          for (let i = 0; i < 3; ++i) await page.getByRole("button", { name: "Ниже: Владивосток" }).tap();
        }
        if (n < 8) await page.getByRole("button", { name: "Далее" }).tap();
      }
      await page.getByRole("button", { name: "Завершить тест" }).tap();
      await page.getByText("Без ответа: 3, 4, 6, 7, 8 (5 из 8).").waitFor();
      await fits();
      await page.getByRole("button", { name: "Завершить", exact: true }).tap();
      await page.locator("#grade").waitFor();
      await fits();
      assert.match(await page.locator("#result-list").innerText(), /3 из 8/);
      assert.deepEqual(
        service.answers(await token(page)).map((r) => [r.question, r.answer]),
        [[1, "3"], [2, "2"], [5, "2,3,4,1"]]
      );
      await assertNoKey(b);
      assert.deepEqual(b.errors, []);
    } finally {
      await b.close();
      await service.kill("SIGTERM");
    }
  });

  test("the service killed and started again: answers given meanwhile are all stored once", async () => {
    const data = temp("kvelta-web-data-");
    let service = await Service.start(data);
    const b = await browser(service);
    const { page } = b;
    try {
      await join(page, service, "Петров", "Илья");
      await answerByMouse(page, { from: 1, to: 2 });
      await heading(page, 3);
      const attempt = await token(page);
      await service.kill();
      const down = [Date.now()];

      await page.getByLabel("Ваш ответ").fill("Эльбрус");
      await page.getByRole("button", { name: "Далее" }).click();
      await page.getByText(OFFLINE).waitFor();
      await answerByMouse(page, { from: 4, to: 5 });
      const back = [Date.now()];
      service = await Service.start(data, { port: service.port });
      assert.equal(service.info.resumed, "1");
      // Sent by the page by itself once the service answers again.
      await page.getByText("Связь с сервером класса восстановлена, ответы отправлены.").waitFor();
      assert.equal(service.answers(attempt).length, 5);

      await page.getByRole("radio", { name: "Казань" }).click();
      await page.getByRole("button", { name: "Далее" }).click();
      await heading(page, 7);
      await service.kill();
      down.push(Date.now());
      await page.getByLabel("Ваш ответ").fill("Берингов");
      await page.getByRole("button", { name: "Далее" }).click();
      await page.getByText(OFFLINE).waitFor();
      // A reload while the service is away shows the browser's own error;
      // once it is back, a reload goes on with what the tab kept.
      await page.reload().catch(() => {});
      back.push(Date.now());
      service = await Service.start(data, { port: service.port });
      await reloadOnceAttached(page);
      await heading(page, 8);
      await page.getByRole("button", { name: "Вопрос 7, есть ответ" }).waitFor();
      await answerByMouse(page, { from: 8, to: 8 });
      // The finish asked for while the service is away waits for it.
      await page.getByRole("button", { name: "Вопрос 8, есть ответ" }).waitFor();
      while (service.answers(attempt).length < 8) await new Promise((r) => setTimeout(r, 100));
      await service.kill();
      const finishing = finishAndRead(page);
      await page.getByText("Тест будет завершён, когда вернётся связь с сервером класса.", { exact: false }).waitFor();
      service = await Service.start(data, { port: service.port });
      assert.match(await finishing, /8 из 8/);

      const rows = service.answers(attempt);
      assert.deepEqual(rows.map((r) => [r.question, r.answer]), RIGHT_ROWS);
      // Given while the service was down, kept with the time they were given.
      const given = (r, k) => r.at >= down[k] && r.at <= back[k];
      for (const r of rows.filter((r) => r.question >= 3 && r.question <= 5))
        assert.ok(given(r, 0), `question ${r.question} at ${r.at}`);
      assert.ok(given(rows[6], 1), `question 7 at ${rows[6].at}`);
      await assertNoKey(b);
    } finally {
      await b.close();
      await service.kill("SIGTERM");
    }
  });
}

// Check boxes: a package of several-right questions, one with partial credit,
// built with the tool so that the page meets the type as a teacher saves it.
const SEVERAL = {
  Title: "Моря и реки",
  Theme: "География",
  Number: 3,
  Questions: [
    ["Какие моря омывают Россию?", "1 3",
      ["Балтийское", "Красное", "Японское",
       "Эгейское — между Грецией и Турцией, с тысячами островов и длинными проливами"]],
    ["Какие города стоят на Волге?", "%2 3", ["Пермь", "Самара", "Казань", "Омск"]],
    ["Какие реки впадают в Каспийское море?", "1 2", ["Волга", "Урал", "Лена", "Дон"]],
  ].map(([text, key, options]) => ({
    Type: 5,
    Question: text,
    RightAnswer: key,
    Count: options.length,
    Answers: options,
    Weight: 1.0,
    HelpFile: "",
    HelpContext: "",
  })),
};

function severalPackage() {
  const file = path.join(temp("kvelta-web-several-"), "several.tst");
  execFileSync(TOOL, ["build", file], { input: JSON.stringify(SEVERAL) });
  return file;
}

const box = (page, name) => page.getByRole("checkbox", { name, exact: true });

async function severalHeading(page, n) {
  await page.getByRole("heading", { name: `Вопрос ${n} из 3` }).waitFor();
}

if (!PG) {
  test("check boxes: ticked by click and by Space, sent as the set, all unticked is no answer", async () => {
    const service = await Service.start(temp("kvelta-web-data-"), {
      pkg: severalPackage(),
      showRight: true,
    });
    const b = await browser(service);
    const { page } = b;
    const kb = page.keyboard;
    try {
      await enter(page, service, "Лебедева", "Нина");
      await severalHeading(page, 1);
      assert.equal(await page.locator("input[type=checkbox]").count(), 4);
      assert.equal(await page.locator("input[type=checkbox]:checked").count(), 0);
      await box(page, "Балтийское").click();
      await box(page, "Красное").click();
      await box(page, "Японское").focus();
      await kb.press("Space");
      // Space unticks as well as ticks.
      await box(page, "Красное").focus();
      await kb.press("Space");
      assert.deepEqual(
        await page.locator("input[type=checkbox]").evaluateAll((all) => all.map((e) => e.checked)),
        [true, false, true, false]
      );
      await page.getByRole("button", { name: "Вопрос 1, есть ответ" }).waitFor();
      await page.getByRole("button", { name: "Далее" }).click();

      // Partial credit: one of the two right, nothing wrong, half the weight.
      await severalHeading(page, 2);
      await box(page, "Самара").click();
      await page.getByRole("button", { name: "Далее" }).click();

      await severalHeading(page, 3);
      await box(page, "Волга").click();
      await box(page, "Урал").click();
      await page.getByRole("button", { name: "Вопрос 3, есть ответ" }).waitFor();
      await box(page, "Урал").click();
      await box(page, "Волга").focus();
      await kb.press("Space");
      await page.getByRole("button", { name: "Вопрос 3, без ответа" }).waitFor();
      // Kept so across a reload, the boxes as the pupil left them.
      await page.reload();
      await severalHeading(page, 3);
      await page.getByRole("button", { name: "Вопрос 3, без ответа" }).waitFor();
      assert.equal(await page.locator("input[type=checkbox]:checked").count(), 0);
      await page.getByRole("button", { name: "Вопрос 1, есть ответ" }).click();
      await severalHeading(page, 1);
      assert.ok(await box(page, "Балтийское").isChecked());
      assert.ok(!(await box(page, "Красное").isChecked()));
      assert.ok(await box(page, "Японское").isChecked());

      await page.getByRole("button", { name: "Завершить тест" }).click();
      await page.getByText("Без ответа: 3 (1 из 3).").waitFor();
      await page.getByRole("button", { name: "Завершить", exact: true }).click();
      await page.locator("#grade").waitFor();
      const result = await page.locator("#result-list").innerText();
      assert.match(result, /1 из 3/);
      assert.match(result, /Баллы\s+1,5/);

      // The last answer to the third question is the empty set, sent as such.
      assert.deepEqual(
        service.answers(await token(page)).map((r) => [r.question, r.answer]),
        [[1, "1"], [1, "1 2"], [1, "1 2 3"], [1, "1 3"], [2, "2"],
         [3, "1"], [3, "1 2"], [3, "1"], [3, ""]]
      );
      const review = await page.locator("#review-list li").allInnerTexts();
      assert.equal(review.length, 3);
      assert.match(
        review[0],
        /Ваш ответ: 1\) Балтийское; 3\) Японское\s+Правильный ответ: 1\) Балтийское; 3\) Японское/
      );
      assert.match(review[1], /Ваш ответ: 2\) Самара\s+Правильный ответ: 2\) Самара; 3\) Казань/);
      assert.match(review[2], /Ваш ответ: нет ответа\s+Правильный ответ: 1\) Волга; 2\) Урал/);
      assert.deepEqual(b.errors, []);
    } finally {
      await b.close();
      await service.kill("SIGTERM");
    }
  });

  test("check boxes on a 360x640 phone: labelled, tapped, no sideways scroll", async () => {
    const service = await Service.start(temp("kvelta-web-data-"), { pkg: severalPackage() });
    const b = await browser(service, {
      viewport: { width: 360, height: 640 },
      isMobile: true,
      hasTouch: true,
      deviceScaleFactor: 2,
    });
    const { page } = b;
    try {
      await enter(page, service, "Ким", "Анна");
      await severalHeading(page, 1);
      const shown = await page.locator("label.option").evaluateAll((all) =>
        all.map((label) => {
          const input = label.querySelector("input[type=checkbox]");
          const r = label.getBoundingClientRect();
          const i = input.getBoundingClientRect();
          const boxInside = i.width > 0 && i.left >= r.left && i.right <= r.right;
          return { text: label.innerText.trim(), left: r.left, right: r.right, box: boxInside };
        })
      );
      assert.deepEqual(shown.map((s) => s.text), SEVERAL.Questions[0].Answers);
      for (const s of shown) {
        assert.ok(s.box, "a box beside " + s.text);
        assert.ok(s.left >= 0 && s.right <= 360, `${s.text}: ${s.left}…${s.right}`);
      }
      assert.ok(
        (await page.evaluate(() => document.documentElement.scrollWidth)) <= 360,
        "nothing wider than the phone"
      );
      // A tap on the words ticks the box.
      await page.getByText("Японское", { exact: true }).tap();
      assert.ok(await box(page, "Японское").isChecked());
      await box(page, "Балтийское").tap();
      assert.ok(await box(page, "Балтийское").isChecked());
      await page.getByRole("button", { name: "Вопрос 1, есть ответ" }).waitFor();
      assert.deepEqual(b.errors, []);
    } finally {
      await b.close();
      await service.kill("SIGTERM");
    }
  });
}

// The seconds the page shows as left.
async function shownSeconds(page) {
  const text = await page.locator("#timer").innerText();
  const m = /^Осталось (\d+):(\d\d)$/.exec(text);
  assert.ok(m, "the time left as shown: " + text);
  return Number(m[1]) * 60 + Number(m[2]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

if (!PG) {
  test("a timed class: waiting for the start, the time running down, a stop, the end by time", async () => {
    const service = await Service.start(temp("kvelta-web-data-"), {
      extra: ["--time-limit", "1", "--wait-for-start", "--print-teacher-token"],
    });
    const b = await browser(service);
    const { page } = b;
    const WAITING = "Ждём, когда учитель начнёт тест";
    try {
      await enter(page, service, "Орлова", "Вера");
      await page.getByRole("heading", { name: WAITING }).waitFor();
      // Before the start the clock stands, and no question is there to read.
      assert.equal(await page.locator("#timer").innerText(), "Осталось 1:00");
      await sleep(2500);
      assert.equal(await page.locator("#timer").innerText(), "Осталось 1:00");
      assert.equal(await page.getByRole("heading", { name: /^Вопрос/ }).count(), 0);
      const attempt = await token(page);

      await service.teacher("start");
      // Found by the page's own asking, with no reload.
      await heading(page, 1);
      const first = await shownSeconds(page);
      assert.ok(first <= 60 && first >= 50, "just started: " + first);
      // A one-minute test is in its last minute from the start: marked, and
      // said once.
      assert.ok(await page.locator("#timer.last-minute").isVisible());
      assert.equal(await page.locator("#time-alert").innerText(), "Время на исходе!");
      assert.equal(await page.locator("#time-alert").getAttribute("aria-live"), "assertive");
      await sleep(2200);
      const later = await shownSeconds(page);
      assert.ok(later <= first - 2 && later >= first - 4, `counted down: ${first} then ${later}`);

      await page.getByRole("radio", { name: "Байкал" }).click();
      await page.getByRole("button", { name: "Далее" }).click();
      await heading(page, 2);
      while (service.answers(attempt).length < 1) await sleep(100);

      // The teacher stops the test: the answer given then is kept, the clock
      // stands, and both go on at the next start.
      await service.teacher("stop");
      await page.getByRole("radio", { name: "Рисунок 2", exact: true }).click();
      await page.getByRole("heading", { name: WAITING }).waitFor();
      await page.getByText("Учитель остановил тест.", { exact: false }).waitFor();
      const stopped = await shownSeconds(page);
      await sleep(2000);
      assert.equal(await shownSeconds(page), stopped);
      assert.equal(service.answers(attempt).length, 1);
      await service.teacher("start");
      await heading(page, 2);
      assert.ok(await page.getByRole("radio", { name: "Рисунок 2", exact: true }).isChecked());
      while (service.answers(attempt).length < 2) await sleep(100);
      assert.ok((await shownSeconds(page)) <= stopped);

      // The service ends the attempt when the time is over; the page says so
      // and shows the grade of what was taken.
      await page.getByText("Время теста истекло", { exact: false }).waitFor({ timeout: 90000 });
      await page.locator("#grade").waitFor();
      assert.match(await page.locator("#result-list").innerText(), /2 из 8/);
      assert.ok(await page.locator("#timer").isHidden());
      assert.equal(service.attemptState(attempt), "time_limit");
      assert.deepEqual(
        service.answers(attempt).map((r) => [r.question, r.answer]),
        [[1, "3"], [2, "2"]]
      );
      // Said once only, not again as the seconds ran out.
      assert.equal(await page.locator("#time-alert").innerText(), "Время на исходе!");
      await assertNoKey(b);
      assert.deepEqual(b.errors.filter((e) => !e.includes("status of 409")), []);
    } finally {
      await b.close();
      await service.kill("SIGTERM");
    }
  });

  test("the teacher ends the attempt: the next answer is refused and the page shows the result", async () => {
    const service = await Service.start(temp("kvelta-web-data-"), { extra: ["--print-teacher-token"] });
    const b = await browser(service);
    const { page } = b;
    try {
      await join(page, service, "Зайцев", "Лев");
      // Untimed: no clock on the page.
      assert.ok(await page.locator("#timer").isHidden());
      await page.getByRole("radio", { name: "Байкал" }).click();
      const attempt = await token(page);
      while (service.answers(attempt).length < 1) await sleep(100);
      await service.teacher("end-attempt", { attempt });
      await page.getByRole("button", { name: "Далее" }).click();
      await page.getByRole("radio", { name: "Рисунок 2", exact: true }).click();
      await page.getByText("Учитель завершил вашу попытку", { exact: false }).waitFor();
      await page.locator("#grade").waitFor();
      assert.match(await page.locator("#result-list").innerText(), /1 из 8/);
      assert.equal(service.answers(attempt).length, 1);
      assert.equal(service.attemptState(attempt), "interrupted");
    } finally {
      await b.close();
      await service.kill("SIGTERM");
    }
  });
}
