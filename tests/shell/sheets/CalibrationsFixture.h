#pragma once
// A speaker store over in-memory defaults with a 5.1 configuration and its calibrations, a
// record of every call the menu and the sheet make (each still takes effect), and file panels
// and alerts answered by the test.
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/SharedObjects.h"
#include "shell/UiTest.h"
#include "shell/sheets/ProfileCalls.h"
#include "shell/sheets/ProfileDialogs.h"
#include "support/LayoutOnOutputs.h"

namespace ambio::test {

// Each call as "op" or "op argument", the argument being a calibration's name where there is one.
class RecordingCalls : public ProfileCalls {
 public:
  explicit RecordingCalls(SpeakerStore& store) : ProfileCalls(store, nullptr) {}

  std::vector<QString> log;
  std::optional<QString> lastDevice;  // of the last createProfile
  std::vector<QString> pluginsNotAnswering;  // what saveAllPluginStates answers

  void stopTest() override { note(QStringLiteral("stopTest")); }
  std::vector<QString> saveAllPluginStates() override {
    note(QStringLiteral("saveAllPluginStates"));
    return pluginsNotAnswering;
  }
  void activate(const QUuid& id) override {
    note(QStringLiteral("activate ") + nameOf(id));
    ProfileCalls::activate(id);
  }
  void createProfile(const QString& name, SpeakerLayout layout, bool keepCalibration, TargetCurve target,
                     const std::optional<AudioDevice>& device) override {
    note(QStringLiteral("createProfile ") + name);
    lastDevice = device ? std::optional<QString>(device->uid) : std::nullopt;
    ProfileCalls::createProfile(name, layout, keepCalibration, target, device);
  }
  void duplicate(const QUuid& id) override {
    note(QStringLiteral("duplicate ") + nameOf(id));
    ProfileCalls::duplicate(id);
  }
  void rename(const QUuid& id, const QString& name) override {
    note(QStringLiteral("rename ") + nameOf(id) + QStringLiteral(" to ") + name);
    ProfileCalls::rename(id, name);
  }
  void deleteProfile(const QUuid& id) override {
    note(QStringLiteral("deleteProfile ") + nameOf(id));
    ProfileCalls::deleteProfile(id);
  }
  std::optional<QByteArray> exportData(const QUuid& id) override {
    note(QStringLiteral("exportData ") + nameOf(id));
    return ProfileCalls::exportData(id);
  }
  void importProfile(const QByteArray& bytes) override {
    note(QStringLiteral("importProfile"));
    ProfileCalls::importProfile(bytes);
  }

  int count(const QString& prefix) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const QString& c) { return c.startsWith(prefix); }));
  }

 private:
  void note(const QString& call) { log.push_back(call); }
  QString nameOf(const QUuid& id) const {
    for (const auto& p : speakers().profiles())
      if (p.id == id) return p.name;
    return QStringLiteral("?");
  }
};

// Answers set by the test; what the menu asked, kept.
class FakeDialogs : public ProfileDialogs {
 public:
  std::optional<QString> saveAnswer;
  std::optional<QString> openAnswer;
  bool confirmAnswer = true;
  std::function<void()> onSave;  // runs as the save panel closes, before the file is written

  std::vector<QString> asked;  // "save <name>", "open", "confirm <title>"
  QString saveMessage, openMessage, confirmMessage, confirmAction;
  struct Alert {
    QString title, message;
  };
  std::vector<Alert> alerts;

  std::optional<QString> saveFile(QWidget*, const QString& fileName, const QString& message) override {
    asked.push_back(QStringLiteral("save ") + fileName);
    saveMessage = message;
    if (onSave) onSave();
    return saveAnswer;
  }
  std::optional<QString> openFile(QWidget*, const QString& message) override {
    asked.push_back(QStringLiteral("open"));
    openMessage = message;
    return openAnswer;
  }
  bool confirm(QWidget*, const QString& title, const QString& message, const QString& action) override {
    asked.push_back(QStringLiteral("confirm ") + title);
    confirmMessage = message;
    confirmAction = action;
    return confirmAnswer;
  }
  void alert(QWidget*, const QString& title, const QString& message) override {
    alerts.push_back({title, message});
  }
};

inline SpeakerConfig fiveOneConfig() {
  SpeakerConfig config = test::layoutOnOutputs(QStringLiteral("studio-6"), SpeakerLayout::s51);
  return config;
}

class CalibrationsTest : public ::testing::Test {
 protected:
  CalibrationsTest() { uitest::installLook(); }

  // "Sala 5.1" (5.1, no curve), then the given calibrations created in turn; the last is active.
  void configure() { ASSERT_TRUE(store.setConfig(fiveOneConfig())); }
  void add(const QString& name, SpeakerLayout layout, std::optional<TargetCurve> target) {
    store.createProfile(name, layout, false, target);
  }
  // Three calibrations, "Estudio 7.1.4" active.
  void configureThree() {
    configure();
    add(QStringLiteral("Cine"), SpeakerLayout::s51, TargetCurve::warm);
    add(QStringLiteral("Estudio 7.1.4"), SpeakerLayout::s714, TargetCurve::studio);
  }
  const CalibrationProfile& profile(const QString& name) const {
    for (const auto& p : store.profiles())
      if (p.name == name) return p;
    throw std::runtime_error("no calibration " + name.toStdString());
  }
  QString activeName() const {
    const auto active = store.activeProfile();
    return active ? active->name : QString();
  }
  SharedObjects shared() { return {nullptr, &store, nullptr, nullptr}; }

  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  std::shared_ptr<RecordingCalls> calls = std::make_shared<RecordingCalls>(store);
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
};

}  // namespace ambio::test
