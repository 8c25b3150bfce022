/*
 * Puts labels of different font sizes on a shared baseline by turning the differences between font
 * ascents into top margins; a later font change needs another alignLabels call.
 */
#include "shell/kit/Baseline.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <algorithm>
#include <cmath>

namespace ambio::Baseline {

std::vector<int> offsets(std::span<const double> ascents) {
  std::vector<int> result;
  if (ascents.empty()) return result;
  const double deepest = *std::max_element(ascents.begin(), ascents.end());
  result.reserve(ascents.size());
  // Ascents 20 and 12.4 give 0 and 8: the difference of 7.6 is rounded because contents margins
  // are whole pixels.
  for (double a : ascents) result.push_back(static_cast<int>(std::lround(deepest - a)));
  return result;
}

double ascent(const QFont& font) { return QFontMetricsF(font).ascent(); }

void alignLabels(QBoxLayout& row, std::initializer_list<QLabel*> labels) {
  std::vector<double> ascents;
  for (const QLabel* label : labels) ascents.push_back(ascent(label->font()));
  const std::vector<int> down = offsets(ascents);
  std::size_t i = 0;
  for (QLabel* label : labels) {
    const QMargins m = label->contentsMargins();
    // Replaces the top margin instead of adding to it, so a second call does not push the text
    // further down.
    label->setContentsMargins(m.left(), down[i++], m.right(), m.bottom());
    label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    row.setAlignment(label, Qt::AlignTop);
  }
}

}  // namespace ambio::Baseline
