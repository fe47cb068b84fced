#pragma once
// The teacher's live table of the class: one row a pupil, in the order they
// joined, from the service's table. Rows are updated in place so that the
// teacher's selection stays where it was while the table refreshes.

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <vector>

namespace kvelta {

class TClassTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn { Pupil, Machine, State, Answered, Right, TimeLeft, FocusLosses, LastSeen, Count };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Takes the service's "pupils" array.
    void SetPupils(const QJsonArray& pupils);
    const QJsonObject& PupilAt(int row) const { return pupils_[static_cast<std::size_t>(row)]; }
    // Pupils whose attempt still runs (waiting, answering, lost, or let go to
    // another machine and not yet taken up there).
    int RunningCount() const;

private:
    std::vector<QJsonObject> pupils_;
};

// "1:05:09" / "4:07": what a number of milliseconds left reads as.
QString TimeLeftText(qint64 ms);

}  // namespace kvelta
