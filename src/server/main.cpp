// kvelta-server: serves one test to a class over HTTPS and records every
// attempt in the results store.
//   kvelta-server --package FILE [--store STORE] [--listen ADDR:PORT]
//                 [--data DIR] [--password-stdin] [--show-right-answers]
//                 [--time-limit MINUTES] [--wait-for-start] [--print-teacher-token]
//                 [--no-announce]
//   kvelta-server teacher add|remove|list [NAME] [--data DIR]

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/class_discovery.h"
#include "platform/file_ops.h"
#include "server/class_server.h"
#include "server/teacher_command.h"
#include "server/tls_identity.h"
#include "service/class_service.h"
#include "service/session_secret.h"

namespace {

// Both ends stay -1 until main makes the pipe. They sit at file scope because a signal handler is
// given nothing but the signal number: it writes to end 1, and the event loop watches end 0.
int stopPipe[2] = {-1, -1};

// A handler may call only async-signal-safe functions. write() is one, quitting the application is
// not, so a single byte wakes the event loop, and the notifier made in main does the quitting
// there.
void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
}

// An empty XDG_DATA_HOME counts as unset. With neither variable the path is relative to the
// current directory; HOME=/home/a gives /home/a/.local/share/kvelta-server.
std::filesystem::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "kvelta-server";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local/share/kvelta-server";
}

// Words must match exactly, so "list " with a trailing space gets the help text, while an empty
// line is passed over in silence. Runs in the event loop's thread, called from the console
// notifier.
void RunCommand(kvelta::service::TClassService& service, const std::string& command) {
    if (command == "close" || command == "закрыть") {
        service.SetOpen(false);
        std::printf("Класс закрыт для входа; начатые тесты продолжаются.\n");
    } else if (command == "open" || command == "открыть") {
        service.SetOpen(true);
        std::printf("Класс открыт для входа, код %s.\n", service.Code().c_str());
    } else if (command == "list" || command == "список") {
        const auto pupils = service.Summary();
        std::printf("Учеников: %zu, класс %s.\n", pupils.size(),
                    service.IsOpen() ? "открыт" : "закрыт");
        // Without a grade both the label and the grade print as empty strings, so the line simply
        // ends after the number of answers.
        for (const auto& p : pupils)
            std::printf("  %s %s: ответов %d%s%s\n", p.LastName.c_str(), p.FirstName.c_str(),
                        p.Answered, p.Grade.empty() ? "" : ", оценка ", p.Grade.c_str());
    } else if (!command.empty()) {
        std::printf(
            "Команды: list (список), close (закрыть), open (открыть); Ctrl+C — "
            "остановить службу.\n");
    }
    // Standard output is fully buffered when it is a pipe; without the flush a parent process
    // would wait for the reply until the buffer filled.
    std::fflush(stdout);
}

// Goes to standard error so that it never mixes with the key=value lines on standard output. Also
// handed to the announcer as its log callback.
void LogLine(const std::string& line) {
    std::fprintf(stderr, "kvelta-server: %s\n", line.c_str());
    std::fflush(stderr);
}

