#include "tester/tester_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

#include "platform/number_text.h"
#include "platform/qt/help_files.h"
#include "platform/qt/model_text.h"
#include "service/question_form.h"
#include "tester/answer_review.h"
#include "tester/answer_widgets.h"
#include "tester/attempt_draw.h"
#include "tester/exam_lock.h"
#include "tester/finish_dialog.h"
#include "tester/grade.h"
#include "tester/log_line.h"
#include "tester/login_window.h"
#include "tester/picture_viewer.h"
#include "tester/question_order.h"
#include "tester/question_strip.h"
#include "tester/result_window.h"
#include "tester/test_options.h"
#include "tester/used_time.h"
#include "ui/app_state.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/main_commands.h"

namespace kvelta {

namespace {

constexpr int DesignedWidth = 690;
constexpr int DesignedHeight = 453;
constexpr int ButtonTop = 416;
constexpr int GroupBoxHeight = 315;
// The page above the buttons as designed: the group box ends at 405.
constexpr int DesignedPageHeight = ButtonTop;
constexpr int MemoTop = 40;
constexpr int MemoHeight = 57;
constexpr int GroupBoxTop = 90;
// Ctrl+Plus and Ctrl+Minus step the type size within these bounds.
constexpr double ScaleStep = 0.25;
constexpr double LargestScale = 2.0;

const QString HintCaption = QStringLiteral("Подсказка (ответ на этот вопрос не будет засчитан)");

QFont DesignedFont(double scale) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(static_cast<int>(16 * scale + 0.5));
    return font;
}

QFont ScaledFont(double scale) {
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else
        font.setPixelSize(static_cast<int>(font.pixelSize() * scale + 0.5));
    return font;
}

std::tm LocalTime(const QDateTime& when) {
    const QDate date = when.date();
    const QTime time = when.time();
    std::tm result{};
    result.tm_year = date.year() - 1900;
    result.tm_mon = date.month() - 1;
    result.tm_mday = date.day();
    result.tm_wday = date.dayOfWeek() % 7;
    result.tm_yday = date.dayOfYear() - 1;
    result.tm_hour = time.hour();
    result.tm_min = time.minute();
    result.tm_sec = time.second();
    result.tm_isdst = -1;
    return result;
}

// A hint file is named relative to the package's directory. It is always
// joined to that directory, so an absolute name or a web address in a package
// still names a local file there (which the help viewer then reports missing).
QString HintFileName(const QString& startDir, const std::string& helpFile) {
    // A name that climbs out of the package's folder is then reported missing.
    return HelpFileInFolder(startDir, FromModel(helpFile));
}

// The grade by the package's scale (UTF-8); without one exactly by `fixed`.
QString GradeOfTest(const TAppState& state, const TThresholds& fixed) {
    const TTestState& test = state.Test;
    TGradeInput input{test.RightCount, 0, test.TotalScore, 0};
    std::optional<TGradeScale> scale;
    if (state.CurrentPacket) {
        const TPacketInfo& packet = *state.CurrentPacket;
        // A test that draws its questions is graded over the ones it asked.
        input.Questions = AskedCount(test, packet);
        for (const std::int32_t index : AskedPool(test.Drawn, packet.Number))
            input.MaxScore += static_cast<double>(packet.Questions[index].Weight);
        scale = packet.Settings.Scale;
    }
    return QString::fromStdString(GradeByScale(scale, input, fixed));
}

// The teacher's scale in words, "" for the program's own.
std::string ScaleOfTest(const TAppState& state) {
    return state.CurrentPacket ? ScaleDescription(state.CurrentPacket->Settings.Scale)
                               : std::string();
}

}  // namespace

TfrmTester::TfrmTester(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmTester"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Тестирование"));
    setFixedSize(DesignedWidth, DesignedHeight);

    QuestionArea = new QScrollArea(this);
    QuestionArea->setObjectName(QStringLiteral("QuestionArea"));
    QuestionArea->setFrameShape(QFrame::NoFrame);
    QuestionArea->setFocusPolicy(Qt::NoFocus);
    QuestionArea->setWidgetResizable(false);
    QuestionPage = new QWidget;
    QuestionPage->setObjectName(QStringLiteral("QuestionPage"));
    QuestionArea->setWidget(QuestionPage);
    QuestionArea->setGeometry(0, 0, DesignedWidth, DesignedPageHeight);
    QuestionPage->resize(DesignedWidth, DesignedPageHeight);

    QuestNumberLabel = new QLabel(QStringLiteral("Вопрос №1"), QuestionPage);
    QuestNumberLabel->setObjectName(QStringLiteral("QuestNumberLabel"));
    QuestNumberLabel->setFont(DesignedFont(1.0));
    QuestNumberLabel->move(8, 16);
    QuestNumberLabel->adjustSize();

    QuestionMemo = new QPlainTextEdit(QuestionPage);
    QuestionMemo->setObjectName(QStringLiteral("QuestionMemo"));
    // Read-only text still reads to a screen reader as a field: named, it says what it holds.
    QuestionMemo->setAccessibleName(QStringLiteral("Текст вопроса"));
    QuestionMemo->setFont(DesignedFont(1.0));
    QuestionMemo->setReadOnly(true);
    QuestionMemo->setFrameShape(QFrame::NoFrame);
    QuestionMemo->setBackgroundRole(QPalette::Window);
    QuestionMemo->viewport()->setBackgroundRole(QPalette::Window);
    QuestionMemo->setFocusPolicy(Qt::NoFocus);
    // The whole question is shown: the memo grows instead of scrolling.
    QuestionMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QuestionMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuestionMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuestionMemo->setGeometry(16, MemoTop, 665, MemoHeight);

    TimeLeftLabel = new QLabel(this);
    TimeLeftLabel->setObjectName(QStringLiteral("TimeLeftLabel"));
    TimeLeftLabel->hide();

    nextButton_ = new TNextButton(QStringLiteral("Далее"), this);
    NextButton = nextButton_;
    NextButton->setObjectName(QStringLiteral("NextButton"));
    NextButton->setGeometry(312, ButtonTop, 75, 25);
    // The cost of the hint is said on the button itself, before it is pressed.
    HelpButton = new QPushButton(HintCaption, this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setAccessibleName(HintCaption);
    HelpButton->setGeometry(608, ButtonTop, 75, 25);
    // Enter while typing an answer must not send it off half-typed.
    NextButton->setAutoDefault(false);
    HelpButton->setAutoDefault(false);

    connect(NextButton, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { NextButtonClick(); }); });

    // The free flow's controls; the forward-only flow never shows them.
    QuestionStrip = new TQuestionStrip(this);
    backButton_ = new TNextButton(QStringLiteral("Назад"), this);
    BackButton = backButton_;
    BackButton->setObjectName(QStringLiteral("BackButton"));
    BackButton->setAutoDefault(false);
    BackButton->setToolTip(QStringLiteral("Предыдущий вопрос (Alt+Влево)"));
    FlagCheckBox = new QCheckBox(QStringLiteral("Вернуться позже"), this);
    FlagCheckBox->setObjectName(QStringLiteral("FlagCheckBox"));
    FlagCheckBox->setToolTip(
        QStringLiteral("Отметить вопрос, чтобы вернуться к нему до конца теста"));
    FinishTestButton = new QPushButton(QStringLiteral("Завершить тест"), this);
    FinishTestButton->setObjectName(QStringLiteral("FinishTestButton"));
    FinishTestButton->setAutoDefault(false);
    for (QWidget* control :
         {static_cast<QWidget*>(QuestionStrip), static_cast<QWidget*>(BackButton),
          static_cast<QWidget*>(FlagCheckBox), static_cast<QWidget*>(FinishTestButton)})
        control->hide();
    connect(BackButton, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { BackButtonClick(); }); });
    connect(FinishTestButton, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { FinishTestButtonClick(); }); });
    connect(FlagCheckBox, &QCheckBox::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { FlagCheckBoxClick(); }); });
    connect(QuestionStrip, &TQuestionStrip::Chosen, this, [this](std::int32_t position) {
        RunCommand(state_.Services, this, [this, position] { GoToPosition(position); });
    });
    // Alt+Left / Alt+Right move back and on; held down they move once.
    const auto step = [this](QKeySequence key, bool forward) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, [this, forward] {
            if (!free_) return;
            RunCommand(state_.Services, this, [this, forward] {
                if (forward)
                    NextButtonClick();
                else
                    BackButtonClick();
            });
        });
    };
    step(QKeySequence(Qt::ALT | Qt::Key_Left), false);
    step(QKeySequence(Qt::ALT | Qt::Key_Right), true);
    connect(HelpButton, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { HelpButtonClick(); }); });

    // Larger type for a student who sees poorly; the keypad's plus and the
    // "=" key that carries "+" on most keyboards do the same.
    // One shortcut per direction: two for the same keys would be ambiguous.
    const auto zoom = [this](QKeySequence::StandardKey standard, QList<QKeySequence> more,
                             double step) {
        QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
        for (const QKeySequence& key : more)
            if (!keys.contains(key)) keys.append(key);
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        connect(shortcut, &QShortcut::activated, this,
                [this, step] { SetTextScale(scale_ + step); });
    };
    zoom(QKeySequence::ZoomIn,
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
         ScaleStep);
    zoom(QKeySequence::ZoomOut, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, -ScaleStep);

    StoreNoticeLabel = new QLabel(this);
    StoreNoticeLabel->setObjectName(QStringLiteral("StoreNoticeLabel"));
    StoreNoticeLabel->setWordWrap(true);
    StoreNoticeLabel->hide();
    recording_ = std::make_unique<TTestRecording>(state_);

    AnswerControls.assign(6, nullptr);
    FitWindow(DesignedPageHeight);
    hide();
}

