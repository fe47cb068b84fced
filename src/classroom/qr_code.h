#pragma once
// A QR code of a short text (the class's address and code) for phones to read.

#include <QImage>
#include <QString>

namespace kvelta {

// The code of `text` (UTF-8, error correction M) as a black-on-white image,
// `scale` pixels a module, with the quiet zone of four modules the standard
// asks for. A null image when the text does not fit in a QR code.
QImage QrCodeImage(const QString& text, int scale = 4);

}  // namespace kvelta
