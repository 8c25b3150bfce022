#pragma once
// The upper-case caption: 10 px semibold with 1.4 px tracking, in the caller's colour, with no
// padding or frame of its own.
#include <QColor>
#include <QString>
#include <QWidget>

namespace ambio {

class SectionLabel : public QWidget {
  Q_OBJECT
 public:
  SectionLabel(const QString& text, const QColor& color, QWidget* parent = nullptr);

  // The text as drawn (full Unicode upper-casing).
  QString shownText() const { return shown_; }
  void setText(const QString& text);
  static QFont captionFont();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString shown_;
  QColor color_;
};

}  // namespace ambio
