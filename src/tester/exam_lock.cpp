#include "tester/exam_lock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

#include "platform/qt/model_text.h"
#include "settings/teacher_password_dialog.h"
#include "tester/result_window.h"
#include "tester/tester_window.h"
#include "tester/used_time.h"
#include "ui/app_state.h"
#include "ui/forms.h"

#ifdef KVELTA_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace kvelta {

// The window that covers the screen. It never closes on request: a close
// request (the window manager's, Alt+F4 when the keyboard is not held) asks
// for the teacher's password instead.
class TExamScreen : public QWidget {
public:
    explicit TExamScreen(TExamLock& lock) : lock_(lock) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        QTimer::singleShot(0, &lock_, [this] { lock_.LeaveRequested(); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Esc and the rest stop here; nothing on this window acts on keys.
        event->accept();
    }

private:
    TExamLock& lock_;
};

namespace {

constexpr int TickMs = 500;

#ifdef KVELTA_HAVE_XCB
xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
#endif

}  // namespace

QString ExamLimitsNotice(const QString& platformName, const QString& examSession) {
    if (!platformName.startsWith(QLatin1String("wayland"))) return {};
    // The Wayland kiosk session runs the program alone under cage: there is
    // nothing to switch to, and the compositor has no shortcuts of its own.
    if (examSession == QLatin1String("wayland-kiosk")) return {};
    return QStringLiteral(
        "Под Wayland программа не может удержать клавиатуру и мышь: переход к другим окнам "
        "(Alt+Tab) и сочетания клавиш рабочего стола не запрещены. Каждый уход из окна теста "
        "и из полноэкранного режима записывается с временем. Для экзамена используйте сеанс "
        "«Квелта: экзамен (Wayland, киоск)».");
}

std::string FocusLossNote(const std::vector<std::int64_t>& times) {
    if (times.empty()) return {};
    QString note = QStringLiteral("окно теста теряло фокус: ");
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (i > 0) note += QStringLiteral(", ");
        note += QDateTime::fromMSecsSinceEpoch(times[i]).toString(QStringLiteral("HH:mm:ss"));
    }
    return note.toStdString();
}

TExamLock::TExamLock(TAppState& state, TForms& forms, TfrmTester& tester)
    : state_(state), forms_(forms), tester_(tester) {
    screen_ = std::make_unique<TExamScreen>(*this);
    screen_->setObjectName(QStringLiteral("ExamScreen"));
    screen_->setWindowTitle(QStringLiteral("Тестирование"));
    screen_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Nothing else of the application takes input while the test runs.
    screen_->setWindowModality(Qt::ApplicationModal);
    screen_->setAutoFillBackground(true);

    auto* bar = new QFrame(screen_.get());
    bar->setObjectName(QStringLiteral("ExamBar"));
    bar->setFrameShape(QFrame::StyledPanel);
    studentLabel_ = new QLabel(bar);
    studentLabel_->setObjectName(QStringLiteral("ExamStudentLabel"));
    timeLabel_ = new QLabel(bar);
    timeLabel_->setObjectName(QStringLiteral("ExamTimeLabel"));
    QFont barFont = studentLabel_->font();
    barFont.setPointSizeF(barFont.pointSizeF() * 1.25);
    barFont.setBold(true);
    studentLabel_->setFont(barFont);
    timeLabel_->setFont(barFont);
    leaveButton_ = new QPushButton(QStringLiteral("Завершить досрочно..."), bar);
    leaveButton_->setObjectName(QStringLiteral("ExamLeaveButton"));
    // Reached only by the mouse: no stray key press asks for the password.
    leaveButton_->setFocusPolicy(Qt::NoFocus);
    leaveButton_->setAutoDefault(false);
    auto* barRows = new QVBoxLayout(bar);
    auto* barLayout = new QHBoxLayout;
    barRows->addLayout(barLayout);
    barLayout->addWidget(studentLabel_);
    barLayout->addStretch();
    barLayout->addWidget(timeLabel_);
    barLayout->addSpacing(24);
    barLayout->addWidget(leaveButton_);
    // Where the program cannot hold the keyboard, the proctor reads so on the
    // screen rather than trusting a lock that is not there.
    const QString limits = ExamLimitsNotice(QGuiApplication::platformName(),
                                            qEnvironmentVariable("KVELTA_EXAM_SESSION"));
    if (!limits.isEmpty()) {
        auto* notice = new QLabel(limits, bar);
        notice->setObjectName(QStringLiteral("ExamLimitsLabel"));
        notice->setWordWrap(true);
        barRows->addWidget(notice);
    }
    auto* layout = new QVBoxLayout(screen_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addStretch();
    connect(leaveButton_, &QPushButton::clicked, this, &TExamLock::LeaveRequested);

    // The tester becomes a panel of the exam screen for this test: one window
    // covers the screen, and the tester's own dialogs stay in front of it.
    testerParent_ = tester_.parentWidget();
    testerFlags_ = tester_.windowFlags();
    tester_.setParent(screen_.get(), Qt::Widget);
    tester_.installEventFilter(this);
    qApp->installEventFilter(this);

    tick_ = new QTimer(this);
    tick_->setInterval(TickMs);
    connect(tick_, &QTimer::timeout, this, &TExamLock::Tick);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &TExamLock::ApplicationStateChanged);

    QScreen* where = testerParent_ && testerParent_->screen() ? testerParent_->screen()
                                                              : QGuiApplication::primaryScreen();
    // Without a window manager (the kiosk session) nobody makes the window
    // full screen but the window itself.
    if (where) screen_->setGeometry(where->geometry());
    state_.Test.FocusLostAt.clear();
    active_ = true;
    // The login had the focus a moment ago: a loss from now on counts.
    wasActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    UpdateBar();
    screen_->showFullScreen();
    screen_->raise();
    screen_->activateWindow();
    Grab();
    tick_->start();
}

