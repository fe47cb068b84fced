// Teachers' own accounts on a school server: the accounts file, the login
// that gives a session, its limits and its end, all through the core.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/errors.h"
#include "platform/file_ops.h"
#include "service/class_service.h"
#include "service/service_limits.h"
#include "service/teacher_accounts.h"
#include "service_fixture.h"

namespace kvelta::service {
namespace {

const std::string WindowToken = std::string(64, 'c');
const std::string Password = "мел и доска 7";

TEST(TeacherAccounts, KeepsNamesAndHashesInAFileOfItsOwn) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kvelta-teachers-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / TeachersFileName;
    TTeacherAccounts accounts(file);
    EXPECT_FALSE(accounts.Any());
    accounts.Add("ivanova", Password, 1);
    accounts.Add("Петрова_М.В", "другой пароль", 2);
    EXPECT_EQ(accounts.Names(), (std::vector<std::string>{"ivanova", "Петрова_М.В"}));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string saved = ReadWholeFile(file);
    EXPECT_EQ(saved.find(Password), std::string::npos);
    EXPECT_NE(saved.find("$argon2id$"), std::string::npos);

    EXPECT_TRUE(accounts.Verify("ivanova", Password));
    EXPECT_FALSE(accounts.Verify("ivanova", "другой пароль"));
    EXPECT_FALSE(accounts.Verify("nobody", Password));

    // Refused additions write nothing.
    struct {
        const char* name;
        std::string password;
    } refused[] = {
        {"ivanova", "новый пароль 123"},   // taken
        {"", Password},                    // empty
        {"a b", Password},                 // a space
        {"a/b", Password},                 // a path
        {"учитель\n", Password},           // a control sign
        {"日本", Password},                // not in Windows-1251
        {"short", "1234567"},              // too short a password
        {"long", std::string(2000, 'x')},  // too long a password
    };
    for (const auto& c : refused) {
        EXPECT_THROW(accounts.Add(c.name, c.password, 3), EKveltaError) << c.name;
        EXPECT_EQ(ReadWholeFile(file), saved) << c.name;
    }
    EXPECT_THROW(accounts.Add(std::string(MaxTeacherNameBytes + 1, 'a'), Password, 3),
                 EKveltaError);

    EXPECT_TRUE(accounts.Remove("ivanova"));
    EXPECT_FALSE(accounts.Remove("ivanova"));
    EXPECT_EQ(accounts.Names(), std::vector<std::string>{"Петрова_М.В"});
    EXPECT_FALSE(accounts.Verify("ivanova", Password));

