#include "app/termination_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <string>

namespace kvelta {

namespace {

// [0] is written by the handler, [1] read by the message loop.
int Pair[2] = {-1, -1};
constexpr int Handled[] = {SIGTERM, SIGHUP};
struct sigaction Previous[std::size(Handled)];

void OnSignal(int signal) {
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    // Non-blocking: a full pair (nobody reading) drops the request rather
    // than hanging inside the handler.
    [[maybe_unused]] const ssize_t written = ::write(Pair[0], &number, 1);
    errno = saved;
}

std::int64_t MonotonicMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

}  // namespace

bool SignalInsists(std::int64_t previousMs, std::int64_t nowMs) {
    return previousMs >= 0 && nowMs >= previousMs &&
           nowMs - previousMs <= std::int64_t{InsistSeconds} * 1000;
}

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
    if (Pair[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, Pair) != 0) {
        Pair[0] = Pair[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(Pair[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TTerminationSignals::Read);
    for (std::size_t i = 0; i < std::size(Handled); ++i) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(Handled[i], &action, &Previous[i]);
    }
}

TTerminationSignals::~TTerminationSignals() {
    if (!notifier_) return;
    for (std::size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &Previous[i], nullptr);
    notifier_.reset();
    ::close(Pair[0]);
    ::close(Pair[1]);
    Pair[0] = Pair[1] = -1;
}

void TTerminationSignals::Read() {
    // Everything waiting is taken before anyone is told: a receiver may run
    // a nested message loop, in which the next signal is read afresh.
    std::string numbers;
    unsigned char buffer[16];
    ssize_t got;
    while ((got = ::read(Pair[1], buffer, sizeof buffer)) > 0)
        numbers.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    for (const char number : numbers) {
        const std::int64_t now = MonotonicMs();
        const bool insisted = SignalInsists(lastMs_, now);
        lastMs_ = now;
        emit EndRequested(static_cast<unsigned char>(number), insisted);
    }
}

}  // namespace kvelta
