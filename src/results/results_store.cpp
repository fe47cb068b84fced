/*
 * Keeps test packages, attempts, answers and logged events in a SQL database, and copies waiting
 * attempts from one such store to another. A package must be saved before an attempt on it can
 * begin or be copied in. From then on an attempt is named by its token and written by its current
 * holder; a progress or end write that matches no row throws TAttemptTaken. Changes raise a
 * waiting mark when markEveryWrite_ is set. The two senders read the waiting attempts, write them
 * to the server store, read each one back to see who holds it there, and then mark it sent here.
 */
#include "results/results_store.h"

#include <sodium.h>

#include <charconv>

#include "model/packet.h"
#include "model/question_kind.h"
#include "model/sealed_packet.h"
#include "platform/cp1251.h"
#include "results/migrations.h"
#include "results/store_sql.h"

namespace kvelta::results {

namespace {

// Two digits a byte, high half first: the byte 0x3f gives "3f", and 16 bytes give 32 characters.
std::string Hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 15];
    }
    return text;
}

// The list {3, 0, 12} is stored as "3 0 12" and an empty list as empty text; AskedList turns both
// back into the same list.
std::string AskedText(const std::vector<std::int32_t>& asked) {
    std::string text;
    for (std::int32_t index : asked) {
        if (!text.empty()) text += ' ';
        text += std::to_string(index);
    }
    return text;
}

// Undoes AskedText. Extra spaces are skipped and empty text gives an empty list. Anything
// from_chars cannot read as a 32-bit number, a letter or an overflow, throws rather than giving a
// shortened order of questions.
std::vector<std::int32_t> AskedList(const std::string& text) {
    std::vector<std::int32_t> asked;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        if (*at == ' ') {
            ++at;
            continue;
        }
        std::int32_t index = 0;
        const auto result = std::from_chars(at, end, index);
        if (result.ec != std::errc{})
            throw TStoreError("База результатов: порядок вопросов испорчен");
        asked.push_back(index);
        // from_chars stops at the first character past the number, so the next round starts on the
        // space or at the end.
        at = result.ptr;
    }
    return asked;
}

// A missing hint is stored as NULL and not as 0, so index 0 stays distinct from no hint. AttemptOf
// tests for NULL on the way back.
TValue Hint(const std::optional<std::int32_t>& hint) {
    if (hint) return std::int64_t{*hint};
    return std::monostate{};
}

// Reads back what StateName wrote. A name that is none of these three gives Running, so a new
// state has to be added to both functions.
TAttemptState StateFromName(const std::string& name) {
    if (name == "finished") return TAttemptState::Finished;
    if (name == "time_limit") return TAttemptState::TimeLimit;
    if (name == "interrupted") return TAttemptState::Interrupted;
    return TAttemptState::Running;
}

// Stores empty text as NULL; EndAttempt and CopyAttempt use it for a grade or rule that was not
// given.
TValue Optional(const std::string& text) {
    if (text.empty()) return std::monostate{};
    return text;
}

// The head row has to hold hash, title and theme in this order. Questions are appended in the
// order the query returns them, which becomes their index in the snapshot; column 0 of a question
// row is not read.
TPackageSnapshot ReadPackage(IDatabase& db, const TRow& head) {
    TPackageSnapshot package;
    package.Hash = AsText(head[0]);
    package.Title = AsText(head[1]);
    package.Theme = AsText(head[2]);
    for (const TRow& row : db.Query(sql::PackageQuestions, {package.Hash})) {
        TQuestionSnapshot question;
        question.Type = static_cast<std::int32_t>(AsInt(row[1]));
        question.Text = AsText(row[2]);
        question.RightAnswer = AsText(row[3]);
        question.Weight = AsDouble(row[4]);
        question.Options = AsText(row[5]);
        package.Questions.push_back(std::move(question));
    }
    return package;
}

}  // namespace

// These names are stored in the database, so changing one would make StateFromName read older rows
// as Running.
const char* StateName(TAttemptState state) {
    switch (state) {
        case TAttemptState::Finished:
            return "finished";
        case TAttemptState::TimeLimit:
            return "time_limit";
        case TAttemptState::Interrupted:
            return "interrupted";
        case TAttemptState::Running:
            break;
    }
    return "running";
}

