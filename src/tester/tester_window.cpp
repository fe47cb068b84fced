#include "tester/tester_window.h"

#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <exception>

#include "app/app_state.h"
#include "app/error_display.h"
#include "app/forms.h"
#include "app/main_window.h"
#include "platform/number_text.h"
#include "platform/qt/model_text.h"
#include "tester/grade.h"
#include "tester/log_line.h"
#include "tester/login_window.h"
#include "tester/picture_viewer.h"
#include "tester/question_order.h"
#include "tester/result_window.h"

namespace kvelta {

namespace {

constexpr int DesignedWidth = 690;
constexpr int DesignedHeight = 453;
constexpr int ButtonTop = 416;
constexpr int GroupBoxHeight = 315;

QFont DesignedFont() {
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(16);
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
    QString name = FromModel(helpFile);
    name.replace(u'\\', u'/');
    return QDir::cleanPath(startDir + u'/' + name);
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

    QuestNumberLabel = new QLabel(QStringLiteral("Вопрос №1"), this);
    QuestNumberLabel->setObjectName(QStringLiteral("QuestNumberLabel"));
    QuestNumberLabel->setFont(DesignedFont());
    QuestNumberLabel->move(8, 16);
    QuestNumberLabel->adjustSize();

    QuestionMemo = new QPlainTextEdit(this);
    QuestionMemo->setObjectName(QStringLiteral("QuestionMemo"));
    QuestionMemo->setFont(DesignedFont());
    QuestionMemo->setReadOnly(true);
    QuestionMemo->setFrameShape(QFrame::NoFrame);
    QuestionMemo->setBackgroundRole(QPalette::Window);
    QuestionMemo->viewport()->setBackgroundRole(QPalette::Window);
    QuestionMemo->setFocusPolicy(Qt::NoFocus);
    QuestionMemo->setGeometry(16, 40, 665, 57);

    NextButton = new QPushButton(QStringLiteral("Далее"), this);
    NextButton->setObjectName(QStringLiteral("NextButton"));
    NextButton->setGeometry(312, ButtonTop, 75, 25);
    HelpButton = new QPushButton(QStringLiteral("Подсказка"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setGeometry(608, ButtonTop, 75, 25);
    // Enter while typing an answer must not send it off half-typed.
    NextButton->setAutoDefault(false);
    HelpButton->setAutoDefault(false);

    connect(NextButton, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { NextButtonClick(); }); });
    connect(HelpButton, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { HelpButtonClick(); }); });

    AnswerControls.assign(6, nullptr);
    hide();
}

void TfrmTester::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmTester::keyPressEvent(QKeyEvent* event) {
    // Escape would abandon the test with one key press.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmTester::done(int result) {
    StopTimer();
    QDialog::done(result);
}

void TfrmTester::StopTimer() {
    if (forms_.frmMain && forms_.frmMain->Timer1) forms_.frmMain->Timer1->stop();
}

void TfrmTester::BeginTest() {
    TTestState& test = state_.Test;
    test.RightCount = 0;
    test.TotalScore = 0;
    test.Score = TScoreSum{};
    test.Judged.clear();
    test.TestQuestionIndex = 0;
    test.HintUsed = false;
    viewerOpen_ = false;
    endPending_ = false;

    const std::int32_t number = state_.CurrentPacket ? state_.CurrentPacket->Number : 0;
    if (state_.ProgramOptions.QuestionMode != 0) {
        test.TestQuestionIndex = FirstRandomQuestion(*state_.Services.Random, number);
        state_.AskedQuestions.assign(1, test.TestQuestionIndex);
    }
    // Whatever an abandoned test left on the window goes first.
    ClearQuestionControls();
    // A picture that cannot be read ends the start here, before the window opens.
    if (number > 0) ShowQuestion(test.TestQuestionIndex);
    test.StartedAt = state_.Services.Clock->Now().toMSecsSinceEpoch();

    if (state_.ProgramOptions.UseTime) {
        state_.ElapsedMinutes = 0;
        if (forms_.frmMain && forms_.frmMain->Timer1) forms_.frmMain->Timer1->start();
    } else {
        StopTimer();
    }
    exec();
}

