// The equaliser editor as it is drawn: the band grid's columns at their own widths and spacing,
// the states of a band's check box and gain slider, the sheet's height following its rows, and
// the sheet kept within a 1080-pixel screen with its band list scrolling.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionButton>
#include <QTest>
#include <cmath>

#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/UiTest.h"
#include "shell/kit/SymbolButton.h"
#include "shell/kit/Theme.h"
#include "shell/sheets/EQEditorView.h"

#include "support/Band.h"

using namespace ambio;
using test::band;
using platform::UserDefaults;
using uitest::anyNear;
using uitest::colorNear;

namespace {

// The sheets are pictured as on a desktop screen 1080 pixels tall, whatever the test's own.
constexpr int kScreenHeight = 1080;

struct EditorLook : ::testing::Test {
  UserDefaults defaults;
  SpeakerStore store{defaults};
  std::unique_ptr<EQEditorView> editor;

  void open(std::vector<EQBand> bands) {
    SpeakerConfig config;
    config.deviceUID = QStringLiteral("virtual-2ch");
    config.settings[Speaker::L].channel = 1;
    config.settings[Speaker::L].eq = std::move(bands);
    ASSERT_TRUE(store.setConfig(config));
    editor.reset(EQEditorView::forStore(store, Speaker::L));
    editor->setAvailableHeight(kScreenHeight);
    uitest::installLook();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  }
  QRect rectOf(const QWidget* w) const { return QRect(w->mapTo(editor.get(), QPoint(0, 0)), w->size()); }
  QLabel* header(const QString& text) const {
    for (QLabel* l : editor->findChildren<QLabel*>())
      if (l->text() == text) return l;
    return nullptr;
  }
  QImage picture() { return uitest::grab(*editor, editor->size()); }
};

std::vector<EQBand> peaks(int count) {
  std::vector<EQBand> list;
  for (int i = 0; i < count; ++i) list.push_back(band(EQType::peak, 20.0 * std::pow(1.07, i), 0, 1));
  return list;
}

std::vector<EQBand> fourBands() {
  return {band(EQType::highPass, 80, 0, 0.707), band(EQType::peak, 60, -4, 4, false),
          band(EQType::peak, 2500, 3.5, 1.2), band(EQType::highShelf, 8000, -2, 0.707)};
}

int distance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The columns of the area that hold a pixel away from the panel colour.
std::vector<int> inkedColumns(const QImage& image, QRect area) {
  std::vector<int> xs;
  area &= image.rect();
  for (int x = area.left(); x <= area.right(); ++x)
    for (int y = area.top(); y <= area.bottom(); ++y)
      if (distance(image.pixelColor(x, y), Theme::panel) > 24) {
        xs.push_back(x);
        break;
      }
  return xs;
}

}  // namespace

