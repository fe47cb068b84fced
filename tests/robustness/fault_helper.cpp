// kvelta-fault-helper: one real save, options write or log append per call,
// for the scripts that kill, starve or race the application's file writes
// (scripts/fault-injection/). Markers on standard output tell a script when
// the write it wants to interrupt has begun.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "model/packet.h"
#include "model/packet_file.h"
#include "platform/errors.h"
#include "platform/regional_settings.h"
#include "settings/options.h"
#include "settings/registry.h"
#include "tester/log_line.h"

namespace {

using namespace kvelta;
namespace fs = std::filesystem;

constexpr const char* Usage =
    "usage: kvelta-fault-helper save-packet FILE QUESTIONS a|b\n"
    "       kvelta-fault-helper write-options STORE a|b\n"
    "       kvelta-fault-helper read-options STORE\n"
    "       kvelta-fault-helper append-log LOG WRITER LINES GO-FILE\n";

// Windows-1251 words, so every save carries Cyrillic text.
const std::string Question = "\xC2\xEE\xEF\xF0\xEE\xF1";  // «Вопрос»
const std::string Answer = "\xCE\xF2\xE2\xE5\xF2";        // «Ответ»
const std::string Student = "\xD3\xF7\xE5\xED\xE8\xEA";   // «Ученик»

// Two packages of the same shape that differ in every text, so a file on
// disk is recognisably the one or the other.
TPacketInfo MakePacket(int questions, char variant) {
    TPacketInfo packet;
    packet.Title = std::string("Package ") + variant;
    packet.Theme = std::string("Theme ") + variant;
    packet.Number = questions;
    packet.Questions.Reserve(static_cast<std::size_t>(questions));
    static const std::int8_t kTypes[] = {qtSelectText, qtCompletion, qtMatching, qtSequence};
    for (int i = 0; i < questions; ++i) {
        TQuestProperties q;
        q.Type = kTypes[i % 4];
        q.Question = Question + " " + std::to_string(i + 1) + variant + "\n" + Question;
        q.Count = q.Type == qtCompletion ? 0 : 4;
        for (int m = 0; m < q.Count; ++m)
            q.Answers.Append(Answer + " " + std::to_string(m + 1) + variant);
        q.RightAnswer = q.Type == qtMatching ? "1a;2b;3c;4d" : std::to_string(i % 4 + 1);
        q.Weight = variant == 'a' ? 1.0f : 0.5f;
        q.HelpContext = std::to_string(i);
        packet.Questions.Append(std::move(q));
    }
    return packet;
}

TOptions MakeOptions(char variant) {
    TOptions o;
    o.QuestionMode = variant == 'a' ? 0 : 1;
    o.UseTime = variant != 'a';
    o.TimeCount = variant == 'a' ? 10 : 25;
    o.AddToLog = variant == 'a';
    o.UseHelp = variant != 'a';
    o.Password = true;
    // Already hashed, so the write is not preceded by a slow hash.
    o.PassString = std::string("$argon2id$v=19$m=65536,t=2,p=1$") +
                   (variant == 'a' ? "YWFhYWFhYWFhYWFhYWFhYQ$YWFh" : "YmJiYmJiYmJiYmJiYmJiYg$YmJi");
    o.StudentMode = variant == 'a';
    return o;
}

void Marker(const char* text) {
    std::cout << text << std::endl;  // flushed: a script waits for it
}

int SavePacketCommand(const fs::path& file, int questions, char variant) {
    TPacketInfo packet = MakePacket(questions, variant);
    Marker("saving");
    SavePacket(packet, file, TRegionalSettings::ForLocale("ru_RU"));
    Marker("saved");
    return 0;
}

int WriteOptionsCommand(const fs::path& store, char variant) {
    TIniRegistry registry(store);
    Marker("writing");
    WriteOptions(registry, MakeOptions(variant));
    Marker("written");
    return 0;
}

int ReadOptionsCommand(const fs::path& store) {
    TIniRegistry registry(store);
    TOptions o;
    if (!ReadOptions(registry, o)) return 3;
    std::cout << o.QuestionMode << ' ' << o.UseTime << ' ' << o.TimeCount << ' ' << o.AddToLog
              << ' ' << o.UseHelp << ' ' << o.Password << ' ' << o.PassString << ' '
              << o.StudentMode << '\n';
    if (o == MakeOptions('a')) std::cout << "variant a\n";
    if (o == MakeOptions('b')) std::cout << "variant b\n";
    return 0;
}

// LINES results of one writer, each naming the writer and its line number,
// started together with the other writers once GO-FILE exists.
int AppendLogCommand(const fs::path& log, int writer, int lines, const fs::path& go) {
    const TRegionalSettings settings = TRegionalSettings::ForLocale("ru_RU");
    TLogEntry entry;
    entry.When.tm_year = 2025 - 1900;
    entry.When.tm_mon = 4;
    entry.When.tm_mday = 20;
    entry.When.tm_hour = 10;
    entry.Title = "Test";
    entry.Grade = "5";
    entry.Score.Add(12.5f);
    entry.WrongAnswers = " 3 7 11";
    while (!fs::exists(go)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    for (int i = 1; i <= lines; ++i) {
        entry.FIO = Student + std::to_string(writer) + " N" + std::to_string(i);
        WriteLogLine(log, entry, settings);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto variant = [](const std::string& v) { return v == "a" || v == "b"; };
    try {
        if (args.size() == 4 && args[0] == "save-packet" && variant(args[3]))
            return SavePacketCommand(args[1], std::stoi(args[2]), args[3][0]);
        if (args.size() == 3 && args[0] == "write-options" && variant(args[2]))
            return WriteOptionsCommand(args[1], args[2][0]);
        if (args.size() == 2 && args[0] == "read-options") return ReadOptionsCommand(args[1]);
        if (args.size() == 5 && args[0] == "append-log")
            return AppendLogCommand(args[1], std::stoi(args[2]), std::stoi(args[3]), args[4]);
    } catch (const std::exception& e) {
        std::cerr << "kvelta-fault-helper: " << e.what() << '\n';
        return 1;
    }
    std::cerr << Usage;
    return 2;
}
