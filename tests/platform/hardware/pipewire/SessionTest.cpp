// The private PipeWire daemon the `pipewire` tests run beside (tests/pipewire-session): the
// devices it offers, the defaults WirePlumber chooses, and the loop-back to the microphone.
#include <gtest/gtest.h>
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/hardware/pipewire/LoopConnection.h"

namespace ambio::test {
namespace {

// Connects to the daemon as a client, keeps a local copy of its object graph, and checks that copy
// against the expected devices, defaults and links. Callbacks on the loop's thread fill the maps
// of Session; the tests read them on their own thread through locked(), so neither sees a
// half-made change. The copy is as fresh as the last sync(): the fixture calls it before a test
// body, and a test that changes the graph must call it again before looking. Links hold port ids
// and ports hold node ids, so a link is turned into names by following both.
struct Port {
  uint32_t id;
  uint32_t node;
  std::string name;
  std::string direction;
};

struct Link {
  uint32_t outputPort;
  uint32_t inputPort;
};

// A null dictionary, a missing key and an empty value all come back as the empty string, so
// callers need no null checks.
std::string prop(const spa_dict* props, const char* key) {
  const char* v = props ? spa_dict_lookup(props, key) : nullptr;
  return v ? v : "";
}

// Registry properties are text, so "42" becomes 42; a missing or empty one becomes SPA_ID_INVALID.
uint32_t idProp(const spa_dict* props, const char* key) {
  const std::string v = prop(props, key);
  return v.empty() ? SPA_ID_INVALID : static_cast<uint32_t>(std::stoul(v));
}

// A client on a pw_thread_loop mirroring the registry's nodes, ports and links and the "default"
// metadata. Every member is touched only with the loop locked.
class Session {
 public:
  Session() {
    // Holding the lock keeps the loop's thread from dispatching between the request for the
    // registry and the adding of its listener, so the first globals are not lost.
    connection_.lock();
    if (pw_core* core = connection_.core()) {
      pw_core_add_listener(core, &coreListener_, &coreEvents, this);
      registry_ = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
      pw_registry_add_listener(registry_, &registryListener_, &registryEvents, this);
    }
    connection_.unlock();
  }

  ~Session() {
    // The proxies belong to the core's connection, so they are destroyed before close(), and under
    // the lock because the loop may still be dispatching to them.
    connection_.lock();
    if (metadata_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
    if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    connection_.unlock();
    connection_.close();
    pw_deinit();
  }

  bool connected() const { return connection_.core() != nullptr; }

  // A round trip: every event the daemon sent before it has arrived. Twice, so that objects bound
  // in the first round (the metadata) have reported their state as well.
  bool sync() {
    for (int round = 0; round < 2; ++round) {
      connection_.lock();
      // The daemon answers with a done event carrying this number, and onDone stores it in
      // doneSeq_.
      const int seq = pw_core_sync(connection_.core(), PW_ID_CORE, 0);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // The wait releases the lock while it sleeps, which lets the callbacks run. It lasts at most
      // a second a time, and the condition is checked again after each wake, so a silent daemon
      // ends the round soon after its ten-second deadline.
      while (doneSeq_ < seq && std::chrono::steady_clock::now() < deadline)
        pw_thread_loop_timed_wait(connection_.loop(), 1);
      const bool done = doneSeq_ >= seq;
      connection_.unlock();
      if (!done) return false;
    }
    return true;
  }

  // The result is held by value before the lock is released, so callers get a copy and not a
  // reference into a map that a callback may change.
  template <class F>
  auto locked(F f) {
    connection_.lock();
    auto result = f();
    connection_.unlock();
    return result;
  }

  // Both maps are keyed by the node's global id and are filled and erased together.
  std::map<uint32_t, std::string> nodeNames, mediaClasses;
  std::map<uint32_t, Port> ports;
  std::map<uint32_t, Link> links;
  // Metadata key to its raw value, a JSON text such as {"name":"system-output"}, which
  // defaultName() unpacks.
  std::map<std::string, std::string> defaults;

 private:
  static void onDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<Session*>(data);
    if (id == PW_ID_CORE) self->doneSeq_ = seq;
    // Wakes the wait in sync(); false means the loop does not pause for the waiter to accept.
    pw_thread_loop_signal(self->connection_.loop(), false);
  }

