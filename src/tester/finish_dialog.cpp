/*
 * Builds the whole dialog in its constructor, where the summary alone decides both the wording and
 * which button Enter presses. The buttons lead through their roles to accept() or reject(), so the
 * caller learns the choice from the dialog's result; nothing here ends the test.
 */
#include "tester/finish_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvelta {

TFinishDialog::TFinishDialog(const QString& summary, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FinishDialog"));
    setWindowTitle(QStringLiteral("Квелта - Завершение теста"));
    setWindowModality(Qt::ApplicationModal);
    const bool missing = !summary.isEmpty();
    // The summary must come without a closing full stop: "Без ответа: 3, 7" becomes "Без ответа:
    // 3, 7." with the warning on the next line.
    const QString text = missing ? summary + QStringLiteral(
                                                 ".\nПосле завершения ответы изменить нельзя. "
                                                 "Завершить тест?")
                                 : QStringLiteral(
                                       "На все вопросы есть ответ. После завершения ответы "
                                       "изменить нельзя. Завершить тест?");
    SummaryLabel = new QLabel(text, this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);
    SummaryLabel->setAccessibleName(text);

    auto* buttons = new QDialogButtonBox(this);
    BackButton =
        buttons->addButton(QStringLiteral("Вернуться к вопросам"), QDialogButtonBox::RejectRole);
    BackButton->setObjectName(QStringLiteral("BackToQuestionsButton"));
    FinishButton = buttons->addButton(QStringLiteral("Завершить"), QDialogButtonBox::AcceptRole);
    FinishButton->setObjectName(QStringLiteral("FinishButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // With something left to do, Enter goes back to it rather than ending.
    QPushButton* safe = missing ? BackButton : FinishButton;
    // An auto-default button becomes the default when it gets the focus; with that off for both,
    // Enter keeps to the button chosen above, wherever the focus moves.
    BackButton->setAutoDefault(false);
    FinishButton->setAutoDefault(false);
    safe->setDefault(true);
    safe->setFocus(Qt::OtherFocusReason);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SummaryLabel);
    layout->addWidget(buttons);
}

}  // namespace kvelta
