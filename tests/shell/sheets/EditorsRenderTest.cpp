#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/UiTest.h"
#include "shell/sheets/EQEditorView.h"
#include "shell/sheets/PluginPickerView.h"
#include "shell/sheets/ResponseCurve.h"

#include "support/Band.h"

using namespace ambio;
using test::band;
using platform::UserDefaults;
using uitest::colorNear;
using uitest::over;

TEST(EditorsRender, EqualiserEditorWithFourBands) {
  UserDefaults defaults;
  SpeakerStore store(defaults);
  SpeakerConfig config;
  config.deviceUID = QStringLiteral("virtual-2ch");
  config.settings[Speaker::L].channel = 1;
  config.settings[Speaker::L].eq = {band(EQType::highPass, 80, 0, 0.707),
                                    band(EQType::peak, 60, -4, 4),
                                    band(EQType::peak, 2500, 3.5, 1.2),
                                    band(EQType::highShelf, 8000, -2, 0.707)};
  ASSERT_TRUE(store.setConfig(config));
  std::unique_ptr<EQEditorView> editor(EQEditorView::forStore(store, Speaker::L));
  const QSize size = editor->sizeHint().expandedTo({880, 0});
  const QImage image = uitest::grab(*editor, size);
  const QString path = uitest::saveArtifact(image, QStringLiteral("eq-editor.png"));
  EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();

  EXPECT_TRUE(colorNear(image.pixelColor(5, 5), Theme::panel));
  // The curve's well below the header, with the 0 dB line across its middle.
  const QWidget* well = editor->curve()->parentWidget();
  const QRect wellRect(well->mapTo(editor.get(), QPoint(0, 0)), well->size());
  EXPECT_EQ(wellRect.height(), 220);
  EXPECT_TRUE(colorNear(image.pixelColor(wellRect.left() + 40, wellRect.top() + 30), Theme::well, 4));
  // At 20 kHz the high shelf reads about −2 dB: the curve, in the accent, lies just below the middle.
  const int x = wellRect.right() - 2;
  bool curveFound = false;
  for (int y = wellRect.top() + 110; y < wellRect.top() + 140; ++y)
    curveFound |= colorNear(image.pixelColor(x, y), Theme::accent, 60);
  EXPECT_TRUE(curveFound);
}

TEST(EditorsRender, PluginPickerWithTheInstalledEffects) {
  uitest::installLook();
  PluginPickerView picker(Speaker::LFE, [](const PluginCatalog::Item&) {});
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  // The catalogue is read off the main thread and fills the sheet in when it is done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.items().empty(); }, 60000));
  EXPECT_EQ(picker.items().size(), PluginCatalog::effects().size());
  // The rows come in once the read ends and the list lays them out in a later turn: pictured
  // before that, they are squeezed into the list's old height, one over the other.
  ASSERT_FALSE(picker.useButtons().empty());
  QWidget* firstRow = picker.useButtons().front()->parentWidget();
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstRow->height() == firstRow->sizeHint().height(); }, 5000));
  const QImage image = uitest::grab(picker, picker.size());
  const QString path = uitest::saveArtifact(image, QStringLiteral("plugin-picker.png"));
  EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
  EXPECT_EQ(image.width(), 560);
  EXPECT_TRUE(colorNear(image.pixelColor(5, 5), Theme::panel));
}
