#pragma once
// The magnitude response of a speaker's equaliser, drawn from 20 Hz to 20 kHz on ±18 dB: the
// full form (grid and labels) in the equaliser editor, the compact form (a 0 dB line only) in the
// channel strips. Nothing is drawn behind it; the caller supplies the well. The geometry is made
// of pure functions so that it can be checked without widgets.
#include <QColor>
#include <QPolygonF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <span>
#include <vector>

#include "audio/eq/Biquad.h"
#include "audio/eq/EQBand.h"

namespace ambio {

class ResponseCurve : public QWidget {
  Q_OBJECT
 public:
  ResponseCurve(std::vector<EQBand> bands, bool compact, QColor color, QWidget* parent = nullptr);

  const std::vector<EQBand>& bands() const { return bands_; }
  void setBands(std::vector<EQBand> bands);
  bool compact() const { return compact_; }
  QColor color() const { return color_; }

  static constexpr double sampleRate = 48000;
  static constexpr double rangeDb = 18;  // the curve is clamped to ±rangeDb
  static constexpr double lowHz = 20;
  static constexpr double decades = 3;  // 20 Hz … 20 kHz
  static int segments(bool compact) { return compact ? 60 : 240; }

  // The i-th of n + 1 log-spaced frequencies from 20 Hz to 20 kHz.
  static double frequencyAt(int i, int n);
  // The level of a cascade at one frequency, unclamped; 0 dB for no section.
  static double levelDb(std::span<const Biquad> sections, double freqHz);
  // The clamped levels at the n + 1 frequencies, from the sections the bands design (only the
  // first ten bands, and only the enabled ones, take part).
  static std::vector<double> levelsDb(std::span<const EQBand> bands, int n);

  static double xFor(double freqHz, double width);
  static double yFor(double levelDb, double height);
  // The curve's points on a canvas of that size.
  static QPolygonF curve(std::span<const EQBand> bands, bool compact, QSizeF size);

  // Grid of the full form and its labels ("1k", "-12").
  static std::span<const int> gridFrequencies();
  static std::span<const int> gridLevels();
  static QString frequencyLabel(int hz);
  static QString levelLabel(int db);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void paintGrid(class QPainter& painter) const;

  std::vector<EQBand> bands_;
  bool compact_;
  QColor color_;
};

}  // namespace ambio
