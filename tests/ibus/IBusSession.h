// A private IBus daemon for the tests of one program: its own folder (home, configuration, cache and
// an empty component folder, so none of the machine's engines load), listening on a socket in that
// folder; IBUS_ADDRESS points this process at it. Started once, on the test thread.
#pragma once

#include "support/TempDir.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace veln::test {

class IBusSession {
public:
    // `systemEngines`: the machine's own engines load too (IBus's keyboard engine among them).
    // `sessionBus`: the session's D-Bus, where the daemon owns its name as a desktop's daemon does.
    // The toolkits' modules that pass keys on from their input filter (GTK 4's, and GTK 3's in a
    // browser) send the daemon no key while no one owns that name on their session bus.
    explicit IBusSession(bool systemEngines = false, const std::string& sessionBus = {});

    struct Setup {
        // The folders of the components the daemon loads (IBUS_COMPONENT_PATH, which replaces its
        // own folder); empty: an empty folder of the session's.
        std::string componentPath;
        std::string sessionBus;
        // Added to the daemon's environment ("NAME=value", replacing the same names), which the
        // programs it starts for its components inherit.
        std::vector<std::string> environment;
    };
    explicit IBusSession(const Setup& setup);
    ~IBusSession();
    IBusSession(const IBusSession&) = delete;
    IBusSession& operator=(const IBusSession&) = delete;

    // Whether the daemon accepted a connection; the reason otherwise.
    bool running() const { return m_running; }
    const std::string& failure() const { return m_failure; }
    const std::string& address() const { return m_address; }
    pid_t pid() const { return m_pid; }
    // A file naming the daemon's address and process, as the daemon itself writes one for its
    // session (Qt's input module reads only such a file: IBUS_ADDRESS_FILE).
    std::string addressFile() const;
    // Makes `engine` the input source of every application (as the user's choice of input source does).
    bool setGlobalEngine(const std::string& engine);

private:
    TempDir m_dir;
    std::string m_address;
    pid_t m_pid = -1;
    bool m_running = false;
    std::string m_failure;
};

} // namespace veln::test