// Returns the status, so that main can write `return Usage(...)`: 2 marks bad arguments, apart
// from 1 for a start that failed.
int Usage(const char* why) {
    std::fprintf(stderr,
                 "kvelta-server: %s\n"
                 "Запуск: kvelta-server --package ФАЙЛ [--store БАЗА] [--listen АДРЕС:ПОРТ]\n"
                 "        [--data ПАПКА] [--password-stdin] [--show-right-answers]\n"
                 "        [--time-limit МИНУТЫ] [--wait-for-start] [--print-teacher-token]\n"
                 "        [--no-announce]\n"
                 "        kvelta-server teacher add|remove|list [ИМЯ] [--data ПАПКА]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before the application object exists, since account commands need no event loop.
    // argv + 2 skips the program and "teacher"; with nothing after them the list is empty and the
    // command prints its own usage.
    if (argc >= 2 && std::string(argv[1]) == "teacher")
        return kvelta::server::RunTeacherCommand(std::vector<std::string>(argv + 2, argv + argc),
                                                 DefaultDataDir());
    QCoreApplication app(argc, argv);
    std::string packageFile, store, listen = "0.0.0.0:8443";
    std::filesystem::path data = DefaultDataDir();
    bool passwordStdin = false, showRight = false, waitForStart = false, printTeacher = false;
    bool announce = true;
    int timeLimit = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves `i` past it, so the loop does not read the value as an
        // option. The && below calls it only once the name has matched. When nothing follows, the
        // condition fails and the chain runs down to the unknown-parameter reply.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        std::optional<std::string> v;
        if (arg == "--package" && (v = value()))
            packageFile = *v;
        else if (arg == "--store" && (v = value()))
            store = *v;
        else if (arg == "--listen" && (v = value()))
            listen = *v;
        else if (arg == "--data" && (v = value()))
            data = *v;
        else if (arg == "--password-stdin")
            passwordStdin = true;
        else if (arg == "--show-right-answers")
            showRight = true;
        else if (arg == "--wait-for-start")
            waitForStart = true;
        else if (arg == "--print-teacher-token")
            printTeacher = true;
        else if (arg == "--time-limit" && (v = value())) {
            bool ok = false;
            // toInt clears `ok` for text that is no number and for one too large for int. As a
            // given limit is held to 1..1440, a 0 after the loop means that the option was absent.
            timeLimit = QString::fromStdString(*v).toInt(&ok);
            if (!ok || timeLimit < 1 || timeLimit > 24 * 60)
                return Usage("время теста (--time-limit) — целое число минут от 1 до 1440");
        } else if (arg == "--no-announce")
            announce = false;
        else
            return Usage(("непонятный параметр «" + arg + "»").c_str());
    }
    if (packageFile.empty()) return Usage("не указан пакет (--package ФАЙЛ)");
    const auto colon = listen.rfind(':');
    bool portOk = false;
    const int port = colon == std::string::npos
                         ? -1
                         : QString::fromStdString(listen.substr(colon + 1)).toInt(&portOk);
    // With no colon the text is empty and the address null; portOk is false then too, so the check
    // below refuses it either way.
    QHostAddress address(
        QString::fromStdString(listen.substr(0, colon == std::string::npos ? 0 : colon)));
    // The range check is what makes the later cast to quint16 lossless. Port 0 passes on purpose:
    // Listen returns the port really taken.
    if (!portOk || port < 0 || port > 65535 || address.isNull())
        return Usage("адрес должен быть вида 192.168.1.10:8443 (порт 0 — любой свободный)");

    // Exceptions from the whole start and run end in the catch at the bottom: one line on standard
    // error and status 1.
    try {
        // Stays empty without --password-stdin. With it, a blank first line gives an empty string,
        // which is not the same as no password.
        std::optional<std::string> password;
        if (passwordStdin) {
            // Byte by byte: what follows the password is the console's.
            std::string line;
            char c;
            while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') line += c;
            // Drops the carriage return of a CRLF line ending: "abc\r\n" arrives here as "abc\r"
            // and becomes "abc".
            if (!line.empty() && line.back() == '\r') line.pop_back();
            password = line;
        }
        // Must come before the token and the TLS identity, which are written into this folder.
        // create_directories leaves the mode of an existing folder as it was, hence the separate
        // chmod.
        std::filesystem::create_directories(data);
        ::chmod(data.c_str(), 0700);
        kvelta::service::TServiceOptions options;
        options.DataDir = data;
        options.StoreLocation = store;
        options.ShowRightAnswers = showRight;
        // Minutes to milliseconds: the longest limit, 1440, becomes 86400000. Without the option
        // the value is 0.
        options.TimeLimitMs = static_cast<std::int64_t>(timeLimit) * 60 * 1000;
        options.WaitForStart = waitForStart;
        // Replies after a commit come back to the thread that serves requests.
        options.Post = [&app](std::function<void()> reply) {
            // Queued even when called from the application's own thread, so a reply never runs
            // inside its caller. Replies wait for the event loop: nothing posted before app.exec()
            // runs until then.
            QMetaObject::invokeMethod(&app, std::move(reply), Qt::QueuedConnection);
        };
        // A new teacher's session at every start: the token goes to whoever
        // can read the service's folder, and on request to the parent through
        // the pipe of standard output (not into a journal that others read).
        options.TeacherToken = kvelta::service::NewSecret();
        kvelta::WriteFileAtomically(data / kvelta::service::TeacherTokenFileName,
                                    options.TeacherToken + "\n", 0600, false);
        // Declared before the server, which keeps a reference to it: locals are destroyed in
        // reverse order, so the server goes first.
        kvelta::service::TClassService service(
            kvelta::service::LoadServicePackage(packageFile, password), options,
            QDateTime::currentMSecsSinceEpoch());
        const kvelta::server::TTlsIdentity identity = kvelta::server::LoadOrMakeIdentity(data);
        kvelta::server::TClassServer server(service, identity);
        // From here on use `chosen`, not `port`: they differ when port 0 was asked for, and pupils
        // need the real one.
        const quint16 chosen = server.Listen(address, static_cast<quint16>(port));
        if (chosen == 0) {
            std::fprintf(stderr,
                         "kvelta-server: адрес %s занят или недоступен. Укажите другой "
                         "порт (--listen).\n",
                         listen.c_str());
            return 1;
        }
        // Machine-readable lines first (tests and the teacher's window read
        // them), then one for people.
        std::printf("port=%u\ncode=%s\nfingerprint=%s\npin=%s\n", chosen, service.Code().c_str(),
                    identity.Fingerprint.toStdString().c_str(),
                    identity.PublicKeyPin.toStdString().c_str());
        // This line comes only on request, so a program reading the output has to go by the key
        // before "=", not by the line's position.
        if (printTeacher) std::printf("teacher=%s\n", options.TeacherToken.c_str());
        std::printf("resumed=%d\n", service.ResumedCount());
        // Listening everywhere: name the addresses pupils can reach.
        QStringList reachable;
        if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4) {
            for (const QHostAddress& a : QNetworkInterface::allAddresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                    reachable << a.toString();
        }
        // Reached for one specific listen address, and also for a wildcard when no network is up;
        // the listen address itself is then printed.
        if (reachable.isEmpty()) reachable << address.toString();
        for (const QString& a : reachable)
            std::printf("Служба класса: https://%s:%u\n", a.toStdString().c_str(), chosen);
        std::printf("Код класса: %s\n", service.Code().c_str());
        std::fflush(stdout);

        // Pupils' applications find the class on the local network; the
        // announcement names no secret (not the class code).
        std::unique_ptr<kvelta::discovery::TClassAnnouncer> announcer;
        if (announce) {
            // The inner try keeps a failed announcement from ending the service: pupils can still
            // open the address printed above. Only discovery errors stop here; others reach the
            // outer catch.
            try {
                announcer = std::make_unique<kvelta::discovery::TClassAnnouncer>(
                    kvelta::discovery::TAnnouncement{service.Snapshot().Title, chosen,
                                                     kvelta::service::ProtocolVersion,
                                                     identity.PublicKeyPin.toStdString()},
                    &LogLine);
            } catch (const kvelta::discovery::EDiscoveryError& e) {
                LogLine(std::string(e.what()) + "; класс не объявлен в сети");
            }
        }

        // The pipe must exist before the handlers are installed, or an early signal would be
        // written to descriptor -1 and lost.
        if (::pipe(stopPipe) != 0) return 1;
        QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
        // The byte is never read back: one activation is enough to leave the event loop.
        QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        ::signal(SIGTERM, OnStopSignal);
        ::signal(SIGINT, OnStopSignal);
        // The teacher's console until the teacher's window comes: one
        // command a line on standard input.
        // Read unbuffered, so that lines arriving together are all taken.
        QSocketNotifier console(STDIN_FILENO, QSocketNotifier::Read);
        // Holds an unfinished line between activations, as a chunk may end in the middle of a
        // command.
        std::string pending;
        QObject::connect(&console, &QSocketNotifier::activated, &app, [&] {
            char chunk[512];
            const auto got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                // At end of input the descriptor stays readable, so an enabled notifier would fire
                // without pause. The service itself goes on without a console.
                console.setEnabled(false);
                return;
            }
            pending.append(chunk, static_cast<std::size_t>(got));
            // Runs each complete line and keeps the rest: "list\nclo" runs "list" and leaves
            // "clo", which a later "se\n" completes to "close".
            for (auto end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n')) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                RunCommand(service, line);
            }
        });
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvelta-server: %s\n", e.what());
        return 1;
    }
}
