#pragma once
// The work area's placeholder while there is no speaker configuration: a symbol, an invitation
// to choose the interface and one line on what follows, centred in a panel.
#include <QWidget>

namespace ambio {

class EmptySetup : public QWidget {
  Q_OBJECT
 public:
  explicit EmptySetup(QWidget* parent = nullptr);

  static const QString titleText;
  static QString bodyText();
};

}  // namespace ambio
