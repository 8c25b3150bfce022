/*
 * Draws the application's logo, or two words in its place when the image is null. The image is set
 * at construction, which settles for the widget's life whether it shows picture or words. sizeHint
 * measures the same picture or fonts that paintEvent then draws, so a change to one has to be
 * matched in the other.
 */
#include "shell/kit/Brand.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "shell/app/BundleInfo.h"
#include "shell/kit/Theme.h"

namespace ambio {

const QImage& Brand::logo() {
  static const QImage image(BundleInfo::resourcePath(QStringLiteral("header-logo"),
                                                     QStringLiteral("png")));
  return image;
}

const QString BrandLogo::leadWord = QStringLiteral("TESSARO");
const QString BrandLogo::trailWord = QStringLiteral("AMBIO");

BrandLogo::BrandLogo(double height, QWidget* parent) : BrandLogo(height, Brand::logo(), parent) {}

BrandLogo::BrandLogo(double height, const QImage& logo, QWidget* parent)
    : QWidget(parent), height_(height), logo_(logo) {
  if (!logo_.isNull()) setAccessibleName(Brand::name);
  // Fixed both ways keeps a layout from stretching the widget past sizeHint.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont BrandLogo::leadFont() const {
  return Theme::systemFont(height_ * 0.5, Theme::Weight::heavy, 2);
}

QFont BrandLogo::trailFont() const {
  return Theme::systemFont(height_ * 0.5, Theme::Weight::light, 2);
}

QSize BrandLogo::sizeHint() const {
  if (!logo_.isNull()) {
    // A 400 by 100 image at height 30 asks for 120 by 30.
    const double w = height_ * logo_.width() / std::max(1, logo_.height());
    return QSize(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(height_)));
  }
  const QFontMetricsF lead(leadFont()), trail(trailFont());
  const double w = lead.horizontalAdvance(leadWord) + trail.horizontalAdvance(trailWord);
  // For the words, height_ feeds the font size, while the widget's height comes from the taller
  // font.
  const double h = std::max(lead.height(), trail.height());
  return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

void BrandLogo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!logo_.isNull()) {
    // Fit, never distort: the height governs, the width follows the aspect ratio.
    const QSizeF fitted = QSizeF(logo_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted),
                logo_);
    return;
  }
  const QFontMetricsF lead(leadFont());
  const QRectF box(rect());
  p.setFont(leadFont());
  p.setPen(palette().color(foregroundRole()));
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, leadWord);
  p.setFont(trailFont());
  p.setPen(Theme::accent);
  // The second word starts where the first one's advance ends, the same sum sizeHint uses for the
  // width.
  p.drawText(box.adjusted(lead.horizontalAdvance(leadWord), 0, 0, 0),
             Qt::AlignLeft | Qt::AlignVCenter, trailWord);
}

}  // namespace ambio
