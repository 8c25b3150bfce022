#pragma once
// A PipeWire backend connected to the test's private daemon (tests/pipewire-session) and
// installed as the hardware every call of AudioHardware.h reaches; small readers and waits.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "audio/devices/HAL.h"
#include "platform/hardware/HardwareBackend.h"
#include "platform/hardware/pipewire/MetadataMonitor.h"
#include "platform/hardware/pipewire/PipeWireHardware.h"

namespace ambio::test {

namespace hw = platform::hw;

// Runs the event loop until `done` holds or the time is up; returns whether it held.
inline bool eventually(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

inline std::string runOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The test daemon's state as tests/pipewire-session writes it: "running N", "stopped N", "failed".
inline std::string sessionState() {
  QFile f(QString::fromLocal8Bit(qgetenv("AMBIO_PIPEWIRE_SESSION_STATE")));
  return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string();
}

// Kills the test's PipeWire outright (and stops WirePlumber), as a crash of the user's audio
// server would; true once both are gone.
inline bool killDaemons() {
  const auto pid = qEnvironmentVariableIntValue("AMBIO_PIPEWIRE_SESSION_PID");
  if (pid <= 0 || ::kill(pid, SIGUSR1) != 0) return false;
  return eventually([] { return sessionState().rfind("stopped", 0) == 0; }, 10000);
}

// Starts them again; true once WirePlumber has configured the devices and chosen the defaults.
inline bool startDaemons() {
  const auto pid = qEnvironmentVariableIntValue("AMBIO_PIPEWIRE_SESSION_PID");
  if (pid <= 0 || ::kill(pid, SIGUSR2) != 0) return false;
  eventually([] { return sessionState().rfind("running", 0) == 0 || sessionState() == "failed"; }, 30000);
  return sessionState().rfind("running", 0) == 0;
}

class PipeWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("AMBIO_PIPEWIRE_SESSION"), nullptr) << "run under tests/pipewire-session";
    // Bound before the layer, while nothing changes: neither misses a change later.
    ASSERT_TRUE(eventually([&] { return !daemon.name("default.audio.sink").empty(); })) << "no default output";
    ASSERT_TRUE(connect()) << "no connection to the daemon";
  }
  void TearDown() override { disconnect(); }

  // Opens a connection and installs it as the hardware; false when none could be opened.
  [[nodiscard]] bool connect() {
    backend = hw::pipewire::PipeWireHardware::connect();
    if (!backend) return false;
    hw::HardwareBackend::install(backend);
    return true;
  }
  void disconnect() {
    hw::HardwareBackend::install(nullptr);
    backend.reset();
  }
  // The connection dropped and a new one opened, as after a restart of the application.
  [[nodiscard]] bool reconnect() {
    disconnect();
    return connect();
  }

  hw::ObjectID device(const std::string& uid) { return backend ? backend->deviceID(uid) : 0; }
  hw::ObjectID defaultOutput() {
    return HAL::getUInt32(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice)).value_or(0);
  }
  hw::ObjectID defaultInput() {
    return HAL::getUInt32(hw::kSystemObject, HAL::address(hw::kPropDefaultInputDevice)).value_or(0);
  }
  // The node.name WirePlumber reports as the default output.
  std::string daemonDefaultSink() { return daemon.name("default.audio.sink"); }

  // The defaults as the layer and as the daemon see them, for a failure's message.
  std::string describeDefaults() {
    std::string text = "the layer reports output " + std::to_string(defaultOutput()) + " (interface " +
                       std::to_string(device("virtual-interface-714")) + ", system output " +
                       std::to_string(device("system-output")) + "); the daemon's default output: ";
    return text + daemonDefaultSink();
  }

  MetadataMonitor daemon;
  std::shared_ptr<hw::pipewire::PipeWireHardware> backend;
};

}  // namespace ambio::test
