#pragma once
// The process-wide state of the application, under the names the windows use.
// One object, given to every window, so each test starts from a fresh one.

#include <QString>
#include <QUndoStack>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/packet.h"
#include "platform/qt/ui_services.h"
#include "settings/options.h"
#include "settings/password_waits.h"
#include "tester/test_state.h"

namespace kvelta {

struct TSealedContents;

struct TAppState {
    explicit TAppState(TServices& services)
        : Services(services), History(std::make_unique<QUndoStack>()) {
        // Undoing back to the last save is as good as never having changed it.
        QObject::connect(History.get(), &QUndoStack::cleanChanged,
                         [this](bool clean) { Modified = !clean; });
    }
    TAppState(const TAppState&) = delete;
    TAppState& operator=(const TAppState&) = delete;

    TServices& Services;

    std::unique_ptr<TPacketInfo> CurrentPacket;  // absent until a package is created or opened
    QString PacketFileName;                      // "" until saved or opened
    QString StartDir;
    QString LogFileName = QStringLiteral("Test.log");
    std::int32_t CurrentQuestion = 0;
    bool StudentSession = false;
    std::int32_t ElapsedMinutes = 0;
    std::vector<std::int32_t> AskedQuestions;

    TOptions ProgramOptions;  // all zero until the options window reads them
    TTestState Test;

    // The help file the help command opens ("Test.hlp" in StartDir); a hint may
    // point the application's help elsewhere for a while.
    QString MainHelpFile;
    QString ApplicationHelpFile;

    // Set while the current package came from a sealed file (.tstx): it is for
    // testing only, lives in memory only, and its pictures are served from here.
    std::shared_ptr<const TSealedContents> SealedPackage;

    // Changes to the package since it was created, opened or saved.
    bool Modified = false;
    // Every change to CurrentPacket, for undo and redo (ui/package_commands.h);
    // its clean state is the last save.
    std::unique_ptr<QUndoStack> History;
    // The teacher's password waits longer after each wrong try, for the whole run.
    TPasswordWaits TeacherPasswordWaits;
    // Set when start-up was refused (password dialog): the message loop must not run.
    bool TerminateRequested = false;
};

}  // namespace kvelta
