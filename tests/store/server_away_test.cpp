// A school server that takes connections and never answers (a hung server, a
// network that drops replies). A test start looks for a lost attempt there
// once (one connect_timeout at the most); the answers themselves are
// committed to the machine's own file and never wait for the server, which
// the sender behind them keeps trying.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "results/attempt_recorder.h"
#include "results/results_store.h"

namespace kvelta::results {
namespace {

namespace fs = std::filesystem;

// Listens on a free port of 127.0.0.1, accepts every connection, counts it
// and keeps it open without a word.
class TSilentServer {
public:
    TSilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd wait{listener_, POLLIN, 0};
                if (::poll(&wait, 1, 50) <= 0) continue;
                const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) continue;
                held_.push_back(connection);
                ++accepted_;
            }
        });
    }
    ~TSilentServer() {
        stop_ = true;
        thread_.join();
        for (int connection : held_) ::close(connection);
        ::close(listener_);
    }
    TSilentServer(const TSilentServer&) = delete;
    TSilentServer& operator=(const TSilentServer&) = delete;

    std::string Location() const {
        return "postgresql://kvelta@127.0.0.1:" + std::to_string(port_) +
               "/kvelta?connect_timeout=2";
    }
    int Accepted() const { return accepted_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<int> held_;
};

class ServerAway : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvelta-away-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // What a test start asks of the store: anything to send, anything to
    // resume, then a new attempt; then two answers.
    void RunTest(TAttemptRecorder& recorder, const std::string& lastName) {
        TPackageSnapshot package;
        package.Hash = std::string(64, 'a');
        package.Title = "География";
        package.Questions.resize(2);
        recorder.SendWaiting();
        EXPECT_FALSE(recorder.FindResumable(package, "Иван", lastName));
        TAttempt attempt;
        attempt.FirstName = "Иван";
        attempt.LastName = lastName;
        attempt.Machine = "pc";
        attempt.StartedAt = 1'700'000'000'000;
        attempt.Progress.Asked = {0};
        recorder.Begin(package, attempt);
        TProgress progress;
        progress.Asked = {0, 1};
        recorder.Answer({0, 1, "да", true, false, 1}, progress, attempt.StartedAt + 1000);
        recorder.Answer({1, 2, "нет", false, false, 2}, progress, attempt.StartedAt + 2000);
    }

    fs::path dir_;
};

TEST_F(ServerAway, TheAnswersWaitOnTheMachineAndTheStudentIsToldOnce) {
    TSilentServer server;
    const fs::path embedded = dir_ / EmbeddedStoreName;
    for (const char* student : {"Петров", "Сидоров"}) {
        TAttemptRecorder recorder(server.Location(), embedded);
        RunTest(recorder, student);
        EXPECT_TRUE(recorder.Recording());
        EXPECT_TRUE(recorder.Kept());
        // The sender's connection runs into the same silence, behind the test.
        EXPECT_FALSE(recorder.WaitSent(std::chrono::seconds(4)));
        EXPECT_EQ(recorder.TakeNotice(),
                  "Сервер результатов недоступен: ответы сохраняются на этом компьютере и будут "
                  "отправлены позже.");
        EXPECT_EQ(recorder.TakeNotice(), "");
        EXPECT_NE(recorder.LastError().find("Сервер результатов недоступен"), std::string::npos)
            << recorder.LastError();
    }
    EXPECT_GE(server.Accepted(), 2);

    auto local = TResultsStore::Open(embedded.string());
    const auto waiting = local->WaitingAttempts();
    ASSERT_EQ(waiting.size(), 2u);
    for (const auto& attempt : waiting) EXPECT_EQ(attempt.AnswerCount, 2);
}

// A server that refuses every connection: answers given meanwhile do not
// each start a try of their own (each would reopen the file and knock on the
// server behind the pupil's click); the tries keep their growing pauses.
TEST_F(ServerAway, AnswersGivenWhileTheServerRefusesDoNotEachTryAgain) {
    const fs::path nowhere = dir_ / "no-server";
    fs::create_directories(nowhere);
    const fs::path embedded = dir_ / EmbeddedStoreName;
    TAttemptRecorder recorder("postgresql:///kvelta?host=" + nowhere.string(), embedded);
    RunTest(recorder, "Петров");
    TProgress progress;
    progress.Asked = {0, 1};
    constexpr int Answers = 40;
    const auto started = std::chrono::steady_clock::now();
    for (int seq = 2; seq < Answers; ++seq) {
        // A pupil's pace, sped up: an answer every 40 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        recorder.Answer({seq, 1, "да", true, false, seq}, progress, 1'700'000'010'000 + seq);
    }
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(recorder.Kept());
    // The first pause is half a second and each next one longer: in the
    // time the answers took there is room for a few tries, not one per answer.
    const auto pauses =
        2 + std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 500;
    EXPECT_LE(recorder.SenderCounts().Failures, pauses) << "in " << took.count() << " ns";
    auto local = TResultsStore::Open(embedded.string());
    ASSERT_EQ(local->WaitingAttempts().size(), 1u);
    EXPECT_EQ(local->WaitingAttempts().front().AnswerCount, Answers);
}

}  // namespace
}  // namespace kvelta::results
