// The standard controls the dark theme restyles: check boxes that show in both states, sliders
// that look disabled when they are, and tooltips framed in the theme instead of a bright line and
// wrapped when long.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTest>
#include <QToolTip>

#include "shell/UiTest.h"
#include "shell/kit/Theme.h"
#include "shell/kit/WrappedToolTips.h"

using namespace ambio;
using uitest::anyNear;
using uitest::colorNear;
using uitest::over;

namespace {

// The widget alone on the sheet's panel colour.
QImage onPanel(QWidget& widget, QSize size) {
  QPalette pal = widget.palette();
  pal.setColor(QPalette::Window, Theme::panel);
  widget.setPalette(pal);
  widget.setAutoFillBackground(true);
  return uitest::grab(widget, size);
}

int distance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// How many pixels of the area stand out from `background` by more than `levels`.
int standingOut(const QImage& image, QRect area, const QColor& background, int levels) {
  int count = 0;
  area &= image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      count += distance(image.pixelColor(x, y), background) > levels;
  return count;
}

}  // namespace

TEST(DarkControls, CheckBoxShowsWhetherItIsOnOrOff) {
  uitest::installLook();
  QCheckBox off, on, disabledOff;
  on.setChecked(true);
  disabledOff.setEnabled(false);
  const QImage offImage = onPanel(off, off.sizeHint());
  const QImage onImage = onPanel(on, on.sizeHint());
  const QImage disabledImage = onPanel(disabledOff, disabledOff.sizeHint());
  const QRect box = offImage.rect();
  // The unchecked box: a ring that stands out from the panel (Fusion's was the well colour,
  // two levels away).
  EXPECT_GE(standingOut(offImage, box, Theme::panel, 40), 30);
  EXPECT_FALSE(anyNear(offImage, box, Theme::accent, 30));
  // The checked box: the accent with a dark check inside.
  EXPECT_TRUE(anyNear(onImage, box, Theme::accent, 8));
  EXPECT_TRUE(anyNear(onImage, box, Qt::black, 40));
  // Disabled: still there, fainter than the enabled one.
  const int disabledInk = standingOut(disabledImage, box, Theme::panel, 20);
  EXPECT_GT(disabledInk, 0);
  EXPECT_LT(standingOut(disabledImage, box, Theme::panel, 40), standingOut(offImage, box, Theme::panel, 40));
}

TEST(DarkControls, DisabledSliderLosesTheAccent) {
  uitest::installLook();
  QSlider enabled(Qt::Horizontal), disabled(Qt::Horizontal);
  for (QSlider* s : {&enabled, &disabled}) {
    s->setRange(0, 100);
    s->setValue(70);
  }
  disabled.setEnabled(false);
  const QImage a = onPanel(enabled, {130, 22});
  const QImage b = onPanel(disabled, {130, 22});
  EXPECT_TRUE(anyNear(a, a.rect(), Theme::accent, 30)) << "the filled part of an enabled slider";
  EXPECT_FALSE(anyNear(b, b.rect(), Theme::accent, 60)) << "a disabled slider shows no accent";
  EXPECT_GT(standingOut(b, b.rect(), Theme::panel, 12), 20) << "but it is still drawn";
}

TEST(DarkControls, TooltipHasAHairlineOfTheThemeNotABrightFrame) {
  uitest::installLook();
  QWidget host;
  host.resize(200, 100);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QToolTip::showText(host.mapToGlobal(QPoint(20, 20)), QStringLiteral("Atenuar −20 dB"), &host);
  QWidget* tip = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    return tip != nullptr;
  }));
  const QImage image = tip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage picture = image.copy();
  uitest::saveArtifact(picture, QStringLiteral("tooltip.png"));
  const QColor edge = over(Theme::strokeStrong, Theme::raised);
  for (QPoint p : {QPoint(image.width() / 2, 0), QPoint(0, image.height() / 2),
                   QPoint(image.width() - 1, image.height() / 2), QPoint(image.width() / 2, image.height() - 1)}) {
    EXPECT_TRUE(colorNear(image.pixelColor(p), edge, 4)) << p.x() << "," << p.y();
  }
  EXPECT_TRUE(colorNear(image.pixelColor(2, 2), Theme::raised, 3));
  QToolTip::hideText();
}

TEST(DarkControls, ALongTooltipBreaksBetweenWordsAtTheReadableWidth) {
  const QFontMetrics fm(Theme::systemFont(13));
  const QString footer = QString::fromUtf8(
      "Mide el subwoofer junto con los altavoces frontales y ajusta su retardo y su polaridad para que sumen en "
      "los graves. Hazlo después de calibrar la sala.");
  const struct {
    const char* name;
    QString text;
    int lines;  // 0: as many as it takes
  } cases[] = {
      {"short", QStringLiteral("Atenuar −20 dB"), 1},
      {"shortcut", QString::fromUtf8("Ocultar la sala para ver todos los canales (⌘0)"), 1},
      {"long", footer, 0},
      {"own line breaks", QStringLiteral("Primera línea\n") + footer, 0},
      {"a word wider than a line", QStringLiteral("a ") + QString(80, QLatin1Char('m')) + QStringLiteral(" b"), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = WrappedToolTips::wrapped(c.text, fm);
    const QStringList lines = shown.split(QLatin1Char('\n'));
    if (c.lines) {
      EXPECT_EQ(lines.size(), c.lines) << shown.toStdString();
    }
    for (const QString& line : lines) {
      if (line.contains(QLatin1Char(' '))) {
        EXPECT_LE(fm.horizontalAdvance(line), WrappedToolTips::readableWidth) << line.toStdString();
      }
    }
    // Only spaces became line breaks: the words read the same.
    EXPECT_EQ(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')), QString(c.text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
  }
  EXPECT_EQ(WrappedToolTips::wrapped(footer, fm).count(QLatin1Char('\n')), 2) << "three lines of about 50 characters";
}
