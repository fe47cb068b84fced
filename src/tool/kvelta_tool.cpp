// kvelta-tool: packages from the command line, for teachers who handle many
// of them and for our own black-box checks. dump and build move a package
// between the .tst file and JSON; check loads files and reports what would
// trouble a test; export-*/import-* exchange questions with learning
// platforms in Moodle XML and GIFT; report turns the results journal of a
// class into an HTML page.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/gift.h"
#include "exchange/moodle_xml.h"
#include "model/packet_file.h"
#include "platform/errors.h"
#include "platform/file_ops.h"
#include "platform/regional_settings.h"
#include "report/class_report.h"
#include "settings/registry.h"
#include "tool/aiken_commands.h"
#include "tool/packet_check.h"
#include "tool/packet_json.h"
#include "tool/policy_command.h"
#include "tool/seal_commands.h"
#include "tool/store_commands.h"
#include "tool/tool_messages.h"

namespace {

using namespace kvelta;

// These values are also written out in the Help text, in English and in Russian, and AikenCommand
// returns the same numbers as literals, so a change here has to be made in those places too.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Goes to standard error after a usage problem and to standard output with --help, so a command
// missing from this text is missing from both.
constexpr std::string_view Usage =
    "usage: kvelta-tool dump FILE.tst\n"
    "       kvelta-tool build OUT.tst < PACKAGE.json\n"
    "       kvelta-tool check FILE.tst...\n"
    "       kvelta-tool export-moodle FILE.tst -o OUT.xml [--sequence-as-matching]\n"
    "       kvelta-tool import-moodle IN.xml -o OUT.tst\n"
    "       kvelta-tool export-gift FILE.tst -o OUT.gift\n"
    "       kvelta-tool import-gift IN.gift -o OUT.tst\n"
    "       kvelta-tool export-aiken FILE.tst -o OUT.txt\n"
    "       kvelta-tool import-aiken IN.txt -o OUT.tst\n"
    "       kvelta-tool report RESULTS.csv [--package FILE.tst] -o OUT.html\n"
    "       kvelta-tool policy show|set ... (see kvelta-tool policy --help)\n"
    "       kvelta-tool report --store STORE [--package FILE.tst] -o OUT.html\n"
    "       kvelta-tool store init|sync|import|export --store STORE ...\n"
    "       kvelta-tool seal IN.tst -o OUT.tstx [--password-stdin]\n"
    "       kvelta-tool unseal IN.tstx -o OUT.tst [--password-stdin]\n"
    "       kvelta-tool dump IN.tstx [--password-stdin]\n"
    "       kvelta-tool --help\n";

// Printed after Usage, and only by the help command. The English half and the Russian half
// describe the same behaviour, so a changed command needs its words changed in both.
constexpr std::string_view Help =
    "kvelta-tool: test packages (.tst) from the command line.\n"
    "\n"
    "  dump FILE.tst     print the package as JSON (UTF-8) on standard output.\n"
    "  build OUT.tst     read that JSON from standard input and save it as a\n"
    "                    package, as the application's save does: pictures of\n"
    "                    picture questions are copied beside OUT.tst (relative\n"
    "                    names are taken from the current directory) and stored\n"
    "                    by bare name; sections the application does not write\n"
    "                    stay in an existing OUT.tst. Weights are written with\n"
    "                    the decimal separator of your locale (LC_ALL, LC_NUMERIC\n"
    "                    or LANG: ru_RU gives a comma). A text that Windows-1251\n"
    "                    cannot hold is an error, and nothing is written. The\n"
    "                    warnings of check follow a successful build.\n"
    "  check FILE...     load each package and print \"FILE: OK\" or the error,\n"
    "                    and warn about select questions whose right answer names\n"
    "                    no variant and about missing picture files.\n"
    "  export-moodle     write the package as Moodle XML (UTF-8): pictures go\n"
    "                    inside the file, sequences as ordering questions, or as\n"
    "                    matching \"element -> position\" with\n"
    "                    --sequence-as-matching; title and theme as a category.\n"
    "  import-moodle     read Moodle XML into a new package; pictures are written\n"
    "                    beside OUT.tst.\n"
    "  export-gift       write the package as GIFT; picture questions are skipped.\n"
    "  import-gift       read GIFT (single choice, short answer, matching) into a\n"
    "                    new package.\n"
    "  export-aiken      write the select-from-text questions as Aiken (UTF-8).\n"
    "  import-aiken      read Aiken (UTF-8, UTF-16 or Windows-1251) into a new\n"
    "                    package.\n"
    "                    Exchange commands print a warning for each question they\n"
    "                    could not carry and carry the rest; they never overwrite\n"
    "                    an existing OUT.tst.\n"
    "  report RESULTS.csv  write a class report (HTML, UTF-8, charts inside, for\n"
    "                    screen and print) from the results journal: the table\n"
    "                    of the class by surname, mean score and grade, the\n"
    "                    grades 2 to 5 and the share of wrong answers to each\n"
    "                    question. Each package of the journal gets a section of\n"
    "                    its own; with --package FILE.tst only the rows of that\n"
    "                    package's title are kept, its Number questions are\n"
    "                    charted and its question texts listed.\n"
    "  seal IN.tst -o OUT.tstx  seal the package and its pictures into one\n"
    "                    encrypted file for students (see docs/sealed-packages.md);\n"
    "                    the test password is asked twice on the terminal, or read\n"
    "                    as the first line of standard input with --password-stdin.\n"
    "  unseal IN.tstx -o OUT.tst  give the package back, its pictures beside\n"
    "                    OUT.tst; nothing is overwritten.\n"
    "  dump IN.tstx      print a sealed package as JSON, as dump does.\n"
    "\n"
    "JSON keys: Title, Theme, Number, Questions; for each question Type (0 select\n"
    "from text, 1 select from pictures, 2 completion, 3 matching, 4 sequence),\n"
    "Question, RightAnswer, Count, Answers, Weight, HelpFile, HelpContext. In build\n"
    "every key may be left out; Number and Count, when given, must match the\n"
    "lengths of Questions and Answers.\n"
    "\n"
    "Exit status: 0 success, 1 a file or the input failed, 2 wrong usage.\n"
    "Errors go to standard error.\n"
    "\n"
    "kvelta-tool: пакеты тестов (.tst) из командной строки.\n"
    "\n"
    "  dump ФАЙЛ.tst     вывести пакет в виде JSON (UTF-8).\n"
    "  build НОВЫЙ.tst   прочитать JSON со стандартного ввода и сохранить пакет,\n"
    "                    как это делает программа: картинки копируются рядом с\n"
    "                    файлом пакета (относительные имена берутся от текущего\n"
    "                    каталога). Вес записывается с десятичным разделителем\n"
    "                    вашей локали (ru_RU: запятая). Символ, которого нет в\n"
    "                    кодировке Windows-1251, — ошибка; файл не записывается.\n"
    "  check ФАЙЛ...     загрузить каждый пакет и сообщить «ФАЙЛ: OK» или ошибку;\n"
    "                    предупредить о вопросах с выбором, где правильный ответ\n"
    "                    не указывает ни на один вариант, и о пропавших картинках.\n"
    "  export-moodle, import-moodle, export-gift, import-gift, export-aiken,\n"
    "  import-aiken — обмен вопросами с учебными платформами (Moodle XML, GIFT,\n"
    "                    Aiken); о вопросах,\n"
    "                    которые нельзя перенести, выводятся предупреждения.\n"
    "  report ЖУРНАЛ.csv [--package ФАЙЛ.tst] -o ОТЧЁТ.html — отчёт по классу:\n"
    "                    таблица результатов, средний балл и оценка, диаграммы\n"
    "                    оценок и неверных ответов по вопросам; с --package —\n"
    "                    только результаты этого пакета и тексты его вопросов.\n"
    "  seal, unseal, dump ФАЙЛ.tstx — пакет для учеников: один зашифрованный файл\n"
    "                    с пакетом и его рисунками; пароль теста спрашивается на\n"
    "                    терминале или читается со стандартного ввода\n"
    "                    (--password-stdin). Неверный пароль или повреждённый файл —\n"
    "                    сообщение и код 1, ничего не записывается.\n"
    "\n"
    "Код завершения: 0 — успех, 1 — ошибка файла или ввода, 2 — неверный вызов.\n";

// The application only opens files a dialog has found; a missing file would
// otherwise load as an empty package, which is no answer to "dump x.tst".
TPacketInfo LoadExisting(const std::filesystem::path& file) {
    std::error_code ec;
    // Asking for the status once serves both tests below without another look at the disk.
    // exists() is false for not_found and also for none, so a lookup that yields no type at all
    // ends as "file not found" too.
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) throw EKveltaError("file not found");
    // status() follows links, so a link to a directory is refused here as well. Other file types,
    // such as a pipe, go on to LoadPacket.
    if (std::filesystem::is_directory(status)) throw EKveltaError("is a directory, not a package");
    return LoadPacket(file);
}

