#pragma once
// The narrow tab that stands in for the room panel while it is folded away: a symbol and two
// texts turned to read bottom to top ("SALA" and the layout), in a padded panel. A click
// unfolds the room panel.
#include <QAbstractButton>
#include <functional>

namespace ambio {

class CollapsedRoomTab : public QWidget {
  Q_OBJECT
 public:
  explicit CollapsedRoomTab(std::function<void()> expand, QWidget* parent = nullptr);

  // The raw value of the current layout ("7.1.4"); empty without a configuration.
  void setLayoutText(const QString& text);
  QString layoutText() const;
  QAbstractButton* button() const;

  static const QString toolTipText;
  static constexpr int tabWidth = 34;
  static constexpr int panelPadding = 4;

  class Face;

 private:
  Face* face_;
};

}  // namespace ambio
