/*
 * Moves test results between journal files, SQLite files and a PostgreSQL server, and turns a
 * store into an HTML report. StoreCommand parses the words once, makes sure a store is named, and
 * passes the same arguments to one handler per command; ReportFromStore goes through its own
 * parsing and checks. Errors that a handler lets escape become one message and status 1 in Failed,
 * which does not show a server's connection string. Import gives packages and attempts identities
 * computed from the journal's text, and this is what makes a repeated import harmless to the
 * store.
 */
#include "tool/store_commands.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "model/packet_file.h"
#include "platform/cp1251.h"
#include "platform/file_ops.h"
#include "report/class_report.h"
#include "report/store_report.h"
#include "results/attempt_recorder.h"
#include "results/item_analysis.h"
#include "results/migrations.h"
#include "results/results_store.h"
#include "tester/results_journal.h"

namespace kvelta {

namespace {

using namespace results;

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr const char* StoreUsage =
    "usage: kvelta-tool store init --store STORE\n"
    "       kvelta-tool store sync --store SERVER [--file results.sqlite]\n"
    "       kvelta-tool store import RESULTS.csv --store STORE\n"
    "       kvelta-tool store export --store STORE -o RESULTS.csv\n"
    "       kvelta-tool report --store STORE [--package FILE.tst] -o OUT.html\n"
    "STORE is a file (results.sqlite) or a PostgreSQL connection string or URI\n"
    "(postgresql://user@host/db); passwords come from ~/.pgpass or PGPASSWORD.\n";

int Usage(const std::string& problem) {
    std::cerr << "kvelta-tool: " << problem << '\n' << StoreUsage;
    return ExitUsage;
}

// Options of the form --name VALUE and -o VALUE; the rest are positional.
struct TArgs {
    // Keyed by the option with its dashes, such as "--store"; an option given twice keeps the last
    // value.
    std::map<std::string, std::string> Named;
    std::vector<std::string> Positional;
    // Not empty when parsing stopped early; callers check it before they use the other fields.
    std::string Error;
};

// The words before `from` are the command itself: 2 for "store import", 1 for "report". From
// "store import r.csv --store db" it takes "r.csv" as positional and "db" as the value of
// "--store".
TArgs ParseArgs(const std::vector<std::string>& args, std::size_t from) {
    TArgs parsed;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.starts_with('-')) {
            if (i + 1 >= args.size()) {
                parsed.Error = arg + " needs a value";
                return parsed;
            }
            // The next word is the value whatever it looks like, even when it starts with a dash.
            parsed.Named[arg] = args[++i];
        } else {
            parsed.Positional.push_back(arg);
        }
    }
    return parsed;
}

// A role that may not read the results: the teacher's may. Pupils' machines
// no longer need a login at all: the class service records their tests.
constexpr const char* DeniedAdvice =
    " Отчёты и выгрузку делает роль учителя (kvelta_teacher); роль компьютеров учеников "
    "(kvelta_student) может только вести свои попытки. Компьютерам учеников вход в базу "
    "больше не нужен: тесты класса проходят через сервер класса (kvelta-server), он и "
    "записывает результаты.";

// A connection string is never echoed: it may hold a password.
std::string Shown(const std::string& location) {
    return IsServerLocation(location) ? std::string("сервер результатов") : location;
}

