#pragma once
// Open classes on the local network by DNS-SD, through the machine's Avahi
// daemon: the class service announces itself, pupils' applications list what
// is announced. Plain C++ over avahi-client; each object runs Avahi's own
// thread, so neither needs an event loop of its caller.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvelta::discovery {

inline constexpr const char* ServiceType = "_kvelta._tcp";

// What the service tells the network. No secret: the class code is never
// announced, so a pupil still needs it from the teacher.
struct TAnnouncement {
    std::string Name;  // the class's name as listed (the test's title)
    std::uint16_t Port = 0;
    std::string ProtocolVersion;  // TXT "v"
    std::string PublicKeyPin;     // TXT "pin": "sha256//…", what a client pins
};

// One open class as a pupil's application sees it.
struct TOpenClass {
    std::string Name;
    std::string Host;     // the announcing machine's name, "school.local"
    std::string Address;  // "192.168.10.5" or an IPv6 address
    std::uint16_t Port = 0;
    std::string ProtocolVersion;
    std::string PublicKeyPin;
    int Interface = -1;  // where it was seen (one class may be seen on several)
};

// The TXT lines of an announcement, each cut to DNS-SD's 255 bytes at a
// character boundary.
std::vector<std::string> TxtRecord(const TAnnouncement& announcement);

// Announces one class while it lives. Without a daemon it waits for one (and
// announces again after a daemon restart); a name another service holds on
// the network gets " #2", " #3" … appended. Problems are reported through the
// log callback, never thrown after the constructor.
class TClassAnnouncer {
public:
    using TLog = void (*)(const std::string& line);
    // EDiscoveryError when Avahi's thread cannot be started at all.
    TClassAnnouncer(TAnnouncement announcement, TLog log);
    ~TClassAnnouncer();
    TClassAnnouncer(const TClassAnnouncer&) = delete;
    TClassAnnouncer& operator=(const TClassAnnouncer&) = delete;

    // The name the network holds now ("" until the daemon confirmed it).
    std::string EstablishedName() const;

    struct TState;

private:
    std::unique_ptr<TState> state_;
};

// Lists the classes announced on the local network, kept current while the
// browser lives (a class whose service stops drops out of the list).
class TClassBrowser {
public:
    // EDiscoveryError when Avahi's thread cannot be started.
    TClassBrowser();
    ~TClassBrowser();
    TClassBrowser(const TClassBrowser&) = delete;
    TClassBrowser& operator=(const TClassBrowser&) = delete;

    // The classes known now, by name; the same class seen on several
    // interfaces is listed once.
    std::vector<TOpenClass> Classes() const;
    // Whether the machine's daemon answers (false: nothing can be found).
    bool DaemonRunning() const;
    // Waits until a class of that name is listed or the time has passed.
    bool WaitFor(const std::string& name, std::chrono::milliseconds timeout) const;

    struct TState;

private:
    std::unique_ptr<TState> state_;
};

struct EDiscoveryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace kvelta::discovery