// A bare name such as x.tst has an empty parent path, which names no directory; "." makes it the
// current one. For tests/x.tst the result is simply tests.
std::filesystem::path PackageDirectory(const std::filesystem::path& file) {
    const std::filesystem::path dir = file.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

// Returns the exit status as well as printing, so a caller can end with `return UsageError(...)`.
// The line break after `problem` is added here.
int UsageError(std::string_view problem) {
    std::cerr << "kvelta-tool: " << problem << "\n" << Usage;
    return ExitUsage;
}

int Dump(const std::filesystem::path& file) {
    try {
        const TPacketInfo packet = LoadExisting(file);
        // dump(2) builds the whole text before the first byte goes out, so a conversion that
        // throws leaves standard output empty. The library throws, for one, on a string that is
        // not valid UTF-8.
        std::cout << PacketToJson(packet).dump(2) << '\n';
    } catch (const std::exception& e) {
        std::cerr << "kvelta-tool: " << file.string() << ": " << AsShown(e) << '\n';
        return ExitFailed;
    }
    // Output may still sit in the buffer at this point. Without the flush, a full disk could go
    // unnoticed until after ExitOk had been returned.
    std::cout.flush();
    return std::cout ? ExitOk : ExitFailed;
}

// Strips the library's "[json.exception.parse_error.101] " tag.
std::string ParseMessage(const nlohmann::json::exception& e) {
    std::string_view text = e.what();
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("] ");
        if (close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    return std::string(text);
}

int Build(const std::filesystem::path& file) {
    // Input is read to its end before parsing. Empty input therefore reaches the parser as an
    // empty string, which it rejects as invalid JSON.
    const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    TPacketJson json;
    try {
        json = TPacketJson::parse(input);
    } catch (const nlohmann::json::exception& e) {
        std::cerr << "kvelta-tool: standard input is not valid JSON: " << ParseMessage(e) << '\n';
        return ExitFailed;
    }
    // An EPacketJsonError is blamed on standard input, any other failure here on the output file.
    // Handlers are tried in order, so the narrower one has to stay first.
    try {
        TPacketInfo packet = PacketFromJson(json);
        // The check below must follow the save: it is given the directory of the saved package,
        // where the save puts its picture copies. Its warnings leave the exit status at ExitOk.
        SavePacket(packet, file, TRegionalSettings::FromEnvironment());
        // The save ignores pictures it could not copy, as the application
        // does; the author building from a script should still hear of them.
        for (const std::string& warning : CheckPacket(packet, PackageDirectory(file)))
            std::cerr << file.string() << ": warning: " << warning << '\n';
    } catch (const EPacketJsonError& e) {
        std::cerr << "kvelta-tool: standard input: " << e.what() << '\n';
        return ExitFailed;
    } catch (const std::exception& e) {
        std::cerr << "kvelta-tool: " << file.string() << ": " << AsShown(e) << '\n';
        return ExitFailed;
    }
    return ExitOk;
}

// A failed file does not stop the loop: with one bad file among five, the other four are still
// checked and the status is ExitFailed. Nothing sets the status back, so the order of the files
// does not matter.
int Check(const std::vector<std::filesystem::path>& files) {
    int status = ExitOk;
    for (const auto& file : files) {
        const std::string name = file.string();
        try {
            const TPacketInfo packet = LoadExisting(file);
            // OK is printed as soon as the package has loaded, so it can be followed by warnings
            // for the same file. Those do not change the exit status.
            std::cout << name << ": OK\n";
            CheckPacket(packet, PackageDirectory(file), [&name](const std::string& warning) {
                std::cout << name << ": warning: " << warning << '\n';
            });
        } catch (const std::exception& e) {
            // Standard output is buffered apart from standard error. Flushing it first keeps the
            // lines of earlier files ahead of this error when both go to one terminal or log.
            std::cout.flush();
            std::cerr << name << ": " << AsShown(e) << '\n';
            status = ExitFailed;
        }
    }
    return status;
}

// export-moodle / export-gift / import-moodle / import-gift IN -o OUT
int Exchange(const std::string& command, const std::vector<std::string>& args) {
    std::filesystem::path input, output;
    TMoodleOptions options;
    // The command itself is args[0], so its arguments begin at 1.
    for (std::size_t i = 1; i < args.size(); ++i) {
        // The word after -o is taken as the output whatever it looks like, and a later -o replaces
        // an earlier one. A -o in last place has no value, matches no other branch and ends as an
        // unexpected argument.
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (args[i] == "--sequence-as-matching" && command == "export-moodle") {
            // With the other exchange commands this option fails the test above, and as it starts
            // with a dash it cannot pass for the input either, so it ends in the usage error.
            options.SequenceAsMatching = true;
        } else if (input.empty() && !args[i].starts_with('-')) {
            // Only the first bare name is taken; a second one is an unexpected argument. A file
            // whose name starts with a dash has to be given with a path, such as ./-x.gift.
            input = args[i];
        } else {
            return UsageError(command + ": unexpected argument \"" + args[i] + "\"");
        }
    }
    if (input.empty() || output.empty())
        return UsageError(command + " takes an input file and -o OUTPUT");
    // Declared outside the try block because the handler prints it too: warnings collected before
    // a failure are shown ahead of the error.
    TExchangeReport report;
    try {
        if (command.starts_with("export-")) {
            const TPacketInfo packet = LoadExisting(input);
            // The text is complete before the write begins, so a conversion that throws leaves an
            // earlier output file untouched. Unlike the imports below, an export does not ask
            // whether the output exists.
            const std::string text =
                command == "export-moodle"
                    ? ExportMoodleXml(packet, PackageDirectory(input), options, report)
                    : ExportGift(packet, report);
            WriteFileAtomically(output, text);
            PrintReport(input.string(), report);
            return ExitOk;
        }
        // This must come before the import itself, which for Moodle XML is handed the output's
        // directory for the pictures. A refused import thus leaves nothing beside the existing
        // package.
        if (std::filesystem::exists(output))
            throw EKveltaError(output.string() + " already exists");
        const std::string text = ReadWholeFile(input);
        // The package is saved only after the import has returned, so input that makes the import
        // throw produces no package file. GiftText and ImportGift share one report, and their
        // warnings come out together.
        TPacketInfo packet =
            command == "import-moodle"
                ? ImportMoodleXml(text, PackageDirectory(output), report, {{output}, {}})
                : ImportGift(GiftText(text, report), report);
        SavePacket(packet, output, TRegionalSettings::FromEnvironment());
        PrintReport(input.string(), report);
    } catch (const std::exception& e) {
        PrintReport(input.string(), report);
        std::cerr << "kvelta-tool: " << input.string() << ": " << AsShown(e) << '\n';
        return ExitFailed;
    }
    return ExitOk;
}

// report RESULTS.csv [--package FILE.tst] -o OUT.html
int Report(const std::vector<std::string>& args) {
    // Failures are reported against the file being worked on: the journal while it is read and the
    // sections are built, the package while it loads, the page while it is made and written.
    std::filesystem::path input, output, package;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (args[i] == "--package" && i + 1 < args.size()) {
            package = args[++i];
        } else if (input.empty() && !args[i].starts_with('-')) {
            input = args[i];
        } else {
            return UsageError("report: unexpected argument \"" + args[i] + "\"");
        }
    }
    if (input.empty() || output.empty())
        return UsageError("report takes a results file and -o OUTPUT");

    std::vector<TClassResult> rows;
    try {
        std::error_code ec;
        // With an error code, exists() returns false instead of throwing, so a path that cannot be
        // looked up is also reported as not found.
        if (!std::filesystem::exists(input, ec)) throw EKveltaError("файл не найден");
        // Damaged rows stay in the list with Damage filled in, so one broken line does not cost
        // the class its report. The loop below warns of each by its line number, and the exit
        // status is not affected.
        rows = ParseClassResultsKeepingDamaged(ReadWholeFile(input));
    } catch (const std::exception& e) {
        std::cerr << "kvelta-tool: " << input.string() << ": " << AsShown(e) << '\n';
        return ExitFailed;
    }
    for (const TClassResult& row : rows)
        if (!row.Damage.empty())
            std::cerr << input.string() << ": warning: строка " << row.Line << ": " << row.Damage
                      << " — в отчёте она показана повреждённой и не учтена\n";
    std::vector<TClassSection> sections;
    try {
        // Without --package the journal's rows alone decide the sections. With it, rows of other
        // packages are counted and left out: if 12 of 30 rows belong elsewhere, the report is
        // still built, a warning names the 12, and the status stays ExitOk.
        if (package.empty()) {
            sections = BuildClassReport(rows);
        } else {
            TPacketInfo packet;
            // The inner try block lets the message name the package. Without it the outer handler
            // would put a package that fails to load down to the journal.
            try {
                packet = LoadExisting(package);
            } catch (const std::exception& e) {
                std::cerr << "kvelta-tool: " << package.string() << ": " << AsShown(e) << '\n';
                return ExitFailed;
            }
            std::size_t skipped = 0;
            sections = BuildClassReport(rows, packet, skipped);
            if (skipped > 0)
                std::cerr << input.string()
                          << ": warning: строк других пакетов пропущено: " << skipped << '\n';
        }
    } catch (const std::exception& e) {
        std::cerr << "kvelta-tool: " << input.string() << ": " << AsShown(e) << '\n';
        return ExitFailed;
    }
    try {
        // The page is built in full before the write starts, so an error while building it leaves
        // an earlier page as it was.
        WriteFileAtomically(output, ClassReportHtml(sections));
    } catch (const std::exception& e) {
        std::cerr << "kvelta-tool: " << output.string() << ": " << AsShown(e) << '\n';
        return ExitFailed;
    }
    return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the first input or output, as a later call is not sure to take effect.
    // From here on the C++ streams keep their own buffers, so printf output mixed with std::cout
    // could appear out of order.
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Must stay ahead of the next line, since args[0] does not exist in an empty list.
    if (args.empty()) return UsageError("no command given");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << Usage << '\n' << Help;
        return ExitOk;
    }
    // Asked before the dump branch because dump also serves sealed packages. Further down, the
    // --password-stdin form of dump would be refused for its number of arguments.
    if (IsSealCommand(args)) return RunSealCommand(args);
    if (command == "dump" || command == "build") {
        // The count includes the command, so 2 means one file name.
        if (args.size() != 2) return UsageError(command + " takes exactly one file name");
        return command == "dump" ? Dump(args[1]) : Build(args[1]);
    }
    if (command == "check") {
        if (args.size() < 2) return UsageError("check needs at least one file name");
        // The braces turn the strings after the command into the vector of paths that Check takes.
        return Check({args.begin() + 1, args.end()});
    }
    if (command == "export-moodle" || command == "import-moodle" || command == "export-gift" ||
        command == "import-gift")
        return Exchange(command, args);
    if (command == "report") {
        // The whole list is searched, so --store selects the store report wherever it stands.
        // Report does not know the option and would refuse it as an unexpected argument.
        for (const std::string& arg : args)
            if (arg == "--store") return ReportFromStore(args);
        return Report(args);
    }
    if (command == "store") return StoreCommand(args);
    if (command == "import-aiken" || command == "export-aiken") return AikenCommand(args);
    if (command == "policy") {
        // RunPolicyCommand is handed its streams, the way to ask for a secret, the registry file
        // and whether the user is root. The effective user id decides that last point, so a start
        // through sudo counts as root.
        TPolicyIo io{std::cin, std::cout, std::cerr, AskSecretOnTerminal};
        return RunPolicyCommand({args.begin() + 1, args.end()}, MachineRegistryFile(),
                                ::geteuid() == 0, io);
    }
    // Reached only when no branch above has returned, so a new command needs its branch before
    // this line.
    return UsageError("unknown command \"" + command + "\"");
}
