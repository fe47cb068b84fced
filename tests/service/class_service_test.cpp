// The class service's rules without a socket: the hand-out carries no key,
// answers are checked and recorded once, refusals change nothing, limits
// hold, and a service started again takes its attempts up from the store.

#include "service/class_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "model/question_kind.h"
#include "platform/cp1251.h"
#include "platform/file_ops.h"
#include "results/attempt_recorder.h"
#include "results/database.h"
#include "service/code_guard.h"
#include "service/question_form.h"
#include "service/service_limits.h"
#include "service/session_secret.h"
#include "service_fixture.h"

namespace kvelta::service {
namespace {

using nlohmann::json;

TEST_F(ClassServiceTest, WholeTestIsGradedByTheServiceAndRecordedOnce) {
    const json joined = Join("Пётр", "Иванов");
    const std::string secret = joined["secret"];
    ASSERT_EQ(joined["questions"].size(), 8u);
    const auto answers = RightAnswers(joined["questions"]);
    int seq = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Question 8 wrong on purpose: 7 of 8 right, weights 1+1+1+2+2+1+0.5.
        const json answer = i == 7 ? json(1) : answers[i];
        // The pupil's clock is taken within the attempt; one far ahead is not.
        const json body{{"seq", seq++},
                        {"question", i + 1},
                        {"answer", answer},
                        {"given_at", i == 7 ? T0 + 999'000'000 : T0 + 3000}};
        const TReply reply = Call("POST", "/v1/answer", body, secret, "10.0.0.5", T0 + 5000);
        ASSERT_EQ(reply.Status, 200) << reply.Body;
        // The same answer sent again (a lost reply) is acknowledged, not doubled.
        EXPECT_EQ(json::parse(Call("POST", "/v1/answer", body, secret).Body)["repeated"], true);
    }
    const json result = json::parse(Call("POST", "/v1/finish", json(), secret).Body);
    EXPECT_EQ(result["right"], 7);
    EXPECT_DOUBLE_EQ(result["score"].get<double>(), 8.5);
    EXPECT_EQ(result["grade"], "5");
    EXPECT_FALSE(result.contains("review"));

    results::TResultsStore store(results::OpenSqlite((dir_ / "results.sqlite").string()));
    const auto attempts = store.Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].State, results::TAttemptState::Finished);
    EXPECT_EQ(attempts[0].Grade, "5");
    EXPECT_EQ(attempts[0].FirstName, "Пётр");
    EXPECT_EQ(attempts[0].Machine, "10.0.0.5");
    const auto stored = store.Answers(attempts[0].Token);
    ASSERT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored[3].Answer, "b\nd\na\nc");  // the package's letters, whatever was shown
    EXPECT_TRUE(stored[3].Right);
    EXPECT_FALSE(stored[7].Right);
    EXPECT_EQ(stored[0].AnsweredAt, T0 + 3000);
    EXPECT_EQ(stored[7].AnsweredAt, T0 + 5000);

    // After the finish: nothing more is taken, the result is the same.
    EXPECT_EQ(
        Error(Call("POST", "/v1/answer", {{"seq", 8}, {"question", 8}, {"answer", 3}}, secret)),
        "finished");
    EXPECT_EQ(json::parse(Call("POST", "/v1/finish", json(), secret).Body), result);
}

TEST_F(ClassServiceTest, NothingHandedOutCarriesTheKey) {
    TReply joinReply;
    const json joined = Join("Анна", "Петрова", &joinReply);
    const std::string secret = joined["secret"];
    std::string everything = joinReply.Body + Call("GET", "/v1/info").Body +
                             Call("GET", "/v1/questions", json(), secret).Body;
    for (const char* key :
         {"Эльбрус", "Берингов", "b;d;a;c", "2,3,4,1", "right_answer", "RightAnswer"})
        EXPECT_EQ(everything.find(key), std::string::npos) << key;
    // Without a key in the package, every question still tells what to show.
    const json& q = joined["questions"];
    EXPECT_EQ(q[0]["options"].size(), 4u);
    EXPECT_EQ(q[1]["options"].size(), 2u);
    EXPECT_EQ(q[3]["left"].size(), 4u);
    EXPECT_EQ(q[4]["elements"].size(), 4u);
}