void TfrmTester::ShowStoreNotice() {
    const QString notice = recording_->TakeNotice();
    if (notice.isEmpty()) return;
    StoreNoticeLabel->setText(notice);
    StoreNoticeLabel->show();
}

int TfrmTester::S(int designed) const { return static_cast<int>(designed * scale_ + 0.5); }

void TfrmTester::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FocusFirstAnswerControl();
}

void TfrmTester::closeEvent(QCloseEvent* event) {
    if (!isVisible()) {
        QDialog::closeEvent(event);
        return;
    }
    if (askingToClose_) {
        event->ignore();
        return;
    }
    // The close box or Alt+F4 would throw the answers away: asked first. The
    // timer goes on meanwhile; a limit reached during the question ends the
    // test once the student has answered "Нет".
    askingToClose_ = true;
    const TModalResult answer = state_.Services.Messages->Show(
        this, QStringLiteral("Квелта - Внимание!"),
        QStringLiteral("Прервать тестирование? Ответы не будут учтены."), TMsgIcon::Question,
        mbYes | mbNo);
    askingToClose_ = false;
    if (answer == TModalResult::Yes) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    if (endPending_) {
        endPending_ = false;
        QTimer::singleShot(
            0, this, [this] { RunCommand(state_.Services, this, [this] { EndOnTimeLimit(); }); });
    }
}

