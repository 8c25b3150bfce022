#include "shell/kit/VFader.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "shell/kit/ConsoleMath.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {
constexpr double kCapW = 28, kCapH = 14, kTrackW = 5, kFillW = 3, kScaleOffset = 14;
constexpr double kTickWidths[] = {10, 6, 10, 6, 10, 6, 10, 6, 10};
}  // namespace

VFader::VFader(Binding<double> value, double lower, double upper, double defaultValue,
               const QColor& color, double step, QWidget* parent)
    : QWidget(parent),
      value_(std::move(value)),
      lower_(lower),
      upper_(upper),
      default_(defaultValue),
      step_(step),
      color_(color) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// A value beyond the range (a stored trim from elsewhere) keeps its cap and fill at that end of
// the track, where the user can see and grab it; the first drag step clamps the value itself.
double VFader::shownFraction() const {
  return std::clamp(ConsoleMath::fraction(value(), lower_, upper_), 0.0, 1.0);
}

double VFader::capCentreY() const { return yForFraction(shownFraction()); }

std::pair<double, double> VFader::fillSpanY() const {
  const double f = shownFraction();
  const double d = ConsoleMath::fraction(std::clamp(default_, lower_, upper_), lower_, upper_);
  return {yForFraction(std::max(f, d)), yForFraction(std::min(f, d))};
}

// The scale and the track do not move with the value: they are drawn once per size into a layer,
// so that a drag step fills only the bar and the cap (stroking the track's outline was most
// of a step's repaint).
void VFader::paintScaleAndTrack(QPainter& p) const {
  const double h = height();
  const double cx = width() / 2.0;

  // Scale: nine ticks spread over the band between the two insets.
  const double gap = (h - 2 * inset - 9) / 8;
  for (int i = 0; i < 9; ++i) {
    const double w = kTickWidths[i];
    p.fillRect(QRectF(cx + kScaleOffset - w / 2, inset + i * (1 + gap), w, 1), Theme::faint);
  }

  // Track
  const QRectF track(cx - kTrackW / 2, inset, kTrackW, h - 2 * inset);
  p.fillPath(Paint::capsule(track), Theme::well);
  Paint::outlineCapsule(p, track, Theme::stroke);
}

void VFader::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (trackLayer_.size() != pixels || trackLayer_.devicePixelRatio() != dpr) {
    trackLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    trackLayer_.setDevicePixelRatio(dpr);
    trackLayer_.fill(Qt::transparent);
    QPainter layer(&trackLayer_);
    layer.setRenderHint(QPainter::Antialiasing);
    paintScaleAndTrack(layer);
  }
  QPainter p(this);
  p.drawImage(QPointF(0, 0), trackLayer_);
  p.setRenderHint(QPainter::Antialiasing);
  const double cx = width() / 2.0;

  // Fill bar from the default to the value
  const auto [top, bottom] = fillSpanY();
  if (bottom > top) {
    p.fillRect(QRectF(cx - kFillW / 2, top, kFillW, bottom - top),
               Theme::withOpacity(color_, 0.85));
  }

  // Cap
  const QRectF cap(cx - kCapW / 2, capCentreY() - kCapH / 2, kCapW, kCapH);
  Paint::glow(p, cap, 3, QColor::fromRgbF(0, 0, 0, 0.6f), 2, QPointF(0, 1));
  QLinearGradient gradient(cap.topLeft(), cap.bottomLeft());
  gradient.setColorAt(0, QColor::fromRgbF(0.85f, 0.85f, 0.85f));
  gradient.setColorAt(1, QColor::fromRgbF(0.55f, 0.55f, 0.55f));
  p.fillPath(Paint::continuousRect(cap, 3), gradient);
  p.fillRect(QRectF(cap.left(), cap.center().y() - 0.75, kCapW, 1.5),
             QColor::fromRgbF(0, 0, 0, 0.7f));
}

bool VFader::event(QEvent* event) {
  const DragGesture::Step step = gesture_.handle(*event);
  switch (step.action) {
    case DragGesture::Action::change: {
      const double k = step.fine ? ConsoleMath::faderFineFactor : 1.0;
      value_.set(ConsoleMath::faderValue(gesture_.origin(value_.get()), lower_, upper_, step.dy,
                                         travel(), k, step_));
      update();
      return true;
    }
    case DragGesture::Action::reset:
      value_.set(default_);
      update();
      return true;
    case DragGesture::Action::end:
      update();
      break;
    case DragGesture::Action::none:
      break;
  }
  return QWidget::event(event);
}

}  // namespace ambio
