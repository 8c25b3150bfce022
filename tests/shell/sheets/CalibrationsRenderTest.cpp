// Pictures of the open saved-calibrations menu, of the name sheet in create mode and of the alert
// an export shows when plug-ins did not give their state, for comparing with the design by eye.
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

#include "shell/kit/Theme.h"
#include "shell/sheets/CalibrationsFixture.h"
#include "shell/sheets/ProfileMenu.h"
#include "shell/sheets/ProfileMenuModel.h"
#include "shell/sheets/ProfileSheet.h"
#include "shell/sheets/QtProfileDialogs.h"

namespace ambio::test {
namespace {

class CalibrationsRenderTest : public CalibrationsTest {};

TEST_F(CalibrationsRenderTest, OpenMenuWithThreeCalibrations) {
  configureThree();
  ProfileMenu menu(shared());
  menu.setCalls(calls);
  menu.setDialogs(dialogs);
  const QImage face = uitest::grab(menu, menu.sizeHint());
  menu.rebuildEntries();
  QMenu* popup = menu.popup();
  // The popup is grabbed without being shown, so its style and size have to be applied by hand
  // first.
  popup->ensurePolished();
  popup->adjustSize();
  const QImage list = popup->grab().toImage();

  const int margin = 16;
  // The canvas holds the closed face above the list, with a margin all round and a gap of 4
  // between them. A face of 200 by 30 and a list of 260 by 200 would need 260 + 32 = 292 by 30 +
  // 200 + 32 + 4 = 266.
  QImage picture(std::max(face.width(), list.width()) + 2 * margin, face.height() + list.height() + 2 * margin + 4,
                 QImage::Format_ARGB32);
  picture.fill(Theme::bg);
  QPainter p(&picture);
  p.drawImage(margin, margin, face);
  p.drawImage(margin, margin + face.height() + 4, list);
  // Painting has to end before the image is saved.
  p.end();
  uitest::saveArtifact(picture, QStringLiteral("calibrations-menu-open.png"));

  EXPECT_TRUE(uitest::colorNear(uitest::pixel(face, face.width() / 2, 2), uitest::over(Theme::raised, Theme::bg), 4))
      << "raised face";
  // Sampled three rows above the bottom edge, with a tolerance of 40 where the face is held to 4:
  // enough to tell a dark menu from a light one, not to pin the exact shade.
  EXPECT_TRUE(uitest::colorNear(uitest::pixel(list, list.width() / 2, list.height() - 3), Theme::raised, 40))
      << "the menu drawn in the dark palette";
}

TEST_F(CalibrationsRenderTest, NameSheetInCreateMode) {
  configureThree();
  ProfileSheet sheet(ProfileSheet::Mode::create(), std::nullopt, calls);
  sheet.show();
  // Converted to a fixed format because the one a grabbed pixmap yields depends on the platform.
  const QImage image = sheet.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  uitest::saveArtifact(image, QStringLiteral("calibrations-name-sheet.png"));
  EXPECT_EQ(image.width(), 480);
  EXPECT_TRUE(uitest::colorNear(uitest::pixel(image, 4, 4), Theme::panel));
}

TEST_F(CalibrationsRenderTest, NameSheetInRenameMode) {
  configureThree();
  const auto& cine = profile(QStringLiteral("Cine"));
  ProfileSheet sheet(ProfileSheet::Mode::rename(cine.id, cine.name), std::nullopt, calls);
  sheet.show();
  uitest::saveArtifact(sheet.grab().toImage(), QStringLiteral("calibrations-rename-sheet.png"));
  EXPECT_LT(sheet.height(), 260) << "the create-mode fields are absent";
}

// The real alert, grabbed from inside its own loop and closed.
TEST_F(CalibrationsRenderTest, ExportWithoutAPlugInsStateAlert) {
  QImage image;
  QString text;
  // The alert below blocks in its own event loop, so this is queued beforehand and fires once that
  // loop runs. The locals captured by reference are still alive then, because alert() returns
  // before the test ends.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // The text and the picture are taken before the box is closed, as closing it ends the loop and
    // lets alert() return.
    text = box->informativeText();
    image = box->grab().toImage();
    box->close();
  });
  const QString message = ProfileMenuModel::exportWithoutStatesText(QStringLiteral("Tessaro Ambio - Cine.json"),
                                                                     {QStringLiteral("Reverb"), QStringLiteral("EQ")});
  // The count in the title matches the two plug-in names given to the message.
  QtProfileDialogs().alert(nullptr, ProfileMenuModel::exportWithoutStatesTitle(2), message);
  // The image stays null if the timer found no message box as the active modal widget.
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(text, message);
  uitest::saveArtifact(image, QStringLiteral("calibrations-export-without-states.png"));
}

}  // namespace
}  // namespace ambio::test