bool TfrmTester::eventFilter(QObject* watched, QEvent* event) {
    // Enter in an answer field goes on to the next field, and from the last
    // one to "Далее", which it does not press.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            auto* widget = qobject_cast<QWidget*>(watched);
            qsizetype at = answerFields_.indexOf(widget);
            // A letter of a row of letters stands for its row.
            if (at < 0 && widget && widget->parentWidget())
                at = answerFields_.indexOf(widget->parentWidget());
            if (at >= 0) {
                // Held down, Enter moves once: its repeats would carry it on
                // to "Далее" and there into the next question.
                if (key->isAutoRepeat()) return true;
                QWidget* next = NextButton;
                if (at + 1 < answerFields_.size() && answerFields_[at + 1])
                    next = answerFields_[at + 1];
                next->setFocus(Qt::TabFocusReason);
                QuestionArea->ensureWidgetVisible(next->focusProxy() ? next->focusProxy() : next);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTester::keyPressEvent(QKeyEvent* event) {
    // Escape would abandon the test with one key press.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // The page scrolls by keyboard wherever the focus is (the buttons stand
    // outside it).
    if (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp) {
        event->accept();
        QuestionArea->verticalScrollBar()->triggerAction(event->key() == Qt::Key_PageDown
                                                             ? QAbstractSlider::SliderPageStepAdd
                                                             : QAbstractSlider::SliderPageStepSub);
        return;
    }
    // A button reached on purpose takes Enter as well as Space, once per
    // press: Enter held down must not answer the questions that follow.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        const bool ours =
            button && (button == NextButton || button == HelpButton || button == BackButton ||
                       button == FinishTestButton || QuestionStrip->isAncestorOf(button));
        if (ours) {
            event->accept();
            if (button->isEnabled() && !event->isAutoRepeat()) button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TfrmTester::done(int result) {
    StopTimer();
    // Closed before the end: the attempt is kept as interrupted. After either
    // end this does nothing.
    if (recording_) recording_->Abandoned();
    QDialog::done(result);
}

void TfrmTester::StopTimer() {
    if (forms_.frmMain) forms_.frmMain->SetTimer1Enabled(false);
}

void TfrmTester::BeginTest() {
    TTestState& test = state_.Test;
    // Everything the test reads of the options from here on reads this copy.
    test.Options = EffectiveTestOptions(
        state_.ProgramOptions, MachinePolicy(!state_.Services.Registry->CanWrite()),
        state_.CurrentPacket ? state_.CurrentPacket->Settings : TTestSettings{});
    test.RightCount = 0;
    test.TotalScore = 0;
    test.Score = TScoreSum{};
    test.Judged.clear();
    test.Given.clear();
    test.Drawn.clear();
    test.TestQuestionIndex = 0;
    test.HintUsed = false;
    viewerOpen_ = false;
    endPending_ = false;

    const std::int32_t number = state_.CurrentPacket ? state_.CurrentPacket->Number : 0;
    if (state_.Test.Options.QuestionMode != 0) {
        test.TestQuestionIndex = FirstRandomQuestion(*state_.Services.Random, number);
        state_.AskedQuestions.assign(1, test.TestQuestionIndex);
    }
    // In the free flow the pupil sees every question from the start, so the
    // whole order is drawn now, by the same rule as one at a time.
    free_ = state_.Test.Options.Navigation == 0 && number > 0;
    std::vector<std::int32_t> order;
    if (free_) {
        if (state_.Test.Options.QuestionMode != 0) {
            order.push_back(test.TestQuestionIndex);
            while (static_cast<std::int32_t>(order.size()) < number) {
                order.push_back(PickRandomQuestion());
                state_.AskedQuestions.push_back(order.back());
            }
        } else {
            for (std::int32_t i = 0; i < number; ++i) order.push_back(i);
        }
    }
    sheet_.Start(order);
    QuestionStrip->Build(free_ ? number : 0);
    for (QWidget* control :
         {static_cast<QWidget*>(QuestionStrip), static_cast<QWidget*>(BackButton),
          static_cast<QWidget*>(FlagCheckBox), static_cast<QWidget*>(FinishTestButton)})
        control->setVisible(free_);
    recording_->SetFreeOrder(order);
    // Whatever an abandoned test left on the window goes first.
    ClearQuestionControls();
    StoreNoticeLabel->hide();
    test.StartedAt = state_.Services.Clock->Now().toMSecsSinceEpoch();
    test.Used = TUsedTime{};
    // A test the program lost in a crash may go on where it stood, with the
    // time it had used.
    const TfrmLogin& login = *forms_.frmLogin;
    const bool resumed =
        recording_->Start(parentWidget(), login.NameEdit->text(), login.LastNameEdit->text());
    const std::string token = recording_->AttemptToken();
    test.Seed = token.empty() ? NewAttemptSeed() : AttemptSeed(token);
    // The questions drawn for this pupil follow the seed, so the order chosen
    // above over the whole package is chosen again over them; a continued
    // attempt has its own list, of the same draw.
    test.Drawn = state_.CurrentPacket ? DrawnQuestions(*state_.CurrentPacket, test.Seed)
                                      : std::vector<std::int32_t>{};
    const std::vector<std::int32_t> pool = AskedPool(test.Drawn, number);
    if (!test.Drawn.empty()) {
        if (!resumed) {
            const bool random = state_.Test.Options.QuestionMode != 0;
            const auto count = static_cast<std::int32_t>(pool.size());
            test.TestQuestionIndex =
                pool[random ? FirstRandomQuestion(*state_.Services.Random, count) : 0];
            if (random) state_.AskedQuestions.assign(1, test.TestQuestionIndex);
            order.clear();
            if (free_ && random) {
                order.push_back(test.TestQuestionIndex);
                while (static_cast<std::int32_t>(order.size()) < count) {
                    order.push_back(PickRandomQuestion());
                    state_.AskedQuestions.push_back(order.back());
                }
            } else if (free_) {
                order = pool;
            }
            sheet_.Start(order);
            recording_->Redrawn(free_ ? order : std::vector<std::int32_t>{test.TestQuestionIndex});
        }
        QuestionStrip->Build(free_ ? static_cast<std::int32_t>(pool.size()) : 0);
    }
    if (free_) {
        if (resumed) {
            // The attempt's own order and answers, the first question without
            // an answer shown (flags are not kept: the pupil sets them anew).
            std::vector<std::int32_t> kept;
            for (const std::int32_t index : recording_->Asked())
                if (std::find(pool.begin(), pool.end(), index) != pool.end() &&
                    std::find(kept.begin(), kept.end(), index) == kept.end())
                    kept.push_back(index);
            for (const std::int32_t i : pool)
                if (std::find(kept.begin(), kept.end(), i) == kept.end()) kept.push_back(i);
            sheet_.Start(kept);
            recording_->SetFreeOrder(kept);
            const TPacketInfo& packet = *state_.CurrentPacket;
            for (const TResumedAnswer& answer : recording_->Resumed()) {
                const std::int32_t position = sheet_.PositionOf(answer.Question);
                if (position < 0) continue;
                sheet_.SetAnswer(position, service::AnswerFromStored(
                                               packet.Questions[answer.Question], answer.Text));
                if (answer.HintUsed) sheet_.SetHintUsed(position);
            }
            if (test.HintUsed) sheet_.SetHintUsed(sheet_.PositionOf(test.TestQuestionIndex));
            const std::vector<std::int32_t> open = sheet_.Unanswered();
            sheet_.GoTo(open.empty() ? 0 : open.front() - 1);
        }
        test.TestQuestionIndex = sheet_.QuestionAt(sheet_.Position());
        test.HintUsed = sheet_.Current().HintUsed;
    }
    // Counted from here: the question whether to go on is not the test's time.
    if (!resumed) test.Used.Start(state_.Services.Monotonic->NowMs());
    ShowStoreNotice();
    // A picture that cannot be read ends the start here, before the window opens.
    if (number > 0) ShowQuestion(test.TestQuestionIndex);

    state_.ElapsedMinutes = static_cast<std::int32_t>(TimeUsedMs() / 60'000);
    lastMinuteTold_ = false;
    if (state_.Test.Options.UseTime) {
        if (forms_.frmMain) forms_.frmMain->SetTimer1Enabled(true);
    } else {
        StopTimer();
    }
    ShowTimeLeft();
    test.FocusLostAt.clear();
    // Exam mode holds the screen, keyboard and pointer for as long as the test runs.
    std::unique_ptr<TExamLock> lock;
    if (state_.ProgramOptions.ExamMode) lock = std::make_unique<TExamLock>(state_, forms_, *this);
    examLock_ = lock.get();
    exec();
    examLock_ = nullptr;
}

void TfrmTester::ShowQuestion(std::int32_t index) {
    BuildQuestion(index);
    if (free_) {
        const TQuestProperties& question = state_.CurrentPacket->Questions[index];
        const std::vector<std::int32_t> order = ShownOrder(index);
        PutStudentAnswer(ShownQuestion(question, order), AnswerControls, *QuestionPage,
                         ToShownNumbering(question, sheet_.Current().Answer, order));
        UpdateNavigation();
        backButton_->Arm();
        QuestionStrip->Arm();
    }
    nextButton_->Arm();
    QuestionArea->verticalScrollBar()->setValue(0);
    QuestionArea->horizontalScrollBar()->setValue(0);
    FocusFirstAnswerControl();
}

void TfrmTester::BuildQuestion(std::int32_t index) {
    const TPacketInfo& packet = *state_.CurrentPacket;
    const TQuestProperties& question = packet.Questions[index];
    // The student's own count, in random order too: the package's numbers
    // would read as questions skipped.
    const QString number = QString::number(ShownCount(index));

    QuestNumberLabel->setFont(DesignedFont(scale_));
    QuestNumberLabel->setText(QStringLiteral("Вопрос ") + number + QStringLiteral(" из ") +
                              QString::number(AskedCount(state_.Test, packet)));
    QuestNumberLabel->move(S(8), S(16));
    QuestNumberLabel->adjustSize();
    setWindowTitle(QStringLiteral("Тестирование - ") + FromModel(packet.Title) +
                   QStringLiteral(" - ") + number);

    // The memo grows to the whole question; a question longer than its
    // designed two lines pushes the answers down instead of hiding under them.
    const QString text = FromModel(question.Question);
    QuestionMemo->setFont(DesignedFont(scale_));
    QuestionMemo->setPlainText(text);
    const int margin = static_cast<int>(std::ceil(QuestionMemo->document()->documentMargin()));
    const int memoWidth = S(665);
    const int needed =
        WrappedTextHeight(QuestionMemo->font(), text, memoWidth - 2 * margin) + 2 * margin + 2;
    QuestionMemo->setGeometry(S(16), S(MemoTop), memoWidth, std::max(S(MemoHeight), needed));
    const int shift = std::max(0, S(MemoTop) + needed + S(4) - S(GroupBoxTop));

    auto* groupBox = new TAnswerGroupBox(QStringLiteral("Варианты ответов"), QuestionPage);
    groupBox->setObjectName(QStringLiteral("AnswerGroupBox"));
    groupBox->setFont(AnswerFont(12, scale_));
    groupBox->setGeometry(S(8), S(GroupBoxTop) + shift, S(675), S(GroupBoxHeight));
    groupBox->show();

    TQuestionCanvas canvas;
    canvas.Window = QuestionPage;
    canvas.GroupBox = groupBox;
    canvas.AnswerControls = &AnswerControls;
    canvas.Scale = scale_;
    canvas.Shift = shift;
    canvas.OnImageDoubleClick = [this](const QPixmap& picture) {
        RunCommand(state_.Services, this, [this, &picture] { AnswerImageDblClick(picture); });
    };
    // A screen reader says the question with the control the keyboard starts
    // on, also when a picture that cannot be read ends the building early.
    const auto describeFirst = [&] {
        firstControl_ = canvas.FirstControl;
        if (firstControl_) firstControl_->setAccessibleDescription(text);
    };
    try {
        if (TControlFactory factory = FactoryFor(question.Type))
            factory(ShownQuestion(question, ShownOrder(index)), canvas);
    } catch (...) {
        describeFirst();
        throw;
    }
    describeFirst();
    UpdateHelpButton(question);

    groupBox->resize(groupBox->width(), std::max(S(GroupBoxHeight), canvas.GroupHeight));
    FitWindow(groupBox->geometry().bottom() + 1 + S(ButtonTop - GroupBoxTop - GroupBoxHeight));

    // The keyboard goes through the answers first, then to the buttons.
    answerFields_.clear();
    QWidget* last = nullptr;
    for (QWidget* child : QuestionPage->findChildren<QWidget*>()) {
        // A drop-down's list is a window of its own.
        if (child->window() != this) continue;
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
            qobject_cast<QListWidget*>(child) || qobject_cast<TLetterChoices*>(child)) {
            answerFields_.append(child);
            child->installEventFilter(this);
        } else if (qobject_cast<TLetterChoices*>(child->parentWidget())) {
            child->installEventFilter(this);
        }
        if (child->focusPolicy() & Qt::TabFocus) {
            if (last) QWidget::setTabOrder(last, child);
            last = child;
        }
    }
    if (free_) {
        if (last) QWidget::setTabOrder(last, BackButton);
        QWidget::setTabOrder(BackButton, NextButton);
        QWidget::setTabOrder(NextButton, HelpButton);
        QWidget::setTabOrder(HelpButton, FlagCheckBox);
        QWidget::setTabOrder(FlagCheckBox, FinishTestButton);
        return;
    }
    if (last) QWidget::setTabOrder(last, NextButton);
    QWidget::setTabOrder(NextButton, HelpButton);
}

void TfrmTester::FitWindow(int pageHeight) {
    const int pageWidth = S(DesignedWidth);
    QuestionPage->resize(pageWidth, pageHeight);

    // Within the screen, the title bar and frame included; beyond that the
    // page scrolls (the keyboard scrolls it with the focus, or by pages).
    QRect available(0, 0, 1 << 15, 1 << 15);
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        available = screen->availableGeometry();
    // The frame is known once the window is up; before that the main
    // window's frame stands for it.
    QMargins frame;
    if (isVisible() && windowHandle()) frame = windowHandle()->frameMargins();
    if (frame.isNull() && MainWidget(forms_) && MainWidget(forms_)->windowHandle())
        frame = MainWidget(forms_)->windowHandle()->frameMargins();
    const int maxWidth = available.width() - frame.left() - frame.right();
    const int maxHeight = available.height() - frame.top() - frame.bottom();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);

    // The hint's caption says its price, so it takes the room right of
    // "Далее", on two lines when one does not fit; the row grows with it.
    const QFont buttonFont = ScaledFont(scale_);
    const QFontMetrics metrics(buttonFont);
    const int rowWidth = std::min(pageWidth, maxWidth);
    const int nextLeft = rowWidth / 2 - S(345 - 312);
    const int hintRoom = std::max(S(75), rowWidth - S(8) - (nextLeft + S(75) + S(16)));
    const int padding = 2 * style()->pixelMetric(QStyle::PM_ButtonMargin) + S(8);
    // Words wrapped to the room, as many lines as that takes. Measured once
    // per text size and room: measuring the words was a good part of each
    // question's change.
    if (hintFit_.Scale != scale_ || hintFit_.Room != hintRoom || hintFit_.Padding != padding) {
        QStringList hintLines;
        int hintTextWidth = 0;
        for (const QString& word : HintCaption.split(u' ')) {
            const QString longer = hintLines.isEmpty() ? word : hintLines.back() + u' ' + word;
            if (!hintLines.isEmpty() && metrics.horizontalAdvance(longer) + padding <= hintRoom)
                hintLines.back() = longer;
            else
                hintLines.append(word);
            hintTextWidth = std::max(hintTextWidth, metrics.horizontalAdvance(hintLines.back()));
        }
        hintFit_.Scale = scale_;
        hintFit_.Room = hintRoom;
        hintFit_.Padding = padding;
        hintFit_.Text = hintLines.join(u'\n');
        hintFit_.Width = std::min(hintRoom, hintTextWidth + padding);
        hintFit_.Height =
            std::max(S(25), static_cast<int>(hintLines.size()) * metrics.lineSpacing() + S(10));
    }
    const QString& hintText = hintFit_.Text;
    const int hintWidth = hintFit_.Width;
    const int hintHeight = hintFit_.Height;
    const int rowHeight = std::max(S(DesignedHeight - ButtonTop), hintHeight + S(12));
    // A notice of the results store, when there is one, reads across the
    // window just above the buttons.
    StoreNoticeLabel->setFont(ScaledFont(scale_ * 0.8));
    const int noticeHeight = StoreNoticeLabel->isHidden()
                                 ? 0
                                 : StoreNoticeLabel->heightForWidth(rowWidth - S(16)) + S(6);
    const int buttonsHeight = rowHeight + noticeHeight;
    // The free flow's row of question numbers and its two controls, on top.
    const int navHeight = free_ ? S(30) + scrollBar : 0;

    int height = std::min(pageHeight + buttonsHeight + navHeight, maxHeight);
    const bool scrollsDown = pageHeight + buttonsHeight + navHeight > maxHeight;
    int width = std::min(pageWidth + (scrollsDown ? scrollBar : 0), maxWidth);
    if (width < pageWidth + (scrollsDown ? scrollBar : 0))
        height = std::min(height + scrollBar, maxHeight);  // room for the sideways bar
    setFixedSize(width, height);
    QuestionArea->setGeometry(0, navHeight, width, height - buttonsHeight - navHeight);

    NextButton->setFont(buttonFont);
    HelpButton->setFont(buttonFont);
    TimeLeftLabel->setFont(buttonFont);
    const int buttonsTop = height - rowHeight;
    const int nextTop = buttonsTop + (hintHeight - S(25)) / 2;
    // "Далее" centred as designed, the hint at the right edge, the time left
    // at the left.
    NextButton->setGeometry(width / 2 - S(345 - 312), nextTop, S(75), S(25));
    HelpButton->setText(hintText);
    HelpButton->setGeometry(width - S(8) - hintWidth, buttonsTop, hintWidth, hintHeight);
    TimeLeftLabel->setGeometry(S(8), nextTop, std::max(0, NextButton->x() - S(16)), S(25));
    if (free_) {
        BackButton->setFont(buttonFont);
        FlagCheckBox->setFont(buttonFont);
        FinishTestButton->setFont(buttonFont);
        BackButton->setGeometry(NextButton->x() - S(8) - S(75), nextTop, S(75), S(25));
        TimeLeftLabel->resize(std::max(0, BackButton->x() - S(16)), S(25));
        const int finishWidth =
            metrics.horizontalAdvance(FinishTestButton->text()) + padding + S(8);
        FinishTestButton->setGeometry(width - S(8) - finishWidth, S(3), finishWidth, S(25));
        const int flagWidth = FlagCheckBox->sizeHint().width();
        FlagCheckBox->setGeometry(FinishTestButton->x() - S(12) - flagWidth, S(3), flagWidth,
                                  S(25));
        QuestionStrip->setFont(buttonFont);
        QuestionStrip->setGeometry(S(8), S(2), std::max(0, FlagCheckBox->x() - S(20)),
                                   navHeight - S(2));
    }
    StoreNoticeLabel->setGeometry(S(8), height - buttonsHeight + S(2), width - S(16),
                                  std::max(0, noticeHeight - S(4)));

    // A window grown past the screen's edge comes back onto it.
    if (isVisible() && !available.contains(frameGeometry())) {
        QRect moved = frameGeometry();
        moved.moveCenter(available.center());
        move(moved.topLeft());
    }
}

void TfrmTester::FocusFirstAnswerControl() {
    // The chosen option, else the question's first answer control: a key
    // typed before a click lands in the answer, never on a button. Nothing
    // is chosen by putting the focus there.
    QWidget* target = nullptr;
    for (QRadioButton* radio : QuestionPage->findChildren<QRadioButton*>()) {
        if (radio->isChecked()) {
            target = radio;
            break;
        }
    }
    if (!target) target = firstControl_;
    if (target) {
        // Shown from the start: with nothing chosen, the focus frame is the
        // only sign of where the keyboard is.
        setAttribute(Qt::WA_KeyboardFocusChange);
        target->setFocus(Qt::OtherFocusReason);
        QuestionArea->ensureWidgetVisible(target);
    } else if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
}

void TfrmTester::UpdateHelpButton(const TQuestProperties& question) {
    const bool hint = !question.HelpFile.empty();
    const bool allowed = state_.Test.Options.UseHelp;
    HelpButton->setEnabled(hint && allowed);
    if (!allowed)
        HelpButton->setToolTip(QStringLiteral("Подсказки в этом тесте выключены."));
    else if (!hint)
        HelpButton->setToolTip(QStringLiteral("У этого вопроса нет подсказки."));
    else
        HelpButton->setToolTip(QStringLiteral(
            "Открыть подсказку к вопросу. Ответ на этот вопрос тогда не будет засчитан."));
}

std::int32_t TfrmTester::ShownCount(std::int32_t index) const {
    if (free_) {
        const std::int32_t position = sheet_.PositionOf(index);
        if (position >= 0) return position + 1;
    }
    // In random order every question shown is in the asked list, the one on
    // the window last; a resumed test has the list it had.
    if (state_.Test.Options.QuestionMode != 0 && !state_.AskedQuestions.empty())
        return static_cast<std::int32_t>(state_.AskedQuestions.size());
    // In order, a test that draws its questions counts its place among them.
    const std::vector<std::int32_t>& drawn = state_.Test.Drawn;
    if (const auto at = std::find(drawn.begin(), drawn.end(), index); at != drawn.end())
        return static_cast<std::int32_t>(at - drawn.begin()) + 1;
    return index + 1;
}

void TfrmTester::SetTextScale(double scale) {
    scale = std::clamp(scale, 1.0, LargestScale);
    if (scale == scale_) return;
    scale_ = scale;
    const bool shown = state_.CurrentPacket && state_.CurrentPacket->Number > 0 &&
                       QuestionPage->findChild<QGroupBox*>(QStringLiteral("AnswerGroupBox"));
    if (!shown) {
        FitWindow(S(DesignedPageHeight));
        return;
    }
    // The question is built again at the new size with what the student has
    // given so far: typed texts, the choices (none, if none was made), the
    // order of a sequence and the focus stay.
    const TAnswerSnapshot given = SaveAnswers(*QuestionPage);
    const QString focused = focusWidget() ? focusWidget()->objectName() : QString();

    ClearQuestionControls();
    BuildQuestion(state_.Test.TestQuestionIndex);
    RestoreAnswers(*QuestionPage, given);

    QWidget* refocus = focused.isEmpty() ? nullptr : findChild<QWidget*>(focused);
    if (refocus && refocus->focusPolicy() != Qt::NoFocus) {
        refocus->setFocus(Qt::OtherFocusReason);
        QuestionArea->ensureWidgetVisible(refocus);
    } else {
        FocusFirstAnswerControl();
    }
}

void TfrmTester::ClearQuestionControls() {
    answerFields_.clear();
    firstControl_ = nullptr;
    const QList<QWidget*> children =
        QuestionPage->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child == QuestNumberLabel || child == QuestionMemo) continue;
        // Nothing removed here is running a handler of its own: the picture
        // whose double-click opened the viewer is only removed once that
        // double-click has been handled (see TimeLimitReached).
        delete child;
    }
    FitWindow(S(DesignedPageHeight));
}

TStudentAnswer TfrmTester::StudentAnswer() const {
    const std::int32_t index = state_.Test.TestQuestionIndex;
    const TQuestProperties& question = state_.CurrentPacket->Questions[index];
    const std::vector<std::int32_t> order = ShownOrder(index);
    // Kept and checked as the package numbers the options.
    return ToPackageNumbering(
        question, GatherStudentAnswer(ShownQuestion(question, order), AnswerControls, *this),
        order);
}

std::vector<std::int32_t> TfrmTester::ShownOrder(std::int32_t index) const {
    const TPacketInfo& packet = *state_.CurrentPacket;
    if (!packet.Settings.ShuffleOptions) return {};
    return OptionOrder(packet, index, state_.Test.Seed);
}

std::int32_t TfrmTester::PickRandomQuestion() {
    const std::int32_t number = state_.CurrentPacket ? state_.CurrentPacket->Number : 0;
    return PickRandomQuestionOf(*state_.Services.Random, AskedPool(state_.Test.Drawn, number),
                                state_.AskedQuestions);
}

void TfrmTester::NextButtonClick() {
    // A package without questions never starts a test; nothing to judge then.
    if (!state_.CurrentPacket || state_.CurrentPacket->Number <= 0) return;
    if (free_) {
        // Moves on without judging; after the last question, the end's summary.
        if (sheet_.Position() + 1 < sheet_.Count())
            GoToPosition(sheet_.Position() + 1);
        else
            FinishTestButtonClick();
        return;
    }
    const std::int32_t number = state_.CurrentPacket->Number;
    TTestState& test = state_.Test;
    const TQuestProperties& question = state_.CurrentPacket->Questions[test.TestQuestionIndex];

    // A select question whose right answer is not a number raises here: nothing
    // is counted and the question stays.
    const TStudentAnswer given = StudentAnswer();
    const bool right = CheckAnswer(question, given, test.HintUsed);
    ApplyVerdict(test, question, test.TestQuestionIndex, right,
                 right ? 0 : PartialWeight(question, given, test.HintUsed));
    test.Given.push_back({test.TestQuestionIndex, given, right});
    const std::int32_t answered = test.TestQuestionIndex;
    ClearQuestionControls();

    // The next question is chosen, and the answer with it committed to the
    // results store, before that question is shown.
    std::optional<std::int32_t> next;
    const bool random = state_.Test.Options.QuestionMode != 0;
    const auto asked = static_cast<std::int64_t>(state_.AskedQuestions.size());
    const std::int32_t count = AskedCount(test, *state_.CurrentPacket);
    if (random && count > 1 && asked < count) {
        test.TestQuestionIndex = PickRandomQuestion();
        state_.AskedQuestions.push_back(test.TestQuestionIndex);
        next = test.TestQuestionIndex;
    } else if (!test.Drawn.empty()) {
        next = random ? std::nullopt : NextInOrder(test.Drawn, test.TestQuestionIndex);
        test.TestQuestionIndex = next.value_or(number);
    } else {
        if (random && asked == number) test.TestQuestionIndex = number;
        test.TestQuestionIndex += 1;
        if (test.TestQuestionIndex < number) next = test.TestQuestionIndex;
    }
    recording_->Answered(answered, given, right, next);
    ShowStoreNotice();
    if (next)
        ShowQuestion(*next);
    else
        FinishTest();
    test.HintUsed = false;
}

void TfrmTester::FinishTest() {
    TTestState& test = state_.Test;
    TfrmResult& results = *forms_.frmResult;
    results.SetResults(test.RightCount, test.Score, GradeOfTest(state_, FinishThresholds));
    ShowScale();
    // The last answer ends the time; the journal says what the test used.
    test.Used.Stop(state_.Services.Monotonic->NowMs());
    recording_->Ended(false, results.OcenkaEdit->text());
    done(QDialog::Accepted);
    StopTimer();
    bool log = false;
    bool journal = false;
    if (state_.ProgramOptions.AddToLog) {
        log = WriteLog();
        journal = WriteJournal(state_.Services.Clock->Now(), TTestEnd::AllAnswered);
    }
    results.SetNotSaved(recording_->ResultFilesText(state_.ProgramOptions.AddToLog, log, journal));
    ShowReview();
    results.exec();
}

bool TfrmTester::WriteLog() {
    const TfrmResult& results = *forms_.frmResult;
    TLogEntry entry;
    entry.When = LocalTime(state_.Services.Clock->Now());
    entry.Title = state_.CurrentPacket->Title;
    entry.FIO = ToModel(results.FIOEdit->text());
    entry.Grade = ToModel(results.OcenkaEdit->text());
    // The teacher's scale goes beside the grade, inside its part of the line;
    // a test graded the program's own way writes the line as it always has.
    if (const std::string scale = ScaleOfTest(state_); !scale.empty())
        entry.Grade +=
            ToModel(QStringLiteral(" (шкала учителя: %1)").arg(QString::fromStdString(scale)));
    entry.Score = state_.Test.Score;
    entry.WrongAnswers = state_.Test.WrongAnswers;
    return WriteLogLine(ToPath(state_.LogFileName), entry, state_.Services.Regional);
}

bool TfrmTester::WriteJournal(const QDateTime& end, TTestEnd how) {
    // Like the log, the journal never stops a student from seeing the results;
    // whether it was written decides what the results window says.
    try {
        const TfrmResult& results = *forms_.frmResult;
        const TfrmLogin& login = *forms_.frmLogin;
        TJournalRow row;
        row.When = LocalTime(end);
        row.UtcOffset = end.offsetFromUtc();
        row.Title = state_.CurrentPacket->Title;
        row.Theme = state_.CurrentPacket->Theme;
        row.FirstName = ToModel(login.NameEdit->text());
        row.LastName = ToModel(login.LastNameEdit->text());
        row.Questions = AskedCount(state_.Test, *state_.CurrentPacket);
        row.RightCount = state_.Test.RightCount;
        row.Score = state_.Test.Score;
        row.Asked = state_.Test.Judged;
        // A test ended early has no grade: the results window still shows
        // the one before it.
        const bool early = how == TTestEnd::Interrupted || how == TTestEnd::ProgramClosed;
        if (!early) row.Grade = ToModel(results.OcenkaEdit->text());
        row.WrongAnswers = state_.Test.WrongAnswers;
        row.End = how;
        // The wall clock dates the row; how long the test took is the time it
        // used, whatever that clock was set to meanwhile.
        row.ElapsedSeconds = TimeUsedMs() / 1000;
        row.EndNote = FocusLossNote(state_.Test.FocusLostAt);
        // Older readers take the ending by its first words: the scale follows them.
        if (const std::string scale = ScaleOfTest(state_); !scale.empty() && !early)
            row.EndNote += (row.EndNote.empty() ? "" : "; ") + ("шкала учителя: " + scale);
        return AppendJournalRow(ToPath(state_.LogFileName).parent_path() / JournalFileName, row);
    } catch (const std::exception&) {
        return false;
    }
}

void TfrmTester::TimeLimitReached() {
    if (!isVisible()) return;
    if (askingToClose_) {
        // The student is being asked whether to abandon the test: the answer
        // comes first ("Нет" then ends the test by the limit).
        endPending_ = true;
        StopTimer();
        return;
    }
    if (finishDialog_) {
        // The summary asks whether to end: the time has answered that.
        endPending_ = true;
        StopTimer();
        finishDialog_->reject();
        return;
    }
    if (viewerOpen_) {
        // The picture that opened the viewer is still inside its double-click:
        // close the viewer now and end the test once that handler has returned.
        endPending_ = true;
        StopTimer();
        forms_.PictureViewer->reject();
        return;
    }
    EndOnTimeLimit();
}

void TfrmTester::EndOnTimeLimit() {
    if (!isVisible()) return;
    // The test ended now, however long the student takes to read the message,
    // and it used its time, however late the tick that saw the limit.
    const QDateTime end = state_.Services.Clock->Now();
    state_.Test.Used.Stop(state_.Services.Monotonic->NowMs(),
                          TimeLimitMs(state_.Test.Options.TimeCount));
    StopTimer();
    // What the student gave on the window when the time ran out counts.
    if (free_)
        JudgeSheet();
    else
        JudgeShownQuestion();
    state_.Services.Messages->Show(this, QStringLiteral("Квелта - Внимание!"),
                                   QStringLiteral("Время тестирования закончилось."),
                                   TMsgIcon::None, mbOK);
    ClearQuestionControls();
    const TTestState& test = state_.Test;
    TfrmResult& results = *forms_.frmResult;
    results.SetResults(test.RightCount, test.Score, GradeOfTest(state_, TimeLimitThresholds));
    ShowScale();
    recording_->Ended(true, results.OcenkaEdit->text());
    done(QDialog::Accepted);
    // A test ended by the time limit has no log line: only the journal can lack it.
    const bool journal = state_.ProgramOptions.AddToLog && state_.CurrentPacket &&
                         WriteJournal(end, TTestEnd::TimeLimit);
    results.SetNotSaved(
        recording_->ResultFilesText(state_.ProgramOptions.AddToLog, std::nullopt, journal));
    ShowReview();
    results.exec();
}

void TfrmTester::ShowScale() {
    TfrmResult& results = *forms_.frmResult;
    const std::string scale = ScaleOfTest(state_);
    const QString text =
        scale.empty() ? QString()
                      : QStringLiteral("Оценка по шкале учителя: ") + QString::fromStdString(scale);
    results.OcenkaEdit->setToolTip(text);
    results.OcenkaEdit->setAccessibleDescription(text);
}

void TfrmTester::ShowReview() {
    TfrmResult& results = *forms_.frmResult;
    const TOptions& options = state_.Test.Options;
    const TReviewRule rule =
        ReviewRule(options.ExamMode, state_.StudentSession, options.ShowRightAnswers);
    QList<TReviewLine> lines;
    if (rule.Shown && state_.CurrentPacket) {
        int number = static_cast<int>(state_.Test.Judged.size() - state_.Test.Given.size());
        for (const TGivenAnswer& given : state_.Test.Given) {
            const TQuestProperties& question = state_.CurrentPacket->Questions[given.Question];
            TReviewLine line;
            line.Number = ++number;
            line.Question = FromModel(question.Question).section(u'\n', 0, 0);
            line.Given = FromModel(GivenAnswerText(question, given.Answer));
            line.Right = FromModel(RightAnswerText(question));
            line.IsRight = given.Right;
            lines.append(line);
        }
    }
    results.SetReview(lines, rule.WithRight);
}

void TfrmTester::JudgeShownQuestion() {
    if (!state_.CurrentPacket || state_.CurrentPacket->Number <= 0) return;
    TTestState& test = state_.Test;
    const std::int32_t index = test.TestQuestionIndex;
    const TQuestProperties& question = state_.CurrentPacket->Questions[index];
    TStudentAnswer given;
    bool right = false;
    try {
        given = StudentAnswer();
        right = CheckAnswer(question, given, test.HintUsed);
    } catch (const std::exception&) {
        // A select question whose key is not a number cannot be answered
        // right; the test must end all the same.
        right = false;
    }
    ApplyVerdict(test, question, index, right,
                 right ? 0 : PartialWeight(question, given, test.HintUsed));
    test.Given.push_back({index, given, right});
    recording_->Answered(index, given, right, std::nullopt);
    test.HintUsed = false;
}

std::int64_t TfrmTester::TimeUsedMs() const {
    return state_.Test.Used.Ms(state_.Services.Monotonic->NowMs());
}

void TfrmTester::SaveTimeUsed() {
    if (!isVisible()) return;
    if (state_.Test.Used.SaveDue(state_.Services.Monotonic->NowMs())) recording_->TimeUsed();
}

void TfrmTester::ShowTimeLeft() {
    const TOptions& options = state_.Test.Options;
    // A limit of no minutes never ends a test: nothing to count down then.
    const std::optional<std::int64_t> limit = TimeLimitMs(options.TimeCount);
    if (!options.UseTime || !limit) {
        TimeLeftLabel->hide();
        return;
    }
    const std::int64_t left = *limit - TimeUsedMs();
    if (left <= 0) return;
    QString text = QStringLiteral("Осталось ") + QString::fromStdString(MinutesSeconds(left));
    // The last minute is told on the window itself: nothing pops up and the
    // focus stays where the student is typing.
    const bool lastMinute = left <= 60'000;
    if (lastMinute) text += QStringLiteral(" Время на исходе!");
    TimeLeftLabel->setText(text);
    const QString style =
        lastMinute ? QStringLiteral("color: #b00000; font-weight: bold;") : QString();
    if (TimeLeftLabel->styleSheet() != style) TimeLeftLabel->setStyleSheet(style);
    TimeLeftLabel->setAccessibleName(text);
    TimeLeftLabel->show();
    // A screen reader hears it once, as it begins; not every second after.
    if (lastMinute && !lastMinuteTold_) {
        lastMinuteTold_ = true;
        state_.Services.ScreenReader->Alert(TimeLeftLabel);
    }
}

void TfrmTester::InterruptTest() {
    if (!isVisible()) return;
    const QDateTime end = state_.Services.Clock->Now();
    StopTimer();
    if (state_.ProgramOptions.AddToLog && state_.CurrentPacket)
        WriteJournal(end, TTestEnd::Interrupted);
    done(QDialog::Rejected);
}

bool TfrmTester::AskToEnd() {
    if (!examLock_ || !isVisible()) return true;
    return examLock_->LeaveRequested();
}

void TfrmTester::LeaveForEnd() {
    if (!isVisible()) return;
    const QDateTime end = state_.Services.Clock->Now();
    StopTimer();
    if (examLock_ && state_.ProgramOptions.AddToLog && state_.CurrentPacket)
        WriteJournal(end, TTestEnd::ProgramClosed);
    recording_->LeaveRunning(end.toMSecsSinceEpoch());
}

void TfrmTester::FocusLost(std::int64_t at) {
    state_.Test.FocusLostAt.push_back(at);
    recording_->FocusLost(at);
}

void TfrmTester::AnswerImageDblClick(const QPixmap& picture) {
    TPictureViewer& viewer = *forms_.PictureViewer;
    viewer.SetPicture(picture);
    viewerOpen_ = true;
    viewer.exec();
    viewerOpen_ = false;
    if (endPending_) {
        endPending_ = false;
        QTimer::singleShot(
            0, this, [this] { RunCommand(state_.Services, this, [this] { EndOnTimeLimit(); }); });
    }
}

namespace {

bool VerdictOf(const TQuestProperties& question, const TSheetEntry& entry) {
    try {
        return CheckAnswer(question, entry.Answer, entry.HintUsed);
    } catch (const std::exception&) {
        // A select question whose key is not a number cannot be answered
        // right; the test must end all the same.
        return false;
    }
}

}  // namespace

void TfrmTester::CountSheet() {
    const TPacketInfo& packet = *state_.CurrentPacket;
    TTestState& test = state_.Test;
    try {
        sheet_.Judge(packet, test);
    } catch (const std::exception&) {
        // A malformed key counts that question wrong, as at the forward end.
        test.RightCount = 0;
        test.Score = TScoreSum{};
        test.TotalScore = 0;
        test.WrongAnswers.clear();
        test.Judged.clear();
        for (std::int32_t p = 0; p < sheet_.Count(); ++p) {
            const TSheetEntry& entry = sheet_.Entry(p);
            const TQuestProperties& question = packet.Questions[entry.Question];
            ApplyVerdict(test, question, entry.Question, VerdictOf(question, entry));
        }
    }
}

void TfrmTester::KeepShownAnswer(bool always) {
    if (!free_ || !state_.CurrentPacket || sheet_.Count() == 0) return;
    const std::int32_t position = sheet_.Position();
    const bool changed = sheet_.SetAnswer(position, StudentAnswer());
    if (!changed && !always) return;
    CountSheet();
    const TSheetEntry& entry = sheet_.Current();
    recording_->AnswerChanged(entry.Question, entry.Answer,
                              VerdictOf(state_.CurrentPacket->Questions[entry.Question], entry),
                              entry.HintUsed);
    ShowStoreNotice();
}

void TfrmTester::JudgeSheet() {
    if (!free_ || !state_.CurrentPacket || sheet_.Count() == 0) return;
    KeepShownAnswer();
    CountSheet();
    TTestState& test = state_.Test;
    test.Given.clear();
    // The store ends with each question's answer as judged here: the last
    // row of every question is its final one.
    for (std::int32_t p = 0; p < sheet_.Count(); ++p) {
        const TSheetEntry& entry = sheet_.Entry(p);
        const bool right = VerdictOf(state_.CurrentPacket->Questions[entry.Question], entry);
        test.Given.push_back({entry.Question, entry.Answer, right});
        recording_->AnswerChanged(entry.Question, entry.Answer, right, entry.HintUsed);
    }
    test.HintUsed = false;
}

void TfrmTester::UpdateNavigation() {
    const std::int32_t shown = sheet_.Position();
    for (std::int32_t p = 0; p < sheet_.Count(); ++p) {
        const TSheetEntry& entry = sheet_.Entry(p);
        QuestionStrip->Mark(p, IsAnswered(entry.Answer), entry.Flagged, p == shown);
    }
    BackButton->setEnabled(shown > 0);
    FlagCheckBox->setChecked(sheet_.Count() > 0 && sheet_.Current().Flagged);
    NextButton->setToolTip(shown + 1 < sheet_.Count()
                               ? QStringLiteral("Следующий вопрос (Alt+Вправо)")
                               : QStringLiteral("Последний вопрос: завершить тест"));
}

void TfrmTester::GoToPosition(std::int32_t position) {
    if (!free_ || !isVisible() || position < 0 || position >= sheet_.Count() ||
        position == sheet_.Position())
        return;
    KeepShownAnswer();
    ClearQuestionControls();
    sheet_.GoTo(position);
    TTestState& test = state_.Test;
    test.TestQuestionIndex = sheet_.QuestionAt(position);
    test.HintUsed = sheet_.Current().HintUsed;
    ShowQuestion(test.TestQuestionIndex);
}

void TfrmTester::BackButtonClick() {
    if (free_) GoToPosition(sheet_.Position() - 1);
}

void TfrmTester::FlagCheckBoxClick() {
    if (!free_ || sheet_.Count() == 0) return;
    sheet_.SetFlagged(sheet_.Position(), FlagCheckBox->isChecked());
    UpdateNavigation();
}

void TfrmTester::FinishTestButtonClick() {
    if (!free_ || !isVisible() || sheet_.Count() == 0 || finishDialog_) return;
    KeepShownAnswer();
    UpdateNavigation();
    TFinishDialog dialog(QString::fromStdString(sheet_.SummaryUtf8()), this);
    finishDialog_ = &dialog;
    const int answer = dialog.exec();
    finishDialog_ = nullptr;
    if (endPending_) {
        endPending_ = false;
        EndOnTimeLimit();
        return;
    }
    if (answer != QDialog::Accepted) {
        nextButton_->Arm();
        FocusFirstAnswerControl();
        return;
    }
    JudgeSheet();
    ClearQuestionControls();
    FinishTest();
}

void TfrmTester::HelpButtonClick() {
    if (!state_.CurrentPacket || state_.CurrentPacket->Number <= 0) return;
    const TQuestProperties& question =
        state_.CurrentPacket->Questions[state_.Test.TestQuestionIndex];
    if (question.HelpFile.empty() || !state_.Test.Options.UseHelp) return;

    // The price is asked once per question, before anything is spent.
    if (!state_.Test.HintUsed &&
        state_.Services.Messages->Show(
            this, QStringLiteral("Квелта - Подсказка"),
            QStringLiteral("Если открыть подсказку, ответ на этот вопрос не будет засчитан, "
                           "даже если он верный. Открыть подсказку?"),
            TMsgIcon::Question, mbYes | mbNo) != TModalResult::Yes)
        return;

    // Opening the hint is what counts, whether or not the file can be shown.
    state_.Test.HintUsed = true;
    recording_->HintOpened(state_.Test.TestQuestionIndex);
    if (free_) {
        // Spent for good: going away and back does not make the answer count.
        sheet_.SetHintUsed(sheet_.Position());
        KeepShownAnswer(true);
    }
    state_.ApplicationHelpFile = HintFileName(state_.StartDir, question.HelpFile);
    if (question.HelpContext.empty()) return;
    const std::int32_t context = StrToInt(question.HelpContext);
    // Our own viewer: the file is never run or handed to another program; a
    // file it cannot show is reported with its name.
    state_.Services.Help->ShowHelp(this, state_.ApplicationHelpFile, context);
}

}  // namespace kvelta
