/*
 * Presents the program options as a two-page modal dialog and carries the edits back into
 * state_.ProgramOptions and the settings store. Options reach the widgets through
 * OptionsToControls and return through ControlsToOptions, which validates before it assigns. OK
 * first checks that the password fields agree and the store is writable, then copies, writes and
 * closes; the cancel button and Esc close and refill the widgets from the options. The constructor
 * must build the widgets before the start-up access step, which receives this window, and the
 * destructor writes the options once more. Execute loads nothing itself, so the widgets show
 * whatever was last put in them.
 */
#include "settings/options_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/number_text.h"
#include "platform/qt/help_files.h"
#include "platform/qt/model_text.h"
#include "results/database.h"
#include "settings/access.h"
#include "settings/options.h"
#include "settings/secret_text.h"
#include "ui/app_state.h"
#include "ui/application_title.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/help_key.h"
#include "ui/main_commands.h"

namespace kvelta {

namespace {

// The time in minutes as the store keeps it. A text with a character outside
// Windows-1251 cannot be a number either; it gets the same message.
std::int32_t TimeText(const QString& text) {
    const std::string utf8 = text.toStdString();
    std::string bytes;
    try {
        // Caught here so that the caller sees one exception type for bad input: "12€" passes this
        // conversion and is left to StrToInt, while a character such as "分" fails here and becomes
        // the same EConvertError.
        bytes = Utf8ToCp1251(utf8);
    } catch (const EEncodingError&) {
        throw EConvertError("'" + utf8 + "' is not a valid integer value");
    }
    return StrToInt(bytes);
}

// The results store's name as the options keep it. A password in it would be
// written to the options file in the clear: it belongs in ~/.pgpass.
std::string ResultsStoreText(const QString& text) {
    // Trimming first makes a field of blanks the same as an empty one. The password check runs on
    // the UTF-8 text, before a conversion that can itself raise EEncodingError.
    const std::string utf8 = text.trimmed().toStdString();
    if (results::ConnectionHasPassword(utf8))
        throw EKveltaError(
            "Пароль в строке подключения к базе результатов не сохраняется. Уберите его из "
            "строки и укажите в файле ~/.pgpass (или в переменной PGPASSWORD).");
    return Utf8ToCp1251(utf8);
}

// The parent owns the button, so callers keep a plain pointer and never delete it.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Hands back the pointer it was given with its own type, so a widget can be created, named and
// assigned in one expression.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

TfrmOptions::TfrmOptions(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    // The widgets must exist before FormCreate, because the access step it runs is handed this
    // window.
    BuildControls();
    hide();
    FormCreate();
}

// FormDestroy reads state_, so the application state must outlive this window.
TfrmOptions::~TfrmOptions() { FormDestroy(); }

// Every widget gets a parent here and is deleted with it; the member pointers only refer to them.
// The initial enabled states are set by hand to match unticked boxes, because the toggled handlers
// are connected at the very end and fire only on a change.
void TfrmOptions::BuildControls() {
    PageControl1 = Named(new QTabWidget(this), "PageControl1");

    // Page "Тестирование".
    auto* TabSheet1 = Named(new QWidget(PageControl1), "TabSheet1");
    PoradokRadioGroup =
        Named(new QGroupBox(QStringLiteral("Задавать вопросы"), TabSheet1), "PoradokRadioGroup");
    poradokItems_ = new QButtonGroup(PoradokRadioGroup);
    auto* poradokLayout = new QVBoxLayout(PoradokRadioGroup);
    const QString items[] = {QStringLiteral("По порядку"), QStringLiteral("В случайном порядке")};
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(items[i], PoradokRadioGroup);
        item->setObjectName(QStringLiteral("PoradokRadioGroupItem%1").arg(i));
        // The id is the value stored in QuestionMode, so the order of the texts in items must not
        // change without converting stored options.
        poradokItems_->addButton(item, i);
        poradokLayout->addWidget(item);
    }
    poradokItems_->button(0)->setChecked(true);

