// The pupils' page of the class service. The service holds the key and
// grades; this page only shows questions and passes on what the pupil gave.
// Every answer is kept in the tab's storage, numbered in the order given,
// until the service has acknowledged it, so that neither a lost connection,
// a restarted service nor a reload of the page loses one. The service
// recognises a re-sent number with the same answer, so sending again is safe.
"use strict";

(function () {
  const STORE_KEY = "kvelta.attempt";
  const RETRY_MS = 2000;
  // A sequence changes with every move: what counts is where the pupil
  // stops, so it is given after a pause or on leaving the question.
  const SEQUENCE_PAUSE_MS = 2000;
  const MAX_TEXT_BYTES = 2000;
  const LETTERS = "abcdefgh";
  // Letters a package can hold: ASCII, А-я and the rest of the upper half
  // of Windows-1251.
  const CP1251_UPPER =
    "\u0402\u0403\u201a\u0453\u201e\u2026\u2020\u2021\u20ac\u2030\u0409\u2039\u040a\u040c" +
    "\u040b\u040f\u0452\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u2122\u0459\u203a\u045a" +
    "\u045c\u045b\u045f\u00a0\u040e\u045e\u0408\u00a4\u0490\u00a6\u00a7\u0401\u00a9\u0404" +
    "\u00ab\u00ac\u00ad\u00ae\u0407\u00b0\u00b1\u0406\u0456\u0491\u00b5\u00b6\u00b7\u0451" +
    "\u2116\u0454\u00bb\u0458\u0405\u0455\u0457";
  const OFFLINE_TEXT = "Нет связи с сервером класса: ответы сохранены и будут отправлены";
  // Waiting for the teacher's start, the page asks often so that nobody
  // loses a minute; during the test seldom, since only the teacher's stop or
  // end and the service's own correction of the clock are learnt this way.
  const WAIT_POLL_MS = 2000;
  const TEST_POLL_MS = 15000;
  const LAST_MINUTE_MS = 60000;
  const TIME_ALERT = "Время на исходе!";
  const TIME_OVER = "Время теста истекло: тест завершён, принятые ответы учтены.";
  const ENDED_BY_TEACHER = "Учитель завершил тест: ответы больше не принимаются.";

  const $ = (id) => document.getElementById(id);
  let state = null; // the attempt, as kept in storage
  let sending = false;
  let retryTimer = null;
  let offline = false;
  let sequenceTimer = null;
  let blocked = false; // a refusal that resending would only repeat
  let pollTimer = null;
  let pollDue = 0;
  const pictures = new Map(); // picture id -> blob: address

  // ---- storage -------------------------------------------------------

  function load() {
    try {
      const text = sessionStorage.getItem(STORE_KEY);
      return text ? JSON.parse(text) : null;
    } catch (e) {
      return null;
    }
  }

  function save() {
    if (state) sessionStorage.setItem(STORE_KEY, JSON.stringify(state));
    else sessionStorage.removeItem(STORE_KEY);
  }

  // ---- talking to the service -----------------------------------------

  class Unreachable extends Error {}

  async function call(method, path, body) {
    const headers = { Accept: "application/json" };
    if (body !== undefined) headers["Content-Type"] = "application/json";
    if (state && state.secret) headers.Authorization = "Bearer " + state.secret;
    let response;
    try {
      response = await fetch(path, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
        cache: "no-store",
        credentials: "omit",
      });
    } catch (e) {
      throw new Unreachable();
    }
    let data = null;
    try {
      data = await response.json();
    } catch (e) {
      data = null;
    }
    // A proxy or a service still starting answers without our JSON: the
    // same as no answer at all.
    if (!data || response.status === 502 || response.status === 504) throw new Unreachable();
    return { status: response.status, data };
  }

  function setOffline(yes) {
    const status = $("status");
    if (yes) {
      const unsent = state ? state.log.length - state.acked : 0;
      status.className = "offline";
      status.replaceChildren(
        paragraph(OFFLINE_TEXT + (unsent > 0 ? " (не отправлено: " + unsent + ")." : "."))
      );
    } else if (offline) {
      status.className = "online";
      status.replaceChildren(paragraph("Связь с сервером класса восстановлена, ответы отправлены."));
      setTimeout(() => {
        if (!offline && status.className === "online") status.replaceChildren();
      }, 5000);
    }
    offline = yes;
  }

  function retryLater() {
    setOffline(true);
    if (state && state.finishRequested && !state.result) showResult();
    if (!retryTimer)
      retryTimer = setTimeout(() => {
        retryTimer = null;
        pump();
      }, RETRY_MS);
  }

  // Sends the answers not yet acknowledged, oldest first, then the finish
  // when the pupil asked for it.
  async function pump() {
    if (sending || !state) return;
    sending = true;
    try {
      while (state && state.acked < state.log.length) {
        // `shown` is the page's own.
        const { shown, ...entry } = state.log[state.acked];
        const { status, data } = await call("POST", "/v1/answer", entry);
        if (status === 200 && data.accepted) {
          state.acked = Math.max(state.acked, data.seq + 1);
          save();
          continue;
        }
        if (status === 503 || status === 500) return retryLater();
        if (status === 409 && data.error === "not_started") {
          // Stopped by the teacher: the answer stays kept and goes once the
          // test runs again.
          startWaiting();
          return;
        }
        if (status === 409 && data.error === "seq_gap") {
          // The service knows fewer answers than acknowledged: send again
          // from where it stands.
          const known = await call("GET", "/v1/questions");
          if (known.status !== 200) return refused(known.data);
          state.acked = Math.min(state.acked, known.data.answered.length);
          save();
          continue;
        }
        if (status === 409 && data.error === "finished") {
          if (!state.finishRequested) state.ended = data.message || endReason();
          state.finishRequested = true;
          state.acked = state.log.length;
          save();
          break;
        }
        if (status === 400 || (status === 409 && data.error === "too_many_answers")) {
          // Never taken, so nothing after it was either: drop it and number
          // the rest again.
          dropUnsent(state.acked);
          showQuestionError(data.message);
          continue;
        }
        return refused(data);
      }
      if (state && state.finishRequested && !state.result) {
        const { status, data } = await call("POST", "/v1/finish");
        if (status === 200) {
          state.result = data;
          save();
        } else if (status === 503 || status === 500) {
          return retryLater();
        } else {
          return refused(data);
        }
      }
      setOffline(false);
      if (state && state.result) showResult();
    } catch (e) {
      if (e instanceof Unreachable) return retryLater();
      throw e;
    } finally {
      sending = false;
      if (state && state.acked < state.log.length && !retryTimer && !blocked && !state.waiting)
        setTimeout(pump, 0);
      if (state) updateStrip();
    }
  }

  function dropUnsent(index) {
    const removed = state.log.splice(index, 1)[0];
    for (let i = index; i < state.log.length; ++i) state.log[i].seq = i;
    // The page shows what the service holds for that question.
    const latest = state.log.filter((e) => e.question === removed.question).pop();
    if (latest) state.answers[removed.question] = latest.shown;
    else delete state.answers[removed.question];
    save();
    if (currentQuestion() && currentQuestion().number === removed.question) renderQuestion();
  }

  // A refusal that waiting does not cure: the attempt is gone or was never
  // this tab's.
  function refused(data) {
    const message = (data && data.message) || "Служба класса отказала. Спросите учителя.";
    if (data && (data.error === "bad_secret" || data.error === "no_secret")) {
      const title = state ? state.title : "";
      state = null;
      save();
      showJoin(message, title);
      return;
    }
    blocked = true;
    const status = $("status");
    status.className = "offline";
    status.replaceChildren(paragraph(message));
  }

  // ---- answers ----------------------------------------------------------

  function currentQuestion() {
    return state && state.questions[state.current];
  }

  function unsupportedLetter(text) {
    for (const ch of text) {
      const code = ch.codePointAt(0);
      if (code < 0x80 || (code >= 0x410 && code <= 0x44f)) continue;
      if (!CP1251_UPPER.includes(ch)) return ch;
    }
    return null;
  }

  function utf8Bytes(text) {
    return new TextEncoder().encode(text).length;
  }

  function checkText(text) {
    if (utf8Bytes(text) > MAX_TEXT_BYTES) return "Ответ слишком длинный: сократите его.";
    const bad = unsupportedLetter(text);
    if (bad) return "Знак «" + bad + "» в тесте не поддерживается: замените или уберите его.";
    return null;
  }

  // `shown` is what the controls hold, `answer` what the service is sent.
  function give(question, shown, answer) {
    const before = state.answers[question.number];
    if (before !== undefined && JSON.stringify(before) === JSON.stringify(shown)) return;
    state.answers[question.number] = shown;
    state.log.push({
      seq: state.log.length,
      question: question.number,
      answer,
      given_at: Date.now(),
      shown,
    });
    save();
    updateStrip();
    pump();
  }

  // Gives what a text, matching or sequence control holds, if it changed. A
  // matching answer counts once every row has its pair, or as it stands
  // when the pupil leaves the question.
  function takeControls(leaving = true) {
    const question = currentQuestion();
    if (!question || state.finishRequested) return true;
    clearTimeout(sequenceTimer);
    sequenceTimer = null;
    const controls = $("q-controls");
    if (question.type === "completion") {
      const input = controls.querySelector("input");
      const text = input.value;
      if (state.answers[question.number] === undefined && text === "") return true;
      const problem = checkText(text);
      if (problem) {
        showQuestionError(problem);
        input.focus();
        return false;
      }
      give(question, text, text);
    } else if (question.type === "matching") {
      const rows = Array.from(controls.querySelectorAll("select")).map((s) => s.value);
      if (rows.every((r) => r === "") && state.answers[question.number] === undefined) return true;
      if (!leaving && rows.includes("")) return true;
      give(question, rows, rows);
    } else if (question.type === "sequence") {
      const order = state.orders && state.orders[question.number];
      if (order && order.moved) give(question, order.items.slice(), order.items.join(","));
    }
    return true;
  }

  // ---- showing ------------------------------------------------------------

  function paragraph(text) {
    const p = document.createElement("p");
    p.textContent = text;
    return p;
  }

  function element(tag, props, children) {
    const node = document.createElement(tag);
    Object.assign(node, props || {});
    for (const child of children || []) node.append(child);
    return node;
  }

  function showOnly(id) {
    for (const section of ["join", "waiting", "question", "summary", "result"])
      $(section).hidden = section !== id;
  }

  function showQuestionError(message) {
    $("q-error").textContent = message || "";
  }

  function setTitle(title) {
    $("title").textContent = title || "Квелта — тест в классе";
    document.title = title ? title + " — Квелта" : "Квелта — тест в классе";
  }

  function showJoin(message, title) {
    setTitle(title);
    showOnly("join");
    $("join-error").textContent = message || "";
    $("join-button").disabled = false;
    $("code").focus();
  }

  async function picture(id, img) {
    if (pictures.has(id)) {
      img.src = pictures.get(id);
      return;
    }
    try {
      const response = await fetch("/v1/pictures/" + encodeURIComponent(id), {
        headers: { Authorization: "Bearer " + state.secret },
        cache: "no-store",
        credentials: "omit",
      });
      if (!response.ok) return;
      const address = URL.createObjectURL(await response.blob());
      pictures.set(id, address);
      img.src = address;
    } catch (e) {
      // The option's number stays in place of the picture until the service is back.
    }
  }

  function renderOptions(question, controls) {
    const chosen = state.answers[question.number];
    const group = element("fieldset", {}, [
      element("legend", { className: "visually-hidden", textContent: "Варианты ответа" }),
    ]);
    group.setAttribute("aria-describedby", "q-text");
    for (const option of question.options) {
      const input = element("input", {
        type: "radio",
        name: "option",
        value: String(option.number),
        checked: chosen === option.number,
      });
      input.addEventListener("change", () => {
        if (input.checked) give(question, option.number, option.number);
      });
      const label = element("label", { className: "option" }, [input]);
      if (question.type === "select_picture") {
        label.classList.add("picture");
        // A screen reader reads the author's description, and without one
        // only the option's number the screen shows. The service never sends
        // a file name ("flag_russia" would tell every pupil the answer),
        // only an id to fetch the picture by.
        const img = element("img", { alt: option.description || "" });
        if (option.picture) picture(option.picture, img);
        label.append(img, element("span", { className: "name", textContent: "Рисунок " + option.number }));
      } else {
        label.append(element("span", { textContent: option.text }));
      }
      group.append(label);
    }
    controls.append(group);
  }

  // Several right options: a check box each; the answer is the chosen
  // options' numbers, "1 3", and "" (nothing chosen) is no answer.
  function renderSeveral(question, controls) {
    const chosen = state.answers[question.number] || [];
    const group = element("fieldset", {}, [
      element("legend", { className: "visually-hidden", textContent: "Отметьте все верные варианты" }),
    ]);
    group.setAttribute("aria-describedby", "q-text");
    const boxes = [];
    for (const option of question.options) {
      const input = element("input", {
        type: "checkbox",
        name: "option",
        value: String(option.number),
        checked: chosen.includes(option.number),
      });
      boxes.push(input);
      input.addEventListener("change", () => {
        const numbers = boxes.filter((b) => b.checked).map((b) => Number(b.value));
        give(question, numbers, numbers.join(" "));
      });
      const label = element("label", { className: "option" }, [input]);
      label.append(element("span", { textContent: option.text }));
      group.append(label);
    }
    controls.append(group);
  }

  // Boxes ticked and then all unticked again are sent as "", so that the
  // service's last answer is the empty set, yet the pupil has answered nothing.
  function hasAnswer(question) {
    const shown = state.answers[question.number];
    if (shown === undefined) return false;
    return !(question.type === "select_several" && Array.isArray(shown) && shown.length === 0);
  }

  function renderCompletion(question, controls) {
    const given = state.answers[question.number];
    const input = element("input", {
      type: "text",
      id: "answer-text",
      value: given === undefined ? "" : given,
      autocomplete: "off",
      spellcheck: false,
    });
    input.addEventListener("change", () => takeControls(false));
    controls.append(element("label", { htmlFor: "answer-text", textContent: "Ваш ответ" }), input);
  }

  function renderMatching(question, controls) {
    const given = state.answers[question.number] || [];
    const right = element("ul", { className: "right-column", id: "right-column" });
    question.right.forEach((item, i) =>
      right.append(element("li", { textContent: LETTERS[i] + ") " + item }))
    );
    controls.append(
      element("p", { className: "hint", textContent: "Выберите для каждого пункта слева пару из списка:" }),
      right
    );
    question.left.forEach((item, row) => {
      const id = "match-" + (row + 1);
      const select = element("select", { id });
      select.append(element("option", { value: "", textContent: "— не выбрано —" }));
      question.right.forEach((choice, i) =>
        select.append(element("option", { value: LETTERS[i], textContent: LETTERS[i] + ") " + choice }))
      );
      select.value = given[row] || "";
      select.addEventListener("change", () => takeControls(false));
      controls.append(
        element("div", { className: "row" }, [
          element("label", { htmlFor: id, textContent: row + 1 + ". " + item }),
          select,
        ])
      );
    });
  }

  function renderSequence(question, controls, focusAfter) {
    state.orders = state.orders || {};
    let order = state.orders[question.number];
    if (!order) {
      const given = state.answers[question.number];
      order = {
        items: given ? given.slice() : question.elements.map((_, i) => i + 1),
        moved: false,
      };
      state.orders[question.number] = order;
    }
    const list = element("ol", { className: "sequence", id: "sequence" });
    list.setAttribute("aria-label", "Порядок элементов");
    let focusTarget = null;
    order.items.forEach((item, position) => {
      const text = question.elements[item - 1];
      const up = element("button", { type: "button", textContent: "Выше", disabled: position === 0 });
      up.setAttribute("aria-label", "Выше: " + text);
      const down = element("button", {
        type: "button",
        textContent: "Ниже",
        disabled: position === order.items.length - 1,
      });
      down.setAttribute("aria-label", "Ниже: " + text);
      const move = (by, kind) => () => {
        const to = position + by;
        [order.items[position], order.items[to]] = [order.items[to], order.items[position]];
        order.moved = true;
        save();
        $("q-controls").replaceChildren();
        renderSequence(question, $("q-controls"), { item, kind });
        clearTimeout(sequenceTimer);
        sequenceTimer = setTimeout(() => takeControls(false), SEQUENCE_PAUSE_MS);
      };
      up.addEventListener("click", move(-1, "up"));
      down.addEventListener("click", move(1, "down"));
      list.append(
        element("li", {}, [element("span", { className: "element", textContent: text }), up, down])
      );
      if (focusAfter && focusAfter.item === item)
        // Focus stays with the element moved; at an end, on its other button.
        focusTarget = focusAfter.kind === "up" ? (up.disabled ? down : up) : down.disabled ? up : down;
    });
    controls.append(
      element("p", {
        className: "hint",
        textContent: "Расставьте элементы по порядку кнопками «Выше» и «Ниже».",
      }),
      list
    );
    if (focusTarget) focusTarget.focus();
  }

  function renderQuestion(focusHeading) {
    const question = currentQuestion();
    showOnly("question");
    showQuestionError("");
    $("q-number").textContent =
      "Вопрос " + (state.current + 1) + " из " + state.questions.length;
    $("q-text").textContent = question.text;
    const controls = $("q-controls");
    controls.replaceChildren();
    if (question.type === "select_text" || question.type === "select_picture")
      renderOptions(question, controls);
    else if (question.type === "select_several") renderSeveral(question, controls);
    else if (question.type === "completion") renderCompletion(question, controls);
    else if (question.type === "matching") renderMatching(question, controls);
    else if (question.type === "sequence") renderSequence(question, controls);
    else controls.append(paragraph("Этот вопрос здесь не показывается: ответьте на остальные."));
    $("prev").disabled = state.current === 0;
    $("next").disabled = state.current === state.questions.length - 1;
    updateStrip();
    if (focusHeading) $("q-number").focus();
  }

  function updateStrip() {
    if (!state || !state.questions) return;
    const strip = $("strip");
    if (strip.children.length !== state.questions.length) {
      strip.replaceChildren();
      state.questions.forEach((q, i) => {
        const button = element("button", { type: "button", textContent: String(i + 1) });
        button.addEventListener("click", () => go(i));
        strip.append(element("li", {}, [button]));
      });
    }
    state.questions.forEach((q, i) => {
      const button = strip.children[i].firstChild;
      const answered = hasAnswer(q);
      button.classList.toggle("answered", answered);
      button.setAttribute(
        "aria-label",
        "Вопрос " + (i + 1) + (answered ? ", есть ответ" : ", без ответа")
      );
      if (i === state.current) button.setAttribute("aria-current", "step");
      else button.removeAttribute("aria-current");
    });
  }

  function go(index) {
    if (!takeControls()) return;
    state.current = Math.max(0, Math.min(index, state.questions.length - 1));
    save();
    renderQuestion(true);
  }

  function unanswered() {
    const missing = [];
    state.questions.forEach((q, i) => {
      if (!hasAnswer(q)) missing.push(i + 1);
    });
    return missing;
  }

  function showSummary() {
    if (!takeControls()) return;
    const missing = unanswered();
    $("summary-text").textContent =
      missing.length === 0
        ? "На все вопросы есть ответ (" + state.questions.length + ")."
        : "Без ответа: " + missing.join(", ") + " (" + missing.length + " из " +
          state.questions.length + ").";
    showOnly("summary");
    $("summary-heading").focus();
  }

  function showResult() {
    showOnly("result");
    const result = state.result;
    const reason = $("result-reason");
    reason.hidden = !state.ended;
    reason.textContent = state.ended || "";
    const wait = $("result-wait");
    if (!result) {
      wait.hidden = false;
      wait.textContent = offline
        ? "Тест будет завершён, когда вернётся связь с сервером класса. Не закрывайте страницу."
        : "Тест завершается…";
      $("result-list").replaceChildren();
      $("review").hidden = true;
      $("result-heading").focus();
      return;
    }
    wait.hidden = true;
    const list = $("result-list");
    list.replaceChildren(
      element("dt", { textContent: "Правильных ответов" }),
      element("dd", { textContent: result.right + " из " + result.questions }),
      element("dt", { textContent: "Баллы" }),
      element("dd", { textContent: String(result.score).replace(".", ",") }),
      element("dt", { textContent: "Оценка" }),
      element("dd", { textContent: result.grade, id: "grade" })
    );
    const review = $("review");
    if (Array.isArray(result.review)) {
      const items = result.review.map((r) => {
        const q = state.questions.find((x) => x.number === r.question);
        return element("li", {}, [
          element("p", { textContent: q ? q.text : "" }),
          element("p", { textContent: "Ваш ответ: " + (r.given || "нет ответа") }),
          element("p", { textContent: "Правильный ответ: " + r.right_answer }),
        ]);
      });
      $("review-list").replaceChildren(...items);
      review.hidden = false;
    } else {
      review.hidden = true;
    }
    $("result-heading").focus();
  }

  function finish() {
    state.finishRequested = true;
    save();
    showResult();
    pump();
  }

  // ---- the time and the teacher's start ---------------------------------

  // The service's clock is the one that counts: every reply that carries the
  // time left replaces what the page counted down since the last.
  function takeTiming(data) {
    state.started = data.started !== false;
    state.timeLeftMs = typeof data.time_left_ms === "number" ? data.time_left_ms : null;
    state.timeAt = Date.now();
    save();
    updateTimer();
  }

  function timeLeft() {
    if (!state || typeof state.timeLeftMs !== "number") return null;
    if (!state.started) return state.timeLeftMs;
    return Math.max(0, state.timeLeftMs - (Date.now() - state.timeAt));
  }

  function clockText(ms) {
    const total = Math.ceil(ms / 1000);
    const hours = Math.floor(total / 3600);
    const minutes = Math.floor((total % 3600) / 60);
    const seconds = String(total % 60).padStart(2, "0");
    return hours > 0
      ? hours + ":" + String(minutes).padStart(2, "0") + ":" + seconds
      : minutes + ":" + seconds;
  }

  function updateTimer() {
    const timer = $("timer");
    const left = state && !state.finishRequested ? timeLeft() : null;
    if (left === null) {
      timer.hidden = true;
      return;
    }
    timer.hidden = false;
    timer.textContent = "Осталось " + clockText(left);
    const last = left <= LAST_MINUTE_MS;
    timer.classList.toggle("last-minute", last);
    // Said once per attempt, even across a reload: a screen reader that
    // repeated it every second would drown the question.
    if (last && left > 0 && state.started && !state.warned) {
      state.warned = true;
      save();
      $("time-alert").textContent = TIME_ALERT;
    }
  }

  function endReason() {
    const left = timeLeft();
    return left !== null && left <= 2000 ? TIME_OVER : ENDED_BY_TEACHER;
  }

  function tick() {
    updateTimer();
    // The service ends the attempt within a second of its time: ask then
    // rather than at the next regular poll.
    if (state && state.started && !state.finishRequested && timeLeft() === 0) schedulePoll(1000);
  }

  // The earlier of two asks wins; a later one never postpones it.
  function schedulePoll(delay) {
    const due = Date.now() + delay;
    if (pollTimer) {
      if (pollDue <= due) return;
      clearTimeout(pollTimer);
    }
    pollDue = due;
    pollTimer = setTimeout(poll, delay);
  }

  function showWaiting() {
    showOnly("waiting");
    $("waiting-text").textContent =
      state.questions && state.questions.length
        ? "Учитель остановил тест. Ответы сохранены, время не идёт; тест продолжится сам."
        : "Вопросы появятся здесь сами, страницу обновлять не нужно.";
    $("waiting-heading").focus();
  }

  function startWaiting() {
    if (!state.waiting && !state.finishRequested) {
      takeControls();
      state.waiting = true;
      save();
      showWaiting();
    }
    state.waiting = true;
    save();
    schedulePoll(WAIT_POLL_MS);
  }

  // The attempt as the service sees it: started or not, the time left, and
  // whether it ended without this page (time over, the teacher's end).
  async function poll() {
    pollTimer = null;
    if (!state || state.result) return;
    let next = state.waiting ? WAIT_POLL_MS : TEST_POLL_MS;
    try {
      const { status, data } = await call("GET", "/v1/questions");
      if (!state) return;
      if (status === 401) return refused(data);
      if (status === 200) {
        const reason = endReason();
        takeTiming(data);
        if (data.finished) {
          if (!state.finishRequested) {
            state.ended = reason;
            state.finishRequested = true;
            state.waiting = false;
            save();
            showResult();
          }
          pump();
          return;
        }
        if (!data.started) {
          startWaiting();
          return;
        }
        if (state.waiting) {
          if (!state.questions || !state.questions.length) state.questions = data.questions;
          state.waiting = false;
          save();
          if (!state.finishRequested) renderQuestion(true);
          pump();
        }
        next = state.waiting ? WAIT_POLL_MS : TEST_POLL_MS;
      }
    } catch (e) {
      if (!(e instanceof Unreachable)) throw e;
      next = RETRY_MS;
    }
    schedulePoll(next);
  }

  // ---- joining and taking up an attempt ----------------------------------

  async function join(event) {
    event.preventDefault();
    const code = $("code").value.trim();
    const last = $("last-name").value.trim();
    const first = $("first-name").value.trim();
    const error = $("join-error");
    if (!/^\d{6}$/.test(code)) {
      error.textContent = "Введите код класса: шесть цифр, которые показывает учитель.";
      $("code").focus();
      return;
    }
    if (!last || !first) {
      error.textContent = "Введите фамилию и имя.";
      (last ? $("first-name") : $("last-name")).focus();
      return;
    }
    for (const name of [last, first]) {
      const bad = unsupportedLetter(name);
      if (bad) {
        error.textContent = "Знак «" + bad + "» в имени не поддерживается: уберите его.";
        return;
      }
    }
    $("join-button").disabled = true;
    try {
      const { status, data } = await call("POST", "/v1/join", {
        code,
        first_name: first,
        last_name: last,
      });
      if (status !== 200) {
        error.textContent = data.message || "Войти не удалось. Спросите учителя.";
        $("join-button").disabled = false;
        return;
      }
      state = {
        attempt: data.attempt,
        secret: data.secret,
        title: data.title,
        questions: data.questions,
        answers: {},
        log: [],
        acked: 0,
        current: 0,
        finishRequested: false,
        result: null,
        waiting: data.started === false,
      };
      takeTiming(data);
      setTitle(state.title);
      if (state.waiting) showWaiting();
      else renderQuestion(true);
      schedulePoll(state.waiting ? WAIT_POLL_MS : TEST_POLL_MS);
    } catch (e) {
      if (!(e instanceof Unreachable)) throw e;
      error.textContent =
        "Нет связи с сервером класса. Проверьте сеть и адрес, который дал учитель, и нажмите «Войти» ещё раз.";
      $("join-button").disabled = false;
    }
  }

  async function start() {
    $("join-form").addEventListener("submit", join);
    $("q-form").addEventListener("submit", (e) => {
      e.preventDefault();
      if (state.current < state.questions.length - 1) go(state.current + 1);
      else showSummary();
    });
    $("prev").addEventListener("click", () => go(state.current - 1));
    $("finish").addEventListener("click", showSummary);
    $("back-to-questions").addEventListener("click", () => renderQuestion(true));
    $("finish-confirm").addEventListener("click", finish);
    $("leave").addEventListener("click", () => {
      state = null;
      save();
      $("time-alert").replaceChildren();
      updateTimer();
      showJoin("", "");
    });
    setInterval(tick, 500);
    window.addEventListener("online", () => pump());
    window.addEventListener("pagehide", () => {
      if (state && !state.finishRequested) takeControls();
    });

    state = load();
    if (!state) {
      showJoin("", "");
      try {
        const { status, data } = await call("GET", "/v1/info");
        if (status === 200 && !state) {
          setTitle(data.title);
          if (!data.open) $("join-error").textContent = "Класс закрыт для входа. Спросите учителя.";
        }
      } catch (e) {
        if (!(e instanceof Unreachable)) throw e;
      }
      return;
    }
    // A reload: go on where the pupil was, with the questions kept here
    // when the service cannot be reached.
    setTitle(state.title);
    if (state.finishRequested) showResult();
    else if (state.waiting) showWaiting();
    else renderQuestion(true);
    updateTimer();
    try {
      const { status, data } = await call("GET", "/v1/questions");
      if (status === 200) {
        const reason = endReason();
        takeTiming(data);
        if (data.finished && !state.finishRequested) {
          state.ended = reason;
          state.finishRequested = true;
          state.waiting = false;
          save();
          showResult();
        } else if (!data.finished && !data.started) {
          startWaiting();
        }
      } else if (status === 401) {
        return refused(data);
      }
    } catch (e) {
      if (!(e instanceof Unreachable)) throw e;
      setOffline(true);
    }
    schedulePoll(state.waiting ? 0 : TEST_POLL_MS);
    pump();
  }

  document.addEventListener("DOMContentLoaded", start);
})();