    WriteFileAtomically(file, "{not json");
    EXPECT_THROW(accounts.Names(), EKveltaError);
    std::filesystem::remove_all(dir);
}

class TeacherLoginTest : public ClassServiceTest {
protected:
    void SetUp() override {
        ClassServiceTest::SetUp();
        TTeacherAccounts(dir_ / TeachersFileName).Add("ivanova", Password, T0);
        TServiceOptions options;
        options.TeacherToken = WindowToken;
        Start(options);
    }
    TReply Login(const std::string& name, const std::string& password,
                 const std::string& address = "10.0.0.9", std::int64_t now = T0 + 1000) {
        return Call("POST", "/v1/teacher/login", {{"name", name}, {"password", password}}, "",
                    address, now);
    }
    TReply Table(const std::string& token, std::int64_t now = T0 + 2000) {
        return Call("GET", "/v1/teacher/class", json(), token, "10.0.0.9", now);
    }
};

TEST_F(TeacherLoginTest, ASessionActsBesideTheWindowsTokenUntilLogoutOrItsEnd) {
    const TReply in = Login("ivanova", Password);
    ASSERT_EQ(in.Status, 200) << in.Body;
    const json reply = json::parse(in.Body);
    const std::string session = reply["session"];
    EXPECT_EQ(session.size(), 64u);
    EXPECT_EQ(reply["expires_at"], T0 + 1000 + TeacherSessionMs);
    EXPECT_EQ(in.Log, "вход учителя: ivanova (10.0.0.9)");

    EXPECT_EQ(Table(session).Status, 200);
    EXPECT_EQ(Table(WindowToken).Status, 200);
    const TReply closed = Call("POST", "/v1/teacher/close", json(), session);
    EXPECT_EQ(closed.Status, 200);
    EXPECT_EQ(closed.Log, "учитель закрыл вход (учитель ivanova)");
    EXPECT_FALSE(service_->IsOpen());
    // A pupil's secret is no teacher's session, nor is a session a pupil's.
    service_->SetOpen(true);
    EXPECT_EQ(Error(Table(Join("Анна", "Ким")["secret"])), "bad_teacher_token");
    EXPECT_EQ(Error(Call("GET", "/v1/questions", json(), session)), "bad_secret");

    // Two sessions of one account are two: logging out of one keeps the other.
    const std::string second = json::parse(Login("ivanova", Password).Body)["session"];
    const TReply out = Call("POST", "/v1/teacher/logout", json(), session);
    EXPECT_EQ(out.Status, 200);
    EXPECT_EQ(Error(Table(session)), "bad_teacher_token");
    EXPECT_EQ(Table(second).Status, 200);
    EXPECT_EQ(Error(Call("POST", "/v1/teacher/logout", json(), WindowToken)), "not_a_session");

    const std::int64_t end = T0 + 1000 + TeacherSessionMs;
    EXPECT_EQ(Table(second, end - 1).Status, 200);
    EXPECT_EQ(Error(Table(second, end)), "teacher_session_expired");
    EXPECT_EQ(Error(Table(second, end + 1)), "bad_teacher_token");  // told once, then forgotten
    EXPECT_EQ(Table(WindowToken, end + 1).Status, 200);
}

TEST_F(TeacherLoginTest, ARemovedAccountOrANewPasswordEndsItsSessions) {
    const std::string session = json::parse(Login("ivanova", Password).Body)["session"];
    TTeacherAccounts accounts(dir_ / TeachersFileName);
    accounts.Remove("ivanova");
    accounts.Add("ivanova", "новый пароль 42", T0);
    EXPECT_EQ(Error(Table(session)), "teacher_session_expired");
    EXPECT_EQ(Error(Login("ivanova", Password)), "bad_login");
    EXPECT_EQ(Login("ivanova", "новый пароль 42").Status, 200);
}

TEST_F(TeacherLoginTest, EveryFailedLoginReadsTheSameAndLogsNoSecret) {
    const TReply wrong = Login("ivanova", "не тот пароль");
    const TReply unknown = Login("nobody", Password);
    const TReply oversized = Login("ivanova", std::string(MaxTeacherPasswordBytes * 4, 'x'));
    for (const TReply* r : {&wrong, &unknown, &oversized}) {
        EXPECT_EQ(r->Status, 401);
        EXPECT_EQ(r->Body, wrong.Body);
        EXPECT_EQ(r->Log.find(Password), std::string::npos);
        EXPECT_EQ(r->Log.find("не тот"), std::string::npos);
    }
    EXPECT_NE(json::parse(wrong.Body)["message"].get<std::string>().find("Неверное имя или пароль"),
              std::string::npos);
    // A name that is no account (perhaps a password typed in the wrong
    // field) is not written to the log.
    EXPECT_EQ(wrong.Log, "отказ входа учителя: ivanova (10.0.0.9)");
    EXPECT_EQ(unknown.Log, "отказ входа учителя (10.0.0.9)");

    struct {
        json body;
        int status;
        const char* error;
    } malformed[] = {
        {{{"name", "ivanova"}}, 400, "missing_field"},
        {{{"name", 5}, {"password", Password}}, 400, "bad_field"},
        {{{"name", "ivanova"}, {"password", json::array()}}, 400, "bad_field"},
    };
    for (const auto& c : malformed) {
        const TReply r = Call("POST", "/v1/teacher/login", c.body);
        EXPECT_EQ(r.Status, c.status) << c.body;
        EXPECT_EQ(Error(r), c.error) << c.body;
    }
    EXPECT_EQ(Error(Call("GET", "/v1/teacher/login")), "bad_method");
}

TEST_F(TeacherLoginTest, FailuresAreLimitedPerAddressAndPerAccount) {
    // One address guessing: its logins are refused unhashed, the right
    // password included, while another address still logs in.
    for (int i = 0; i < MaxLoginFailures; ++i)
        EXPECT_EQ(Error(Login("nobody" + std::to_string(i), "x", "10.0.0.66")), "bad_login");
    EXPECT_EQ(Error(Login("ivanova", Password, "10.0.0.66")), "too_many_logins");
    EXPECT_EQ(Login("ivanova", Password, "10.0.0.9").Status, 200);
    EXPECT_EQ(Login("ivanova", Password, "10.0.0.66", T0 + 1000 + LoginFailureWindowMs).Status,
              200);

    // One account guessed from many addresses: refused for that name from
    // any address, an unknown name alike, so a refusal tells nobody which
    // names exist.
    for (const std::string name : {"ivanova", "nobody"}) {
        for (int i = 0; i < MaxLoginFailures; ++i)
            EXPECT_EQ(Error(Login(name, "x", "10.1.0." + std::to_string(i))), "bad_login");
        EXPECT_EQ(Error(Login(name, Password, "10.2.0.1")), "too_many_logins") << name;
    }
    EXPECT_EQ(Login("ivanova", Password, "10.2.0.1", T0 + 1000 + LoginFailureWindowMs).Status, 200);
}

TEST_F(TeacherLoginTest, AccountsAloneOpenTheTeachersRequests) {
    // A service on a school server without the window's token: the accounts
    // are the only way in.
    Start(TServiceOptions{});
    EXPECT_EQ(Error(Table("")), "no_teacher_token");
    const std::string session = json::parse(Login("ivanova", Password).Body)["session"];
    EXPECT_EQ(Table(session).Status, 200);
    std::filesystem::remove(dir_ / TeachersFileName);
    EXPECT_EQ(Error(Table("")), "no_teacher_session");
}

}  // namespace
}  // namespace kvelta::service
