#pragma once
// A slim scroll indicator in the theme's strong stroke instead of the style's full, light scroll
// bar, which no dark panel of the application matches.
#include <QString>
#include <Qt>

class QAbstractScrollArea;

namespace ambio::ScrollIndicator {

// The style sheet of one scroll bar of that orientation.
QString styleSheet(Qt::Orientation orientation);

// Gives the area's scroll bar of that orientation the slim look.
void apply(QAbstractScrollArea& area, Qt::Orientation orientation);

}  // namespace ambio::ScrollIndicator