// Returns milliseconds since 1970 in UTC and sets `offset` to the zone's seconds east of UTC. For
// 2026-12-15T19:05:26+03:00 the offset is 10800 and the moment is 16:05:26 UTC, or 1797350726000.
// Text of another form gives 0 for both.
std::int64_t EpochMs(const std::string& isoDateTime, std::int32_t& offset) {
    // 2026-12-15T19:05:26+03:00
    int y, mo, d, h, mi, s, oh, om;
    char sign;
    offset = 0;
    if (std::sscanf(isoDateTime.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &y, &mo, &d, &h, &mi,
                    &s, &sign, &oh, &om) != 9 ||
        (sign != '+' && sign != '-'))
        return 0;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // The sign covers hours and minutes together: -03:30 gives -(10800 + 1800) = -12600.
    offset = (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    // timegm reads the fields as UTC, so the time zone of the machine running the import has no
    // effect; mktime would bring it in.
    return (static_cast<std::int64_t>(::timegm(&tm)) - offset) * 1000;
}

// Each number gets a space before it, so {2, 5} becomes " 2 5" and an empty list an empty string.
// Import stores this text and also hashes it into the attempt's token, so another format would
// make rows imported earlier look new.
std::string WrongText(const std::vector<int>& wrong) {
    std::string text;
    for (int n : wrong) text += ' ' + std::to_string(n);
    return text;
}

// What went wrong, with the store named as Shown names it; a refusal of the
// server's rights also says whose rights the command needs.
int Failed(const std::string& location, const std::exception& e) {
    std::cerr << "kvelta-tool: " << Shown(location) << ": " << e.what();
    if (dynamic_cast<const TStoreDenied*>(&e)) std::cerr << DeniedAdvice;
    std::cerr << '\n';
    return ExitFailed;
}

// Adds the rows of a journal as ended attempts. Running it again on the same file adds nothing,
// since a row's token depends only on the row.
int Import(const TArgs& args) {
    if (args.Positional.size() != 1) return Usage("store import takes one journal file");
    const std::string& file = args.Positional[0];
    std::vector<TClassResult> rows;
    try {
        // The whole journal is parsed before the store is opened, so an unreadable one changes
        // nothing there. The error is caught here because Failed would name the store instead of
        // the journal.
        rows = ParseClassResults(ReadWholeFile(file));
    } catch (const std::exception& e) {
        std::cerr << "kvelta-tool: " << file << ": " << e.what() << '\n';
        return ExitFailed;
    }
    auto store = TResultsStore::Open(args.Named.at("--store"));
    int added = 0;
    // Package hashes already met in this run: many rows share a package, and it is saved only at
    // the first of them.
    std::set<std::string> saved;
    for (const TClassResult& row : rows) {
        // A journal knows a package by its title, theme and size only.
        TPackageSnapshot package;
        package.Title = row.Package;
        package.Theme = row.Theme;
        package.Questions.resize(static_cast<std::size_t>(row.Questions));
        package.Hash = HashBytes("journal\n" + row.Package + '\n' + row.Theme + '\n' +
                                 std::to_string(row.Questions));
        if (saved.insert(package.Hash).second) store->SavePackage(package);

        // The token is a hash of the row's own fields. Changing their choice, order or separators
        // gives every row a new token, and journals imported before would be added a second time.
        TAttempt attempt;
        // The same row imported again is the same attempt.
        attempt.Token = HashBytes("journal row\n" + row.DateTime + '\n' + package.Hash + '\n' +
                                  row.FirstName + '\n' + row.Surname + '\n' + row.ScoreText + '\n' +
                                  std::to_string(row.Right) + '\n' + WrongText(row.Wrong) + '\n' +
                                  row.Ending + '\n' + std::to_string(row.Minutes))
                            .substr(0, 32);
        attempt.Holder = NewToken();
        attempt.PackageHash = package.Hash;
        attempt.FirstName = row.FirstName;
        attempt.LastName = row.Surname;
        attempt.Machine = "журнал";
        // This call also fills UtcOffset, so the attempt keeps the local time zone of the journal
        // row.
        const std::int64_t ended = EpochMs(row.DateTime, attempt.UtcOffset);
        // The journal has the end and whole minutes only, so the start is worked out: an end at
        // 19:05:26 after 12 minutes gives 18:53:26.
        attempt.StartedAt = ended - static_cast<std::int64_t>(row.Minutes) * 60000;
        attempt.UpdatedAt = ended;
        attempt.EndedAt = ended;
        // Any other ending counts as finished for now; the check for a missing grade below may
        // still change it.
        attempt.State =
            row.Ending == "истекло время" ? TAttemptState::TimeLimit : TAttemptState::Finished;
        attempt.Progress.RightCount = row.Right;
        attempt.Progress.Score = row.Score;
        // Wrong answers keep the journal's numbers, while the asked questions below are shifted to
        // count from zero: question 5 is stored as 4.
        attempt.Progress.WrongAnswers = WrongText(row.Wrong);
        // Ascending, as the journal keeps them; the answering order is not known.
        if (row.Asked)
            for (int number : *row.Asked) attempt.Progress.Asked.push_back(number - 1);
        attempt.Progress.ElapsedMs = static_cast<std::int64_t>(row.Minutes) * 60000;
        attempt.Grade = std::to_string(row.Grade);
        attempt.GradeRule = attempt.State == TAttemptState::TimeLimit ? "time_limit" : "finish";
        // A grade of 0 stands for no grade. This block overrides the state, grade and rule set
        // above, so it has to come after them.
        if (row.Grade == 0) {
            // Ended before its end, without a grade.
            attempt.State = TAttemptState::Interrupted;
            attempt.Grade.clear();
            attempt.GradeRule =
                row.Ending.starts_with("программа закрыта") ? ClosedGradeRule : std::string();
        }
        // Skips rows the store already has, and also the second of two identical rows within one
        // journal. Only the attempts really added are counted.
        if (!store->Attempt(attempt.Token)) {
            store->CopyAttempt(attempt, {});
            ++added;
        }
    }
    std::cout << "Добавлено попыток: " << added << " из " << rows.size() << ".\n";
    return ExitOk;
}

// Writes the ended attempts of a store as a journal in CSV form.
int Export(const TArgs& args) {
    const auto out = args.Named.find("-o");
    if (out == args.Named.end() || !args.Positional.empty())
        return Usage("store export needs -o RESULTS.csv");
    // Applies to files only. An error thrown here stops the export, whereas Sync turns a
    // TStoreError from the same check into a warning and goes on.
    if (!IsServerLocation(args.Named.at("--store"))) CheckSqliteJournal(args.Named.at("--store"));
    auto store = TResultsStore::Open(args.Named.at("--store"));
    std::map<std::string, TPackageSnapshot> packages;
    // Indexed by hash once, so that each attempt finds its package without another query.
    for (auto& package : store->Packages()) packages[package.Hash] = std::move(package);
    std::string csv = JournalHeader();
    int rows = 0;
    for (const TAttempt& a : store->Attempts()) {
        // A running attempt may still be resumed; it is not in the journal yet.
        if (a.State == TAttemptState::Running) continue;
        // An attempt whose package is not in the map gets an empty snapshot and still has its row.
        csv += StoreJournalRow(a, packages[a.PackageHash]);
        ++rows;
    }
    // The text is complete before anything is written, so a failure while reading the store leaves
    // an existing output file as it was.
    WriteFileAtomically(out->second, csv);
    std::cout << "Записано попыток: " << rows << ".\n";
    return ExitOk;
}

// Sends one way, from the local file to the server; here --store names the receiver and --file the
// source.
int Sync(const TArgs& args) {
    const std::string server = args.Named.at("--store");
    if (!IsServerLocation(server)) return Usage("store sync sends to a PostgreSQL server");
    const auto fileArg = args.Named.find("--file");
    const std::filesystem::path file =
        fileArg != args.Named.end() ? fileArg->second : std::string(EmbeddedStoreName);
    // A missing file means there is nothing to send, which is a success and not an error.
    if (!std::filesystem::exists(file)) {
        std::cout << "Нечего отправлять: нет файла " << file.string() << ".\n";
        return ExitOk;
    }
    // What waits in a stand-in is sent as usual; the teacher still learns why
    // it is there.
    try {
        CheckSqliteJournal(file.string());
    } catch (const TStoreError& e) {
        std::cerr << "kvelta-tool: warning: " << e.what() << '\n';
    }
    TResultsStore local(OpenSqlite(file.string()));
    // The waiting attempts are listed before the server is contacted, so the teacher sees what is
    // still unsent even if the connection fails. With none waiting, no connection is made.
    const auto waiting = local.WaitingAttempts();
    for (const TAttempt& a : waiting)
        std::cout << "ждёт отправки: " << a.LastName << ' ' << a.FirstName << ", "
                  << (a.State == TAttemptState::Running ? "идёт" : StateName(a.State))
                  << ", ответов " << a.AnswerCount << '\n';
    if (waiting.empty()) {
        std::cout << "Нечего отправлять.\n";
        return ExitOk;
    }
    auto remote = TResultsStore::Open(server);
    std::cout << "Отправлено попыток: " << local.SendWaiting(*remote) << ".\n";
    return ExitOk;
}

int Init(const TArgs& args) {
    const std::string location = args.Named.at("--store");
    auto store = TResultsStore::Open(location);
    std::cout << "База результатов готова: " << Shown(location) << ".\n";
    // Roles exist only on the server; for a file, opening the store is the whole job.
    if (store->Engine() == TEngine::Postgres) {
        SetUpServerRoles(store->Database());
        std::cout << "Роли готовы: " << StudentRole << " (компьютеры учеников: свои попытки, "
                  << "чужих не видит), " << TeacherRole << " (учитель: отчёты, выгрузка, "
                  << "синхронизация, загрузка журналов).\nРоли входа включаются в них так: "
                  << "GRANT " << StudentRole << " TO имя_роли_входа;\n";
    }
    return ExitOk;
}

}  // namespace

