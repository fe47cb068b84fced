#pragma once
// The answers a pupil gave that the class service has not acknowledged yet,
// kept in one small file so that neither a lost network nor a closed
// application loses one. The file also keeps what is needed to send them
// again later: the service's address and pin, the attempt and its secret
// (hence 0600). Each change replaces the whole file in one step.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

namespace kvelta::class_client {

struct TQueuedAnswer {
    qint64 Seq = 0;
    int Question = 0;
    QJsonValue Answer;
    qint64 GivenAtMs = 0;

    QJsonObject ToJson() const;  // the body of POST /v1/answer
};

struct TQueueState {
    QString Host;
    quint16 Port = 0;
    QString Pin;
    QString Attempt;
    QString Secret;
    qint64 NextSeq = 0;
    std::vector<TQueuedAnswer> Pending;  // in seq order, oldest first
};

class TAnswerQueue {
public:
    explicit TAnswerQueue(QString path) : path_(std::move(path)) {}

    const QString& Path() const { return path_; }
    // The saved state; nullopt when there is no file. Throws
    // std::runtime_error (Russian text) when the file is there but unreadable.
    std::optional<TQueueState> Load() const;
    // Replaces the file; false (and `error` in Russian) when it could not be
    // written, the old file then left as it was.
    bool Save(const TQueueState& state, QString* error) const;
    void Remove() const;

private:
    QString path_;
};

}  // namespace kvelta::class_client
