#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/sheets/EQEditorView.h"

using namespace ambio;

// Under a Spanish locale the frequency field groups thousands with a point and reads a comma as
// the decimal sign, also where its grouping rules would not write one.
TEST(EQEditorSpanish, FrequencyFieldFollowsTheLocale) {
  platform::UserDefaults defaults;
  SpeakerStore store(defaults);
  SpeakerConfig config;
  config.deviceUID = QStringLiteral("virtual-2ch");
  EQBand band;
  band.freq = 12000;
  config.settings[Speaker::R].eq = {band};
  ASSERT_TRUE(store.setConfig(config));
  std::unique_ptr<EQEditorView> editor(EQEditorView::forStore(store, Speaker::R));
  QLineEdit* field = editor->rows().at(0).freqField;
  EXPECT_EQ(field->text(), "12.000");

  const struct {
    const char* typed;
    double stored;
  } cases[] = {{"1.500", 1500}, {"2,5", 2.5}, {"20.000", 20000}, {"440", 440}};
  for (const auto& c : cases) {
    field->selectAll();
    QTest::keyClicks(field, c.typed);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(store.config()->settings.at(Speaker::R).eq.at(0).freq, c.stored) << c.typed;
  }
}
