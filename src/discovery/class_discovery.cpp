/*
 * Announces a class on the local network through Avahi's DNS-SD and, on the other side, collects
 * the classes announced there. Both halves keep a TState with a threaded poll and a client, and
 * once the thread is started Avahi's callbacks drive them. The announcer goes from Connect through
 * OnClient and Publish to OnGroup, and the browser from OnClient through OnBrowse and OnResolve
 * into Seen. Results read from other threads are guarded by Mutex. When the daemon disconnects,
 * the client is freed and Connect begins anew, so pointers that belonged to it must be cleared.
 */
#include "discovery/class_discovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <net/if.h>

#include <algorithm>
#include <condition_variable>
#include <tuple>

namespace kvelta::discovery {

namespace {

// The longest prefix of `text` within `limit` bytes that does not cut a
// UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t limit) {
    // When the byte at the limit is a continuation byte, the cut moves back to the start of that
    // character. Two 2-byte characters with a limit of 3 give end = 3, then 2, and one whole
    // character remains.
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A DNS-SD instance name is one DNS label.
constexpr std::size_t MaxNameBytes = 63;
// A TXT string has a one-byte length, so key, "=" and value share 255 bytes: "class=" leaves 249
// for the name.
constexpr std::size_t MaxTxtBytes = 255;

std::string TxtValue(const char* key, const std::string& value) {
    return CutUtf8(std::string(key) + "=" + value, MaxTxtBytes);
}

struct TPollDeleter {
    void operator()(AvahiThreadedPoll* poll) const { avahi_threaded_poll_free(poll); }
};

constexpr int RetrySeconds = 5;

// Calls `state->Connect()` from Avahi's thread after a pause.
template <class TStateT>
void RetryLater(AvahiThreadedPoll* poll, TStateT* state) {
    // The timer belongs to the poll and not to a client, since there is no client when this is
    // needed. `state` must outlive the timer, which holds because the owners stop the thread
    // before their state goes.
    const AvahiPoll* api = avahi_threaded_poll_get(poll);
    timeval when{};
    avahi_elapse_time(&when, RetrySeconds * 1000, 0);
    api->timeout_new(
        api, &when,
        [](AvahiTimeout* timeout, void* data) {
            auto* self = static_cast<TStateT*>(data);
            // An Avahi timeout stays allocated after it fires, so it is freed here before Connect
            // may set up another.
            avahi_threaded_poll_get(self->Poll.get())->timeout_free(timeout);
            self->Connect();
        },
        state);
}

}  // namespace

// The pairs sent with the announcement. OnResolve reads "v" and "pin" back by key, so their order
// does not matter, but renaming a key here means changing it there.
std::vector<std::string> TxtRecord(const TAnnouncement& announcement) {
    return {TxtValue("v", announcement.ProtocolVersion), TxtValue("class", announcement.Name),
            TxtValue("pin", announcement.PublicKeyPin)};
}

// ---------------------------------------------------------------- announcer

struct TClassAnnouncer::TState {
    TAnnouncement Announcement;
    TLog Log = nullptr;
    std::unique_ptr<AvahiThreadedPoll, TPollDeleter> Poll;
    // Besides Avahi's thread, the constructor uses these before the thread starts and the
    // destructor after it has stopped, so no lock is needed.
    AvahiClient* Client = nullptr;  // Avahi's thread alone touches these two
    AvahiEntryGroup* Group = nullptr;
    std::string Name;  // as tried; changed on a collision
    // Guards Established, which EstablishedName reads from other threads.
    mutable std::mutex Mutex;
    std::string Established;

    void Say(const std::string& line) const {
        if (Log) Log(line);
    }

    // Keeps the log to one line however many times the connection is retried.
    bool ToldUnreachable = false;

    // Without a system bus Avahi's client fails at once even when asked to
    // wait for the daemon: then try again every few seconds.
    void Connect() {
        int error = 0;
        // NO_FAIL lets the client exist while the daemon is absent and wait in the CONNECTING
        // state. OnClient may run before this call returns, when Client is still unset, which is
        // why the callbacks work with the client passed to them.
        Client = avahi_client_new(avahi_threaded_poll_get(Poll.get()), AVAHI_CLIENT_NO_FAIL,
                                  &TState::OnClient, this, &error);
        if (Client) return;
        if (!ToldUnreachable)
            Say(std::string("класс пока не объявлен в сети (Avahi: ") + avahi_strerror(error) +
                "); ученики входят по адресу и коду класса, объявление повторится, когда "
                "служба Avahi будет доступна");
        ToldUnreachable = true;
        RetryLater(Poll.get(), this);
    }

