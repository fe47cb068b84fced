#pragma once
// A pupil's client of the class service (docs/class-service.md): join with
// the class code and a name, the questions (and pictures) without the key,
// each answer sent with the time it was given, the finish with the
// service's own score and grade. Answers are kept in a file on the pupil's
// machine until the service acknowledges them and are sent again, in order,
// while it cannot be reached, so taking the test never waits on the network.
// Every request is pinned to the service's certificate.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "class_client/answer_queue.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace kvelta::class_client {

struct TClassAddress {
    QString Host;
    quint16 Port = 0;
    QString Pin;  // NormalizedPin(): a fingerprint or "sha256//…"
};

// "host:port", "[v6]:port", "https://host:port/…" (8443 when no port is
// given). Empty Host when the text is no address.
TClassAddress ParseClassAddress(const QString& text);

// The pupil's result as the service graded it.
struct TClassResult {
    int Right = 0;
    int Questions = 0;
    double Score = 0;
    QString Grade;
    QJsonArray Review;  // only when the teacher lets pupils see the right answers
};

class TClassClient : public QObject {
    Q_OBJECT

public:
    // `queueFile`: where this attempt's unacknowledged answers are kept.
    TClassClient(TClassAddress address, QString queueFile, QObject* parent = nullptr);
    ~TClassClient() override;

    // Error texts are Russian, for the pupil: "" means done.
    using TDone = std::function<void(const QString& error)>;

    // Joins the class. On success the attempt, its secret and the questions
    // are known and the queue file is made.
    void Join(const QString& code, const QString& firstName, const QString& lastName, TDone done);
    // Takes up the attempt saved in the queue file (the application was
    // closed mid-test): sends what is kept and fetches the questions.
    void Resume(TDone done);
    // Asks for the questions again (the test may have been started since).
    void Refresh(TDone done);
    // Keeps the answer on this machine and sends it when it can; returns
    // at once. False (and `error`) only when it could not even be kept.
    bool Answer(int question, const QJsonValue& answer, qint64 givenAtMs, QString* error);
    // Reports that the test window lost the focus (not kept when offline).
    void ReportFocusLoss();
    // Ends the attempt once every kept answer is taken; waits through a lost
    // network (trying again) and then gets the service's grade.
    void Finish(std::function<void(const TClassResult& result, const QString& error)> done);
    // A picture of a select_picture option, by the id its option carries
    // ("picture"); the service gives no file names out.
    void Picture(const QString& id,
                 std::function<void(const QByteArray& data, const QString& error)> done);

    const QString& Title() const { return title_; }
    const QJsonArray& Questions() const { return questions_; }
    bool Started() const { return started_; }
    const QString& Attempt() const { return state_.Attempt; }
    int PendingAnswers() const { return static_cast<int>(state_.Pending.size()); }
    bool Reachable() const { return reachable_; }
    // How long to wait before a kept answer is sent again.
    void SetRetryIntervalMs(int ms) { retry_.setInterval(ms); }

signals:
    // The service became reachable again, or stopped being so.
    void ReachableChanged(bool reachable);
    // The service took a kept answer (or refused it for good: `refused`).
    void AnswerSettled(qint64 seq, const QString& refused);
    // The service ended the attempt (time over, the teacher, taken over).
    void AttemptEnded(const QString& message);
    // Every reply's body as it came, for those who check what a pupil's
    // machine receives.
    void ReplyReceived(const QString& path, const QByteArray& body);

private:
    struct TReply {
        int Status = 0;  // 0: no HTTP reply at all (network, TLS, pin)
        QJsonObject Body;
        QByteArray Raw;
        QString Error;    // the service's "error" code, or "network", "pin"
        QString Message;  // Russian, for the pupil
    };
    using TReplied = std::function<void(const TReply&)>;
    void Send(const QString& method, const QString& path, const QJsonObject& body,
              TReplied replied);
    void SetReachable(bool reachable);
    void TakeQuestions(const QJsonObject& reply);
    void Flush();
    void OnAnswerReply(const TReply& reply);
    void Renumber(qint64 nextSeq);
    void TryFinish();

    TClassAddress address_;
    TAnswerQueue queue_;
    TQueueState state_;
    QNetworkAccessManager* network_ = nullptr;
    QTimer retry_;
    QString title_;
    QJsonArray questions_;
    bool started_ = true;
    bool reachable_ = true;
    bool sending_ = false;  // one answer on the way at a time keeps seq order
    bool ended_ = false;
    std::function<void(const TClassResult&, const QString&)> finish_;
};

}  // namespace kvelta::class_client
