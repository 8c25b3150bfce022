/*
 * Builds an empty table: fixed-width titles stay in place above a scroll area, and the caller gets
 * the table to place and the layout to fill.
 */
#include "wizard/widgets/StepTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/kit/Labels.h"
#include "shell/kit/Theme.h"

namespace ambio::StepTable {

Parts build(const std::vector<Column>& columns, std::optional<int> titleSpacing) {
  auto* table = new QWidget;
  auto* tableCol = new QVBoxLayout(table);
  tableCol->setContentsMargins(0, 0, 0, 0);
  tableCol->setSpacing(0);
  auto* header = new QWidget;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(10, 0, 10, 6);
  // Left unset, the layout asks the style for its spacing, which is not the same as passing 0.
  if (titleSpacing) headerRow->setSpacing(*titleSpacing);
  for (const Column& c : columns) {
    QLabel* title = Labels::make(c.title, Theme::systemFont(9, Theme::Weight::semibold, 1), Theme::dim);
    title->setFixedWidth(c.width);
    title->setAlignment((c.trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (!c.tooltip.isEmpty()) title->setToolTip(c.tooltip);
    headerRow->addWidget(title);
  }
  // Takes the spare width, so the titles keep their column positions from the left.
  headerRow->addStretch(1);
  tableCol->addWidget(header);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // The rows' host follows the viewport's width, which matters because sideways scrolling is off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* rowsHost = new QWidget;
  rowsHost->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(rowsHost);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  // Keeps a few rows at the top; a row inserted after it would drop to the bottom.
  rows->addStretch(1);
  scroll->setWidget(rowsHost);
  tableCol->addWidget(scroll, 1);
  return {table, rows};
}

}  // namespace ambio::StepTable