    // Avahi derives the next name from the current one, and the result is cut to a label's length
    // again. The string it returns is Avahi's allocation and needs avahi_free.
    void Rename() {
        char* next = avahi_alternative_service_name(Name.c_str());
        Name = CutUtf8(next, MaxNameBytes);
        avahi_free(next);
        Say("имя в сети занято, класс объявлен как «" + Name + "»");
    }

    // Adds the service to the entry group and commits it. This only starts the registration:
    // success or a collision with another host is reported later to OnGroup.
    void Publish(AvahiClient* client) {
        if (!Group) Group = avahi_entry_group_new(client, &TState::OnGroup, this);
        if (!Group) {
            Say(std::string("объявление в сети не удалось: ") +
                avahi_strerror(avahi_client_errno(client)));
            return;
        }
        // A group that already has its entry is left alone, so a repeated RUNNING state does not
        // add the service twice. To publish again, the group is reset first.
        if (!avahi_entry_group_is_empty(Group)) return;
        AvahiStringList* txt = nullptr;
        for (const std::string& line : TxtRecord(Announcement))
            txt = avahi_string_list_add(txt, line.c_str());
        int result = 0;
        // This handles names already taken on this host, which Avahi reports at once. The limit of
        // 20 tries keeps a persistent collision from looping forever.
        for (int tries = 0; tries < 20; ++tries) {
            result = avahi_entry_group_add_service_strlst(
                Group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
                Name.c_str(), ServiceType, nullptr, nullptr, Announcement.Port, txt);
            if (result != AVAHI_ERR_COLLISION) break;
            Rename();
        }
        // Avahi copies the list when the service is added, so it is freed here whatever the
        // result.
        avahi_string_list_free(txt);
        if (result >= 0) result = avahi_entry_group_commit(Group);
        if (result < 0) Say(std::string("объявление в сети не удалось: ") + avahi_strerror(result));
    }

    static void OnClient(AvahiClient* client, AvahiClientState state, void* data) {
        auto* self = static_cast<TState*>(data);
        switch (state) {
            case AVAHI_CLIENT_S_RUNNING:
                self->Publish(client);
                break;
            case AVAHI_CLIENT_S_COLLISION:
            case AVAHI_CLIENT_S_REGISTERING:
                // The host's own name is being settled: announce again after.
                if (self->Group) avahi_entry_group_reset(self->Group);
                break;
            case AVAHI_CLIENT_FAILURE:
                if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
                    // The daemon went away: wait for the next one.
                    self->Say("служба Avahi остановлена; класс будет объявлен, когда она вернётся");
                    {
                        // The lock is held just for the clearing, so EstablishedName returns an
                        // empty string as soon as the daemon is gone.
                        std::lock_guard lock(self->Mutex);
                        self->Established.clear();
                    }
                    // Freeing the client also frees its entry group. Both pointers are cleared
                    // before Connect, or Publish would use the dead group with the new client.
                    avahi_client_free(client);
                    self->Client = nullptr;
                    self->Group = nullptr;
                    self->Connect();
                } else {
                    self->Say(std::string("объявление в сети прекращено: ") +
                              avahi_strerror(avahi_client_errno(client)));
                }
                break;
            case AVAHI_CLIENT_CONNECTING:
                self->Say("служба Avahi не запущена; класс будет объявлен, когда она появится");
                break;
        }
    }

    static void OnGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data) {
        auto* self = static_cast<TState*>(data);
        // Avahi may call this from within avahi_entry_group_new, before Publish has stored the
        // pointer.
        self->Group = group;
        switch (state) {
            case AVAHI_ENTRY_GROUP_ESTABLISHED: {
                std::lock_guard lock(self->Mutex);
                // The name that was really registered, which may differ from the requested one
                // after Rename.
                self->Established = self->Name;
                self->Say("класс объявлен в сети как «" + self->Name + "» (" + ServiceType + ")");
                break;
            }
            case AVAHI_ENTRY_GROUP_COLLISION:
                // Another host holds the name. The order is needed: a new name, then an emptied
                // group, since Publish returns at once on a group that is not empty.
                self->Rename();
                avahi_entry_group_reset(group);
                self->Publish(avahi_entry_group_get_client(group));
                break;
            case AVAHI_ENTRY_GROUP_FAILURE:
                self->Say(std::string("объявление в сети не удалось: ") +
                          avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
                break;
            default:
                break;
        }
    }
};

