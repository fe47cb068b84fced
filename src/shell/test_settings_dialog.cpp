/*
 * Shows a package's test settings in controls and turns the controls back into settings.
 * SettingsToControls and ControlsToSettings mirror each other and are tied together by positions
 * in the combo lists, so the order of items in the constructor is part of the mapping and must
 * change together with both. FollowChoices enables just the number fields that the chosen time and
 * scale use. ShowTestSettings fills the dialog from the current package, and on OK it converts the
 * controls, pushes the change and closes; refused thresholds leave the dialog open for correction.
 */
#include "shell/test_settings_dialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/qt/ui_services.h"
#include "ui/app_state.h"
#include "ui/application_title.h"
#include "ui/package_commands.h"

namespace kvelta {

namespace {

const QString AsComputer = QStringLiteral("как в настройках компьютера");

// Returns the widget under its own type, so that creating, naming and assigning it fit in one
// expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A choice whose first item leaves the setting to the computer's options.
QComboBox* Choice(QWidget* parent, const char* name, std::initializer_list<QString> items) {
    auto* combo = Named(new QComboBox(parent), name);
    combo->addItem(AsComputer);
    for (const QString& item : items) combo->addItem(item);
    return combo;
}

// Two decimals limit what survives a round trip: a share of 0.33333 is shown as 33.33 % and read
// back as 0.3333.
QDoubleSpinBox* Percent(QWidget* parent, const char* name) {
    auto* spin = Named(new QDoubleSpinBox(parent), name);
    spin->setRange(0, 100);
    spin->setDecimals(2);
    spin->setSuffix(QStringLiteral(" %"));
    return spin;
}

// Index 0: unset; 1 and 2: the two values.
template <typename T>
int ChoiceOf(const std::optional<T>& value, T first) {
    // Whatever differs from `first` becomes 2, so this suits only types with two values. For the
    // hints, unset gives 0, true gives 1 and false gives 2.
    return !value ? 0 : (*value == first ? 1 : 2);
}

template <typename T>
std::optional<T> ValueOf(const QComboBox* combo, T first, T second) {
    // Besides item 0 this covers -1, which a combo box reports when nothing is selected.
    if (combo->currentIndex() <= 0) return std::nullopt;
    return combo->currentIndex() == 1 ? first : second;
}

}  // namespace

TfrmTestSettings::TfrmTestSettings(TAppState& state, QWidget* parent)
    : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("frmTestSettings"));
    setWindowTitle(QStringLiteral("Параметры теста"));

    TimeCombo = Choice(this, "TimeCombo",
                       {QStringLiteral("без ограничения"), QStringLiteral("ограничено, минут:")});
    TimeSpin = Named(new QSpinBox(this), "TimeSpin");
    // From one minute to a whole day, 1440 minutes. Zero is left out because a stored limit of 0
    // means "no limit", which has its own item in TimeCombo.
    TimeSpin->setRange(1, 24 * 60);
    // Stays as the suggested limit when the package has none, because SettingsToControls sets this
    // field only for a limit above zero.
    TimeSpin->setValue(20);
    OrderCombo = Choice(this, "OrderCombo",
                        {QStringLiteral("По порядку"), QStringLiteral("В случайном порядке")});
    HintsCombo =
        Choice(this, "HintsCombo", {QStringLiteral("разрешена"), QStringLiteral("запрещена")});
    NavigationCombo =
        Choice(this, "NavigationCombo",
               {QStringLiteral("свободный: можно вернуться к вопросу и изменить ответ"),
                QStringLiteral("только вперёд: «Далее» засчитывает ответ")});
    ReviewCombo = Choice(this, "ReviewCombo",
                         {QStringLiteral("показывать"), QStringLiteral("не показывать")});

    ScaleCombo = Named(new QComboBox(this), "ScaleCombo");
    // The position in this list is cast to and from TGradeBasis, so the items must keep the order
    // of that enum's values.
    ScaleCombo->addItems({QStringLiteral("обычная: по доле верных ответов, «3» от 55 %, «4» от "
                                         "70 %, «5» от 85 %"),
                          QStringLiteral("по доле верных ответов, свои границы"),
                          QStringLiteral("по доле баллов, свои границы"),
                          QStringLiteral("зачёт / незачёт по доле баллов")});
    Grade3Spin = Percent(this, "Grade3Spin");
    Grade4Spin = Percent(this, "Grade4Spin");
    Grade5Spin = Percent(this, "Grade5Spin");
    PassSpin = Percent(this, "PassSpin");

    auto* form = new QFormLayout;
    auto* time = new QHBoxLayout;
    time->addWidget(TimeCombo, 1);
    time->addWidget(TimeSpin);
    form->addRow(QStringLiteral("Время:"), time);
    form->addRow(QStringLiteral("Задавать вопросы:"), OrderCombo);
    form->addRow(QStringLiteral("Подсказка:"), HintsCombo);
    form->addRow(QStringLiteral("Порядок прохождения:"), NavigationCombo);
    form->addRow(QStringLiteral("Верные ответы после теста:"), ReviewCombo);
    form->addRow(QStringLiteral("Шкала оценок:"), ScaleCombo);
    form->addRow(QStringLiteral("«3» от:"), Grade3Spin);
    form->addRow(QStringLiteral("«4» от:"), Grade4Spin);
    form->addRow(QStringLiteral("«5» от:"), Grade5Spin);
    form->addRow(QStringLiteral("«зачёт» от:"), PassSpin);

    OKBtn = Named(new QPushButton(QStringLiteral("OK"), this), "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = Named(new QPushButton(QStringLiteral("Отмена"), this), "CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The signal also comes when code changes the index, so filling the controls updates the
    // enabled fields too.
    connect(TimeCombo, &QComboBox::currentIndexChanged, this, [this] { FollowChoices(); });
    connect(ScaleCombo, &QComboBox::currentIndexChanged, this, [this] { FollowChoices(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Puts the controls into the state of a package with no settings of its own, until the caller
    // loads real ones.
    SettingsToControls({});
}

// Disabled fields keep their numbers, so switching the scale away and back loses nothing typed.
// Scale 0 enables no threshold, 1 and 2 enable the three grades, and 3 enables the pass mark.
void TfrmTestSettings::FollowChoices() {
    TimeSpin->setEnabled(TimeCombo->currentIndex() == 2);
    const int scale = ScaleCombo->currentIndex();
    for (QDoubleSpinBox* spin : {Grade3Spin, Grade4Spin, Grade5Spin})
        spin->setEnabled(scale == 1 || scale == 2);
    PassSpin->setEnabled(scale == 3);
}

void TfrmTestSettings::SettingsToControls(const TTestSettings& settings) {
    const auto& limit = settings.TimeLimitMinutes;
    // An unset limit selects item 0, a limit of 0 selects item 1, and a limit of 45 selects item 2
    // with 45 in TimeSpin.
    TimeCombo->setCurrentIndex(!limit ? 0 : (*limit == 0 ? 1 : 2));
    if (limit && *limit > 0) TimeSpin->setValue(*limit);
    OrderCombo->setCurrentIndex(ChoiceOf(settings.Order, TTestOrder::InOrder));
    HintsCombo->setCurrentIndex(ChoiceOf(settings.HintsAllowed, true));
    NavigationCombo->setCurrentIndex(ChoiceOf(settings.Navigation, TTestNavigation::Free));
    ReviewCombo->setCurrentIndex(ChoiceOf(settings.ReviewShowsRightAnswers, true));
    // Without a scale in the package the thresholds show the defaults of TGradeScale.
    const TGradeScale scale = settings.Scale.value_or(TGradeScale{});
    ScaleCombo->setCurrentIndex(static_cast<int>(scale.Basis));
    // Thresholds are stored as shares and shown as percentages: 0.55 appears as 55.00 %.
    Grade3Spin->setValue(scale.Three * 100);
    Grade4Spin->setValue(scale.Four * 100);
    Grade5Spin->setValue(scale.Five * 100);
    PassSpin->setValue(scale.Pass * 100);
    // Called explicitly because a combo box sends no signal when its index is set to the value it
    // already has.
    FollowChoices();
}

std::optional<TTestSettings> TfrmTestSettings::ControlsToSettings(const TTestSettings& base) {
    // Starting from a copy carries over the fields that have no control here.
    TTestSettings settings = base;
    switch (TimeCombo->currentIndex()) {
        case 1:
            settings.TimeLimitMinutes = 0;
            break;
        case 2:
            settings.TimeLimitMinutes = TimeSpin->value();
            break;
        // Item 0 hands the limit back to the computer's options, which differs from storing 0 for
        // "no limit".
        default:
            settings.TimeLimitMinutes.reset();
    }
    settings.Order = ValueOf(OrderCombo, TTestOrder::InOrder, TTestOrder::Random);
    settings.HintsAllowed = ValueOf(HintsCombo, true, false);
    settings.Navigation =
        ValueOf(NavigationCombo, TTestNavigation::Free, TTestNavigation::ForwardOnly);
    settings.ReviewShowsRightAnswers = ValueOf(ReviewCombo, true, false);

    // Only what the file keeps of the scale chosen, so that the package reads
    // back as it is in memory.
    TGradeScale scale;
    scale.Basis = static_cast<TGradeBasis>(ScaleCombo->currentIndex());
    if (scale.Basis == TGradeBasis::RightShare || scale.Basis == TGradeBasis::PointShare) {
        scale.Three = Grade3Spin->value() / 100;
        scale.Four = Grade4Spin->value() / 100;
        scale.Five = Grade5Spin->value() / 100;
        // Equal neighbours are allowed: 55, 70, 85 and 55, 55, 85 pass, while 70, 55, 85 is
        // refused.
        if (!(scale.Three <= scale.Four && scale.Four <= scale.Five)) {
            state_.Services.Messages->Show(
                this, TitleWord(),
                QStringLiteral("Границы оценок должны расти: «3» не выше «4», «4» не выше «5». "
                               "Исправьте их и нажмите OK ещё раз."),
                TMsgIcon::Warning, mbOK);
            // No settings are returned, so the OK handler neither pushes a change nor closes the
            // dialog.
            return std::nullopt;
        }
    } else if (scale.Basis == TGradeBasis::PassFail) {
        scale.Pass = PassSpin->value() / 100;
    }
    // The fixed scale is no setting: a package without one grades the same.
    if (scale.Basis == TGradeBasis::RightCount)
        settings.Scale =
            base.Scale && base.Scale->Basis == TGradeBasis::RightCount ? base.Scale : std::nullopt;
    else
        settings.Scale = scale;
    return settings;
}

void ShowTestSettings(TAppState& state, TForms& forms, QWidget* parent) {
    // A sealed package is for testing only; a pupil changes nothing.
    if (!state.CurrentPacket || state.SealedPackage || state.StudentSession) return;
    TfrmTestSettings dialog(state, parent);
    dialog.SettingsToControls(state.CurrentPacket->Settings);
    // The constructor connects only Cancel; OK is connected here because it needs `forms` and the
    // package. Capturing by reference works because exec() returns before these locals go out of
    // scope.
    QObject::connect(dialog.OKBtn, &QPushButton::clicked, &dialog, [&] {
        if (auto settings = dialog.ControlsToSettings(state.CurrentPacket->Settings)) {
            PushChangeTestSettings(state, forms, std::move(*settings));
            dialog.accept();
        }
    });
    dialog.exec();
}

}  // namespace kvelta
