/*
 * Builds the fonts and derives the colours that depend on an argument. Both font functions go
 * through makeFont(), so rounding, weight and rendering settings are the same for the two
 * families.
 */
#include "shell/kit/Theme.h"

#include <cmath>

namespace ambio::Theme {

namespace {

QFont::Weight qtWeight(Weight weight) {
  switch (weight) {
    case Weight::light: return QFont::Light;
    case Weight::regular: return QFont::Normal;
    case Weight::medium: return QFont::Medium;
    case Weight::semibold: return QFont::DemiBold;
    case Weight::bold: return QFont::Bold;
    case Weight::heavy: return QFont::ExtraBold;
  }
  // Reached only by a value outside the enumeration.
  return QFont::Normal;
}

QFont makeFont(const QString& family, double pixelSize, Weight weight, double trackingPx) {
  QFont font(family);
  // Qt takes whole pixel sizes above zero: 10.5 becomes 11, and 0.3 would round to 0 and is raised
  // to 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  font.setWeight(qtWeight(weight));
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setHintingPreference(QFont::PreferNoHinting);
  if (trackingPx != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, trackingPx);
  return font;
}

}  // namespace

QColor color(Speaker speaker) {
  // Tested first, so the LFE keeps its own colour whatever isHeight() says.
  if (speaker == Speaker::LFE) return lfe;
  return speaker.isHeight() ? height : accent;
}

QColor withOpacity(const QColor& color, double opacity) {
  QColor c = color;
  // Scales the alpha already there: 0.14 at opacity 0.5 gives 0.07. The product must stay within 0
  // to 1.
  c.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return c;
}

QString systemFamily() { return QStringLiteral("Inter"); }
QString monoFamily() { return QStringLiteral("JetBrains Mono"); }

QFont systemFont(double pixelSize, Weight weight, double trackingPx) {
  return makeFont(systemFamily(), pixelSize, weight, trackingPx);
}

QFont monoFont(double pixelSize, Weight weight, double trackingPx) {
  QFont font = makeFont(monoFamily(), pixelSize, weight, trackingPx);
  // If the family is not installed, this steers Qt's substitute towards a fixed-width one.
  font.setStyleHint(QFont::Monospace);
  return font;
}

const QFont& mono() {
  // Built on the first call and then shared, so paint code can ask for it on every repaint.
  static const QFont font = monoFont(11, Weight::medium);
  return font;
}

const QFont& monoSmall() {
  static const QFont font = monoFont(10, Weight::medium);
  return font;
}

}  // namespace ambio::Theme
