#pragma once
// One symbol of the icon module as a view, sized as next to text of a given pixel size.
#include <QColor>
#include <QWidget>

namespace ambio {

class SymbolView : public QWidget {
  Q_OBJECT
 public:
  SymbolView(const QString& name, double fontPixelSize, const QColor& color,
             QWidget* parent = nullptr);
  void setColor(const QColor& color);
  void setName(const QString& name);
  QString name() const { return name_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString name_;
  QColor color_;
};

}  // namespace ambio
