#pragma once
// Scripted stand-ins for every service the windows ask of the system, for the
// GUI tests. Each records what was asked of it; the message boxes and file
// dialogs answer from queues the test fills beforehand.
//
//   TScriptedMessages   PushAnswer(TModalResult) queues the answer to the next
//                       box. A box with only an OK button needs no preset (it
//                       answers OK); any other box without a preset fails the
//                       test and answers Cancel (or No). Shown() lists every box
//                       (caption, text, icon, buttons, answer given).
//                       WhileNextIsOpen(action) runs the action while the next
//                       box is open.
//   TScriptedFileDialogs PushFileName(name or std::nullopt for Cancel) queues
//                       the next chosen file, whatever the kind of dialog.
//                       PushFileName(name, filter) also picks the filter the
//                       user leaves selected, for dialogs that ask for it
//                       (TFileDialogRequest::SelectedFilter); otherwise the
//                       filter selected first stays.
//                       Requests() lists every dialog with its kind and request.
//                       An unscripted dialog fails the test and cancels.
//   TScriptedHelp       records calls; FailNext(message) makes the next call throw.
//   TCountingBeep, TFixedClock (Set / Advance), TSteppedClock (the monotonic
//                       clock: Step; the wall clock's Advance steps it too, as
//                       time passing does, while Set and Jump move the wall
//                       clock alone, as setting the system's clock does),
//   TScriptedScreenReader (records each alert's source and its text then),
//   TSeededRandom (Push values to
//   return first, then a seeded generator), TMemoryRegistry (values kept in a
//   shared TRegistryData, so a test can preset options, read what was written,
//   and start a second run on the same store; FailOpen / FailClose simulate a
//   store that refuses).
//
// MakeScriptedServices() builds a TServices from fresh doubles and hands back
// plain pointers to them; AllPresetsConsumed() tells whether every queued
// answer and file name was used (the fixture checks this in its teardown).

#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/qt/ui_services.h"

namespace kvelta::test {

struct TShownMessage {
    QString Caption;
    QString Text;
    TMsgIcon Icon = TMsgIcon::None;
    unsigned Buttons = 0;
    TModalResult Answer = TModalResult::None;
};

class TScriptedMessages : public IMessageBoxes {
public:
    TModalResult Show(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon,
                      unsigned buttons) override;

    void PushAnswer(TModalResult answer) { answers_.push_back(answer); }
    // Runs `action` while the next box is open, before it is answered: what
    // goes on behind a box (a timer's tick) while the user reads it.
    void WhileNextIsOpen(std::function<void()> action) { whileOpen_ = std::move(action); }
    const std::vector<TShownMessage>& Shown() const { return shown_; }
    // The last box shown; fails the test when none was.
    const TShownMessage& Last() const;
    void ClearShown() { shown_.clear(); }
    std::size_t PendingAnswers() const { return answers_.size(); }

private:
    std::deque<TModalResult> answers_;
    std::vector<TShownMessage> shown_;
    std::function<void()> whileOpen_;
};

enum class TFileDialogKind { Open, Save, OpenPicture };

struct TFileDialogCall {
    TFileDialogKind Kind = TFileDialogKind::Open;
    TFileDialogRequest Request;
    std::optional<QString> Answer;
    QString SelectedFilter;  // what the dialog reported as selected ("" when not asked)
};

class TScriptedFileDialogs : public IFileDialogs {
public:
    std::optional<QString> GetOpenFileName(QWidget* parent,
                                           const TFileDialogRequest& request) override;
    std::optional<QString> GetSaveFileName(QWidget* parent,
                                           const TFileDialogRequest& request) override;
    std::optional<QString> GetOpenPictureName(QWidget* parent,
                                              const TFileDialogRequest& request) override;

    // std::nullopt: the dialog is cancelled.
    void PushFileName(std::optional<QString> fileName) { PushFileName(std::move(fileName), {}); }
    void PushFileName(std::optional<QString> fileName, QString selectedFilter) {
        answers_.push_back(std::move(fileName));
        filters_.push_back(std::move(selectedFilter));
    }
    const std::vector<TFileDialogCall>& Requests() const { return calls_; }
    std::size_t PendingAnswers() const { return answers_.size(); }

private:
    std::optional<QString> Answer(TFileDialogKind kind, const TFileDialogRequest& request);
    std::deque<std::optional<QString>> answers_;
    std::deque<QString> filters_;  // beside answers_; "" leaves the first filter selected
    std::vector<TFileDialogCall> calls_;
};

struct THelpCall {
    bool BuiltInGuide = false;
    QString File;
    std::optional<int> Context;
    QString Section;  // the built-in guide's section asked for ("" for its beginning)
};

class TScriptedHelp : public IHelp {
public:
    void ShowHelp(QWidget* parent, const QString& file, std::optional<int> context) override;
    void ShowBuiltInGuide(QWidget* parent) override;
    void ShowGuideSection(QWidget* parent, const QString& anchor) override;

