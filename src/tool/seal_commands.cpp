/*
 * Seals a packet file under a password, turns a sealed one back into plain files, and prints a
 * sealed one as JSON. RunSealCommand parses the words into one set of arguments and hands it to
 * the handler of the command; unseal and dump share one way of opening, which checks the file
 * before it asks for the password. Wrong usage travels as an exception of its own and ends with
 * status 2, while a failure during the work ends with status 1 and a message naming the input
 * file. IsSealCommand has to be asked first, because RunSealCommand takes any word other than seal
 * and unseal for a dump.
 */
#include "tool/seal_commands.h"

#include <fcntl.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>

#include "model/packet_file.h"
#include "model/sealed_packet.h"
#include "platform/errors.h"
#include "platform/file_ops.h"
#include "platform/secret_string.h"
#include "tool/packet_json.h"
#include "tool/tool_messages.h"

namespace kvelta {
namespace fs = std::filesystem;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Derives from runtime_error and not from logic_error, so the handler in ParseCost that catches
// the errors of std::stoul lets these more exact messages through.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One line from the terminal with echo off; nullopt when there is no terminal.
std::optional<std::string> AskOnTerminal(const char* prompt) {
    // The terminal is opened by name, so the question still works when standard input or output is
    // redirected, as when a dump goes to a file.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    termios saved{};
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // With ECHO off, ECHONL still shows the final newline, so later output starts on a line of
        // its own.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    (void)!::write(fd, prompt, std::char_traits<char>::length(prompt));
    std::string line;
    char c = 0;
    for (;;) {
        // One byte at a time, so nothing past the newline is consumed. A read broken by a signal
        // is repeated; end of file or another error ends the line, and what was typed so far is
        // returned.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line.push_back(c);
    }
    // After an end of file this variable still holds the last character of the password.
    sodium_memzero(&c, 1);
    if (isTerminal) ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The first line of standard input, its line end dropped.
std::string ReadPasswordFromStdin() {
    std::string line;
    char c = 0;
    while (std::cin.get(c) && c != '\n') line.push_back(c);
    sodium_memzero(&c, 1);
    // Input with CRLF line ends gives the same password: "abc\r\n" becomes "abc".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Fills the caller's object, and refuses an empty password from either source. The confirm flag
// matters only at the terminal; a password from standard input is read once.
void GetPassword(TSecretString& password, bool fromStdin, bool confirm) {
    if (fromStdin) {
        password.Text = ReadPasswordFromStdin();
    } else {
        std::optional<std::string> first = AskOnTerminal("Пароль теста: ");
        // No value means there is no terminal; an empty line is a value, and the last check
        // refuses it.
        if (!first)
            throw EKveltaError(
                "нет терминала, чтобы спросить пароль теста: передайте его через "
                "--password-stdin");
        password.Text = std::move(*first);
        if (confirm) {
            TSecretString again;
            // If the terminal cannot be opened the second time, the empty string stands for the
            // answer and fails the comparison with any password that is not empty.
            again.Text = AskOnTerminal("Повторите пароль теста: ").value_or(std::string());
            if (again.Text != password.Text)
                throw EKveltaError("пароли не совпадают, ничего не записано");
        }
    }
    if (password.Text.empty()) throw EKveltaError("пароль теста не может быть пустым");
}

// Both numbers must use up their whole part of the text. For "3,65536" the comma is at 1, so the
// first conversion must consume 1 character and the second 7 - 1 - 1 = 5; "3x,65536" stops after 1
// of 2 and is refused.
TSealCost ParseCost(const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) throw EUsage("--cost takes OPS,MEMORY_KIB");
    try {
        std::size_t used = 0;
        const unsigned long ops = std::stoul(text.substr(0, comma), &used);
        if (used != comma) throw EUsage("--cost takes OPS,MEMORY_KIB");
        const unsigned long mem = std::stoul(text.substr(comma + 1), &used);
        if (used != text.size() - comma - 1) throw EUsage("--cost takes OPS,MEMORY_KIB");
        // Compared as unsigned long, before the casts to 32 bits below could cut a large value
        // down to an acceptable one.
        if (ops > MaxSealOpsLimit || mem > MaxSealMemLimitKiB)
            throw EUsage("--cost beyond what readers accept (" + std::to_string(MaxSealOpsLimit) +
                         "," + std::to_string(MaxSealMemLimitKiB) + ")");
        return {static_cast<std::uint32_t>(ops), static_cast<std::uint32_t>(mem)};
    } catch (const std::logic_error&) {
        // std::stoul throws invalid_argument when there are no digits and out_of_range on
        // overflow; both are logic_error.
        throw EUsage("--cost takes OPS,MEMORY_KIB");
    }
}

struct TArgs {
    fs::path Input;
    fs::path Output;
    bool PasswordStdin = false;
    TSealCost Cost = DefaultSealCost();
};

// An option the command does not take, or one left without its value at the end, falls through to
// the "unexpected argument" error. So does a second file name, since Input is already set.
TArgs ParseArgs(const std::vector<std::string>& args, bool wantsOutput, bool takesCost) {
    TArgs parsed;
    const std::string& command = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" && wantsOutput && i + 1 < args.size()) {
            parsed.Output = args[++i];
        } else if (a == "--password-stdin") {
            parsed.PasswordStdin = true;
        } else if (a == "--cost" && takesCost && i + 1 < args.size()) {
            parsed.Cost = ParseCost(args[++i]);
        } else if (parsed.Input.empty() && !a.starts_with('-')) {
            parsed.Input = a;
        } else {
            throw EUsage(command + ": unexpected argument \"" + a + "\"");
        }
    }
    if (parsed.Input.empty() || (wantsOutput && parsed.Output.empty()))
        throw EUsage(command +
                     (wantsOutput ? " takes an input file and -o OUTPUT" : " takes one file name"));
    return parsed;
}

