// Discovery against a real avahi-daemon on a D-Bus system bus of the test's
// own (a scratch folder, no chroot); skipped with the reason where the
// machine cannot run one.

#include "discovery/class_discovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// These tests run real child processes and watch them from inside the test process through
// TClassBrowser and TClassAnnouncer. The fixture writes two configuration files into a scratch
// folder, starts a bus, points DBUS_SYSTEM_BUS_ADDRESS at its socket and only then starts
// avahi-daemon, since children and in-process clients both find the bus through that variable.
// Output of each child goes to a file, and the tests learn about progress by polling those files
// or the browser's list with a time limit. The last test needs no daemon and checks the TXT record
// alone.
extern char** environ;

namespace kvelta::discovery {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts args[0], which must be a path because posix_spawn does not search PATH, and returns its
// pid, or -1 when it could not be started. The child inherits the environment as it is at the
// moment of the call.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // File actions run in the order they were added, so descriptor 1 must already be the output
    // file here; stderr then lands in the same log as stdout.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    // The pointers refer into the strings of args, which outlive the call; the list has to end
    // with a null pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Ends a child and blocks until it is reaped. Setting pid to -1 makes a second call harmless, as
// when a test has already stopped a process that TearDown stops again. The guard matters because
// kill with -1 would signal every process the caller may reach, and with 0 its own process group.
void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// A file that is missing or not yet written reads as an empty string, so callers can poll it
// before the child has created it.
std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rereads the whole file every 50 ms until the text turns up; false means the limit passed first.
// The steady clock keeps a change of the system time from shortening or stretching the wait.
bool WaitForText(const fs::path& file, const std::string& text, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms))
        if (Read(file).find(text) != std::string::npos) return true;
    return false;
}

// A system bus and an avahi-daemon of the test's own; every client in this
// process finds them through DBUS_SYSTEM_BUS_ADDRESS.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        const char* daemon = "/usr/sbin/avahi-daemon";
        const char* bus = "/usr/bin/dbus-daemon";
        if (::access(daemon, X_OK) != 0 || ::access(bus, X_OK) != 0)
            GTEST_SKIP() << "avahi-daemon or dbus-daemon not installed (Debian: avahi-daemon)";
        // avahi-daemon keeps its pid file in /run/avahi-daemon, which only
        // root may write.
        if (::geteuid() != 0) GTEST_SKIP() << "avahi-daemon needs root for its pid file";
        // One left by a killed run names no live process: avahi-daemon
        // takes such a file over.
        pid_t running = 0;
        if (std::ifstream("/run/avahi-daemon/pid") >> running && running > 0 &&
            ::kill(running, 0) == 0)
            GTEST_SKIP() << "the machine's own avahi-daemon is running (pid " << running << ")";
        // The process id in the name keeps runs that overlap out of each other's folder.
        dir_ = fs::temp_directory_path() / ("kvelta-discovery-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The stream is a temporary, closed at the end of this statement, so the configuration is
        // complete on disk before the bus reads it.
        std::ofstream(dir_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:path="
            << (dir_ / "bus").string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/>"
               "</policy></busconfig>\n";
        std::ofstream(dir_ / "avahi.conf")
            << "[server]\nuse-ipv4=yes\nuse-ipv6=no\n[publish]\npublish-hinfo=no\n"
               "publish-workstation=no\n";
        // With --nofork the pid Spawn returns is the bus itself, which is the one Stop has to
        // signal.
        bus_ = Spawn({bus, "--nofork", "--config-file=" + (dir_ / "bus.conf").string()},
                     dir_ / "bus.log");
        ASSERT_GT(bus_, 0);
        // The socket's appearance shows that the bus is listening; the wait is at most 100 × 50
        // ms, or 5 seconds.
        for (int i = 0; i < 100 && !fs::exists(dir_ / "bus"); ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(fs::exists(dir_ / "bus")) << Read(dir_ / "bus.log");
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir_ / "bus").string()).c_str(), 1);
        // Must follow the setenv: Spawn hands over the current environment, and avahi-daemon would
        // otherwise look for the machine's own bus.
        StartAvahi();
    }

    // Also called in the middle of a test to bring the daemon back. Spawn truncates avahi.log, so
    // the startup line of an earlier daemon cannot satisfy the wait for the new one.
    void StartAvahi() {
        avahi_ = Spawn({"/usr/sbin/avahi-daemon", "--no-chroot", "--no-drop-root", "--no-rlimits",
                        "-f", (dir_ / "avahi.conf").string()},
                       dir_ / "avahi.log");
        ASSERT_GT(avahi_, 0);
        ASSERT_TRUE(WaitForText(dir_ / "avahi.log", "Server startup complete", 20s))
            << Read(dir_ / "avahi.log");
    }

    void TearDown() override {
        // The daemon goes before the bus it is connected to, and the folder last, since both
        // processes keep their logs in it.
        Stop(avahi_);
        Stop(bus_);
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        // After a skip in SetUp, TearDown still runs with dir_ empty, and there is nothing to
        // remove.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    static std::vector<TOpenClass> Named(const TClassBrowser& browser, const std::string& name) {
        std::vector<TOpenClass> found;
        for (const auto& c : browser.Classes())
            if (c.Name == name) found.push_back(c);
        return found;
    }

    fs::path dir_;
    pid_t bus_ = -1, avahi_ = -1;
};

