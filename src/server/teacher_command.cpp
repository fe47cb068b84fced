/*
 * Adds, removes and lists teachers' accounts in a file of the service's folder, without starting
 * the service. The arguments are first split into the folder and the command words, and the count
 * of words is checked before the accounts are touched. Adding then goes in a fixed order: check
 * the name, read the password, create the folder, store the account, hand the file to the folder's
 * owner. Exceptions thrown while a command is carried out become a line on standard error and
 * status 1.
 */
#include "server/teacher_command.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDateTime>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/secret_string.h"
#include "service/teacher_accounts.h"

namespace kvelta::server {

namespace {

// One line from the terminal on standard input, echo off.
std::string AskQuietly(const char* prompt) {
    termios saved{};
    // tcgetattr fails on a pipe or file, so this also tells whether there are settings to change
    // and restore.
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // Still echoes the newline while other characters are hidden, so the next prompt starts on
        // its own line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        // A signal may interrupt the read with nothing lost, so it is tried again. End of input or
        // another error ends the line with what has been read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line.push_back(c);
    }
    // sodium_memzero is not optimised away, as a plain assignment to a variable about to die could
    // be.
    sodium_memzero(&c, 1);
    // TCSAFLUSH also throws away typed input not yet read, so leftovers do not run into the next
    // question.
    if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Typed twice on a terminal (a typo is not seen); one line of standard
// input otherwise, for scripts.
bool ReadNewPassword(TSecretString& password) {
    // With no terminal there is no typing to confirm, so one line is read and the result is true.
    // The prompt is empty to keep a script's output quiet.
    if (!::isatty(STDIN_FILENO)) {
        password.Text = AskQuietly("");
        return true;
    }
    password.Text = AskQuietly("Пароль учителя: ");
    TSecretString again;
    again.Text = AskQuietly("Повторите пароль: ");
    return again.Text == password.Text;
}

// Run as root on the folder of the service's own account, the file must
// still be the account's, or the service could not read it.
void GiveToFolderOwner(const std::filesystem::path& file, const std::filesystem::path& folder) {
    struct stat owner {};
    // Nothing to do for an ordinary user, whose new files are already their own, or for a folder
    // owned by root. Root working on a folder of uid 998 gives the file to 998 and that folder's
    // group.
    if (::geteuid() != 0 || ::stat(folder.c_str(), &owner) != 0 || owner.st_uid == 0) return;
    if (::chown(file.c_str(), owner.st_uid, owner.st_gid) != 0)
        std::fprintf(stderr,
                     "kvelta-server: не удалось отдать %s владельцу папки; выполните команду "
                     "от имени учётной записи службы\n",
                     file.c_str());
}

int Usage() {
    std::fprintf(stderr,
                 "Запуск: kvelta-server teacher add ИМЯ [--data ПАПКА]   (пароль с терминала "
                 "дважды или строкой со стандартного ввода)\n"
                 "        kvelta-server teacher remove ИМЯ [--data ПАПКА]\n"
                 "        kvelta-server teacher list [--data ПАПКА]\n");
    return 2;
}

}  // namespace

int RunTeacherCommand(const std::vector<std::string>& args, std::filesystem::path data) {
    std::vector<std::string> words;
    // --data may stand anywhere, and the last one wins. "add X --data /srv/k" leaves the words
    // "add", "X" and the folder /srv/k.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--data") {
            if (i + 1 >= args.size()) return Usage();
            data = args[++i];
        } else {
            words.push_back(args[i]);
        }
    }
    if (words.empty()) return Usage();
    const std::string& verb = words[0];
    const bool named = verb == "add" || verb == "remove";
    // Past this check words[1] exists for add and remove, which the code below relies on.
    if ((named && words.size() != 2) || (verb == "list" && words.size() != 1) ||
        (!named && verb != "list"))
        return Usage();
    const std::filesystem::path file = data / service::TeachersFileName;
    service::TTeacherAccounts accounts(file);
    try {
        if (verb == "list") {
            for (const std::string& name : accounts.Names()) std::printf("%s\n", name.c_str());
            return 0;
        }
        const std::string& name = words[1];
        if (verb == "remove") {
            if (!accounts.Remove(name)) {
                std::fprintf(stderr, "kvelta-server: учителя «%s» нет; список: teacher list\n",
                             name.c_str());
                return 1;
            }
            std::printf("Учитель «%s» удалён; его сеансы больше не действуют.\n", name.c_str());
            return 0;
        }
        // Comes before the password: if the check throws, nobody has typed a password twice for
        // nothing.
        service::CheckTeacherName(name);
        TSecretString password;
        if (!ReadNewPassword(password)) {
            std::fprintf(stderr, "kvelta-server: пароли не совпадают, ничего не записано\n");
            return 1;
        }
        // The folder may be absent if the service has never run. It is made only after the
        // passwords agree, so a mismatch leaves nothing behind.
        std::filesystem::create_directories(data);
        accounts.Add(name, password.Text, QDateTime::currentMSecsSinceEpoch());
        // Has to follow Add, as chown needs the file to exist.
        GiveToFolderOwner(file, data);
        std::printf("Учитель «%s» добавлен: он входит со своим именем и паролем.\n", name.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvelta-server: %s\n", e.what());
        return 1;
    }
}

}  // namespace kvelta::server
