#pragma once
// Counting the pure red a hostile input's outside picture is drawn in: any of
// it on a rendered page or picture means the outside file was reached.

#include <QColor>
#include <QImage>

namespace kvelta::test {

inline int RedPixels(const QImage& image) {
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
        }
    return red;
}

}  // namespace kvelta::test
