/*
 * Runs one lesson from the teacher's side: RunClass checks the package, gathers the settings and
 * opens a TfrmClass, whose Start launches the service process. From then on the service's table is
 * the source of truth. Both the timer's poll and the teacher's actions end in ShowClass, which
 * updates the model, the state text and the buttons. Closing by the window itself or by the main
 * window goes through AgreeToClose, and closed_ makes sure that the lesson is wound up once.
 * Replies arrive later through callbacks, so these hold a QPointer to the window.
 */
#include "classroom/class_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "classroom/class_table_model.h"
#include "classroom/qr_code.h"
#include "model/sealed_packet.h"
#include "platform/cp1251.h"
#include "platform/file_ops.h"
#include "platform/qt/model_text.h"
#include "shell/statistics_window.h"
#include "shell/test_password_dialog.h"
#include "tester/test_options.h"
#include "ui/app_state.h"
#include "ui/application_title.h"

namespace kvelta {

namespace {

constexpr int PollMs = 1000;
// The longest wait, in milliseconds, given to the end-class request while the window is closing.
constexpr int CloseWaitMs = 5000;

QString PupilName(const QJsonObject& pupil) {
    return pupil["last_name"].toString() + " " + pupil["first_name"].toString();
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Mouse selection lets the teacher copy the address and the code out of the window.
QLabel* Label(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// Builds the window without touching the service, which runs only after Start. The order matters
// in places: the table needs its model before its selection model is connected, and UpdateButtons
// comes last because it uses the service, the table and the buttons.
TfrmClass::TfrmClass(TAppState& state, QWidget* parent)
    : QDialog(parent, Qt::Window), state_(state) {
    setObjectName(QStringLiteral("frmClass"));
    setWindowTitle(QStringLiteral("%1 - Урок в классе").arg(TitleWord()));
    service_ = new TClassServiceProcess(this);
    model_ = new TClassTableModel(this);

    AddressLabel = Label("AddressLabel", this);
    CodeLabel = Label("CodeLabel", this);
    QFont big = CodeLabel->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    CodeLabel->setFont(big);
    QrLabel = Label("QrLabel", this);
    ClassStateLabel = Label("ClassStateLabel", this);
    MessageLabel = Label("MessageLabel", this);
    MessageLabel->setWordWrap(true);

    PupilsTable = new QTableView(this);
    PupilsTable->setObjectName(QStringLiteral("PupilsTable"));
    PupilsTable->setModel(model_);
    PupilsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    PupilsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    PupilsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PupilsTable->verticalHeader()->hide();
    PupilsTable->horizontalHeader()->setStretchLastSection(true);
    // With this policy Qt sends customContextMenuRequested instead of handling the menu itself.
    PupilsTable->setContextMenuPolicy(Qt::CustomContextMenu);

    StartStopButton = Button(QStringLiteral("&Начать тест"), "StartStopButton", this);
    AddTimeButton = Button(QStringLiteral("&Добавить время..."), "AddTimeButton", this);
    EndAttemptButton = Button(QStringLiteral("&Завершить попытку..."), "EndAttemptButton", this);
    ContinueButton = Button(QStringLiteral("&Разрешить продолжить на другом компьютере"),
                            "ContinueButton", this);
    EndClassButton = Button(QStringLiteral("Завершить &урок..."), "EndClassButton", this);
    CloseButton = Button(QStringLiteral("&Закрыть"), "CloseButton", this);

    // The menu takes its texts and slots from the buttons, so an action behaves the same from
    // either place. The slots look up the selected pupil themselves.
    pupilMenu_ = new QMenu(this);
    pupilMenu_->setObjectName(QStringLiteral("PupilMenu"));
    pupilMenu_->addAction(AddTimeButton->text(), this, &TfrmClass::AddTimeButtonClick)
        ->setObjectName(QStringLiteral("AddTimeAction"));
    pupilMenu_->addAction(EndAttemptButton->text(), this, &TfrmClass::EndAttemptButtonClick)
        ->setObjectName(QStringLiteral("EndAttemptAction"));
    pupilMenu_->addAction(ContinueButton->text(), this, &TfrmClass::ContinueButtonClick)
        ->setObjectName(QStringLiteral("ContinueAction"));
    // The position is in viewport coordinates, so it is mapped through the viewport and not the
    // table, whose header would shift it. A click below the last row opens nothing.
    connect(PupilsTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (PupilsTable->indexAt(at).isValid())
            pupilMenu_->popup(PupilsTable->viewport()->mapToGlobal(at));
    });

    auto* join = new QVBoxLayout;
    join->addWidget(new QLabel(QStringLiteral("Адрес для учеников:"), this));
    join->addWidget(AddressLabel);
    join->addWidget(new QLabel(QStringLiteral("Код класса:"), this));
    join->addWidget(CodeLabel);
    join->addWidget(ClassStateLabel);
    join->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(join, 1);
    top->addWidget(QrLabel);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b :
         {StartStopButton, AddTimeButton, EndAttemptButton, ContinueButton, EndClassButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(PupilsTable, 1);
    layout->addWidget(MessageLabel);
    layout->addLayout(buttons);
    resize(900, 560);

    connect(StartStopButton, &QPushButton::clicked, this, &TfrmClass::StartStopButtonClick);
    connect(AddTimeButton, &QPushButton::clicked, this, &TfrmClass::AddTimeButtonClick);
    connect(EndAttemptButton, &QPushButton::clicked, this, &TfrmClass::EndAttemptButtonClick);
    connect(ContinueButton, &QPushButton::clicked, this, &TfrmClass::ContinueButtonClick);
    connect(EndClassButton, &QPushButton::clicked, this, &TfrmClass::EndClassButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
    // setModel gives the view a new selection model, so this connection would be lost if the model
    // were set again later.
    connect(PupilsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmClass::UpdateButtons);
    // When the service ends there is nothing left to poll. The message stays in the window, and
    // UpdateButtons then reads the service's state to disable the actions.
    connect(service_, &TClassServiceProcess::Ended, this, [this](const QString& message) {
        PollTimer->stop();
        MessageLabel->setText(message);
        UpdateButtons();
    });

    PollTimer = new QTimer(this);
    PollTimer->setObjectName(QStringLiteral("PollTimer"));
    PollTimer->setInterval(PollMs);
    connect(PollTimer, &QTimer::timeout, this, &TfrmClass::PollTimerTimer);
    // The main window's close event does not reach this dialog by itself, so eventFilter watches
    // the parent's top-level window for it.
    if (parent) parent->window()->installEventFilter(this);
    UpdateButtons();
}

TfrmClass::~TfrmClass() = default;

// On failure it returns before any label is filled or the timer started, and the caller disposes
// of the window. An empty string means success.
QString TfrmClass::Start(const TClassServiceStart& start) {
    const QString error = service_->Start(start);
    if (!error.isEmpty()) return error;
    const QStringList addresses = service_->Addresses();
    AddressLabel->setText(addresses.join('\n'));
    CodeLabel->setText(service_->Code());
    // One picture holds both: a phone opens the address with the code filled in.
    if (!addresses.isEmpty()) {
        // The code travels in the URL fragment, which a browser keeps to itself and does not send
        // in the page request. Just the first address goes into the picture, while the label lists
        // them all.
        const QImage qr =
            QrCodeImage(addresses.first() + QStringLiteral("/#code=") + service_->Code());
        QrLabel->setPixmap(QPixmap::fromImage(qr));
    }
    ClassStateLabel->setText(QStringLiteral("Тест не начат: ученики входят и ждут."));
    PollTimer->start();
    // Polls at once, so that the table does not stay empty for the first interval.
    PollTimerTimer();
    UpdateButtons();
    return {};
}

// Asks the service for the class table on each tick. If a reply takes 2.5 seconds, the ticks that
// fall in between return early and the next tick after the reply asks again.
void TfrmClass::PollTimerTimer() {
    // One request at a time: a slow reply is not overtaken by the next.
    if (polling_ || !service_->Running()) return;
    polling_ = true;
    // The window may be deleted before the reply comes, hence the QPointer. The flag is cleared
    // before the error is examined, so one failed request does not end the polling.
    service_->Request(
        QStringLiteral("class"), {},
        [self = QPointer<TfrmClass>(this)](const QJsonObject& table, const QString& error) {
            if (!self) return;
            self->polling_ = false;
            if (!error.isEmpty()) {
                self->MessageLabel->setText(error);
                return;
            }
            self->ShowClass(table);
        });
}

// Takes a whole class table, whether it came from a poll or as the reply to an action. started_ is
// set from the table and not from the button pressed, so the button's text follows what the
// service reports.
void TfrmClass::ShowClass(const QJsonObject& table) {
    started_ = table["started"].toBool();
    const bool open = table["open"].toBool();
    // The model is updated first: the counts in the text below are read from it, and a reset may
    // clear the selection that UpdateButtons looks at.
    model_->SetPupils(table["pupils"].toArray());
    QString text = started_ ? QStringLiteral("Тест идёт.")
                            : QStringLiteral("Тест не идёт: ученики ждут начала.");
    if (!open) text += QStringLiteral(" Вход в класс закрыт.");
    text += QStringLiteral(" Учеников: %1, отвечают: %2.")
                .arg(model_->rowCount())
                .arg(model_->RunningCount());
    ClassStateLabel->setText(text);
    UpdateButtons();
}

// Sets the buttons from the service's state, started_, closed_ and the selection. It must be
// called after a change to any of them. The close button is left alone, so the window can be
// closed when the service is gone.
void TfrmClass::UpdateButtons() {
    const bool running = service_->Running() && !closed_;
    StartStopButton->setText(started_ ? QStringLiteral("&Остановить тест")
                                      : QStringLiteral("&Начать тест"));
    StartStopButton->setEnabled(running);
    EndClassButton->setEnabled(running);
    // The actions on one pupil need a selected row as well as a running service.
    const bool selected = running && PupilsTable->selectionModel()->hasSelection();
    for (QPushButton* b : {AddTimeButton, EndAttemptButton, ContinueButton})
        b->setEnabled(selected);
}

// Sends one of the teacher's actions. The service answers with the class table, so the result
// shows without waiting for the next poll. `done` appears only after success, and an error opens a
// message box, unlike a poll's error, which goes quietly to MessageLabel.
void TfrmClass::Act(const QString& action, const QJsonObject& body, const QString& done) {
    // `done` is captured by value because the caller's string is gone by the time the reply
    // arrives.
    service_->Request(
        action, body,
        [self = QPointer<TfrmClass>(this), done](const QJsonObject& table, const QString& error) {
            if (!self) return;
            if (!error.isEmpty()) {
                self->state_.Services.Messages->Show(self, TitleWord(), error, TMsgIcon::Warning,
                                                     mbOK);
                return;
            }
            self->MessageLabel->setText(done);
            self->ShowClass(table);
        });
}

// Returns a copy and not a reference into the model. Callers then open dialogs that run their own
// event loop, and a poll during that time may replace the rows. An empty object means that nothing
// was selected and the teacher has been told.
QJsonObject TfrmClass::SelectedPupil() {
    const QModelIndexList rows = PupilsTable->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        state_.Services.Messages->Show(this, TitleWord(),
                                       QStringLiteral("Выберите ученика в таблице класса."),
                                       TMsgIcon::Information, mbOK);
        return {};
    }
    return model_->PupilAt(rows.first().row());
}

// Chooses by started_, that is, by the last table received: the same button sends "stop" while the
// test runs and "start" otherwise.
void TfrmClass::StartStopButtonClick() {
    if (started_)
        Act(QStringLiteral("stop"), {},
            QStringLiteral("Тест остановлен: ученики не отвечают, их время не идёт."));
    else
        Act(QStringLiteral("start"), {}, QStringLiteral("Тест начат: ученики получили вопросы."));
}

void TfrmClass::AddTimeButtonClick() {
    // This copy fixes the pupil before the dialog opens, so the minutes go to the one named in the
    // question even if the selection changes meanwhile.
    const QJsonObject pupil = SelectedPupil();
    if (pupil.isEmpty()) return;
    bool ok = false;
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("AddTimeDialog"));
    dialog.setWindowTitle(TitleWord());
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setLabelText(QStringLiteral("Сколько минут добавить ученику %1?").arg(PupilName(pupil)));
    // The range keeps the request between 1 and 600 minutes, so zero and negative values cannot be
    // entered.
    dialog.setIntRange(1, 600);
    dialog.setIntValue(15);
    ok = dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    const int minutes = dialog.intValue();
    // The attempt is passed back exactly as the service sent it, and it is what names the pupil in
    // the request. The name is used just for the text.
    Act(QStringLiteral("add-time"), {{"attempt", pupil["attempt"]}, {"minutes", minutes}},
        QStringLiteral("Ученику %1 добавлено %2 мин.").arg(PupilName(pupil)).arg(minutes));
}

void TfrmClass::EndAttemptButtonClick() {
    const QJsonObject pupil = SelectedPupil();
    if (pupil.isEmpty()) return;
    // Ending an attempt cannot be undone, so any answer but Yes leaves it running.
    if (state_.Services.Messages->Show(
            this, TitleWord(),
            QStringLiteral("Завершить попытку ученика %1? Его ответы будут оценены, продолжить "
                           "тест он не сможет.")
                .arg(PupilName(pupil)),
            TMsgIcon::Question, mbYes | mbNo) != TModalResult::Yes)
        return;
    Act(QStringLiteral("end-attempt"), {{"attempt", pupil["attempt"]}},
        QStringLiteral("Попытка ученика %1 завершена.").arg(PupilName(pupil)));
}

void TfrmClass::ContinueButtonClick() {
    const QJsonObject pupil = SelectedPupil();
    if (pupil.isEmpty()) return;
    // No question is asked here, because the attempt goes on. The message tells the teacher what
    // the pupil has to do next.
    Act(QStringLiteral("allow-continue"), {{"attempt", pupil["attempt"]}},
        QStringLiteral("%1 может войти в класс на другом компьютере под своим именем и "
                       "продолжить тест; прежний компьютер больше не примут.")
            .arg(PupilName(pupil)));
}

void TfrmClass::EndClassButtonClick() {
    if (state_.Services.Messages->Show(
            this, TitleWord(),
            QStringLiteral("Завершить урок? Начатые попытки будут завершены и оценены, новые "
                           "ученики не смогут войти."),
            TMsgIcon::Question, mbYes | mbNo) != TModalResult::Yes)
        return;
    // Ends the lesson but not the service: the window stays open with the final table, and the
    // service is stopped later by AgreeToClose.
    Act(QStringLiteral("end-class"), {},
        QStringLiteral("Урок завершён. Результаты записаны; окно можно закрыть."));
}

// Decides whether the window may close and, if so, winds the lesson up. With nobody running it
// stops the service without a question. With attempts running it asks first, and a refusal returns
// false with nothing changed.
bool TfrmClass::AgreeToClose() {
    // closeEvent and eventFilter can both arrive here during one shutdown. The second call must
    // neither ask again nor stop the service twice.
    if (closed_) return true;
    if (service_->Running() && model_->RunningCount() > 0) {
        if (state_.Services.Messages->Show(
                this, TitleWord(),
                QStringLiteral("Ученики ещё отвечают (%1). Завершить урок и остановить службу "
                               "класса? Их попытки будут завершены и оценены.")
                    .arg(model_->RunningCount()),
                TMsgIcon::Question, mbYes | mbNo) != TModalResult::Yes)
            return false;
        // This request has to be waited for, since the service is stopped a few lines below and
        // attempts must be ended before that. A failure or timeout is reported but does not keep
        // the window open.
        const QString error =
            service_->RequestAndWait(QStringLiteral("end-class"), {}, CloseWaitMs);
        if (!error.isEmpty())
            state_.Services.Messages->Show(this, TitleWord(),
                                           QStringLiteral("Урок не завершён: %1 Служба класса "
                                                          "остановлена; начатые попытки "
                                                          "продолжатся при её следующем запуске.")
                                               .arg(error),
                                           TMsgIcon::Warning, mbOK);
    }
    // Set before Stop, so that an UpdateButtons call made while the service goes down finds the
    // window closed and keeps the actions disabled.
    closed_ = true;
    PollTimer->stop();
    service_->Stop();
    return true;
}

// A refusal ignores the event, which keeps the window and the lesson as they were.
void TfrmClass::closeEvent(QCloseEvent* event) {
    if (!AgreeToClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmClass::reject() {
    // Esc closes the window through the same question as the close box.
    close();
}

// Puts the same question when the main window is being closed. On a refusal the event is both
// ignored and filtered out: returning true keeps it from the main window, whose own handler could
// accept it. After consent the event passes on as usual.
bool TfrmClass::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && parentWidget() && watched == parentWidget()->window() &&
        !closed_) {
        if (!AgreeToClose()) {
            event->ignore();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// The service's data goes in the user's generic data location, in a folder of its own.
QString ServiceFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kvelta-server");
}

}  // namespace

// Checks what can be checked before the service is launched, from the cheapest test to the
// password dialog, and leaves at the first obstacle. The window is not modal, so this returns
// while the lesson runs.
void RunClass(TAppState& state, QWidget* parent) {
    auto say = [&](const QString& text) {
        state.Services.Messages->Show(parent, TitleWord(), text, TMsgIcon::Information, mbOK);
    };
    // The window is created as a child of `parent`, so findChild finds a lesson already open and
    // brings it forward instead of starting a second service.
    if (auto* open = parent ? parent->findChild<TfrmClass*>() : nullptr) {
        open->raise();
        open->activateWindow();
        return;
    }
    if (!state.CurrentPacket || state.StudentSession) return;
    // The service is given a file name and not the packet in memory, so unsaved changes would not
    // reach the pupils.
    if (state.PacketFileName.isEmpty() || state.Modified) {
        say(QStringLiteral("Сохраните пакет: ученики получат тест из его файла."));
        return;
    }
    TClassServiceStart start;
    start.Program = FindClassServiceProgram();
    if (start.Program.isEmpty()) {
        say(
            QStringLiteral("Служба класса (kvelta-server) не найдена рядом с программой. "
                           "Переустановите программу."));
        return;
    }
    start.Package = state.PacketFileName;
    start.DataDir = ServiceFolder();
    // The class takes the test by its own settings, as a pupil here would.
    const TOptions options = EffectiveTestOptions(
        state.ProgramOptions, MachinePolicy(!state.Services.Registry->CanWrite()),
        state.CurrentPacket ? state.CurrentPacket->Settings : TTestSettings{});
    // A limit is passed on just when timing is on and positive. Otherwise TimeLimitMinutes keeps
    // its default.
    if (options.UseTime && options.TimeCount > 0) start.TimeLimitMinutes = options.TimeCount;
    start.ShowRightAnswers = options.ShowRightAnswers;
    // The class's answers go where "Статистика" reads them: a school's
    // server, or the application's own file (two processes on it are safe:
    // WAL and a busy timeout).
    start.Store = QString::fromStdString(StatisticsStoreLocation(state));
    if (IsSealedPackageFile(ToPath(state.PacketFileName))) {
        // Read once before the dialog, so repeated password attempts are tried on the same bytes.
        const std::string bytes = ReadWholeFile(ToPath(state.PacketFileName));
        TTestPasswordDlg dialog(
            TTestPasswordDlg::TMode::Open, state.PacketFileName.section('/', -1),
            [&](const std::string& password) -> std::optional<QString> {
                try {
                    // The unsealed contents are dropped: the call serves to test the password. A
                    // wrong one returns a text to show, and std::nullopt accepts it.
                    UnsealContents(bytes, password);
                } catch (const EWrongSealPassword&) {
                    return QStringLiteral("Неверный пароль теста. Попробуйте ещё раз.");
                }
                // The service opens the sealed file itself, so it needs the password that has just
                // passed the test.
                start.Password = QByteArray::fromStdString(password);
                return std::nullopt;
            },
            parent);
        const int result = dialog.exec();
        // Comes before the result is examined, so that an error such as a damaged file is not
        // taken for a cancelled dialog.
        if (dialog.Error()) std::rethrow_exception(dialog.Error());
        if (result != QDialog::Accepted) return;
    }
    auto* window = new TfrmClass(state, parent);
    // Nobody keeps a pointer to the window, so it has to delete itself on closing.
    window->setAttribute(Qt::WA_DeleteOnClose);
    const QString error = window->Start(start);
    if (!error.isEmpty()) {
        // The window was never shown, so no close event will come to trigger WA_DeleteOnClose, and
        // it is deleted by hand.
        delete window;
        state.Services.Messages->Show(parent, TitleWord(), error, TMsgIcon::Warning, mbOK);
        return;
    }
    window->show();
}

}  // namespace kvelta