TEST_F(EditorLook, GridColumnsKeepTheirWidthsAndSpacing) {
  open(fourBands());
  EXPECT_GE(editor->width(), EQEditorView::minimumWidth);
  const QImage image = picture();
  uitest::saveArtifact(image, QStringLiteral("eq-editor-grid.png"));

  for (const EQEditorView::Row& row : editor->rows()) {
    const QRect check = rectOf(row.enabled), type = rectOf(row.type), freq = rectOf(row.freqSlider),
                field = rectOf(row.freqField), gain = rectOf(row.gainSlider), gainText = rectOf(row.gainText),
                q = rectOf(row.qSlider), qText = rectOf(row.qText), trash = rectOf(row.remove);
    const QRect hz = rectOf(row.freqField->parentWidget()->findChild<QLabel*>());
    EXPECT_EQ(check.left(), 20);
    EXPECT_EQ(type.left(), check.right() + 1 + 10);
    EXPECT_EQ(type.width(), 130);
    EXPECT_EQ(freq.left(), type.right() + 1 + 10);
    EXPECT_EQ(freq.width(), 170);
    EXPECT_EQ(field.left(), freq.right() + 1 + 6);
    EXPECT_EQ(field.width(), 60);
    EXPECT_EQ(hz.left(), field.right() + 1 + 6);
    EXPECT_EQ(gain.left(), hz.right() + 1 + 10);
    EXPECT_EQ(gain.width(), 130);
    EXPECT_EQ(gainText.left(), gain.right() + 1 + 6);
    EXPECT_EQ(gainText.width(), 60);
    EXPECT_EQ(q.left(), gainText.right() + 1 + 10);
    EXPECT_EQ(q.width(), 90);
    EXPECT_EQ(qText.left(), q.right() + 1 + 6);
    EXPECT_EQ(qText.width(), 36);
    EXPECT_EQ(trash.left(), qText.right() + 1 + 10);
  }
  // Each header stands over its column.
  const EQEditorView::Row& first = editor->rows().front();
  EXPECT_EQ(rectOf(header(QStringLiteral("Tipo"))).left(), rectOf(first.type).left());
  EXPECT_EQ(rectOf(header(QStringLiteral("Frecuencia"))).left(), rectOf(first.freqSlider).left());
  EXPECT_EQ(rectOf(header(QStringLiteral("Ganancia"))).left(), rectOf(first.gainSlider).left());
  EXPECT_EQ(rectOf(header(QStringLiteral("Q"))).left(), rectOf(first.qSlider).left());

  // On the picture: the "Q" header's ink starts at the slider's left end, the Q value's ink
  // within a few pixels after the slider, and the trash symbol's ink ends its row.
  const QRect qHeader = rectOf(header(QStringLiteral("Q")));
  const auto qInk = inkedColumns(image, qHeader);
  ASSERT_FALSE(qInk.empty());
  EXPECT_LE(qInk.front() - rectOf(first.qSlider).left(), 2);
  const QRect qText = rectOf(first.qText);
  const auto valueInk = inkedColumns(image, qText);
  ASSERT_FALSE(valueInk.empty());
  EXPECT_LE(valueInk.front() - rectOf(first.qSlider).right(), 6 + 2);
  const QRect trash = rectOf(first.remove);
  EXPECT_TRUE(anyNear(image, trash, Theme::dim, 24)) << "the trash symbol";
  const QRect rest(trash.right() + 2, trash.top(), editor->width() - trash.right() - 2, trash.height());
  EXPECT_TRUE(inkedColumns(image, rest).empty()) << "nothing right of the trash column";
}

TEST_F(EditorLook, UncheckedBandAndDisabledGainAreSeen) {
  open(fourBands());
  const QImage image = picture();
  // Band 2 (index 1) is switched off: its box still stands out from the panel.
  QStyleOptionButton option;
  option.initFrom(editor->rows()[1].enabled);
  const QRect indicator =
      editor->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, editor->rows()[1].enabled)
          .translated(rectOf(editor->rows()[1].enabled).topLeft());
  int ring = 0;
  for (int y = indicator.top(); y <= indicator.bottom(); ++y)
    for (int x = indicator.left(); x <= indicator.right(); ++x)
      ring += distance(image.pixelColor(x, y), Theme::panel) > 40;
  EXPECT_GE(ring, 20) << "the unchecked box's outline";
  EXPECT_TRUE(anyNear(image, rectOf(editor->rows()[0].enabled), Theme::accent, 8)) << "a checked box";
  // Band 1 is a high-pass: its gain slider shows no accent, band 3's (a bell) does.
  EXPECT_FALSE(editor->rows()[0].gainSlider->isEnabled());
  EXPECT_FALSE(anyNear(image, rectOf(editor->rows()[0].gainSlider), Theme::accent, 60));
  EXPECT_TRUE(anyNear(image, rectOf(editor->rows()[2].gainSlider), Theme::accent, 30));
}

