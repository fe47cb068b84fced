/*
 * Keeps unsaved work as a pair of files, the package data and a details text of key=value lines,
 * and finds, reads back and deletes such pairs. Writing stores the data first and then the
 * details, which carry full picture names. A search starts from the details files and passes on
 * those that are complete, have their data beside them and belong to a process of this host that
 * has ended. Reading parses the data and then puts the full picture names back by question and
 * answer index. The process id ties it together, since it names the files and later shows whether
 * their writer still runs.
 */
#include "model/recovery_copy.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <sstream>
#include <system_error>

#include "model/packet_file.h"
#include "model/question_kind.h"
#include "platform/file_ops.h"
#include "platform/package_lock.h"

namespace kvelta {

namespace fs = std::filesystem;

namespace {

// Reads leading digits only, so "12ab" gives 12. Text with no number at its start, or one too
// large for 64 bits, leaves the value at 0.
std::int64_t Number(const std::string& text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Signal 0 delivers nothing and only tests that the process exists; EPERM means it exists but
// belongs to another user. Zero and negative ids are refused first because kill takes them as
// process groups, and larger ones because the cast would change them.
bool ProcessRuns(std::int64_t pid) {
    if (pid <= 0 || pid > INT_MAX) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A line break inside a value would start a new line in the details file, which the reader could
// take for another key or for the end mark.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

TRecoveryCopy Named(const fs::path& folder, std::int64_t pid) {
    TRecoveryCopy copy;
    const std::string stem = "recovery-" + std::to_string(pid);
    copy.Data = folder / (stem + ".tst");
    copy.Details = folder / (stem + ".txt");
    copy.Pid = pid;
    return copy;
}

// Both numbers are zero-based indexes, into the packet's questions and into that question's
// answers.
struct TPictureName {
    std::int32_t Question = 0;
    std::int32_t Answer = 0;
    fs::path File;
};

// The details file; false when it is not one.
bool ReadDetails(const fs::path& file, TRecoveryCopy& copy, std::vector<TPictureName>* pictures) {
    std::string text;
    try {
        text = ReadWholeFile(file);
    } catch (const std::exception&) {
        return false;
    }
    std::istringstream lines(text);
    bool complete = false;
    for (std::string line; std::getline(lines, line);) {
        // Split at the first "=" only, so a path that contains "=" stays whole in the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "package") {
            copy.PackageFile = value;
        } else if (key == "opened") {
            copy.OpenedFingerprint = value;
        } else if (key == "host") {
            copy.Host = value;
        } else if (key == "pid") {
            copy.Pid = Number(value);
        } else if (key == "saved") {
            copy.SavedAt = Number(value);
        } else if (key == "picture" && pictures) {
            // For "3 2 /home/a b.png" the two numbers are extracted, and getline takes the rest
            // with its leading blank, which substr(1) drops. Blanks within the name survive.
            std::istringstream fields(value);
            TPictureName picture;
            std::string rest;
            if (fields >> picture.Question >> picture.Answer && std::getline(fields, rest) &&
                rest.size() > 1)
                pictures->push_back({picture.Question, picture.Answer, rest.substr(1)});
        } else if (key == "end") {
            complete = true;
        }
    }
    return complete;
}

}  // namespace

TRecoveryCopy OwnRecoveryCopy(const fs::path& folder) {
    const TLockOwner me = ThisProcess(0);
    TRecoveryCopy copy = Named(folder, me.Pid);
    copy.Host = me.Host;
    return copy;
}

TRecoveryCopy WriteRecoveryCopy(const fs::path& folder, const TPacketInfo& packet,
                                const fs::path& packageFile, const std::string& openedFingerprint,
                                const fs::path& pictureBase, std::int64_t now,
                                char decimalSeparator) {
    TRecoveryCopy copy = OwnRecoveryCopy(folder);
    copy.PackageFile = packageFile;
    copy.OpenedFingerprint = openedFingerprint;
    copy.SavedAt = now;
    std::error_code ec;
    // The error is not examined here; a folder that could not be made shows up when the files are
    // written.
    fs::create_directories(folder, ec);

    std::string details = "package=" + OneLine(packageFile.string()) + "\n" +
                          "opened=" + OneLine(openedFingerprint) + "\n" +
                          "host=" + OneLine(copy.Host) + "\n" + "pid=" + std::to_string(copy.Pid) +
                          "\n" + "saved=" + std::to_string(now) + "\n";
    for (std::int32_t i = 0; i < packet.Number && i < packet.Questions.Length(); ++i) {
        const TQuestProperties& q = packet.Questions[i];
        if (!HoldsPictures(q)) continue;
        for (std::int32_t m = 0; m < q.Answers.Length(); ++m) {
            // Empty slots are skipped but still counted: with slots 0 and 2 filled, the lines
            // carry 0 and 2, matching the indexes used on reading.
            if (q.Answers[m].empty()) continue;
            fs::path file;
            try {
                file = PathFromCp1251(q.Answers[m]);
            } catch (const std::exception&) {
                // A name that does not convert gets no picture line, so reading leaves that answer
                // as the data file has it.
                continue;
            }
            if (file.is_relative()) file = pictureBase / file;
            details += "picture=" + std::to_string(i) + " " + std::to_string(m) + " " +
                       OneLine(file.lexically_normal().string()) + "\n";
        }
    }
    // The last line tells a whole file from one cut short.
    details += "end=\n";
    // The package first: a details file names only a copy that is complete.
    WriteFileAtomically(copy.Data, BuildPacketFile(packet, std::string(), decimalSeparator));
    WriteFileAtomically(copy.Details, details);
    return copy;
}

std::vector<TRecoveryCopy> AbandonedRecoveryCopies(const fs::path& folder) {
    std::vector<TRecoveryCopy> found;
    std::error_code ec;
    const TLockOwner me = ThisProcess(0);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path();
        const std::string file = name.filename().string();
        if (!file.starts_with("recovery-") || name.extension() != ".txt") continue;
        TRecoveryCopy copy;
        if (!ReadDetails(name, copy, nullptr)) continue;
        // The data path comes from the details file's own name: "recovery-12.txt" leads to
        // "recovery-12.tst".
        copy.Data = name;
        copy.Data.replace_extension(".tst");
        copy.Details = name;
        if (!fs::is_regular_file(copy.Data, ec)) continue;
        // Another machine's copy (a home folder on a server) is offered
        // there, where its program can be known to have ended.
        if (copy.Host != me.Host || copy.Pid == me.Pid || ProcessRuns(copy.Pid)) continue;
        found.push_back(copy);
    }
    std::sort(found.begin(), found.end(),
              [](const TRecoveryCopy& a, const TRecoveryCopy& b) { return a.SavedAt > b.SavedAt; });
    return found;
}

TPacketInfo ReadRecoveryCopy(const TRecoveryCopy& copy) {
    TPacketInfo packet = ParsePacket(ReadWholeFile(copy.Data));
    TRecoveryCopy details;
    std::vector<TPictureName> pictures;
    ReadDetails(copy.Details, details, &pictures);
    for (const TPictureName& picture : pictures) {
        // The indexes come from a text file, so each is checked against the parsed packet before
        // use.
        if (picture.Question < 0 || picture.Question >= packet.Questions.Length()) continue;
        TQuestProperties& q = packet.Questions[picture.Question];
        if (picture.Answer < 0 || picture.Answer >= q.Answers.Length()) continue;
        try {
            q.Answers[picture.Answer] = Cp1251FromPath(picture.File);
        } catch (const std::exception&) {
            // A name the package cannot spell keeps its bare name.
        }
    }
    return packet;
}

void RemoveRecoveryCopy(const TRecoveryCopy& copy) {
    // Errors are dropped, so removing a copy that does not exist is harmless.
    std::error_code ec;
    // The details first: without them the data is never offered.
    fs::remove(copy.Details, ec);
    fs::remove(copy.Data, ec);
}

}  // namespace kvelta