// The order of checks matters: handlers read "--store" with at(), which would throw if its
// presence were not established here. An unknown command is therefore reported only after the
// options have passed.
int StoreCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) return Usage("store needs a command");
    const std::string& command = args[1];
    TArgs parsed = ParseArgs(args, 2);
    if (!parsed.Error.empty()) return Usage(parsed.Error);
    if (!parsed.Named.contains("--store")) return Usage("store " + command + " needs --store");
    const std::string location = parsed.Named["--store"];
    // Wrong usage found by a handler comes back as status 2 through its return value; exceptions
    // become status 1.
    try {
        if (command == "import") return Import(parsed);
        if (command == "export") return Export(parsed);
        if (command == "sync") return Sync(parsed);
        if (command == "init") return Init(parsed);
    } catch (const std::exception& e) {
        return Failed(location, e);
    }
    return Usage("unknown store command \"" + command + "\"");
}

int ReportFromStore(const std::vector<std::string>& args) {
    TArgs parsed = ParseArgs(args, 1);
    if (!parsed.Error.empty()) return Usage(parsed.Error);
    const auto out = parsed.Named.find("-o");
    if (out == parsed.Named.end() || !parsed.Positional.empty())
        return Usage("report --store STORE [--package FILE.tst] -o OUT.html");
    const std::string location = parsed.Named["--store"];
    try {
        if (!IsServerLocation(location)) CheckSqliteJournal(location);
        auto store = TResultsStore::Open(location);
        // Stays empty without --package; the report then gets a null pointer and covers the store
        // as a whole.
        std::optional<TPacketInfo> packet;
        if (auto it = parsed.Named.find("--package"); it != parsed.Named.end())
            packet = LoadPacket(it->second);
        const TStoreReport report = BuildStoreReport(*store, packet ? &*packet : nullptr);
        // An empty selection is an error, raised before the output file is touched, so no blank
        // page replaces an earlier report. The message tells a package without finished tests from
        // a store without any.
        if (report.Attempts == 0)
            throw TStoreError(packet ? "в базе нет законченных тестов пакета «" +
                                           Cp1251ToUtf8(packet->Title) + "»"
                                     : std::string("в базе нет ни одного законченного теста"));
        // Straight to the file: the page of a large store is as large as its table.
        WriteFileAtomically(out->second, [&](const TFileWrite& write) {
            WriteClassReportHtml(report.Sections, report.BeforeFooter, write);
        });
    } catch (const std::exception& e) {
        return Failed(location, e);
    }
    return ExitOk;
}

}  // namespace kvelta
