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

constexpr std::array<std::string_view, 2> All = {Migration1, Migration2};

}  // namespace

std::span<const std::string_view> Migrations() { return All; }

}  // namespace kvelta::results::sql