void TfrmTester::ShowQuestion(std::int32_t index) {
    const TPacketInfo& packet = *state_.CurrentPacket;
    const TQuestProperties& question = packet.Questions[index];
    const QString number = QString::number(static_cast<qint64>(index) + 1);

    QuestNumberLabel->setText(QStringLiteral("Вопрос №") + number);
    QuestNumberLabel->adjustSize();
    setWindowTitle(QStringLiteral("Тестирование - ") + FromModel(packet.Title) +
                   QStringLiteral(" - ") + number);
    QuestionMemo->setPlainText(FromModel(question.Question));

    auto* groupBox = new TAnswerGroupBox(QStringLiteral("Варианты ответов"), this);
    groupBox->setObjectName(QStringLiteral("AnswerGroupBox"));
    groupBox->setFont(AnswerFont());
    groupBox->setGeometry(8, 90, 675, GroupBoxHeight);
    groupBox->show();

    TQuestionCanvas canvas;
    canvas.Window = this;
    canvas.GroupBox = groupBox;
    canvas.AnswerControls = &AnswerControls;
    canvas.OnImageDoubleClick = [this](const QPixmap& picture) {
        RunCommand(state_.Services, this, [this, &picture] { AnswerImageDblClick(picture); });
    };
    if (TControlFactory factory = FactoryFor(question.Type)) factory(question, canvas);

    if (canvas.ExtraHeight > 0) {
        SetDesignedHeight(canvas.ExtraHeight);
        groupBox->resize(groupBox->width(), GroupBoxHeight + canvas.ExtraHeight);
    }
}

void TfrmTester::SetDesignedHeight(int extraHeight) {
    setFixedSize(DesignedWidth, DesignedHeight + extraHeight);
    NextButton->move(NextButton->x(), ButtonTop + extraHeight);
    HelpButton->move(HelpButton->x(), ButtonTop + extraHeight);
}

void TfrmTester::ClearQuestionControls() {
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child == QuestNumberLabel || child == QuestionMemo || child == NextButton ||
            child == HelpButton)
            continue;
        // Nothing removed here is running a handler of its own: the picture
        // whose double-click opened the viewer is only removed once that
        // double-click has been handled (see TimeLimitReached).
        delete child;
    }
    if (height() != DesignedHeight) SetDesignedHeight(0);
}

TStudentAnswer TfrmTester::StudentAnswer() const {
    const TQuestProperties& question =
        state_.CurrentPacket->Questions[state_.Test.TestQuestionIndex];
    return GatherStudentAnswer(question, AnswerControls, *this);
}

std::int32_t TfrmTester::PickRandomQuestion() {
    const std::int32_t number = state_.CurrentPacket ? state_.CurrentPacket->Number : 0;
    return kvelta::PickRandomQuestion(*state_.Services.Random, number, state_.AskedQuestions);
}

void TfrmTester::NextButtonClick() {
    // A package without questions never starts a test; nothing to judge then.
    if (!state_.CurrentPacket || state_.CurrentPacket->Number <= 0) return;
    const std::int32_t number = state_.CurrentPacket->Number;
    TTestState& test = state_.Test;
    const TQuestProperties& question = state_.CurrentPacket->Questions[test.TestQuestionIndex];

    // A select question whose right answer is not a number raises here: nothing
    // is counted and the question stays.
    const bool right = CheckAnswer(question, StudentAnswer(), test.HintUsed);
    ApplyVerdict(test, question, test.TestQuestionIndex, right);
    ClearQuestionControls();

    const bool random = state_.ProgramOptions.QuestionMode != 0;
    const auto asked = static_cast<std::int64_t>(state_.AskedQuestions.size());
    if (random && number > 1 && asked < number) {
        test.TestQuestionIndex = PickRandomQuestion();
        state_.AskedQuestions.push_back(test.TestQuestionIndex);
        ShowQuestion(test.TestQuestionIndex);
    } else {
        if (random && asked == number) test.TestQuestionIndex = number;
        test.TestQuestionIndex += 1;
        if (test.TestQuestionIndex < number)
            ShowQuestion(test.TestQuestionIndex);
        else
            FinishTest();
    }
    test.HintUsed = false;
}