TEST_F(ClassServiceTest, NoReplyBeforeTheFinishNamesAPictureFile) {
    // Every picture file the package's questions name, with and without its
    // extension: "flag_russia" alone tells the answer.
    std::vector<std::string> names;
    const TServicePackage package =
        LoadServicePackage(std::filesystem::path(KVELTA_EXAMPLES) / "geography.tst", std::nullopt);
    for (std::int32_t i = 0; i < package.Packet.Questions.Length(); ++i) {
        const TQuestProperties& question = package.Packet.Questions[i];
        if (!HoldsPictures(question)) continue;
        for (std::int32_t k = 0; k < PictureSlotCount; ++k) {
            if (question.Answers[k].empty()) continue;
            const std::string bare = Cp1251LowerCase(BareFileName(question.Answers[k]));
            names.push_back(bare);
            names.push_back(bare.substr(0, bare.rfind('.')));
        }
    }
    ASSERT_GE(names.size(), 4u);

    TReply joinReply;
    const json joined = Join("Анна", "Петрова", &joinReply);
    const std::string secret = joined["secret"];
    const json other = Join("Пётр", "Иванов");
    std::string everything = joinReply.Body + Call("GET", "/v1/info").Body +
                             Call("GET", "/v1/questions", json(), secret).Body;
    const auto answers = RightAnswers(joined["questions"]);
    for (std::size_t i = 0; i < answers.size(); ++i)
        everything += Call("POST", "/v1/answer",
                           {{"seq", i}, {"question", i + 1}, {"answer", answers[i]}}, secret)
                          .Body;

    // Each picture by its id, the bytes of the file the slot names.
    const json& options = joined["questions"][1]["options"];
    ASSERT_EQ(options.size(), 2u);
    std::vector<std::string> ids;
    for (const json& option : options) {
        const std::string id = option["picture"];
        ids.push_back(id);
        const TReply picture = Call("GET", "/v1/pictures/" + id, json(), secret);
        ASSERT_EQ(picture.Status, 200) << picture.Body;
        const std::string file = option["number"] == 1 ? "flag_france.bmp" : "flag_russia.bmp";
        std::ifstream in(std::filesystem::path(KVELTA_EXAMPLES) / file, std::ios::binary);
        EXPECT_EQ(picture.Body, std::string(std::istreambuf_iterator<char>(in), {})) << file;
        everything += picture.ContentType + picture.Log;
    }
    everything += Call("GET", "/v1/pictures/flag_russia.bmp", json(), secret).Body;
    for (const std::string& name : names)
        EXPECT_EQ(Cp1251LowerCase(everything).find(name), std::string::npos) << name;

    struct TCase {
        const char* what;
        std::string path, secret;
    };
    const TCase refused[] = {
        {"by its file name", "/v1/pictures/flag_russia.bmp", secret},
        {"by its name in capitals", "/v1/pictures/FLAG_RUSSIA.BMP", secret},
        {"by another attempt's id", "/v1/pictures/" + ids[0], other["secret"]},
        {"by an id of no attempt's", "/v1/pictures/" + PictureId(NewSeed(), 1, 1), secret},
    };
    for (const TCase& c : refused)
        EXPECT_EQ(Error(Call("GET", c.path, json(), c.secret)), "no_picture") << c.what;

    // Ids are the attempt's own and tell nothing of which picture is which:
    // another pupil's differ, the two options' differ.
    const json& theirs = other["questions"][1]["options"];
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(theirs[0]["picture"], ids[0]);
    EXPECT_NE(theirs[1]["picture"], ids[1]);

    // A service started again hands out the same ids, so a page kept open goes on.
    Start();
    const json again = json::parse(Call("GET", "/v1/questions", json(), secret).Body);
    EXPECT_EQ(again["questions"][1]["options"], options);
    EXPECT_EQ(Call("GET", "/v1/pictures/" + ids[1], json(), secret).Status, 200);
}

