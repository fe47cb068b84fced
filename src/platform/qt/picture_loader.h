#pragma once
// Pictures of select-from-pictures questions, for the editors and the tester:
// .bmp, .ico, .wmf, .emf, .png, .jpg/.jpeg and .gif.

#include <QPixmap>
#include <QString>

namespace kvelta {

// Loads a picture; a relative name is taken against the current directory and
// a name that differs only in letter case is accepted. Throws EKveltaError
// with a Russian message naming the file when it cannot be read.
QPixmap LoadPicture(const QString& fileName);

// The filter of the open-picture dialog.
QString PictureDialogFilter();

}  // namespace kvelta
