// The backend's state file is read as damaged data may hold it: a speaker layout longer than any
// device (or than its own device) is refused, and what else the entry holds stays.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "PipeWireFixture.h"
#include "platform/hardware/pipewire/PipeWireState.h"

namespace ambio::test {
namespace {

using hw::pipewire::PipeWireState;

// An entry with a layout of `n` labels (1, 2, …) and the stereo pair 3, 4.
QJsonObject entry(int n) {
  QJsonArray layout;
  for (int i = 0; i < n; ++i) layout.append(i + 1);
  return QJsonObject{{"layoutTag", static_cast<double>(hw::kLayoutTagUseChannelDescriptions)},
                     {"layout", layout},
                     {"stereoPair", QJsonArray{3, 4}}};
}

void writeState(const QString& path, const QJsonObject& devices) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument(QJsonObject{{"devices", devices}}).toJson(QJsonDocument::Compact));
}

}  // namespace

TEST(PipeWireStateFile, ALayoutLongerThanAnyDeviceIsRefusedWhenRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath("pipewire-hardware.json");
  struct Case {
    const char* uid;
    int labels;
    bool kept;
  } cases[] = {{"twelve", 12, true}, {"sixty-four", 64, true}, {"sixty-five", 65, false}, {"million", 1000000, false}};
  QJsonObject devices;
  for (const Case& c : cases) devices[c.uid] = entry(c.labels);
  writeState(path, devices);

  const PipeWireState state(path.toStdString());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    const auto* d = state.find(c.uid);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->layout.size(), c.kept ? std::size_t(c.labels) : 0u);
    EXPECT_EQ(d->layoutTag.has_value(), c.kept);
    EXPECT_EQ(d->stereoPair, (std::array<std::uint32_t, 2>{3, 4})) << "the rest of the entry stays";
  }
}

TEST_F(PipeWireTest, ALayoutLongerThanItsDeviceReadsAsNoLayout) {
  const hw::ObjectID interface = device("virtual-interface-714");
  ASSERT_NE(interface, 0u);
  const int channels = HAL::channelCount(interface, hw::kScopeOutput);
  ASSERT_GT(channels, 2);
  const int systemChannels = HAL::channelCount(device("system-output"), hw::kScopeOutput);
  ASSERT_GT(systemChannels, 0);
  writeState(QString::fromStdString(PipeWireState::defaultPath()),
             QJsonObject{{"virtual-interface-714", entry(channels + 1)}, {"system-output", entry(systemChannels)}});

  // A new connection (as after a restart) reads the file.
  ASSERT_TRUE(reconnect());
  const hw::ObjectID again = device("virtual-interface-714");
  EXPECT_TRUE(HAL::outputLayoutLabels(again).empty());
  EXPECT_EQ(HAL::stereoPair(again), (std::array<std::uint32_t, 2>{3, 4}));
  EXPECT_EQ(HAL::outputLayoutLabels(device("system-output")).size(), std::size_t(systemChannels))
      << "a layout that fits its device reads";
}

}  // namespace ambio::test