    NavigationGroup =
        Named(new QGroupBox(QStringLiteral("Порядок прохождения"), TabSheet1), "NavigationGroup");
    navigationItems_ = new QButtonGroup(NavigationGroup);
    auto* navigationLayout = new QVBoxLayout(NavigationGroup);
    const QString ways[] = {
        QStringLiteral("Свободный: можно вернуться к вопросу, отметить его и изменить ответ"),
        QStringLiteral("Только вперёд: «Далее» засчитывает ответ")};
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(ways[i], NavigationGroup);
        item->setObjectName(QStringLiteral("NavigationItem%1").arg(i));
        // As above, the id is the stored value: 0 for free movement, 1 for forward only.
        navigationItems_->addButton(item, i);
        navigationLayout->addWidget(item);
    }
    navigationItems_->button(0)->setChecked(true);

    auto* GroupBox2 = Named(new QGroupBox(QStringLiteral("Время"), TabSheet1), "GroupBox2");
    TimeCheckBox =
        Named(new QCheckBox(QStringLiteral("Учитывать время"), GroupBox2), "TimeCheckBox");
    TimeEdit = Named(new QLineEdit(QStringLiteral("0"), GroupBox2), "TimeEdit");
    // Disabled together with its label because TimeCheckBox starts unticked; TimeCheckBoxClick
    // keeps the three in step afterwards.
    TimeEdit->setEnabled(false);
    TimeEdit->setMaximumWidth(80);
    Label3 = Named(new QLabel(QStringLiteral("мин."), GroupBox2), "Label3");
    Label3->setEnabled(false);
    auto* timeLayout = new QHBoxLayout(GroupBox2);
    timeLayout->addWidget(TimeCheckBox);
    timeLayout->addStretch();
    timeLayout->addWidget(TimeEdit);
    timeLayout->addWidget(Label3);

    LogCheckBox = Named(
        new QCheckBox(QStringLiteral("Добавлять информацию о тестируемом в журнал (test.log)"),
                      TabSheet1),
        "LogCheckBox");
    LogCheckBox->setChecked(true);
    HelpCheckBox = Named(
        new QCheckBox(QStringLiteral("Давать возможность воспользоваться подсказкой"), TabSheet1),
        "HelpCheckBox");
    HelpCheckBox->setChecked(true);
    RightAnswersCheckBox =
        Named(new QCheckBox(QStringLiteral("Показывать верные ответы после теста"), TabSheet1),
              "RightAnswersCheckBox");
    RightAnswersCheckBox->setToolTip(
        QStringLiteral("Ученик увидит рядом со своими ответами верные. В режиме экзамена "
                       "показываются только итоги."));

    // Said where it applies rather than in a line of its own: the page has
    // to fit a small screen at large text.
    const QString testOwn = QStringLiteral(
        "Тест со своими параметрами («Тест» → «Параметры теста...») идёт по ним, а не по "
        "этой настройке; значение, которое задал администратор компьютера, действует всегда.");
    // The casts give the braced list a single element type, which the loop needs to deduce it. A
    // tip on a group box also appears over children that have none of their own.
    for (QWidget* overridable :
         {static_cast<QWidget*>(PoradokRadioGroup), static_cast<QWidget*>(NavigationGroup),
          static_cast<QWidget*>(GroupBox2), static_cast<QWidget*>(HelpCheckBox)})
        overridable->setToolTip(testOwn);
    // Appended, not set, since setToolTip replaces the text and this box already explains exam
    // mode.
    RightAnswersCheckBox->setToolTip(RightAnswersCheckBox->toolTip() + QLatin1Char(' ') + testOwn);

    auto* GroupBox3 =
        Named(new QGroupBox(QStringLiteral("База результатов"), TabSheet1), "GroupBox3");
    ResultsStoreEdit = Named(new QLineEdit(GroupBox3), "ResultsStoreEdit");
    ResultsStoreEdit->setPlaceholderText(
        QStringLiteral("файл results.sqlite рядом с test.log; для сервера: postgresql://…"));
    ResultsStoreEdit->setToolTip(
        QStringLiteral("Пусто — результаты хранятся на этом компьютере. Для сервера школы — "
                       "строка подключения PostgreSQL, например "
                       "postgresql://class7@school-server/kvelta (вход учеников, не владельца "
                       "базы). Пароль укажите в ~/.pgpass."));
    auto* storeLayout = new QVBoxLayout(GroupBox3);
    storeLayout->addWidget(ResultsStoreEdit);

