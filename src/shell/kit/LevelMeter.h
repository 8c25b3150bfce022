#pragma once
// The console's dB meters: linear in dB from -60 (empty) to 0 (full), a gradient fixed to the
// meter's length (green, amber from 72 %, red by 97 %). VMeter stands with five scale lines;
// HMeter lies down without them and takes the frame its caller gives it.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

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

// It repaints with every statistics tick, so it draws its track, its full-scale gradient and its
// scale lines once per size (as MeterPaint draws them) and a paint copies the track, the
// gradient's rows below the level and the lines.
class VMeter : public LevelMeterBase {
  Q_OBJECT
 public:
  VMeter(double db, double width, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {width(), 160}; }
  // The opaque colour of what lies behind the meter. Given, the meter paints its rounded corners
  // in it and covers its whole frame, so a new level repaints the meter alone and not the view
  // behind it.
  void setBackdrop(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void makeLayers();

  std::optional<QColor> backdrop_;
  QImage track_;  // on the backdrop, when there is one
  QImage lit_;
  QImage lines_;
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
