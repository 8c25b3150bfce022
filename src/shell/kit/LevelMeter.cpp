#include "shell/kit/LevelMeter.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <functional>

#include "shell/kit/ConsoleMath.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {

constexpr double kRadius = 2;

// The three parts of a meter, each drawn the same whether in one go or into a layer of its own.
// Every part is clipped to the track's rounded shape.
void clipToTrack(QPainter& p, const QRectF& rect) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipPath(Paint::continuousRect(rect, kRadius));
}

void fillTrack(QPainter& p, const QRectF& rect) {
  p.fillPath(Paint::continuousRect(rect, kRadius), Theme::well);
}

// The level's fill: the gradient spans the whole meter, whatever the level.
void fillLevel(QPainter& p, const QRectF& rect, const QRectF& level, bool vertical) {
  QLinearGradient gradient = vertical ? QLinearGradient(rect.bottomLeft(), rect.topLeft())
                                      : QLinearGradient(rect.topLeft(), rect.topRight());
  gradient.setColorAt(0, Theme::ok);
  gradient.setColorAt(0.72, Theme::ok);
  gradient.setColorAt(0.82, Theme::warn);
  gradient.setColorAt(0.97, Theme::danger);
  gradient.setColorAt(1, Theme::danger);
  p.fillRect(level, gradient);
}

// Five lines, each followed by an equal gap: the top edge and the -12 … -48 dB marks.
void drawScaleLines(QPainter& p, const QRectF& rect) {
  const QColor line = QColor::fromRgbF(0, 0, 0, 0.55f);
  for (int i = 0; i < 5; ++i) {
    p.fillRect(QRectF(rect.left(), rect.top() + i * rect.height() / 5, rect.width(), 1), line);
  }
}

}  // namespace

void MeterPaint::paint(QPainter& p, const QRectF& rect, double db, bool vertical,
                       bool scaleLines) {
  p.save();
  clipToTrack(p, rect);
  fillTrack(p, rect);
  const double f = ConsoleMath::meterFraction(db);
  const QRectF level = vertical ? QRectF(rect.left(), rect.bottom() - f * rect.height(),
                                         rect.width(), f * rect.height())
                                : QRectF(rect.left(), rect.top(), f * rect.width(), rect.height());
  if (f > 0) fillLevel(p, rect, level, vertical);
  if (scaleLines) drawScaleLines(p, rect);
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

void VMeter::setBackdrop(const QColor& colour) {
  backdrop_ = colour;
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  track_ = QImage();
  update();
}

void VMeter::resizeEvent(QResizeEvent*) { track_ = QImage(); }

void VMeter::makeLayers() {
  const double dpr = devicePixelRatioF();
  const QRectF box(rect());
  const auto layer = [&](const QColor& ground, const std::function<void(QPainter&)>& draw) {
    QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(ground);
    QPainter p(&image);
    clipToTrack(p, box);
    draw(p);
    return image;
  };
  track_ = layer(backdrop_.value_or(Qt::transparent), [&](QPainter& p) { fillTrack(p, box); });
  lit_ = layer(Qt::transparent, [&](QPainter& p) { fillLevel(p, box, box, true); });
  lines_ = layer(Qt::transparent, [&](QPainter& p) { drawScaleLines(p, box); });
}

void VMeter::paintEvent(QPaintEvent*) {
  const double dpr = devicePixelRatioF();
  if (track_.isNull() || track_.devicePixelRatio() != dpr) makeLayers();
  QPainter p(this);
  p.drawImage(QPointF(0, 0), track_);
  // The gradient's rows from the level down; the row the level cuts is covered by the part of
  // it below the level, as a filled rectangle covers a pixel it cuts.
  const int rows = lit_.height();
  const double top = rows - ConsoleMath::meterFraction(db()) * rows;
  const int whole = static_cast<int>(std::ceil(top));
  if (whole < rows) {
    p.drawImage(QRectF(0, whole / dpr, lit_.width() / dpr, (rows - whole) / dpr), lit_,
                QRectF(0, whole, lit_.width(), rows - whole));
  }
  if (whole > top) {
    p.setOpacity(whole - top);
    p.drawImage(QRectF(0, (whole - 1) / dpr, lit_.width() / dpr, 1 / dpr), lit_, QRectF(0, whole - 1, lit_.width(), 1));
    p.setOpacity(1);
  }
  p.drawImage(QPointF(0, 0), lines_);
}

HMeter::HMeter(double db, QWidget* parent) : LevelMeterBase(db, parent) {}

void HMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  MeterPaint::paint(p, QRectF(rect()), db(), false, false);
}

}  // namespace ambio
