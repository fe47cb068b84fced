/*
 * Turns picture files, or bytes already in memory, into pixmaps, choosing the decoder by the file
 * name's extension. Disk files and in-memory pictures meet in LoadPictureFromBytes, which sends
 * metafiles through SVG and hands the other formats to QImageReader. A lookup held in one static
 * variable decides where LoadPicture gets its bytes, so it has to be set before the first picture
 * of a package is asked for. Failures found here are thrown as EKveltaError.
 */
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

namespace {

// Being local to the function, the lookup is built on first use, whatever order the program's
// other statics are initialised in.
TPictureLookup& MemoryPictures() {
    static TPictureLookup lookup;
    return lookup;
}

// Only the part after the last dot counts: "map.old.PNG" gives "png", and a name without a dot
// gives an empty suffix, which CheckSuffix refuses.
QString SuffixOf(const QString& fileName) { return QFileInfo(fileName).suffix().toLower(); }

// The extension decides the reader, as it always has for the files.
void CheckSuffix(const QString& fileName) {
    const QString suffix = SuffixOf(fileName);
    static const QStringList known = {QStringLiteral("bmp"),  QStringLiteral("ico"),
                                      QStringLiteral("png"),  QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("gif"),
                                      QStringLiteral("wmf"),  QStringLiteral("emf")};
    if (!known.contains(suffix))
        Fail(QStringLiteral("Рисунок «%1» не загружен: неизвестное расширение файла рисунка (.%2)")
                 .arg(fileName, suffix));
}

}  // namespace

QPixmap LoadPictureFromBytes(const QByteArray& bytes, const QString& name) {
    CheckSuffix(name);
    if (static_cast<std::uint64_t>(bytes.size()) > kMaxPictureBytes)
        Fail(QStringLiteral("Рисунок «%1» слишком велик").arg(name));
    const QString suffix = SuffixOf(name);
    QImage image;
    // A converter that refuses its input returns an empty array, RenderSvg makes a null image of
    // that, and the one isNull check below reports it.
    if (suffix == QStringLiteral("wmf")) {
        image = RenderSvg(WmfToSvg(bytes));
    } else if (suffix == QStringLiteral("emf")) {
        image = RenderSvg(EmfToSvg(bytes));
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // Qt's name for the format is "jpeg"; the other suffixes serve as they are.
        const QByteArray format =
            suffix == QStringLiteral("jpg") ? QByteArray("jpeg") : suffix.toLatin1();
        QImageReader reader(&buffer, format);
        image = reader.read();
    }
    if (image.isNull())
        Fail(QStringLiteral("Не удалось прочитать рисунок «%1»: файл повреждён или это не рисунок")
                 .arg(name));
    return QPixmap::fromImage(image);
}

void SetInMemoryPictures(TPictureLookup lookup) { MemoryPictures() = std::move(lookup); }

bool HasInMemoryPictures() { return static_cast<bool>(MemoryPictures()); }

QPixmap LoadPicture(const QString& fileName) {
    CheckSuffix(fileName);
    if (const TPictureLookup& memory = MemoryPictures()) {
        std::string bare;
        try {
            bare = BareFileName(ToModel(fileName));
        } catch (const EKveltaError&) {
        }
        // A name whose conversion threw EKveltaError leaves `bare` empty and ends in the same
        // message as a picture the lookup does not have.
        const std::string* bytes = bare.empty() ? nullptr : memory(bare);
        if (!bytes) Fail(QStringLiteral("В пакете для учеников нет рисунка «%1»").arg(fileName));
        // The bytes stay where the sealed package keeps them; no copy lingers.
        return LoadPictureFromBytes(
            QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size())),
            fileName);
    }

    // Packages come from systems whose file names ignore letter case.
    const std::filesystem::path resolved = ResolveCaseInsensitive(ToPath(fileName));
    QFile file(QFile::decodeName(resolved.c_str()));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Не удалось открыть файл рисунка «%1»").arg(fileName));
    // Checked before readAll, so an oversized file is never brought into memory.
    if (static_cast<std::uint64_t>(file.size()) > kMaxPictureBytes)
        Fail(QStringLiteral("Рисунок «%1» слишком велик").arg(fileName));
    const QByteArray bytes = file.readAll();
    file.close();
    return LoadPictureFromBytes(bytes, fileName);
}

QString PictureDialogFilter() {
    // Keep the patterns in step with CheckSuffix: a file picked through the last entry can still
    // be refused there.
    return QStringLiteral(
        "Все рисунки (*.bmp *.ico *.wmf *.emf *.png *.jpg *.jpeg *.gif);;"
        "Точечные рисунки (*.bmp);;Значки (*.ico);;Метафайлы (*.wmf);;"
        "Расширенные метафайлы (*.emf);;PNG (*.png);;JPEG (*.jpg *.jpeg);;GIF (*.gif);;"
        "Все файлы (*)");
}

}  // namespace kvelta