// The real service announces its port and pin, names no class code, and
// one started with --no-announce is not listed.
TEST_F(Discovery, TheServiceIsListedWithItsPortAndPinAndWithoutItsCode) {
    TClassBrowser browser;
    const std::string title = "География России";
    const fs::path data = dir_ / "server", quiet = dir_ / "quiet";
    fs::create_directories(data);
    fs::create_directories(quiet);
    // Port 0 lets the system pick a free port, so the two services cannot collide; the port really
    // taken is read from the output later.
    auto start = [&](const fs::path& folder, bool announce) {
        std::vector<std::string> args = {
            KVELTA_SERVER,  "--package",   std::string(KVELTA_EXAMPLES) + "/geography.tst",
            "--listen",     "127.0.0.1:0", "--data",
            folder.string()};
        if (!announce) args.push_back("--no-announce");
        return Spawn(args, folder / "out.txt");
    };
    pid_t silent = start(quiet, false);
    pid_t server = start(data, true);
    // The values compared below come from this output, so the test relies on port, pin and code
    // being printed by the time "resumed=" appears.
    ASSERT_TRUE(WaitForText(data / "out.txt", "resumed=", 30s)) << Read(data / "out.txt");
    ASSERT_TRUE(WaitForText(quiet / "out.txt", "resumed=", 30s)) << Read(quiet / "out.txt");
    std::map<std::string, std::string> printed;
    std::istringstream lines(Read(data / "out.txt"));
    for (std::string line; std::getline(lines, line);)
        if (auto eq = line.find('='); eq != std::string::npos)
            printed[line.substr(0, eq)] = line.substr(eq + 1);

    ASSERT_TRUE(browser.WaitFor(title, 20s)) << Read(data / "out.txt");
    // Give a wrongly announced second service the time to show up as well.
    std::this_thread::sleep_for(1s);
    const auto found = Named(browser, title);
    ASSERT_EQ(found.size(), 1u) << "only the announcing service is listed";
    EXPECT_EQ(std::to_string(found[0].Port), printed["port"]);
    EXPECT_EQ(found[0].PublicKeyPin, printed["pin"]);
    EXPECT_EQ(found[0].ProtocolVersion, "1");
    EXPECT_FALSE(found[0].Address.empty());
    EXPECT_TRUE(browser.DaemonRunning());

    // The TXT record, read as any browser on the network reads it.
    const std::string browsed = dir_ / "browse.txt";
    const int status =
        std::system(("avahi-browse -rpt _kvelta._tcp > " + browsed + " 2>&1").c_str());
    // The check of the raw record is made only where avahi-browse could be run; without the tool
    // the command's status is not 0.
    if (status == 0) {
        const std::string txt = Read(browsed);
        EXPECT_NE(txt.find("\"pin=" + printed["pin"] + "\""), std::string::npos) << txt;
        EXPECT_EQ(txt.find(printed["code"]), std::string::npos)
            << "the class code is not announced";
    }

    Stop(server);
    Stop(silent);
    // Withdrawal reaches the browser with a delay, so the list is polled for up to 10 seconds.
    for (int i = 0; i < 100 && !Named(browser, title).empty(); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Named(browser, title).empty()) << "a stopped service drops out of the list";
}

// Two classes of one name on the network are both listed; the daemon
// restarted, the class is announced again without the service's help.
TEST_F(Discovery, ACollidingNameIsRenamedAndADaemonRestartIsSurvived) {
    TClassBrowser browser;
    TClassAnnouncer first({"7А математика", 9001, "1", "sha256//first"}, nullptr);
    TClassAnnouncer second({"7А математика", 9002, "1", "sha256//second"}, nullptr);
    ASSERT_TRUE(browser.WaitFor("7А математика", 20s));
    ASSERT_TRUE(browser.WaitFor("7А математика #2", 20s));
    std::map<std::string, int> ports;
    for (const auto& c : browser.Classes()) ports[c.Name] = c.Port;
    // Which of the two gets the suffix is left open, so the sum is compared: 9001 + 9002 = 18003
    // holds either way round, while the same port listed twice would give 18002 or 18004.
    EXPECT_EQ(ports["7А математика"] + ports["7А математика #2"], 9001 + 9002);

    Stop(avahi_);
    for (int i = 0; i < 100 && browser.DaemonRunning(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(browser.DaemonRunning());
    // The list has to be empty before the restart, or the waits below could be met by entries from
    // the old daemon.
    EXPECT_TRUE(browser.Classes().empty());
    StartAvahi();
    EXPECT_TRUE(browser.WaitFor("7А математика", 30s));
    EXPECT_TRUE(browser.WaitFor("7А математика #2", 30s));
}

TEST(DiscoveryTxt, TextsAreCutAtACharacterWithinTheirLimit) {
    const std::string longTitle(300, 'x');
    const std::string cyrillic = std::string(120, 'x') + "Жёлтый";  // two-byte letters
    // "class=" takes 6 of the 255 bytes a TXT string can hold, which leaves 249 for the title. The
    // 300-byte title and the one of 252 + 2 = 254 bytes are cut; the third, 120 + 12 = 132 bytes,
    // fits whole.
    for (const std::string& title : {longTitle, std::string(252, 'x') + "Ж", cyrillic}) {
        const auto txt = TxtRecord({title, 1, "1", "sha256//pin"});
        ASSERT_EQ(txt.size(), 3u);
        EXPECT_EQ(txt[0], "v=1");
        EXPECT_LE(txt[1].size(), 255u);
        EXPECT_EQ(txt[1].rfind("class=", 0), 0u);
        // No half character at the end.
        EXPECT_NE(static_cast<unsigned char>(txt[1].back()) & 0xC0, 0xC0u) << title;
        EXPECT_EQ(txt[2], "pin=sha256//pin");
    }
    EXPECT_EQ(TxtRecord({std::string(252, 'x') + "Ж", 1, "1", ""})[1],
              "class=" + std::string(249, 'x'));
}

}  // namespace
}  // namespace kvelta::discovery
