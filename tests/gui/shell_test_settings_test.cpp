// "Тест" → "Параметры теста...": the package's own settings set in the
// dialog, taken back and done again through the undo stack, saved with the
// package and shown again when it is opened.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include "editors_helpers.h"
#include "model/packet_file.h"
#include "platform/qt/model_text.h"
#include "support/packet_builders.h"

namespace kvelta::test {
namespace {

// Drives the test settings dialog through the main window and checks the package's own settings
// afterwards. A fixture writes a three-question package to a temporary file, opens it, and runs a
// callback inside the modal dialog, where controls are found by object name. The first test takes
// one set of values through OK, undo, redo, save and reopening, comparing each time with the same
// expected settings. The second gives grade thresholds that do not rise, then corrects them in the
// same dialog. Both depend on the package being open before the dialog is called up.
template <typename T>
T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    // Callers use the result without a null check, so a missing control must end the test here:
    // the failure is recorded with its name, then the throw leaves the callback.
    if (!child) {
        ADD_FAILURE() << "No control " << name << " on " << window->objectName().toStdString();
        throw TTestAbort(std::string("missing ") + name);
    }
    return child;
}

class TestSettingsDialog : public TEditorsFixture {
protected:
    void Open() {
        file_ = WritePacketFile(TempPath("p.tst"), MakePacket("Пакет", "", {0, 2, 4}));
        // The file name is queued before the click, because the click opens the file dialog that
        // takes it.
        Scripted().Files->PushFileName(file_);
        Click("SpeedButton7");
    }
    // Opens the dialog and runs `drive` on it.
    void WithDialog(const std::function<void(QWidget*)>& drive) {
        ASSERT_TRUE(RunModal([this] { Click("TestSettings"); },
                             [&](QWidget* dialog) {
                                 ASSERT_EQ(dialog->objectName(), "frmTestSettings");
                                 drive(dialog);
                                 // A callback that pressed OK or Cancel has already closed the
                                 // dialog. One that left it open gets Cancel here, so that the
                                 // modal run can end.
                                 if (dialog->isVisible())
                                     Child<QPushButton>(dialog, "CancelBtn")->click();
                             }));
    }
    QString file_;
};

// What the values entered in the first test must become: index 2 in the combos gives Random, no
// hints and ForwardOnly, and the percents 40, 60 and 80 become the shares 0.4, 0.6 and 0.8. The
// review setting stays unset, as its combo is not touched.
TTestSettings Expected() {
    TTestSettings s;
    s.TimeLimitMinutes = 15;
    s.Order = TTestOrder::Random;
    s.HintsAllowed = false;
    s.Navigation = TTestNavigation::ForwardOnly;
    s.Scale = TGradeScale{TGradeBasis::PointShare, 0.4, 0.6, 0.8, 0.5};
    return s;
}

TEST_F(TestSettingsDialog, SetOkSavedAndShownAgainWhenReopened) {
    Open();
    WithDialog([](QWidget* dialog) {
        // A package without settings leaves everything to the computer.
        for (const char* name :
             {"TimeCombo", "OrderCombo", "HintsCombo", "NavigationCombo", "ReviewCombo"}) {
            EXPECT_EQ(Child<QComboBox>(dialog, name)->currentIndex(), 0) << name;
            EXPECT_EQ(Child<QComboBox>(dialog, name)->currentText(), "как в настройках компьютера");
        }
        EXPECT_EQ(Child<QComboBox>(dialog, "ScaleCombo")->currentIndex(), 0);
        // While a combo leaves its setting to the computer, the number that belongs to it cannot
        // be edited.
        EXPECT_FALSE(Child<QSpinBox>(dialog, "TimeSpin")->isEnabled());
        EXPECT_FALSE(Child<QDoubleSpinBox>(dialog, "Grade3Spin")->isEnabled());

        Child<QComboBox>(dialog, "TimeCombo")->setCurrentIndex(2);
        EXPECT_TRUE(Child<QSpinBox>(dialog, "TimeSpin")->isEnabled());
        Child<QSpinBox>(dialog, "TimeSpin")->setValue(15);
        Child<QComboBox>(dialog, "OrderCombo")->setCurrentIndex(2);
        Child<QComboBox>(dialog, "HintsCombo")->setCurrentIndex(2);
        Child<QComboBox>(dialog, "NavigationCombo")->setCurrentIndex(2);
        Child<QComboBox>(dialog, "ScaleCombo")->setCurrentIndex(2);
        Child<QDoubleSpinBox>(dialog, "Grade3Spin")->setValue(40);
        Child<QDoubleSpinBox>(dialog, "Grade4Spin")->setValue(60);
        Child<QDoubleSpinBox>(dialog, "Grade5Spin")->setValue(80);
        Child<QPushButton>(dialog, "OKBtn")->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(State().CurrentPacket->Settings, Expected());
    EXPECT_TRUE(State().Modified);

    // One step of the undo stack, both ways.
    Click("EditUndo");
    // Undo brings back the state that was opened, so the settings are empty and the unsaved mark
    // goes too.
    EXPECT_TRUE(State().CurrentPacket->Settings.Empty());
    EXPECT_FALSE(State().Modified);
    Click("EditRedo");
    EXPECT_EQ(State().CurrentPacket->Settings, Expected());

    Click("N11");
    EXPECT_FALSE(State().Modified);
    // The file is loaded afresh, so this checks what was written and not what is in memory.
    EXPECT_EQ(LoadPacket(ToPath(file_)).Settings, Expected());

    // Opened again, the dialog shows what the file holds; Cancel changes nothing.
    Scripted().Files->PushFileName(file_);
    Click("SpeedButton7");
    ASSERT_EQ(State().CurrentPacket->Settings, Expected());
    WithDialog([](QWidget* dialog) {
        EXPECT_EQ(Child<QComboBox>(dialog, "TimeCombo")->currentIndex(), 2);
        EXPECT_EQ(Child<QSpinBox>(dialog, "TimeSpin")->value(), 15);
        EXPECT_EQ(Child<QComboBox>(dialog, "OrderCombo")->currentIndex(), 2);
        EXPECT_EQ(Child<QComboBox>(dialog, "ReviewCombo")->currentIndex(), 0);
        EXPECT_EQ(Child<QComboBox>(dialog, "ScaleCombo")->currentIndex(), 2);
        EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(dialog, "Grade4Spin")->value(), 60);
        // A change is made before Cancel, so that a dialog writing straight into the package would
        // be caught below.
        Child<QComboBox>(dialog, "TimeCombo")->setCurrentIndex(0);
        Child<QPushButton>(dialog, "CancelBtn")->click();
    });
    EXPECT_EQ(State().CurrentPacket->Settings, Expected());
    EXPECT_FALSE(State().Modified);
}

TEST_F(TestSettingsDialog, ThresholdsThatDoNotRiseAreRefusedAndTheDialogStays) {
    Open();
    WithDialog([this](QWidget* dialog) {
        // Index 1 counts the share of right answers, as the basis checked at the end shows; index
        // 2 in the other test counts points.
        Child<QComboBox>(dialog, "ScaleCombo")->setCurrentIndex(1);
        Child<QDoubleSpinBox>(dialog, "Grade3Spin")->setValue(70);
        // 70 for a three is above 60 for a four, so OK has to refuse the pair.
        Child<QDoubleSpinBox>(dialog, "Grade4Spin")->setValue(60);
        Child<QPushButton>(dialog, "OKBtn")->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(Scripted().Messages->Last().Text.startsWith("Границы оценок должны расти"));
        // Put right, the same OK takes it.
        Child<QDoubleSpinBox>(dialog, "Grade3Spin")->setValue(50);
        Child<QPushButton>(dialog, "OKBtn")->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    // The scale is optional and is dereferenced below, so the test stops here if it is not set.
    ASSERT_TRUE(State().CurrentPacket->Settings.Scale);
    EXPECT_EQ(State().CurrentPacket->Settings.Scale->Basis, TGradeBasis::RightShare);
    EXPECT_DOUBLE_EQ(State().CurrentPacket->Settings.Scale->Three, 0.5);
}

}  // namespace
}  // namespace kvelta::test
