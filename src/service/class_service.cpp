/*
 * Runs one class over requests: pupils join with a class code, fetch questions, send answers and
 * finish, and their attempts are kept in a store. A request is routed by its path, the handlers of
 * an attempt first match the session secret to a pupil, and a refusal thrown on the way becomes
 * the reply. An answer changes the pupil in memory first and is taken back if the store does not
 * keep it. With the Post option the write completes later, and the pupil's other requests queue
 * behind it. A sessions file in the data folder lets a restarted service take its attempts up
 * again.
 */
#include "service/class_service.h"

#include <algorithm>
#include <numeric>

#include "model/answer_text.h"
#include "model/packet_file.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/file_ops.h"
#include "results/database.h"
#include "service/class_pupil.h"
#include "service/reply_parts.h"
#include "service/service_error.h"
#include "service/service_limits.h"
#include "service/session_secret.h"
#include "tester/answer_review.h"
#include "tester/answer_sheet.h"
#include "tester/grade.h"
#include "tester/test_state.h"

namespace kvelta::service {

using nlohmann::json;

namespace {

// A server's location goes to the recorder, which keeps its waiting room in
// the service's folder; a plain file is itself the store the attempts go to
// (the teacher's application names its own, so that its statistics see the
// class).
bool NamesFile(const std::string& location) {
    return !location.empty() && !results::IsServerLocation(location);
}

// Reads a name and brings it to one form, trimmed and known to fit Windows-1251, so that Join can
// compare names by plain equality. The length limit counts UTF-8 bytes, two for a Russian letter,
// and is applied before any conversion.
std::string Name(const json& body, const char* field, const char* what) {
    const json& value = Field(body, field);
    if (!value.is_string())
        Refuse(400, "bad_name", std::string("Поле «") + field + "» должно быть текстом.");
    std::string name = value.get<std::string>();
    if (name.size() > MaxNameBytes)
        Refuse(400, "bad_name", std::string(what) + " слишком длинное. Сократите его.");
    std::string cp1251;
    try {
        cp1251 = Utf8ToCp1251(name);
    } catch (const EEncodingError&) {
        Refuse(400, "bad_name",
               std::string(what) +
                   " содержит знаки, которых нет в кириллице Windows. "
                   "Напишите его русскими или латинскими буквами.");
    }
    // Control characters are looked for before trimming, so a tab at the end of a name is refused
    // and not quietly cut off.
    for (char c : cp1251)
        if (static_cast<unsigned char>(c) < 0x20)
            Refuse(400, "bad_name", std::string(what) + " содержит управляющие знаки.");
    cp1251 = Trim(cp1251);
    if (cp1251.empty()) Refuse(400, "bad_name", std::string(what) + " не указано. Впишите его.");
    return Cp1251ToUtf8(cp1251);
}

// Judges by the ending alone, in any letter case: "map.JPG" gives image/jpeg. An unknown ending is
// sent as plain bytes.
std::string PictureType(const std::string& name) {
    std::string lower = Cp1251LowerCase(name);
    auto ends = [&](const char* ext) {
        const std::string e(ext);
        // The length is tested first, since the subtraction would wrap round for a name shorter
        // than the ending.
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".png")) return "image/png";
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    if (ends(".gif")) return "image/gif";
    if (ends(".bmp")) return "image/bmp";
    if (ends(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

// The log gets the first 8 characters of a token, not the whole of it.
std::string Short(const std::string& token) { return token.substr(0, 8); }

TReply RefusalReply(const TServiceError& e, const TRequest& request) {
    TReply reply = JsonReply({{"error", e.Code}, {"message", e.what()}}, e.Status);
    // The path is cut to 80 characters, since the client chooses its length.
    reply.Log = "отказ " + e.Code + ": " + request.Method + " " + request.Path.substr(0, 80) +
                " (" + request.Address + ")";
    return reply;
}

// The cause goes to the log only. The client gets a fixed text, as the exception may speak of the
// service's insides.
TReply FailureReply(const std::exception& e, const TRequest& request) {
    TReply reply = JsonReply({{"error", "internal"},
                              {"message",
                               "Служба не смогла выполнить запрос. Сообщите "
                               "учителю и повторите позже."}},
                             500);
    reply.Log = std::string("ошибка: ") + e.what() + " (" + request.Method + " " +
                request.Path.substr(0, 80) + ")";
    return reply;
}

// Requests of a pupil that read or write the attempt: they wait behind an
// answer on its way to the disk.
bool PupilsOwn(const std::string& path) {
    // Pictures stay out of this list because they depend only on the seed and the package, which
    // an answer does not change.
    return path == "/v1/answer" || path == "/v1/finish" || path == "/v1/focus" ||
           path == "/v1/questions";
}

// The version a request asks for: the one its path names ("/v2/join" asks
// for 2), else its header's; "" when it names none (the page's own files).
std::string AskedVersion(const TRequest& request) {
    const std::string& path = request.Path;
    if (path.size() > 2 && path[0] == '/' && path[1] == 'v') {
        const auto end = path.find('/', 2);
        // The digits run to the next slash or to the end: "/v12/join" gives "12". A path such as
        // "/video" fails the digit test, and the header decides.
        const std::string digits = path.substr(2, end == std::string::npos ? end : end - 2);
        if (!digits.empty() && digits.size() <= 9 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return digits;
    }
    return request.Protocol;
}

}  // namespace

void TClassService::CheckVersion(const TRequest& request) const {
    const std::string asked = AskedVersion(request);
    // A header that disagrees with the path is refused even if one of them fits: "/v1/info" with a
    // header of "2" fails, and the message names the header's version. A request that names no
    // version at all passes.
    const bool clash = !request.Protocol.empty() && request.Protocol != asked;
    if ((asked.empty() || asked == ProtocolVersion) && !clash) return;
    const std::string theirs = clash ? request.Protocol : asked;
    // Shown to people as it stands, so only what a version may hold is echoed.
    const bool plain = theirs.size() <= 9 && std::all_of(theirs.begin(), theirs.end(), [](char c) {
                           return c >= '0' && c <= '9';
                       });
    Refuse(400, "unsupported_version",
           std::string("Программа и служба класса говорят на разных версиях протокола (служба: ") +
               ProtocolVersion + (plain ? ", программа: " + theirs : std::string()) +
               "). Обновите программу ученика или учителя либо спросите учителя, какую службу "
               "запустить.");
}

TServicePackage LoadServicePackage(const std::filesystem::path& file,
                                   const std::optional<std::string>& password) {
    // Both kinds of package end as the same contents for ParsePacket: a sealed file is opened with
    // the password, a plain one is gathered from the disk. A password given with a plain file is
    // not used.
    TServicePackage loaded;
    if (IsSealedPackageFile(file)) {
        if (!password)
            throw EKveltaError(
                "Пакет закрыт паролем теста: запустите службу с --password-stdin "
                "и введите пароль.");
        loaded.Contents = UnsealContents(ReadWholeFile(file), *password);
    } else {
        if (!std::filesystem::exists(file))
            throw EKveltaError("Файл пакета не найден: " + file.string() + ". Проверьте путь.");
        loaded.Contents = GatherPackageFile(file);
    }
    loaded.Packet = ParsePacket(loaded.Contents.PackageBytes);
    return loaded;
}

TClassService::TClassService(TServicePackage package, TServiceOptions options, std::int64_t now)
    : package_(std::move(package)),
      options_(std::move(options)),
      accounts_(options_.DataDir / TeachersFileName) {
    // The steps build on each other: the snapshot's hash decides whether saved sessions belong to
    // this package, the folder must exist before a store opens in it, and the recorders taken up
    // from disk need commit_.
    snapshot_ = results::MakePackageSnapshot(package_.Packet, package_.Contents.PackageBytes);
    std::filesystem::create_directories(options_.DataDir);
    if (!options_.TeacherToken.empty()) teacherHash_ = SecretHash(options_.TeacherToken);
    if (!options_.WaitForStart) clock_.Start(now);
    const std::string server = RecorderLocation();
    // Only a server location gets a sender. It is made before commit_ because the callback copies
    // its raw pointer, which stays null for a plain file or the embedded store.
    if (!server.empty()) sender_ = std::make_unique<results::TStoreSender>(StoreFile(), server);
    commit_ = std::make_unique<results::TGroupCommit>(StoreFile(), !server.empty(), options_.Post,
                                                      [sender = sender_.get()] {
                                                          if (sender) sender->Kick();
                                                      });
    TakeUpAttempts(now);
    // A code taken up from the sessions file is kept, so the one pupils were already given still
    // works after a restart.
    if (code_.empty()) code_ = NewClassCode();
    SaveSessions();
}

TClassService::~TClassService() {
    // What was handed in is committed before the recorders go.
    commit_.reset();
}

results::TGroupCounts TClassService::CommitCounts() const { return commit_->Counts(); }

std::filesystem::path TClassService::StoreFile() const {
    // A location that names a file is the store itself. An empty one or a server puts the store in
    // DataDir, and for the server RecorderLocation also gives the address to send to.
    if (NamesFile(options_.StoreLocation)) return options_.StoreLocation;
    return options_.DataDir / results::EmbeddedStoreName;
}

std::string TClassService::RecorderLocation() const {
    return NamesFile(options_.StoreLocation) ? std::string() : options_.StoreLocation;
}

// Rebuilds the class from two sources tied by the token: the sessions file gives the secret's
// hash, the seed and the teacher's decisions, and the store gives names, times and answers. An
// entry the store does not know, or knows under another package, is left out.
void TClassService::TakeUpAttempts(std::int64_t now) {
    const auto file = options_.DataDir / SessionsFileName;
    if (!std::filesystem::exists(file)) return;
    json saved = json::parse(ReadWholeFile(file), nullptr, false);
    // Another package's class is not this one's: its attempts stay in the
    // store as they are, and the class gets a new code.
    if (!saved.is_object() || saved.value("package", "") != snapshot_.Hash) return;
    code_ = saved.value("code", "");
    const auto storeFile = StoreFile();
    if (!std::filesystem::exists(storeFile)) return;
    results::TResultsStore local(results::OpenSqlite(storeFile.string()));
    for (const json& entry : saved.value("attempts", json::array())) {
        auto pupil = std::make_unique<TPupil>();
        pupil->Token = entry.value("token", "");
        pupil->SecretHash = entry.value("secret_hash", "");
        pupil->Seed = entry.value("seed", "");
        pupil->Live.Machine = entry.value("machine", "");
        pupil->Live.ExtraMs = entry.value("extra_ms", std::int64_t{0});
        pupil->Live.MayContinue = entry.value("may_continue", false);
        pupil->Live.EndedBy = entry.value("ended_by", "");
        // Counted as heard from just now, or StateOf would show a running attempt as lost until
        // its first request.
        pupil->Live.LastSeen = now;
        const auto seen = local.Attempt(pupil->Token);
        if (!seen || seen->PackageHash != snapshot_.Hash) continue;
        pupil->FirstName = seen->FirstName;
        pupil->LastName = seen->LastName;
        pupil->StartedAt = seen->StartedAt;
        pupil->Recorder = std::make_unique<results::TAttemptRecorder>(*commit_);
        if (seen->State == results::TAttemptState::Running) {
            // Resume both fills Answers and readies the recorder for further ones. If it fails,
            // the attempt is not taken up, since new answers would have nowhere to go.
            if (!pupil->Recorder->Resume(snapshot_, *seen, pupil->Answers)) continue;
            ++resumed_;
        } else {
            pupil->Answers = local.Answers(pupil->Token);
        }
        // Replayed in order, so a later answer to a question replaces an earlier one. A number
        // outside the package is skipped, as it would index past the questions.
        for (const results::TAnswer& answer : pupil->Answers) {
            const std::int32_t index = answer.QuestionNumber - 1;
            if (index < 0 || index >= package_.Packet.Questions.Length()) continue;
            pupil->Latest[index] =
                AnswerFromStored(package_.Packet.Questions[index], answer.Answer);
        }
        // The result is not read back but worked out again from the answers, so Latest must be
        // complete by now.
        if (seen->State != results::TAttemptState::Running) pupil->Result = Judge(*pupil);
        attempts_.push_back(std::move(pupil));
    }
    // The class's start and stops go on with its running attempts; a class
    // with none left starts as the options say.
    if (resumed_ > 0 && saved.contains("clock")) clock_.Load(saved["clock"]);
}

void TClassService::SaveSessions() const {
    // Names and answers are not written, since TakeUpAttempts reads them from the store by token.
    // A field added here needs its matching read there, or it is lost at the next restart.
    json attempts = json::array();
    for (const auto& pupil : attempts_)
        attempts.push_back({{"token", pupil->Token},
                            {"secret_hash", pupil->SecretHash},
                            {"seed", pupil->Seed},
                            {"machine", pupil->Live.Machine},
                            {"extra_ms", pupil->Live.ExtraMs},
                            {"may_continue", pupil->Live.MayContinue},
                            {"ended_by", pupil->Live.EndedBy}});
    const json saved{{"package", snapshot_.Hash},
                     {"code", code_},
                     {"clock", clock_.Save()},
                     {"attempts", attempts}};
    // The hashes and seeds are the service's alone.
    WriteFileAtomically(options_.DataDir / SessionsFileName, saved.dump(1), 0600, false);
}

// Answers one request on the spot. Each route checks the method before it calls Authorize, so a
// request with the wrong method is refused without touching the pupil's LastSeen or Machine.
// Handlers refuse by throwing, and the catches below turn that into a reply.
TReply TClassService::Handle(const TRequest& request) {
    // The highest time seen so far, which Replied gives to requests that had to wait.
    latestNow_ = std::max(latestNow_, request.Now);
    try {
        const std::string& path = request.Path;
        CheckVersion(request);
        // Runs before routing, so a handler meets the attempt as it stands at this request's time.
        Expire(request.Now);
        if (path.rfind("/v1/teacher/", 0) == 0) return Teacher(request);
        const bool get = request.Method == "GET", post = request.Method == "POST";
        auto method = [&](bool ok) {
            if (!ok) Refuse(405, "bad_method", "Этот запрос делается другим методом HTTP.");
        };
        if (path == "/v1/info") {
            method(get);
            return Info();
        }
        if (path == "/v1/join") {
            method(post);
            return Join(request);
        }
        if (path == "/v1/questions") {
            method(get);
            return Questions(Authorize(request), request.Now);
        }
        if (path == "/v1/answer") {
            method(post);
            return Answer(Authorize(request), request);
        }
        if (path == "/v1/finish") {
            method(post);
            return Finish(Authorize(request), request.Now);
        }
        if (path == "/v1/focus") {
            method(post);
            return Focus(Authorize(request), request);
        }
        if (path.rfind("/v1/pictures/", 0) == 0) {
            method(get);
            return Picture(Authorize(request), path.substr(std::string("/v1/pictures/").size()));
        }
        Refuse(404, "not_found", "Такого запроса нет. Обновите программу ученика.");
    } catch (const TServiceError& e) {
        return RefusalReply(e, request);
    } catch (const std::exception& e) {
        return FailureReply(e, request);
    }
}

void TClassService::Handle(const TRequest& request, std::function<void(TReply)> reply) {
    // Without Post, or for a path outside PupilsOwn, the reply is given at once. Otherwise a
    // request of a pupil with a pending answer is queued, and a posted answer goes to the disk
    // while this call returns.
    if (!options_.Post || !PupilsOwn(request.Path)) {
        reply(Handle(request));
        return;
    }
    try {
        Expire(request.Now);
        TPupil& pupil = Authorize(request);
        if (pupil.Pending) {
            // The cap keeps one pupil from piling up requests without bound while a write is slow.
            if (pupil.Queue.size() >= MaxWaitingRequests)
                Refuse(429, "too_many_requests",
                       "Слишком много запросов сразу. Подождите ответа службы и повторите.");
            pupil.Queue.emplace_back(request, std::move(reply));
            return;
        }
        if (request.Path != "/v1/answer" || request.Method != "POST") {
            reply(Handle(request));
            return;
        }
        AnswerThen(pupil, request, true, reply);
    } catch (const TServiceError& e) {
        // A refusal finds reply still whole, because AnswerThen takes it by reference and moves
        // from it only after its last check.
        reply(RefusalReply(e, request));
    } catch (const std::exception& e) {
        reply(FailureReply(e, request));
    }
}

void TClassService::Replied(TPupil& pupil) {
    pupil.Pending = false;
    // The queue is emptied before the loop, as Handle may fill it again while the loop runs. If A,
    // B and C waited and A is an answer that goes to the disk, B and C are queued anew in that
    // order.
    auto waiting = std::exchange(pupil.Queue, {});
    // One of them may send an answer to the disk again: the rest then queue
    // behind it in their order.
    for (auto& [request, reply] : waiting) {
        // An answer keeps the time it arrived: that is when the pupil gave it,
        // and what the time limit is held against.
        if (request.Path != "/v1/answer") request.Now = std::max(request.Now, latestNow_);
        Handle(request, std::move(reply));
    }
}

std::vector<TPupilSummary> TClassService::Summary() const {
    std::vector<TPupilSummary> summary;
    // Latest has one entry per question, so a question answered three times counts once. The grade
    // stays empty until there is a result.
    for (const auto& pupil : attempts_)
        summary.push_back({pupil->FirstName, pupil->LastName,
                           static_cast<int>(pupil->Latest.size()),
                           pupil->Result ? (*pupil->Result)["grade"].get<std::string>() : ""});
    return summary;
}

TReply TClassService::Info() const {
    // Asks for no session secret, so a client can show the title and see whether the class is open
    // before it joins.
    return JsonReply({{"version", ProtocolVersion},
                      {"versions", json::array({ProtocolVersion})},
                      {"title", Cp1251ToUtf8(package_.Packet.Title)},
                      {"theme", Cp1251ToUtf8(package_.Packet.Theme)},
                      {"questions", package_.Packet.Questions.Length()},
                      {"open", open_}});
}

TClassService::TPupil& TClassService::Authorize(const TRequest& request) {
    const std::string prefix = "Bearer ";
    if (request.Authorization.rfind(prefix, 0) != 0)
        Refuse(401, "no_secret", "Запрос без ключа сеанса. Войдите в класс заново.");
    // The service holds only hashes of the secrets, so the one sent is hashed before it is
    // compared.
    const std::string hash = SecretHash(request.Authorization.substr(prefix.size()));
    TPupil* found = nullptr;
    // Every hash is compared, so the time says nothing of which one matched.
    for (const auto& pupil : attempts_)
        if (SameHash(pupil->SecretHash, hash)) found = pupil.get();
    if (!found) Refuse(401, "bad_secret", "Ключ сеанса не подходит. Войдите в класс заново.");
    // A request may carry an older time than one already handled, and the max keeps it from moving
    // LastSeen back.
    found->Live.LastSeen = std::max(found->Live.LastSeen, request.Now);
    found->Live.Machine = request.Address;
    return *found;
}

// Admits a pupil in a fixed order: open class, tries left for the address, code, names,
// duplicates, room in the class. Names come after the code, so replies about a taken name go only
// to those who gave the right code.
TReply TClassService::Join(const TRequest& request) {
    const json body = ParseBody(request.Body);
    if (!open_) Refuse(403, "closed", "Класс закрыт для входа. Спросите учителя.");
    if (!guard_.Allowed(request.Address, request.Now))
        Refuse(429, "too_many_codes",
               "Слишком много неверных кодов класса с этого компьютера. Подождите минуту и "
               "введите код, который показывает учитель.");
    const json& code = Field(body, "code");
    const std::string given = code.is_string() ? code.get<std::string>() : std::string();
    if (!SameHash(given, code_)) {
        // Of the refusals in this method only a wrong code counts against the address; a bad name
        // or a full class uses up no try.
        guard_.Failed(request.Address, request.Now);
        Refuse(403, "wrong_code", "Неверный код класса. Проверьте код у учителя.");
    }
    const std::string first = Name(body, "first_name", "Имя");
    const std::string last = Name(body, "last_name", "Фамилия");
    for (const auto& pupil : attempts_) {
        if (pupil->FirstName != first || pupil->LastName != last) continue;
        // One attempt per pupil and class: a classmate who joins under the
        // name of one who has finished must not leave a second result
        // under that name.
        if (pupil->Result)
            Refuse(409, "already_finished",
                   "Ученик с таким именем уже завершил тест в этом классе. Если это не вы, "
                   "впишите имя и фамилию полностью или спросите учителя.");
        // The teacher has allowed a move, so the same name takes up the old attempt and does not
        // start a second one.
        if (pupil->Live.MayContinue) return TakeOver(*pupil, request);
        Refuse(409, "already_joined",
               "Ученик с таким именем уже проходит тест. Если это вы, продолжите на том "
               "компьютере, где начали, или спросите учителя.");
    }
    // Tested after the names, so a pupil moving to another machine gets back in even when the
    // class is full.
    if (static_cast<int>(attempts_.size()) >= MaxAttemptsPerClass)
        Refuse(409, "class_full", "В классе уже наибольшее число учеников. Спросите учителя.");

    auto pupil = std::make_unique<TPupil>();
    // The plain secret leaves in the reply below and is not stored; the pupil's record has its
    // hash alone.
    const std::string secret = NewSecret();
    pupil->SecretHash = SecretHash(secret);
    pupil->Seed = NewSeed();
    pupil->FirstName = first;
    pupil->LastName = last;
    pupil->StartedAt = request.Now;
    pupil->Live.Machine = request.Address;
    pupil->Live.LastSeen = request.Now;
    pupil->Recorder = std::make_unique<results::TAttemptRecorder>(*commit_);
    results::TAttempt attempt;
    attempt.FirstName = first;
    attempt.LastName = last;
    attempt.Machine = request.Address;
    attempt.StartedAt = request.Now;
    pupil->Recorder->Begin(snapshot_, attempt);
    // Checked before the pupil is added, so an attempt the store could not begin does not enter
    // the class. The token is read only after this, from the attempt that Begin made.
    if (!pupil->Recorder->Kept())
        Refuse(503, "store_failed",
               "Служба не может записать результаты. Сообщите учителю: " +
                   pupil->Recorder->LastError());
    pupil->Token = pupil->Recorder->Current().Token;
    // The list holds pointers, so this reference stays good when the vector grows.
    TPupil& added = *attempts_.emplace_back(std::move(pupil));
    // Without the saved hash the pupil could not be recognised after a restart, so a failed save
    // takes the pupil out of the list again and the join fails.
    try {
        SaveSessions();
    } catch (...) {
        attempts_.pop_back();
        throw;
    }
    json reply{{"attempt", added.Token},
               {"secret", secret},
               {"title", Cp1251ToUtf8(package_.Packet.Title)},
               {"questions", QuestionList(added)},
               {"started", clock_.Started()},
               {"time_left_ms", nullptr}};
    if (const auto left = TimeLeftOf(added, request.Now)) reply["time_left_ms"] = *left;
    TReply out = JsonReply(reply);
    out.Log =
        "вход: " + first + " " + last + " (" + request.Address + "), попытка " + Short(added.Token);
    return out;
}

TColumnOrder TClassService::RightOrder(const TPupil& pupil, std::int32_t index) const {
    // The order is not stored but worked out from the seed each time. QuestionList shows the items
    // in it and AnswerThen reads the picks back through it, so both must pass the same index, or a
    // pick would land on another item.
    const TQuestProperties& question = package_.Packet.Questions[index];
    if (!HasRightColumn(question)) return {};
    return MatchingOrder(pupil.Seed, index, MatchingRightItems(question));
}

json TClassService::QuestionList(const TPupil& pupil) const {
    // The list is empty while the clock is stopped, except for a pupil who has finished.
    json list = json::array();
    // Before the teacher's start nobody reads ahead.
    if (!clock_.Started() && !pupil.Result) return list;
    // The number shown to the pupil starts at 1, while the order and the picture ids are derived
    // from the index, which starts at 0.
    for (std::int32_t i = 0; i < package_.Packet.Questions.Length(); ++i)
        list.push_back(QuestionForm(package_.Packet.Questions[i], i + 1, RightOrder(pupil, i),
                                    PictureIds(pupil.Seed, package_.Packet.Questions[i], i)));
    return list;
}

TReply TClassService::Questions(TPupil& pupil, std::int64_t now) const {
    // Lets a client go on after a restart or a move: the count of entries in "answered" is the
    // next seq to send. A finished attempt reports null for the time left, as an untimed one does.
    json answered = json::array();
    for (const results::TAnswer& answer : pupil.Answers)
        answered.push_back({{"seq", answer.Seq}, {"question", answer.QuestionNumber}});
    const auto left = pupil.Result ? std::nullopt : TimeLeftOf(pupil, now);
    return JsonReply({{"attempt", pupil.Token},
                      {"title", Cp1251ToUtf8(package_.Packet.Title)},
                      {"questions", QuestionList(pupil)},
                      {"answered", answered},
                      {"finished", pupil.Result.has_value()},
                      {"started", clock_.Started()},
                      {"time_left_ms", left ? json(*left) : json(nullptr)}});
}

results::TProgress TClassService::ProgressOf(const TPupil& pupil, std::int64_t now) const {
    // Judges the answers so far for the store's running record. Only questions already answered go
    // on the sheet, while Judge puts all of them there. Asked keeps each question once, in the
    // order first answered: answers to questions 3, 1 and 3 give indexes 2, 0.
    results::TProgress progress;
    for (const results::TAnswer& answer : pupil.Answers)
        if (std::find(progress.Asked.begin(), progress.Asked.end(), answer.QuestionNumber - 1) ==
            progress.Asked.end())
            progress.Asked.push_back(answer.QuestionNumber - 1);
    TAnswerSheet sheet;
    std::vector<std::int32_t> order(progress.Asked);
    sheet.Start(order);
    // Places on this sheet follow Asked and not the package, so the index is translated first.
    for (const auto& [index, given] : pupil.Latest) sheet.SetAnswer(sheet.PositionOf(index), given);
    TTestState state;
    // An answer that does not convert must not keep the record from being saved, so the state is
    // used as far as Judge filled it.
    try {
        sheet.Judge(package_.Packet, state);
    } catch (const EConvertError&) {
    }
    progress.RightCount = state.RightCount;
    progress.Score = state.Score.Value();
    progress.WrongAnswers = state.WrongAnswers;
    progress.ElapsedMs = std::max<std::int64_t>(0, now - pupil.StartedAt);
    return progress;
}

TReply TClassService::Answer(TPupil& pupil, const TRequest& request) {
    // With later set to false, AnswerThen either calls reply before it returns or throws, so out
    // is filled by the time it is read.
    std::optional<TReply> out;
    std::function<void(TReply)> reply = [&](TReply given) { out = std::move(given); };
    AnswerThen(pupil, request, false, reply);
    return std::move(*out);
}

void TClassService::AnswerThen(TPupil& pupil, const TRequest& request, bool later,
                               std::function<void(TReply)>& reply) {
    // Everything that can be refused is checked before the pupil changes. Then the answer is added
    // in memory and handed to the recorder, and done either confirms it or takes it back. The two
    // modes differ only in how the store's word arrives: by callback, or read at once through
    // Kept.
    const json body = ParseBody(request.Body);
    // All three refusals carry the same code, and only the text tells why the attempt is over.
    if (pupil.Result) {
        if (pupil.Live.EndedBy == "time")
            Refuse(409, "finished", "Время теста истекло: ответы больше не принимаются.");
        if (pupil.Live.EndedBy == "teacher")
            Refuse(409, "finished", "Учитель завершил вашу попытку: ответы больше не принимаются.");
        Refuse(409, "finished", "Тест уже завершён: ответы больше не принимаются.");
    }
    if (!clock_.Started())
        Refuse(409, "not_started",
               "Тест ещё не начат или остановлен учителем. Подождите, пока учитель его начнёт.");
    const std::int64_t seq = Integer(body, "seq");
    const std::int64_t number = Integer(body, "question");
    const json& answer = Field(body, "answer");
    if (number < 1 || number > package_.Packet.Questions.Length())
        Refuse(400, "bad_question", "Такого вопроса в тесте нет. Обновите список вопросов.");
    const auto index = static_cast<std::int32_t>(number - 1);
    const TQuestProperties& question = package_.Packet.Questions[index];
    const TStudentAnswer given = ReadAnswer(question, answer, RightOrder(pupil, index));
    // Repeats are judged by this stored text, so an answer sent again in differently written JSON
    // still counts as the same.
    const std::string text = StoredAnswerText(given);
    const auto count = static_cast<std::int64_t>(pupil.Answers.size());
    // A client that missed the reply may send the same answer again. With 3 answers held, seq 3 is
    // new, seq 2 with the same question and text is confirmed as repeated, seq 2 with another is a
    // conflict, and 4 or -1 is refused as a gap.
    if (seq >= 0 && seq < count) {
        const results::TAnswer& before = pupil.Answers[static_cast<std::size_t>(seq)];
        if (before.QuestionNumber == number && before.Answer == text)
            return reply(JsonReply({{"accepted", true}, {"seq", seq}, {"repeated", true}}));
        Refuse(409, "seq_conflict",
               "Под этим номером уже принят другой ответ. Обновите список вопросов.");
    }
    if (seq != count)
        Refuse(409, "seq_gap",
               "Ответ пришёл не по порядку: ожидался номер " + std::to_string(count) +
                   ". Отправьте пропущенные ответы.");
    // Counts every answer given to this question, changed ones too, since each is kept as its own
    // record. A resent answer has returned above and is not held to this limit.
    if (std::count_if(pupil.Answers.begin(), pupil.Answers.end(), [&](const auto& a) {
            return a.QuestionNumber == number;
        }) >= MaxAnswersPerQuestion)
        Refuse(409, "too_many_answers",
               "На этот вопрос дано слишком много ответов. Перейдите к другим вопросам или "
               "завершите тест.");

    results::TAnswer record;
    record.Seq = static_cast<std::int32_t>(seq);
    record.QuestionNumber = static_cast<std::int32_t>(number);
    record.Answer = text;
    // An answer that does not convert is recorded all the same and counts as wrong.
    try {
        record.Right = CheckAnswer(question, given, false);
    } catch (const EConvertError&) {
        record.Right = false;
    }
    // The pupil's clock says when it was given, as long as that lies within
    // the attempt; a clock that is off gives way to the service's.
    const auto givenAt = body.find("given_at");
    // With StartedAt 1000 and Now 5000, a given_at of 4000 is taken, while 900 or 6000 leaves
    // 5000.
    record.AnsweredAt = request.Now;
    if (givenAt != body.end() && givenAt->is_number_integer()) {
        const auto at = givenAt->get<std::int64_t>();
        if (at >= pupil.StartedAt && at <= request.Now) record.AnsweredAt = at;
    }
    // The old map is copied because the new answer may overwrite an earlier one to the same
    // question, which a failed write has to bring back.
    auto before = pupil.Latest;
    pupil.Answers.push_back(record);
    pupil.Latest[index] = given;
    // It may run after this call has returned, so it owns the request, the old map and the reply.
    // The pupil is held by reference and so must outlive the write.
    auto done = [this, &pupil, request, seq, later, before = std::move(before),
                 reply = std::move(reply)](bool kept) mutable {
        if (kept) {
            reply(JsonReply({{"accepted", true}, {"seq", seq}}));
        } else {
            // Only one answer of a pupil is on its way at a time.
            pupil.Answers.pop_back();
            pupil.Latest = std::move(before);
            reply(RefusalReply(TServiceError(503, "store_failed",
                                             "Ответ не записан: служба не может записать "
                                             "результаты. Сообщите учителю."),
                               request));
        }
        // Comes after the reply, so the sender of the answer hears before the requests that waited
        // behind it.
        if (later) Replied(pupil);
    };
    // Taken after the push, so the progress stored with the answer already includes it.
    const results::TProgress progress = ProgressOf(pupil, request.Now);
    if (later) {
        // Raised before the hand-over: Replied lowers it, and a callback that ran first would
        // otherwise leave it raised and the pupil's requests waiting.
        pupil.Pending = true;
        pupil.Recorder->AnswerThen(record, progress, request.Now, std::move(done));
    } else {
        pupil.Recorder->Answer(record, progress, request.Now);
        done(pupil.Recorder->Kept());
    }
}

json TClassService::Judge(TPupil& pupil) const {
    // Every question of the package goes on the sheet, so an unanswered one weighs on the grade:
    // 15 right of 20 is graded as 15 of 20 even if only 16 were answered. The order runs from 0 to
    // n - 1, so a place on the sheet equals the package index.
    const std::int32_t n = package_.Packet.Questions.Length();
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    TAnswerSheet sheet;
    sheet.Start(order);
    for (const auto& [index, given] : pupil.Latest) sheet.SetAnswer(index, given);
    TTestState state;
    sheet.Judge(package_.Packet, state);
    json result{{"right", state.RightCount},
                {"questions", n},
                {"score", state.Score.Value()},
                {"grade", GradeFor(state.RightCount, n, FinishThresholds)}};
    // The review carries the right answers, so it is added only when the option asks for it. An
    // unanswered question still gets its line, with an empty text for what was given.
    if (options_.ShowRightAnswers) {
        json review = json::array();
        for (std::int32_t i = 0; i < n; ++i) {
            const TQuestProperties& question = package_.Packet.Questions[i];
            const auto given = pupil.Latest.find(i);
            review.push_back(
                {{"question", i + 1},
                 {"given", given == pupil.Latest.end()
                               ? std::string()
                               : Cp1251ToUtf8(GivenAnswerText(question, given->second))},
                 {"right_answer", Cp1251ToUtf8(RightAnswerText(question))}});
        }
        result["review"] = std::move(review);
    }
    return result;
}

TReply TClassService::Finish(TPupil& pupil, std::int64_t now) {
    // A second finish closes nothing again and replies with the first result. Close has to set
    // pupil.Result, which is read on the next line.
    if (!pupil.Result) Close(pupil, results::TAttemptState::Finished, "finish", now);
    TReply reply = JsonReply(*pupil.Result);
    reply.Log = "завершён: " + pupil.FirstName + " " + pupil.LastName + ", оценка " +
                (*pupil.Result)["grade"].get<std::string>() + ", попытка " + Short(pupil.Token);
    return reply;
}

TReply TClassService::Picture(const TPupil& pupil, const std::string& id) const {
    // Only the attempt's own ids: a file name, or another pupil's id, finds
    // nothing, so asking by name tells no more than a wrong guess.
    for (std::int32_t i = 0; i < package_.Packet.Questions.Length(); ++i) {
        const TQuestProperties& question = package_.Packet.Questions[i];
        // The ids are worked out anew from the seed, with one for each place in Answers, so ids[k]
        // leads to the file named in Answers[k].
        const std::vector<std::string> ids = PictureIds(pupil.Seed, question, i);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            if (ids[k] != id || question.Answers[static_cast<std::int32_t>(k)].empty()) continue;
            const std::string name = BareFileName(question.Answers[static_cast<std::int32_t>(k)]);
            const TSealedPicture* picture = package_.Contents.FindPicture(name);
            // Leaves only this question's loop: the search goes on with the next question and ends
            // in the 404 if none matches.
            if (!picture) break;
            TReply reply;
            reply.ContentType = PictureType(name);
            reply.Body = picture->Bytes;
            return reply;
        }
    }
    Refuse(404, "no_picture", "Такой картинки в тесте нет. Обновите страницу и попробуйте снова.");
}

}  // namespace kvelta::service