TEST(MatchingOrder, IsAPermutationOfItsOwnPerSeedAndStable) {
    int moved = 0;
    for (int s = 0; s < 20; ++s) {
        const std::string seed = NewSeed();
        const TColumnOrder order = MatchingOrder(seed, 3, 4);
        EXPECT_EQ(order, MatchingOrder(seed, 3, 4));
        TColumnOrder sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (TColumnOrder{0, 1, 2, 3}));
        if (order != TColumnOrder{0, 1, 2, 3}) ++moved;
    }
    // 1 in 24 stays in the package's order; twenty seeds all doing so is no shuffle.
    EXPECT_GT(moved, 10);
}

TEST_F(ClassServiceTest, ReviewCarriesTheKeyOnlyWhenAskedFor) {
    TServiceOptions options;
    options.ShowRightAnswers = true;
    Start(options);
    const std::string secret = Join("Анна", "Петрова")["secret"];
    const json result = json::parse(Call("POST", "/v1/finish", json(), secret).Body);
    ASSERT_EQ(result["review"].size(), 8u);
    EXPECT_EQ(result["review"][2]["right_answer"], "Эльбрус");
    EXPECT_EQ(result["grade"], "2");
}

TEST_F(ClassServiceTest, RefusedRequestsChangeNothing) {
    const json joined = Join("Пётр", "Иванов");
    const std::string secret = joined["secret"];
    const std::string other = Join("Анна", "Петрова")["secret"];
    ASSERT_EQ(
        Call("POST", "/v1/answer", {{"seq", 0}, {"question", 1}, {"answer", 3}}, other).Status,
        200);
    const std::string sessions = [&] {
        std::ifstream in(dir_ / "sessions.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    struct TCase {
        const char* what;
        std::string method, path, body, auth;
        int status;
        const char* error;
    };
    const std::string big(MaxRequestBytes + 1, ' ');
    const std::string longText(MaxAnswerBytes + 1, 'a');
    const TCase cases[] = {
        {"no secret", "GET", "/v1/questions", "", "", 401, "no_secret"},
        {"wrong secret", "GET", "/v1/questions", "", "Bearer " + std::string(64, '0'), 401,
         "bad_secret"},
        {"secret not bearer", "GET", "/v1/questions", "", secret, 401, "no_secret"},
        {"malformed json", "POST", "/v1/answer", "{\"seq\":", "Bearer " + secret, 400, "bad_json"},
        {"json not object", "POST", "/v1/answer", "[1]", "Bearer " + secret, 400, "bad_json"},
        {"oversized", "POST", "/v1/answer", big, "Bearer " + secret, 413, "too_large"},
        {"missing answer", "POST", "/v1/answer", R"({"seq":0,"question":1})", "Bearer " + secret,
         400, "missing_field"},
        {"seq as text", "POST", "/v1/answer", R"({"seq":"0","question":1,"answer":3})",
         "Bearer " + secret, 400, "bad_field"},
        {"no such question", "POST", "/v1/answer", R"({"seq":0,"question":9,"answer":3})",
         "Bearer " + secret, 400, "bad_question"},
        {"no such option", "POST", "/v1/answer", R"({"seq":0,"question":1,"answer":5})",
         "Bearer " + secret, 400, "bad_answer"},
        {"empty picture slot", "POST", "/v1/answer", R"({"seq":0,"question":2,"answer":3})",
         "Bearer " + secret, 400, "bad_answer"},
        {"text for a choice", "POST", "/v1/answer", R"({"seq":0,"question":1,"answer":"3"})",
         "Bearer " + secret, 400, "bad_answer"},
        {"matching rows missing", "POST", "/v1/answer",
         R"({"seq":0,"question":4,"answer":["a","b"]})", "Bearer " + secret, 400, "bad_answer"},
        {"answer too long", "POST", "/v1/answer",
         json{{"seq", 0}, {"question", 3}, {"answer", longText}}.dump(), "Bearer " + secret, 400,
         "bad_answer"},
        {"not in Windows-1251", "POST", "/v1/answer",
         json{{"seq", 0}, {"question", 3}, {"answer", "日本"}}.dump(), "Bearer " + secret, 400,
         "bad_answer"},
        {"seq ahead", "POST", "/v1/answer", R"({"seq":3,"question":1,"answer":3})",
         "Bearer " + secret, 409, "seq_gap"},
        {"wrong method", "GET", "/v1/answer", "", "Bearer " + secret, 405, "bad_method"},
        {"unknown path", "GET", "/v1/nothing", "", "", 404, "not_found"},
        {"another version", "GET", "/v2/info", "", "", 400, "unsupported_version"},
        {"picture without secret", "GET",
         "/v1/pictures/" + joined["questions"][1]["options"][0]["picture"].get<std::string>(), "",
         "", 401, "no_secret"},
        {"picture not in package", "GET", "/v1/pictures/..%2Fresults.sqlite", "",
         "Bearer " + secret, 404, "no_picture"},
    };
    for (const TCase& c : cases) {
        const TReply reply =
            service_->Handle(TRequest{c.method, c.path, c.auth, c.body, "10.0.0.5", T0 + 2000});
        EXPECT_EQ(reply.Status, c.status) << c.what << ": " << reply.Body;
        const json body = json::parse(reply.Body);
        EXPECT_EQ(body.value("error", ""), c.error) << c.what;
        EXPECT_FALSE(body.value("message", "").empty()) << c.what;
        EXPECT_EQ(reply.Log.find(secret), std::string::npos) << c.what;
    }
    // A different answer under a sequence number already taken.
    EXPECT_EQ(
        Error(Call("POST", "/v1/answer", {{"seq", 0}, {"question", 1}, {"answer", 2}}, other)),
        "seq_conflict");

    const json questions = json::parse(Call("GET", "/v1/questions", json(), secret).Body);
    EXPECT_TRUE(questions["answered"].empty());
    std::ifstream in(dir_ / "sessions.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), sessions);
    results::TResultsStore store(results::OpenSqlite((dir_ / "results.sqlite").string()));
    EXPECT_EQ(store.Answers(joined["attempt"]).size(), 0u);
    // Each secret is its own attempt's only.
    EXPECT_EQ(json::parse(Call("GET", "/v1/questions", json(), other).Body)["answered"].size(), 1u);
}

TEST_F(ClassServiceTest, JoinIsRefusedWithReasons) {
    auto join = [&](const json& body, const std::string& address = "10.0.0.7") {
        return Call("POST", "/v1/join", body, "", address);
    };
    const std::string code = service_->Code();
    EXPECT_EQ(code.size(), static_cast<std::size_t>(ClassCodeDigits));
    struct TCase {
        json body;
        const char* error;
    };
    const std::string longName(MaxNameBytes + 1, 'x');
    const TCase cases[] = {
        {{{"code", code}, {"first_name", ""}, {"last_name", "Иванов"}}, "bad_name"},
        {{{"code", code}, {"first_name", "   "}, {"last_name", "Иванов"}}, "bad_name"},
        {{{"code", code}, {"first_name", longName}, {"last_name", "Иванов"}}, "bad_name"},
        {{{"code", code}, {"first_name", "Пётр\n"}, {"last_name", "Иванов"}}, "bad_name"},
        {{{"code", code}, {"first_name", "李"}, {"last_name", "Иванов"}}, "bad_name"},
        {{{"code", code}, {"first_name", 5}, {"last_name", "Иванов"}}, "bad_name"},
        {{{"code", code}, {"last_name", "Иванов"}}, "missing_field"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Error(join(c.body)), c.error) << c.body.dump();
    ASSERT_EQ(join({{"code", code}, {"first_name", "Пётр"}, {"last_name", "Иванов"}}).Status, 200);
    EXPECT_EQ(Error(join({{"code", code}, {"first_name", "Пётр"}, {"last_name", "Иванов"}})),
              "already_joined");
    service_->SetOpen(false);
    EXPECT_EQ(Error(join({{"code", code}, {"first_name", "Анна"}, {"last_name", "Ким"}})),
              "closed");
    EXPECT_EQ(service_->AttemptCount(), 1);
}

TEST_F(ClassServiceTest, WrongCodesAreRateLimitedPerAddress) {
    const std::string code = service_->Code();
    const std::string wrong = code == "000000" ? "111111" : "000000";
    auto join = [&](const std::string& c, const std::string& address, std::int64_t now) {
        return Call("POST", "/v1/join",
                    {{"code", c}, {"first_name", "Пётр"}, {"last_name", "Иванов"}}, "", address,
                    now);
    };
    for (int i = 0; i < MaxCodeFailures; ++i)
        EXPECT_EQ(Error(join(wrong, "10.0.0.9", T0 + i)), "wrong_code");
    // Now even the right code is refused from there, but not from elsewhere.
    EXPECT_EQ(Error(join(code, "10.0.0.9", T0 + 100)), "too_many_codes");
    EXPECT_EQ(service_->AttemptCount(), 0);
    EXPECT_EQ(join(code, "10.0.0.10", T0 + 100).Status, 200);
    // Once the window has passed, the address may try again.
    EXPECT_EQ(join(code, "10.0.0.9", T0 + CodeFailureWindowMs + 10).Status, 409);  // same names
}

TEST_F(ClassServiceTest, ClassHoldsAtMostItsLimitOfAttempts) {
    for (int i = 0; i < MaxAttemptsPerClass; ++i)
        ASSERT_EQ(Call("POST", "/v1/join",
                       {{"code", service_->Code()},
                        {"first_name", "Ученик"},
                        {"last_name", "Номер" + std::to_string(i)}})
                      .Status,
                  200);
    EXPECT_EQ(
        Error(Call("POST", "/v1/join",
                   {{"code", service_->Code()}, {"first_name", "Ещё"}, {"last_name", "Один"}})),
        "class_full");
}

TEST_F(ClassServiceTest, RestartedServiceContinuesRunningAttempts) {
    const json joined = Join("Пётр", "Иванов");
    const std::string secret = joined["secret"];
    const std::string finished = Join("Анна", "Петрова")["secret"];
    const auto answers = RightAnswers(joined["questions"]);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Call("POST", "/v1/answer",
                       {{"seq", i}, {"question", i + 1}, {"answer", answers[i]}}, secret)
                      .Status,
                  200);
    Call("POST", "/v1/finish", json(), finished);
    const std::string code = service_->Code();
    const auto before = service_->Summary();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].LastName, "Иванов");
    EXPECT_EQ(before[0].Answered, 4);
    EXPECT_EQ(before[0].Grade, "");
    EXPECT_EQ(before[1].Grade, "2");

    Start();
    EXPECT_EQ(service_->Summary().size(), 2u);
    EXPECT_EQ(service_->Summary()[0].Answered, 4);
    EXPECT_EQ(service_->ResumedCount(), 1);
    EXPECT_EQ(service_->Code(), code);
    // The same secret goes on, the matching column keeps its order, and a
    // re-sent answer is still known.
    const json again = json::parse(Call("GET", "/v1/questions", json(), secret).Body);
    EXPECT_EQ(again["answered"].size(), 4u);
    EXPECT_EQ(again["questions"][3]["right"], joined["questions"][3]["right"]);
    EXPECT_EQ(json::parse(Call("POST", "/v1/answer",
                               {{"seq", 3}, {"question", 4}, {"answer", answers[3]}}, secret)
                              .Body)["repeated"],
              true);
    for (int i = 4; i < 8; ++i)
        ASSERT_EQ(Call("POST", "/v1/answer",
                       {{"seq", i}, {"question", i + 1}, {"answer", answers[i]}}, secret)
                      .Status,
                  200);
    EXPECT_EQ(json::parse(Call("POST", "/v1/finish", json(), secret).Body)["right"], 8);
    EXPECT_EQ(json::parse(Call("POST", "/v1/finish", json(), finished).Body)["grade"], "2");

    results::TResultsStore store(results::OpenSqlite((dir_ / "results.sqlite").string()));
    const auto attempt = store.Attempt(joined["attempt"]);
    ASSERT_TRUE(attempt);
    EXPECT_EQ(attempt->Resumed, 1);
    EXPECT_EQ(attempt->State, results::TAttemptState::Finished);
    EXPECT_EQ(store.Answers(attempt->Token).size(), 8u);
}

