#pragma once
// The rounded panel: content padded on all four edges, on a Theme.panel rounded rectangle
// (radius 10, continuous corners) with a 1-px Theme.stroke outline. The panel takes the size of
// its padded content; callers set widths and heights outside it.
#include <QRectF>
#include <QWidget>

class QPainter;

namespace ambio {

struct PanelStyle {
  double padding = 0;

  static constexpr double cornerRadius = 10;
  // Draws the panel's fill and outline over `rect`.
  static void paint(QPainter& painter, const QRectF& rect);
};

// A container drawn with PanelStyle whose content margins are the padding. Add children to
// its layout, or wrap one view with ambio::panel().
class Panel : public QWidget {
  Q_OBJECT
 public:
  explicit Panel(double padding, QWidget* parent = nullptr);
  double padding() const { return style_.padding; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  PanelStyle style_;
};

// Wraps `content` in a Panel with the given padding; the panel takes ownership.
Panel* panel(QWidget* content, double padding, QWidget* parent = nullptr);

}  // namespace ambio
