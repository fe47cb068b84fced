/*
 * Answers the windows' requests from queues and in-memory state, and records them for the test to
 * inspect. The constructor at the end makes the doubles and moves them into Services, which owns
 * them, while plain pointers let the test fill queues and read records. Answers must be queued
 * before the window asks. A missing answer is reported as a test failure, yet a usable value is
 * still returned so the window's code can run on. Registry writes wait in memory until the key is
 * closed.
 */
#include "support/scripted_services.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>
#include <utility>

#include "platform/errors.h"

namespace kvelta::test {

namespace {

QString DescribeButtons(unsigned buttons) {
    QStringList names;
    if (buttons & mbOK) names << QStringLiteral("OK");
    if (buttons & mbCancel) names << QStringLiteral("Cancel");
    if (buttons & mbYes) names << QStringLiteral("Yes");
    if (buttons & mbNo) names << QStringLiteral("No");
    return names.join(u'/');
}

}  // namespace

TModalResult TScriptedMessages::Show(QWidget*, const QString& caption, const QString& text,
                                     TMsgIcon icon, unsigned buttons) {
    TShownMessage shown{caption, text, icon, buttons, TModalResult::None};
    // The action is taken out of the member before it runs, so a box that it opens itself does not
    // run it again. Such an inner box also takes the front answer and is recorded first, because
    // the outer one pops its answer only afterwards.
    if (whileOpen_) std::exchange(whileOpen_, {})();
    if (!answers_.empty()) {
        shown.Answer = answers_.front();
        answers_.pop_front();
    } else if (buttons == mbOK) {
        shown.Answer = TModalResult::OK;
    } else {
        ADD_FAILURE() << "Unscripted message box [" << caption.toStdString() << "] \""
                      << text.toStdString() << "\" (" << DescribeButtons(buttons).toStdString()
                      << ")";
        // ADD_FAILURE does not leave the function, so an answer is still needed. The least
        // committing button wins: Yes/No/Cancel gives Cancel, Yes/No gives No.
        shown.Answer = (buttons & mbCancel) ? TModalResult::Cancel
                       : (buttons & mbNo)   ? TModalResult::No
                                            : TModalResult::OK;
    }
    shown_.push_back(shown);
    return shown.Answer;
}

// Copies the strings at once, so later changes to the widget do not alter the record; a null
// source is recorded as two empty strings.
void TScriptedScreenReader::Alert(QWidget* source) {
    alerts_.push_back(
        {source ? source->objectName() : QString(), source ? source->accessibleName() : QString()});
}

const TShownMessage& TScriptedMessages::Last() const {
    // Static, so the returned reference stays valid after the call. A reference into the list, by
    // contrast, lasts only until the next Show() or ClearShown().
    static const TShownMessage none;
    if (shown_.empty()) {
        ADD_FAILURE() << "No message box was shown";
        return none;
    }
    return shown_.back();
}

std::optional<QString> TScriptedFileDialogs::Answer(TFileDialogKind kind,
                                                    const TFileDialogRequest& request) {
    TFileDialogCall call{kind, request, std::nullopt, {}};
    if (answers_.empty()) {
        ADD_FAILURE() << "Unscripted file dialog \"" << request.Caption.toStdString() << "\"";
    } else {
        call.Answer = answers_.front();
        answers_.pop_front();
        // Popped together with the answer even when the request has no filter variable; otherwise
        // this filter would go to a later dialog.
        QString filter = filters_.front();
        filters_.pop_front();
        if (request.SelectedFilter) {
            if (!filter.isEmpty()) *request.SelectedFilter = filter;
            call.SelectedFilter = *request.SelectedFilter;
        }
    }
    call.Request.SelectedFilter = nullptr;  // the caller's variable does not outlive the call
    calls_.push_back(call);
    return call.Answer;
}

std::optional<QString> TScriptedFileDialogs::GetOpenFileName(QWidget*,
                                                             const TFileDialogRequest& request) {
    return Answer(TFileDialogKind::Open, request);
}

std::optional<QString> TScriptedFileDialogs::GetSaveFileName(QWidget*,
                                                             const TFileDialogRequest& request) {
    return Answer(TFileDialogKind::Save, request);
}

std::optional<QString> TScriptedFileDialogs::GetOpenPictureName(QWidget*,
                                                                const TFileDialogRequest& request) {
    return Answer(TFileDialogKind::OpenPicture, request);
}

// Clears the message before throwing, so one FailNext() fails one call. The callers record the
// call first, which keeps a failed call in the list too.
void TScriptedHelp::MaybeFail() {
    if (failure_) {
        const std::string message = *failure_;
        failure_.reset();
        throw EKveltaError(message);
    }
}

void TScriptedHelp::ShowHelp(QWidget*, const QString& file, std::optional<int> context) {
    calls_.push_back({false, file, context, QString()});
    MaybeFail();
}

void TScriptedHelp::ShowBuiltInGuide(QWidget*) {
    calls_.push_back({true, QString(), std::nullopt, QString()});
    MaybeFail();
}

void TScriptedHelp::ShowGuideSection(QWidget*, const QString& anchor) {
    calls_.push_back({true, QString(), std::nullopt, anchor});
    MaybeFail();
}

std::uint32_t TSeededRandom::Next(std::uint32_t bound) {
    bounds_.push_back(bound);
    // Leaves before a queued value is used up, and keeps zero from the modulo and from `bound -
    // 1`, which would wrap around.
    if (bound == 0) return 0;
    if (!values_.empty()) {
        const std::uint32_t value = values_.front();
        values_.pop_front();
        // A pushed 7 with bound 5 comes back as 2.
        return value % bound;
    }
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine_);
}