  static void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
    auto* self = static_cast<Session*>(data);
    // A std::string makes the comparisons below compare text; the bare pointers would compare
    // addresses.
    const std::string t = type;
    if (t == PW_TYPE_INTERFACE_Node) {
      self->nodeNames[id] = prop(props, PW_KEY_NODE_NAME);
      self->mediaClasses[id] = prop(props, PW_KEY_MEDIA_CLASS);
    } else if (t == PW_TYPE_INTERFACE_Port) {
      self->ports[id] = {id, idProp(props, PW_KEY_NODE_ID), prop(props, PW_KEY_PORT_NAME),
                         prop(props, PW_KEY_PORT_DIRECTION)};
    } else if (t == PW_TYPE_INTERFACE_Link) {
      self->links[id] = {idProp(props, PW_KEY_LINK_OUTPUT_PORT), idProp(props, PW_KEY_LINK_INPUT_PORT)};
    } else if (t == PW_TYPE_INTERFACE_Metadata && prop(props, PW_KEY_METADATA_NAME) == "default" &&
               !self->metadata_) {
      self->metadata_ = static_cast<pw_metadata*>(
          pw_registry_bind(self->registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
      // Added in the same callback as the bind, before the loop can dispatch the first properties
      // of the new proxy.
      pw_metadata_add_listener(self->metadata_, &self->metadataListener_, &metadataEvents, self);
    }
  }

  static void onGlobalRemove(void* data, uint32_t id) {
    auto* self = static_cast<Session*>(data);
    // The event gives an id without its type. Ids are shared by all kinds of object, so erasing
    // from each map is right, and a no-op where the id is absent.
    self->nodeNames.erase(id);
    self->mediaClasses.erase(id);
    self->ports.erase(id);
    self->links.erase(id);
  }

  static int onProperty(void* data, uint32_t subject, const char* key, const char*, const char* value) {
    auto* self = static_cast<Session*>(data);
    if (subject != PW_ID_CORE) return 0;
    // A null key means that all the subject's properties are gone, so it is tested before the null
    // value, which removes a single key.
    if (!key) self->defaults.clear();
    else if (!value) self->defaults.erase(key);
    else self->defaults[key] = value;
    return 0;
  }

  // Built member by member: the event tables grow with PipeWire's versions.
  static pw_core_events makeCoreEvents() {
    pw_core_events e{};
    // The version tells the library which callbacks the table has; those left null by the braces
    // are skipped.
    e.version = PW_VERSION_CORE_EVENTS;
    e.done = onDone;
    return e;
  }
  static pw_registry_events makeRegistryEvents() {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = onGlobal;
    e.global_remove = onGlobalRemove;
    return e;
  }
  static pw_metadata_events makeMetadataEvents() {
    pw_metadata_events e{};
    e.version = PW_VERSION_METADATA_EVENTS;
    e.property = onProperty;
    return e;
  }
  // Listeners keep a pointer to their table, so the tables are static and outlive any Session.
  static inline const pw_core_events coreEvents = makeCoreEvents();
  static inline const pw_registry_events registryEvents = makeRegistryEvents();
  static inline const pw_metadata_events metadataEvents = makeMetadataEvents();

  LoopConnection connection_{"session-test"};
  pw_registry* registry_ = nullptr;
  pw_metadata* metadata_ = nullptr;
  spa_hook coreListener_{}, registryListener_{}, metadataListener_{};
  // Starts below any sequence number sync() waits for, so the first round cannot pass before an
  // answer.
  int doneSeq_ = -1;
};

class PipeWireSessionTest : public ::testing::Test {
 protected:
  // The order matters: sync() uses the core, so the connection is checked first. A fatal failure
  // here skips the test body.
  void SetUp() override {
    ASSERT_NE(std::getenv("AMBIO_PIPEWIRE_SESSION"), nullptr) << "run under tests/pipewire-session";
    ASSERT_TRUE(session.connected());
    ASSERT_TRUE(session.sync());
  }

  // Gives SPA_ID_INVALID when no node has the name; of several, the lowest id wins, since the map
  // is ordered by id.
  uint32_t node(const std::string& name) {
    return session.locked([&] {
      for (const auto& [id, n] : session.nodeNames)
        if (n == name) return id;
      return SPA_ID_INVALID;
    });
  }

