#pragma once
// A table's speaker cell: a 7-point dot in the speaker's colour, its raw value (12, bold) and
// its display name (10, dim, one line), 6 apart, in a frame of fixed width.
#include <QWidget>

#include "audio/model/Speaker.h"

namespace ambio {

class SpeakerCell : public QWidget {
  Q_OBJECT
 public:
  SpeakerCell(Speaker speaker, int width, QWidget* parent = nullptr);
};

// A filled circle of one colour.
class Dot : public QWidget {
  Q_OBJECT
 public:
  Dot(double side, const QColor& color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor color_;
};

}  // namespace ambio
