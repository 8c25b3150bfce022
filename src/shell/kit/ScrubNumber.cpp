/*
 * Shows a number with an optional unit and turns drags into new values. event() feeds the gesture,
 * writes the result through the binding and asks for a repaint; paintEvent() then reads the value
 * back from the binding. The widget keeps no value of its own, so a change made elsewhere shows at
 * the next repaint.
 */
#include "shell/kit/ScrubNumber.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "shell/kit/ConsoleMath.h"
#include "shell/kit/NumberFormat.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {
constexpr double kRadius = 5, kSpacing = 3;
}

const QString ScrubNumber::toolTipText = QStringLiteral(
    "Arrastra arriba/abajo para cambiar (⌥ ajuste fino). Doble clic restablece.");

ScrubNumber::ScrubNumber(Binding<double> value, Spec spec, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), spec_(std::move(spec)) {
  // Reads spec_, since the parameter has been moved from. The size is fixed, so a longer number
  // never widens the field.
  setFixedSize(static_cast<int>(std::lround(spec_.width)), static_cast<int>(fieldHeight));
  setToolTip(toolTipText);
}

QString ScrubNumber::valueText() const { return formatNumber(spec_.format.constData(), value()); }

QColor ScrubNumber::valueColor() const {
  // Exact comparison is enough because a reset writes this very number.
  return value() == spec_.defaultValue ? Theme::dim : Theme::text;
}

void ScrubNumber::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  Paint::fillContinuous(p, box, kRadius, Theme::well);
  Paint::outlineContinuous(p, box, kRadius,
                           dragging() ? Theme::withOpacity(Theme::accent, 0.6) : Theme::stroke);

  const QString number = valueText();
  const QFontMetricsF numberMetrics(Theme::mono());
  const QFontMetricsF unitMetrics(Theme::monoSmall());
  const double numberW = numberMetrics.horizontalAdvance(number);
  const double unitW = spec_.unit.isEmpty() ? 0 : kSpacing + unitMetrics.horizontalAdvance(spec_.unit);
  // Number and unit are centred as one group. In a 60 px box, a 30 px number and a 10 px unit take
  // 43 px with the gap, so the number starts at 8.5 and the unit at 41.5.
  double x = box.center().x() - (numberW + unitW) / 2;
  p.setFont(Theme::mono());
  p.setPen(valueColor());
  p.drawText(QRectF(x, 0, numberW + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, number);
  if (!spec_.unit.isEmpty()) {
    x += numberW + kSpacing;
    p.setFont(Theme::monoSmall());
    p.setPen(Theme::faint);
    p.drawText(QRectF(x, 0, unitW + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               spec_.unit);
  }
}

bool ScrubNumber::event(QEvent* event) {
  // The gesture sees each event before QWidget does; a change or a reset is consumed here, the
  // rest goes on to the base class.
  const DragGesture::Step step = gesture_.handle(*event);
  switch (step.action) {
    case DragGesture::Action::change: {
      const double k = step.fine ? ConsoleMath::scrubFineFactor : 1.0;
      value_.set(ConsoleMath::scrubValue(gesture_.origin(value_.get()), spec_.lower, spec_.upper,
                                         step.dy, spec_.sensitivity, k, spec_.step));
      update();
      return true;
    }
    case DragGesture::Action::reset:
      value_.set(spec_.defaultValue);
      update();
      return true;
    case DragGesture::Action::end:
      // The outline is accented while dragging, so the end of a drag needs a repaint even though
      // the value stays.
      update();
      break;
    case DragGesture::Action::none:
      break;
  }
  return QWidget::event(event);
}

}  // namespace ambio