    auto* page1 = new QVBoxLayout(TabSheet1);
    page1->addWidget(PoradokRadioGroup);
    page1->addWidget(NavigationGroup);
    page1->addWidget(GroupBox2);
    page1->addWidget(LogCheckBox);
    page1->addWidget(HelpCheckBox);
    page1->addWidget(RightAnswersCheckBox);
    page1->addWidget(GroupBox3);
    page1->addStretch();
    PageControl1->addTab(TabSheet1, QStringLiteral("Тестирование"));

    // Page "Безопасность".
    auto* TabSheet2 = Named(new QWidget(PageControl1), "TabSheet2");
    auto* GroupBox1 = Named(new QGroupBox(QStringLiteral("Пароль"), TabSheet2), "GroupBox1");
    PassCheckBox = Named(new QCheckBox(QStringLiteral("Спрашивать пароль при входе"), GroupBox1),
                         "PassCheckBox");
    Label2 = Named(new QLabel(QStringLiteral("Пароль:"), GroupBox1), "Label2");
    PassEdit = Named(new QLineEdit(GroupBox1), "PassEdit");
    Label4 = Named(new QLabel(QStringLiteral("Подтверждение:"), GroupBox1), "Label4");
    PassPodEdit = Named(new QLineEdit(GroupBox1), "PassPodEdit");
    for (QLineEdit* field : {PassEdit, PassPodEdit}) {
        field->setEchoMode(QLineEdit::Password);
        ShowTypedAsStars(field);
        field->setEnabled(false);
        // textEdited fires for the user's changes only, not for text set by code, so emptying the
        // fields from the program does not count as a new password.
        connect(field, &QLineEdit::textEdited, this, [this] { passwordEdited_ = true; });
    }
    Label2->setEnabled(false);
    Label4->setEnabled(false);
    StudentCheckBox =
        Named(new QCheckBox(QStringLiteral("Разрешить вход в режиме ученика"), GroupBox1),
              "StudentCheckBox");
    // Follows PassCheckBox like the password fields: the choice of student mode is offered by the
    // dialog that asks for the password.
    StudentCheckBox->setEnabled(false);
    auto* passLayout = new QGridLayout(GroupBox1);
    passLayout->addWidget(PassCheckBox, 0, 0, 1, 2);
    passLayout->addWidget(Label2, 1, 0);
    passLayout->addWidget(PassEdit, 1, 1);
    passLayout->addWidget(Label4, 2, 0);
    passLayout->addWidget(PassPodEdit, 2, 1);
    passLayout->addWidget(StudentCheckBox, 3, 0, 1, 2);

    // Beside the password, since only the password ends a locked-down test early.
    ExamCheckBox =
        Named(new QCheckBox(QStringLiteral("Режим экзамена: тест на весь экран, досрочный выход "
                                           "только по паролю учителя"),
                            TabSheet2),
              "ExamCheckBox");

    auto* page2 = new QVBoxLayout(TabSheet2);
    page2->addWidget(GroupBox1);
    page2->addWidget(ExamCheckBox);
    page2->addStretch();
    PageControl1->addTab(TabSheet2, QStringLiteral("Безопасность"));
    PageControl1->setCurrentIndex(0);