// The same SHA-256 that names a sealed package's plain bytes, so both agree.
std::string HashBytes(std::string_view bytes) { return PackageHash(bytes); }

// Sixteen random bytes as 32 hex digits. The result has no ':' in it, which lets TakeOverHolder
// use that character as a separator.
std::string NewToken() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0) throw TStoreError("Генератор случайных чисел недоступен");
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

// The hash is taken over the file's bytes as given, while the texts are converted from CP1251 to
// UTF-8. The same questions saved in a file with different bytes therefore count as another
// package.
TPackageSnapshot MakePackageSnapshot(const TPacketInfo& packet, std::string_view fileBytes) {
    TPackageSnapshot snapshot;
    snapshot.Hash = HashBytes(fileBytes);
    snapshot.Title = Cp1251ToUtf8(packet.Title);
    snapshot.Theme = Cp1251ToUtf8(packet.Theme);
    // The packet's stated number may exceed the questions it holds: 10 stated and 8 held gives 8,
    // which keeps the index below inside the array.
    const std::int32_t number = std::min(packet.Number, packet.Questions.Length());
    for (std::int32_t i = 0; i < number; ++i) {
        const TQuestProperties& q = packet.Questions[i];
        TQuestionSnapshot question;
        question.Type = q.Type;
        question.Text = Cp1251ToUtf8(q.Question);
        question.RightAnswer = Cp1251ToUtf8(q.RightAnswer);
        question.Weight = static_cast<double>(q.Weight);
        std::int32_t options = q.Answers.Length();
        // Select from text keeps only its Count options; the other types keep what they hold.
        const TQuestionKind* kind = FindQuestionKind(q.Type);
        // With 6 entries held and a Count of 4, the first 4 are kept. The min covers a Count above
        // the length, and a negative Count leaves the length as it is.
        if (kind && kind->Entries == TEntryUse::Options && q.Count >= 0)
            options = std::min(options, q.Count);
        // The options go into one text, one per line, with no newline after the last.
        for (std::int32_t k = 0; k < options; ++k) {
            if (k > 0) question.Options += '\n';
            question.Options += Cp1251ToUtf8(q.Answers[k]);
        }
        snapshot.Questions.push_back(std::move(question));
    }
    return snapshot;
}

// The schema is brought up to date before any method can run a statement. Migrate is given *db_
// because the parameter db has been moved from and is null by now.
TResultsStore::TResultsStore(std::unique_ptr<IDatabase> db) : db_(std::move(db)) { Migrate(*db_); }

std::unique_ptr<TResultsStore> TResultsStore::Open(const std::string& location) {
    return std::make_unique<TResultsStore>(OpenDatabase(location));
}

// The package row and its questions are written in one transaction, so a package that is found
// later has its questions too. Saving the same package again changes nothing, which lets the
// senders call this freely.
void TResultsStore::SavePackage(const TPackageSnapshot& package) {
    InTransaction(*db_, [&] {
        // The insert returns the new row's id, or no row when the hash is already stored.
        const auto inserted =
            db_->Query(S().InsertPackage, {package.Hash, package.Title, package.Theme,
                                           static_cast<std::int64_t>(package.Questions.size())});
        // Already there (the same bytes were tested before): the questions are too.
        if (inserted.empty()) return;
        const std::int64_t id = AsInt(inserted.front().front());
        std::int64_t number = 0;
        // Questions are numbered from 1 in the order of the snapshot.
        for (const TQuestionSnapshot& q : package.Questions) {
            db_->Query(S().InsertQuestion, {id, ++number, std::int64_t{q.Type}, q.Text,
                                            q.RightAnswer, q.Weight, q.Options});
        }
    });
}

std::optional<TPackageSnapshot> TResultsStore::Package(const std::string& hash) {
    return InTransaction(*db_, [&]() -> std::optional<TPackageSnapshot> {
        const auto rows = db_->Query(sql::PackageByHash, {hash});
        if (rows.empty()) return std::nullopt;
        return ReadPackage(*db_, rows.front());
    });
}

