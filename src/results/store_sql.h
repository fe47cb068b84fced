#pragma once
// Every statement of the results store, for both engines. Parameters are
// $1, $2, ... and always bound, never spliced in. "@ID@" in a migration is the
// engine's auto-numbered primary key.

#include <span>
#include <string_view>

namespace kvelta::results::sql {

// One step of the schema: what both engines run, then what only one of them
// runs (PostgreSQL's functions for the roles; the embedded file's own tables).
struct TMigration {
    std::string_view Both;
    std::string_view Postgres;
    std::string_view Sqlite;
};

// The migrations, oldest first; a database at version N has run the first N.
std::span<const TMigration> Migrations();

inline constexpr std::string_view CreateVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
inline constexpr std::string_view ReadVersion = "SELECT version FROM schema_version";
// A role that may not create tables still reads the version of a schema that is there.
inline constexpr std::string_view VersionTableExists =
    "SELECT to_regclass('schema_version') IS NOT NULL";
inline constexpr std::string_view InsertVersion =
    "INSERT INTO schema_version (version) VALUES ($1)";
inline constexpr std::string_view UpdateVersion = "UPDATE schema_version SET version = $1";
// Two programs starting on an empty server at once migrate one after the other.
inline constexpr std::string_view LockMigrations = "SELECT pg_advisory_xact_lock(7402115)";

// A school's server: a student's role runs the functions and reads the schema
// version, nothing else; the teacher's role reads every table and runs the
// functions too (sync, import). Both are group roles without login: the
// machines' and the teachers' login roles are made members. The rights are
// given again each time, so running it twice changes nothing, and a role a
// hand once gave more is brought back to these.
inline constexpr std::string_view SetUpRoles = R"sql(
DO $$
DECLARE
  s TEXT := current_schema();
  f regprocedure;
BEGIN
  -- Roles belong to the whole server: another database's set-up may be
  -- making them at the same moment, and then its role is as good as ours.
  BEGIN
    CREATE ROLE kvelta_student NOLOGIN;
  EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
  END;
  BEGIN
    CREATE ROLE kvelta_teacher NOLOGIN;
  EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
  END;
  EXECUTE format('GRANT CONNECT ON DATABASE %I TO kvelta_student, kvelta_teacher',
                 current_database());
  EXECUTE format('GRANT USAGE ON SCHEMA %I TO kvelta_student, kvelta_teacher', s);
  EXECUTE format('REVOKE ALL ON %1$I.packages, %1$I.questions, %1$I.attempts, %1$I.answers, '
                 '%1$I.focus_losses, %1$I.schema_version FROM kvelta_student, kvelta_teacher', s);
  EXECUTE format('GRANT SELECT ON %I.schema_version TO kvelta_student', s);
  EXECUTE format('GRANT SELECT ON %1$I.packages, %1$I.questions, %1$I.attempts, %1$I.answers, '
                 '%1$I.focus_losses, %1$I.schema_version TO kvelta_teacher', s);
  -- A schema not yet upgraded by its administrator has no such table yet.
  IF to_regclass(format('%I.teacher_password_failures', s)) IS NOT NULL THEN
    EXECUTE format('REVOKE ALL ON %I.teacher_password_failures FROM kvelta_student, '
                   'kvelta_teacher', s);
    EXECUTE format('GRANT SELECT ON %I.teacher_password_failures TO kvelta_teacher', s);
  END IF;
  FOR f IN SELECT p.oid::regprocedure FROM pg_proc p
           WHERE p.pronamespace = s::regnamespace AND p.proname LIKE 'kvelta\_%'
  LOOP
    EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO kvelta_student, kvelta_teacher', f);
  END LOOP;
END
$$;
)sql";

inline constexpr std::string_view InsertPackage =
    "INSERT INTO packages (hash, title, theme, question_count) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT (hash) DO NOTHING RETURNING id";
inline constexpr std::string_view PackageId = "SELECT id FROM packages WHERE hash = $1";
inline constexpr std::string_view InsertQuestion =
    "INSERT INTO questions (package_id, number, type, text, right_answer, weight, options) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7)";
