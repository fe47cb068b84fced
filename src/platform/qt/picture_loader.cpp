#include "platform/qt/picture_loader.h"

#include <QImageReader>

#include "platform/errors.h"

namespace kvelta {

// Provisional: raster formats only, until the metafile readers arrive.
QPixmap LoadPicture(const QString& fileName) {
    QImageReader reader(fileName);
    QImage image = reader.read();
    if (image.isNull())
        throw EKveltaError(QStringLiteral("Не удалось загрузить рисунок «%1»").arg(fileName).toStdString());
    return QPixmap::fromImage(image);
}

QString PictureDialogFilter() {
    return QStringLiteral("Рисунки (*.bmp *.ico *.wmf *.emf *.png *.jpg *.jpeg *.gif);;Все файлы (*)");
}

}  // namespace kvelta
