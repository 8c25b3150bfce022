/*
 * Drives the calibration menu from its entries down to the store and to files on disk.
 * CalibrationsTest provides the store, `calls`, whose log keeps the order of the operations asked
 * for, and `dialogs`, which gives prepared answers and records the questions and alerts. A test
 * sets the answers first, because the dialogs are answered while the entry is being triggered,
 * then triggers an entry by the start of its text and checks the log, the store and the temporary
 * folder. A save or open dialog with no answer set counts as cancelled.
 */
#include "shell/sheets/ProfileMenu.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

#include "shell/sheets/CalibrationsFixture.h"
#include "shell/sheets/ProfileMenuModel.h"
#include "support/EventLoop.h"

namespace ambio::test {
namespace {

class ProfileMenuTest : public CalibrationsTest {
 protected:
  // The recorders are handed over before any entry is triggered, so the menu's commands and
  // questions reach them.
  std::unique_ptr<ProfileMenu> makeMenu() {
    auto menu = std::make_unique<ProfileMenu>(shared());
    menu->setCalls(calls);
    menu->setDialogs(dialogs);
    return menu;
  }
  // The entry whose text starts with `prefix`, from the menu as it would open now.
  static QAction* entry(ProfileMenu& menu, const QString& prefix) {
    // The tests do not open the popup, so the entries are brought up to date with the store here.
    // Use the returned action before calling entry() again, since a rebuild may replace it.
    menu.rebuildEntries();
    // The first match wins and the heading takes part in the search, so a prefix has to be
    // specific enough.
    for (QAction* a : menu.popup()->actions())
      if (!a->isSeparator() && a->text().startsWith(prefix)) return a;
    // ADD_FAILURE() records the failure without ending the test; callers get null, and trigger()
    // then does nothing.
    ADD_FAILURE() << "no entry " << prefix.toStdString();
    return nullptr;
  }
  static void trigger(ProfileMenu& menu, const QString& prefix) {
    if (QAction* a = entry(menu, prefix)) a->trigger();
  }
  static QByteArray contents(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives a marker instead of empty bytes, so a missing file is not
    // mistaken for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes are flushed when `f` is destroyed at the end of the function, before the menu gets
    // to read the path.
    f.write(bytes);
  }

