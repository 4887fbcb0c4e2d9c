#pragma once

#include "tests/core/test_support.h"

#include <sys/types.h>

#include <string>

namespace feltmark::testing {

// A D-Bus session bus of the test process's own, on which nothing is started on demand,
// and optionally gnome-keyring's Secret Service on it, unlocked with a test password, as
// the system keyring. Made once per process, after the application object and before
// anything talks to the bus (it sets DBUS_SESSION_BUS_ADDRESS), and ended after the last
// test, when no event loop runs any more: GLib's bus connection would otherwise end the
// process when the bus goes away.
class TestSessionBus {
public:
    enum class Keyring { none, gnomeKeyring };

    explicit TestSessionBus(Keyring keyring);
    ~TestSessionBus();
    TestSessionBus(const TestSessionBus&) = delete;
    TestSessionBus& operator=(const TestSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    void startBus();
    void startKeyring();

    TempDir root_;
    std::string address_;
    pid_t busPid_ = 0;
    pid_t keyringPid_ = 0;
};

}  // namespace feltmark::testing
