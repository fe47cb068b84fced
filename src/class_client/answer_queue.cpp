/*
 * Turns the state of a pupil's unsent answers into one compact JSON object on disk and back. Save
 * and Load must agree on the keys, including those ToJson writes for each pending answer, or saved
 * values come back as defaults.
 */
#include "answer_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <stdexcept>

namespace kvelta::class_client {

QJsonObject TQueuedAnswer::ToJson() const {
    return {{"seq", Seq}, {"question", Question}, {"answer", Answer}, {"given_at", GivenAtMs}};
}

std::optional<TQueueState> TAnswerQueue::Load() const {
    QFile file(path_);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Не удалось прочитать сохранённые ответы (%1): %2")
                                     .arg(path_, file.errorString())
                                     .toStdString());
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error(
            QStringLiteral("Файл сохранённых ответов повреждён: %1").arg(path_).toStdString());
    // From here on a missing or mistyped field is no error: it reads as an empty string, 0 or an
    // empty list.
    const QJsonObject o = document.object();
    TQueueState state;
    state.Host = o.value("host").toString();
    state.Port = static_cast<quint16>(o.value("port").toInt());
    state.Pin = o.value("pin").toString();
    state.Attempt = o.value("attempt").toString();
    state.Secret = o.value("secret").toString();
    state.NextSeq = o.value("next_seq").toInteger();
    for (const QJsonValue& v : o.value("pending").toArray()) {
        const QJsonObject a = v.toObject();
        // The values fill TQueuedAnswer in the order its members are declared. Times in
        // milliseconds, such as 1700000000000, exceed an int, and toInt would give 0 for them,
        // hence toInteger.
        state.Pending.push_back({a.value("seq").toInteger(), a.value("question").toInt(),
                                 a.value("answer"), a.value("given_at").toInteger()});
    }
    return state;
}

bool TAnswerQueue::Save(const TQueueState& state, QString* error) const {
    QJsonArray pending;
    for (const TQueuedAnswer& a : state.Pending) pending.append(a.ToJson());
    const QJsonObject o{{"host", state.Host},     {"port", state.Port},
                        {"pin", state.Pin},       {"attempt", state.Attempt},
                        {"secret", state.Secret}, {"next_seq", state.NextSeq},
                        {"pending", pending}};
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // The result is not checked because a folder that could not be made shows up as a failed open
    // below.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    const auto fail = [&](const QString& why) {
        // The caller may pass null when it does not want the text.
        if (error)
            *error = QStringLiteral(
                         "Не удалось сохранить ответ на этом компьютере (%1): %2. "
                         "Сообщите учителю.")
                         .arg(path_, why);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    // The secret is in it: only the pupil's account may read it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Returning before commit discards the temporary file, so a short write, as on a full disk,
    // leaves the earlier answers in place.
    if (file.write(bytes) != bytes.size()) return fail(file.errorString());
    if (!file.commit()) return fail(file.errorString());
    return true;
}

void TAnswerQueue::Remove() const { QFile::remove(path_); }

}  // namespace kvelta::class_client
