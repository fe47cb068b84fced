#pragma once
// Exam mode: while a test runs, the tester sits inside a window that covers
// the whole screen (frameless, kept on top, a bar with the student's name and
// the time left), holds the keyboard and the pointer under X11 so the desktop's
// shortcuts (Alt+Tab, Alt+F4) reach nobody else, and comes back to the front
// when something takes the focus, noting the time of each loss. Only the
// teacher's password ends the test early; the close request, Alt+F4 and Esc
// do not.
//
// An application cannot lock a desktop by itself: see docs/exam-room.md for
// the kiosk session that leaves the student nothing else to switch to.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace kvelta {

struct TAppState;
struct TForms;
class TfrmTester;
class TExamScreen;

class TExamLock : public QObject {
    Q_OBJECT

public:
    // Puts the (hidden) tester inside the exam screen and shows that screen;
    // the tester's own exec() then shows it there.
    TExamLock(TAppState& state, TForms& forms, TfrmTester& tester);
    // Gives the tester back its own window and lets the keyboard and pointer go.
    ~TExamLock() override;

    TExamLock(const TExamLock&) = delete;
    TExamLock& operator=(const TExamLock&) = delete;

    QWidget* Screen() const;
    // The leave button, the close request, a signal to end: asks for the
    // teacher's password and, when it is right, ends the test as interrupted
    // and returns true.
    bool LeaveRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tick();
    void UpdateBar();
    void PlaceTester();
    void ApplicationStateChanged(Qt::ApplicationState state);
    void BringBack();
    // A window the test opened: its owner, or its owner's owner, is the exam screen.
    bool OwnedByExamScreen(const QWidget* widget) const;
    void Grab();
    void Release();

    TAppState& state_;
    TForms& forms_;
    TfrmTester& tester_;
    QPointer<QWidget> testerParent_;
    Qt::WindowFlags testerFlags_;
    std::unique_ptr<TExamScreen> screen_;
    QLabel* studentLabel_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QPushButton* leaveButton_ = nullptr;
    QTimer* tick_ = nullptr;
    bool active_ = false;     // the test is on screen
    bool wasActive_ = false;  // the application has had the focus since
    bool asking_ = false;     // the teacher's password is being asked
    bool grabbed_ = false;
    bool fullScreenLost_ = false;  // counted once until full screen again
};

// What the proctor is told the exam screen cannot prevent on this platform
// (`platformName` as Qt names it; `examSession` the kiosk session's mark,
// KVELTA_EXAM_SESSION); empty where the keyboard is held or a kiosk
// session leaves nothing to switch to.
QString ExamLimitsNotice(const QString& platformName, const QString& examSession);

// "окно теста теряло фокус: 10:31:05, 10:33:40" (local time, UTF-8) for the
// journal; empty when the focus was never lost.
std::string FocusLossNote(const std::vector<std::int64_t>& times);

}  // namespace kvelta