void TfrmTester::FinishTest() {
    const TTestState& test = state_.Test;
    TfrmResult& results = *forms_.frmResult;
    results.SetResults(test.RightCount, test.Score,
                       QString::fromStdString(GradeFor(
                           test.RightCount, state_.CurrentPacket->Number, FinishThresholds)));
    done(QDialog::Accepted);
    StopTimer();
    if (state_.ProgramOptions.AddToLog) {
        WriteLog();
        WriteJournal(state_.Services.Clock->Now(), TTestEnd::AllAnswered);
    }
    results.exec();
}

void TfrmTester::WriteLog() {
    const TfrmResult& results = *forms_.frmResult;
    TLogEntry entry;
    entry.When = LocalTime(state_.Services.Clock->Now());
    entry.Title = state_.CurrentPacket->Title;
    entry.FIO = ToModel(results.FIOEdit->text());
    entry.Grade = ToModel(results.OcenkaEdit->text());
    entry.Score = state_.Test.Score;
    entry.WrongAnswers = state_.Test.WrongAnswers;
    WriteLogLine(ToPath(state_.LogFileName), entry, state_.Services.Regional);
}

void TfrmTester::WriteJournal(const QDateTime& end, TTestEnd how) {
    // Like the log, the journal never stops a student from seeing the results.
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
        row.Questions = state_.CurrentPacket->Number;
        row.RightCount = state_.Test.RightCount;
        row.Score = state_.Test.Score;
        row.Asked = state_.Test.Judged;
        row.Grade = ToModel(results.OcenkaEdit->text());
        row.WrongAnswers = state_.Test.WrongAnswers;
        row.End = how;
        row.ElapsedSeconds = (end.toMSecsSinceEpoch() - state_.Test.StartedAt) / 1000;
        (void)AppendJournalRow(ToPath(state_.LogFileName).parent_path() / JournalFileName, row);
    } catch (const std::exception&) {
    }
}

void TfrmTester::TimeLimitReached() {
    if (!isVisible()) return;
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
    // The test ended now, however long the student takes to read the message.
    const QDateTime end = state_.Services.Clock->Now();
    // The count cannot reach the limit again, but a message left open for a
    // minute must not see another tick.
    StopTimer();
    state_.Services.Messages->Show(this, QStringLiteral("Квелта - Внимание!"),
                                   QStringLiteral("Время тестирования закончилось."),
                                   TMsgIcon::None, mbOK);
    // The question on the window is not judged: neither right nor wrong.
    ClearQuestionControls();
    const TTestState& test = state_.Test;
    const std::int32_t number = state_.CurrentPacket ? state_.CurrentPacket->Number : 0;
    TfrmResult& results = *forms_.frmResult;
    results.SetResults(
        test.RightCount, test.Score,
        QString::fromStdString(GradeFor(test.RightCount, number, TimeLimitThresholds)));
    done(QDialog::Accepted);
    if (state_.ProgramOptions.AddToLog && state_.CurrentPacket) WriteJournal(end, TTestEnd::TimeLimit);
    results.exec();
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

void TfrmTester::HelpButtonClick() {
    if (!state_.CurrentPacket || state_.CurrentPacket->Number <= 0) return;
    const TQuestProperties& question =
        state_.CurrentPacket->Questions[state_.Test.TestQuestionIndex];
    if (question.HelpFile.empty() || !state_.ProgramOptions.UseHelp) return;

    // Opening the hint is what counts, whether or not the file can be shown.
    state_.Test.HintUsed = true;
    state_.ApplicationHelpFile = HintFileName(state_.StartDir, question.HelpFile);
    if (question.HelpContext.empty()) return;
    const std::int32_t context = StrToInt(question.HelpContext);
    // Our own viewer: the file is never run or handed to another program; a
    // file it cannot show is reported with its name.
    state_.Services.Help->ShowHelp(this, state_.ApplicationHelpFile, context);
}

}  // namespace kvelta