    void FailNext(const std::string& message) { failure_ = message; }
    const std::vector<THelpCall>& Calls() const { return calls_; }

private:
    void MaybeFail();
    std::vector<THelpCall> calls_;
    std::optional<std::string> failure_;
};

class TCountingBeep : public IBeep {
public:
    void Beep() override { ++count_; }
    int Count() const { return count_; }

private:
    int count_ = 0;
};

class TSteppedClock : public IMonotonicClock {
public:
    std::int64_t NowMs() override { return now_; }
    void Step(std::int64_t ms) { now_ += ms; }

private:
    std::int64_t now_ = 1'000'000;
};

class TFixedClock : public IClock {
public:
    explicit TFixedClock(TSteppedClock* monotonic = nullptr) : monotonic_(monotonic) {}
    QDateTime Now() override { return now_; }
    // The system's clock set: no time passes.
    void Set(const QDateTime& now) { now_ = now; }
    void Jump(qint64 seconds) { now_ = now_.addSecs(seconds); }
    // Time passes: the monotonic clock goes with it.
    void Advance(qint64 seconds) {
        now_ = now_.addSecs(seconds);
        if (monotonic_) monotonic_->Step(seconds * 1000);
    }

private:
    QDateTime now_{QDate(2024, 3, 15), QTime(10, 30, 0)};
    TSteppedClock* monotonic_;
};

struct TScreenReaderAlert {
    QString Source;  // the objectName of the widget
    QString Text;    // its accessible name at the alert
};

class TScriptedScreenReader : public IScreenReader {
public:
    void Alert(QWidget* source) override;
    const std::vector<TScreenReaderAlert>& Alerts() const { return alerts_; }

private:
    std::vector<TScreenReaderAlert> alerts_;
};

class TSeededRandom : public IRandom {
public:
    explicit TSeededRandom(std::uint32_t seed = 12345) : engine_(seed) {}
    // Values returned first, in order (each taken modulo the bound asked for).
    void Push(std::uint32_t value) { values_.push_back(value); }
    std::uint32_t Next(std::uint32_t bound) override;
    const std::vector<std::uint32_t>& Bounds() const { return bounds_; }

private:
    std::mt19937 engine_;
    std::deque<std::uint32_t> values_;
    std::vector<std::uint32_t> bounds_;
};

// Keys to values, shared between runs of the application in one test.
struct TRegistryData {
    std::map<std::string, std::map<std::string, std::string>> Keys;
    bool FailOpen = false;
    bool FailClose = false;
    bool ReadOnly = false;  // the account may not change the store (a machine's)
    int Opens = 0;
    int Closes = 0;
};

class TMemoryRegistry : public IRegistry {
public:
    explicit TMemoryRegistry(std::shared_ptr<TRegistryData> data) : data_(std::move(data)) {}
    bool OpenKey(const std::string& keyPath, bool create) override;
    std::optional<std::string> ReadString(const std::string& name) override;
    void WriteString(const std::string& name, const std::string& value) override;
    bool CloseKey() override;
    bool CanWrite() override { return !data_->ReadOnly; }
    std::string Location() const override { return "/etc/kvelta/registry.ini"; }

private:
    std::shared_ptr<TRegistryData> data_;
    std::optional<std::string> key_;
    std::map<std::string, std::string> pending_;
};

struct TScriptedServices {
    TServices Services;
    TScriptedMessages* Messages = nullptr;
    TScriptedFileDialogs* Files = nullptr;
    TScriptedHelp* Help = nullptr;
    TCountingBeep* Beep = nullptr;
    TFixedClock* Clock = nullptr;
    TSteppedClock* Monotonic = nullptr;
    TScriptedScreenReader* ScreenReader = nullptr;
    TSeededRandom* Random = nullptr;
    std::shared_ptr<TRegistryData> Registry;

    // Fresh doubles; the registry store is `registry` when given (a second run
    // on the same options), else a new empty one. Regional settings: Russian.
    explicit TScriptedServices(std::shared_ptr<TRegistryData> registry = nullptr);

    // Every queued answer and file name was used.
    bool AllPresetsConsumed() const;
    // What is still queued, for a failure message.
    QString DescribePending() const;
};

}  // namespace kvelta::test
