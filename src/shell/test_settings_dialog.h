#pragma once
// "Параметры теста": the settings the package carries of its own. Each can be
// left to the computer's options; OK puts the change on the package's undo
// stack.

#include <QDialog>
#include <optional>

#include "model/test_settings.h"

class QComboBox;
class QSpinBox;
class QDoubleSpinBox;
class QPushButton;

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmTestSettings : public QDialog {
public:
    TfrmTestSettings(TAppState& state, QWidget* parent);

    // The controls show `settings`.
    void SettingsToControls(const TTestSettings& settings);
    // The settings the controls show, over `base` (whose other fields stay);
    // nothing when the thresholds do not rise from "3" to "5" (the message
    // says so).
    std::optional<TTestSettings> ControlsToSettings(const TTestSettings& base);

    QComboBox* TimeCombo = nullptr;
    QSpinBox* TimeSpin = nullptr;
    QComboBox* OrderCombo = nullptr;
    QComboBox* HintsCombo = nullptr;
    QComboBox* NavigationCombo = nullptr;
    QComboBox* ReviewCombo = nullptr;
    QComboBox* ScaleCombo = nullptr;
    QDoubleSpinBox* Grade3Spin = nullptr;
    QDoubleSpinBox* Grade4Spin = nullptr;
    QDoubleSpinBox* Grade5Spin = nullptr;
    QDoubleSpinBox* PassSpin = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void FollowChoices();

    TAppState& state_;
};

// Opens the dialog for the current package; OK pushes the change.
void ShowTestSettings(TAppState& state, TForms& forms, QWidget* parent);

}  // namespace kvelta
