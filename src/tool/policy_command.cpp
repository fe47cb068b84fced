/*
 * Carries out the `policy` command: it prints the options file that holds for the whole machine,
 * or changes named values in it and in the test password file beside it. RunPolicyCommand picks
 * Show or Set, and both talk to the user through the streams and the AskSecret callback of
 * TPolicyIo. Set keeps a fixed order: it reads the whole command line, checks rights and values,
 * collects the passwords, and only then writes, the test password first and the policy after it.
 * The flags of the forced options, their lines in the usage and their checks all come from the
 * option list.
 */
#include "tool/policy_command.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <istream>
#include <ostream>
#include <string_view>
#include <utility>

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/number_text.h"
#include "platform/secret_string.h"
#include "settings/machine_test_password.h"
#include "settings/options.h"
#include "settings/registry.h"

namespace kvelta {

namespace {

// Misuse of the command line has its own code, so a script can tell a wrong call (2) from a
// correct call that could not be carried out (1).
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// `policy set --student-mode`: the option's key in lower case, words joined by "-".
std::string PolicyFlag(std::string_view key) {
    // The size test keeps the first capital from adding a third dash: "ResultsStore" gives
    // "--results-store". Every later capital starts a new word, so a key with "DB" in it would get
    // "-d-b".
    std::string flag = "--";
    for (const char c : key) {
        if (c >= 'A' && c <= 'Z') {
            if (flag.size() > 2) flag += '-';
            flag += static_cast<char>(c - 'A' + 'a');
        } else {
            flag += c;
        }
    }
    return flag;
}

// What the usage prints after a flag. Named values win over the type: names a and b give "a|b",
// even though the option stores a number.
std::string ValueName(const TOptionKey& key) {
    std::string names;
    for (const std::string_view name : key.ValueNames)
        names += (names.empty() ? "" : "|") + std::string(name);
    if (!names.empty()) return names;
    return key.Type == TOptionType::Boolean   ? "0|1"
           : key.Type == TOptionType::Integer ? "NUMBER"
                                              : "TEXT";
}

// The usage, its forced options from the option list.
std::string PolicyUsage() {
    std::string usage =
        "usage: kvelta-tool policy show\n"
        "       kvelta-tool policy set [--password | --password-stdin | --no-password]\n";
    // The same test on Policy as in ForcedKey, so the usage lists just the forced options that
    // `set` accepts.
    for (const TOptionKey& key : OptionKeys())
        if (key.Policy == TPolicyForce::Value)
            usage += "                              [" + PolicyFlag(key.Name) + ' ' +
                     ValueName(key) + "]\n";
    usage +=
        "                              [--test-password | --test-password-stdin |\n"
        "                               --no-test-password] [--test-password-group GROUP]\n";
    return usage;
}

// Fixed text, unlike the usage: a new forced option shows up in the usage by itself, but its
// explanation has to be added here by hand.
constexpr std::string_view PolicyHelp =
    "The machine policy is the options store of every account on this computer\n"
    "while it exists; no account's own options are read then. It is written\n"
    "only by root, atomically, owned by root with mode 0644 (the password is\n"
    "stored as an argon2id hash).\n"
    "  show              print the policy (the password only as \"set\").\n"
    "  set               change the named values, keep the others:\n"
    "    --password        ask for the start-up password twice on the terminal\n"
    "    --password-stdin  read it from the first line of standard input\n"
    "    --no-password     do not ask for a password at start-up\n"
    "    --student-mode    1: students may enter in testing mode\n"
    "    --exam-mode       1: tests cover the screen and end early only with\n"
    "                      the teacher's password\n"
    "    --navigation      free: pupils go back, flag and change answers, judged\n"
    "                      at the end; forward: each \"Далее\" judges\n"
    "    --results-store   where results go (empty: beside the log)\n"
    "    --high-contrast   1: every window white on black, for a pupil who needs it\n"
    "    --show-right-answers  1: the review after a test shows the right\n"
    "                      answers (never in exam mode)\n"
    "    --data-folder     the folder of test.log, test-results.csv and\n"
    "                      results.sqlite (empty: each account's data folder,\n"
    "                      ~/.local/share/kvelta)\n"
    "    --class-server    the class service pupils join: \"ADDRESS:PORT PIN\", the\n"
    "                      pin (or fingerprint) as kvelta-server prints it\n"
    "    --test-password        ask twice on the terminal for the password of the\n"
    "                           sealed packages (.tstx) this machine opens\n"
    "                           without asking the proctor\n"
    "    --test-password-stdin  read it from the first line of standard input\n"
    "    --no-test-password     the proctor types it again\n"
    "    --test-password-group  the group that may read it: the exam account's\n"
    "                           (needed the first time; later the group is kept)\n"
    "The test password is kept in the clear, so not in the policy (every account\n"
    "reads that) but beside it in test-password, owned by root, mode 0640: only\n"
    "root and that group may read it. Anyone who gets a shell in that group can;\n"
    "the kiosk session gives none.\n"
    "Remove the policy file to give every account its own options again.\n";

// Returns the exit code so that a caller can report and leave in one statement. Failed does the
// same without the usage, for calls that were written correctly.
int Usage(TPolicyIo& io, std::string_view problem) {
    io.Err << "kvelta-tool: policy: " << problem << "\n" << PolicyUsage();
    return ExitUsage;
}

int Failed(TPolicyIo& io, std::string_view problem) {
    io.Err << "kvelta-tool: policy: " << problem << "\n";
    return ExitFailed;
}

// Tells the state of the stored password without printing any of it. The order matters: the hash
// checks further down make sense only for a string that is already known to be a hash.
std::string Describe(const std::string& passString) {
    if (passString.empty()) return "empty";
    if (!IsHashedPassword(passString)) return "set, not yet hashed (hashed at the next write)";
    // The empty password is only a probe. Whether it matches is of no interest; the call is made
    // to learn if the stored hash can be used at all.
    if (CheckPassword("", passString) == TPasswordCheck::Damaged)
        return "damaged (no password can be checked against it; set a new one)";
    return PasswordNeedsRehash(passString) ? "set (weak hash, replaced at the next right password)"
                                           : "set";
}

// Falls back to the number when the group has no entry, for instance after it was deleted while
// the file still belongs to it.
std::string GroupName(gid_t group) {
    if (const ::group* entry = ::getgrgid(group); entry && entry->gr_name) return entry->gr_name;
    return std::to_string(group);
}

// The mask drops the file type bits that stat puts above the permissions: 0100640 prints as
// "0640". Four octal digits and the terminator fit the buffer.
std::string ModeText(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

void ShowHeldTestPassword(const std::filesystem::path& policyFile, TPolicyIo& io) {
    const std::filesystem::path file = TestPasswordFileBeside(policyFile);
    const THeldPasswordInfo info = DescribeHeldTestPassword(file);
    io.Out << "TestPassword: ";
    switch (info.State) {
        case THeldPasswordState::Absent:
            io.Out << "not held (the proctor types it for each sealed package)\n";
            return;
        // Both states print the same line, because it reports the file's group and mode and not
        // whether the account running `show` can read it.
        case THeldPasswordState::Usable:
        case THeldPasswordState::Unreadable:
            io.Out << "held in " << file.string() << " for the group " << GroupName(info.Group)
                   << " (mode " << ModeText(info.Mode) << ")\n";
            return;
        case THeldPasswordState::Exposed:
            io.Out << "held in " << file.string() << ", but NOT used: others may read or change "
                   << "it (mode " << ModeText(info.Mode) << "); set it again\n";
            return;
        case THeldPasswordState::Damaged:
            io.Out << "damaged (" << file.string() << " holds no password); set it again\n";
            return;
    }
}

int Show(const std::filesystem::path& file, TPolicyIo& io) {
    struct stat st {};
    // lstat does not follow a link, so a link to a missing file counts as a policy that exists.
    // Other errors, such as a folder that may not be searched, go on to the store instead of being
    // reported as "no policy".
    if (::lstat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        io.Out << "No machine policy: " << file.string()
               << " does not exist.\nEach account keeps its own options in "
                  "$XDG_CONFIG_HOME/kvelta/registry.ini (~/.config/kvelta/registry.ini).\n";
        ShowHeldTestPassword(file, io);
        return ExitOk;
    }
    TIniRegistry store(file, TIniRegistry::TScope::Machine);
    TOptions options = DefaultOptions();
    if (!ReadOptions(store, options)) {
        // Starts again from the defaults, so nothing a failed read may have left behind is printed
        // as a value.
        options = DefaultOptions();
        io.Out << "(the file holds no options: every value is its default)\n";
    }
    io.Out << "Machine policy: " << file.string() << "\n";
    // Every option the store holds, in the options' own list; the password
    // only as whether it is set.
    for (const TOptionText& value : OptionTexts(options)) {
        // PassString is the one entry that must not be printed as it stands; Describe puts its
        // state into words. The other texts are Windows-1251 and are converted for the terminal.
        if (value.Key == "PassString") {
            io.Out << "PassString: " << Describe(options.PassString) << "\n";
            continue;
        }
        io.Out << value.Key << "=" << Cp1251ToUtf8(value.Text) << "\n";
    }
    // What the list's guards leave out of the store is named, never shown.
    for (const TOptionKey& key : OptionKeys()) {
        // Text is a pointer to the member that holds the option and is null for options that are
        // not text; those have nothing to refuse.
        if (!key.Text) continue;
        switch (OptionRefusal(key, options.*key.Text)) {
            case TOptionRefusal::None:
                break;
            case TOptionRefusal::NamesPassword:
                io.Out << key.Name
                       << ": names a password, which every account can read; set it again "
                          "without one\n";
                break;
            case TOptionRefusal::NotOneLine:
                io.Out << key.Name << ": holds a line break; set it again on one line\n";
                break;
        }
    }
    ShowHeldTestPassword(file, io);
    return ExitOk;
}

// None means that no flag was given and the stored password stays as it is; Off means that the
// user asked to do without one. Set tells them apart when it decides whether there is anything to
// write.
enum class TPasswordSource { None, Terminal, Stdin, Off };

// A new password (`noun`: "password" or "test password") as `source` says:
// the first line of standard input, or twice on the terminal after `prompt`.
// Empty when it came; else what went wrong.
std::string ReadNewSecret(TPasswordSource source, std::string_view noun, const char* prompt,
                          TPolicyIo& io, TSecretString& into) {
    const std::string what(noun);
    if (source == TPasswordSource::Stdin) {
        // Fails only when the input holds nothing at all; a last line without a line break is
        // still taken. An empty line comes through as an empty password, which Set refuses.
        if (!std::getline(io.In, into.Text)) return "no " + what + " on standard input";
        // A line that ends in CR LF would otherwise leave the CR as part of the password.
        if (!into.Text.empty() && into.Text.back() == '\r') into.Text.pop_back();
        return {};
    }
    // A TPolicyIo without the callback is treated like a missing terminal, so the user is pointed
    // to the flag that reads standard input.
    std::optional<std::string> first = io.AskSecret ? io.AskSecret(prompt) : std::nullopt;
    if (!first) {
        // Builds the flag from the noun: "test password" becomes "test-password", and the message
        // names --test-password-stdin.
        std::string option = what;
        for (char& c : option)
            if (c == ' ') c = '-';
        return "no terminal to ask for the " + what + " (use --" + option + "-stdin)";
    }
    into.Text = std::move(*first);
    // Moving a short string copies its characters, so the source is wiped too.
    Wipe(first);
    std::optional<std::string> second = io.AskSecret("Repeat the " + what + ": ");
    // No second answer, as when the terminal is closed, counts as a difference and not as consent.
    const bool same = second && *second == into.Text;
    Wipe(second);
    if (!same) {
        Wipe(into.Text);
        return "the two " + what + "s differ; nothing changed";
    }
    return {};
}

// The policy's folder, when it is missing, readable by all as /etc is.
void CreatePolicyDirectory(const std::filesystem::path& file) {
    const std::filesystem::path directory = file.parent_path();
    std::error_code error;
    if (!directory.empty() && !std::filesystem::exists(directory, error)) {
        // The mode is set in a second step because create_directories is subject to the umask:
        // with 077 the folder would be 0700 and other accounts could not reach the policy. Only
        // the last folder gets this mode, and one that already exists is left alone. Errors are
        // dropped here; both callers go on to write into the folder.
        std::filesystem::create_directories(directory, error);
        std::filesystem::permissions(
            directory,
            std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                std::filesystem::perms::others_exec,
            error);
    }
}

// Takes exactly "0" or "1"; "true", "yes" and the empty text give nothing.
std::optional<bool> Flag(const std::string& text) {
    if (text == "1") return true;
    if (text == "0") return false;
    return std::nullopt;
}

// Turns the converter's exception into an empty result, so Set can test a value while reading the
// arguments and rely on it when it writes.
std::optional<std::int32_t> Integer(const std::string& text) {
    try {
        return StrToInt(text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// The option `policy set` forces by that flag; nullptr for none.
const TOptionKey* ForcedKey(std::string_view arg) {
    // The whole argument must match, so shortened flags and the form --flag=value are not
    // recognised and end as unexpected arguments.
    for (const TOptionKey& key : OptionKeys())
        if (key.Policy == TPolicyForce::Value && PolicyFlag(key.Name) == arg) return &key;
    return nullptr;
}

// "results store" for ResultsStore: what a message calls the option.
std::string Noun(const TOptionKey& key) {
    std::string noun = PolicyFlag(key.Name).substr(2);
    for (char& c : noun)
        if (c == '-') c = ' ';
    return noun;
}

// Nothing is written until the arguments, the rights, the forced values and the passwords have
// been dealt with. A new check belongs before the first write, or a refused call could leave part
// of its changes behind.
int Set(const std::vector<std::string>& args, const std::filesystem::path& file, bool mayWrite,
        TPolicyIo& io) {
    TPasswordSource passwordSource = TPasswordSource::None;
    TPasswordSource testPasswordSource = TPasswordSource::None;
    // The forced options as typed (UTF-8), in the option list's order.
    std::vector<std::pair<const TOptionKey*, std::string>> forced;
    std::optional<std::string> testPasswordGroup;
    // Starts at 1 because args[0] is the word "set" itself.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument and moves `i` past it, so the loop does not read the value as a
        // flag. Gives nothing when the flag was the last argument.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        // Returns false when a source was already chosen, so --password together with
        // --no-password is an error and not a matter of which comes last.
        auto password = [&](TPasswordSource source) {
            if (passwordSource != TPasswordSource::None) return false;
            passwordSource = source;
            return true;
        };
        if (arg == "--password" || arg == "--password-stdin" || arg == "--no-password") {
            const TPasswordSource source = arg == "--password"         ? TPasswordSource::Terminal
                                           : arg == "--password-stdin" ? TPasswordSource::Stdin
                                                                       : TPasswordSource::Off;
            if (!password(source)) return Usage(io, "give the password one way only");
        } else if (arg == "--test-password" || arg == "--test-password-stdin" ||
                   arg == "--no-test-password") {
            if (testPasswordSource != TPasswordSource::None)
                return Usage(io, "give the test password one way only");
            testPasswordSource = arg == "--test-password"         ? TPasswordSource::Terminal
                                 : arg == "--test-password-stdin" ? TPasswordSource::Stdin
                                                                  : TPasswordSource::Off;
        } else if (arg == "--test-password-group") {
            testPasswordGroup = value();
            if (!testPasswordGroup || testPasswordGroup->empty())
                return Usage(io, "--test-password-group takes a group's name");
        } else if (const TOptionKey* key = ForcedKey(arg)) {
            std::optional<std::string> text = value();
            if (text && !key->ValueNames.empty()) {
                const auto& names = key->ValueNames;
                const auto found = std::find(names.begin(), names.end(), *text);
                if (found == names.end()) return Usage(io, arg + " takes " + ValueName(*key));
                // A name is stored as its position in the list, counted from 0: the second name
                // becomes "1". The result is a number in text form and so passes the integer check
                // below. The order of ValueNames is therefore part of the file format.
                text = std::to_string(found - names.begin());
            }
            // A missing value is caught here too, so the message can say what the flag takes. The
            // general message further down is left for text options, where an empty value is
            // allowed.
            if (key->Type == TOptionType::Boolean && !(text && Flag(*text)))
                return Usage(io, arg + " takes 0 or 1");
            if (key->Type == TOptionType::Integer && !(text && Integer(*text)))
                return Usage(io, arg + " takes a whole number");
            if (!text) return Usage(io, arg + " takes a value (\"\" for none)");
            // A repeated option keeps its last value only and moves to the end: exam mode 0,
            // navigation, exam mode 1 leaves navigation and then exam mode 1.
            std::erase_if(forced, [&](const auto& f) { return f.first == key; });
            forced.emplace_back(key, *text);
        } else {
            return Usage(io, "unexpected argument \"" + arg + "\"");
        }
    }
    // Decides whether the policy file is touched at all; a call that concerns only the test
    // password leaves it alone.
    const bool policyChanges = passwordSource != TPasswordSource::None || !forced.empty();
    if (!policyChanges && testPasswordSource == TPasswordSource::None)
        return Usage(io, testPasswordGroup ? "--test-password-group goes with --test-password"
                                           : "set: nothing to set");
    // Each of the two would want the first line of the same stream.
    if (passwordSource == TPasswordSource::Stdin && testPasswordSource == TPasswordSource::Stdin)
        return Usage(io, "standard input gives one password per run");
    if (testPasswordGroup &&
        (testPasswordSource == TPasswordSource::None || testPasswordSource == TPasswordSource::Off))
        return Usage(io, "--test-password-group goes with --test-password");
    // Before any question is asked: an account that may not change the
    // policy is told so at once.
    if (!mayWrite)
        return Failed(io, "only root may change the machine policy (" + file.string() + ")");

    // The texts as the store keeps them, each past its option's guard.
    std::vector<std::string> forcedTexts;
    // Adds one text for each entry of `forced`, in the same order; the write loop at the end pairs
    // the two lists by index.
    for (const auto& [key, text] : forced) {
        const std::string what = Noun(*key);
        std::string cp1251;
        try {
            cp1251 = Utf8ToCp1251(text);
        } catch (const std::exception&) {
            return Failed(io, "the " + what + " has a character Windows-1251 cannot hold");
        }
        // The same guard that Show uses to name stored values the options refuse, so what passes
        // here is not reported there.
        switch (OptionRefusal(*key, cp1251)) {
            case TOptionRefusal::None:
                break;
            case TOptionRefusal::NotOneLine:
                return Failed(io, "the " + what + " must be one line");
            case TOptionRefusal::NamesPassword:
                // Every account reads the policy: a password there would be everyone's.
                return Failed(io, "the " + what +
                                      " must not hold a password; give it to each account "
                                      "in ~/.pgpass or PGPASSWORD");
        }
        forcedTexts.push_back(std::move(cp1251));
    }

    TSecretString newPassword;
    const bool givesPassword =
        passwordSource == TPasswordSource::Stdin || passwordSource == TPasswordSource::Terminal;
    if (givesPassword) {
        const std::string problem =
            ReadNewSecret(passwordSource, "password", "New password: ", io, newPassword);
        if (!problem.empty()) return Failed(io, problem);
    }
    std::string newPassString;
    if (givesPassword) {
        if (newPassword.Text.empty()) return Failed(io, "the password must not be empty");
        try {
            // The hash is taken over the Windows-1251 bytes. A Cyrillic letter is one byte there
            // and two in UTF-8, so whoever checks a password has to convert it the same way first.
            newPassString = HashPassword(Utf8ToCp1251(newPassword.Text));
        } catch (const EEncodingError&) {
            return Failed(io, "the password has a character Windows-1251 cannot hold");
        }
    }

    // The test password: its group is found and the password read before
    // anything is written, so a mistake leaves both files as they were.
    const std::filesystem::path heldFile = TestPasswordFileBeside(file);
    TSecretString testPassword;
    gid_t testGroup = 0;
    if (testPasswordSource == TPasswordSource::Terminal ||
        testPasswordSource == TPasswordSource::Stdin) {
        if (testPasswordGroup) {
            // The entry lies in memory that the C library reuses for later lookups, so the number
            // is copied out at once.
            const ::group* entry = ::getgrnam(testPasswordGroup->c_str());
            if (!entry) return Failed(io, "no group named \"" + *testPasswordGroup + "\"");
            testGroup = entry->gr_gid;
        } else {
            // Without a group flag the file's present group is kept, even when its password is
            // damaged or exposed. Only when there is no file is there no group to fall back on,
            // and the user must name one.
            const THeldPasswordInfo held = DescribeHeldTestPassword(heldFile);
            if (held.State == THeldPasswordState::Absent)
                return Failed(io,
                              "name the group that may read the test password "
                              "(--test-password-group, the exam account's group)");
            testGroup = held.Group;
        }
        const std::string problem =
            ReadNewSecret(testPasswordSource, "test password", "Test password: ", io, testPassword);
        if (!problem.empty()) return Failed(io, problem);
        if (testPassword.Text.empty()) return Failed(io, "the test password must not be empty");
    }

    if (testPasswordSource != TPasswordSource::None) {
        try {
            if (testPasswordSource == TPasswordSource::Off) {
                // The message appears only when something was removed; asking for no test password
                // when none is held succeeds without a word.
                if (RemoveHeldTestPassword(heldFile))
                    io.Out << "Test password removed: " << heldFile.string() << "\n";
            } else {
                // A test password may be set before there is any policy, so the folder may still
                // be missing.
                CreatePolicyDirectory(file);
                WriteHeldTestPassword(heldFile, testPassword.Text, testGroup);
                io.Out << "Test password written: " << heldFile.string() << " (group "
                       << GroupName(testGroup) << ", mode 0640)\n";
            }
        } catch (const std::exception& error) {
            return Failed(io, error.what());
        }
    }
    // Going on would create a policy file from the defaults, and while that file exists no
    // account's own options are read.
    if (!policyChanges) return ExitOk;

    try {
        TIniRegistry store(file, TIniRegistry::TScope::Machine);
        TOptions options = DefaultOptions();
        // The stored values are read first because the complete set is written back below: an
        // option that was not named keeps its value this way. With nothing stored, the defaults
        // fill the rest.
        if (!ReadOptions(store, options)) options = DefaultOptions();
        if (givesPassword) {
            options.Password = true;
            options.PassString = newPassString;
        } else if (passwordSource == TPasswordSource::Off) {
            // Only the switch changes; the stored hash stays where it is.
            options.Password = false;
        }
        for (std::size_t i = 0; i < forced.size(); ++i) {
            const TOptionKey& key = *forced[i].first;
            const std::string& text = forcedTexts[i];
            // The member pointers tell which kind of option this is; those of the other kinds are
            // null.
            if (key.Boolean) options.*key.Boolean = text == "1";
            // The result cannot be empty: the same text passed Integer while the arguments were
            // read, and digits are the same bytes in UTF-8 and Windows-1251.
            if (key.Integer) options.*key.Integer = *Integer(text);
            if (key.Text) options.*key.Text = text;
        }
        CreatePolicyDirectory(file);
        if (!store.OpenKey(OptionsKeyPath, true)) return Failed(io, "cannot open " + file.string());
        WriteOptionValues(store, options);
        // The result of closing tells whether the file was written, so success is reported only
        // after this point.
        if (!store.CloseKey())
            return Failed(io, "cannot write " + file.string() + "; nothing changed");
    } catch (const std::exception& error) {
        return Failed(io, error.what());
    }
    io.Out << "Machine policy written: " << file.string() << "\n";
    return ExitOk;
}

}  // namespace

// `args` begins with the word after "policy". `mayWrite` is decided by the caller and concerns
// only `set`; `show` and the help work for any account. The result is the exit code of the
// process.
int RunPolicyCommand(const std::vector<std::string>& args, const std::filesystem::path& file,
                     bool mayWrite, TPolicyIo& io) {
    if (args.empty()) return Usage(io, "show or set?");
    if (args[0] == "--help" || args[0] == "-h") {
        io.Out << PolicyUsage() << "\n" << PolicyHelp;
        return ExitOk;
    }
    if (args[0] == "show") {
        if (args.size() != 1) return Usage(io, "show takes no arguments");
        // Exceptions from the store or the file system end as a message and exit code 1 instead of
        // leaving the command.
        try {
            return Show(file, io);
        } catch (const std::exception& error) {
            return Failed(io, error.what());
        }
    }
    if (args[0] == "set") return Set(args, file, mayWrite, io);
    return Usage(io, "unknown policy command \"" + args[0] + "\"");
}

std::optional<std::string> AskSecretOnTerminal(const std::string& prompt) {
    // Opens the controlling terminal and not standard input, so the question still reaches the
    // user when input is redirected. Without a terminal, as in a service, there is no answer and
    // the caller suggests the flag for standard input.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    termios saved{};
    // When the current settings cannot be read they could not be restored either, so nothing is
    // asked.
    if (::tcgetattr(tty, &saved) != 0) {
        ::close(tty);
        return std::nullopt;
    }
    termios quiet = saved;
    // Only the echo is turned off. The terminal still works line by line, so Backspace corrects
    // the input before it arrives here.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Lets the line break alone show, or the next output would continue on the line of the prompt.
    quiet.c_lflag |= ECHONL;
    (void)!::write(tty, prompt.data(), prompt.size());
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
    std::string line;
    char c = 0;
    bool ended = false;
    // Reads one byte at a time, so nothing after the line break is taken; a repeated question
    // opens the terminal anew and finds its input there.
    while (::read(tty, &c, 1) == 1) {
        if (c == '\n') {
            ended = true;
            break;
        }
        line += c;
    }
    ::tcsetattr(tty, TCSAFLUSH, &saved);
    ::close(tty);
    // An end of input before Enter gives no answer, even if something was typed. Enter alone gives
    // an empty string, which ReadNewSecret treats as an answer.
    if (!ended) return std::nullopt;
    return line;
}

}  // namespace kvelta