std::vector<TPackageSnapshot> TResultsStore::Packages() {
    return InTransaction(*db_, [&] {
        std::vector<TPackageSnapshot> packages;
        for (const TRow& row : db_->Query(sql::AllPackages, {}))
            packages.push_back(ReadPackage(*db_, row));
        return packages;
    });
}

// Needs SavePackage for the same hash first; without it the attempt is refused with an error of
// its own before anything is inserted.
void TResultsStore::BeginAttempt(const TAttempt& a) {
    InTransaction(*db_, [&] {
        if (db_->Query(S().PackageId, {a.PackageHash}).empty())
            throw TStoreError("База результатов: пакет попытки не записан");
        db_->Query(
            S().InsertAttempt,
            {a.Token, a.Holder, a.PackageHash, a.FirstName, a.LastName, a.Machine, a.StartedAt,
             std::int64_t{a.UtcOffset}, std::int64_t{a.QuestionMode}, std::int64_t{a.TimeLimit},
             AskedText(a.Progress.Asked), std::int64_t{a.Waiting || markEveryWrite_ ? 1 : 0}});
        // The insert above carries the asked order but not the counts, score, elapsed time or
        // hint. An attempt that starts with an order or a hint gets these by a second statement,
        // with the start time standing as the time of the update.
        if (!a.Progress.Asked.empty() || a.Progress.HintQuestion) {
            db_->Query(S().UpdateProgress,
                       {a.Token, a.Holder, AskedText(a.Progress.Asked), a.Progress.RightCount,
                        a.Progress.Score, a.Progress.WrongAnswers, a.Progress.ElapsedMs,
                        Hint(a.Progress.HintQuestion), a.StartedAt});
        }
    });
}

// Stores the answer and the progress that follows from it together, so the score and the list of
// answers cannot drift apart. The answer's own time also serves as the time of the update.
void TResultsStore::RecordAnswer(const std::string& token, const std::string& holder,
                                 const TAnswer& answer, const TProgress& progress) {
    InTransaction(*db_, [&] {
        db_->Query(S().InsertAnswer,
                   {token, holder, std::int64_t{answer.Seq}, std::int64_t{answer.QuestionNumber},
                    answer.Answer, std::int64_t{answer.Right ? 1 : 0},
                    std::int64_t{answer.HintUsed ? 1 : 0}, answer.AnsweredAt});
        // The update returns a row when this holder still has the attempt. Throwing inside the
        // transaction means the answer inserted above is not kept either.
        const auto updated = db_->Query(
            S().UpdateProgress, {token, holder, AskedText(progress.Asked), progress.RightCount,
                                 progress.Score, progress.WrongAnswers, progress.ElapsedMs,
                                 Hint(progress.HintQuestion), answer.AnsweredAt});
        if (updated.empty())
            throw TAttemptTaken("Этот тест продолжен на другом компьютере или уже завершён.");
        MarkWritten(token);
    });
}

// For progress that changes without an answer; the caller supplies the time. It throws like
// RecordAnswer when the holder no longer has the attempt.
void TResultsStore::RecordProgress(const std::string& token, const std::string& holder,
                                   const TProgress& progress, std::int64_t now) {
    InTransaction(*db_, [&] {
        const auto updated = db_->Query(
            S().UpdateProgress,
            {token, holder, AskedText(progress.Asked), progress.RightCount, progress.Score,
             progress.WrongAnswers, progress.ElapsedMs, Hint(progress.HintQuestion), now});
        if (updated.empty())
            throw TAttemptTaken("Этот тест продолжен на другом компьютере или уже завершён.");
        MarkWritten(token);
    });
}