    Button3 = MakeButton(this, "Button3", QStringLiteral("OK"));
    Button2 = MakeButton(this, "Button2", QStringLiteral("Отмена"));
    Button1 = MakeButton(this, "Button1", QStringLiteral("Помощь"));
    // Enter is OK, Esc is "Отмена" (keyPressEvent), F1 is "Помощь".
    Button3->setDefault(true);
    // The key runs the same handler as the help button, so both open the same document.
    AddHelpKey(this, state_.Services, [this] { Button1Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    // Ties the dialog to its layout's size hint: it follows the content and the user cannot resize
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button3, &QPushButton::clicked, this, &TfrmOptions::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmOptions::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TfrmOptions::Button1Click);
    // toggled also fires when code changes the tick, so loading options updates the dependent
    // fields as well as a click does.
    connect(TimeCheckBox, &QCheckBox::toggled, this, &TfrmOptions::TimeCheckBoxClick);
    connect(PassCheckBox, &QCheckBox::toggled, this, &TfrmOptions::PassCheckBoxClick);
}

int TfrmOptions::Execute() { return exec(); }

// Gives -1 when no button is checked, the state SetPoradokItemIndex makes for a negative index.
int TfrmOptions::PoradokItemIndex() const { return poradokItems_->checkedId(); }

void TfrmOptions::SetPoradokItemIndex(int index) {
    if (index < 0) {
        // An exclusive group always keeps one button checked; lift that to clear it.
        poradokItems_->setExclusive(false);
        for (QAbstractButton* item : poradokItems_->buttons()) item->setChecked(false);
        poradokItems_->setExclusive(true);
        return;
    }
    // Values above the last item are clamped, so a stored 5 selects item 1 and button() cannot
    // return null here.
    poradokItems_->button(std::min(index, 1))->setChecked(true);
}

void TfrmOptions::OptionsToControls() {
    const TOptions& options = state_.ProgramOptions;
    SetPoradokItemIndex(options.QuestionMode);
    // Any value other than 0 shows as item 1, so an unexpected 7 selects forward only and is saved
    // as 1 at the next OK.
    navigationItems_->button(options.Navigation == 0 ? 0 : 1)->setChecked(true);
    TimeCheckBox->setChecked(options.UseTime);
    TimeEdit->setText(QString::number(options.TimeCount));
    LogCheckBox->setChecked(options.AddToLog);
    HelpCheckBox->setChecked(options.UseHelp);
    RightAnswersCheckBox->setChecked(options.ShowRightAnswers);
    PassCheckBox->setChecked(options.Password);
    // The options hold only a hash, so there is no password to show. Empty fields with the flag
    // down mean that the stored one stays as it is.
    ClearPasswordField(PassEdit);
    ClearPasswordField(PassPodEdit);
    passwordEdited_ = false;
    StudentCheckBox->setChecked(options.StudentMode);
    ExamCheckBox->setChecked(options.ExamMode);
    ResultsStoreEdit->setText(FromModel(options.ResultsStore));
    // Called directly because toggled stays silent when a box already had the loaded value; the
    // enabled states then match in either case.
    TimeCheckBoxClick();
    PassCheckBoxClick();
}

void TfrmOptions::ControlsToOptions() {
    // Everything that can fail comes first, so a failure leaves ProgramOptions whole.
    const std::int32_t timeCount = TimeText(TimeEdit->text());
    const std::string resultsStore = ResultsStoreText(ResultsStoreEdit->text());
    // Starts as the current hash, so it is written back unchanged unless the user edited a
    // password field.
    std::string passString = state_.ProgramOptions.PassString;
    // Without this test, pressing OK after changing some other option would replace the stored
    // password with a hash of the empty field.
    if (passwordEdited_) {
        // Only PassEdit is read; Button3Click has already compared it with the confirmation, so
        // another caller must do that check first.
        std::optional<std::string> password = PasswordBytes(PassEdit->text());
        if (!password)
            throw EEncodingError("Пароль содержит символ, которого нет в кодировке Windows-1251",
                                 0xFFFD);
        // Hashing can throw, and the plain bytes have to be wiped on that path as well as on the
        // normal one.
        try {
            passString = HashPassword(*password);
        } catch (...) {
            Wipe(password);
            throw;
        }
        Wipe(password);
    }

    // Validation ends here: what follows only copies values already checked or read straight from
    // widgets.
    TOptions& options = state_.ProgramOptions;
    // Can store -1 if no item is chosen, which OptionsToControls later shows as no choice again.
    options.QuestionMode = PoradokItemIndex();
    options.Navigation = navigationItems_->checkedId() == 0 ? 0 : 1;
    options.UseTime = TimeCheckBox->isChecked();
    options.TimeCount = timeCount;
    options.AddToLog = LogCheckBox->isChecked();
    options.UseHelp = HelpCheckBox->isChecked();
    options.ShowRightAnswers = RightAnswersCheckBox->isChecked();
    options.Password = PassCheckBox->isChecked();
    options.PassString = std::move(passString);
    options.StudentMode = StudentCheckBox->isChecked();
    options.ExamMode = ExamCheckBox->isChecked();
    options.ResultsStore = resultsStore;

    // The hash is stored; the typed text is not needed any more.
    ClearPasswordField(PassEdit);
    ClearPasswordField(PassPodEdit);
    // Lowered after the fields are emptied; left up, the next OK would hash an empty field over
    // the password just set.
    passwordEdited_ = false;
}

void TfrmOptions::TimeCheckBoxClick() {
    const bool on = TimeCheckBox->isChecked();
    TimeEdit->setEnabled(on);
    Label3->setEnabled(on);
}

// Changes only what can be edited. Typed text and the student tick survive unticking, and
// ControlsToOptions still reads them.
void TfrmOptions::PassCheckBoxClick() {
    const bool on = PassCheckBox->isChecked();
    PassEdit->setEnabled(on);
    PassPodEdit->setEnabled(on);
    StudentCheckBox->setEnabled(on);
    Label2->setEnabled(on);
    Label4->setEnabled(on);
}

void TfrmOptions::Button3Click() {
    // Compared even when no password is asked: a half-typed one is a mistake either way.
    if (PassEdit->text() != PassPodEdit->text()) {
        state_.Services.Messages->Show(
            this, TitleWord(), QStringLiteral("Вы неверно задали пароль!"), TMsgIcon::None, mbOK);
        return;
    }
    // Options this account may not change (a machine's, set by its
    // administrator) are not changed for this run either: what the window
    // shows would otherwise differ from what the next run reads.
    if (!state_.Services.Registry->CanWrite()) {
        // An empty location simply drops the file part from the message.
        const std::string where = state_.Services.Registry->Location();
        state_.Services.Messages->Show(
            this, TitleWord(),
            QStringLiteral("Настройки этого компьютера задаёт администратор") +
                (where.empty() ? QString()
                               : QStringLiteral(" (файл ") + QString::fromStdString(where) +
                                     QStringLiteral(")")) +
                QStringLiteral(", и у вашей учётной записи нет права их менять. Изменения не "
                               "сохранены. Чтобы их изменить, обратитесь к администратору."),
            TMsgIcon::Warning, mbOK);
        // Takes the cancel path, so the refused edits are gone from the widgets too and the window
        // shows the options in force.
        Button2Click();
        return;
    }
    // A time that is not a number keeps the window open with nothing stored,
    // rather than storing the options before it and dropping the rest.
    RunCommand(state_.Services, this, [this] {
        ControlsToOptions();
        // Written now, not only at the end of the run: a crash or a logout
        // must not take the teacher's settings with it.
        WriteOptions(*state_.Services.Registry, state_.ProgramOptions);
        accept();
        PageControl1->setCurrentIndex(0);
    });
}

void TfrmOptions::Button2Click() {
    // Closes first, so the page switch and the refill happen on a hidden window and the user does
    // not see the fields jump.
    reject();
    PageControl1->setCurrentIndex(0);
    OptionsToControls();
}

void TfrmOptions::Button1Click() {
    // The application's help file as it is now (a hint may have pointed it at a
    // question's file); without a document for it, the built-in guide.
    RunCommand(state_.Services, this, [this] {
        if (ResolveHelpFile(state_.ApplicationHelpFile))
            state_.Services.Help->ShowHelp(this, state_.ApplicationHelpFile, std::nullopt);
        else
            state_.Services.Help->ShowGuideSection(this, guide::Options);
    });
}

// QDialog's own handling of Esc would call reject() alone and leave the abandoned edits in the
// widgets, hence the detour through Button2Click.
void TfrmOptions::keyPressEvent(QKeyEvent* event) {
    // Esc is "Отмена": the controls show the options again at the next
    // opening. (The close box only closes.)
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Button2Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmOptions::showEvent(QShowEvent* event) {
    // The base class may place the dialog itself, so the move below has to come after it.
    QDialog::showEvent(event);
    QWidget* owner = parentWidget() ? parentWidget()->window() : MainWidget(forms_);
    // Subtracting the dialog's own centre turns the target centre into a top-left corner: with the
    // owner centred at (960, 540) and a 400 by 300 dialog, rect().center() is (199, 149) and the
    // window goes to (761, 391). Without an owner it stays where the base class put it.
    if (owner) move(owner->frameGeometry().center() - rect().center());
}

void TfrmOptions::FormCreate() { RunStartupAccessStep(state_, forms_, this); }

// Picks up changes made to the options outside this window, such as the stronger hash the password
// dialog leaves in memory. It runs from the destructor, where an escaping exception would end the
// process, so everything is caught.
void TfrmOptions::FormDestroy() {
    try {
        WriteOptions(*state_.Services.Registry, state_.ProgramOptions);
    } catch (...) {
        // The write at the end of the run reports nothing; the store keeps what it had.
    }
}

}  // namespace kvelta
