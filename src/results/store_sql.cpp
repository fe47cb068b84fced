#include "results/store_sql.h"

#include <array>

namespace kvelta::results::sql {

namespace {

// 1: what a test leaves behind. Packages are kept by the hash of their bytes
// with their questions as they were, so a later edit of the package cannot
// change what an old attempt was asked.
constexpr std::string_view Migration1 = R"(
CREATE TABLE packages (
  id @ID@,
  hash TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  theme TEXT NOT NULL,
  question_count INTEGER NOT NULL
);
CREATE TABLE questions (
  package_id BIGINT NOT NULL REFERENCES packages (id),
  number INTEGER NOT NULL,
  type INTEGER NOT NULL,
  text TEXT NOT NULL,
  right_answer TEXT NOT NULL,
  weight DOUBLE PRECISION NOT NULL,
  options TEXT NOT NULL,
  PRIMARY KEY (package_id, number)
);
CREATE TABLE attempts (
  id @ID@,
  token TEXT NOT NULL UNIQUE,
  holder TEXT NOT NULL,
  package_id BIGINT NOT NULL REFERENCES packages (id),
  first_name TEXT NOT NULL,
  last_name TEXT NOT NULL,
  machine TEXT NOT NULL,
  started_at BIGINT NOT NULL,
  utc_offset INTEGER NOT NULL,
  updated_at BIGINT NOT NULL,
  ended_at BIGINT,
  state TEXT NOT NULL,
  question_mode INTEGER NOT NULL,
  time_limit INTEGER NOT NULL,
  asked TEXT NOT NULL,
  right_count DOUBLE PRECISION NOT NULL,
  score DOUBLE PRECISION NOT NULL,
  wrong_answers TEXT NOT NULL,
  elapsed_ms BIGINT NOT NULL,
  hint_question INTEGER,
  grade TEXT,
  grade_rule TEXT,
  resumed INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE answers (
  attempt_id BIGINT NOT NULL REFERENCES attempts (id),
  seq INTEGER NOT NULL,
  question_number INTEGER NOT NULL,
  answer TEXT NOT NULL,
  is_right INTEGER NOT NULL,
  hint_used INTEGER NOT NULL,
  answered_at BIGINT NOT NULL,
  PRIMARY KEY (attempt_id, seq)
);
)";

// 2: a login looks for the student's unfinished attempt; the embedded file
// marks the attempts still to be sent to a server that was away.
constexpr std::string_view Migration2 = R"(
CREATE INDEX attempts_by_student ON attempts (package_id, last_name, first_name);
ALTER TABLE attempts ADD COLUMN waiting INTEGER NOT NULL DEFAULT 0;
)";

// 3: exam mode notes each time the test window lost the focus; the teacher
// sees them beside the attempt.
constexpr std::string_view Migration3 = R"(
CREATE TABLE focus_losses (
  attempt_id BIGINT NOT NULL REFERENCES attempts (id),
  at BIGINT NOT NULL,
  PRIMARY KEY (attempt_id, at)
);
)";

// 4, on a server: a student's role reads no table, so what a student machine
// does to its own attempt is done by these functions, which run with their
// owner's rights and ask for the attempt's token (and for a write, its holder
// secret) before they touch a row. The search path is fixed to the schema and
// pg_temp last, so a temporary table of the caller's cannot stand in for ours;
// nobody may run them until `store init` grants it to the roles.
constexpr std::string_view Migration4Server = R"sql(
CREATE FUNCTION kvelta_package_id(p_hash TEXT) RETURNS SETOF BIGINT
LANGUAGE sql STABLE SECURITY DEFINER AS $$
  SELECT id FROM packages WHERE hash = p_hash
$$;
CREATE FUNCTION kvelta_save_package(p_hash TEXT, p_title TEXT, p_theme TEXT, p_count INTEGER)
RETURNS SETOF BIGINT LANGUAGE sql SECURITY DEFINER AS $$
  INSERT INTO packages (hash, title, theme, question_count)
  VALUES (p_hash, p_title, p_theme, p_count) ON CONFLICT (hash) DO NOTHING RETURNING id
