#include "tester/test_recording.h"

#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <utility>

#include "model/packet_file.h"
#include "model/sealed_packet.h"
#include "platform/cp1251.h"
#include "platform/qt/model_text.h"
#include "results/attempt_recorder.h"
#include "settings/store_location.h"
#include "settings/teacher_password_dialog.h"
#include "tester/grade.h"
#include "tester/score_sum.h"
#include "tester/unfinished_attempt.h"
#include "ui/app_state.h"

namespace kvelta {

namespace {

// The bytes the package has on disk when it is saved as tested; a package
// changed since is hashed as it would be saved.
std::string PackageBytes(const TAppState& state) {
    // A sealed package is known by its plain bytes, so the class's results of
    // the sealed copy and of the teacher's file are one package's.
    if (state.SealedPackage) return state.SealedPackage->PackageBytes;
    if (!state.PacketFileName.isEmpty() && !state.Modified) {
        QFile file(state.PacketFileName);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
    }
    return BuildPacketFile(*state.CurrentPacket, std::string(), '.');
}

std::string MachineName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

void KeepJudgedOnly(results::TProgress& progress, std::int32_t answered);

}  // namespace

TTestRecording::TTestRecording(TAppState& state) : state_(state) {
    state_.TeacherPasswordWaits.OnWrong = [this](std::int64_t at) { TeacherPasswordWrong(at); };
}

TTestRecording::~TTestRecording() { state_.TeacherPasswordWaits.OnWrong = nullptr; }

std::int64_t TTestRecording::Now() const {
    return state_.Services.Clock->Now().toMSecsSinceEpoch();
}

std::int64_t TTestRecording::Elapsed() const {
    return state_.Test.Used.Ms(state_.Services.Monotonic->NowMs());
}

bool TTestRecording::Start(QWidget* parent, const QString& firstName, const QString& lastName) {
    recorder_.reset();
    asked_.clear();
    answered_ = 0;
    hint_.reset();
    gateWrongTries_.clear();
    lastKept_.clear();
    resumed_.clear();
    if (!state_.CurrentPacket) return false;
    try {
        const std::filesystem::path embedded =
            ToPath(state_.LogFileName).parent_path() / results::EmbeddedStoreName;
        std::string store = Cp1251ToUtf8(state_.ProgramOptions.ResultsStore);
        pupilNotice_.clear();
        // A pupil's machine holds no database login any more: the class
        // service is the one program that writes to the school's server.
        if (state_.ProgramOptions.StudentMode && IsServerLocation(store)) {
            store.clear();
            pupilNotice_ = PupilServerStoreNotice();
        }
        recorder_ = std::make_unique<results::TAttemptRecorder>(store, embedded);
        recorder_->SendWaiting();

        const TPacketInfo& packet = *state_.CurrentPacket;
        results::TPackageSnapshot package =
            results::MakePackageSnapshot(packet, PackageBytes(state_));
        // A sealed package keeps its answer key from the student's disk: the
        // store beside the log would otherwise hold it in the clear. The
        // teacher's copy of the package gives the key to the report.
        if (state_.SealedPackage)
            for (results::TQuestionSnapshot& question : package.Questions)
                question.RightAnswer.clear();
        const std::string first = firstName.toStdString();
        const std::string last = lastName.toStdString();
        const QDateTime now = state_.Services.Clock->Now();
        const bool exam = state_.ProgramOptions.ExamMode;

        if (auto seen = recorder_->FindResumable(package, first, last)) {
            // Something left on the window to answer: otherwise the attempt
            // died after its last answer and only its end is missing.
            // In the free flow every question stays open until the end, changes
            // and all: an attempt that has begun is always unfinished.
            const bool pending =
                !seen->Progress.Asked.empty() &&
                (!freeOrder_.empty() ||
                 static_cast<std::size_t>(seen->AnswerCount) < seen->Progress.Asked.size());
            bool resume = false;
            if (pending) {
                resume = state_.Services.Messages->Show(parent, QStringLiteral("Квелта"),
                                                        QStringLiteral("Продолжить начатый тест?"),
                                                        TMsgIcon::Question,
                                                        mbYes | mbNo) == TModalResult::Yes;
                // In exam mode a clean attempt after an unfinished one is the
                // teacher's decision; without the password the test goes on.
                if (!resume && exam && !AskTeacherPassword(state_, parent)) resume = true;
            }
            std::vector<results::TAnswer> answers;
            // Exam mode takes the attempt over either way: its row for the
            // teacher needs its answers, and one not continued is ended as
            // closed by the program rather than left for a fresh start.
            const bool claimed = (resume || exam) && recorder_->Resume(package, *seen, answers);
            if (claimed)
                for (const std::int64_t at : gateWrongTries_) recorder_->TeacherPasswordFailed(at);
            gateWrongTries_.clear();
            if (claimed && exam)
                NoteUnfinishedAttempt(
                    state_, UnfinishedAttemptRow(state_, *seen, answers, firstName, lastName, now));
            if (claimed && !resume) {
                results::TProgress progress = recorder_->Current().Progress;
                KeepJudgedOnly(progress, static_cast<std::int32_t>(answers.size()));
                progress.HintQuestion.reset();
                recorder_->End(results::TAttemptState::Interrupted, seen->UpdatedAt, progress,
                               std::string(), results::ClosedGradeRule);
            }
            if (claimed && resume) {
                const results::TProgress& p = seen->Progress;
                TTestState& test = state_.Test;
                asked_ = p.Asked;
                answered_ = static_cast<std::int32_t>(answers.size());
                for (const results::TAnswer& answer : answers) {
                    const std::int32_t index = answer.QuestionNumber - 1;
                    lastKept_[index] = {answer.Answer, answer.Right, answer.HintUsed};
                    auto same = std::find_if(
                        resumed_.begin(), resumed_.end(),
                        [index](const TResumedAnswer& r) { return r.Question == index; });
                    if (same == resumed_.end())
                        same = resumed_.insert(resumed_.end(), TResumedAnswer{index, {}, false});
                    same->Text = answer.Answer;
                    // A hint once opened stays spent for that question.
                    same->HintUsed = same->HintUsed || answer.HintUsed;
                }
                test.TestQuestionIndex = asked_.back();
                if (state_.Test.Options.QuestionMode != 0) state_.AskedQuestions = asked_;
                test.RightCount = p.RightCount;
                // The exact score and the judged list are rebuilt from the
                // answers, weighed as the package (same bytes) weighs them.
                test.Score = TScoreSum{};
                test.Judged.clear();
                for (const results::TAnswer& answer : answers) {
                    const std::int32_t index = answer.QuestionNumber - 1;
                    if (index < 0 || index >= packet.Questions.Length()) continue;
                    test.Judged.push_back(index);
                    if (answer.Right) test.Score.Add(packet.Questions[index].Weight);
                }
                test.TotalScore = test.Score.Value();
                test.WrongAnswers = p.WrongAnswers;
                test.HintUsed = p.HintQuestion && *p.HintQuestion == test.TestQuestionIndex;
                hint_ = p.HintQuestion;
                test.StartedAt = now.toMSecsSinceEpoch() - p.ElapsedMs;
                // The time goes on from what was saved last, not from the
                // wall clock, which may have been set since.
                test.Used.Start(state_.Services.Monotonic->NowMs(), p.ElapsedMs);
                state_.ElapsedMinutes = static_cast<std::int32_t>(p.ElapsedMs / 60000);
                return true;
            }
            if (!resume && !claimed) recorder_->Abandon(*seen);
        }

        results::TAttempt attempt;
        attempt.PackageHash = package.Hash;
        attempt.FirstName = first;
        attempt.LastName = last;
        attempt.Machine = MachineName();
        attempt.StartedAt = now.toMSecsSinceEpoch();
        attempt.UtcOffset = now.offsetFromUtc();
        attempt.QuestionMode = state_.Test.Options.QuestionMode;
        attempt.TimeLimit = state_.Test.Options.UseTime ? state_.Test.Options.TimeCount : 0;
        if (freeOrder_.empty())
            asked_.assign(1, state_.Test.TestQuestionIndex);
        else
            asked_ = freeOrder_;
        attempt.Progress.Asked = asked_;
        recorder_->Begin(package, attempt);
    } catch (const std::exception&) {
        // The store never stops a test; the end of the test says whether the
        // result was kept anywhere.
        recorder_.reset();
    }
    return false;
}

void TTestRecording::Answered(std::int32_t index, const TStudentAnswer& given, bool right,
                              std::optional<std::int32_t> next) {
    if (!recorder_) return;
    if (next) asked_.push_back(*next);
    results::TProgress progress;
    progress.Asked = asked_;
    progress.RightCount = state_.Test.RightCount;
    progress.Score = state_.Test.TotalScore;
    progress.WrongAnswers = state_.Test.WrongAnswers;
    progress.ElapsedMs = Elapsed();
    results::TAnswer answer;
    answer.Seq = answered_++;
    answer.QuestionNumber = index + 1;
    answer.Answer = StoredAnswerText(given);
    answer.Right = right;
    answer.HintUsed = state_.Test.HintUsed;
    answer.AnsweredAt = Now();
    hint_.reset();
    recorder_->Answer(answer, progress, answer.AnsweredAt);
    state_.Test.Used.Saved(progress.ElapsedMs);
}

void TTestRecording::SetFreeOrder(std::vector<std::int32_t> order) {
    freeOrder_ = std::move(order);
}

void TTestRecording::Redrawn(std::vector<std::int32_t> asked) {
    if (!freeOrder_.empty()) freeOrder_ = asked;
    asked_ = std::move(asked);
    if (!recorder_ || !recorder_->Recording()) return;
    results::TProgress progress = recorder_->Current().Progress;
    progress.Asked = asked_;
    recorder_->Progress(progress, Now());
}

void TTestRecording::AnswerChanged(std::int32_t index, const TStudentAnswer& given, bool right,
                                   bool hintUsed) {
    if (!recorder_ || !recorder_->Recording()) return;
    std::tuple<std::string, bool, bool> kept{StoredAnswerText(given), right, hintUsed};
    const auto last = lastKept_.find(index);
    if (last != lastKept_.end() && last->second == kept) return;
    results::TProgress progress;
    progress.Asked = asked_;
    progress.RightCount = state_.Test.RightCount;
    progress.Score = state_.Test.TotalScore;
    progress.WrongAnswers = state_.Test.WrongAnswers;
    progress.ElapsedMs = Elapsed();
    if (!freeOrder_.empty()) progress.Asked = freeOrder_;
    results::TAnswer answer;
    answer.Seq = answered_++;
    answer.QuestionNumber = index + 1;
    answer.Answer = std::get<0>(kept);
    answer.Right = right;
    answer.HintUsed = hintUsed;
    answer.AnsweredAt = Now();
    hint_.reset();
    recorder_->Answer(answer, progress, answer.AnsweredAt);
    state_.Test.Used.Saved(progress.ElapsedMs);
    lastKept_[index] = std::move(kept);
}

void TTestRecording::TimeUsed() {
    if (!recorder_ || !recorder_->Recording()) return;
    results::TProgress progress = recorder_->Current().Progress;
    progress.ElapsedMs = Elapsed();
    recorder_->Progress(progress, Now());
    state_.Test.Used.Saved(progress.ElapsedMs);
}

void TTestRecording::HintOpened(std::int32_t index) {
    if (!recorder_ || hint_ == index) return;
    hint_ = index;
    results::TProgress progress = recorder_->Current().Progress;
    progress.HintQuestion = index;
    recorder_->Progress(progress, Now());
}

void TTestRecording::TeacherPasswordWrong(std::int64_t at) {
    if (recorder_ && recorder_->Recording())
        recorder_->TeacherPasswordFailed(at);
    else
        gateWrongTries_.push_back(at);
}

void TTestRecording::FocusLost(std::int64_t at) {
    if (!recorder_) return;
    recorder_->FocusLost(at);
}

namespace {

// An ended attempt's list names the questions judged, as the journal does:
// the one on the window when the test ended was shown, not answered.
void KeepJudgedOnly(results::TProgress& progress, std::int32_t answered) {
    if (answered >= 0 && progress.Asked.size() > static_cast<std::size_t>(answered))
        progress.Asked.resize(static_cast<std::size_t>(answered));
}

}  // namespace

void TTestRecording::Ended(bool byTimeLimit, const QString& grade) {
    if (!recorder_ || !recorder_->Recording()) return;
    results::TProgress progress = recorder_->Current().Progress;
    progress.ElapsedMs = Elapsed();
    // The free flow judges every question at its end, each with its answer.
    if (!freeOrder_.empty()) {
        progress.Asked = freeOrder_;
        progress.RightCount = state_.Test.RightCount;
        progress.Score = state_.Test.TotalScore;
        progress.WrongAnswers = state_.Test.WrongAnswers;
    } else {
        KeepJudgedOnly(progress, answered_);
    }
    progress.HintQuestion.reset();
    // The rule names the teacher's scale after the way the test ended, so a
    // reader that knows only the two rules still finds its word first.
    std::string rule = byTimeLimit ? "time_limit" : "finish";
    if (state_.CurrentPacket)
        if (const std::string scale = ScaleDescription(state_.CurrentPacket->Settings.Scale);
            !scale.empty())
            rule += "; " + scale;
    recorder_->End(
        byTimeLimit ? results::TAttemptState::TimeLimit : results::TAttemptState::Finished, Now(),
        progress, grade.toStdString(), rule);
}

void TTestRecording::Abandoned() {
    if (!recorder_ || !recorder_->Recording()) return;
    results::TProgress progress = recorder_->Current().Progress;
    progress.ElapsedMs = Elapsed();
    KeepJudgedOnly(progress, answered_);
    recorder_->End(results::TAttemptState::Interrupted, Now(), progress, std::string(),
                   std::string());
}

void TTestRecording::LeaveRunning(std::int64_t at) {
    if (recorder_ && recorder_->Recording()) {
        // The time used so far is kept; the attempt stays open to go on with.
        results::TProgress progress = recorder_->Current().Progress;
        progress.ElapsedMs = Elapsed();
        recorder_->Progress(progress, at);
    }
    recorder_.reset();
}

bool TTestRecording::Kept() const { return recorder_ && recorder_->Kept(); }

QString TTestRecording::UnsavedResultText(bool journalTried, bool journalWritten) const {
    if (Kept() || journalWritten) return QString();
    const QString what = journalTried
                             ? QStringLiteral(
                                   "не записаны ни файл результатов на этом компьютере, ни "
                                   "журнал (нет места на диске или папка закрыта для записи)")
                             : QStringLiteral(
                                   "не записан файл результатов на этом компьютере (нет места "
                                   "на диске или папка закрыта для записи)");
    return QStringLiteral(
               "Результат не сохранён: %1; сообщите учителю. Не закрывайте это окно, "
               "пока учитель не перепишет результат.")
        .arg(what);
}

QString TTestRecording::ResultFilesText(bool filesTried, std::optional<bool> logWritten,
                                        bool journalWritten) const {
    const bool stored = Kept();
    if (!filesTried) return UnsavedResultText(false, false);
    if (logWritten.value_or(true) && journalWritten) return QString();
    if (!stored && !logWritten.value_or(false) && !journalWritten)
        return UnsavedResultText(true, false);
    // Some of the result is somewhere: the pupil is told which files lack it,
    // where it is, and that the teacher has to see to the folder.
    const std::filesystem::path log = ToPath(state_.LogFileName);
    const QString logName = QString::fromStdString(log.filename().string());
    const QString journalName = QString::fromLatin1(JournalFileName);
    const QString folder = QString::fromStdString(log.parent_path().string());
    QStringList missing;  // "не записан в …"
    QStringList kept;     // "сохранён в …"
    if (stored) kept.append(QStringLiteral("файле результатов на этом компьютере"));
    if (logWritten) {
        if (*logWritten)
            kept.append(QStringLiteral("журнале %1").arg(logName));
        else
            missing.append(QStringLiteral("журнал %1").arg(logName));
    }
    if (journalWritten)
        kept.append(QStringLiteral("журнале %1").arg(journalName));
    else
        missing.append(QStringLiteral("журнал %1").arg(journalName));
    return QStringLiteral(
               "Результат не записан в %1 (нет места на диске или папка «%2» закрыта для "
               "записи), но сохранён в %3. Сообщите учителю: нужно освободить место на "
               "диске или открыть папку для записи. Не закрывайте это окно, пока учитель не "
               "перепишет результат.")
        .arg(missing.join(QStringLiteral(" и ")), folder, kept.join(QStringLiteral(" и ")));
}

QString PupilServerStoreNotice() {
    return QStringLiteral(
        "На компьютере ученика задан сервер результатов, но ученики больше не пишут в него "
        "сами: тест класса проходят через сервер класса («Подключиться к классу...»). Этот "
        "результат сохраняется только на этом компьютере; попросите администратора убрать "
        "сервер из настроек.");
}

QString TTestRecording::TakeNotice() {
    QString notice = std::exchange(pupilNotice_, QString());
    if (!recorder_) return notice;
    const QString stored = QString::fromStdString(recorder_->TakeNotice());
    return notice.isEmpty() ? stored : notice;
}

std::string TTestRecording::AttemptToken() const {
    return recorder_ && recorder_->Recording() ? recorder_->Current().Token : std::string();
}

}  // namespace kvelta
