/*
 * Gives the application its dark look. A proxy around Fusion draws check boxes and tooltip panels
 * itself and leaves the other primitives to Fusion, while darkPalette() supplies the Theme
 * colours. install() puts style, palette, tooltip handling and font on the application. Style and
 * palette belong together, since the tooltip panel takes its fill from a role the palette sets.
 */
#include "shell/kit/AppStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"
#include "shell/kit/WrappedToolTips.h"

namespace ambio::AppStyle {

namespace {

class DarkStyle : public QProxyStyle {
 public:
  // QProxyStyle takes ownership of the Fusion style passed to it.
  DarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    switch (element) {
      case PE_IndicatorCheckBox: drawCheckBox(*option, *painter); return;
      case PE_PanelTipLabel: drawTipPanel(*option, *painter); return;
      default: QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
  }

 private:
  // A raised box with a grey outline when off, the accent with a black check when on; faded
  // when disabled, as a pressed button is.
  static void drawCheckBox(const QStyleOption& option, QPainter& p) {
    const bool on = option.state & State_On;
    // The third state of a tristate box. It shares the accent fill with the checked state but gets
    // a bar, and it wins if both flags are set.
    const bool partial = option.state & State_NoChange;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity covers fill, outline and mark alike. Disabled is tested first, so it outweighs
    // pressed.
    if (!(option.state & State_Enabled)) p.setOpacity(0.4);
    else if (option.state & State_Sunken) p.setOpacity(0.7);
    // Half a pixel inwards puts the 1 px outline on whole pixels: a 16 px rectangle gives a box
    // from 0.5 to 15.5.
    const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    constexpr double radius = 3;
    p.setPen(Paint::pen(on || partial ? Theme::accent : Theme::faint, 1));
    p.setBrush(on || partial ? Theme::accent : Theme::raised);
    p.drawRoundedRect(box, radius, radius);
    // The mark grows with the box, 1.875 px for a width of 15, but is never thinner than 1.5.
    QPen mark = Paint::pen(Qt::black, std::max(1.5, box.width() / 8));
    mark.setCapStyle(Qt::RoundCap);
    mark.setJoinStyle(Qt::RoundJoin);
    p.setPen(mark);
    p.setBrush(Qt::NoBrush);
    // Maps fractions of the box to points, so the marks scale with it: 0.5 is the middle.
    const auto at = [&box](double fx, double fy) {
      return QPointF(box.left() + fx * box.width(), box.top() + fy * box.height());
    };
    if (partial) {
      p.drawLine(at(0.28, 0.5), at(0.72, 0.5));
    } else if (on) {
      QPainterPath check(at(0.25, 0.52));
      check.lineTo(at(0.43, 0.70));
      check.lineTo(at(0.76, 0.30));
      p.drawPath(check);
    }
    p.restore();
  }

  // The tooltip's fill with a hairline of the stronger stroke instead of a frame in the text
  // colour.
  static void drawTipPanel(const QStyleOption& option, QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(option.rect, option.palette.toolTipBase());
    p.setPen(QPen(Theme::strokeStrong, 1));
    p.setBrush(Qt::NoBrush);
    // A 1 px outline drawn without antialiasing covers one pixel more than the rectangle's width
    // and height, so without the -1 the right and bottom edges would fall outside the panel.
    p.drawRect(option.rect.adjusted(0, 0, -1, -1));
    p.restore();
  }
};

}  // namespace

QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, Theme::bg);
  p.setColor(QPalette::WindowText, Theme::text);
  p.setColor(QPalette::Base, Theme::well);
  p.setColor(QPalette::AlternateBase, Theme::panel);
  p.setColor(QPalette::Text, Theme::text);
  p.setColor(QPalette::PlaceholderText, Theme::faint);
  p.setColor(QPalette::Button, Theme::raised);
  p.setColor(QPalette::ButtonText, Theme::text);
  p.setColor(QPalette::BrightText, Theme::danger);
  p.setColor(QPalette::Highlight, Theme::accent);
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Link, Theme::accent);
  p.setColor(QPalette::ToolTipBase, Theme::raised);
  p.setColor(QPalette::ToolTipText, Theme::text);
  p.setColor(QPalette::Light, Theme::strokeStrong);
  p.setColor(QPalette::Midlight, Theme::raised);
  p.setColor(QPalette::Mid, Theme::panel);
  p.setColor(QPalette::Dark, Theme::well);
  p.setColor(QPalette::Shadow, Qt::black);
  // Has to follow the calls above: setColor() without a group writes all groups and would
  // overwrite these disabled colours.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, Theme::faint);
  }
  // A disabled slider's filled part turns from the accent to grey, and its knob sinks into the
  // panel, so that it no longer looks like one that can be moved.
  p.setColor(QPalette::Disabled, QPalette::Highlight, Theme::faint);
  p.setColor(QPalette::Disabled, QPalette::Button, Theme::panel);
  return p;
}

// Returns a new object at each call; QApplication::setStyle() takes ownership of the one install()
// passes.
QStyle* makeStyle() { return new DarkStyle; }

void install(QApplication& app) {
  app.setStyle(makeStyle());
  app.setPalette(darkPalette());
  // QToolTip keeps a palette of its own, so it is set in addition to the application's.
  QToolTip::setPalette(darkPalette());
  WrappedToolTips::install(app);
  app.setFont(Theme::systemFont(13));
}

}  // namespace ambio::AppStyle
