#pragma once
// An exam attempt the program left unfinished (killed, or made to end by a
// signal it could not refuse) is told to the teacher at the latest when the
// next start finds it in the results store: a journal row "программа
// закрыта", unless the ending program wrote that row itself.

#include <QString>
#include <vector>

#include "results/results_store.h"
#include "tester/results_journal.h"

class QDateTime;

namespace kvelta {

struct TAppState;

// The journal's row of `seen` (read from the store, with its answers so far)
// as of its last write, with the focus losses the file beside the log holds
// of it (an attempt kept on a school's server: none, the store has them).
// `now` is the clock's, for its time zone.
TJournalRow UnfinishedAttemptRow(const TAppState& state, const results::TAttempt& seen,
                                 const std::vector<results::TAnswer>& answers,
                                 const QString& firstName, const QString& lastName,
                                 const QDateTime& now);

// Appends that row to the journal beside the log (when the log is kept)
// unless the journal has it already.
void NoteUnfinishedAttempt(const TAppState& state, const TJournalRow& row);

// The moment as the journal's row carries it.
std::tm JournalLocalTime(const QDateTime& when);

}  // namespace kvelta
