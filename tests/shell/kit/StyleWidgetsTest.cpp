/*
 * Tests the button style, section label, status pill and panel in two ways: by asking for sizes,
 * colours and text directly, and by grabbing a widget into an image and reading pixels. Expected
 * translucent colours are first blended with what lies beneath them, the window background or the
 * widget's own fill, since the image holds the result and not the layers. One table of button
 * variants feeds the colour, pressed and disabled tests, so a variant added there is covered by
 * all three.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <gtest/gtest.h>

#include "shell/UiTest.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/StatusPill.h"

using namespace ambio;
using uitest::colorNear;
using uitest::over;
using uitest::pixel;

namespace {

struct ButtonCase {
  const char* name;
  std::optional<QColor> tint;
  bool prominent;
  QColor label, fill, outline;
};

// Prominence picks a black label on an opaque fill; otherwise the label takes the tint or the
// normal text colour. A tint also colours the outline, at half opacity, and without one the
// outline is the plain stroke, prominent or not.
std::vector<ButtonCase> buttonCases() {
  const QColor red = Theme::danger;
  return {
      {"prominent with tint", red, true, Qt::black, red, Theme::withOpacity(red, 0.5)},
      {"prominent plain", std::nullopt, true, Qt::black, Theme::accent, Theme::stroke},
      {"tinted", red, false, red, Theme::withOpacity(red, 0.16), Theme::withOpacity(red, 0.5)},
      {"plain", std::nullopt, false, Theme::text, Theme::raised, Theme::stroke},
  };
}

}  // namespace

TEST(ProButtonStyle, VariantsChooseLabelFillAndOutline) {
  for (const auto& c : buttonCases()) {
    SCOPED_TRACE(c.name);
    const ProButtonStyle style{c.tint, c.prominent};
    EXPECT_EQ(style.labelColor().rgba(), c.label.rgba());
    EXPECT_EQ(style.fillColor().rgba(), c.fill.rgba());
    EXPECT_EQ(style.outlineColor().rgba(), c.outline.rgba());
  }
}

TEST(ProButtonStyle, PressedButtonFadesAsAWholeToSevenTenths) {
  for (const auto& c : buttonCases()) {
    SCOPED_TRACE(c.name);
    ProButton button(QStringLiteral("Aplicar"), {c.tint, c.prominent});
    const QSize size = button.sizeHint();
    const QImage up = uitest::grab(button, size);
    // In the left padding, clear of the outline and the label.
    const QColor fill = over(c.fill, Theme::bg);
    EXPECT_TRUE(colorNear(pixel(up, 5, size.height() / 2.0), fill));
    button.setDown(true);
    const QImage down = uitest::grab(button, size);
    // The fade applies to the finished picture: the fill is blended over the background first,
    // then that result is blended at 0.7. For the tinted variant, whose fill has opacity 0.16, the
    // tint ends up at 0.16 times 0.7, or 0.112.
    EXPECT_TRUE(colorNear(pixel(down, 5, size.height() / 2.0),
                          over(Theme::withOpacity(fill, 0.7), Theme::bg)));
    // The outline fades with it: the pressed edge is the unpressed edge at 0.7.
    const QColor edgeUp = pixel(up, size.width() / 2.0, 0);
    EXPECT_TRUE(colorNear(pixel(down, size.width() / 2.0, 0),
                          over(Theme::withOpacity(edgeUp, 0.7), Theme::bg)));
  }
}

// The style has no disabled look: whether the button is enabled changes no pixel, up or pressed.
TEST(ProButtonStyle, DisabledButtonIsDrawnExactlyLikeAnEnabledOne) {
  for (const auto& c : buttonCases()) {
    for (const bool down : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (down ? ", pressed" : ""));
      // Builds a fresh button for each call, so the two pictures differ in the enabled flag and
      // nothing else.
      const auto picture = [&](bool enabled) {
        ProButton button(QStringLiteral("Aplicar"), {c.tint, c.prominent});
        button.setSymbol(QStringLiteral("play.fill"));
        button.setEnabled(enabled);
        button.setDown(down);  // after: disabling a button releases it
        return uitest::grab(button, button.sizeHint());
      };
      EXPECT_TRUE(picture(false) == picture(true));
    }
  }
}

TEST(ProButtonStyle, PaddingAroundLabelAndSymbol) {
  ProButton text(QStringLiteral("Recorrer"));
  ProButton withSymbol(QStringLiteral("Recorrer"));
  withSymbol.setSymbol(QStringLiteral("play.fill"));
  EXPECT_GT(withSymbol.sizeHint().width(), text.sizeHint().width());
  const QFontMetricsF fm(ProButtonStyle::labelFont());
  // The 20 and 12 are both sides' padding added up; the tolerance of 1 covers rounding the hint to
  // whole pixels.
  EXPECT_NEAR(text.sizeHint().width(), fm.horizontalAdvance("Recorrer") + 20, 1.0);
  EXPECT_NEAR(text.sizeHint().height(), fm.height() + 12, 1.0);
}

TEST(SectionLabel, UpperCasesTheWholeUnicodeText) {
  // The sharp s becomes two letters, so the text grows; mapping one character to one character
  // would fail that case.
  const std::pair<const char*, const char*> cases[] = {
      {"calibración", "CALIBRACIÓN"},
      {"señal", "SEÑAL"},
      {"SALA", "SALA"},
      {"straße", "STRASSE"},
  };
  for (const auto& [in, out] : cases) {
    SectionLabel label(QString::fromUtf8(in), Theme::dim);
    EXPECT_EQ(label.shownText(), QString::fromUtf8(out));
  }
}

TEST(SectionLabel, DrawsInTheCallersColourWithoutPadding) {
  SectionLabel label(QStringLiteral("Nivel"), Theme::ok);
  const QFontMetricsF fm(SectionLabel::captionFont());
  // Exact, with just the rounding up to a whole pixel: padding of even 1 px would fail.
  EXPECT_EQ(label.sizeHint().width(), std::ceil(fm.horizontalAdvance("NIVEL")));
  const QImage image = uitest::grab(label, label.sizeHint());
  bool sawInk = false;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      sawInk = sawInk || colorNear(image.pixelColor(x, y), Theme::ok, 8);
  EXPECT_TRUE(sawInk);
}

TEST(StatusPill, KeepsItsIdealSizeInANarrowRow) {
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* pill = new StatusPill(QStringLiteral("Capturando audio del sistema en la interfaz"),
                              Theme::ok);
  layout->addWidget(pill);
  layout->addWidget(new QLabel(QStringLiteral("x")));
  row.resize(80, 40);
  // The row is never shown, so the layout is run by hand before the width is read.
  layout->activate();
  EXPECT_EQ(pill->width(), pill->sizeHint().width());
  StatusPill shortPill(QStringLiteral("OK"), Theme::ok);
  EXPECT_GT(pill->sizeHint().width(), shortPill.sizeHint().width());
}

TEST(StatusPill, DotGlowsInItsColourOnTheRaisedCapsule) {
  StatusPill pill(QStringLiteral("Activo"), Theme::warn);
  const QSize size = pill.sizeHint();
  const QImage image = uitest::grab(pill, size);
  const double cy = size.height() / 2.0;
  // The dot is 7 px wide and starts at padX, so its centre is 3.5 px in.
  EXPECT_TRUE(colorNear(pixel(image, StatusPill::padX + 3.5, cy), Theme::warn));
  // Glow just outside the dot, dimmer than the dot, brighter than the capsule.
  const QColor halo = pixel(image, StatusPill::padX - 1.5, cy);
  EXPECT_GT(halo.red(), Theme::raised.red() + 10);
  EXPECT_LT(halo.red(), Theme::warn.red());
  // Capsule body between the dot and the text.
  EXPECT_TRUE(colorNear(pixel(image, StatusPill::padX + 7 + 3, 3), Theme::raised, 4));
  // The comma operator sets the new status before the grab; the text is the same, so the old size
  // still fits.
  const QImage updated = (pill.setStatus(QStringLiteral("Activo"), Theme::danger),
                          uitest::grab(pill, size));
  EXPECT_TRUE(colorNear(pixel(updated, StatusPill::padX + 3.5, cy), Theme::danger));
}

TEST(PanelStyle, PadsItsContentAndDrawsFillAndOutline) {
  auto* content = new QWidget;
  content->setFixedSize(100, 40);
  std::unique_ptr<Panel> box(panel(content, 14));
  // 14 px of padding on both sides: 100 + 28 is 128 and 40 + 28 is 68.
  EXPECT_EQ(box->sizeHint(), QSize(128, 68));
  const QImage image = uitest::grab(*box, box->sizeHint());
  EXPECT_TRUE(colorNear(pixel(image, 64, 7), Theme::panel));
  // The 1-px outline lies on the edge, over the panel fill.
  EXPECT_TRUE(colorNear(pixel(image, 64, 0), over(Theme::stroke, Theme::panel), 4));
  // The continuous corner leaves the very corner to the window.
  EXPECT_TRUE(colorNear(pixel(image, 0, 0), Theme::bg));
}
