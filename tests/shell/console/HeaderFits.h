#pragma once
// Whether the header bar shows the level its width calls for, laid out without squeezing.
#include <QLabel>
#include <gtest/gtest.h>

#include "shell/console/HeaderBar.h"

namespace ambio::test {

// The bar shows the widest level whose ideal width fits, and its row is not squeezed: every
// control has at least its ideal width and the last one ends inside the padding.
inline ::testing::AssertionResult fits(const HeaderBar& bar) {
  const double offered = bar.width() - 2 * HeaderBar::padX;
  const int l = bar.level();
  if (l < 2 && bar.idealWidth(l) > offered)
    return ::testing::AssertionFailure() << "level " << l << " needs " << bar.idealWidth(l) << " of " << offered;
  if (l > 0 && bar.idealWidth(l - 1) <= offered)
    return ::testing::AssertionFailure() << "level " << l - 1 << " fits " << offered << " and is not shown";
  for (const QWidget* w : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->isHidden() || w->sizePolicy().horizontalPolicy() != QSizePolicy::Fixed) continue;
    if (w->width() < w->sizeHint().width())
      return ::testing::AssertionFailure() << w->metaObject()->className() << " squeezed to " << w->width()
                                           << " of " << w->sizeHint().width();
  }
  const int end = bar.volumeReadout()->geometry().right() + 1;
  if (end > bar.width() - HeaderBar::padX)
    return ::testing::AssertionFailure() << "the row ends at " << end << " of " << bar.width();
  return ::testing::AssertionSuccess();
}

}  // namespace ambio::test
