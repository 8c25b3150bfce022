/*
 * Builds a colour key as one row, a small painted bar and a dim label, for the caller to place
 * beside a chart.
 */
#include "wizard/widgets/Legend.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "shell/kit/Labels.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio::Legend {

namespace {
class Swatch : public QWidget {
 public:
  explicit Swatch(const QColor& color) : color_(color) { setFixedSize(12, 3); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The corner radius of 1 rounds the 3-point bar's ends slightly.
    p.fillPath(Paint::continuousRect(QRectF(rect()), 1), color_);
  }

 private:
  QColor color_;
};
}  // namespace

QWidget* make(const QString& text, const QColor& color) {
  // Made without a parent, so the caller must adopt it; the swatch and label then go with it.
  auto* legend = new QWidget;
  auto* h = new QHBoxLayout(legend);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  h->addWidget(new Swatch(color), 0, Qt::AlignVCenter);
  h->addWidget(Labels::make(text, Theme::systemFont(10), Theme::dim), 0, Qt::AlignVCenter);
  return legend;
}

}  // namespace ambio::Legend