// Writes the closing state, the last progress and the grade in one statement, so an ended attempt
// is not seen with older numbers. No row back means that this holder may no longer end it.
void TResultsStore::EndAttempt(const std::string& token, const std::string& holder,
                               TAttemptState state, std::int64_t endedAt, const TProgress& progress,
                               const std::string& grade, const std::string& gradeRule) {
    InTransaction(*db_, [&] {
        const auto updated =
            db_->Query(S().EndAttempt, {token, holder, std::string(StateName(state)), endedAt,
                                        AskedText(progress.Asked), progress.RightCount,
                                        progress.Score, progress.WrongAnswers, progress.ElapsedMs,
                                        Optional(grade), Optional(gradeRule)});
        if (updated.empty())
            throw TAttemptTaken("Этот тест продолжен на другом компьютере или уже завершён.");
        MarkWritten(token);
    });
}

// Called inside the transaction of the change it belongs to, so the change and its waiting mark
// are committed together. Without markEveryWrite_ it does nothing.
void TResultsStore::MarkWritten(const std::string& token) {
    if (markEveryWrite_) db_->Query(sql::MarkWaiting, {token});
}

// Chooses the statement set for the engine behind db_. The two sets must take the same parameters
// in the same order, since the callers do not distinguish them.
const sql::TAttemptStatements& TResultsStore::S() const {
    return db_->Engine() == TEngine::Postgres ? sql::ServerStatements : sql::SqliteStatements;
}

namespace {

// A row of sql::AttemptColumns (or sql::CompletedAttempts, without the answer count).
TAttempt AttemptOf(const TRow& row) {
    // Columns are read by position, so a change to a select list used here has to be matched by
    // these indexes.
    TAttempt a;
    a.Token = AsText(row[0]);
    a.Holder = AsText(row[1]);
    a.PackageHash = AsText(row[2]);
    a.FirstName = AsText(row[3]);
    a.LastName = AsText(row[4]);
    a.Machine = AsText(row[5]);
    a.StartedAt = AsInt(row[6]);
    a.UtcOffset = static_cast<std::int32_t>(AsInt(row[7]));
    a.UpdatedAt = AsInt(row[8]);
    // NULL leaves EndedAt unset, which is how an attempt that has not ended is told apart from one
    // that ended at time 0.
    if (!IsNull(row[9])) a.EndedAt = AsInt(row[9]);
    a.State = StateFromName(AsText(row[10]));
    a.QuestionMode = static_cast<std::int32_t>(AsInt(row[11]));
    a.TimeLimit = static_cast<std::int32_t>(AsInt(row[12]));
    a.Progress.Asked = AskedList(AsText(row[13]));
    a.Progress.RightCount = AsDouble(row[14]);
    a.Progress.Score = AsDouble(row[15]);
    a.Progress.WrongAnswers = AsText(row[16]);
    a.Progress.ElapsedMs = AsInt(row[17]);
    if (!IsNull(row[18])) a.Progress.HintQuestion = static_cast<std::int32_t>(AsInt(row[18]));
    a.Grade = AsText(row[19]);
    a.GradeRule = AsText(row[20]);
    a.Resumed = static_cast<std::int32_t>(AsInt(row[21]));
    // The number itself is kept beside the flag: the senders hand it back to MarkSent to say which
    // state of the attempt was sent.
    a.WaitingCount = AsInt(row[22]);
    a.Waiting = a.WaitingCount != 0;
    // Only some statements add this 24th column. The senders rely on it when they report the count
    // of an attempt read through Attempt.
    if (row.size() > 23) a.AnswerCount = static_cast<std::int32_t>(AsInt(row[23]));
    return a;
}

}  // namespace

// The condition is appended to the column list as it stands, so it must be one of the fixed texts
// of sql:: and values must go in through params.
std::vector<TAttempt> TResultsStore::ReadAttempts(std::string_view where,
                                                  const std::vector<TValue>& params) {
    std::string text(sql::AttemptColumns);
    text += where;
    return ReadAttemptRows(text, params);
}

std::vector<TAttempt> TResultsStore::ReadAttemptRows(std::string_view text,
                                                     const std::vector<TValue>& params) {
    return InTransaction(*db_, [&] {
        std::vector<TAttempt> attempts;
        for (const TRow& row : db_->Query(text, params)) attempts.push_back(AttemptOf(row));
        return attempts;
    });
}

