#pragma once
// Every bound the class service puts on what a client may send or ask, in one
// place so that each has its test and a school can see them together.

#include <cstddef>
#include <cstdint>

namespace kvelta::service {

// A request body beyond this is refused before it is parsed.
inline constexpr std::size_t MaxRequestBytes = 64 * 1024;
// A first name or a surname, in UTF-8 bytes.
inline constexpr std::size_t MaxNameBytes = 100;
// One answer's text (or one matching row), in UTF-8 bytes.
inline constexpr std::size_t MaxAnswerBytes = 2000;
// Pupils one class can hold: the class's store and memory stay bounded.
inline constexpr int MaxAttemptsPerClass = 200;
// Answers one attempt may give to one question (changed answers each count;
// re-sent ones do not): the attempt's store stays bounded.
inline constexpr int MaxAnswersPerQuestion = 50;
// Wrong class codes from one address before its joins are refused...
inline constexpr int MaxCodeFailures = 5;
// ... for this long after the first of them (ms).
inline constexpr std::int64_t CodeFailureWindowMs = 60 * 1000;
// Open connections from one address (a classroom NAT shares one address
// among a few machines, so not one).
inline constexpr int MaxConnectionsPerAddress = 32;
// Digits of the class code.
inline constexpr int ClassCodeDigits = 6;
// A running pupil not heard from for this long shows as "связь потеряна" (ms);
// a waiting or answering client asks at least every few seconds.
inline constexpr std::int64_t LostAfterMs = 20 * 1000;
// Minutes the teacher may add to one attempt at a time (a state exam's extra
// time is an hour and a half).
inline constexpr int MaxExtraMinutes = 600;
// Requests of one pupil waiting behind its answer on the way to the disk (a
// client sends one at a time; the rest are a client gone wrong).
inline constexpr std::size_t MaxWaitingRequests = 16;
// Random bytes of a pupil's session secret.
inline constexpr std::size_t SecretBytes = 32;

// A teacher's account name on a school server, in UTF-8 bytes.
inline constexpr std::size_t MaxTeacherNameBytes = 64;
// A teacher's password, in bytes: short ones are guessed, huge ones only
// make the hash read more.
inline constexpr std::size_t MinTeacherPasswordBytes = 8;
inline constexpr std::size_t MaxTeacherPasswordBytes = 1024;
// Failed teacher logins from one address, and for one account name from any
// address, before further logins are refused...
inline constexpr int MaxLoginFailures = 10;
// ... for this long after the first of them (ms).
inline constexpr std::int64_t LoginFailureWindowMs = 15 * 60 * 1000;
// A teacher's session lasts a school day from the login, then the teacher
// logs in again (ms).
inline constexpr std::int64_t TeacherSessionMs = 10 * 60 * 60 * 1000;
// Sessions one account holds at once (a teacher's laptop, a classroom PC, a
// phone); a new login beyond them ends the oldest.
inline constexpr int MaxSessionsPerTeacher = 8;

}  // namespace kvelta::service