inline constexpr std::string_view PackageQuestions =
    "SELECT q.number, q.type, q.text, q.right_answer, q.weight, q.options FROM questions q "
    "JOIN packages p ON p.id = q.package_id WHERE p.hash = $1 ORDER BY q.number";
inline constexpr std::string_view PackageByHash =
    "SELECT hash, title, theme, question_count FROM packages WHERE hash = $1";
inline constexpr std::string_view AllPackages =
    "SELECT hash, title, theme, question_count FROM packages ORDER BY title, id";

// A token sent twice (a sync repeated after a lost reply) adds nothing.
inline constexpr std::string_view InsertAttempt =
    "INSERT INTO attempts (token, holder, package_id, first_name, last_name, machine, "
    "started_at, utc_offset, updated_at, state, question_mode, time_limit, asked, right_count, "
    "score, wrong_answers, elapsed_ms, hint_question, waiting) "
    "VALUES ($1, $2, (SELECT id FROM packages WHERE hash = $3), $4, $5, $6, $7, $8, $7, "
    "'running', $9, $10, $11, 0, 0, '', 0, NULL, $12) ON CONFLICT (token) DO NOTHING";

// The writes of a running attempt hold its holder secret: a process that has
// lost the attempt to a resumed one changes nothing.
inline constexpr std::string_view InsertAnswer =
    "INSERT INTO answers (attempt_id, seq, question_number, answer, is_right, hint_used, "
    "answered_at) SELECT id, $3, $4, $5, $6, $7, $8 FROM attempts "
    "WHERE token = $1 AND holder = $2 AND state = 'running' "
    "ON CONFLICT (attempt_id, seq) DO NOTHING";
// Neither of these takes updated_at back, even when the computer's clock goes
// back in the middle of a test: it orders the copies of an attempt, and the
// server keeps the one with the greatest, so a write stamped earlier than a
// copy the server already holds (the end above all) would never reach it.
inline constexpr std::string_view UpdateProgress =
    "UPDATE attempts SET asked = $3, right_count = $4, score = $5, wrong_answers = $6, "
    "elapsed_ms = $7, hint_question = $8, updated_at = max(updated_at, $9) "
    "WHERE token = $1 AND holder = $2 AND state = 'running' RETURNING id";
inline constexpr std::string_view EndAttempt =
    "UPDATE attempts SET state = $3, ended_at = $4, updated_at = max(updated_at, $4), "
    "asked = $5, right_count = $6, score = $7, wrong_answers = $8, elapsed_ms = $9, "
    "grade = $10, grade_rule = $11, hint_question = NULL "
    "WHERE token = $1 AND holder = $2 AND state = 'running' RETURNING id";

inline constexpr std::string_view AttemptColumns =
    "SELECT a.token, a.holder, p.hash, a.first_name, a.last_name, a.machine, a.started_at, "
    "a.utc_offset, a.updated_at, a.ended_at, a.state, a.question_mode, a.time_limit, a.asked, "
    "a.right_count, a.score, a.wrong_answers, a.elapsed_ms, a.hint_question, a.grade, "
    "a.grade_rule, a.resumed, a.waiting, "
    "(SELECT COUNT(*) FROM answers n WHERE n.attempt_id = a.id) "
    "FROM attempts a JOIN packages p ON p.id = a.package_id ";
inline constexpr std::string_view ResumableWhere =
    "WHERE p.hash = $1 AND a.first_name = $2 AND a.last_name = $3 AND a.state = 'running' "
    "ORDER BY a.updated_at DESC, a.id DESC";
inline constexpr std::string_view AllWhere = "ORDER BY a.started_at, a.id";
inline constexpr std::string_view UnfinishedWhere =
    "WHERE a.state = 'running' OR (a.state = 'interrupted' AND a.grade_rule = 'closed') "
    "ORDER BY a.started_at, a.id";
inline constexpr std::string_view WaitingWhere = "WHERE a.waiting <> 0 ORDER BY a.id";
// The report's attempts: no answer count, which would cost a look-up per attempt.
inline constexpr std::string_view CompletedAttempts =
    "SELECT a.token, a.holder, p.hash, a.first_name, a.last_name, a.machine, a.started_at, "
    "a.utc_offset, a.updated_at, a.ended_at, a.state, a.question_mode, a.time_limit, a.asked, "
    "a.right_count, a.score, a.wrong_answers, a.elapsed_ms, a.hint_question, a.grade, "
    "a.grade_rule, a.resumed, a.waiting "
    "FROM attempts a JOIN packages p ON p.id = a.package_id "
    "WHERE a.state IN ('finished', 'time_limit') ORDER BY a.started_at, a.id";

