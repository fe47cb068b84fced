#pragma once
// The program options and their store.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/registry.h"

namespace kvelta {

struct TOptions {
    std::int32_t QuestionMode = 0;  // 0 package order, anything else random
    bool UseTime = false;
    std::int32_t TimeCount = 0;  // minutes
    bool AddToLog = false;
    bool UseHelp = false;
    bool Password = false;
    std::string PassString;  // hashed form, or a plain password not yet hashed
    bool StudentMode = false;
    // Tests run locked down: the tester covers the screen and holds the
    // keyboard, and only the teacher's password ends a test early.
    bool ExamMode = false;
    // The review after a test shows the right answers beside the pupil's
    // (never in exam mode).
    bool ShowRightAnswers = false;
    // How the pupil goes through the questions: 0 freely (back, flag, answers
    // judged at the end), anything else only forward (each "Далее" judges).
    std::int32_t Navigation = 0;
    // Where test results go: "" the embedded file beside the log, otherwise a
    // PostgreSQL connection string or URI (Windows-1251, never with a password).
    std::string ResultsStore;
    // White on black for every window of the run (a pupil's need; the machine
    // policy sets it for an exam machine).
    bool HighContrast = false;
    // The folder of test.log, test-results.csv and results.sqlite
    // (Windows-1251), set by the machine policy; "" the application's data
    // folder. The options window leaves it as read.
    std::string DataFolder;
    // The class service pupils of this machine take tests from: "ADDRESS:PORT"
    // and, after a space, the fingerprint or public-key pin the service printed
    // (a kiosk machine then joins only that one). "" pupils type or find it.
    std::string ClassServer;

    bool operator==(const TOptions&) const = default;
};

// The key of the options, under HKEY_LOCAL_MACHINE.
inline constexpr const char* OptionsKeyPath = "\\Software\\KV";

enum class TOptionType { Integer, Boolean, Text };

// How `kvelta-tool policy set` may force an option on every account.
enum class TPolicyForce {
    No,        // the policy file keeps what it holds (or the default)
    Value,     // `--flag VALUE`: 0 or 1, an integer, or a text
    Password,  // through --password, --password-stdin, --no-password
};

// What guards a text option's value before any store keeps it.
enum class TOptionGuard {
    None,
    OneLine,     // no line break: the store is a line-based file
    Connection,  // one line, and never a password (every account reads the policy)
};

// One option, declared once: its key, the section it lives in, its type, the
// member of TOptions it fills, its default as stored, whether a policy may
// force it and what guards its text. The options store, the options window,
// `policy show` and `policy set` all read this one list.
struct TOptionKey {
    std::string_view Name;
    std::string_view Section;  // under HKEY_LOCAL_MACHINE; every option is in OptionsKeyPath today
    TOptionType Type = TOptionType::Integer;
    std::int32_t TOptions::*Integer = nullptr;
    bool TOptions::*Boolean = nullptr;
    std::string TOptions::*Text = nullptr;
    std::string_view Default;  // as stored: "0", "1", ""
    TPolicyForce Policy = TPolicyForce::No;
    TOptionGuard Guard = TOptionGuard::None;
    // An integer option whose values have names (0 the first): the names
    // `policy set` takes, as the options window words the choice.
    std::span<const std::string_view> ValueNames;
};

// Every option, in the order the store is written.
std::span<const TOptionKey> OptionKeys();
// The option of that key; nullptr for none.
const TOptionKey* FindOptionKey(std::string_view name);

enum class TOptionRefusal { None, NotOneLine, NamesPassword };
// Whether `key`'s guard lets a store keep `text` (Windows-1251).
TOptionRefusal OptionRefusal(const TOptionKey& key, std::string_view text);

// Fills `target` from the store; false (target unchanged) when the key cannot
// be opened. A single missing or malformed value takes that value's default.
bool ReadOptions(IRegistry& registry, TOptions& target);

// Writes every value, a plain PassString replaced by its hash. Fails silently,
// and writes nothing to a store this account may not change.
void WriteOptions(IRegistry& registry, TOptions source);

// One value of the store: its key and its text as stored.
struct TOptionText {
    std::string_view Key;
    std::string Text;
};

// Every value the store holds, in the order it is written: the one list of
// the option keys, for the options window, the tool's machine policy and
// anything else that reads or writes them. PassString is as given (hashed
// or not); ResultsStore is left out when it names a password.
std::vector<TOptionText> OptionTexts(const TOptions& options);

// Writes every value of OptionTexts into the key `registry` has open, a plain
// PassString replaced by its hash first, so that a password is never stored
// in the clear. Throws when the password cannot be hashed (nothing written).
void WriteOptionValues(IRegistry& registry, TOptions options);

// The defaults: order 0, no time limit, log on, hints on, no password.
TOptions DefaultOptions();
void SetDefaultOptions(TOptions& options);

// argon2id (libsodium's string form, marker "$argon2id$") of the 8-bit text.
std::string HashPassword(const std::string& password);
// Any argon2 form ("$argon2id$", "$argon2i$", "$argon2d$", ...) is a hash,
// never a plain password, whether or not it can be checked.
bool IsHashedPassword(const std::string& stored);

// The most a stored hash may ask for: checking one beyond it would hold the
// password dialog for minutes per try, so such a hash is taken as damaged.
inline constexpr unsigned long long MaxHashPasses = 8;
inline constexpr unsigned long long MaxHashMemoryKiB = 256 * 1024;
inline constexpr unsigned long long MaxHashLanes = 8;

enum class TPasswordCheck {
    Right,
    Wrong,
    Damaged,  // a hash that cannot be checked: unknown form, malformed, or beyond the cap
};
// Hashed form: verified by libsodium (argon2id and argon2i) within the cap.
// Plain form: exact, constant-time comparison.
TPasswordCheck CheckPassword(const std::string& entered, const std::string& stored);
bool PasswordMatches(const std::string& entered, const std::string& stored);
// A hash made with less work than HashPassword does today (or in argon2i):
// it is replaced once the right password has been typed.
bool PasswordNeedsRehash(const std::string& stored);

}  // namespace kvelta