TEST_F(ClassServiceTest, NamedStoreFileTakesTheFolderStoresPlace) {
    // The teacher's application names its own file, so that its statistics
    // see the class; a restart must find the running attempts there too.
    const auto app = dir_ / "app";
    std::filesystem::create_directories(app);
    TServiceOptions options;
    options.StoreLocation = (app / "results.sqlite").string();
    Start(options);
    const json joined = Join("Пётр", "Иванов");
    const std::string secret = joined["secret"];
    ASSERT_EQ(
        Call("POST", "/v1/answer", {{"seq", 0}, {"question", 1}, {"answer", 3}}, secret).Status,
        200);
    Start(options);
    EXPECT_EQ(service_->ResumedCount(), 1);
    EXPECT_EQ(json::parse(Call("POST", "/v1/finish", json(), secret).Body)["right"], 1);

    EXPECT_FALSE(std::filesystem::exists(dir_ / "results.sqlite"));
    results::TResultsStore store(results::OpenSqlite(options.StoreLocation));
    const auto attempt = store.Attempt(joined["attempt"]);
    ASSERT_TRUE(attempt);
    EXPECT_EQ(attempt->State, results::TAttemptState::Finished);
    EXPECT_EQ(store.Answers(attempt->Token).size(), 1u);
}

TEST_F(ClassServiceTest, OneQuestionTakesAtMostItsLimitOfAnswers) {
    const std::string secret = Join("Пётр", "Иванов")["secret"];
    for (int i = 0; i < MaxAnswersPerQuestion; ++i)
        ASSERT_EQ(
            Call("POST", "/v1/answer",
                 {{"seq", i}, {"question", 3}, {"answer", "слово " + std::to_string(i)}}, secret)
                .Status,
            200);
    const json beyond{{"seq", MaxAnswersPerQuestion}, {"question", 3}, {"answer", "ещё"}};
    EXPECT_EQ(Error(Call("POST", "/v1/answer", beyond, secret)), "too_many_answers");
    // Other questions are still answered.
    EXPECT_EQ(Call("POST", "/v1/answer",
                   {{"seq", MaxAnswersPerQuestion}, {"question", 1}, {"answer", 3}}, secret)
                  .Status,
              200);
}

