#include "shell/kit/LevelMeter.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "shell/kit/ConsoleMath.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {
constexpr double kRadius = 2;
}

void MeterPaint::paint(QPainter& p, const QRectF& rect, double db, bool vertical,
                       bool scaleLines) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = Paint::continuousRect(rect, kRadius);
  p.setClipPath(shape);
  p.fillPath(shape, Theme::well);

  const double f = ConsoleMath::meterFraction(db);
  QLinearGradient gradient = vertical ? QLinearGradient(rect.bottomLeft(), rect.topLeft())
                                      : QLinearGradient(rect.topLeft(), rect.topRight());
  gradient.setColorAt(0, Theme::ok);
  gradient.setColorAt(0.72, Theme::ok);
  gradient.setColorAt(0.82, Theme::warn);
  gradient.setColorAt(0.97, Theme::danger);
  gradient.setColorAt(1, Theme::danger);
  const QRectF level = vertical ? QRectF(rect.left(), rect.bottom() - f * rect.height(),
                                         rect.width(), f * rect.height())
                                : QRectF(rect.left(), rect.top(), f * rect.width(), rect.height());
  if (f > 0) p.fillRect(level, gradient);

  if (scaleLines) {
    // Five lines, each followed by an equal gap: the top edge and the -12 … -48 dB marks.
    const QColor line = QColor::fromRgbF(0, 0, 0, 0.55f);
    for (int i = 0; i < 5; ++i) {
      p.fillRect(QRectF(rect.left(), rect.top() + i * rect.height() / 5, rect.width(), 1), line);
    }
  }
  p.restore();
}

void LevelMeterBase::setDb(double db) {
  if (db == db_) return;
  db_ = db;
  update();
}

VMeter::VMeter(double db, double width, QWidget* parent) : LevelMeterBase(db, parent) {
  setFixedWidth(static_cast<int>(std::lround(width)));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void VMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  MeterPaint::paint(p, QRectF(rect()), db(), true, true);
}

HMeter::HMeter(double db, QWidget* parent) : LevelMeterBase(db, parent) {}

void HMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  MeterPaint::paint(p, QRectF(rect()), db(), false, false);
}

}  // namespace ambio
