/*
 * Tests a small on/off button by clicking it and by reading pixels of its picture. The button
 * reports clicks but does not flip itself; its look follows the state given at construction or
 * through setOn, so each look is grabbed after setting that state.
 */
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "shell/UiTest.h"
#include "shell/kit/StripButton.h"

using namespace ambio;
using uitest::colorNear;

TEST(StripButton, AClickRunsTheActionButLeavesTheStateToTheCaller) {
  StripButton button(QStringLiteral("M"), {}, false, Theme::danger);
  QSignalSpy clicked(&button, &QAbstractButton::clicked);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(15, 11));
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_FALSE(button.isOn());
  EXPECT_EQ(button.size(), QSize(30, 22));
}

TEST(StripButton, OnAndOffLooks) {
  StripButton button(QStringLiteral("S"), {}, false, Theme::warn);
  const QImage off = uitest::grab(button, {30, 22});
  EXPECT_TRUE(colorNear(off.pixelColor(4, 11), Theme::raised, 4));
  button.setOn(true);
  const QImage on = uitest::grab(button, {30, 22});
  EXPECT_TRUE(colorNear(on.pixelColor(4, 11), Theme::warn));
  // The caption turns black on the lit fill.
  int dark = 0;
  // The region lies inside the edges, around the caption; more than five dark pixels count as
  // lettering.
  for (int y = 4; y < 18; ++y)
    for (int x = 8; x < 22; ++x) dark += on.pixelColor(x, y).red() < 60;
  EXPECT_GT(dark, 5);
  uitest::saveArtifact(on, QStringLiteral("stripbutton-on.png"));
}

TEST(StripButton, ASymbolWinsOverTheCaption) {
  StripButton both(QStringLiteral("T"), QStringLiteral("waveform"), true, Theme::accent);
  StripButton symbolOnly(QString(), QStringLiteral("waveform"), true, Theme::accent);
  // If the caption were drawn beside or under the symbol, the two pictures would differ.
  EXPECT_EQ(uitest::grab(both, {30, 22}), uitest::grab(symbolOnly, {30, 22}));
}

TEST(StripButton, GlowSpillsAroundTheButtonOnlyWhileOn) {
  QWidget host;
  host.setAutoFillBackground(true);
  auto* button = new StripButton(QStringLiteral("M"), {}, true, Theme::danger, &host);
  button->move(20, 20);
  // The host is grabbed, not the button, because the glow falls outside the button's own
  // rectangle.
  const QImage lit = uitest::grab(host, {70, 62});
  const QColor beside = lit.pixelColor(18, 31);  // 2 px left of the button
  EXPECT_GT(beside.red(), Theme::bg.red() + 20);
  button->setOn(false);
  const QImage dark = uitest::grab(host, {70, 62});
  EXPECT_TRUE(colorNear(dark.pixelColor(18, 31), Theme::bg));
}