TExamLock::~TExamLock() {
    active_ = false;
    tick_->stop();
    Release();
    qApp->removeEventFilter(this);
    tester_.removeEventFilter(this);
    tester_.hide();
    tester_.setParent(testerParent_, testerFlags_);
    screen_.reset();
}

QWidget* TExamLock::Screen() const { return screen_.get(); }

void TExamLock::UpdateBar() {
    QString name;
    if (forms_.frmResult && forms_.frmResult->FIOEdit) name = forms_.frmResult->FIOEdit->text();
    studentLabel_->setText(name);
    const TOptions& options = state_.ProgramOptions;
    // As the tester shows it: the time the test has used, not the clock's; a
    // limit of no minutes is none.
    const std::optional<std::int64_t> limit = TimeLimitMs(options.TimeCount);
    if (options.UseTime && limit) {
        const std::int64_t used = state_.Test.Used.Ms(state_.Services.Monotonic->NowMs());
        timeLabel_->setText(QStringLiteral("Осталось ") +
                            QString::fromStdString(MinutesSeconds(*limit - used)));
    } else {
        timeLabel_->setText(QStringLiteral("Время не ограничено"));
    }
}

void TExamLock::PlaceTester() {
    if (!active_) return;
    const QWidget* bar = studentLabel_->parentWidget();
    const int top = bar->geometry().bottom() + 1;
    const QRect area(0, top, screen_->width(), std::max(0, screen_->height() - top));
    QRect wanted(QPoint(0, 0), tester_.size());
    wanted.moveCenter(area.center());
    if (wanted.top() < top) wanted.moveTop(top);
    if (wanted.left() < 0) wanted.moveLeft(0);
    if (tester_.pos() != wanted.topLeft()) tester_.move(wanted.topLeft());
}

bool TExamLock::OwnedByExamScreen(const QWidget* widget) const {
    const QWindow* exam = screen_->windowHandle();
    const QWindow* owner =
        widget->windowHandle() ? widget->windowHandle()->transientParent() : nullptr;
    while (owner && owner != exam) owner = owner->transientParent();
    return exam && owner == exam;
}

