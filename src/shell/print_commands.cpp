/*
 * Builds printable documents from the current package and shows them in modal print previews, one
 * after the other. Each document is owned by PrintPackage and outlives its preview.
 */
#include "shell/print_commands.h"

#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <memory>

#include "platform/qt/ui_services.h"
#include "print/test_document.h"
#include "ui/app_state.h"

namespace kvelta {

namespace {

void Preview(QWidget* parent, QTextDocument& document, const QString& title) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(title);
    // The preview asks for its pages through this signal, possibly several times. The document is
    // captured by reference, which holds because exec returns only after the preview is closed.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&document](QPrinter* target) { document.print(target); });
    preview.exec();
}

}  // namespace

void PrintPackage(TAppState& state, QWidget* parent) {
    if (!state.CurrentPacket) return;
    const TModalResult answer = state.Services.Messages->Show(
        parent, QStringLiteral("Печать теста"),
        QStringLiteral("Напечатать после теста и лист с правильными ответами для учителя?"),
        TMsgIcon::Question, mbYes | mbNo | mbCancel);
    if (answer == TModalResult::Cancel) return;

    TPaperOptions options;
    // Pictures are looked up beside the package file; a package without a file name uses StartDir.
    options.PictureFolder = state.PacketFileName.isEmpty()
                                ? state.StartDir
                                : QFileInfo(state.PacketFileName).absolutePath();
    const std::unique_ptr<QTextDocument> sheet = BuildTestDocument(*state.CurrentPacket, options);
    Preview(parent, *sheet, QStringLiteral("Печать теста"));
    // "No" ends here with the sheet alone; "Cancel" has already returned before anything was
    // built.
    if (answer != TModalResult::Yes) return;
    const std::unique_ptr<QTextDocument> key = BuildAnswerKeyDocument(*state.CurrentPacket);
    Preview(parent, *key, QStringLiteral("Печать ответов"));
}

}  // namespace kvelta
