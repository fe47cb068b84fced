#pragma once
// Pictures of select-from-pictures questions, for the editors and the tester:
// .bmp, .ico, .wmf, .emf, .png, .jpg/.jpeg and .gif.

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <functional>
#include <string>

namespace kvelta {

// Loads a picture; a relative name is taken against the current directory and
// a name that differs only in letter case is accepted. Throws EKveltaError
// with a Russian message naming the file when it cannot be read.
QPixmap LoadPicture(const QString& fileName);

// A picture held in memory; `name` gives its format by its extension and
// names it in messages. Throws as LoadPicture does.
QPixmap LoadPictureFromBytes(const QByteArray& bytes, const QString& name);

// The bytes of a picture by the bare file name a package's answer gives
// (Windows-1251), or nullptr when there is none.
using TPictureLookup = std::function<const std::string*(const std::string& cp1251BareName)>;

// While set, LoadPicture takes every picture from `lookup` by its bare name
// and never reads the disk: the pictures of a sealed package live in memory
// only. An empty function goes back to the files.
void SetInMemoryPictures(TPictureLookup lookup);
bool HasInMemoryPictures();

// The filter of the open-picture dialog.
QString PictureDialogFilter();

}  // namespace kvelta
