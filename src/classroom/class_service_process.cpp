/*
 * Runs the class service as a child process and talks to it for the teacher. Start() blocks while
 * it reads the port, code, fingerprint and token from the child's standard output; Request() then
 * uses the port, token and fingerprint, so it needs a successful Start() first. RequestAndWait()
 * wraps Request() in a local event loop. Stop() marks the end as intended, which keeps
 * OnFinished() from reporting it through Ended.
 */
#include "classroom/class_service_process.h"

#include <sys/prctl.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <memory>

namespace kvelta {

namespace {

// Used twice in Start(), once for launching the program and once for its start lines, so each
// phase has its own 30 s.
constexpr int StartTimeoutMs = 30000;
constexpr int RequestTimeoutMs = 5000;
const char* const LogFileName = "service.log";

QString Colons(const QByteArray& digest) {
    QStringList parts;
    // The cast matters where char is signed: byte 0xAB would otherwise be negative and not print
    // as two digits. Padding turns 0x0A into "0A". The result is compared as text with the printed
    // fingerprint.
    for (const char byte : digest)
        parts << QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QChar('0'));
    return parts.join(':').toUpper();
}

// The last line the service wrote to its log, without its program name.
QString LastLogLine(const QString& file) {
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly)) return {};
    // The log is appended to at every start and can grow, so only its tail is read. The tail may
    // begin in the middle of a line, but only the last line is used.
    if (log.size() > 4096) log.seek(log.size() - 4096);
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty()) return {};
    QString line = lines.last().trimmed();
    const QString prefix = QStringLiteral("kvelta-server: ");
    if (line.startsWith(prefix)) line.remove(0, prefix.size());
    return line;
}

}  // namespace

