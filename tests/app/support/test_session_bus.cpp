/*
 * Starts a private dbus-daemon from a config written into a temporary folder, points
 * DBUS_SESSION_BUS_ADDRESS at it, and can also start gnome-keyring-daemon on that bus. The
 * constructor always starts the bus first, because the keyring daemon is given the bus address and
 * is waited for through a session-bus query. The destructor stops the keyring before the bus.
 * waitFor polls each readiness condition and also checks whether the child has exited, so a daemon
 * that dies early fails at once instead of after the timeout.
 */
#include "tests/app/support/test_session_bus.h"

#include "tests/app/support/child_process.h"
#include "tests/server/support/process.h"

#include <sys/wait.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

namespace feltmark::testing {
namespace {

using server::test::stopProcess;

// A session bus that only routes messages: no service files, so that no daemon of the
// machine is started on the test's behalf.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

constexpr const char* kKeyringPassword = "feltmark-test-keyring";

// Polls a condition that another process makes true; raises after 30 seconds.
void waitFor(const std::function<bool()>& ready, const std::string& what, pid_t process) {
    // 1200 tries of 25 ms each give the 30 seconds.
    for (int i = 0; i < 1200; ++i) {
        if (ready()) return;
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs and returns its pid only once
        // it has ended.
        if (waitpid(process, &status, WNOHANG) == process) throw std::runtime_error(what + ": the process ended");
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    throw std::runtime_error(what + ": not ready after 30 s");
}

}  // namespace

TestSessionBus::TestSessionBus(Keyring keyring) {
    startBus();
    if (keyring == Keyring::gnomeKeyring) startKeyring();
}

TestSessionBus::~TestSessionBus() {
    if (keyringPid_) stopProcess(keyringPid_);
    if (busPid_) stopProcess(busPid_);
}

void TestSessionBus::startBus() {
    const std::filesystem::path socket = root_ / "bus";
    std::string config = kBusConfig;
    // 8 is the length of "@SOCKET@".
    config.replace(config.find("@SOCKET@"), 8, socket.string());
    writeFile(root_ / "bus.conf", config);
    busPid_ = spawnChild({"/usr/bin/dbus-daemon", "--config-file=" + (root_ / "bus.conf").string(), "--nofork"},
                           root_ / "bus.log");
    // The socket file exists only once the daemon listens on it, so its presence is the sign that
    // the bus is ready.
    waitFor([&] { return std::filesystem::exists(socket); }, "dbus-daemon", busPid_);
    address_ = "unix:path=" + socket.string();
    // The last argument, 1, replaces any address inherited from the environment, so later
    // connections made by this process reach the test bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

void TestSessionBus::startKeyring() {
    // Its keyring files and sockets stay in the test's folder.
    const std::filesystem::path runtime = root_ / "run";
    std::filesystem::create_directories(runtime);
    // The runtime directory is made private to its owner, as the XDG runtime directory rules
    // require.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    writeFile(root_ / "password", kKeyringPassword);
    // env sets HOME, the XDG folders and the bus address only for the daemon, so its keyring files
    // and sockets are created under root_. The password file is the third argument to spawnChild,
    // alongside --unlock.
    keyringPid_ = spawnChild({"/usr/bin/env", "HOME=" + root_.str(), "XDG_DATA_HOME=" + (root_ / "data").string(),
                                "XDG_CONFIG_HOME=" + (root_ / "config").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                "DBUS_SESSION_BUS_ADDRESS=" + address_, "/usr/bin/gnome-keyring-daemon",
                                "--foreground", "--unlock", "--components=secrets"},
                               root_ / "keyring.log", root_ / "password");
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) throw std::runtime_error("cannot connect to the test session bus");
    // The daemon counts as ready once it owns the org.freedesktop.secrets name on the test bus.
    waitFor([&] { return bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); },
            "gnome-keyring-daemon", keyringPid_);
}

}  // namespace feltmark::testing