TClassAnnouncer::TClassAnnouncer(TAnnouncement announcement, TLog log)
    : state_(std::make_unique<TState>()) {
    state_->Announcement = std::move(announcement);
    state_->Log = log;
    // Cut to fit a DNS label before the first attempt. An empty name could not be registered, so a
    // default takes its place.
    state_->Name = CutUtf8(state_->Announcement.Name, MaxNameBytes);
    if (state_->Name.empty()) state_->Name = "Класс";
    state_->Poll.reset(avahi_threaded_poll_new());
    if (!state_->Poll) throw EDiscoveryError("Avahi: не удалось создать поток");
    // Done before the thread starts, so callbacks made during this call run on the constructor's
    // thread and cannot race with it.
    state_->Connect();
    if (avahi_threaded_poll_start(state_->Poll.get()) < 0) {
        // The destructor does not run after a throw from the constructor, so the client is freed
        // here, ahead of the poll it depends on.
        if (state_->Client) avahi_client_free(state_->Client);
        throw EDiscoveryError("Avahi: не удалось запустить поток");
    }
}

TClassAnnouncer::~TClassAnnouncer() {
    // Once the thread has stopped no callback can run, so the client can be freed without a lock.
    // The poll goes last, with state_. This must not be called from Avahi's own thread, which
    // would wait for itself.
    avahi_threaded_poll_stop(state_->Poll.get());
    // Freeing the client withdraws the announcement from the network.
    if (state_->Client) avahi_client_free(state_->Client);
}

std::string TClassAnnouncer::EstablishedName() const {
    std::lock_guard lock(state_->Mutex);
    return state_->Established;
}

// ------------------------------------------------------------------ browser

struct TClassBrowser::TState {
    std::unique_ptr<AvahiThreadedPoll, TPollDeleter> Poll;
    AvahiClient* Client = nullptr;
    AvahiServiceBrowser* Browser = nullptr;
    mutable std::mutex Mutex;
    mutable std::condition_variable Changed;
    bool Running = false;
    // By interface, protocol and name: what Avahi's removals name.
    std::map<std::tuple<int, int, std::string>, TOpenClass> Seen;

    void Connect() {
        int error = 0;
        Client = avahi_client_new(avahi_threaded_poll_get(Poll.get()), AVAHI_CLIENT_NO_FAIL,
                                  &TState::OnClient, this, &error);
        if (!Client) RetryLater(Poll.get(), this);
    }

    // Publishes the daemon's state to other threads. Classes seen through a lost daemon would get
    // no removal events, so they are dropped, and waiters are woken to look again.
    void SetRunning(bool running) {
        std::lock_guard lock(Mutex);
        Running = running;
        if (!running) Seen.clear();
        Changed.notify_all();
    }

    static void OnClient(AvahiClient* client, AvahiClientState state, void* data) {
        auto* self = static_cast<TState*>(data);
        if (state == AVAHI_CLIENT_S_RUNNING) {
            self->SetRunning(true);
            // One browser per client: the RUNNING state can come again on the same client, and a
            // second browser would report the classes twice.
            if (!self->Browser)
                self->Browser = avahi_service_browser_new(
                    client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, ServiceType, nullptr,
                    static_cast<AvahiLookupFlags>(0), &TState::OnBrowse, self);
        } else if (state == AVAHI_CLIENT_FAILURE &&
                   avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
            self->SetRunning(false);
            // Frees the browser and pending resolvers too, so Browser is cleared to let the next
            // client create its own.
            avahi_client_free(client);
            self->Client = nullptr;
            self->Browser = nullptr;
            self->Connect();
        } else if (state == AVAHI_CLIENT_FAILURE || state == AVAHI_CLIENT_CONNECTING) {
            self->SetRunning(false);
        }
    }

