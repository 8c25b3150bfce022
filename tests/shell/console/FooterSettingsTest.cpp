// The footer says when the settings cannot be written (a read-only settings folder) or could
// not be read (the damaged file kept aside), once, and lets go of it when a write succeeds. It
// also says where a stored configuration that could not be read was kept.
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/defaults/DefaultsRetry.h"
#include "platform/json/JsonWriter.h"
#include "shell/console/FooterBar.h"
#include "shell/console/FooterDecisions.h"
#include "shell/kit/ElidedLabel.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/Theme.h"
#include "shell/sheets/PanelFixture.h"
#include "support/ReadOnlyFolder.h"

using namespace ambio;
using namespace ambio::test;

namespace {

// The panel's studio with a settings file of its own in a temporary folder.
class FooterSettings : public ::testing::Test {
 protected:
  FooterSettings() : world(panelRig()) {}
  ~FooterSettings() override {
    bar.reset();
    audio.reset();
    Snapshot::overrideRequested(std::nullopt);
  }
  QString folder() const { return dir.filePath("tessaro-ambio"); }
  QString path() const { return folder() + "/defaults.plist"; }

  // Opens the settings file (as a start of the application does) and the footer over it.
  void start() {
    Snapshot::overrideRequested(false);
    defaults = std::make_unique<platform::UserDefaults>(path());
    store = std::make_unique<SpeakerStore>(*defaults);
    audio = std::make_unique<AudioSystem>(*store, *defaults);
    settle();
    bar = std::make_unique<FooterBar>(SharedObjects{&devices, store.get(), audio.get(), nullptr});
    bar->resize(1100, bar->sizeHint().height());
    bar->show();
    settle();
  }
  // The picture of the footer, and whether the settings line's area holds its warning colour.
  bool drawsTheLine(const QString& artifact) {
    const QImage image = uitest::grab(*bar, bar->size());
    uitest::saveArtifact(image, artifact);
    const QRect line = bar->settingsLine()->geometry();
    return uitest::anyNear(image, line, Theme::warn, 40);
  }
  // The trim and mute a fresh start reads from the file.
  std::pair<double, bool> storedLeft() const {
    platform::UserDefaults reread(path());
    SpeakerStore again(reread);
    const auto& s = again.config()->settings.at(Speaker::L);
    return {s.trimDb, s.mute};
  }

  QTemporaryDir dir;
  ManualWorld world;
  HandoffController devices;
  std::unique_ptr<platform::UserDefaults> defaults;
  std::unique_ptr<SpeakerStore> store;
  std::unique_ptr<AudioSystem> audio;
  std::unique_ptr<FooterBar> bar;
};

}  // namespace

TEST_F(FooterSettings, AReadOnlySettingsFolderIsSaidOnceAndClearedByTheFirstWriteThatSucceeds) {
  start();
  ASSERT_TRUE(store->setConfig(fiveOne()));
  settle();
  EXPECT_TRUE(bar->settingsText().isEmpty());
  EXPECT_TRUE(bar->settingsLine()->text().isEmpty());

  ReadOnlyFolder readOnly(folder());
  ASSERT_TRUE(readOnly.refusesWrites());
  store->binding(Speaker::L, &SpeakerSetting::trimDb).set(-6);
  settle();
  const QString said =
      QStringLiteral("No se pudieron guardar los ajustes: no hay permiso para escribir en ") + folder();
  EXPECT_EQ(bar->settingsText(), said);
  EXPECT_EQ(bar->settingsLine()->toolTip(), said);
  EXPECT_TRUE(drawsTheLine(QStringLiteral("footer-settings-not-saved.png")));
  EXPECT_LE(bar->settingsLine()->geometry().right(), bar->backendLabel()->geometry().left())
      << "before the hardware's name";
  EXPECT_GE(bar->settingsLine()->geometry().left(), bar->systemOutputButton()->geometry().right())
      << "after the controls, which keep their room";

  store->binding(Speaker::L, &SpeakerSetting::mute).set(true);
  settle();
  EXPECT_EQ(bar->settingsText(), said) << "still the one line";
  EXPECT_EQ(storedLeft(), std::make_pair(0.0, false)) << "a restart would lose both changes";

  readOnly.writable();
  store->binding(Speaker::L, &SpeakerSetting::delayMs).set(1.5);
  settle();
  EXPECT_TRUE(bar->settingsText().isEmpty());
  EXPECT_TRUE(bar->settingsLine()->text().isEmpty());
  EXPECT_FALSE(drawsTheLine(QStringLiteral("footer-settings-saved-again.png")));
  EXPECT_EQ(storedLeft(), std::make_pair(-6.0, true)) << "the next write carried every change";
}

