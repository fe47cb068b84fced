#pragma once
// Sends what waits in an embedded file to a server, behind whoever writes the
// file: a worker thread of its own, so that a server that is away, refuses,
// or stops answering in the middle of a statement never holds the writer.
// Whatever the server says, the attempts stay waiting in the file until the
// server holds them; a later round, the next start or `store sync` sends them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "results/database.h"

namespace kvelta::results {

struct TSenderCounts {
    std::int64_t Rounds = 0;    // rounds that reached the server and finished
    std::int64_t Failures = 0;  // rounds the server cut short (away, refused, too slow)
    std::int64_t AttemptsSent = 0;
    std::int64_t AnswersStored = 0;  // answers the server holds of the attempts sent
    bool Waiting = false;            // the file still held waiting attempts after the last round
    bool Failing = false;            // the last round failed
    std::string LastError;           // what the server said then
};

struct TSenderTiming {
    std::chrono::milliseconds FirstRetry{500};  // after a failed round; doubles up to:
    std::chrono::milliseconds LastRetry{30000};
    std::chrono::milliseconds Idle{60000};  // a round now and then with nothing new
};

// Told, on the sender's thread after a round that reached the server, of each
// attempt sent: its token and how many of its answers the server now holds.
// For measuring how long answers take to get there; it must return quickly.
using TSentObserver = std::function<void(const std::string& token, std::int64_t answers)>;

class TStoreSender {
public:
    TStoreSender(std::filesystem::path file, std::string server,
                 TServerLimits limits = SenderLimits, TSenderTiming timing = TSenderTiming());
    // With an observer from the first round on.
    TStoreSender(std::filesystem::path file, std::string server, TSentObserver observer,
                 TServerLimits limits = SenderLimits, TSenderTiming timing = TSenderTiming());
    // Stops as Stop does, with a short bound.
    ~TStoreSender();
    TStoreSender(const TStoreSender&) = delete;
    TStoreSender& operator=(const TStoreSender&) = delete;

    // Something new waits in the file: a round starts soon (never waits).
    void Kick();
    // Waits up to `bound` for a round after this call that left nothing
    // waiting; true when there was one.
    bool WaitSent(std::chrono::milliseconds bound);
    // Ends the worker: the round under way stops between attempts; after
    // `bound` the worker is left to end on its own (its statements have time
    // limits of their own), and what is unsent stays waiting in the file.
    void Stop(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));

    TSenderCounts Counts() const;
    // Replaces the observer of the rounds from the next one on (empty: none).
    void Observe(TSentObserver observer);
    // Tokens the server holds for another process; each reported once.
    std::vector<std::string> TakeTaken();

private:
    struct TShared;
    static void Run(std::shared_ptr<TShared> shared);

    std::shared_ptr<TShared> shared_;
};

}  // namespace kvelta::results