  // GoogleTest builds a fixture per test, so each test has its own empty folder, removed
  // afterwards.
  QTemporaryDir dir;
};

// The menu is made before there is a configuration and is never rebuilt by hand, so each change of
// its face comes from following the store.
TEST_F(ProfileMenuTest, FaceShowsTheActiveCalibrationAndFollowsIt) {
  auto menu = makeMenu();
  EXPECT_FALSE(menu->isEnabled()) << "no configuration";
  EXPECT_EQ(menu->faceValue(), QStringLiteral("—"));

  configureThree();
  EXPECT_TRUE(menu->isEnabled());
  EXPECT_EQ(menu->faceValue(), QStringLiteral("Estudio 7.1.4"));
  ASSERT_NE(menu->face(), nullptr);
  EXPECT_EQ(menu->face()->accessibleName(), QStringLiteral("CALIBRACIÓN Estudio 7.1.4"));
  EXPECT_EQ(menu->sizeHint(), menu->face()->sizeHint());
  EXPECT_EQ(menu->toolTip(), ProfileMenuModel::tooltip);

  store.activate(profile(QStringLiteral("Cine")).id);
  EXPECT_EQ(menu->faceValue(), QStringLiteral("Cine"));
  // profile() looks a calibration up by its present name, so the next lookup has to use "Cine
  // grande".
  store.rename(profile(QStringLiteral("Cine")).id, QStringLiteral("Cine grande"));
  EXPECT_EQ(menu->faceValue(), QStringLiteral("Cine grande"));

  const int shortWidth = menu->sizeHint().width();
  store.rename(profile(QStringLiteral("Cine grande")).id, QString(80, u'M'));
  EXPECT_GT(menu->sizeHint().width(), shortWidth);
  // Eighty capital Ms would need far more room; the width may exceed defaultMaxWidth by at most 10
  // + 8 + 14 + 10 = 42.
  EXPECT_LE(menu->sizeHint().width(), 10 + ProfileMenu::defaultMaxWidth + 8 + 14 + 10) << "a long name is elided";
}

TEST_F(ProfileMenuTest, FaceComesFromTheOwnersLabelBuilder) {
  configureThree();
  // Records each call of the label builder: one on construction, with the calibration already
  // active, and one after the switch to "Cine". Comparing the whole list also catches a call for
  // an unchanged value.
  std::vector<std::pair<QString, QString>> asked;
  ProfileMenu menu(shared(), [&](const QString& caption, const QString& value) {
    asked.emplace_back(caption, value);
    return new QWidget;
  });
  store.activate(profile(QStringLiteral("Cine")).id);
  const std::vector<std::pair<QString, QString>> expected = {
      {QStringLiteral("CALIBRACIÓN"), QStringLiteral("Estudio 7.1.4")},
      {QStringLiteral("CALIBRACIÓN"), QStringLiteral("Cine")},
  };
  EXPECT_EQ(asked, expected) << "a new face only when the value changes";
}

TEST_F(ProfileMenuTest, EntriesListTheCalibrationsAndMarkTheActiveOne) {
  configureThree();
  auto menu = makeMenu();
  menu->rebuildEntries();
  QStringList texts;
  // A separator's own text is kept after the "--". The heading comes out without dashes, which
  // shows that it is an ordinary action, disabled below so that it cannot be chosen.
  for (QAction* a : menu->popup()->actions()) texts << (a->isSeparator() ? QStringLiteral("--") + a->text() : a->text());
  EXPECT_EQ(texts, QStringList({QStringLiteral("Calibraciones de esta interfaz"), QStringLiteral("Sala 5.1  ·  5.1"),
                                QStringLiteral("Cine  ·  5.1  ·  Cine en casa"),
                                QStringLiteral("Estudio 7.1.4  ·  7.1.4  ·  Estudio"), QStringLiteral("--"),
                                QStringLiteral("Nueva calibración…"), QStringLiteral("Duplicar «Estudio 7.1.4»"),
                                QStringLiteral("Renombrar «Estudio 7.1.4»…"), QStringLiteral("--"),
                                QStringLiteral("Exportar «Estudio 7.1.4»…"), QStringLiteral("Importar calibración…"),
                                QStringLiteral("--"), QStringLiteral("Eliminar «Estudio 7.1.4»…")}));
  EXPECT_FALSE(menu->popup()->actions().front()->isEnabled()) << "the heading";
  // An icon is what marks the active calibration's row.
  EXPECT_FALSE(entry(*menu, QStringLiteral("Estudio 7.1.4  ·"))->icon().isNull());
  EXPECT_TRUE(entry(*menu, QStringLiteral("Cine  ·"))->icon().isNull());
  EXPECT_TRUE(entry(*menu, QStringLiteral("Eliminar"))->isEnabled());
}

// The log has to match in order: plug-in states are saved before the switch, while the outgoing
// calibration is still the active one. Choosing the calibration that is already active runs the
// same three steps.
TEST_F(ProfileMenuTest, ChoosingACalibrationStopsTheTestSavesPluginsThenActivates) {
  const struct {
    const char* what;
    QString chosen;
  } cases[] = {{"another", QStringLiteral("Cine")}, {"the active one", QStringLiteral("Estudio 7.1.4")}};
  configureThree();
  auto menu = makeMenu();
  for (const auto& c : cases) {
    // The previous case leaves its own choice active, so each one starts again from "Estudio
    // 7.1.4" with an empty log.
    store.activate(profile(QStringLiteral("Estudio 7.1.4")).id);
    calls->log.clear();
    // The two spaces and the dot select the calibration's own row, as in "Cine  ·  5.1  ·  Cine en
    // casa".
    trigger(*menu, c.chosen + QStringLiteral("  ·"));
    EXPECT_EQ(calls->log, (std::vector<QString>{QStringLiteral("stopTest"), QStringLiteral("saveAllPluginStates"),
                                                QStringLiteral("activate ") + c.chosen}))
        << c.what;
    EXPECT_EQ(activeName(), c.chosen) << c.what;
  }
}

// Unlike a switch, a duplicate neither stops the test nor saves plug-in states. The copy becomes
// the active calibration, with " (copia)" added to the name.
TEST_F(ProfileMenuTest, DuplicatingCallsNothingElse) {
  configureThree();
  auto menu = makeMenu();
  trigger(*menu, QStringLiteral("Duplicar"));
  EXPECT_EQ(calls->log, std::vector<QString>{QStringLiteral("duplicate Estudio 7.1.4")});
  EXPECT_EQ(activeName(), QStringLiteral("Estudio 7.1.4 (copia)"));
}

TEST_F(ProfileMenuTest, CommandsActOnTheCalibrationActiveWhenTheMenuWasBuilt) {
  configureThree();
  auto menu = makeMenu();
  // The action is kept while the active calibration changes under it. Its text still says «Estudio
  // 7.1.4», and that is the one duplicated, not "Cine", which is active when it is triggered.
  QAction* duplicate = entry(*menu, QStringLiteral("Duplicar"));
  store.activate(profile(QStringLiteral("Cine")).id);
  duplicate->trigger();
  EXPECT_EQ(calls->log.back(), QStringLiteral("duplicate Estudio 7.1.4"));
}

TEST_F(ProfileMenuTest, WithOneCalibrationDeleteIsShownButDisabled) {
  configure();
  auto menu = makeMenu();
  QAction* del = entry(*menu, QStringLiteral("Eliminar «Sala 5.1»…"));
  ASSERT_NE(del, nullptr);
  EXPECT_FALSE(del->isEnabled());
}

TEST_F(ProfileMenuTest, DeleteAsksFirstThenStopsTheTestAndDeletesTheActive) {
  configureThree();
  auto menu = makeMenu();
  // Refused first and accepted second on the same menu, so the refusal must leave the log and all
  // three calibrations as they were.
  dialogs->confirmAnswer = false;
  trigger(*menu, QStringLiteral("Eliminar"));
  EXPECT_EQ(dialogs->asked, std::vector<QString>{QStringLiteral("confirm ¿Eliminar la calibración «Estudio 7.1.4»?")});
  EXPECT_EQ(dialogs->confirmMessage, ProfileMenuModel::deleteMessage);
  EXPECT_EQ(dialogs->confirmAction, QStringLiteral("Eliminar"));
  EXPECT_TRUE(calls->log.empty()) << "cancelled";
  EXPECT_EQ(store.profiles().size(), 3u);

  dialogs->confirmAnswer = true;
  trigger(*menu, QStringLiteral("Eliminar"));
  EXPECT_EQ(calls->log, (std::vector<QString>{QStringLiteral("stopTest"), QStringLiteral("deleteProfile Estudio 7.1.4")}));
  EXPECT_EQ(store.profiles().size(), 2u);
  // With the active calibration gone, the first in the list takes its place.
  EXPECT_EQ(activeName(), QStringLiteral("Sala 5.1"));
}

TEST_F(ProfileMenuTest, ExportSavesPluginsProposesTheNameAndWritesTheFile) {
  configure();
  // The added calibration becomes the active one, so it is the one exported.
  add(QStringLiteral("Estudio 2.1"), SpeakerLayout::s21, TargetCurve::flat);
  auto menu = makeMenu();
  const QString path = dir.filePath(QStringLiteral("cal.json"));
  dialogs->saveAnswer = path;
  trigger(*menu, QStringLiteral("Exportar"));
  // States are saved before the data is taken, so that the file can include them.
  EXPECT_EQ(calls->log, (std::vector<QString>{QStringLiteral("saveAllPluginStates"),
                                              QStringLiteral("exportData Estudio 2.1")}));
  EXPECT_EQ(dialogs->asked, std::vector<QString>{QStringLiteral("save Tessaro Ambio - Estudio 2.1.json")});
  EXPECT_EQ(dialogs->saveMessage, QStringLiteral("Guarda la calibración para cargarla más tarde o en otro Mac."));
  // The file must match the store's own export byte for byte.
  EXPECT_EQ(contents(path), *store.exportData(profile(QStringLiteral("Estudio 2.1")).id));
  EXPECT_TRUE(dialogs->alerts.empty());
}

// A plug-in that does not give its state in time holds up nothing: the export goes on with the
// state last saved of it, and says so once the file is written.
TEST_F(ProfileMenuTest, ExportGoesOnWithoutAPlugInThatDoesNotAnswerAndSaysSo) {
  configure();
  auto menu = makeMenu();
  calls->pluginsNotAnswering = {QStringLiteral("Reverb")};
  const QString path = dir.filePath(QStringLiteral("cal.json"));
  dialogs->saveAnswer = path;
  trigger(*menu, QStringLiteral("Exportar"));
  EXPECT_EQ(contents(path), *store.exportData(store.profiles().front().id));
  ASSERT_EQ(dialogs->alerts.size(), 1u);
  EXPECT_EQ(dialogs->alerts[0].title, ProfileMenuModel::exportWithoutStatesTitle(1));
  EXPECT_EQ(dialogs->alerts[0].message,
            ProfileMenuModel::exportWithoutStatesText(QStringLiteral("cal.json"), {QStringLiteral("Reverb")}));
}

TEST_F(ProfileMenuTest, ExportProposesTheStoresSafeName) {
  configure();
  store.rename(store.profiles().front().id, QStringLiteral("Sala/Grande"));
  auto menu = makeMenu();
  trigger(*menu, QStringLiteral("Exportar"));
  // The slash in "Sala/Grande" would otherwise read as a folder in the proposed path.
  EXPECT_EQ(dialogs->asked, std::vector<QString>{QStringLiteral("save Tessaro Ambio - Sala-Grande.json")});
  EXPECT_TRUE(dialogs->alerts.empty()) << "cancelled: nothing written, nothing said";
}

// A write that runs out of room (the file size limit stands in for a full disk).
TEST_F(ProfileMenuTest, FailedExportAlertsNamingTheFileAndKeepsTheOriginal) {
  configureThree();
  auto menu = makeMenu();
  const QString path = dir.filePath(QStringLiteral("Tessaro Ambio - Estudio 7.1.4.json"));
  write(path, "original");
  dialogs->saveAnswer = path;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
  // it lets the write fail with an error that the export can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  // The limit drops only when the save dialog is answered, so the files written before that point
  // are not affected.
  dialogs->onSave = [] {
    rlimit small{};
    getrlimit(RLIMIT_FSIZE, &small);
    // Only the soft limit is lowered. It can be raised again up to the hard limit without special
    // rights, which the restore below depends on.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
  };
  trigger(*menu, QStringLiteral("Exportar"));
  // Limit and signal handler are put back before any check, so that neither a failing check nor
  // later tests run under the small limit.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(contents(path), QByteArray("original"));
  ASSERT_EQ(dialogs->alerts.size(), 1u);
  EXPECT_EQ(dialogs->alerts[0].title, QStringLiteral("No se pudo exportar"));
  EXPECT_TRUE(dialogs->alerts[0].message.contains(QStringLiteral("«Tessaro Ambio - Estudio 7.1.4.json»")));
  EXPECT_EQ(contents(path), QByteArray("original"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Tessaro Ambio - Estudio 7.1.4.json")})
      << "no temporary file left behind";
  EXPECT_EQ(store.profiles().size(), 3u);
}

TEST_F(ProfileMenuTest, ExportIntoAMissingFolderAlerts) {
  configure();
  auto menu = makeMenu();
  // The folder "gone" does not exist, so the file cannot be created. The alert names the last part
  // of the path alone.
  dialogs->saveAnswer = dir.filePath(QStringLiteral("gone/cal.json"));
  trigger(*menu, QStringLiteral("Exportar"));
  ASSERT_EQ(dialogs->alerts.size(), 1u);
  EXPECT_TRUE(dialogs->alerts[0].message.startsWith(QStringLiteral("«cal.json»")));
}

TEST_F(ProfileMenuTest, ImportOfANonCalibrationAlertsAndChangesNothing) {
  configureThree();
  auto menu = makeMenu();
  const auto profilesBefore = store.profiles();
  const QString path = dir.filePath(QStringLiteral("sala.json"));
  // Well-formed JSON with the expected keys but an empty configuration: the content is what gets
  // refused, not the syntax.
  write(path, R"({"name": "Sala", "config": {}})");
  dialogs->openAnswer = path;
  trigger(*menu, QStringLiteral("Importar"));
  EXPECT_EQ(dialogs->openMessage, QStringLiteral("Elige una calibración exportada con Tessaro Ambio."));
  // The test is stopped before the store looks at the data, so a refused import stops it as well.
  EXPECT_EQ(calls->log, (std::vector<QString>{QStringLiteral("stopTest"), QStringLiteral("importProfile")}));
  ASSERT_EQ(dialogs->alerts.size(), 1u);
  EXPECT_EQ(dialogs->alerts[0].title, QStringLiteral("No se pudo importar"));
  EXPECT_EQ(dialogs->alerts[0].message, QStringLiteral("«sala.json» no es una calibración de Tessaro Ambio."));
  EXPECT_EQ(store.profiles(), profilesBefore);
  EXPECT_EQ(activeName(), QStringLiteral("Estudio 7.1.4"));
}

// The size is checked before the bytes are read: one byte over the limit, and importProfile is
// missing from the log, unlike the import of "sala.json" above. The user sees the same kind of
// message in both cases.
TEST_F(ProfileMenuTest, ImportOfAFileLargerThanACalibrationIsRefusedUnread) {
  configureThree();
  auto menu = makeMenu();
  const QString path = dir.filePath(QStringLiteral("huge.json"));
  QFile big(path);
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(SpeakerStore::maxImportBytes + 1));  // sparse: costs no disk
  big.close();
  dialogs->openAnswer = path;
  trigger(*menu, QStringLiteral("Importar"));
  EXPECT_EQ(calls->log, std::vector<QString>{QStringLiteral("stopTest")}) << "never handed to the store";
  ASSERT_EQ(dialogs->alerts.size(), 1u);
  EXPECT_EQ(dialogs->alerts[0].message, QStringLiteral("«huge.json» no es una calibración de Tessaro Ambio."));
}

TEST_F(ProfileMenuTest, ImportOfAMissingFileAlerts) {
  configure();
  auto menu = makeMenu();
  // Nothing was written at this path; a file that cannot be read gets the same message as one with
  // the wrong content.
  dialogs->openAnswer = dir.filePath(QStringLiteral("borrado.json"));
  trigger(*menu, QStringLiteral("Importar"));
  ASSERT_EQ(dialogs->alerts.size(), 1u);
  EXPECT_EQ(dialogs->alerts[0].message, QStringLiteral("«borrado.json» no es una calibración de Tessaro Ambio."));
}

// Even stopTest is missing from the log: a running test is left alone until a file has been
// chosen.
TEST_F(ProfileMenuTest, CancelledImportDoesNothing) {
  configure();
  auto menu = makeMenu();
  trigger(*menu, QStringLiteral("Importar"));
  EXPECT_TRUE(calls->log.empty());
  EXPECT_TRUE(dialogs->alerts.empty());
}

TEST_F(ProfileMenuTest, ExportedCalibrationImportsAsANewActiveOne) {
  configureThree();
  auto menu = makeMenu();
  const QString path = dir.filePath(QStringLiteral("cine.json"));
  store.activate(profile(QStringLiteral("Cine")).id);
  dialogs->saveAnswer = path;
  trigger(*menu, QStringLiteral("Exportar"));
  // Another calibration is made active first, so that the import taking over as the active one can
  // be seen.
  store.activate(profile(QStringLiteral("Sala 5.1")).id);
  dialogs->openAnswer = path;
  trigger(*menu, QStringLiteral("Importar"));
  EXPECT_TRUE(dialogs->alerts.empty());
  EXPECT_EQ(store.profiles().size(), 4u);
  // "Cine" is still in the store, so the imported one is added beside it under a numbered name,
  // making four. Its warm curve shows that the configuration came through the file as well.
  EXPECT_EQ(activeName(), QStringLiteral("Cine 2"));
  EXPECT_EQ(store.activeProfile()->config.targetCurve, TargetCurve::warm);
}

TEST_F(ProfileMenuTest, NewAndRenameOpenTheNameSheet) {
  configureThree();
  QWidget window;
  // Owned by `window`, which deletes it at the end of the test; the sheets it opens get the same
  // window as parent.
  auto* menu = new ProfileMenu(shared(), {}, &window);
  menu->setCalls(calls);
  menu->setDialogs(dialogs);
  AudioDevice device;
  device.uid = QStringLiteral("studio-6");
  menu->setDeviceSource([device] { return std::optional<AudioDevice>(device); });

  trigger(*menu, QStringLiteral("Nueva calibración…"));
  // A QPointer turns null when its object is deleted, so it can tell a destroyed sheet from a
  // hidden one.
  QPointer<ProfileSheet> created = menu->sheet();
  ASSERT_TRUE(created);
  EXPECT_EQ(created->mode().identity(), QStringLiteral("create"));
  EXPECT_EQ(created->parentWidget(), &window);
  created->reject();
  // Carries out pending deleteLater() calls at once, without waiting for the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(created) << "a dismissed sheet goes";
  EXPECT_EQ(menu->sheet(), nullptr);

  trigger(*menu, QStringLiteral("Renombrar"));
  ASSERT_NE(menu->sheet(), nullptr);
  EXPECT_EQ(menu->sheet()->mode(), ProfileSheet::Mode::rename(profile(QStringLiteral("Estudio 7.1.4")).id,
                                                              QStringLiteral("Estudio 7.1.4")));
  menu->sheet()->reject();
  settle();
  EXPECT_TRUE(calls->log.empty()) << "opening and dismissing the sheet calls nothing";

  trigger(*menu, QStringLiteral("Nueva calibración…"));
  ASSERT_NE(menu->sheet(), nullptr);
  // Accepting the sheet untouched creates the calibration under the name it proposes, "Estudio
  // 2.1", for the device given by setDeviceSource().
  menu->sheet()->done();
  EXPECT_EQ(calls->lastDevice, std::optional<QString>(QStringLiteral("studio-6"))) << "the owner's device";
  EXPECT_EQ(activeName(), QStringLiteral("Estudio 2.1"));
}

}  // namespace
}  // namespace ambio::test
