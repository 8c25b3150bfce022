/*
 * Lays out a dot, a short bold text and a dim name in one fixed-width row, where the name alone
 * gives way when room is short.
 */
#include "wizard/widgets/SpeakerCell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "shell/kit/Labels.h"
#include "shell/kit/Theme.h"
#include "wizard/widgets/Texts.h"

namespace ambio {

SpeakerCell::SpeakerCell(Speaker speaker, int width, QWidget* parent) : QWidget(parent) {
  setFixedWidth(width);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new Dot(7, Theme::color(speaker)), 0, Qt::AlignVCenter);
  row->addWidget(Labels::make(speaker.rawValue(), Theme::systemFont(12, Theme::Weight::bold), Theme::text), 0,
                 Qt::AlignVCenter);
  QLabel* name = Texts::elided(speaker.name(), Theme::systemFont(10), Theme::dim);
  // Ignoring the name's own width lets a long one be cut with "…" instead of squeezing the dot and
  // raw value; the stretch of 1 gives it the rest of the row.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(name, 1, Qt::AlignVCenter);
}

Dot::Dot(double side, const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
  // Rounded up to whole pixels, so a side of 6.5 gives 7.
  const int s = static_cast<int>(std::ceil(side));
  setFixedSize(s, s);
}

void Dot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath circle;
  circle.addEllipse(QRectF(rect()));
  p.fillPath(circle, color_);
}

}  // namespace ambio
