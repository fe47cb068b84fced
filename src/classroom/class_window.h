#pragma once
// "Провести в классе...": the teacher's class window. It starts the class
// service for the open package beside the application, shows where pupils
// join (address, class code and a QR code of both) and the live table of the
// class, refreshed every second, with the teacher's actions on the class and
// on one pupil. Closing it (or the application) stops the service, after a
// question while pupils are still answering.

#include <QDialog>
#include <QJsonObject>
#include <QString>

#include "classroom/class_service_process.h"

class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

namespace kvelta {

struct TAppState;
class TClassTableModel;

class TfrmClass : public QDialog {
    Q_OBJECT

public:
    TfrmClass(TAppState& state, QWidget* parent = nullptr);
    ~TfrmClass() override;

    // Starts the service; "" when it listens, otherwise the reason.
    QString Start(const TClassServiceStart& start);
    TClassServiceProcess& Service() { return *service_; }
    TClassTableModel& Model() { return *model_; }

    QLabel* AddressLabel = nullptr;
    QLabel* CodeLabel = nullptr;
    QLabel* QrLabel = nullptr;
    QLabel* ClassStateLabel = nullptr;
    QLabel* MessageLabel = nullptr;
    QTableView* PupilsTable = nullptr;
    QPushButton* StartStopButton = nullptr;
    QPushButton* AddTimeButton = nullptr;
    QPushButton* EndAttemptButton = nullptr;
    QPushButton* ContinueButton = nullptr;
    QPushButton* EndClassButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QTimer* PollTimer = nullptr;

    void StartStopButtonClick();
    void AddTimeButtonClick();
    void EndAttemptButtonClick();
    void ContinueButtonClick();
    void EndClassButtonClick();
    void PollTimerTimer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    // The application's main window closing closes the class first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the class may close: no pupil is answering, or the teacher
    // agreed to end the class. Ends it then.
    bool AgreeToClose();
    void Act(const QString& action, const QJsonObject& body, const QString& done);
    void ShowClass(const QJsonObject& table);
    // The selected pupil's line, or a message and an empty object.
    QJsonObject SelectedPupil();
    void UpdateButtons();

    TAppState& state_;
    TClassServiceProcess* service_ = nullptr;
    TClassTableModel* model_ = nullptr;
    QMenu* pupilMenu_ = nullptr;
    bool started_ = false;
    bool polling_ = false;
    bool closed_ = false;
};

// The command behind "Тест" → "Провести в классе...": a class window for the
// open package, or a message saying why there is none.
void RunClass(TAppState& state, QWidget* parent);

}  // namespace kvelta
