/*
 * Builds a style sheet for one scroll bar direction from a single template and puts it on the
 * matching bar of a scroll area, with the handle colour taken from the theme.
 */
#include "shell/kit/ScrollIndicator.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include "shell/kit/Theme.h"

namespace ambio::ScrollIndicator {

QString styleSheet(Qt::Orientation orientation) {
  const bool horizontal = orientation == Qt::Horizontal;
  const QString bar = horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
  const QString across = horizontal ? QStringLiteral("height") : QStringLiteral("width");
  const QString along = horizontal ? QStringLiteral("width") : QStringLiteral("height");
  const QColor colour = Theme::strokeStrong;
  // One template serves both directions: %2 is the bar's thickness and %3 its length. The handle
  // is 8 - 2 * 1 = 6 px thick, so a 3 px radius rounds its ends fully. The zero length removes the
  // arrow buttons.
  return QStringLiteral(
             "QScrollBar:%1 { %2: 8px; background: transparent; margin: 0; }"
             "QScrollBar::handle:%1 { background: %4; border-radius: 3px; min-%3: 24px; margin: 1px; }"
             "QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { %3: 0; }"
             "QScrollBar::add-page:%1, QScrollBar::sub-page:%1 { background: none; }")
      .arg(bar, across, along,
           QStringLiteral("rgba(%1, %2, %3, %4)")
               .arg(colour.red())
               .arg(colour.green())
               .arg(colour.blue())
               .arg(colour.alpha()));
}

void apply(QAbstractScrollArea& area, Qt::Orientation orientation) {
  QScrollBar* bar = orientation == Qt::Horizontal ? area.horizontalScrollBar() : area.verticalScrollBar();
  // Set on the bar itself, so the area's contents keep their style.
  bar->setStyleSheet(styleSheet(orientation));
}

}  // namespace ambio::ScrollIndicator