// When several attempts fit, the first row is taken, so the order set by the statement decides
// which one is offered.
std::optional<TAttempt> TResultsStore::FindResumable(const std::string& packageHash,
                                                     const std::string& firstName,
                                                     const std::string& lastName) {
    auto found = ReadAttempts(sql::ResumableWhere, {packageHash, firstName, lastName});
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

// Takes an attempt over only if it is still held by the holder the caller saw. If two computers
// both saw holder A and the first claims it, the second no longer matches A and gets false.
bool TResultsStore::ClaimAttempt(const std::string& token, const std::string& seenHolder,
                                 const std::string& newHolder) {
    return InTransaction(*db_, [&] {
        if (db_->Query(S().ClaimAttempt, {token, seenHolder, newHolder}).empty()) return false;
        MarkWritten(token);
        return true;
    });
}

// Works like ClaimAttempt: false means the attempt is no longer as the caller saw it, and nothing
// is marked.
bool TResultsStore::InterruptAttempt(const std::string& token, const std::string& seenHolder) {
    return InTransaction(*db_, [&] {
        if (db_->Query(S().InterruptAttempt, {token, seenHolder}).empty()) return false;
        MarkWritten(token);
        return true;
    });
}

std::optional<TAttempt> TResultsStore::Attempt(const std::string& token) {
    auto found = ReadAttemptRows(S().AttemptByToken, {token});
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

std::vector<TAttempt> TResultsStore::Attempts() { return ReadAttempts(sql::AllWhere, {}); }

std::vector<TAttempt> TResultsStore::UnfinishedAttempts() {
    return ReadAttempts(sql::UnfinishedWhere, {});
}

// Rows are handed on one at a time, so the whole set is not held as attempts in memory. The
// callback runs while the statement is still being read; on PostgreSQL the connection is busy
// until it ends, so the callback must not query this store.
void TResultsStore::ForEachCompleted(const std::function<void(const TAttempt&)>& each) {
    InTransaction(*db_, [&] {
        db_->QueryEach(sql::CompletedAttempts, {}, [&](TRow& row) { each(AttemptOf(row)); });
    });
}

std::vector<TAnswer> TResultsStore::Answers(const std::string& token) {
    return InTransaction(*db_, [&] {
        std::vector<TAnswer> answers;
        for (const TRow& row : db_->Query(S().AttemptAnswers, {token})) {
            TAnswer a;
            a.Seq = static_cast<std::int32_t>(AsInt(row[0]));
            a.QuestionNumber = static_cast<std::int32_t>(AsInt(row[1]));
            a.Answer = AsText(row[2]);
            a.Right = AsInt(row[3]) != 0;
            a.HintUsed = AsInt(row[4]) != 0;
            a.AnsweredAt = AsInt(row[5]);
            answers.push_back(std::move(a));
        }
        return answers;
    });
}

// The insert's result is not looked at, so a holder that has lost the attempt gets no error here;
// its next RecordAnswer or RecordProgress reports it.
void TResultsStore::FocusLost(const std::string& token, const std::string& holder,
                              std::int64_t at) {
    InTransaction(*db_, [&] {
        db_->Query(S().InsertFocusLoss, {token, holder, at});
        MarkWritten(token);
    });
}

std::vector<std::int64_t> TResultsStore::FocusLosses(const std::string& token) {
    return InTransaction(*db_, [&] {
        std::vector<std::int64_t> times;
        for (const TRow& row : db_->Query(sql::FocusLosses, {token}))
            times.push_back(AsInt(row[0]));
        return times;
    });
}

void TResultsStore::TeacherPasswordFailed(const std::string& token, const std::string& holder,
                                          std::int64_t at) {
    InTransaction(*db_, [&] {
        db_->Query(S().InsertPasswordFailure, {token, holder, at});
        MarkWritten(token);
    });
}

std::vector<std::int64_t> TResultsStore::TeacherPasswordFailures(const std::string& token) {
    return InTransaction(*db_, [&] {
        std::vector<std::int64_t> times;
        for (const TRow& row : db_->Query(sql::PasswordFailures, {token}))
            times.push_back(AsInt(row[0]));
        return times;
    });
}

// One query for all attempts instead of one FocusLosses call for each. An attempt without losses
// has no key in the map.
std::map<std::string, std::vector<std::int64_t>> TResultsStore::AllFocusLosses() {
    return InTransaction(*db_, [&] {
        std::map<std::string, std::vector<std::int64_t>> times;
        for (const TRow& row : db_->Query(sql::AllFocusLosses, {}))
            times[AsText(row[0])].push_back(AsInt(row[1]));
        return times;
    });
}

// The question of rights arises only on a server with roles; any other engine answers true without
// a query.
bool TResultsStore::MayReadAttempts() {
    if (db_->Engine() != TEngine::Postgres) return true;
    return InTransaction(
        *db_, [&] { return AsInt(db_->Query(sql::MayReadAttempts, {}).front().front()) != 0; });
}

// Keeps just enough for ServerAttemptsOf to find the token again by package and name;
// ForgetServerAttempt removes it by token.
void TResultsStore::RememberServerAttempt(const TAttempt& a) {
    InTransaction(*db_, [&] {
        db_->Query(sql::RememberServerAttempt,
                   {a.Token, a.PackageHash, a.FirstName, a.LastName, a.StartedAt});
    });
}

void TResultsStore::ForgetServerAttempt(const std::string& token) {
    InTransaction(*db_, [&] { db_->Query(sql::ForgetServerAttempt, {token}); });
}

std::vector<std::string> TResultsStore::ServerAttemptsOf(const std::string& packageHash,
                                                         const std::string& firstName,
                                                         const std::string& lastName) {
    return InTransaction(*db_, [&] {
        std::vector<std::string> tokens;
        for (const TRow& row :
             db_->Query(sql::ServerAttemptsOf, {packageHash, firstName, lastName}))
            tokens.push_back(AsText(row[0]));
        return tokens;
    });
}

std::vector<TAttempt> TResultsStore::WaitingAttempts() {
    return ReadAttempts(sql::WaitingWhere, {});
}

// Marks an attempt on request, whatever markEveryWrite_ says, unlike MarkWritten.
void TResultsStore::MarkWaiting(const std::string& token) {
    InTransaction(*db_, [&] { db_->Query(sql::MarkWaiting, {token}); });
}

// Writes an attempt as it stands elsewhere, its state and times included, where BeginAttempt
// starts a new one. The package must be saved first. Nothing is returned about who holds the
// attempt here, so the senders read it back afterwards.
void TResultsStore::CopyAttempt(const TAttempt& a, const std::vector<TAnswer>& answers,
                                const std::vector<std::int64_t>& focusLosses,
                                const std::vector<std::int64_t>& passwordFailures) {
    InTransaction(*db_, [&] {
        if (db_->Query(S().PackageId, {a.PackageHash}).empty())
            throw TStoreError("База результатов: пакет попытки не записан");
        TValue ended = std::monostate{};
        if (a.EndedAt) ended = *a.EndedAt;
        db_->Query(S().UpsertAttempt, {a.Token,
                                       a.Holder,
                                       a.PackageHash,
                                       a.FirstName,
                                       a.LastName,
                                       a.Machine,
                                       a.StartedAt,
                                       std::int64_t{a.UtcOffset},
                                       a.UpdatedAt,
                                       ended,
                                       std::string(StateName(a.State)),
                                       std::int64_t{a.QuestionMode},
                                       std::int64_t{a.TimeLimit},
                                       AskedText(a.Progress.Asked),
                                       a.Progress.RightCount,
                                       a.Progress.Score,
                                       a.Progress.WrongAnswers,
                                       a.Progress.ElapsedMs,
                                       Hint(a.Progress.HintQuestion),
                                       Optional(a.Grade),
                                       Optional(a.GradeRule),
                                       std::int64_t{a.Resumed}});
        for (const TAnswer& n : answers) {
            db_->Query(
                S().InsertAnswerByToken,
                {a.Token, a.Holder, std::int64_t{n.Seq}, std::int64_t{n.QuestionNumber}, n.Answer,
                 std::int64_t{n.Right ? 1 : 0}, std::int64_t{n.HintUsed ? 1 : 0}, n.AnsweredAt});
        }
        for (const std::int64_t at : focusLosses)
            db_->Query(S().CopyFocusLoss, {a.Token, a.Holder, at});
        for (const std::int64_t at : passwordFailures)
            db_->Query(S().InsertPasswordFailure, {a.Token, a.Holder, at});
    });
}

int TResultsStore::SendWaiting(TResultsStore& server) { return SendWaitingCounted(server).Sent; }

// Sends one attempt after another, each marked here once the server has it. An error part way
// leaves the earlier ones marked and the rest waiting. The stop function is asked between
// attempts, so none is left half sent by it.
TSendOutcome TResultsStore::SendWaitingCounted(TResultsStore& server,
                                               const std::function<bool()>& stop) {
    TSendOutcome outcome;
    for (const TAttempt& attempt : WaitingAttempts()) {
        if (stop && stop()) break;
        const auto package = Package(attempt.PackageHash);
        // Without its package the server would refuse the attempt, so it is passed over and stays
        // waiting.
        if (!package) continue;
        // Read after the attempt's count: whatever they hold is as new as it.
        const auto answers = Answers(attempt.Token);
        const auto losses = FocusLosses(attempt.Token);
        const auto failures = TeacherPasswordFailures(attempt.Token);
        server.SavePackage(*package);
        // Resumed here while the server knew it by an earlier holder: the
        // take-over is handed on first (one of them matches at most).
        for (const std::string& earlier : EarlierHolders(attempt.Holder))
            if (server.ClaimAttempt(attempt.Token, earlier, attempt.Holder)) break;
        server.CopyAttempt(attempt, answers, losses, failures);
        const auto there = server.Attempt(attempt.Token);
        if (!there)
            throw TStoreError("База результатов: сервер не принял попытку " + attempt.Token);
        // Someone else holds the attempt on the server, so this copy did not win. It is marked
        // sent all the same, otherwise it would be tried again on every round, and is reported as
        // taken instead of sent.
        if (there->Holder != attempt.Holder) {
            outcome.Taken.push_back(attempt.Token);
            InTransaction(*db_, [&] {
                // The count is the one read before sending: if it was 3 then and a new answer has
                // made it 4, marking 3 as sent leaves the attempt waiting.
                db_->Query(sql::MarkSent, {attempt.Token, attempt.WaitingCount});
            });
            continue;
        }
        outcome.Stored.emplace_back(attempt.Token, there->AnswerCount);
        // An attempt that moved on while it was being sent waits for the next round.
        InTransaction(*db_, [&] {
            db_->Query(sql::MarkSent, {attempt.Token, attempt.WaitingCount});
        });
        ++outcome.Sent;
    }
    return outcome;
}

// Works in three steps: read everything from this store, write it to the server in groups, mark
// each group here. With 25 attempts and 10 per transaction the groups are 0-9, 10-19 and 20-24.
// perTransaction must be at least 1, or the loop would not advance. The memo carries what the
// server is known to hold from one call to the next.
TSendOutcome TResultsStore::SendWaitingBatched(TResultsStore& server, TSendMemo& memo,
                                               const std::function<bool()>& stop,
                                               std::size_t perTransaction) {
    struct TPart {
        TAttempt Attempt;
        std::vector<TAnswer> Answers;  // all of them, here
        std::vector<std::int64_t> Losses;
        std::vector<std::int64_t> Failures;
        // Filled only for the first attempt read of a package that the memo does not list, so its
        // questions travel once.
        std::optional<TPackageSnapshot> Package;
        std::int64_t There = 0;  // answers the server holds after the send
        bool Taken = false;
    };
    TSendOutcome outcome;
    // One read of the file: the attempts and what they hold, as of one moment.
    std::vector<TPart> parts = InTransaction(*db_, [&] {
        std::vector<TPart> read;
        std::set<std::string> packages;
        for (TAttempt& attempt : WaitingAttempts()) {
            TPart part;
            if (!memo.Packages.count(attempt.PackageHash) &&
                packages.insert(attempt.PackageHash).second) {
                part.Package = Package(attempt.PackageHash);
                if (!part.Package) continue;
            }
            part.Answers = Answers(attempt.Token);
            part.Losses = FocusLosses(attempt.Token);
            part.Failures = TeacherPasswordFailures(attempt.Token);
            // Moved last, because the reads above still need the token.
            part.Attempt = std::move(attempt);
            read.push_back(std::move(part));
        }
        return read;
    });
    for (std::size_t from = 0; from < parts.size(); from += perTransaction) {
        if (stop && stop()) break;
        const std::size_t to = std::min(parts.size(), from + perTransaction);
        // The calls below open transactions of their own, which join this one, so a group costs
        // one commit on the server. An error in one attempt undoes the whole group, and its
        // attempts stay waiting.
        InTransaction(server.Database(), [&] {
            for (std::size_t i = from; i < to; ++i) {
                // A reference, so that Taken and There, set below, are still there once the
                // transaction is over.
                TPart& part = parts[i];
                const TAttempt& attempt = part.Attempt;
                if (part.Package) server.SavePackage(*part.Package);
                for (const std::string& earlier : EarlierHolders(attempt.Holder))
                    if (server.ClaimAttempt(attempt.Token, earlier, attempt.Holder)) break;
                // Answers are named by their place: those the server holds
                // already are not sent again, and one sent twice adds nothing.
                const auto known = memo.Answers.find(attempt.Token);
                // With 5 remembered, the answer of seq 4 is left out and seq 5 is sent. An attempt
                // the memo does not know starts from 0, so all its answers go.
                const std::int64_t held = known == memo.Answers.end() ? 0 : known->second;
                std::vector<TAnswer> fresh;
                for (const TAnswer& answer : part.Answers)
                    if (answer.Seq >= held) fresh.push_back(answer);
                server.CopyAttempt(attempt, fresh, part.Losses, part.Failures);
                const auto there = server.Attempt(attempt.Token);
                if (!there)
                    throw TStoreError("База результатов: сервер не принял попытку " +
                                      attempt.Token);
                part.Taken = there->Holder != attempt.Holder;
                part.There = there->AnswerCount;
            }
        });
        // The server holds them now: marked here in one commit. An attempt
        // that moved on meanwhile waits for the next round.
        InTransaction(*db_, [&] {
            // Taken attempts are marked too, as in SendWaitingCounted, so they are not sent again.
            for (std::size_t i = from; i < to; ++i)
                db_->Query(sql::MarkSent, {parts[i].Attempt.Token, parts[i].Attempt.WaitingCount});
        });
        // The memo changes only after the server's commit: a group that was rolled back must not
        // be remembered as held, or its answers would be left out next time.
        for (std::size_t i = from; i < to; ++i) {
            TPart& part = parts[i];
            if (part.Package) memo.Packages.insert(part.Attempt.PackageHash);
            if (part.Taken) {
                outcome.Taken.push_back(part.Attempt.Token);
                continue;
            }
            // Every answer of seq below the count is there only when the
            // count is all of this file's; otherwise all are sent next time.
            if (part.There == static_cast<std::int64_t>(part.Answers.size()))
                memo.Answers[part.Attempt.Token] = part.There;
            else
                memo.Answers.erase(part.Attempt.Token);
            outcome.Stored.emplace_back(part.Attempt.Token, part.There);
            ++outcome.Sent;
        }
    }
    return outcome;
}

// The new token goes in front of the whole previous holder: "a" becomes "t2:a", and after another
// take-over "t3:t2:a".
std::string TakeOverHolder(const std::string& previous) { return NewToken() + ':' + previous; }

// Cuts one token at a time from the front, latest holder first: "t3:t2:a" gives "t2:a" and "a". A
// holder without ':' was never taken over and gives an empty list, so the senders then claim
// nothing.
std::vector<std::string> EarlierHolders(const std::string& holder) {
    std::vector<std::string> earlier;
    for (std::size_t at = holder.find(':'); at != std::string::npos; at = holder.find(':', at + 1))
        earlier.push_back(holder.substr(at + 1));
    return earlier;
}

}  // namespace kvelta::results
