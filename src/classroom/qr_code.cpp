/*
 * Encodes the text with libqrencode and paints its dark modules as filled squares on a white
 * image.
 */
#include "classroom/qr_code.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

namespace kvelta {

QImage QrCodeImage(const QString& text, int scale) {
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library pick the smallest size that fits, and the deleter frees the code
    // on either return.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) return {};
    const int quiet = 4;
    // A 21-module code at scale 4 is (21 + 8) * 4 = 116 pixels wide.
    const int side = (code->width + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            // The lowest bit of each module's byte says whether it is dark.
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
    return image;
}

}  // namespace kvelta
