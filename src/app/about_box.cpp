/*
 * Builds a fixed-size modal dialog that shows static product text and an OK button. The
 * constructor creates the widgets, fits the description field to its text, puts the layouts
 * together and finally fixes the dialog's size from their hint. The button's click then closes the
 * dialog as accepted.
 */
#include "app/about_box.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/app_state.h"
#include "ui/forms.h"
#include "ui/icons.h"

namespace kvelta {

TAboutBox::TAboutBox(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе..."));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    hide();

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    // The member ProgramIcon hides the free function of that name inside this class, so the call
    // needs the kvelta:: prefix.
    ProgramIcon->setPixmap(kvelta::ProgramIcon().pixmap(64, 64));
    ProgramIcon->setFixedSize(64, 64);
    ProgramIcon->setScaledContents(true);

    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, Panel1);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    ProductName = label("ProductName", QStringLiteral("Название продукта - Ловара"));
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    Version = label("Version", QStringLiteral("Версия 1.0.5"));
    Copyright = label("Copyright", QStringLiteral("© Разработчики программы «Ловара»"));
    Author = label("Author", QStringLiteral("Свободное использование в учебных целях"));
    Comments = label("Comments", QStringLiteral("Комментарий:"));

    RichEdit1 = new QTextEdit(Panel1);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setFrameShape(QFrame::NoFrame);
    RichEdit1->setFocusPolicy(Qt::NoFocus);
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = RichEdit1->palette();
    // The field takes the window's colour as its background, so it reads as part of the panel and
    // not as something to type in.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    RichEdit1->setPalette(palette);
    RichEdit1->setPlainText(
        QStringLiteral("Программа предназначена для создания\n"
                       "тестовых пакетов и экзаменации студентов."));
    // No word wrap: the field is as wide as its longest line.
    const QFontMetrics metrics = RichEdit1->fontMetrics();
    // The scroll bars are off, so a line wider than the field could not be read to its end. With
    // lines of 200 and 260 pixels and a document margin of 4, the width below becomes 260 + 2 * 4
    // + 8 = 276.
    int widest = 0;
    for (const QString& line : RichEdit1->toPlainText().split(u'\n'))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    // The factor 2 in front of the line spacing is the number of lines in the text above; a third
    // line would be cut off unless it grows too.
    RichEdit1->setFixedSize(
        widest + 2 * int(RichEdit1->document()->documentMargin()) + 8,
        2 * metrics.lineSpacing() + 2 * int(RichEdit1->document()->documentMargin()) + 4);

    auto* head = new QHBoxLayout;
    head->addWidget(ProgramIcon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->addWidget(ProductName);
    names->addWidget(Version);
    names->addStretch(1);
    head->addLayout(names, 1);

    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->addLayout(head);
    panelLayout->addWidget(Copyright);
    panelLayout->addWidget(Author);
    panelLayout->addSpacing(4);
    panelLayout->addWidget(Comments);
    panelLayout->addWidget(RichEdit1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Panel1, 1);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    // 298 by 213 is the least size; larger fonts raise the hint and the dialog with it. The hint
    // is computed from the layout's contents, so it is read after they are added.
    setFixedSize(qMax(298, layout->sizeHint().width()), qMax(213, layout->sizeHint().height()));
}

// accept() hides the dialog and ends its exec() without deleting it, so the same object can be
// shown again.
void TAboutBox::OKButtonClick() { accept(); }

}  // namespace kvelta