$$;
CREATE FUNCTION kvelta_save_question(p_package BIGINT, p_number INTEGER, p_type INTEGER,
  p_text TEXT, p_right TEXT, p_weight DOUBLE PRECISION, p_options TEXT)
RETURNS void LANGUAGE sql SECURITY DEFINER AS $$
  INSERT INTO questions (package_id, number, type, text, right_answer, weight, options)
  SELECT id, p_number, p_type, p_text, p_right, p_weight, p_options FROM packages
  WHERE id = p_package AND p_number BETWEEN 1 AND question_count
  ON CONFLICT (package_id, number) DO NOTHING
$$;
CREATE FUNCTION kvelta_begin_attempt(p_token TEXT, p_holder TEXT, p_hash TEXT, p_first TEXT,
  p_last TEXT, p_machine TEXT, p_started BIGINT, p_offset INTEGER, p_mode INTEGER,
  p_limit INTEGER, p_asked TEXT, p_waiting INTEGER)
RETURNS void LANGUAGE sql SECURITY DEFINER AS $$
  INSERT INTO attempts (token, holder, package_id, first_name, last_name, machine, started_at,
    utc_offset, updated_at, state, question_mode, time_limit, asked, right_count, score,
    wrong_answers, elapsed_ms, hint_question, waiting)
  SELECT p_token, p_holder, id, p_first, p_last, p_machine, p_started, p_offset, p_started,
    'running', p_mode, p_limit, p_asked, 0, 0, '', 0, NULL, p_waiting
  FROM packages WHERE hash = p_hash
  ON CONFLICT (token) DO NOTHING
$$;
CREATE FUNCTION kvelta_record_answer(p_token TEXT, p_holder TEXT, p_seq INTEGER,
  p_question INTEGER, p_answer TEXT, p_right INTEGER, p_hint INTEGER, p_at BIGINT)
RETURNS void LANGUAGE sql SECURITY DEFINER AS $$
  INSERT INTO answers (attempt_id, seq, question_number, answer, is_right, hint_used, answered_at)
  SELECT id, p_seq, p_question, p_answer, p_right, p_hint, p_at FROM attempts
  WHERE token = p_token AND holder = p_holder AND state = 'running'
  ON CONFLICT (attempt_id, seq) DO NOTHING
$$;
CREATE FUNCTION kvelta_record_progress(p_token TEXT, p_holder TEXT, p_asked TEXT,
  p_right DOUBLE PRECISION, p_score DOUBLE PRECISION, p_wrong TEXT, p_elapsed BIGINT,
  p_hint INTEGER, p_at BIGINT)
RETURNS SETOF INTEGER LANGUAGE sql SECURITY DEFINER AS $$
  UPDATE attempts SET asked = p_asked, right_count = p_right, score = p_score,
    wrong_answers = p_wrong, elapsed_ms = p_elapsed, hint_question = p_hint, updated_at = p_at
  WHERE token = p_token AND holder = p_holder AND state = 'running' RETURNING 1
$$;
CREATE FUNCTION kvelta_end_attempt(p_token TEXT, p_holder TEXT, p_state TEXT, p_at BIGINT,
  p_asked TEXT, p_right DOUBLE PRECISION, p_score DOUBLE PRECISION, p_wrong TEXT,
  p_elapsed BIGINT, p_grade TEXT, p_rule TEXT)
RETURNS SETOF INTEGER LANGUAGE sql SECURITY DEFINER AS $$
  UPDATE attempts SET state = p_state, ended_at = p_at, updated_at = p_at, asked = p_asked,
    right_count = p_right, score = p_score, wrong_answers = p_wrong, elapsed_ms = p_elapsed,
    grade = p_grade, grade_rule = p_rule, hint_question = NULL
  WHERE token = p_token AND holder = p_holder AND state = 'running'
    AND p_state IN ('finished', 'time_limit', 'interrupted')
  RETURNING 1
$$;
CREATE FUNCTION kvelta_claim_attempt(p_token TEXT, p_seen TEXT, p_holder TEXT)
RETURNS SETOF INTEGER LANGUAGE sql SECURITY DEFINER AS $$
  UPDATE attempts SET holder = p_holder, resumed = resumed + 1
  WHERE token = p_token AND holder = p_seen AND state = 'running' RETURNING 1
