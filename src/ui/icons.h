#pragma once
// The application's images: the desktop theme's icon when it has one, else
// the icon bundled with the program, so the tool bar never shows blank buttons.

#include <QIcon>

namespace kvelta {

// `themeName` is a freedesktop icon name ("document-open"); the bundled
// fallback has the same name under ":/icons".
QIcon ThemedIcon(const char* themeName);

// The program's own icon (window icon, About box, desktop entry).
QIcon ProgramIcon();

// ImageList1: image 0 is the package node of the question tree, image 1 a question node.
// One icon each, made once and shared by every node: an icon of its own per
// node reads its picture again for each of thousands of questions.
QIcon TreeImage(int index);

// The question list's image of a question type (the question image for an
// unknown type); shared as TreeImage is.
QIcon QuestionTypeImage(int type);

}  // namespace kvelta