QString FindClassServiceProgram() {
    const QString name = QStringLiteral("kvelta-server");
    const QString here = QCoreApplication::applicationDirPath();
    // The first match wins, so a program beside the application takes precedence over the build
    // tree, and PATH comes last.
    for (const QString& candidate :
         {here + "/" + name, here + "/../server/" + name, here + "/../src/server/" + name}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return info.canonicalFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

TClassServiceProcess::TClassServiceProcess(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {
    connect(&process_, &QProcess::finished, this, &TClassServiceProcess::OnFinished);
}

// Stop() waits for the child here, while process_ still exists.
TClassServiceProcess::~TClassServiceProcess() { Stop(); }

// Blocks the calling thread until the class code line is read, the child ends or the time is up.
// The port, code, token and addresses are stored as their lines arrive.
QString TClassServiceProcess::Start(const TClassServiceStart& start) {
    QDir().mkpath(start.DataDir);
    QStringList args{
        "--package",   start.Package,           "--listen",        start.Listen, "--data",
        start.DataDir, "--print-teacher-token", "--wait-for-start"};
    if (!start.Store.isEmpty()) args << "--store" << start.Store;
    // Zero or less passes no limit to the service.
    if (start.TimeLimitMinutes > 0)
        args << "--time-limit" << QString::number(start.TimeLimitMinutes);
    if (start.ShowRightAnswers) args << "--show-right-answers";
    // Only the flag goes on the command line, since arguments are visible in the system's process
    // list; the password itself is written to standard input below.
    if (start.Password) args << "--password-stdin";
    const QString log = start.DataDir + "/" + LogFileName;
    // Sent to a file, so no pipe has to be emptied during the lesson, and LastLogLine() can find
    // the reason for a failed start.
    process_.setStandardErrorFile(log, QIODevice::Append);
    // An application that crashes takes its class's service with it; the
    // attempts go on at the next start from the store.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Linux ties the death signal to the thread that started the child, not to the whole
    // application, so Start() must be called on a thread that lives as long as the service should.
    process_.start(start.Program, args);
    if (!process_.waitForStarted(StartTimeoutMs))
        return QStringLiteral("Служба класса не запустилась (%1). Проверьте установку программы.")
            .arg(process_.errorString());
    // Must be written before the channel is closed; closing takes effect after the pending data
    // has gone out.
    if (start.Password) process_.write(*start.Password + "\n");
    // The service's console is the teacher's window now: nothing more comes on stdin.
    process_.closeWriteChannel();

    QDeadlineTimer deadline(StartTimeoutMs);
    bool listening = false, told = false;
    while (!told && !deadline.hasExpired()) {
        // Lines already buffered are handled before waiting, because no further data might come to
        // end the wait.
        if (!process_.canReadLine() &&
            !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            // A failed wait means either that the child ended, which leaves the loop, or that time
            // ran out, which the loop condition detects.
            if (process_.state() != QProcess::Running) break;
            continue;
        }
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            // Splits at the first "=" only, so "teacher=ab=" gives the value "ab=". A line without
            // one gets an empty key and is tried against the Russian prefixes instead.
            const auto eq = line.indexOf('=');
            const QString key = eq > 0 ? line.left(eq) : QString(), value = line.mid(eq + 1);
            if (key == "port")
                port_ = static_cast<quint16>(value.toUInt());
            else if (key == "code")
                code_ = value;
            else if (key == "fingerprint")
                fingerprint_ = value;
            else if (key == "teacher")
                teacher_ = value;
            else if (key == "resumed")
                listening = true;
            else if (line.startsWith(QStringLiteral("Служба класса: ")))
                addresses_ << line.mid(QStringLiteral("Служба класса: ").size());
            // The service's lines for people end with the class code.
            else if (line.startsWith(QStringLiteral("Код класса:")))
                told = true;
        }
    }
    // The lines read decide, not how the loop ended: "resumed", a port other than 0 and the token
    // are required, while a missing class code line alone is no failure.
    if (!listening || port_ == 0 || teacher_.isEmpty()) {
        stopping_ = true;
        Stop();
        const QString why = LastLogLine(log);
        return why.isEmpty() ? QStringLiteral(
                                   "Служба класса не ответила при запуске. Повторите "
                                   "или перезапустите программу.")
                             : QStringLiteral("Служба класса не запустилась: %1").arg(why);
    }
    return {};
}

// Can block for up to about 7 s: 5 s for an orderly end, then 2 s after the kill. stopping_ is set
// first because waitForFinished() can emit finished() and so run OnFinished().
void TClassServiceProcess::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    stopping_ = true;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

bool TClassServiceProcess::Running() const { return process_.state() == QProcess::Running; }

qint64 TClassServiceProcess::ProcessId() const { return process_.processId(); }

void TClassServiceProcess::OnFinished() {
    if (stopping_) return;
    emit Ended(
        QStringLiteral("Служба класса остановилась. Ученики не могут отвечать; закройте "
                       "окно класса и начните урок заново."));
}

// Goes to the loopback address whatever address the service listens on for pupils. `done` is tied
// to this object and is not called once it has been destroyed.
void TClassServiceProcess::Request(const QString& action, const QJsonObject& body, TDone done) {
    QNetworkRequest request(
        QUrl(QStringLiteral("https://127.0.0.1:%1/v1/teacher/%2").arg(port_).arg(action)));
    request.setRawHeader("Authorization", "Bearer " + teacher_.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setTransferTimeout(RequestTimeoutMs);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(tls);
    QNetworkReply* reply =
        action == "class"
            ? network_->get(request)
            : network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The certificate is self-signed: it is trusted when it is the very one
    // the service printed at its start, and only then.
    connect(reply, &QNetworkReply::sslErrors, reply, [this, reply](const QList<QSslError>& errors) {
        const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
        if (!peer.isNull() && Colons(peer.digest(QCryptographicHash::Sha256)) == fingerprint_)
            reply->ignoreSslErrors(errors);
    });
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        const QJsonDocument json = QJsonDocument::fromJson(reply->readAll());
        const QJsonObject object = json.object();
        // Success needs both no network error and a JSON object in the body.
        if (reply->error() == QNetworkReply::NoError && json.isObject()) return done(object, {});
        // An HTTP error status also counts as a reply error, but its body is still read, so the
        // service's own message is preferred to Qt's text.
        const QString message = object.value("message").toString();
        done({}, message.isEmpty()
                     ? QStringLiteral("Служба класса не ответила (%1).").arg(reply->errorString())
                     : message);
    });
}

// Returns only the error text, "" on success, and drops the reply's content. Other events of the
// application are handled while it waits, so slots may run before it returns.
QString TClassServiceProcess::RequestAndWait(const QString& action, const QJsonObject& body,
                                             int timeoutMs) {
    // The reply may come after the wait gave up: what it writes to outlives this call.
    struct TWait {
        QEventLoop Loop;
        bool Finished = false;
        // This text stands when the timer ends the loop before the reply does.
        QString Error = QStringLiteral("Служба класса не ответила вовремя.");
    };
    const auto wait = std::make_shared<TWait>();
    // The callback shares ownership of `wait`, so a late reply writes to a live object even after
    // this function has returned.
    Request(action, body, [wait](const QJsonObject&, const QString& error) {
        wait->Error = error;
        wait->Finished = true;
        wait->Loop.quit();
    });
    // With the loop as its context, the timer is dropped if the loop is destroyed first.
    QTimer::singleShot(timeoutMs, &wait->Loop, &QEventLoop::quit);
    // A quit() before exec() has no effect, so a reply that is already in must skip the loop or it
    // would wait out the whole timeout.
    if (!wait->Finished) wait->Loop.exec();
    return wait->Error;
}

}  // namespace kvelta
