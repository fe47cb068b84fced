/*
 * Carries a pupil's attempt from joining the class to the grade, over HTTPS with a pinned
 * certificate. Join() or Resume() fills state_, Answer() writes each answer to the queue file
 * before Flush() sends the oldest one, and OnAnswerReply() decides whether it is dropped, resent
 * or renumbered. sending_ is held by an answer, a recount or the finish request, so these never
 * overlap; polls, pictures and focus reports go beside them. Finish() only stores its callback,
 * and the finish request leaves once no answer is pending. retry_ leads back into Flush() after a
 * failure.
 */
#include "class_client.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <stdexcept>

#include "class_client/class_pin.h"

namespace kvelta::class_client {

namespace {

// Applies when no bytes move for this long. It also frees the queue: sending_ stays set until the
// reply finishes, so a request that hung forever would hold back every later answer.
constexpr int RequestTimeoutMs = 10'000;
constexpr int RetryMs = 2'000;
// The service counts a pupil as lost after 20 s unheard.
constexpr int KeepSeenMs = 5'000;

QString NoConnection() {
    return QStringLiteral(
        "Нет связи с сервером класса: ответы сохранены и будут отправлены, когда связь "
        "вернётся.");
}

QString WrongCertificate() {
    return QStringLiteral(
        "Сертификат сервера класса не совпадает с отпечатком, который вы ввели. Возможно, "
        "это чужой сервер: сверьте адрес и отпечаток с теми, что показывает учитель.");
}

}  // namespace

TClassAddress ParseClassAddress(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return {};
    // Without a scheme QUrl would take "school" in "school:9000" for the scheme itself, so https
    // is put in front first. Text that already names another scheme, such as http, is refused
    // below.
    if (!t.contains(QStringLiteral("://"))) t = QStringLiteral("https://") + t;
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return {};
    const int port = url.port(8443);
    // An explicit port 0 parses as valid but cannot be connected to, so it counts as no address.
    if (port <= 0 || port > 65535) return {};
    return {url.host(), static_cast<quint16>(port), {}};
}

TClassClient::TClassClient(TClassAddress address, QString queueFile, QObject* parent)
    : QObject(parent),
      address_(std::move(address)),
      queue_(std::move(queueFile)),
      network_(new QNetworkAccessManager(this)) {
    // Text that is no pin becomes empty here, and Join() refuses to start with an empty pin.
    address_.Pin = NormalizedPin(address_.Pin);
    // Each failure arms the timer for one further try; a try that fails again arms it anew.
    retry_.setSingleShot(true);
    retry_.setInterval(RetryMs);
    connect(&retry_, &QTimer::timeout, this, &TClassClient::Flush);
    auto* seen = new QTimer(this);
    seen->setInterval(KeepSeenMs);
    connect(seen, &QTimer::timeout, this, [this] {
        // The poll keeps the pupil counted as present and also picks up a start by the teacher. At
        // 5 s, several polls fit into the 20 s window, so one lost poll does no harm. The empty
        // callback is why Refresh() tests `done` before calling it.
        if (!state_.Secret.isEmpty() && !ended_) Refresh({});
    });
    seen->start();
}

TClassClient::~TClassClient() {
    // A reply aborted while this object is half gone must not reach it: what
    // it would update is already destroyed. Whatever was on the way is in
    // the queue file and is sent by whoever takes the attempt up.
    for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>()) {
        // Disconnecting has to come before abort(), because abort() itself emits finished().
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

// Common path of all requests. `replied` runs after reachability is updated and ReplyReceived is
// emitted, and may be empty when the caller does not care. It gets a filled Error for "pin" and
// "network", and the service's own code for statuses from 400 up.
void TClassClient::Send(const QString& method, const QString& path, const QJsonObject& body,
                        TReplied replied) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(address_.Host);
    url.setPort(address_.Port);
    // Picture() passes a path that is already percent-encoded. The default mode would encode the
    // percent sign again and turn "a%2Fb" into "a%252Fb".
    url.setPath(path, QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // There is no secret before a join succeeds, so the join request goes out without this header.
    if (!state_.Secret.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + state_.Secret.toLatin1());
    request.setTransferTimeout(RequestTimeoutMs);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(tls);
    // Any method other than GET is posted, and an empty body goes out as "{}".
    QNetworkReply* reply =
        method == QStringLiteral("GET")
            ? network_->get(request)
            : network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    const QString pin = address_.Pin;
    // Shared by the two handlers below: abort() leaves only a general "cancelled" error, so the
    // finished handler could not otherwise tell a wrong certificate from a lost network.
    auto pinFailed = std::make_shared<bool>(false);
    // The certificate is self-signed: trusted when it is the pinned one and
    // only then, and checked even when the system would trust it.
    connect(reply, &QNetworkReply::sslErrors, reply, [reply, pin](const QList<QSslError>& errors) {
        if (MatchesPin(reply->sslConfiguration().peerCertificate(), pin))
            reply->ignoreSslErrors(errors);
    });
    // Covers a certificate the system trusts, for which sslErrors is not emitted. The signal comes
    // after the handshake but before the request is sent, so aborting here keeps the secret and
    // the answer from leaving.
    connect(reply, &QNetworkReply::encrypted, reply, [reply, pin, pinFailed] {
        if (!MatchesPin(reply->sslConfiguration().peerCertificate(), pin)) {
            *pinFailed = true;
            // The flag must already be set at this point, as abort() can run the finished handler
            // at once.
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, path, pin, pinFailed, replied = std::move(replied)] {
                reply->deleteLater();
                TReply r;
                r.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                r.Raw = reply->readAll();
                // No HTTP status means that no response headers arrived: connection failure,
                // timeout, refused handshake or the abort above.
                if (r.Status == 0) {
                    // A failed handshake counts as a wrong certificate only if the certificate
                    // does not match; with a matching one it is reported as a network failure.
                    const bool tls = reply->error() == QNetworkReply::SslHandshakeFailedError;
                    if (*pinFailed ||
                        (tls && !MatchesPin(reply->sslConfiguration().peerCertificate(), pin))) {
                        r.Error = QStringLiteral("pin");
                        r.Message = WrongCertificate();
                    } else {
                        r.Error = QStringLiteral("network");
                        r.Message = NoConnection();
                        // A pin mismatch leaves reachable_ as it was; only the network case
                        // reports the service as lost.
                        SetReachable(false);
                    }
                } else {
                    // Even an error status proves that the service can be reached.
                    SetReachable(true);
                    emit ReplyReceived(path, r.Raw);
                    // A body that is not a JSON object, such as a picture, gives an empty Body;
                    // Picture() uses Raw instead.
                    r.Body = QJsonDocument::fromJson(r.Raw).object();
                    if (r.Status >= 400) {
                        r.Error = r.Body.value("error").toString();
                        r.Message = r.Body.value("message").toString();
                        if (r.Message.isEmpty())
                            r.Message =
                                QStringLiteral("Сервер класса отказал (%1). Сообщите учителю.")
                                    .arg(r.Status);
                    }
                }
                if (replied) replied(r);
            });
}

void TClassClient::SetReachable(bool reachable) {
    // Signals only changes. As reachable_ begins as true, a first success is silent and a first
    // failure is announced.
    if (reachable_ == reachable) return;
    reachable_ = reachable;
    emit ReachableChanged(reachable);
}

void TClassClient::TakeQuestions(const QJsonObject& reply) {
    // Title and questions keep their old values when the reply leaves them out, whereas a missing
    // "started" is read as true.
    if (reply.contains("title")) title_ = reply.value("title").toString();
    started_ = reply.value("started").toBool(true);
    if (reply.contains("questions")) questions_ = reply.value("questions").toArray();
}

void TClassClient::Join(const QString& code, const QString& firstName, const QString& lastName,
                        TDone done) {
    if (address_.Pin.isEmpty()) {
        done(QStringLiteral(
            "Не задан отпечаток сертификата сервера класса. Введите отпечаток, который "
            "показывает учитель, или выберите класс из найденных в сети."));
        return;
    }
    // Dropping the old secret stops the periodic poll until the new one arrives. The queue file is
    // untouched until the join succeeds.
    state_ = {};
    const QJsonObject body{{"code", code.trimmed()},
                           {"first_name", firstName.trimmed()},
                           {"last_name", lastName.trimmed()}};
    Send(QStringLiteral("POST"), QStringLiteral("/v1/join"), body,
         [this, done = std::move(done)](const TReply& r) {
             // The general network text promises that answers are saved, which means nothing
             // before joining, so it is replaced by one naming the address. A wrong certificate
             // also has status 0 but keeps its own message through the next check.
             if (r.Status == 0 && r.Error == QStringLiteral("network"))
                 return done(QStringLiteral("Не удалось связаться с сервером класса %1:%2. "
                                            "Проверьте адрес и сеть, затем попробуйте снова.")
                                 .arg(address_.Host)
                                 .arg(address_.Port));
             if (r.Status != 200) return done(r.Message);
             state_.Host = address_.Host;
             state_.Port = address_.Port;
             state_.Pin = address_.Pin;
             state_.Attempt = r.Body.value("attempt").toString();
             state_.Secret = r.Body.value("secret").toString();
             // Taking over an attempt from another machine goes on after its answers.
             state_.NextSeq = r.Body.value("answered").toArray().size();
             ended_ = false;
             TakeQuestions(r.Body);
             QString error;
             // Saved even with no answers yet, so that Resume() can find the attempt if the
             // application closes before the first one.
             if (!queue_.Save(state_, &error)) return done(error);
             done({});
         });
}

// Load() may throw, which is turned into an error text for `done`. In that case, and when nothing
// is saved, `done` runs before this returns.
void TClassClient::Resume(TDone done) {
    std::optional<TQueueState> saved;
    try {
        saved = queue_.Load();
    } catch (const std::exception& e) {
        return done(QString::fromStdString(e.what()));
    }
    if (!saved || saved->Secret.isEmpty())
        return done(QStringLiteral("На этом компьютере нет начатого теста класса."));
    state_ = *saved;
    // The saved address and pin replace those given to the constructor, so the attempt goes back
    // to the service it was joined on.
    address_ = {state_.Host, state_.Port, NormalizedPin(state_.Pin)};
    ended_ = false;
    Refresh(std::move(done));
    Flush();
}

void TClassClient::Refresh(TDone done) {
    Send(QStringLiteral("GET"), QStringLiteral("/v1/questions"), {},
         [this, done = std::move(done)](const TReply& r) {
             if (r.Status == 200) {
                 TakeQuestions(r.Body);
                 if (!started_ && state_.Pending.empty()) retry_.stop();
             } else if (r.Status == 401) {
                 ended_ = true;
                 emit AttemptEnded(r.Message);
             }
             if (done) done(r.Status == 200 ? QString() : r.Message);
         });
}

// The answer must be on disk before it is sent. With NextSeq 4 it is queued as 4 and NextSeq
// becomes 5; if saving fails both steps are undone, so the number 4 is used again and no gap
// arises. A time of zero or less means now.
bool TClassClient::Answer(int question, const QJsonValue& answer, qint64 givenAtMs,
                          QString* error) {
    if (givenAtMs <= 0) givenAtMs = QDateTime::currentMSecsSinceEpoch();
    state_.Pending.push_back({state_.NextSeq, question, answer, givenAtMs});
    ++state_.NextSeq;
    if (!queue_.Save(state_, error)) {
        state_.Pending.pop_back();
        --state_.NextSeq;
        return false;
    }
    Flush();
    return true;
}

void TClassClient::ReportFocusLoss() {
    if (state_.Secret.isEmpty() || ended_) return;
    // With no callback nothing reacts to a failure, so a lost report is not repeated.
    Send(QStringLiteral("POST"), QStringLiteral("/v1/focus"),
         {{"at", QDateTime::currentMSecsSinceEpoch()}}, {});
}

// Single entry for sending, called after a new answer, a settled one, a retry timeout, Resume()
// and Finish(). Calls made while a request holds sending_ do nothing, as that request's reply
// handler continues the queue.
void TClassClient::Flush() {
    if (sending_ || state_.Secret.isEmpty()) return;
    // The finish request is considered only when no answer is left to send or the service takes no
    // more.
    if (state_.Pending.empty() || ended_) {
        if (finish_) TryFinish();
        return;
    }
    sending_ = true;
    Send(QStringLiteral("POST"), QStringLiteral("/v1/answer"), state_.Pending.front().ToJson(),
         [this](const TReply& r) { OnAnswerReply(r); });
}

// Gives the waiting answers consecutive numbers in their existing order. With three waiting and
// nextSeq 5 they become 5, 6 and 7, and the next new answer gets 8.
void TClassClient::Renumber(qint64 nextSeq) {
    for (TQueuedAnswer& a : state_.Pending) a.Seq = nextSeq++;
    state_.NextSeq = nextSeq;
    queue_.Save(state_, nullptr);
}

void TClassClient::OnAnswerReply(const TReply& r) {
    sending_ = false;
    // The state may have been reset by Join() while the answer was on its way; front() on an empty
    // list would be undefined.
    if (state_.Pending.empty()) return;
    const qint64 seq = state_.Pending.front().Seq;
    const QString error = r.Error;
    if (r.Status == 200) {
        // Removed before the signal, so a slot that reads PendingAnswers() sees the new count.
        state_.Pending.erase(state_.Pending.begin());
        queue_.Save(state_, nullptr);
        emit AnswerSettled(seq, {});
        return Flush();
    }
    // Kept and sent again: the service could not be reached, failed for a
    // moment, or the teacher has not started (or has stopped) the test.
    if (r.Status == 0 || r.Status >= 500 || error == QStringLiteral("not_started")) {
        if (error == QStringLiteral("not_started")) started_ = false;
        // The answer stays at the front, so later ones cannot overtake it. Status 0 includes a pin
        // mismatch, which is retried in the same way.
        retry_.start();
        return;
    }
    if (error == QStringLiteral("seq_gap") || error == QStringLiteral("seq_conflict")) {
        // The service's count of this attempt's answers differs from ours
        // (the attempt went on elsewhere): go on after what it holds.
        sending_ = true;
        // sending_ stays taken during this request, otherwise a new answer or the timer could send
        // under a number about to change.
        Send(QStringLiteral("GET"), QStringLiteral("/v1/questions"), {}, [this](const TReply& q) {
            sending_ = false;
            if (q.Status == 200) {
                TakeQuestions(q.Body);
                // Numbers count from 0, so the amount of answers held is the next free number: if
                // the service has 5, the oldest waiting answer becomes 5.
                Renumber(q.Body.value("answered").toArray().size());
                return Flush();
            }
            retry_.start();
        });
        return;
    }
    if (error == QStringLiteral("finished") || r.Status == 401) {
        // Nothing more is taken for this attempt.
        ended_ = true;
        state_.Pending.clear();
        queue_.Save(state_, nullptr);
        emit AttemptEnded(r.Message);
        // A waiting Finish() is still served, because the grade can be asked for after the service
        // has ended the attempt.
        if (finish_) TryFinish();
        return;
    }
    // Refused for good (not an answer of that question, too many answers):
    // sending it again would not change that.
    state_.Pending.erase(state_.Pending.begin());
    // The refused answer used no number at the service, so those behind it move up: after refusing
    // 4, the waiting 5 and 6 become 4 and 5. The signal still carries the old number.
    Renumber(seq);
    emit AnswerSettled(seq, r.Message);
    Flush();
}

// If an answer is on its way Flush() returns at once, and that answer's reply handler gets to the
// finish later. A second call replaces the first callback.
void TClassClient::Finish(std::function<void(const TClassResult&, const QString&)> done) {
    finish_ = std::move(done);
    Flush();
}

void TClassClient::TryFinish() {
    if (sending_ || !finish_) return;
    sending_ = true;
    Send(QStringLiteral("POST"), QStringLiteral("/v1/finish"), {}, [this](const TReply& r) {
        sending_ = false;
        // finish_ is kept, so the timer's Flush() comes back here. A pin mismatch is not retried
        // and goes to the callback as an error.
        if (r.Status == 0 && r.Error == QStringLiteral("network")) return retry_.start();
        if (r.Status >= 500) return retry_.start();
        // Moved out before it is called, so the callback may itself call Finish() again.
        auto done = std::move(finish_);
        finish_ = nullptr;
        if (r.Status != 200) return done({}, r.Message);
        ended_ = true;
        TClassResult result;
        result.Right = r.Body.value("right").toInt();
        result.Questions = r.Body.value("questions").toInt();
        result.Score = r.Body.value("score").toDouble();
        result.Grade = r.Body.value("grade").toString();
        result.Review = r.Body.value("review").toArray();
        // The file goes only once the grade has arrived; if the application closes earlier,
        // Resume() can still take the attempt up.
        queue_.Remove();
        done(result, {});
    });
}

void TClassClient::Picture(const QString& id,
                           std::function<void(const QByteArray&, const QString&)> done) {
    // The id is encoded so that a slash or question mark in it cannot change the path.
    const QString path =
        QStringLiteral("/v1/pictures/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
    Send(QStringLiteral("GET"), path, {}, [done = std::move(done)](const TReply& r) {
        if (r.Status == 200) return done(r.Raw, {});
        done({}, r.Message);
    });
}

}  // namespace kvelta::class_client
