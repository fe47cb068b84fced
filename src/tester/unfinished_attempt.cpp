/*
 * Builds the journal row of an exam attempt left unfinished in the results store, and appends it
 * to the journal beside the log. UnfinishedAttemptRow takes progress and answers from the stored
 * attempt, but title, theme and weights from state.CurrentPacket, so that pointer must be set
 * before the call. NoteUnfinishedAttempt then looks for the finished row in the journal, so noting
 * the same attempt again adds nothing.
 */
#include "tester/unfinished_attempt.h"

#include <QDateTime>
#include <exception>
#include <filesystem>

#include "model/packet.h"
#include "platform/qt/model_text.h"
#include "results/attempt_recorder.h"
#include "tester/attempt_draw.h"
#include "tester/exam_lock.h"
#include "ui/app_state.h"

namespace kvelta {

std::tm JournalLocalTime(const QDateTime& when) {
    const QDate date = when.date();
    const QTime time = when.time();
    std::tm result{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    result.tm_year = date.year() - 1900;
    result.tm_mon = date.month() - 1;
    result.tm_mday = date.day();
    result.tm_hour = time.hour();
    result.tm_min = time.minute();
    result.tm_sec = time.second();
    // A negative value means that it is not known whether daylight saving time applies; mktime
    // then works it out from the date.
    result.tm_isdst = -1;
    return result;
}

namespace {

std::vector<std::int64_t> EmbeddedFocusLosses(const TAppState& state, const std::string& token) {
    try {
        const std::filesystem::path file =
            ToPath(state.LogFileName).parent_path() / results::EmbeddedStoreName;
        if (!std::filesystem::is_regular_file(file)) return {};
        return results::TResultsStore::Open(file.string())->FocusLosses(token);
    } catch (const std::exception&) {
        // The row goes without the times; the store keeps them.
        return {};
    }
}

}  // namespace

TJournalRow UnfinishedAttemptRow(const TAppState& state, const results::TAttempt& seen,
                                 const std::vector<results::TAnswer>& answers,
                                 const QString& firstName, const QString& lastName,
                                 const QDateTime& now) {
    const TPacketInfo& packet = *state.CurrentPacket;
    // In the clock's time zone, as the ending program would have written it.
    const QDateTime at = now.addMSecs(seen.UpdatedAt - now.toMSecsSinceEpoch());
    TJournalRow row;
    row.When = JournalLocalTime(at);
    // This is the offset in force at the last write, which differs from that of `now` when the
    // clocks have changed in between.
    row.UtcOffset = at.offsetFromUtc();
    row.Title = packet.Title;
    row.Theme = packet.Theme;
    row.FirstName = ToModel(firstName);
    row.LastName = ToModel(lastName);
    // A test that draws its questions counts the attempt's own, drawn by its token.
    const std::vector<std::int32_t> drawn = DrawnQuestions(packet, AttemptSeed(seen.Token));
    row.Questions = drawn.empty() ? packet.Number : static_cast<std::int32_t>(drawn.size());
    row.RightCount = seen.Progress.RightCount;
    // Weighed as the package (the same bytes) weighs them, like a resumed test.
    for (const results::TAnswer& answer : answers) {
        // Stored question numbers start at 1 and Asked holds indices from 0, so question 3 becomes
        // index 2. An answer that points outside the package is left out of both Asked and Score.
        const std::int32_t index = answer.QuestionNumber - 1;
        if (index < 0 || index >= packet.Questions.Length()) continue;
        row.Asked.push_back(index);
        if (answer.Right) row.Score.Add(packet.Questions[index].Weight);
    }
    row.WrongAnswers = seen.Progress.WrongAnswers;
    row.End = TTestEnd::ProgramClosed;
    // Integer division drops the part of a second: 61,999 ms gives 61.
    row.ElapsedSeconds = seen.Progress.ElapsedMs / 1000;
    row.EndNote = FocusLossNote(EmbeddedFocusLosses(state, seen.Token));
    return row;
}

void NoteUnfinishedAttempt(const TAppState& state, const TJournalRow& row) {
    if (!state.ProgramOptions.AddToLog) return;
    const std::filesystem::path journal = ToPath(state.LogFileName).parent_path() / JournalFileName;
    if (!JournalHasRow(journal, row)) (void)AppendJournalRow(journal, row);
}

}  // namespace kvelta