TEST(LoadServicePackage, OpensASealedPackageWithItsPasswordOnly) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kvelta-service-sealed-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto plain = std::filesystem::path(KVELTA_EXAMPLES) / "geography.tst";
    const auto sealed = dir / "geography.tstx";
    SealPackageFile(plain, sealed, "пароль", MinimalSealCost());
    const TServicePackage opened = LoadServicePackage(sealed, std::string("пароль"));
    const TServicePackage original = LoadServicePackage(plain, std::nullopt);
    EXPECT_EQ(opened.Packet, original.Packet);
    EXPECT_EQ(opened.Contents.PackageBytes, original.Contents.PackageBytes);
    ASSERT_NE(opened.Contents.FindPicture("flag_russia.bmp"), nullptr);
    EXPECT_THROW(LoadServicePackage(sealed, std::nullopt), EKveltaError);
    EXPECT_THROW(LoadServicePackage(sealed, std::string("не тот")), EWrongSealPassword);
    std::filesystem::remove_all(dir);
}

TEST(SessionSecret, IsRandomLongAndKeptOnlyAsAHash) {
    const std::string a = NewSecret(), b = NewSecret();
    EXPECT_EQ(a.size(), 2 * SecretBytes);
    EXPECT_GE(SecretBytes * 8, 128u);
    EXPECT_NE(a, b);
    EXPECT_NE(SecretHash(a), a);
    EXPECT_TRUE(SameHash(SecretHash(a), SecretHash(a)));
    EXPECT_FALSE(SameHash(SecretHash(a), SecretHash(b)));
    EXPECT_FALSE(SameHash("", ""));
}

}  // namespace
}  // namespace kvelta::service
