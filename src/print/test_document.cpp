/*
 * Builds HTML from a packet and loads it into QTextDocument objects, one for the test sheet and
 * one for the answer key. Model strings pass through FromModel and are escaped before they join
 * the markup. For the sheet, TTestSheet walks the questions and lets the kind of each decide how
 * its answers are laid out. Pictures are not embedded in the HTML: they are registered in the
 * document as resources under names that the img tags repeat, so the markup belongs to the
 * document it was built for.
 */
#include "print/test_document.h"

#include <QDir>
#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include "model/answer_text.h"
#include "model/packet.h"
#include "model/question_kind.h"
#include "platform/qt/model_text.h"
#include "platform/qt/picture_loader.h"

namespace kvelta {

namespace {

// Wide enough for a whole word or a short sentence written by hand.
const QString kAnswerLine = QStringLiteral("_").repeated(48);
const QString kShortLine = QStringLiteral("_").repeated(16);
// Three pictures a row across an A4 page, as the editor shows them.
constexpr int kPictureWidth = 180;
constexpr int kPicturesPerRow = 3;

// Escaping comes first, or the <br> tags added afterwards would be escaped as well. CR LF is
// replaced before the lone LF, or a stray CR would stay in front of each break.
QString Html(const std::string& cp1251) {
    QString text = FromModel(cp1251).toHtmlEscaped();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    text.replace(u'\n', QStringLiteral("<br>"));
    return text;
}

QString Paragraph(const QString& html) {
    return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

// The ";"-joined items of a matching column; the empty ones keep their place
// so that the letters stay those the key names.
QStringList ColumnItems(const std::string& cp1251) {
    // Only blanks at the end are dropped: "a;;c;;" gives "a", "", "c", so "c" stays third. An
    // empty string splits into one empty item and ends as an empty list.
    QStringList items = FromModel(cp1251).split(u';');
    while (!items.isEmpty() && items.back().trimmed().isEmpty()) items.removeLast();
    return items;
}

// The subtitle goes in as markup, unescaped, so pass only fixed text; title and theme are escaped
// here.
QString Header(const TPacketInfo& packet, const QString& subtitle) {
    QString html = QStringLiteral("<h1 align=\"center\">") + Html(packet.Title) + subtitle +
                   QStringLiteral("</h1>");
    if (!packet.Theme.empty())
        html += QStringLiteral("<p align=\"center\">Тема: ") + Html(packet.Theme) +
                QStringLiteral("</p>");
    return html;
}

QString QuestionHeading(std::int32_t index) {
    return QStringLiteral("<h3>Вопрос %1</h3>").arg(index + 1);
}

class TTestSheet {
public:
    TTestSheet(const TPacketInfo& packet, const TPaperOptions& options, QTextDocument& document)
        : packet_(packet), options_(options), document_(document) {}

    QString Build() {
        QString html = Header(packet_, QString());
        html += Paragraph(QStringLiteral("Фамилия, имя: ") + kAnswerLine +
                          QStringLiteral("&nbsp;&nbsp;Дата: ") + kShortLine);
        for (std::int32_t i = 0; i < packet_.Questions.Length(); ++i)
            html += Question(i, packet_.Questions[i]);
        return html;
    }

private:
    QString Question(std::int32_t index, const TQuestProperties& question) {
        QString html = QuestionHeading(index) + Paragraph(Html(question.Question));
        // A type that FindQuestionKind does not know is handled like Unused: the question is still
        // printed, with blank lines for a free answer.
        const TQuestionKind* kind = FindQuestionKind(question.Type);
        const TEntryUse use = kind ? kind->Entries : TEntryUse::Unused;
        // Count comes from the packet and may exceed the stored answers, so the smaller of the two
        // bounds the indexing below.
        const std::int32_t count = std::min(question.Count, question.Answers.Length());
        switch (use) {
            case TEntryUse::Options:
                // The number is put in by arg before the answer is appended, so a "%1" inside the
                // answer's own text is not taken for a placeholder.
                for (std::int32_t k = 0; k < count; ++k)
                    html +=
                        Paragraph(QStringLiteral("%1) ").arg(k + 1) + Html(question.Answers[k]));
                html += Paragraph(QStringLiteral("Ответ (номер варианта): ") + kShortLine);
                break;
            case TEntryUse::Pictures:
                html += Pictures(index, question, count);
                html += Paragraph(QStringLiteral("Ответ (номер рисунка): ") + kShortLine);
                break;
            case TEntryUse::Columns:
                html += Columns(question, count);
                break;
            case TEntryUse::Elements:
                for (std::int32_t k = 0; k < count; ++k)
                    html +=
                        Paragraph(QStringLiteral("%1) ").arg(k + 1) + Html(question.Answers[k]));
                html += Paragraph(QStringLiteral("Порядок (номера по порядку): ") + kAnswerLine);
                break;
            case TEntryUse::Unused:
                html += Paragraph(QStringLiteral("Ответ: ") + kAnswerLine);
                html += Paragraph(kAnswerLine + kShortLine);
                break;
        }
        return html;
    }

    QString Pictures(std::int32_t index, const TQuestProperties& question, std::int32_t count) {
        QString cells;
        int inRow = 0;
        QString html = QStringLiteral("<table cellpadding=\"6\"><tr>");
        for (std::int32_t k = 0; k < count; ++k) {
            const std::string& entry = question.Answers[k];
            if (Trim(entry).empty()) continue;  // an empty slot keeps its number, shows nothing
            // inRow counts the cells shown, not the slots. With five slots and the second blank,
            // pictures 1, 3 and 4 fill the first row and 5 opens the next. Testing before a cell
            // is added avoids an empty row after an exact multiple of three.
            if (inRow == kPicturesPerRow) {
                html += QStringLiteral("</tr><tr>");
                inRow = 0;
            }
            ++inRow;
            html += QStringLiteral("<td align=\"center\" valign=\"bottom\">") +
                    Picture(index, k, entry) + QStringLiteral("<br>Рисунок %1</td>").arg(k + 1);
        }
        return html + QStringLiteral("</tr></table>");
    }

    QString Picture(std::int32_t index, std::int32_t slot, const std::string& entry) {
        QString fileName = FromModel(entry);
        // An absolute path is used as it stands, and so is a relative one when no folder was
        // given.
        if (QDir::isRelativePath(fileName) && !options_.PictureFolder.isEmpty())
            fileName = QDir(options_.PictureFolder).filePath(fileName);
        QImage image;
        // A failed load leaves the image null, just like a picture that converts to nothing, and
        // both end in the placeholder below, so one bad file does not stop the sheet.
        try {
            image = LoadPicture(fileName).toImage();
        } catch (const std::exception&) {
        }
        if (image.isNull())
            return QStringLiteral("[рисунок «%1» не найден]").arg(FromModel(entry).toHtmlEscaped());
        // Question index and slot make the name unique in the document: slot 0 of the third
        // question is "picture:2/0". The resource and the img tag must use the same name.
        const QUrl name(QStringLiteral("picture:%1/%2").arg(index).arg(slot));
        document_.addResource(QTextDocument::ImageResource, name, image);
        // Wide pictures are reduced to kPictureWidth; smaller ones are not enlarged.
        const int width = std::min(kPictureWidth, image.width());
        return QStringLiteral("<img src=\"%1\" width=\"%2\">").arg(name.toString()).arg(width);
    }

    QString Columns(const TQuestProperties& question, std::int32_t count) {
        const QStringList lefts = count > 0 ? ColumnItems(question.Answers[0]) : QStringList();
        const QStringList rights = count > 1 ? ColumnItems(question.Answers[1]) : QStringList();
        QString html = QStringLiteral("<table cellpadding=\"4\" width=\"100%\">");
        // The columns may differ in length, so the rows run to the longer one. "a;;c" against
        // "x;y" gives rows 1 and 3 on the left and letters a and b on the right.
        for (qsizetype row = 0; row < std::max(lefts.size(), rights.size()); ++row) {
            html += QStringLiteral("<tr><td width=\"50%\">");
            if (row < lefts.size() && !lefts[row].trimmed().isEmpty())
                html += QStringLiteral("%1) ").arg(row + 1) + lefts[row].toHtmlEscaped();
            html += QStringLiteral("</td><td>");
            if (row < rights.size() && !rights[row].trimmed().isEmpty())
                html += QChar(static_cast<char16_t>(u'a' + row)) + QStringLiteral(") ") +
                        rights[row].toHtmlEscaped();
            html += QStringLiteral("</td></tr>");
        }
        html += QStringLiteral("</table>");
        // One answer line for each left item that has text, under the same number it has in the
        // table.
        for (qsizetype row = 0; row < lefts.size(); ++row)
            if (!lefts[row].trimmed().isEmpty())
                html += Paragraph(QStringLiteral("%1) — ").arg(row + 1) + kShortLine);
        return html;
    }

    const TPacketInfo& packet_;
    const TPaperOptions& options_;
    QTextDocument& document_;
};

std::unique_ptr<QTextDocument> NewDocument(const TPacketInfo& packet) {
    auto document = std::make_unique<QTextDocument>();
    document->setMetaInformation(QTextDocument::DocumentTitle, FromModel(packet.Title));
    return document;
}

}  // namespace

std::unique_ptr<QTextDocument> BuildTestDocument(const TPacketInfo& packet,
                                                 const TPaperOptions& options) {
    auto document = NewDocument(packet);
    // Build runs as the argument, so the pictures are already registered in the document when
    // setHtml is called with markup that refers to them.
    document->setHtml(TTestSheet(packet, options, *document).Build());
    return document;
}

std::unique_ptr<QTextDocument> BuildAnswerKeyDocument(const TPacketInfo& packet) {
    auto document = NewDocument(packet);
    QString html = Header(packet, QStringLiteral(" — ответы"));
    html += QStringLiteral(
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">"
        "<tr><th width=\"12%\">Вопрос</th><th>Правильный ответ</th>"
        "<th width=\"12%\">Баллов</th></tr>");
    for (std::int32_t i = 0; i < packet.Questions.Length(); ++i) {
        const TQuestProperties& question = packet.Questions[i];
        const TQuestionKind* kind = FindQuestionKind(question.Type);
        // A known kind words its own right answer; for an unknown type the stored answer is
        // printed as it is, trimmed.
        const std::string right = kind ? kind->RightText(question) : Trim(question.RightAnswer);
        // Six significant digits hide the noise of widening a float: 0.1f prints as "0,1" and not
        // as 0.100000001490116.
        html += QStringLiteral("<tr><td align=\"center\">%1</td><td>").arg(i + 1) + Html(right) +
                QStringLiteral("</td><td align=\"center\">") +
                QString::number(static_cast<double>(question.Weight), 'g', 6).replace(u'.', u',') +
                QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table>");
    document->setHtml(html);
    return document;
}

}  // namespace kvelta
