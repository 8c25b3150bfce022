// A calibration file holding a value no control can set is refused by the import's own alert,
// which names the value, and the active calibration stays.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/json/JsonWriter.h"
#include "shell/sheets/CalibrationsFixture.h"
#include "shell/sheets/ProfileMenu.h"
#include "shell/sheets/ProfileMenuModel.h"
#include "shell/sheets/QtProfileDialogs.h"

namespace ambio::test {
namespace {

class ImportRefusal : public CalibrationsTest {
 protected:
  // Imports a file named sala.json holding the active calibration with L's trim at `trimDb`.
  void importWithLeftTrim(double trimDb) {
    SpeakerConfig config = *store.config();
    config.settings[Speaker::L].trimDb = trimDb;
    const CalibrationProfile p{QUuid::createUuid(), QStringLiteral("Sala"), config, platform::Date{100}};
    const QString path = dir.filePath(QStringLiteral("sala.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*json::encodeRecord(p, json::EncodeOptions::exportFile()));
    file.close();
    ProfileMenu menu(shared());
    menu.setCalls(calls);
    menu.setDialogs(dialogs);
    dialogs->openAnswer = path;
    menu.importFile();
  }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(ImportRefusal, TheAlertNamesTheValueAndTheStoreStaysAsItWas) {
  configureThree();
  const auto profiles = store.profiles();
  const auto config = store.config();
  importWithLeftTrim(60);
  ASSERT_EQ(dialogs->alerts.size(), 1u);
  EXPECT_EQ(dialogs->alerts[0].title, QStringLiteral("No se pudo importar"));
  const QString message = QStringLiteral(
      "«sala.json» no es una calibración de Tessaro Ambio. El nivel de L (60 dB) está fuera de −40…+12 dB.");
  EXPECT_EQ(dialogs->alerts[0].message, message);
  EXPECT_EQ(store.profiles(), profiles);
  EXPECT_EQ(store.config(), config);

  importWithLeftTrim(12);
  EXPECT_EQ(dialogs->alerts.size(), 1u) << "the top of the fader imports";
  EXPECT_EQ(store.profiles().size(), profiles.size() + 1);

  // The alert as the application shows it.
  QImage picture;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      picture = box->grab().toImage();
      box->reject();
    }
  });
  QtProfileDialogs().alert(nullptr, ProfileMenuModel::importFailedTitle, message);
  ASSERT_FALSE(picture.isNull());
  uitest::saveArtifact(picture, QStringLiteral("calibrations-import-refused.png"));
}

}  // namespace ambio::test
