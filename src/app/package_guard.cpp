/*
 * Carries an author's package through opening, editing and saving while its lock, fingerprint and
 * recovery copy are kept in step. BeforeOpen asks its question and leaves the answer in the
 * pending fields, which Opened consumes once the file is the current package; BeforeSave and Saved
 * stand around a write in a similar way. A timer drives WriteRecoveryCopy, and at a later start
 * AskToRecover picks a left-behind copy whose file, lock and fingerprint Recovered adopts. File
 * names are made absolute on entry because lockedFile_ and openedFile_ are compared as plain
 * strings.
 */
#include "app/package_guard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <ctime>

#include "app/data_folder.h"
#include "platform/qt/model_text.h"
#include "ui/app_state.h"
#include "ui/application_title.h"

namespace kvelta {

namespace {

// An empty name stands for a package without a file and has to stay empty, since the callers test
// for that with isEmpty.
QString Absolute(const QString& fileName) {
    return fileName.isEmpty() ? fileName : QFileInfo(fileName).absoluteFilePath();
}

QString Caption() { return TitleWord() + QStringLiteral(" - Внимание!"); }

QString When(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// "Пакет «…» открыт пользователем … на компьютере … с …"
QString HeldBy(const QString& fileName, const TLockOwner& owner, bool past) {
    // All five values go in through one arg call, which substitutes in a single pass; with chained
    // calls a file name containing "%2" would be taken for a placeholder.
    return QStringLiteral("Пакет «%1» %2 пользователем %3 на компьютере %4 с %5")
        .arg(QFileInfo(fileName).fileName(),
             past ? QStringLiteral("был открыт") : QStringLiteral("открыт"),
             QString::fromStdString(owner.User), QString::fromStdString(owner.Host),
             When(owner.Since));
}

}  // namespace

TPackageGuard::TPackageGuard(TAppState& state, QWidget* window)
    : QObject(nullptr), state_(state), window_(window), timer_(new QTimer(this)) {
    timer_->setObjectName(QStringLiteral("RecoveryTimer"));
    timer_->setInterval(RecoveryIntervalMs);
    connect(timer_, &QTimer::timeout, this, &TPackageGuard::WriteRecoveryCopy);
    timer_->start();
}

TPackageGuard::~TPackageGuard() {
    Release();
    // Unless KeepRecoveryCopy was called, the changes count as dealt with, and a copy left here
    // would be offered again at the next start.
    if (!keepRecovery_) RemoveRecoveryCopy();
}

std::int64_t TPackageGuard::Now() const { return static_cast<std::int64_t>(std::time(nullptr)); }

// Clearing the name makes a second call do nothing, so callers need not check whether a lock is
// held.
void TPackageGuard::Release() {
    if (!lockedFile_.isEmpty()) ReleaseLock(ToPath(lockedFile_));
    lockedFile_.clear();
}

// Only asks and remembers. The lock already held is not touched here, so a cancelled or failed
// open leaves the current package locked as it was.
bool TPackageGuard::BeforeOpen(const QString& givenName) {
    const QString fileName = Absolute(givenName);
    // An answer given for an earlier file that was then never opened must not apply to this one.
    pendingReadOnly_.reset();
    pendingTakeOver_ = false;
    const TLockCheck check = CheckLock(ToPath(fileName), Now());
    switch (check.Holder) {
        // Both leave the pending fields at their defaults, which Opened reads as editable, without
        // a take-over.
        case TLockHolder::Nobody:
        case TLockHolder::Gone:
            return true;
        case TLockHolder::Somebody: {
            const TModalResult answer = state_.Services.Messages->Show(
                window_, Caption(),
                HeldBy(fileName, check.Owner, false) +
                    QStringLiteral(".\n\nОткрыть его только для чтения? Свои изменения вы "
                                   "сможете сохранить только под другим именем."),
                TMsgIcon::Warning, mbYes | mbCancel);
            if (answer != TModalResult::Yes) return false;
            pendingReadOnly_ = true;
            return true;
        }
        case TLockHolder::Forgotten: {
            // An empty Host marks a lock whose owner could not be read; the text then names the
            // lock file instead of a user and a time.
            const QString who =
                check.Owner.Host.empty()
                    ? QStringLiteral(
                          "Пакет «%1» отмечен как открытый в другой программе, но "
                          "кем, прочитать не удалось (файл %2)")
                          .arg(QFileInfo(fileName).fileName(),
                               QString::fromStdString(LockFileFor(ToPath(fileName)).string()))
                    : HeldBy(fileName, check.Owner, true) +
                          QStringLiteral(
                              ", больше суток назад; скорее всего, программа там "
                              "закрылась, не убрав отметку");
            const TModalResult answer = state_.Services.Messages->Show(
                window_, Caption(),
                who + QStringLiteral(".\n\nОткрыть пакет для правки? «Нет» — открыть только для "
                                     "чтения."),
                TMsgIcon::Warning, mbYes | mbNo | mbCancel);
            if (answer == TModalResult::Yes) {
                pendingTakeOver_ = true;
                return true;
            }
            // Cancel, or anything else that is neither Yes nor No, stops the open.
            if (answer != TModalResult::No) return false;
            pendingReadOnly_ = true;
            return true;
        }
    }
    return true;
}

void TPackageGuard::Opened(const QString& givenName) {
    const QString fileName = Absolute(givenName);
    const bool readOnly = pendingReadOnly_.value_or(false);
    const bool takeOver = pendingTakeOver_;
    // The answer is good for one open only, so it is moved into locals and cleared.
    pendingReadOnly_.reset();
    pendingTakeOver_ = false;
    // Reopening the file already held keeps its lock, leaving no moment in which another program
    // could take it; the test of lockedFile_ below then skips TakeLock.
    if (lockedFile_ != fileName) Release();
    readOnly_ = readOnly;
    if (!fileName.isEmpty() && !readOnly && lockedFile_.isEmpty()) {
        // A folder that takes no lock (a read-only share) opens as before:
        // nobody can save there, so nobody can overwrite anybody.
        if (TakeLock(ToPath(fileName), Now(), takeOver)) lockedFile_ = fileName;
    }
    openedFile_ = fileName;
    opened_ = fileName.isEmpty() ? TFileFingerprint{} : FingerprintOf(ToPath(fileName));
    // The copy on disk may still hold the package that was current before, so it goes now that
    // another one has taken its place.
    RemoveRecoveryCopy();
}

bool TPackageGuard::BeforeSave(const QString& givenName) {
    const QString fileName = Absolute(givenName);
    const TLockCheck check = CheckLock(ToPath(fileName), Now());
    // Only a live holder refuses the save. A Gone or Forgotten mark passes, and Saved then takes
    // that lock over.
    if (check.Holder == TLockHolder::Somebody) {
        state_.Services.Messages->Show(
            window_, Caption(),
            HeldBy(fileName, check.Owner, false) +
                QStringLiteral(".\n\nПакет не сохранён. Сохраните его под другим именем "
                               "(«Сохранить как...»)."),
            TMsgIcon::Warning, mbOK);
        return false;
    }
    // The fingerprint belongs to the opened file alone, so a save under another name has nothing
    // to compare with and skips this question.
    if (fileName == openedFile_ && ChangedSince(opened_, FingerprintOf(ToPath(fileName)))) {
        const TModalResult answer = state_.Services.Messages->Show(
            window_, Caption(),
            QStringLiteral("Файл «%1» изменён на диске после того, как вы его открыли (другой "
                           "программой или другим пользователем).\n\nЗаписать ваш пакет поверх? "
                           "Изменения, сделанные в файле, будут потеряны. «Нет» — не сохранять: "
                           "пакет можно сохранить под другим именем («Сохранить как...»).")
                .arg(QFileInfo(fileName).fileName()),
            TMsgIcon::Warning, mbYes | mbNo);
        if (answer != TModalResult::Yes) return false;
    }
    return true;
}

void TPackageGuard::Saved(const QString& givenName) {
    const QString fileName = Absolute(givenName);
    if (lockedFile_ != fileName) {
        Release();
        // If no lock can be taken, lockedFile_ stays empty and the save still counts.
        if (TakeLock(ToPath(fileName), Now(), true)) lockedFile_ = fileName;
    }
    // A package opened for reading only becomes editable once it has been saved under a name of
    // its own.
    readOnly_ = false;
    openedFile_ = fileName;
    // Without a fresh fingerprint the next BeforeSave would take this program's own write for
    // somebody else's change.
    opened_ = FingerprintOf(ToPath(fileName));
    RemoveRecoveryCopy();
}

QString TPackageGuard::RecoveryCopyFile() const {
    return QFile::decodeName(OwnRecoveryCopy(ToPath(RecoveryFolder())).Data.c_str());
}

void TPackageGuard::FollowPackage() {
    // A new package shows itself by an empty PacketFileName while openedFile_ still names a file.
    if (!state_.PacketFileName.isEmpty() || openedFile_.isEmpty()) return;
    Release();
    openedFile_.clear();
    opened_ = {};
    readOnly_ = false;
}

void TPackageGuard::WriteRecoveryCopy() {
    // A timer tick may be the first moment at which the guard notices that a new package replaced
    // the opened one.
    FollowPackage();
    if (!state_.CurrentPacket || !state_.Modified || state_.SealedPackage ||
        state_.StudentSession) {
        RemoveRecoveryCopy();
        return;
    }
    try {
        const QString fileName = Absolute(state_.PacketFileName);
        // The kvelta:: prefix is needed: unqualified, the name would find this member instead of
        // the free function. The fingerprint goes along only while the package still belongs to
        // the opened file; otherwise it is left empty.
        kvelta::WriteRecoveryCopy(ToPath(RecoveryFolder()), *state_.CurrentPacket, ToPath(fileName),
                                  fileName == openedFile_ ? opened_.Text() : std::string(),
                                  ToPath(QDir::currentPath()), Now(),
                                  state_.Services.Regional.DecimalSeparator);
    } catch (...) {
        // Next minute again; the package itself is untouched either way.
    }
}

void TPackageGuard::RemoveRecoveryCopy() {
    kvelta::RemoveRecoveryCopy(OwnRecoveryCopy(ToPath(RecoveryFolder())));
}

std::optional<TRecoveryCopy> TPackageGuard::AskToRecover() {
    if (state_.StudentSession) return std::nullopt;
    const std::vector<TRecoveryCopy> copies = AbandonedRecoveryCopies(ToPath(RecoveryFolder()));
    if (copies.empty()) return std::nullopt;
    const TRecoveryCopy& copy = copies.front();
    QString name = QFileInfo(QFile::decodeName(copy.PackageFile.c_str())).fileName();
    // A package never saved has no file name, so its title is read from the copy; a copy that
    // cannot be read is still offered, as unnamed.
    if (name.isEmpty()) {
        try {
            name = FromModel(ReadRecoveryCopy(copy).Title);
        } catch (...) {
            name = QStringLiteral("без имени");
        }
    }
    const TModalResult answer = state_.Services.Messages->Show(
        window_, Caption(),
        QStringLiteral("Восстановить несохранённые изменения пакета «%1»?\n\nОни записаны %2: "
                       "программа была закрыта, не сохранив их. «Нет» — удалить их.")
            .arg(name, When(copy.SavedAt)),
        TMsgIcon::Question, mbYes | mbNo);
    if (answer == TModalResult::Yes) return copy;
    // Any answer but Yes deletes the offered copy; others in the list stay in the folder.
    kvelta::RemoveRecoveryCopy(copy);
    return std::nullopt;
}

void TPackageGuard::Recovered(const TRecoveryCopy& copy) {
    const QString fileName = Absolute(QFile::decodeName(copy.PackageFile.c_str()));
    Release();
    readOnly_ = false;
    if (!fileName.isEmpty()) {
        // Somebody may have opened the package since: then it is theirs,
        // and these changes go under another name.
        if (TakeLock(ToPath(fileName), Now()))
            lockedFile_ = fileName;
        else
            readOnly_ = CheckLock(ToPath(fileName), Now()).Holder != TLockHolder::Nobody;
    }
    openedFile_ = fileName;
    // As the file was when the lost run opened it: a change made since is asked about.
    opened_ = TFileFingerprint::FromText(copy.OpenedFingerprint);
    // This run's copy is written before the lost run's is deleted, so the changes are not left
    // without one in between. state_ must already hold the recovered package, its file name and
    // Modified set, or this call would remove a copy instead of writing one.
    WriteRecoveryCopy();
    kvelta::RemoveRecoveryCopy(copy);
}

}  // namespace kvelta
