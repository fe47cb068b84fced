#pragma once
// kvelta-server as the teacher's window runs it: a child process for the open
// package, its start lines read back (port, class code, fingerprint, the
// teacher's token), and the teacher's requests to it over HTTPS pinned to the
// fingerprint it printed. The child ends with this object.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kvelta {

struct TClassServiceStart {
    QString Program;                     // the kvelta-server executable
    QString Package;                     // .tst or .tstx
    std::optional<QByteArray> Password;  // a sealed package's test password (UTF-8)
    QString DataDir;                     // the service's folder
    QString Listen = QStringLiteral("0.0.0.0:0");
    QString Store;  // "" = the service's embedded store; a server, or a SQLite file
    int TimeLimitMinutes = 0;
    bool ShowRightAnswers = false;
};

// Where kvelta-server is: beside the application (installed), in the build
// tree next to it, or on PATH. "" when none.
QString FindClassServiceProgram();

class TClassServiceProcess : public QObject {
    Q_OBJECT

public:
    explicit TClassServiceProcess(QObject* parent = nullptr);
    ~TClassServiceProcess() override;

    // Starts the service and waits for its start lines. "" when it listens,
    // otherwise the reason in Russian (the service's own message when it
    // gave one).
    QString Start(const TClassServiceStart& start);
    // Stops the service (SIGTERM, then a kill if it does not end in time).
    void Stop();
    bool Running() const;
    qint64 ProcessId() const;

    quint16 Port() const { return port_; }
    const QString& Code() const { return code_; }
    const QString& Fingerprint() const { return fingerprint_; }
    // The addresses pupils can reach, "https://192.168.1.5:8443".
    const QStringList& Addresses() const { return addresses_; }

    using TDone = std::function<void(const QJsonObject& reply, const QString& error)>;
    // A teacher's request ("class" is a GET, every other action a POST with
    // `body`). `done` gets the reply, or "" reply and the error's text.
    void Request(const QString& action, const QJsonObject& body, TDone done);
    // The same, waiting at most `timeoutMs` for the reply (for closing).
    QString RequestAndWait(const QString& action, const QJsonObject& body, int timeoutMs);

signals:
    // The service ended without being asked to.
    void Ended(const QString& message);

private:
    void OnFinished();

    QProcess process_;
    QNetworkAccessManager* network_ = nullptr;
    QByteArray errors_;  // the tail of the service's log, for a failed start
    quint16 port_ = 0;
    QString code_, fingerprint_, teacher_;
    QStringList addresses_;
    bool stopping_ = false;
};

}  // namespace kvelta
