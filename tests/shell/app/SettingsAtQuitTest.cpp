// Quitting with settings that could not be saved: the change is written once more, and when that
// fails too the user is told, may try again, or goes knowing what is lost.
#include "shell/app/SettingsAtQuit.h"

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "platform/defaults/UserDefaults.h"
#include "shell/UiTest.h"
#include "support/ReadOnlyFolder.h"

namespace ambio {
namespace {

using SettingsAtQuit::Choice;

class QuitWithUnsaved : public ::testing::Test {
 protected:
  QuitWithUnsaved() {
    defaults_.set("audio.muted", false);
    readOnly_.emplace(folder());
    EXPECT_TRUE(readOnly_->refusesWrites());
    defaults_.set("audio.muted", true);  // the change the disk refused
  }
  QString folder() const { return dir_.filePath("tessaro-ambio"); }
  std::optional<bool> stored() const { return platform::UserDefaults(defaults_.filePath()).boolValue("audio.muted"); }
  QString said() const {
    return QStringLiteral("No se pudieron guardar los ajustes: no hay permiso para escribir en ") + folder() +
           QString::fromUtf8(". Los cambios que no se guardaron se perderán al salir.");
  }

  QTemporaryDir dir_;
  platform::UserDefaults defaults_{dir_.filePath("tessaro-ambio/defaults.plist")};
  std::optional<test::ReadOnlyFolder> readOnly_;
};

TEST_F(QuitWithUnsaved, TheLastTryThatWorksAsksNothing) {
  readOnly_->writable();
  int asked = 0;
  EXPECT_TRUE(SettingsAtQuit::finish(defaults_, [&](const QString&) { return ++asked, Choice::quit; }));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(stored(), true);
}

TEST_F(QuitWithUnsaved, TheUserIsToldAndMayTryAgainOnceTheDiskTakesIt) {
  QStringList texts;
  EXPECT_TRUE(SettingsAtQuit::finish(defaults_, [&](const QString& text) {
    texts << text;
    if (texts.size() == 2) readOnly_->writable();  // the user frees the folder between two tries
    return Choice::retry;
  }));
  EXPECT_EQ(texts, QStringList({said(), said()}));
  EXPECT_EQ(stored(), true);
  EXPECT_FALSE(defaults_.health().unsavedChanges);
}

TEST_F(QuitWithUnsaved, QuittingWithoutSavingLeavesTheFileAsItWas) {
  int asked = 0;
  EXPECT_FALSE(SettingsAtQuit::finish(defaults_, [&](const QString&) { return ++asked, Choice::quit; }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(stored(), false);
}

// A quit that nobody may be there to answer (a logout's SIGTERM, a picture's run) tries the save
// once and goes: no box waits for an answer.
TEST_F(QuitWithUnsaved, AQuitNobodyCanAnswerTriesOnceAndGoesWithoutABox) {
  struct Case {
    const char* name;
    bool picture, terminated;
  } cases[] = {{"terminated", false, true}, {"a picture", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool boxShown = false;
    // Were a box shown, this closes it from inside its own loop, so the case fails, not hangs.
    QTimer::singleShot(0, [&boxShown] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        boxShown = true;
        modal->close();
      }
    });
    EXPECT_FALSE(SettingsAtQuit::finish(defaults_, SettingsAtQuit::askFor(c.picture, c.terminated)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(boxShown);
    EXPECT_EQ(stored(), false);
  }
}

TEST_F(QuitWithUnsaved, TheBoxTriesAgainOnReturnAndQuitsOnEscape) {
  const std::unique_ptr<QMessageBox> box(SettingsAtQuit::makeBox(said()));
  EXPECT_EQ(box->text(), said());
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Tessaro Ambio"));
  EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Reintentar"));
  EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("Salir sin guardar"));
  EXPECT_EQ(box->buttons().size(), 2);
  box->show();  // lays the text out as exec() does, wrapped to the box's width
  uitest::saveArtifact(uitest::grab(*box, box->size()), QStringLiteral("settings-unsaved-at-quit.png"));
}

}  // namespace
}  // namespace ambio
