// The kvelta executable: the Qt application object, the real services, and
// the application's start-up, message loop and shutdown.

#include <QApplication>
#include <QStringList>

#include "app/application.h"
#include "platform/qt/ui_services.h"
#include "ui/icons.h"

int main(int argc, char* argv[]) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvelta"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.5"));
    QApplication::setDesktopFileName(QStringLiteral("org.lovara.kvelta"));
    QApplication::setWindowIcon(kvelta::ProgramIcon());
    // The application ends when the main window is closed, not when the last
    // window happens to disappear (the password dialog closes before it).
    QApplication::setQuitOnLastWindowClosed(false);
    kvelta::InstallQtTranslations(qt);

    kvelta::TServices services = kvelta::MakeQtServices();
    kvelta::TApplication application(services);
    if (!application.ShouldRun()) return application.StartupFailed() ? 1 : 0;
    // The first argument left after Qt's own is a package to open.
    const QStringList arguments = QCoreApplication::arguments();
    return application.Run(arguments.size() > 1 ? arguments.at(1) : QString());
}
