#pragma once
// "Статистика": the class report of the open package from the results store
// the tests write to (the embedded file beside the log, or the school's
// server), shown in a window and saved as a page on request.

#include <QDialog>
#include <string>

class QPushButton;
class QTextBrowser;
class QWidget;

namespace kvelta {

struct TAppState;

class TfrmStatistics : public QDialog {
    Q_OBJECT

public:
    TfrmStatistics(TAppState& state, const QString& packageTitle, std::string html,
                   QWidget* parent = nullptr);

    QTextBrowser* ReportBrowser = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* CloseButton = nullptr;

    void SaveButtonClick();

private:
    TAppState& state_;
    std::string html_;  // UTF-8, as saved
};

// Where the statistics come from: the store named in the options, else the
// embedded file beside the log (which is not made by looking at it).
std::string StatisticsStoreLocation(const TAppState& state);

// The command behind the statistics button: the report of the open package,
// or a message saying why there is none.
void ShowStatistics(TAppState& state, QWidget* parent);

}  // namespace kvelta
