// Opens one file from a stranger the way the application does, for
// scripts/fault-injection/hostile-files.sh, which measures the time and the
// memory it takes:
//   kvelta-hostile-files picture FILE        load a question's picture
//   kvelta-hostile-files help PAGE           show a hint page in the viewer
//   kvelta-hostile-files follow PAGE LINK    show a page, then follow a link on it
//   kvelta-hostile-files hint FOLDER NAME    where a question's hint name leads
//   kvelta-hostile-files log FILE            append a results line to test.log
// Prints what happened on one line; exit 0 when it was done, 1 when refused.

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>
#include <iostream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/qt/help_files.h"
#include "platform/qt/help_viewer.h"
#include "platform/qt/picture_loader.h"
#include "support/red_pixels.h"
#include "tester/log_line.h"

namespace {

using namespace kvelta;

using kvelta::test::RedPixels;

int Picture(const QString& file) {
    try {
        const QImage image = LoadPicture(file).toImage();
        std::cout << "picture " << image.width() << "x" << image.height() << " red "
                  << RedPixels(image) << '\n';
        return 0;
    } catch (const EKveltaError& e) {
        std::cout << "refused: " << e.what() << '\n';
        return 1;
    }
}

int Help(const QString& page, const QString& link) {
    THelpViewer viewer;
    try {
        viewer.ShowDocument(page);
    } catch (const EKveltaError& e) {
        std::cout << "refused: " << e.what() << '\n';
        return 1;
    }
    QCoreApplication::processEvents();
    if (!link.isEmpty()) emit viewer.Browser()->anchorClicked(QUrl(link));
    QCoreApplication::processEvents();
    std::cout << "shown " << QFileInfo(viewer.CurrentDocument()).fileName().toStdString()
              << " text " << viewer.Browser()->toPlainText().size() << '\n';
    return 0;
}

int Hint(const QString& folder, const QString& name) {
    const auto found = ResolveHelpFile(HelpFileInFolder(folder, name));
    if (!found) {
        std::cout << "missing\n";
        return 1;
    }
    std::cout << "found " << found->toStdString() << '\n';
    return 0;
}

int Log(const QString& file) {
    TLogEntry entry;
    entry.Title = "Test";
    entry.FIO = "Ivan Petrov";
    entry.Grade = "5";
    entry.Score.Add(3.0f);
    WriteLogLine(file.toStdString(), entry, TRegionalSettings::ForLocale("ru_RU"));
    std::cout << "done\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 2 && args[0] == "picture") return Picture(args[1]);
    if (args.size() == 2 && args[0] == "help") return Help(args[1], QString());
    if (args.size() == 3 && args[0] == "follow") return Help(args[1], args[2]);
    if (args.size() == 3 && args[0] == "hint") return Hint(args[1], args[2]);
    if (args.size() == 2 && args[0] == "log") return Log(args[1]);
    std::cerr << "usage: kvelta-hostile-files picture FILE | help PAGE | follow PAGE LINK | "
                 "hint FOLDER NAME | log FILE\n";
    return 2;
}