// Only one of two processes that saw the same holder gets the attempt.
inline constexpr std::string_view ClaimAttempt =
    "UPDATE attempts SET holder = $3, resumed = resumed + 1 "
    "WHERE token = $1 AND holder = $2 AND state = 'running' RETURNING id";
inline constexpr std::string_view InterruptAttempt =
    "UPDATE attempts SET state = 'interrupted', ended_at = updated_at "
    "WHERE token = $1 AND holder = $2 AND state = 'running' RETURNING id";

inline constexpr std::string_view AttemptAnswers =
    "SELECT n.seq, n.question_number, n.answer, n.is_right, n.hint_used, n.answered_at "
    "FROM answers n JOIN attempts a ON a.id = n.attempt_id WHERE a.token = $1 ORDER BY n.seq";

// Copying an attempt to the server: its newest state wins, answers add. A copy
// from a process that no longer holds the attempt (it was resumed elsewhere
// meanwhile) changes nothing.
inline constexpr std::string_view UpsertAttempt =
    "INSERT INTO attempts (token, holder, package_id, first_name, last_name, machine, "
    "started_at, utc_offset, updated_at, ended_at, state, question_mode, time_limit, asked, "
    "right_count, score, wrong_answers, elapsed_ms, hint_question, grade, grade_rule, resumed, "
    "waiting) VALUES ($1, $2, (SELECT id FROM packages WHERE hash = $3), $4, $5, $6, $7, $8, $9, "
    "$10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22, 0) "
    "ON CONFLICT (token) DO UPDATE SET updated_at = excluded.updated_at, "
    "ended_at = excluded.ended_at, state = excluded.state, asked = excluded.asked, "
    "right_count = excluded.right_count, score = excluded.score, "
    "wrong_answers = excluded.wrong_answers, elapsed_ms = excluded.elapsed_ms, "
    "hint_question = excluded.hint_question, grade = excluded.grade, "
    "grade_rule = excluded.grade_rule, resumed = excluded.resumed "
    "WHERE attempts.holder = excluded.holder AND attempts.updated_at <= excluded.updated_at";
inline constexpr std::string_view InsertAnswerByToken =
    "INSERT INTO answers (attempt_id, seq, question_number, answer, is_right, hint_used, "
    "answered_at) SELECT id, $3, $4, $5, $6, $7, $8 FROM attempts "
    "WHERE token = $1 AND holder = $2 ON CONFLICT (attempt_id, seq) DO NOTHING";

inline constexpr std::string_view InsertFocusLoss =
    "INSERT INTO focus_losses (attempt_id, at) SELECT id, $3 FROM attempts "
    "WHERE token = $1 AND holder = $2 AND state = 'running' "
    "ON CONFLICT (attempt_id, at) DO NOTHING";
inline constexpr std::string_view CopyFocusLoss =
    "INSERT INTO focus_losses (attempt_id, at) SELECT id, $3 FROM attempts "
    "WHERE token = $1 AND holder = $2 ON CONFLICT (attempt_id, at) DO NOTHING";
inline constexpr std::string_view InsertPasswordFailure =
    "INSERT INTO teacher_password_failures (attempt_id, at) SELECT id, $3 FROM attempts "
    "WHERE token = $1 AND holder = $2 ON CONFLICT (attempt_id, at) DO NOTHING";
inline constexpr std::string_view PasswordFailures =
    "SELECT f.at FROM teacher_password_failures f JOIN attempts a ON a.id = f.attempt_id "
    "WHERE a.token = $1 ORDER BY f.at";
inline constexpr std::string_view FocusLosses =
    "SELECT f.at FROM focus_losses f JOIN attempts a ON a.id = f.attempt_id "
    "WHERE a.token = $1 ORDER BY f.at";
inline constexpr std::string_view AllFocusLosses =
    "SELECT a.token, f.at FROM focus_losses f JOIN attempts a ON a.id = f.attempt_id "
    "ORDER BY a.token, f.at";

