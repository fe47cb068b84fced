#pragma once
// The test on paper: the package as pupils get it (title, theme, numbered
// questions with their options and pictures, lines to write the answers on)
// and, as a second document, the answer key. Built as text documents that
// print to paper or PDF alike.

#include <QString>
#include <memory>

class QTextDocument;

namespace kvelta {

struct TPacketInfo;

struct TPaperOptions {
    // Where the bare picture names of the package's answers are found (the
    // package's folder); a relative name is taken against it.
    QString PictureFolder;
};

// The test sheet. A picture that cannot be read is named in its place, so
// that the sheet still prints and the author sees what is missing.
std::unique_ptr<QTextDocument> BuildTestDocument(const TPacketInfo& packet,
                                                 const TPaperOptions& options);

// The teacher's key: each question's number and its right answer.
std::unique_ptr<QTextDocument> BuildAnswerKeyDocument(const TPacketInfo& packet);

}  // namespace kvelta
