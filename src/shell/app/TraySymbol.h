#pragma once
// The menu-bar item's symbol for the desktop's tray. The tray panel may be light or dark and the
// application cannot ask which, so the symbol carries its own contrast: the light text colour
// inside a dark outline. On a dark panel the fill reads, on a light one the outline does.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace ambio::TraySymbol {

// The outline's width outside the symbol's edge, for a symbol of this side.
double outlinePx(int sidePx);

QPixmap pixmap(const QString& symbol, int sidePx, double devicePixelRatio = 1);
QIcon icon(const QString& symbol);

}  // namespace ambio::TraySymbol