// The embedded file's list of the attempts this computer began on a server.
inline constexpr std::string_view RememberServerAttempt =
    "INSERT INTO server_attempts (token, package_hash, first_name, last_name, started_at) "
    "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (token) DO NOTHING";
inline constexpr std::string_view ForgetServerAttempt =
    "DELETE FROM server_attempts WHERE token = $1";
inline constexpr std::string_view ServerAttemptsOf =
    "SELECT token FROM server_attempts WHERE package_hash = $1 AND first_name = $2 "
    "AND last_name = $3 ORDER BY started_at DESC";

// Whether this connection may read every attempt (the teacher's role, the
// schema's owner) or only run the functions (a student's role).
inline constexpr std::string_view MayReadAttempts =
    "SELECT has_table_privilege('attempts', 'SELECT')";

// The statements of one attempt's life, the same parameters on both engines:
// the tables themselves in the embedded file, the functions of the fourth
// migration on a server.
struct TAttemptStatements {
    std::string_view PackageId;
    std::string_view InsertPackage;
    std::string_view InsertQuestion;
    std::string_view InsertAttempt;
    std::string_view InsertAnswer;
    std::string_view UpdateProgress;
    std::string_view EndAttempt;
    std::string_view ClaimAttempt;
    std::string_view InterruptAttempt;
    std::string_view InsertFocusLoss;
    std::string_view AttemptByToken;
    std::string_view AttemptAnswers;
    std::string_view UpsertAttempt;
    std::string_view InsertAnswerByToken;
    std::string_view CopyFocusLoss;
    std::string_view InsertPasswordFailure;
};

inline constexpr std::string_view AttemptByTokenSqlite =
    "SELECT a.token, a.holder, p.hash, a.first_name, a.last_name, a.machine, a.started_at, "
    "a.utc_offset, a.updated_at, a.ended_at, a.state, a.question_mode, a.time_limit, a.asked, "
    "a.right_count, a.score, a.wrong_answers, a.elapsed_ms, a.hint_question, a.grade, "
    "a.grade_rule, a.resumed, a.waiting, "
    "(SELECT COUNT(*) FROM answers n WHERE n.attempt_id = a.id) "
    "FROM attempts a JOIN packages p ON p.id = a.package_id WHERE a.token = $1";

inline constexpr TAttemptStatements SqliteStatements = {
    PackageId,        InsertPackage,       InsertQuestion,       InsertAttempt,
    InsertAnswer,     UpdateProgress,      EndAttempt,           ClaimAttempt,
    InterruptAttempt, InsertFocusLoss,     AttemptByTokenSqlite, AttemptAnswers,
    UpsertAttempt,    InsertAnswerByToken, CopyFocusLoss,        InsertPasswordFailure,
};

inline constexpr TAttemptStatements ServerStatements = {
    "SELECT * FROM kvelta_package_id($1)",
    "SELECT * FROM kvelta_save_package($1, $2, $3, $4)",
    "SELECT kvelta_save_question($1, $2, $3, $4, $5, $6, $7)",
    "SELECT kvelta_begin_attempt($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
    "SELECT kvelta_record_answer($1, $2, $3, $4, $5, $6, $7, $8)",
    "SELECT * FROM kvelta_record_progress($1, $2, $3, $4, $5, $6, $7, $8, $9)",
    "SELECT * FROM kvelta_end_attempt($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
    "SELECT * FROM kvelta_claim_attempt($1, $2, $3)",
    "SELECT * FROM kvelta_interrupt_attempt($1, $2)",
    "SELECT kvelta_focus_lost($1, $2, $3)",
    "SELECT * FROM kvelta_attempt($1)",
    "SELECT * FROM kvelta_attempt_answers($1)",
    "SELECT kvelta_send_attempt($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, "
    "$15, $16, $17, $18, $19, $20, $21, $22)",
    "SELECT kvelta_send_answer($1, $2, $3, $4, $5, $6, $7, $8)",
    "SELECT kvelta_send_focus_loss($1, $2, $3)",
    "SELECT kvelta_teacher_password_failed($1, $2, $3)",
};
// In the embedded file `waiting` is 0 once the attempt is on the server and
// otherwise counts the writes since: every write in the same transaction as
// the write itself, so that no committed answer is ever left unmarked, and a
// sender clears only the count it read, so that a write made while it was
// sending waits for the next round.
inline constexpr std::string_view MarkSent =
    "UPDATE attempts SET waiting = 0 WHERE token = $1 AND waiting = $2";
