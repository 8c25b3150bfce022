/*
 * Paints a narrow upright tab by hand and turns a click anywhere on it into the expand callback.
 * The outer widget only hosts a padded panel; the inner Face does the painting and is also where
 * the layout text is kept, so the setter and getter go straight to it.
 */
#include "shell/console/CollapsedRoomTab.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include "shell/kit/Icons.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/Theme.h"

namespace ambio {

// The tab's button: a plain button whose whole rectangle answers clicks.
class CollapsedRoomTab::Face : public QAbstractButton {
 public:
  explicit Face(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(tabWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
  QString layout;

  // The height adds up paintEvent's steps from top to bottom, allowing 16 for the symbol: 12 + 16
  // + 12 + 44 + 12 + 44 + 12 = 152. Nothing links the two, so a gap or frame changed there has to
  // be changed here too.
  QSize sizeHint() const override { return {tabWidth, 12 + 16 + 12 + 44 + 12 + 44 + 12}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cx = width() / 2.0;
    double y = 12;
    const double symbol = Icons::boxForFont(13);
    Icons::paint(p, QStringLiteral("sidebar.left"), QRectF(cx - symbol / 2, y, symbol, symbol),
                 Theme::accent);
    y += symbol + 12;
    drawTurned(p, QStringLiteral("SALA"), Theme::systemFont(10, Theme::Weight::semibold, 2),
               Theme::dim, QRectF(cx - 7, y, 14, 44));
    y += 44 + 12;
    drawTurned(p, layout, Theme::monoFont(9, Theme::Weight::regular), Theme::faint,
               QRectF(cx - 7, y, 14, 44));
  }

 private:
  // Text at its natural size, turned by -90° about the frame's centre (reading upward).
  static void drawTurned(QPainter& p, const QString& text, const QFont& font, const QColor& color,
                         const QRectF& frame) {
    if (text.isEmpty()) return;
    p.save();
    // Only the frame's centre counts: the text is laid symmetrically about it and is neither
    // scaled nor cut to the frame.
    p.translate(frame.center());
    p.rotate(-90);
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text);
    p.drawText(QRectF(-w / 2, -fm.height() / 2, w + 1, fm.height()), Qt::AlignCenter, text);
    p.restore();
  }
};

const QString CollapsedRoomTab::toolTipText = QStringLiteral("Mostrar la sala (⌘0)");

CollapsedRoomTab::CollapsedRoomTab(std::function<void()> expand, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  face_ = new Face(nullptr);
  face_->setToolTip(toolTipText);
  // The callback must not be empty, since calling an empty std::function throws.
  connect(face_, &QAbstractButton::clicked, this, [expand = std::move(expand)] { expand(); });
  outer->addWidget(panel(face_, panelPadding));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void CollapsedRoomTab::setLayoutText(const QString& text) {
  // The tab's size does not depend on the text, so a repaint is enough and no relayout is asked
  // for.
  if (face_->layout == text) return;
  face_->layout = text;
  face_->update();
}

QString CollapsedRoomTab::layoutText() const { return face_->layout; }

QAbstractButton* CollapsedRoomTab::button() const { return face_; }

}  // namespace ambio
