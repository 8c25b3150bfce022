#pragma once
// The console's dB meters: linear in dB from -60 (empty) to 0 (full), a gradient fixed to the
// meter's length (green, amber from 72 %, red by 97 %). VMeter stands with five scale lines;
// HMeter lies down without them and takes the frame its caller gives it.
#include <QWidget>

class QPainter;

namespace ambio {

namespace MeterPaint {
// Draws a meter of `rect`; `vertical` fills from the bottom, otherwise from the leading edge.
void paint(QPainter& painter, const QRectF& rect, double db, bool vertical, bool scaleLines);
}  // namespace MeterPaint

// A level shown by a meter; callers feed it at the statistics rate.
class LevelMeterBase : public QWidget {
  Q_OBJECT
 public:
  void setDb(double db);
  double db() const { return db_; }

 protected:
  LevelMeterBase(double db, QWidget* parent) : QWidget(parent), db_(db) {}

 private:
  double db_;
};

class VMeter : public LevelMeterBase {
  Q_OBJECT
 public:
  VMeter(double db, double width, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {width(), 160}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};

class HMeter : public LevelMeterBase {
  Q_OBJECT
 public:
  explicit HMeter(double db = -200, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 8}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace ambio
