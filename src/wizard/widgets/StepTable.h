#pragma once
// The wizard's tables (levels, results): a row of column titles over a scrolling column of rows.
// The steps add their rows to `rows`, before its closing stretch.
#include <QString>
#include <optional>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace ambio::StepTable {

struct Column {
  QString title;
  int width = 0;
  bool trailing = false;  // right-aligned
  QString tooltip;        // empty: none
};

struct Parts {
  QWidget* table = nullptr;
  QVBoxLayout* rows = nullptr;
};

// `titleSpacing` is the room between titles; none keeps the style's own, as the rows do.
Parts build(const std::vector<Column>& columns, std::optional<int> titleSpacing);

}  // namespace ambio::StepTable