$$;
CREATE FUNCTION kvelta_interrupt_attempt(p_token TEXT, p_seen TEXT)
RETURNS SETOF INTEGER LANGUAGE sql SECURITY DEFINER AS $$
  UPDATE attempts SET state = 'interrupted', ended_at = updated_at
  WHERE token = p_token AND holder = p_seen AND state = 'running' RETURNING 1
$$;
CREATE FUNCTION kvelta_focus_lost(p_token TEXT, p_holder TEXT, p_at BIGINT)
RETURNS void LANGUAGE sql SECURITY DEFINER AS $$
  INSERT INTO focus_losses (attempt_id, at) SELECT id, p_at FROM attempts
  WHERE token = p_token AND holder = p_holder AND state = 'running'
  ON CONFLICT (attempt_id, at) DO NOTHING
$$;
CREATE FUNCTION kvelta_attempt(p_token TEXT)
RETURNS TABLE (r_token TEXT, r_holder TEXT, r_hash TEXT, r_first TEXT, r_last TEXT,
  r_machine TEXT, r_started BIGINT, r_offset INTEGER, r_updated BIGINT, r_ended BIGINT,
  r_state TEXT, r_mode INTEGER, r_limit INTEGER, r_asked TEXT, r_right DOUBLE PRECISION,
  r_score DOUBLE PRECISION, r_wrong TEXT, r_elapsed BIGINT, r_hint INTEGER, r_grade TEXT,
  r_rule TEXT, r_resumed INTEGER, r_waiting INTEGER, r_answers BIGINT)
LANGUAGE sql STABLE SECURITY DEFINER AS $$
  SELECT a.token, a.holder, p.hash, a.first_name, a.last_name, a.machine, a.started_at,
    a.utc_offset, a.updated_at, a.ended_at, a.state, a.question_mode, a.time_limit, a.asked,
    a.right_count, a.score, a.wrong_answers, a.elapsed_ms, a.hint_question, a.grade,
    a.grade_rule, a.resumed, a.waiting,
    (SELECT COUNT(*) FROM answers n WHERE n.attempt_id = a.id)
  FROM attempts a JOIN packages p ON p.id = a.package_id WHERE a.token = p_token
$$;
CREATE FUNCTION kvelta_attempt_answers(p_token TEXT)
RETURNS TABLE (r_seq INTEGER, r_question INTEGER, r_answer TEXT, r_right INTEGER,
  r_hint INTEGER, r_at BIGINT)
LANGUAGE sql STABLE SECURITY DEFINER AS $$
  SELECT n.seq, n.question_number, n.answer, n.is_right, n.hint_used, n.answered_at
  FROM answers n JOIN attempts a ON a.id = n.attempt_id WHERE a.token = p_token ORDER BY n.seq
$$;
CREATE FUNCTION kvelta_send_attempt(p_token TEXT, p_holder TEXT, p_hash TEXT, p_first TEXT,
  p_last TEXT, p_machine TEXT, p_started BIGINT, p_offset INTEGER, p_updated BIGINT,
  p_ended BIGINT, p_state TEXT, p_mode INTEGER, p_limit INTEGER, p_asked TEXT,
  p_right DOUBLE PRECISION, p_score DOUBLE PRECISION, p_wrong TEXT, p_elapsed BIGINT,
  p_hint INTEGER, p_grade TEXT, p_rule TEXT, p_resumed INTEGER)
RETURNS void LANGUAGE sql SECURITY DEFINER AS $$
  INSERT INTO attempts (token, holder, package_id, first_name, last_name, machine, started_at,
    utc_offset, updated_at, ended_at, state, question_mode, time_limit, asked, right_count,
    score, wrong_answers, elapsed_ms, hint_question, grade, grade_rule, resumed, waiting)
  SELECT p_token, p_holder, id, p_first, p_last, p_machine, p_started, p_offset, p_updated,
    p_ended, p_state, p_mode, p_limit, p_asked, p_right, p_score, p_wrong, p_elapsed, p_hint,
    p_grade, p_rule, p_resumed, 0
  FROM packages WHERE hash = p_hash
    AND p_state IN ('running', 'finished', 'time_limit', 'interrupted')
  ON CONFLICT (token) DO UPDATE SET updated_at = excluded.updated_at,
    ended_at = excluded.ended_at, state = excluded.state, asked = excluded.asked,
    right_count = excluded.right_count, score = excluded.score,
    wrong_answers = excluded.wrong_answers, elapsed_ms = excluded.elapsed_ms,
    hint_question = excluded.hint_question, grade = excluded.grade,
    grade_rule = excluded.grade_rule, resumed = excluded.resumed
  WHERE attempts.holder = excluded.holder AND attempts.updated_at <= excluded.updated_at