bool TMemoryRegistry::OpenKey(const std::string& keyPath, bool create) {
    ++data_->Opens;
    if (data_->FailOpen) return false;
    if (!create && !data_->Keys.contains(keyPath)) return false;
    // Indexing adds an empty key when there is none; without `create`, the check above has made
    // sure it exists.
    data_->Keys[keyPath];
    key_ = keyPath;
    // Writes left from a key that was not closed are dropped here, not carried into the new one.
    pending_.clear();
    return true;
}

std::optional<std::string> TMemoryRegistry::ReadString(const std::string& name) {
    if (!key_) return std::nullopt;
    // Unsaved writes come first, so a value just written reads back before CloseKey() stores it.
    if (auto it = pending_.find(name); it != pending_.end()) return it->second;
    const auto& values = data_->Keys[*key_];
    if (auto it = values.find(name); it != values.end()) return it->second;
    return std::nullopt;
}

void TMemoryRegistry::WriteString(const std::string& name, const std::string& value) {
    if (key_) pending_[name] = value;
}

// Merges the pending writes into the store, leaving other names in the key as they were. With
// FailClose set the writes are lost, but the key is closed all the same.
bool TMemoryRegistry::CloseKey() {
    ++data_->Closes;
    if (!key_) return false;
    const bool ok = !data_->FailClose;
    if (ok)
        for (const auto& [name, value] : pending_) data_->Keys[*key_][name] = value;
    pending_.clear();
    key_.reset();
    return ok;
}

TScriptedServices::TScriptedServices(std::shared_ptr<TRegistryData> registry)
    : Registry(registry ? std::move(registry) : std::make_shared<TRegistryData>()) {
    auto messages = std::make_unique<TScriptedMessages>();
    auto files = std::make_unique<TScriptedFileDialogs>();
    auto help = std::make_unique<TScriptedHelp>();
    auto beep = std::make_unique<TCountingBeep>();
    auto monotonic = std::make_unique<TSteppedClock>();
    auto clock = std::make_unique<TFixedClock>(monotonic.get());
    auto screenReader = std::make_unique<TScriptedScreenReader>();
    auto random = std::make_unique<TSeededRandom>();
    // The plain pointers must be taken before the moves below, which leave the local owners null;
    // the objects themselves stay where they are.
    Messages = messages.get();
    Files = files.get();
    Help = help.get();
    Beep = beep.get();
    Clock = clock.get();
    Monotonic = monotonic.get();
    ScreenReader = screenReader.get();
    Random = random.get();
    Services.Messages = std::move(messages);
    Services.Files = std::move(files);
    Services.Help = std::move(help);
    Services.Beep = std::move(beep);
    Services.Clock = std::move(clock);
    Services.Monotonic = std::move(monotonic);
    Services.ScreenReader = std::move(screenReader);
    Services.Random = std::move(random);
    // Shares the store with the Registry member, so the test sees what is written on closing a
    // key.
    Services.Registry = std::make_unique<TMemoryRegistry>(Registry);
    Services.Regional = TRegionalSettings::ForLocale("ru_RU.UTF-8");
}

// Covers message answers and file names only; unused random values or a FailNext() that never
// fired do not count.
bool TScriptedServices::AllPresetsConsumed() const {
    return Messages->PendingAnswers() == 0 && Files->PendingAnswers() == 0;
}

QString TScriptedServices::DescribePending() const {
    return QStringLiteral("%1 message-box answer(s) and %2 file name(s) left unused")
        .arg(Messages->PendingAnswers())
        .arg(Files->PendingAnswers());
}

}  // namespace kvelta::test