bool TExamLock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &tester_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Resize:
            case QEvent::Move:
                // After the tester's own handlers (which centre it on the screen).
                QTimer::singleShot(0, this, [this] { PlaceTester(); });
                break;
            case QEvent::Hide:
                // The test is over (answered, timed out or interrupted): what
                // follows (the results window) is no longer held.
                if (active_) {
                    active_ = false;
                    tick_->stop();
                    Release();
                    screen_->hide();
                }
                break;
            default:
                break;
        }
        return false;
    }
    if (active_ && watched == screen_.get() && event->type() == QEvent::WindowStateChange) {
        // Left full screen (a compositor's or window manager's doing, under
        // Wayland nothing stops it): counted as the focus is, and undone.
        const bool full = screen_->windowState() & Qt::WindowFullScreen;
        if (!full && !fullScreenLost_) {
            fullScreenLost_ = true;
            tester_.FocusLost(state_.Services.Clock->Now().toMSecsSinceEpoch());
            QTimer::singleShot(0, this, [this] {
                if (active_) screen_->showFullScreen();
                BringBack();
            });
        }
        if (full) fullScreenLost_ = false;
        return false;
    }
    if (active_ && event->type() == QEvent::Show) {
        // A window opened during the test (a message, the picture viewer, a
        // hint) stands in front of the exam screen, not hidden behind it:
        // whatever it belonged to, it now belongs to the exam screen.
        auto* widget = qobject_cast<QWidget*>(watched);
        QWindow* exam = screen_->windowHandle();
        if (widget && widget->isWindow() && widget != screen_.get() && widget->windowHandle() &&
            exam) {
            QWindow* owner = widget->windowHandle()->transientParent();
            while (owner && owner != exam) owner = owner->transientParent();
            if (!owner) widget->windowHandle()->setTransientParent(exam);
        }
    }
    return false;
}

void TExamLock::Tick() {
    if (!active_) return;
    UpdateBar();
    // Qt's own menus take the keyboard and pointer while open and let them go
    // when they close; take them back then.
    if (!QApplication::activePopupWidget()) Grab();
    ApplicationStateChanged(QGuiApplication::applicationState());
    if (active_ && QGuiApplication::applicationState() != Qt::ApplicationActive) BringBack();
}

void TExamLock::ApplicationStateChanged(Qt::ApplicationState applicationState) {
    if (!active_) return;
    if (applicationState == Qt::ApplicationActive) {
        wasActive_ = true;
        return;
    }
    // A loss counts once, until the focus has come back; every loss counts,
    // also while a message or the teacher's password is open.
    if (!wasActive_) return;
    wasActive_ = false;
    tester_.FocusLost(state_.Services.Clock->Now().toMSecsSinceEpoch());
    QTimer::singleShot(0, this, [this] { BringBack(); });
}

void TExamLock::BringBack() {
    if (!active_) return;
    screen_->raise();
    // Raising the exam screen alone would bury the windows the test opened
    // (a hint, a picture, a message): where no window manager keeps them
    // above their owner (the kiosk session), they go back in front of it.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != screen_.get() && widget->isVisible() && OwnedByExamScreen(widget))
            widget->raise();
    QWidget* front = QApplication::activeModalWidget();
    if (!front || !front->isVisible()) front = screen_.get();
    front->raise();
    front->activateWindow();
#ifdef KVELTA_HAVE_XCB
    // A window manager may refuse an application's own request for the
    // focus; while the keyboard is held the focus is set directly.
    if (xcb_connection_t* connection = X11Connection(); connection && grabbed_) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT,
                            static_cast<xcb_window_t>(front->winId()), XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
#endif
}

bool TExamLock::LeaveRequested() {
    if (!active_ || asking_) return false;
    asking_ = true;
    const bool right = AskTeacherPassword(state_, screen_.get());
    asking_ = false;
    if (!right || !active_) return false;
    tester_.InterruptTest();
    return true;
}

void TExamLock::Grab() {
#ifdef KVELTA_HAVE_XCB
    xcb_connection_t* connection = X11Connection();
    if (!connection || !screen_->isVisible()) return;
    const auto window = static_cast<xcb_window_t>(screen_->winId());
    // owner_events: our own windows (messages, the password question) get
    // their keys and clicks as usual; nobody else gets any.
    const xcb_grab_keyboard_cookie_t keyboard = xcb_grab_keyboard(
        connection, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const xcb_grab_pointer_cookie_t pointer = xcb_grab_pointer(
        connection, 1, window,
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, window, XCB_NONE, XCB_CURRENT_TIME);
    xcb_grab_keyboard_reply_t* keyboardReply =
        xcb_grab_keyboard_reply(connection, keyboard, nullptr);
    xcb_grab_pointer_reply_t* pointerReply = xcb_grab_pointer_reply(connection, pointer, nullptr);
    grabbed_ = keyboardReply && keyboardReply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(keyboardReply);
    std::free(pointerReply);
#endif
}

void TExamLock::Release() {
#ifdef KVELTA_HAVE_XCB
    if (xcb_connection_t* connection = X11Connection()) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
#endif
    grabbed_ = false;
}

}  // namespace kvelta
