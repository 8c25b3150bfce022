// Which audio hardware AMBIO_AUDIO selects, and what happens without a PipeWire server.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "platform/hardware/AudioBackendChoice.h"
#include "platform/hardware/HardwareBackend.h"
#include "platform/hardware/virtual/World.h"

namespace ambio::platform::hw {
namespace {

TEST(AudioBackendChoiceTest, RequestAndServerDecideTheBackend) {
  struct Case {
    // Null stands for the variable not being set, which the table keeps apart from an empty value.
    const char* value;
    bool server;
    bool pipewire;
    bool refused;
  };
  // Unset and empty both follow the server: PipeWire with one, no PipeWire and no error without.
  // "virtual" ignores a running server; "pipewire" without one is refused instead of falling back,
  // and the unlisted "alsa" is refused even with one. No refused row selects PipeWire.
  const Case cases[] = {
      {nullptr, true, true, false},     {nullptr, false, false, false},   {"", true, true, false},
      {"virtual", true, false, false},  {"virtual", false, false, false}, {"pipewire", true, true, false},
      {"pipewire", false, false, true}, {"alsa", true, false, true},
  };
  for (const auto& c : cases) {
    // A std::string cannot be built from a null pointer, so the unset case needs its own text.
    SCOPED_TRACE(std::string(c.value ? c.value : "(unset)") + (c.server ? " with server" : " without server"));
    const auto d = decideAudioBackend(audioBackendRequest(c.value), c.server);
    EXPECT_EQ(d.usePipeWire, c.pipewire);
    EXPECT_EQ(d.error.has_value(), c.refused);
  }
}

TEST(AudioBackendChoiceTest, WithoutAServerTheVirtualStudioAnswersUnlessPipeWireIsDemanded) {
  // The test home has a fresh runtime directory: no PipeWire socket in it.
  qunsetenv("PIPEWIRE_REMOTE");
  qputenv("AMBIO_AUDIO", "pipewire");
  const auto refusal = installAudioBackendFromEnvironment();
  // Stops here if there is no refusal, since the next check dereferences it.
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find("no PipeWire server answers"), std::string::npos);

  // The server is still absent; only the demand is gone, so the same call now has to succeed.
  qunsetenv("AMBIO_AUDIO");
  EXPECT_FALSE(installAudioBackendFromEnvironment().has_value());
  EXPECT_STREQ(HardwareBackend::current()->displayName(), "Estudio virtual");
  // Leaves no World current for tests that run later in this process.
  World::setCurrent(nullptr);
}

}  // namespace
}  // namespace ambio::platform::hw
