/*
 * Paints a small button whose look depends on an on/off state and a colour set from outside. The
 * face comes from paintEvent(), the halo from a graphics effect, so each setter calls both
 * syncGlow() and update() to keep them in step.
 */
#include "shell/kit/StripButton.h"

#include <QPainter>

#include "shell/kit/GlowEffect.h"
#include "shell/kit/Icons.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {
// The radius is shared by fill, outline and glow, so the halo fits the corners.
constexpr double kRadius = 4, kGlowBlur = 4;
}

StripButton::StripButton(const QString& label, const QString& systemImage, bool isOn,
                         const QColor& onColor, QWidget* parent)
    : QAbstractButton(parent), systemImage_(systemImage), on_(isOn), onColor_(onColor) {
  setText(label);
  setFixedSize(side, tall);
  // A click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setFont(systemImage_.isEmpty() ? Theme::systemFont(11, Theme::Weight::heavy)
                                 : Theme::systemFont(11, Theme::Weight::semibold));
  glow_ = new GlowEffect(kRadius, kGlowBlur, this);
  // The button takes ownership of the effect. syncGlow() uses glow_, so it has to come after this.
  setGraphicsEffect(glow_);
  syncGlow();
}

void StripButton::setOn(bool on) {
  if (on == on_) return;
  on_ = on;
  syncGlow();
  update();
}

void StripButton::setOnColor(const QColor& color) {
  if (color == onColor_) return;
  onColor_ = color;
  syncGlow();
  update();
}

void StripButton::syncGlow() {
  // While off, the effect stays installed and a transparent colour hides it.
  glow_->setGlowColor(on_ ? Theme::withOpacity(onColor_, 0.6) : QColor(Qt::transparent));
}

void StripButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  Paint::fillContinuous(p, box, kRadius, on_ ? onColor_ : Theme::raised);
  Paint::outlineContinuous(p, box, kRadius, on_ ? onColor_ : Theme::stroke);
  const QColor ink = on_ ? QColor(Qt::black) : Theme::dim;
  // A symbol takes precedence: the label is then kept as the button's text but not drawn.
  if (!systemImage_.isEmpty()) {
    const double s = Icons::boxForFont(11);
    Icons::paint(p, systemImage_, QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s),
                 ink);
    return;
  }
  p.setFont(font());
  p.setPen(ink);
  p.drawText(box, Qt::AlignCenter, text());
}

}  // namespace ambio
