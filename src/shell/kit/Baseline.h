#pragma once
// Texts of different sizes on one line, sitting on a common first baseline. A box layout's
// baseline alignment flag does nothing for widgets (it top-aligns them), so the smaller texts are
// pushed down by the difference of the fonts' ascents instead.
//
// `offsets` is the pure part: from each text's ascent (pixels from its top to its baseline) the
// amount to move each one down so that all baselines meet the deepest one. `alignLabels` applies
// it to single-line labels of a horizontal row.
#include <QFont>
#include <initializer_list>
#include <span>
#include <vector>

class QBoxLayout;
class QLabel;

namespace ambio::Baseline {

// Whole-pixel offsets, the largest ascent's text at 0.
std::vector<int> offsets(std::span<const double> ascents);

// The font's ascent as the text engine lays a line out (fractional).
double ascent(const QFont& font);

// Puts the labels (already in `row`, with their fonts set and no top margin of their own) on one
// baseline: each is top-aligned in the row and gets its offset as its top contents margin.
void alignLabels(QBoxLayout& row, std::initializer_list<QLabel*> labels);

}  // namespace ambio::Baseline