inline constexpr std::string_view MarkWaiting =
    "UPDATE attempts SET waiting = waiting + 1 WHERE token = $1";

}  // namespace kvelta::results::sql

namespace kvelta::results::sql {

// A pupil who went back and changed an answer has several rows of that
// question; the analysis takes the last, the one the attempt was judged by.
#define LATEST_ANSWER                                                            \
    "NOT EXISTS (SELECT 1 FROM answers m WHERE m.attempt_id = n.attempt_id AND " \
    "m.question_number = n.question_number AND m.seq > n.seq)"

// Item analysis, all by aggregates so that memory stays with the number of
// questions however many attempts there are. Completed attempts only.
// Everything but the options in one pass over the answers: per answer x
// (right or not), the attempt's other right answers y and how many the
// attempt answered, by window sums over the attempt. Per question: answers,
// Σx, Σy, Σy², Σxy; then over the answers of the attempts that answered every
// question ($2 of them) Σx, and the count, Σ and Σ² of the attempt's total
// x + y, where each such attempt comes once per answer, $2 times.
inline constexpr std::string_view ItemSums =
    "SELECT question_number, COUNT(*), SUM(x), SUM(y), SUM(y * y), SUM(x * y), "
    "SUM(CASE WHEN answered = $2 THEN x ELSE 0 END), "
    "SUM(CASE WHEN answered = $2 THEN 1 ELSE 0 END), "
    "SUM(CASE WHEN answered = $2 THEN x + y ELSE 0 END), "
    "SUM(CASE WHEN answered = $2 THEN (x + y) * (x + y) ELSE 0 END) "
    "FROM (SELECT n.question_number, n.is_right AS x, "
    "SUM(n.is_right) OVER w - n.is_right AS y, COUNT(*) OVER w AS answered "
    "FROM answers n JOIN attempts a ON a.id = n.attempt_id JOIN packages p ON p.id = a.package_id "
    "WHERE p.hash = $1 AND a.state IN ('finished', 'time_limit') AND " LATEST_ANSWER
    " "
    "WINDOW w AS (PARTITION BY n.attempt_id)) e GROUP BY question_number ORDER BY 1";
// The completed attempts of a package that hold no answers, imported from a
// journal: which questions each was asked (0-based, empty for all) and which
// it got wrong (1-based), one row at a time.
inline constexpr std::string_view JournalAttemptRights =
    "SELECT a.asked, a.wrong_answers FROM attempts a JOIN packages p ON p.id = a.package_id "
    "WHERE p.hash = $1 AND a.state IN ('finished', 'time_limit') "
    "AND NOT EXISTS (SELECT 1 FROM answers n WHERE n.attempt_id = a.id)";
// How often each answer was given to the questions whose answer names their
// options. The codes of those types go between the two halves, taken from the
// type descriptors, so that a new choosing type is counted without a change here.
inline constexpr std::string_view OptionCountsBeforeTypes =
    "SELECT n.question_number, n.answer, COUNT(*) FROM answers n "
    "JOIN attempts a ON a.id = n.attempt_id JOIN packages p ON p.id = a.package_id "
    "JOIN questions q ON q.package_id = p.id AND q.number = n.question_number "
    "WHERE p.hash = $1 AND a.state IN ('finished', 'time_limit') AND q.type IN (";
inline constexpr std::string_view OptionCountsAfterTypes =
    ") AND " LATEST_ANSWER " GROUP BY n.question_number, n.answer ORDER BY 1, 2";
#undef LATEST_ANSWER
inline constexpr std::string_view StateCounts =
    "SELECT a.state, COUNT(*), SUM(CASE WHEN a.resumed > 0 THEN 1 ELSE 0 END) FROM attempts a "
    "JOIN packages p ON p.id = a.package_id WHERE p.hash = $1 GROUP BY a.state";

}  // namespace kvelta::results::sql
