#pragma once
// SIGTERM and SIGHUP (a logout, `kill`, a closed terminal) reach the program
// as ordinary events: the handler only writes the signal's number into a
// socket pair, and the message loop reads it. So the program never ends in
// the middle of a write, and exam mode can refuse to end at the first request.

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>

namespace kvelta {

// Whether a request to end is the signal's insistence: one that follows the
// previous one within InsistSeconds (times in ms of a monotonic clock).
inline constexpr int InsistSeconds = 5;
bool SignalInsists(std::int64_t previousMs, std::int64_t nowMs);

class TTerminationSignals : public QObject {
    Q_OBJECT

public:
    // Takes SIGTERM and SIGHUP over for as long as the object lives; one
    // object at a time. Without a socket pair the signals keep their default.
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    bool Installed() const { return notifier_ != nullptr; }

signals:
    // `insisted`: a second request came within InsistSeconds of the one before.
    void EndRequested(int signal, bool insisted);

private:
    void Read();

    std::unique_ptr<QSocketNotifier> notifier_;
    std::int64_t lastMs_ = -1;
};

}  // namespace kvelta