  std::vector<std::string> portNames(const std::string& nodeName, const std::string& direction) {
    const uint32_t id = node(nodeName);
    return session.locked([&] {
      std::vector<std::string> names;
      for (const auto& [_, p] : session.ports)
        if (p.node == id && p.direction == direction) names.push_back(p.name);
      // Ids follow the order of creation, so sorting by name makes the result comparable with a
      // fixed list.
      std::sort(names.begin(), names.end());
      return names;
    });
  }

  // An unset key yields an empty text, which parses to an empty object and so to an empty name.
  std::string defaultName(const std::string& key) {
    const std::string json = session.locked([&] { return session.defaults[key]; });
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().value("name").toString().toStdString();
  }

  bool linked(const std::string& outputPort, const std::string& inputPort) {
    return session.locked([&] {
      for (const auto& [_, l] : session.links) {
        auto out = session.ports.find(l.outputPort), in = session.ports.find(l.inputPort);
        // A link may be known while one of its ports is not; such a link cannot be named and is
        // passed over.
        if (out == session.ports.end() || in == session.ports.end()) continue;
        const std::string outName = session.nodeNames[out->second.node] + ":" + out->second.name;
        const std::string inName = session.nodeNames[in->second.node] + ":" + in->second.name;
        if (outName == outputPort && inName == inputPort) return true;
      }
      return false;
    });
  }

  Session session;
};

std::vector<std::string> prefixed(const std::string& prefix, const std::vector<std::string>& channels) {
  std::vector<std::string> names;
  for (const auto& c : channels) names.push_back(prefix + c);
  // Sorted as portNames() sorts, so "playback_FC" comes before "playback_FL" in both lists.
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::string> interfaceChannels = {"FL", "FR", "FC",  "LFE", "SL",  "SR",
                                                    "RL", "RR", "TFL", "TFR", "TRL", "TRR"};

TEST_F(PipeWireSessionTest, OffersTheInterfaceTheSystemOutputAndTheMicrophone) {
  struct Case {
    std::string node, mediaClass;
    std::vector<std::string> inputs, outputs;
  };
  // Port lists written out here must be in sorted order, as portNames() returns them.
  const Case cases[] = {
      {"virtual-interface-714", "Audio/Sink", prefixed("playback_", interfaceChannels),
       prefixed("monitor_", interfaceChannels)},
      {"system-output", "Audio/Sink", {"playback_FL", "playback_FR"}, {"monitor_FL", "monitor_FR"}},
      {"virtual-microphone", "Audio/Source/Virtual", {"input_MONO"}, {"capture_MONO"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    const uint32_t id = node(c.node);
    ASSERT_NE(id, SPA_ID_INVALID);
    EXPECT_EQ(session.locked([&] { return session.mediaClasses[id]; }), c.mediaClass);
    EXPECT_EQ(portNames(c.node, "in"), c.inputs);
    EXPECT_EQ(portNames(c.node, "out"), c.outputs);
  }
}

TEST_F(PipeWireSessionTest, DefaultsAreTheSystemOutputAndTheMicrophone) {
  EXPECT_EQ(defaultName("default.audio.sink"), "system-output");
  EXPECT_EQ(defaultName("default.audio.source"), "virtual-microphone");
}

TEST_F(PipeWireSessionTest, LoopbackLinksAnInterfaceChannelToTheMicrophone) {
  const std::string loopback = AMBIO_TEST_DATA_DIR "/pipewire/loopback";
  ASSERT_EQ(std::system((loopback + " FR").c_str()), 0);
  // The script's exit does not mean that its link has been reported to this client; the round trip
  // brings the event in.
  ASSERT_TRUE(session.sync());
  EXPECT_TRUE(linked("virtual-interface-714:monitor_FR", "virtual-microphone:input_MONO"));
  // The left channel shows that the script linked the channel asked for and not its neighbour as
  // well.
  EXPECT_FALSE(linked("virtual-interface-714:monitor_FL", "virtual-microphone:input_MONO"));

  // Taking the link away checks the removal path, through onGlobalRemove, and leaves the shared
  // daemon without it for later tests.
  ASSERT_EQ(std::system((loopback + " --off FR").c_str()), 0);
  ASSERT_TRUE(session.sync());
  EXPECT_FALSE(linked("virtual-interface-714:monitor_FR", "virtual-microphone:input_MONO"));
}

}  // namespace
}  // namespace ambio::test