// The error_code form does not throw, so a path whose status cannot be read is also reported as
// not found.
void RequireFile(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (!fs::exists(status)) throw EKveltaError("файл не найден");
    if (fs::is_directory(status)) throw EKveltaError("это каталог, а не файл пакета");
}

// The file is checked first, so nobody types a password for something that is not a sealed
// package.
TSealedPacket OpenSealed(const fs::path& file, bool passwordStdin) {
    RequireFile(file);
    if (!IsSealedPackageFile(file)) throw EDamagedFile("это не пакет для учеников (.tstx)");
    TSecretString password;
    GetPassword(password, passwordStdin, false);
    return OpenSealedPacket(file, password.Text);
}

int Seal(const TArgs& a) {
    RequireFile(a.Input);
    if (IsSealedPackageFile(a.Input)) throw EKveltaError("пакет уже запечатан");
    // Everything the package needs is gathered before the password is asked.
    const TSealedContents contents = GatherPackageFile(a.Input);
    TSecretString password;
    // Asked twice at the terminal: a typing error here would seal the package under a password its
    // owner does not know.
    GetPassword(password, a.PasswordStdin, true);
    WriteFileAtomically(a.Output, SealContents(contents, password.Text, a.Cost));
    return ExitOk;
}

int Unseal(const TArgs& a) {
    const TSealedPacket opened = OpenSealed(a.Input, a.PasswordStdin);
    WriteUnsealedFiles(opened.Contents, a.Output);
    return ExitOk;
}

int DumpSealed(const TArgs& a) {
    const TSealedPacket opened = OpenSealed(a.Input, a.PasswordStdin);
    std::cout << PacketToJson(opened.Packet).dump(2) << '\n';
    // Flushed before the stream is tested, so that a write failing late, on a full disk for
    // example, still gives status 1.
    std::cout.flush();
    return std::cout ? ExitOk : ExitFailed;
}

}  // namespace

bool IsSealCommand(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    if (args[0] == "seal" || args[0] == "unseal") return true;
    if (args[0] != "dump") return false;
    // A dump belongs here if a word after it names a sealed package or is --password-stdin; any
    // other dump is left to the caller.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--password-stdin" || IsSealedPackageFile(args[i])) return true;
    return false;
}

int RunSealCommand(const std::vector<std::string>& args) {
    const std::string& command = args[0];
    TArgs parsed;
    try {
        // Every command but dump needs -o, and only seal takes --cost.
        parsed = ParseArgs(args, command != "dump", command == "seal");
    } catch (const EUsage& e) {
        std::cerr << "kvelta-tool: " << e.what() << '\n'
                  << "usage: kvelta-tool seal IN.tst -o OUT.tstx [--password-stdin]\n"
                     "       kvelta-tool unseal IN.tstx -o OUT.tst [--password-stdin]\n"
                     "       kvelta-tool dump IN.tstx [--password-stdin]\n";
        return ExitUsage;
    }
    // Parsing is done by now, so the error message can name the input file.
    try {
        if (command == "seal") return Seal(parsed);
        if (command == "unseal") return Unseal(parsed);
        return DumpSealed(parsed);
    } catch (const std::exception& e) {
        std::cerr << "kvelta-tool: " << parsed.Input.string() << ": " << AsShown(e) << '\n';
        return ExitFailed;
    }
}

}  // namespace kvelta