TEST_F(EditorLook, SheetFollowsItsRowsBothWays) {
  open({});
  const int empty = editor->height();
  std::vector<EQBand> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(band(EQType::peak, 100.0 * (i + 1), 0, 1));
  SpeakerConfig config = *store.config();
  config.settings[Speaker::L].eq = ten;
  ASSERT_TRUE(store.setConfig(config));
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->height() > empty + 250; })) << editor->height() << " vs " << empty;

  editor->clearButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->height() == empty; })) << editor->height() << " vs " << empty;
  const QImage image = picture();
  uitest::saveArtifact(image, QStringLiteral("eq-editor-cleared.png"));
  EXPECT_EQ(image.height(), empty);
  // "Listo" ends the sheet one margin above its bottom edge.
  const QRect done = rectOf(editor->doneButton());
  EXPECT_EQ(image.height() - 1 - done.bottom(), 20);
  EXPECT_FALSE(inkedColumns(image, done).empty());
}

TEST(EditorFit, TheBandListTakesWhatTheScreenLeavesButNeverLessThanAFewRows) {
  struct Case {
    int screen, rest, limit;
  };
  const Case cases[] = {
      {1080, 400, 1080 - 40 - 400},
      {1440, 400, 1440 - 40 - 400},
      {600, 400, 160},
      {560, 400, EQEditorView::minimumBandListHeight},
      {300, 400, EQEditorView::minimumBandListHeight},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EQEditorView::bandListLimit(c.screen, c.rest), c.limit) << c.screen << " px, the rest " << c.rest;
}

// At 10 bands the whole list shows; at 25 (ten and the templates' bands after them) and at 99 the
// sheet stops short of the screen's bottom, the list scrolls to its last band, and the bottom row
// stays in the sheet under it.
TEST_F(EditorLook, TheSheetStaysOnTheScreenAndItsButtonsInReachAtAnyNumberOfBands) {
  for (const int count : {10, 25, 99}) {
    SCOPED_TRACE(count);
    open(peaks(count));
    const bool scrolls = count > 10;
    QScrollBar* bar = editor->bandList()->verticalScrollBar();
    EXPECT_LE(editor->height(), kScreenHeight - EQEditorView::titleBarAllowance);
    EXPECT_EQ(bar->maximum() > 0, scrolls);
    if (scrolls) EXPECT_EQ(editor->height(), kScreenHeight - EQEditorView::titleBarAllowance);
    uitest::saveArtifact(picture(), QStringLiteral("eq-editor-%1-bands.png").arg(count));

    // The bottom row, whole and one margin above the sheet's bottom edge.
    for (QPushButton* b : {editor->addButton(), editor->templatesButton(), editor->clearButton(), editor->doneButton()}) {
      SCOPED_TRACE(b->text().toStdString());
      EXPECT_TRUE(b->isVisible());
      EXPECT_TRUE(editor->rect().contains(rectOf(b)));
      EXPECT_EQ(editor->height() - 1 - rectOf(b).bottom(), 20);
    }
    // The header row stays over its columns while the rows scroll under it.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const QRect viewport = rectOf(editor->bandList()->viewport());
    EXPECT_TRUE(viewport.contains(rectOf(editor->rows().back().remove))) << "the last band scrolls into view";
    EXPECT_LT(rectOf(header(QStringLiteral("Tipo"))).bottom(), viewport.top());
    EXPECT_EQ(rectOf(header(QStringLiteral("Q"))).left(), rectOf(editor->rows().back().qSlider).left());
    if (scrolls) uitest::saveArtifact(picture(), QStringLiteral("eq-editor-%1-bands-scrolled.png").arg(count));

    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_FALSE(editor->isVisible());
  }
}

// A template appended below the rows in view is scrolled to, so the user sees the band it added.
TEST_F(EditorLook, ABandAppendedBelowTheVisibleRowsIsShown) {
  open(peaks(25));
  QScrollBar* bar = editor->bandList()->verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  editor->templatesButton()->menu()->actions().front()->trigger();
  ASSERT_EQ(editor->rows().size(), 26u);
  const QRect viewport = rectOf(editor->bandList()->viewport());
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewport.contains(rectOf(editor->rows().back().type)); }))
      << "scrolled to " << bar->value() << " of " << bar->maximum();
  EXPECT_EQ(editor->rows().back().type->currentText(), QStringLiteral("Paso alto"));
}