    static void OnBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface,
                         AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                         const char* type, const char* domain, AvahiLookupResultFlags, void* data) {
        auto* self = static_cast<TState*>(data);
        // A new name comes without an address, so it is resolved first. The address is asked for
        // in the protocol in which the name was found, so each key of Seen stands for one address
        // family.
        if (event == AVAHI_BROWSER_NEW) {
            // Freed in OnResolve; freeing the client frees any still pending.
            avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface,
                                       protocol, name, type, domain, protocol,
                                       static_cast<AvahiLookupFlags>(0), &TState::OnResolve, self);
        } else if (event == AVAHI_BROWSER_REMOVE) {
            std::lock_guard lock(self->Mutex);
            // The key must be built as in OnResolve. The same class on another interface or
            // protocol is a separate entry and stays.
            self->Seen.erase({interface, protocol, name});
            self->Changed.notify_all();
        }
    }

    static void OnResolve(AvahiServiceResolver* resolver, AvahiIfIndex interface,
                          AvahiProtocol protocol, AvahiResolverEvent event, const char* name,
                          const char*, const char*, const char* host, const AvahiAddress* address,
                          uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
        auto* self = static_cast<TState*>(data);
        if (event == AVAHI_RESOLVER_FOUND && address) {
            TOpenClass found;
            found.Name = name;
            found.Host = host ? host : "";
            found.Port = port;
            found.Interface = interface;
            char text[AVAHI_ADDRESS_STR_MAX];
            avahi_address_snprint(text, sizeof text, address);
            found.Address = text;
            // A link-local IPv6 address is only reachable through its interface.
            char ifname[IF_NAMESIZE];
            if (address->proto == AVAHI_PROTO_INET6 && found.Address.starts_with("fe80") &&
                if_indextoname(static_cast<unsigned>(interface), ifname))
                found.Address += std::string("%") + ifname;
            for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
                char* key = nullptr;
                char* value = nullptr;
                // Returns 0 on success, with key and value allocated by Avahi. A key without "="
                // leaves value null, which is read as empty.
                if (avahi_string_list_get_pair(item, &key, &value, nullptr) != 0) continue;
                const std::string k = key, v = value ? value : "";
                if (k == "v") found.ProtocolVersion = v;
                if (k == "pin") found.PublicKeyPin = v;
                avahi_free(key);
                avahi_free(value);
            }
            std::lock_guard lock(self->Mutex);
            // Assignment and not insertion, so a class resolved again replaces its old address,
            // port and pin.
            self->Seen[{interface, protocol, name}] = std::move(found);
            self->Changed.notify_all();
        }
        // Reached on failure as well as success, so a resolver is not left behind when a name
        // cannot be resolved.
        avahi_service_resolver_free(resolver);
    }
};

TClassBrowser::TClassBrowser() : state_(std::make_unique<TState>()) {
    state_->Poll.reset(avahi_threaded_poll_new());
    if (!state_->Poll) throw EDiscoveryError("Avahi: не удалось создать поток");
    state_->Connect();
    if (avahi_threaded_poll_start(state_->Poll.get()) < 0) {
        if (state_->Client) avahi_client_free(state_->Client);
        throw EDiscoveryError("Avahi: не удалось запустить поток");
    }
}

TClassBrowser::~TClassBrowser() {
    avahi_threaded_poll_stop(state_->Poll.get());
    if (state_->Client) avahi_client_free(state_->Client);
}

// Returns one entry per name in name order, copied under the lock, so the caller can use the list
// while the network changes.
std::vector<TOpenClass> TClassBrowser::Classes() const {
    std::lock_guard lock(state_->Mutex);
    std::map<std::string, TOpenClass> byName;
    for (const auto& [key, found] : state_->Seen) {
        // try_emplace keeps the first entry for a name, and `at` then points to it for the
        // comparison below.
        auto [at, fresh] = byName.try_emplace(found.Name, found);
        // The same class seen on several interfaces: an IPv4 address first,
        // then one that is not the loopback.
        const auto rank = [](const TOpenClass& c) {
            // Pairs compare left to right and false comes first: ordinary IPv4 is (0,0), IPv4
            // loopback (0,1), other IPv6 (1,0) and ::1 (1,1). The lowest wins, and on a tie the
            // entry met first stays.
            return std::pair(c.Address.find(':') != std::string::npos,
                             c.Address.starts_with("127.") || c.Address == "::1");
        };
        if (!fresh && rank(found) < rank(at->second)) at->second = found;
    }
    std::vector<TOpenClass> classes;
    for (auto& [name, found] : byName) classes.push_back(std::move(found));
    return classes;
}

bool TClassBrowser::DaemonRunning() const {
    std::lock_guard lock(state_->Mutex);
    return state_->Running;
}

// Blocks the calling thread until a class with this name is in Seen, and returns false if the
// timeout passes first. A class already seen returns at once. The wait releases the mutex, so
// OnResolve can add entries meanwhile. The name is compared with the one on the network, which a
// collision may have changed.
bool TClassBrowser::WaitFor(const std::string& name, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->Mutex);
    return state_->Changed.wait_for(lock, timeout, [&] {
        return std::any_of(state_->Seen.begin(), state_->Seen.end(),
                           [&](const auto& entry) { return entry.second.Name == name; });
    });
}

}  // namespace kvelta::discovery
