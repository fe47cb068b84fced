#include "shell/sealed_package_commands.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/file_ops.h"
#include "platform/process_guard.h"
#include "platform/qt/model_text.h"
#include "platform/qt/picture_loader.h"
#include "settings/machine_test_password.h"
#include "settings/secret_text.h"
#include "shell/test_password_dialog.h"
#include "ui/app_state.h"
#include "ui/application_title.h"
#include "ui/forms.h"
#include "ui/main_commands.h"

namespace kvelta {

namespace {

QString WithSealedSuffix(const QString& fileName) {
    if (QFileInfo(fileName).suffix().isEmpty()) return fileName + QStringLiteral(".tstx");
    return fileName;
}

// The name offered first: the package's own, with the sealed extension.
QString OfferedName(const QString& packageFile) {
    const QFileInfo info(packageFile);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".tstx"));
}

}  // namespace

bool IsTestingOnlyPackage(const TAppState& state) {
    return state.StudentSession || state.SealedPackage != nullptr;
}

void UseSealedPackage(TAppState& state, std::shared_ptr<const TSealedContents> contents) {
    state.SealedPackage = std::move(contents);
    if (!state.SealedPackage) {
        SetInMemoryPictures({});
        return;
    }
    // The lookup holds the contents, so the bytes outlive any picture being
    // decoded even if another package is opened meanwhile.
    std::shared_ptr<const TSealedContents> held = state.SealedPackage;
    SetInMemoryPictures([held](const std::string& name) -> const std::string* {
        const TSealedPicture* picture = held->FindPicture(name);
        return picture ? &picture->Bytes : nullptr;
    });
}

std::string CurrentPackageHash(const TAppState& state) {
    if (state.SealedPackage) return PackageHash(state.SealedPackage->PackageBytes);
    if (state.PacketFileName.isEmpty()) return {};
    return PackageHash(ReadWholeFile(ToPath(state.PacketFileName)));
}

std::optional<TSealedPacket> AskAndOpenSealedPackage(QWidget* parent, const QString& fileName) {
    std::optional<TSealedPacket> opened;
    const std::filesystem::path path = ToPath(fileName);
    // The test password opens the answer key, so it is kept from other
    // processes as the key is, from before it is read or typed.
    KeepMemoryFromOtherProcesses();
    // A password the machine holds opens the day's test without the proctor;
    // a package sealed with another one is asked for as usual.
    if (std::optional<std::string> held = ReadHeldTestPassword(MachineTestPasswordFile())) {
        try {
            opened = OpenSealedPacket(path, *held);
        } catch (const EWrongSealPassword&) {
        }
        Wipe(held);
        if (opened) return opened;
    }
    TTestPasswordDlg dialog(
        TTestPasswordDlg::TMode::Open, QFileInfo(fileName).fileName(),
        [&](const std::string& password) -> std::optional<QString> {
            try {
                opened = OpenSealedPacket(path, password);
            } catch (const EWrongSealPassword&) {
                return QStringLiteral("Неверный пароль теста. Попробуйте ещё раз.");
            }
            return std::nullopt;
        },
        parent);
    const int result = dialog.exec();
    if (dialog.Error()) std::rethrow_exception(dialog.Error());
    if (result != QDialog::Accepted) return std::nullopt;
    return opened;
}

void PrepareForStudents(TAppState& state, TForms& forms, QWidget* parent) {
    if (!state.CurrentPacket || IsTestingOnlyPackage(state)) return;
    IMainCommands* main = forms.frmMain;
    // What is sealed is the package file, byte for byte, so the sealed and the
    // plain copy are one test to the results store.
    if (state.Modified || state.PacketFileName.isEmpty()) {
        const TModalResult answer = state.Services.Messages->Show(
            parent, TitleWord() + QStringLiteral(" - Внимание!"),
            QStringLiteral("Пакет для учеников готовится из сохранённого пакета. Сохранить пакет?"),
            TMsgIcon::Question, mbOK | mbCancel);
        if (answer != TModalResult::OK) return;
        main->SpeedButton3Click();
        if (state.Modified || state.PacketFileName.isEmpty()) return;
    }
    const QString packageFile = state.PacketFileName;
    // Missing pictures are reported before anything is asked.
    const TSealedContents contents = GatherPackageFile(ToPath(packageFile));

    TFileDialogRequest request;
    request.Caption = QStringLiteral("Подготовить для учеников");
    request.Directory = OfferedName(packageFile);
    request.Filter = QStringLiteral("Пакет для учеников (*.tstx)");
    request.DefaultSuffix = QStringLiteral("tstx");
    const std::optional<QString> chosen = state.Services.Files->GetSaveFileName(parent, request);
    if (!chosen) return;
    const QString target = WithSealedSuffix(*chosen);
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(packageFile).absoluteFilePath() ||
        QFileInfo(target).suffix().compare(QStringLiteral("tst"), Qt::CaseInsensitive) == 0)
        throw EKveltaError(
            "Пакет для учеников записывается в файл .tstx, а не поверх файла пакета .tst");

    TTestPasswordDlg dialog(
        TTestPasswordDlg::TMode::Choose, QFileInfo(target).fileName(),
        [&](const std::string& password) -> std::optional<QString> {
            WriteFileAtomically(ToPath(target), SealContents(contents, password));
            return std::nullopt;
        },
        parent);
    const int result = dialog.exec();
    if (dialog.Error()) std::rethrow_exception(dialog.Error());
    if (result != QDialog::Accepted) return;
    state.Services.Messages->Show(
        parent, TitleWord(),
        QStringLiteral("Пакет для учеников записан в файл «%1». Он открывается только для "
                       "тестирования и только с паролем теста.")
            .arg(QDir::toNativeSeparators(target)),
        TMsgIcon::Information, mbOK);
}

}  // namespace kvelta
