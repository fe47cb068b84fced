// The service's answers replied to after their commit: the request thread
// goes on meanwhile, a pupil's next requests wait behind its answer, and a
// reply arrives only through the thread's own queue once the answer is on
// the disk.

#include <chrono>
#include <mutex>
#include <thread>

#include "results/results_store.h"
#include "service/service_limits.h"
#include "service_fixture.h"

namespace kvelta::service {
namespace {

using namespace std::chrono_literals;

// The request thread's queue, as the server's event loop holds it.
class TPosted {
public:
    results::TGroupCommit::TPost Post() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        };
    }
    // Runs what came, waiting up to two seconds for at least `count` calls.
    int RunAtLeast(std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + 2s;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (calls_.size() >= count || std::chrono::steady_clock::now() > until) break;
            }
            std::this_thread::sleep_for(1ms);
        }
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard lock(mutex_);
            calls.swap(calls_);
        }
        for (auto& call : calls) call();
        return static_cast<int>(calls.size());
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> calls_;
};

class AnswerCommitTest : public ClassServiceTest {
protected:
    void SetUp() override {
        ClassServiceTest::SetUp();
        TServiceOptions options;
        options.Post = posted_.Post();
        options.TeacherToken = TeacherToken;
        options.TimeLimitMs = 10 * 60 * 1000;
        Start(options);
    }
    void Send(const std::string& method, const std::string& path, const json& body,
              const std::string& secret, std::vector<TReply>& into, std::int64_t now = T0 + 1000) {
        TRequest request{method,     path, "Bearer " + secret, body.is_null() ? "" : body.dump(),
                         "10.0.0.5", now};
        service_->Handle(request, [&into](TReply reply) { into.push_back(std::move(reply)); });
    }

    static constexpr const char* TeacherToken = "teacher-token-of-the-window";
    TPosted posted_;
};

TEST_F(AnswerCommitTest, RepliesComeAfterTheCommitAndAPupilsRequestsKeepTheirOrder) {
    const json anna = Join("Анна", "Смирнова");
    const json boris = Join("Борис", "Орлов");
    std::vector<TReply> annas, borises;
    Send("POST", "/v1/answer", {{"seq", 0}, {"question", 1}, {"answer", 3}},
         anna["secret"].get<std::string>(), annas);
    // Behind her answer: the same answer again (a reply lost on the way),
    // her next one, and what she has answered so far.
    Send("POST", "/v1/answer", {{"seq", 0}, {"question", 1}, {"answer", 3}},
         anna["secret"].get<std::string>(), annas);
    Send("POST", "/v1/answer", {{"seq", 1}, {"question", 2}, {"answer", 2}},
         anna["secret"].get<std::string>(), annas);
    Send("GET", "/v1/questions", json(), anna["secret"].get<std::string>(), annas);
    Send("POST", "/v1/answer", {{"seq", 0}, {"question", 1}, {"answer", 1}},
         boris["secret"].get<std::string>(), borises);
    // Nothing is replied to before the thread runs what the commits posted.
    EXPECT_TRUE(annas.empty());
    EXPECT_TRUE(borises.empty());

    for (int round = 0; round < 10 && (annas.size() < 4 || borises.empty()); ++round)
        posted_.RunAtLeast(1);
    ASSERT_EQ(annas.size(), 4u);
    ASSERT_EQ(borises.size(), 1u);
    for (const TReply& reply : annas) EXPECT_EQ(reply.Status, 200) << reply.Body;
    EXPECT_FALSE(json::parse(annas[0].Body).value("repeated", false));
    EXPECT_TRUE(json::parse(annas[1].Body).value("repeated", false));
    EXPECT_EQ(json::parse(annas[2].Body)["seq"], 1);
    EXPECT_EQ(json::parse(annas[3].Body)["answered"].size(), 2u);
    EXPECT_EQ(borises[0].Status, 200);

    // Each reply stood for a durable answer, each stored once.
    results::TResultsStore store(results::OpenSqlite((dir_ / "results.sqlite").string()));
    EXPECT_EQ(store.Answers(anna["attempt"].get<std::string>()).size(), 2u);
    EXPECT_EQ(store.Answers(boris["attempt"].get<std::string>()).size(), 1u);
    const results::TGroupCounts counts = service_->CommitCounts();
    EXPECT_EQ(counts.Failed, 0);
}

TEST_F(AnswerCommitTest, RequestsPilingUpBehindAnAnswerAreBounded) {
    const json anna = Join("Анна", "Смирнова");
    const std::string secret = anna["secret"].get<std::string>();
    std::vector<TReply> replies;
    Send("POST", "/v1/answer", {{"seq", 0}, {"question", 1}, {"answer", 3}}, secret, replies);
    for (std::size_t i = 0; i <= MaxWaitingRequests; ++i)
        Send("GET", "/v1/questions", json(), secret, replies);
    // The one beyond the bound is refused at once, before the answer's commit.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 429);
    EXPECT_EQ(Error(replies[0]), "too_many_requests");
    for (int round = 0; round < 10 && replies.size() < MaxWaitingRequests + 2; ++round)
        posted_.RunAtLeast(1);
    ASSERT_EQ(replies.size(), MaxWaitingRequests + 2);
    EXPECT_EQ(replies[1].Status, 200);
    for (std::size_t i = 2; i < replies.size(); ++i)
        EXPECT_EQ(json::parse(replies[i].Body)["answered"].size(), 1u);
}

// A pupil's request that waited behind its answer while the teacher stopped
// the test is answered as of after the stop: the time it tells is the clock
// that stands, not the one that ran when the request arrived.
TEST_F(AnswerCommitTest, ARequestThatWaitedTellsTheTimeAsOfItsReply) {
    const json anna = Join("Анна", "Смирнова");
    const std::string secret = anna["secret"].get<std::string>();
    std::vector<TReply> replies;
    Send("POST", "/v1/answer", {{"seq", 0}, {"question", 1}, {"answer", 3}}, secret, replies,
         T0 + 2000);
    Send("GET", "/v1/questions", json(), secret, replies, T0 + 3000);
    const TReply stop =
        Call("POST", "/v1/teacher/stop", json(), TeacherToken, "127.0.0.1", T0 + 5000);
    ASSERT_EQ(stop.Status, 200) << stop.Body;
    for (int round = 0; round < 10 && replies.size() < 2; ++round) posted_.RunAtLeast(1);
    ASSERT_EQ(replies.size(), 2u);
    const json waited = json::parse(replies[1].Body);
    EXPECT_FALSE(waited["started"].get<bool>());
    const TReply now = Call("GET", "/v1/questions", json(), secret, "10.0.0.5", T0 + 9000);
    EXPECT_EQ(waited["time_left_ms"], json::parse(now.Body)["time_left_ms"]);
}

}  // namespace
}  // namespace kvelta::service
