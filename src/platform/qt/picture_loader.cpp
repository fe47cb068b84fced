#include "platform/qt/picture_loader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "platform/errors.h"
#include "platform/file_ops.h"
#include "platform/qt/metafile_render.h"
#include "platform/qt/model_text.h"

namespace kvelta {

namespace {

[[noreturn]] void Fail(const QString& message) { throw EKveltaError(message.toStdString()); }

}  // namespace

QPixmap LoadPicture(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    static const QStringList raster = {QStringLiteral("bmp"),  QStringLiteral("ico"),
                                       QStringLiteral("png"),  QStringLiteral("jpg"),
                                       QStringLiteral("jpeg"), QStringLiteral("gif")};
    const bool metafile = suffix == QStringLiteral("wmf") || suffix == QStringLiteral("emf");
    if (!metafile && !raster.contains(suffix))
        Fail(QStringLiteral("Рисунок «%1» не загружен: неизвестное расширение файла рисунка (.%2)")
                 .arg(fileName, suffix));

    // Packages come from systems whose file names ignore letter case.
    const std::filesystem::path resolved = ResolveCaseInsensitive(ToPath(fileName));
    QFile file(QFile::decodeName(resolved.c_str()));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Не удалось открыть файл рисунка «%1»").arg(fileName));
    if (static_cast<std::uint64_t>(file.size()) > kMaxPictureBytes)
        Fail(QStringLiteral("Рисунок «%1» слишком велик").arg(fileName));
    QByteArray bytes = file.readAll();
    file.close();

    QImage image;
    if (suffix == QStringLiteral("wmf")) {
        image = RenderSvg(WmfToSvg(bytes));
    } else if (suffix == QStringLiteral("emf")) {
        image = RenderSvg(EmfToSvg(bytes));
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray format =
            suffix == QStringLiteral("jpg") ? QByteArray("jpeg") : suffix.toLatin1();
        QImageReader reader(&buffer, format);
        image = reader.read();
    }
    if (image.isNull())
        Fail(QStringLiteral("Не удалось прочитать рисунок «%1»: файл повреждён или это не рисунок")
                 .arg(fileName));
    return QPixmap::fromImage(image);
}

QString PictureDialogFilter() {
    return QStringLiteral(
        "Все рисунки (*.bmp *.ico *.wmf *.emf *.png *.jpg *.jpeg *.gif);;"
        "Точечные рисунки (*.bmp);;Значки (*.ico);;Метафайлы (*.wmf);;"
        "Расширенные метафайлы (*.emf);;PNG (*.png);;JPEG (*.jpg *.jpeg);;GIF (*.gif);;"
        "Все файлы (*)");
}

}  // namespace kvelta
