/*
 * Holds the class table as a vector of JSON objects and presents it to a Qt view, with cells
 * formatted on demand in data(). SetPupils is the way in for new data: it compares the incoming
 * attempts with the stored ones and then either updates and appends rows or resets the whole
 * model. RunningCount reads the same vector, so its answer matches what the view shows.
 */
#include "classroom/class_table_model.h"

#include <QDateTime>

namespace kvelta {

// Rounds up to whole seconds, so the clock reads 0:00 at zero and not during the last second: 1 ms
// gives 0:01, and 246001 ms gives 247 seconds, shown as 4:07.
QString TimeLeftText(qint64 ms) {
    const qint64 seconds = (ms + 999) / 1000;
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QChar('0'))
            .arg(s, 2, 10, QChar('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

// The table is flat: a valid parent is a cell, and Qt's table models report no children for cells.
int TClassTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(pupils_.size());
}

int TClassTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count;
}

QVariant TClassTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The order must follow TColumn, because the section number is the index here.
    static const char* const names[] = {"Ученик", "Компьютер", "Состояние",     "Отвечено",
                                        "Верно",  "Осталось",  "Потери фокуса", "Последний раз"};
    if (section < 0 || section >= Count) return {};
    return QString::fromUtf8(names[section]);
}

QVariant TClassTableModel::data(const QModelIndex& index, int role) const {
    // PupilAt does not check its row, so this test has to come first.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const QJsonObject& p = PupilAt(index.row());
    // Relies on the order of TColumn: Answered up to FocusLosses are right-aligned, and LastSeen
    // is excluded by name. A new column falls on one side by its position.
    if (role == Qt::TextAlignmentRole && index.column() >= Answered && index.column() != LastSeen)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Pupil:
            return p["last_name"].toString() + " " + p["first_name"].toString();
        case Machine:
            return p["machine"].toString();
        case State: {
            QString text = p["state_text"].toString();
            if (!p["grade"].toString().isEmpty())
                text += QStringLiteral(", оценка %1").arg(p["grade"].toString());
            return text;
        }
        case Answered:
            return QStringLiteral("%1 из %2")
                .arg(p["answered"].toInt())
                .arg(p["questions"].toInt());
        case Right:
            return p["right"].toInt();
        case TimeLeft: {
            // A missing or null value is not a number and shows a dash, which keeps "no limit
            // known" apart from a real zero, shown as 0:00.
            const QJsonValue left = p["time_left_ms"];
            QString text = left.isDouble() ? TimeLeftText(static_cast<qint64>(left.toDouble()))
                                           : QStringLiteral("—");
            // Milliseconds become whole minutes, so 900000 adds "+15". Without a time left the
            // extra is not shown.
            const qint64 extra = static_cast<qint64>(p["extra_ms"].toDouble());
            if (extra > 0 && left.isDouble())
                text += QStringLiteral(" (+%1 мин)").arg(extra / 60000);
            return text;
        }
        case FocusLosses:
            return p["focus_losses"].toInt();
        case LastSeen:
            return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(p["last_seen"].toDouble()))
                .toString(QStringLiteral("HH:mm:ss"));
    }
    return {};
}

void TClassTableModel::SetPupils(const QJsonArray& pupils) {
    std::vector<QJsonObject> fresh;
    for (const QJsonValue& value : pupils) fresh.push_back(value.toObject());
    // Pupils only join: the rows known keep their places and new ones come
    // below, so the selection stays on the same pupil.
    bool samePrefix = fresh.size() >= pupils_.size();
    // The size test above keeps fresh[i] in range. An empty model passes as a prefix, so the first
    // pupils arrive as an insertion.
    for (std::size_t i = 0; samePrefix && i < pupils_.size(); ++i)
        samePrefix = fresh[i]["attempt"] == pupils_[i]["attempt"];
    if (!samePrefix) {
        beginResetModel();
        pupils_ = std::move(fresh);
        endResetModel();
        return;
    }
    // With attempts A, B stored and A, B, C arriving, rows 0 to 1 are refreshed and row 2 is
    // inserted. With B, C arriving, the model was reset above, which drops the view's selection.
    const auto known = pupils_.size();
    for (std::size_t i = 0; i < known; ++i) pupils_[i] = fresh[i];
    if (known > 0) emit dataChanged(index(0, 0), index(static_cast<int>(known) - 1, Count - 1));
    if (fresh.size() > known) {
        // Qt takes the last row inclusively and must be told before the vector grows.
        beginInsertRows({}, static_cast<int>(known), static_cast<int>(fresh.size()) - 1);
        pupils_.insert(pupils_.end(), fresh.begin() + static_cast<std::ptrdiff_t>(known),
                       fresh.end());
        endInsertRows();
    }
}

int TClassTableModel::RunningCount() const {
    int running = 0;
    // An ended attempt always has its grade.
    for (const QJsonObject& p : pupils_)
        if (p["grade"].toString().isEmpty()) ++running;
    return running;
}

}  // namespace kvelta
