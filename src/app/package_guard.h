#pragma once
// What keeps an author's work from being lost to somebody else or to an
// ending nobody chose: the lock file beside the open package (a second
// opening learns who has it and may read it only), the fingerprint of the
// file as it was opened (a save over somebody else's change asks first),
// and the recovery copy of unsaved changes, written every minute and when
// the program is ended with nobody to answer, offered at the next start.

#include <QObject>
#include <QString>
#include <optional>

#include "model/recovery_copy.h"
#include "platform/package_lock.h"

class QTimer;
class QWidget;

namespace kvelta {

struct TAppState;

inline constexpr int RecoveryIntervalMs = 60 * 1000;

class TPackageGuard : public QObject {
    Q_OBJECT

public:
    TPackageGuard(TAppState& state, QWidget* window);
    // Releases the lock; removes the recovery copy unless it is to be kept.
    ~TPackageGuard() override;

    // Before `fileName` is opened: false when somebody else has it and the
    // author cancelled. Otherwise the answer (edit or read only) waits for Opened.
    bool BeforeOpen(const QString& fileName);
    // `fileName` is the current package now: its lock is taken (unless it is
    // read only), the last package's released, its fingerprint noted.
    void Opened(const QString& fileName);
    // Before a save to `fileName`: false when somebody else has that file
    // open, or it changed on disk since it was opened and the author said no.
    bool BeforeSave(const QString& fileName);
    // After a save to `fileName`: the package is that file's, and editable.
    void Saved(const QString& fileName);

    // Opened only for reading: a save asks for another name.
    bool ReadOnly() const { return readOnly_; }
    // A new package (no file yet) replaced the opened one: its lock goes.
    void FollowPackage();

    // The recovery copy as the package is now: written while there are
    // unsaved changes, removed when there are none. Errors are not shown:
    // the author did not ask for this write.
    void WriteRecoveryCopy();
    void RemoveRecoveryCopy();
    // This run ends without an answer about its changes: the copy stays.
    void KeepRecoveryCopy() { keepRecovery_ = true; }
    QString RecoveryCopyFile() const;

    // Offers the newest copy a run that ended before left behind; on
    // "Да" the package comes back as a changed package of its file.
    // nullopt when nothing was offered or the author said "Нет".
    std::optional<TRecoveryCopy> AskToRecover();
    // The copy's package became the current one.
    void Recovered(const TRecoveryCopy& copy);

    QTimer* RecoveryTimer() const { return timer_; }

private:
    void Release();
    std::int64_t Now() const;

    TAppState& state_;
    QWidget* window_;
    QTimer* timer_;
    QString lockedFile_;  // whose lock this run holds ("" none)
    QString openedFile_;  // the package file the fingerprint is of
    TFileFingerprint opened_;
    bool readOnly_ = false;
    std::optional<bool> pendingReadOnly_;
    bool pendingTakeOver_ = false;
    bool keepRecovery_ = false;
};

}  // namespace kvelta