$$;
CREATE FUNCTION kvelta_send_answer(p_token TEXT, p_holder TEXT, p_seq INTEGER,
  p_question INTEGER, p_answer TEXT, p_right INTEGER, p_hint INTEGER, p_at BIGINT)
RETURNS void LANGUAGE sql SECURITY DEFINER AS $$
  INSERT INTO answers (attempt_id, seq, question_number, answer, is_right, hint_used, answered_at)
  SELECT id, p_seq, p_question, p_answer, p_right, p_hint, p_at FROM attempts
  WHERE token = p_token AND holder = p_holder
  ON CONFLICT (attempt_id, seq) DO NOTHING
$$;
CREATE FUNCTION kvelta_send_focus_loss(p_token TEXT, p_holder TEXT, p_at BIGINT)
RETURNS void LANGUAGE sql SECURITY DEFINER AS $$
  INSERT INTO focus_losses (attempt_id, at) SELECT id, p_at FROM attempts
  WHERE token = p_token AND holder = p_holder
  ON CONFLICT (attempt_id, at) DO NOTHING
$$;
DO $$
DECLARE f regprocedure;
BEGIN
  FOR f IN SELECT p.oid::regprocedure FROM pg_proc p
           WHERE p.pronamespace = current_schema()::regnamespace
             AND p.proname LIKE 'kvelta\_%'
  LOOP
    EXECUTE format('ALTER FUNCTION %s SET search_path = %I, pg_temp', f, current_schema());
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END
$$;
)sql";

// 4, in the embedded file: the attempts this computer began on a server. A
// student's role cannot look an attempt up by the student's name, so a test
// lost in a crash is found again by the tokens kept here.
constexpr std::string_view Migration4Embedded = R"(
CREATE TABLE server_attempts (
  token TEXT NOT NULL PRIMARY KEY,
  package_hash TEXT NOT NULL,
  first_name TEXT NOT NULL,
  last_name TEXT NOT NULL,
  started_at BIGINT NOT NULL
);
)";

// 5: exam mode notes each wrong try at the teacher's password with the
// attempt it guarded; a student's machine writes them on a server through a
// function, as the focus losses.
constexpr std::string_view Migration5 = R"(
CREATE TABLE teacher_password_failures (
  attempt_id BIGINT NOT NULL REFERENCES attempts (id),
  at BIGINT NOT NULL,
  PRIMARY KEY (attempt_id, at)
);
)";
constexpr std::string_view Migration5Server = R"sql(
CREATE FUNCTION kvelta_teacher_password_failed(p_token TEXT, p_holder TEXT, p_at BIGINT)
RETURNS void LANGUAGE sql SECURITY DEFINER AS $$
  INSERT INTO teacher_password_failures (attempt_id, at) SELECT id, p_at FROM attempts
  WHERE token = p_token AND holder = p_holder
  ON CONFLICT (attempt_id, at) DO NOTHING
$$;
DO $$
BEGIN
  EXECUTE format('ALTER FUNCTION kvelta_teacher_password_failed(TEXT, TEXT, BIGINT) '
                 'SET search_path = %I, pg_temp', current_schema());
  REVOKE ALL ON FUNCTION kvelta_teacher_password_failed(TEXT, TEXT, BIGINT) FROM PUBLIC;
END
$$;
)sql";

constexpr std::array<TMigration, 5> All = {{
    {Migration1, {}, {}},
    {Migration2, {}, {}},
    {Migration3, {}, {}},
    {{}, Migration4Server, Migration4Embedded},
    {Migration5, Migration5Server, {}},
}};

}  // namespace

std::span<const TMigration> Migrations() { return All; }

}  // namespace kvelta::results::sql