// The disk comes back and the user changes nothing more: the change made during the failure is
// saved by the retry, and the line goes.
TEST_F(FooterSettings, AChangeThatCouldNotBeSavedIsSavedByTheRetryAndTheLineGoes) {
  start();  // on the manual Clock of the panel's studio
  platform::DefaultsRetry retry(*defaults);
  ASSERT_TRUE(store->setConfig(fiveOne()));
  ReadOnlyFolder readOnly(folder());
  ASSERT_TRUE(readOnly.refusesWrites());
  store->binding(Speaker::L, &SpeakerSetting::trimDb).set(-6);
  settle();
  EXPECT_FALSE(bar->settingsText().isEmpty());

  readOnly.writable();
  platform::Clock::advance(platform::DefaultsRetry::interval);
  EXPECT_TRUE(waitUntil([&] { return bar->settingsText().isEmpty(); }));
  EXPECT_TRUE(bar->settingsLine()->text().isEmpty());
  EXPECT_EQ(storedLeft(), std::make_pair(-6.0, false));
}

TEST_F(FooterSettings, ADamagedFileIsSaidWithWhereItsCopyIs) {
  QDir().mkpath(folder());
  QFile damaged(path());
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("not a property list");
  damaged.close();
  start();
  const QString said = QStringLiteral("No se pudieron leer los ajustes; se guardó una copia en ") + path() +
                       QStringLiteral(".unreadable");
  EXPECT_EQ(bar->settingsText(), said);
  EXPECT_TRUE(drawsTheLine(QStringLiteral("footer-settings-unreadable.png")));
  bar->resize(700, bar->height());
  settle();
  EXPECT_TRUE(bar->settingsLine()->shownText().endsWith(QStringLiteral("…"))) << "cut to the room it has";
  EXPECT_EQ(bar->settingsLine()->toolTip(), said);
}

// A configuration stored with more bands than a list may hold opens the window as if never set
// up; the footer says so and where its text is, and the first interface chosen keeps the copy.
TEST_F(FooterSettings, AStoredConfigurationThatCannotBeReadIsSaidWithWhereItsCopyIs) {
  SpeakerConfig tooLong = fiveOne();
  tooLong.settings[Speaker::L].eq.resize(SpeakerSetting::maxStoredBands + 1);
  const QByteArray text = *json::encodeRecord(tooLong);
  QDir().mkpath(folder());
  {
    platform::UserDefaults earlier(path());
    earlier.set(SpeakerStore::key, text);
  }
  start();
  EXPECT_FALSE(store->config());
  const QString said = QString::fromUtf8(
                           "No se pudo leer la configuración guardada; se guardó una copia con la clave "
                           "«speakers.config.v1.unreadable» en ") +
                       path();
  EXPECT_EQ(bar->settingsText(), said);
  EXPECT_EQ(bar->settingsLine()->toolTip(), said);
  EXPECT_TRUE(drawsTheLine(QStringLiteral("footer-config-unreadable.png")));
  EXPECT_EQ(platform::UserDefaults(path()).dataValue(SpeakerStore::key + SpeakerStore::unreadableSuffix), text)
      << "already in the file";

  ASSERT_TRUE(store->setConfig(fiveOne()));
  settle();
  const platform::UserDefaults reread(path());
  EXPECT_EQ(reread.dataValue(SpeakerStore::key + SpeakerStore::unreadableSuffix), text);
  EXPECT_NE(reread.dataValue(SpeakerStore::key), text);
  EXPECT_EQ(bar->settingsText(), said) << "once, for the whole run";
}

TEST(FooterSettingsText, AnUnreadableConfigurationSaysWhereItsCopyIs) {
  struct Case {
    const char* name;
    std::optional<QString> copyKey;
    QString file;
    std::optional<QString> text;
  } cases[] = {
      {"read", std::nullopt, QStringLiteral("/c/defaults.plist"), std::nullopt},
      {"kept in the file", QStringLiteral("k.unreadable"), QStringLiteral("/c/defaults.plist"),
       QString::fromUtf8("No se pudo leer la configuración guardada; se guardó una copia con la clave «k.unreadable» en "
                         "/c/defaults.plist")},
      {"settings in memory", QStringLiteral("k.unreadable"), QString(),
       QString::fromUtf8("No se pudo leer la configuración guardada; se guardó una copia con la clave «k.unreadable» en "
                         "los ajustes")},
  };
  for (const Case& c : cases) EXPECT_EQ(FooterDecisions::unreadableConfigText(c.copyKey, c.file), c.text) << c.name;
}

TEST(FooterSettingsText, WriteFailuresComeFirst) {
  using Health = platform::UserDefaults::Health;
  struct Case {
    const char* name;
    Health health;
    std::optional<QString> text;
  } cases[] = {
      {"all well", {}, std::nullopt},
      {"not written", {QStringLiteral("el disco está lleno"), std::nullopt},
       QStringLiteral("No se pudieron guardar los ajustes: el disco está lleno")},
      {"not read", {std::nullopt, QStringLiteral("/c/defaults.plist.unreadable.2")},
       QStringLiteral("No se pudieron leer los ajustes; se guardó una copia en /c/defaults.plist.unreadable.2")},
      {"both", {QStringLiteral("el disco está lleno"), QStringLiteral("/c/x")},
       QStringLiteral("No se pudieron guardar los ajustes: el disco está lleno")},
  };
  for (const Case& c : cases) EXPECT_EQ(FooterDecisions::settingsText(c.health), c.text) << c.name;
}
