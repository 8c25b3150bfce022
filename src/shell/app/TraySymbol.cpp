/*
 * Draws a symbol from its 24-unit grid as a light fill over a dark stroke, and gathers six sizes
 * of it into one icon.
 */
#include "shell/app/TraySymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "shell/kit/Icons.h"
#include "shell/kit/Theme.h"

namespace ambio::TraySymbol {

// Side 16 gives the minimum of 1.25, side 32 gives 2.
double outlinePx(int sidePx) { return std::max(1.25, sidePx / 16.0); }

QPixmap pixmap(const QString& symbol, int sidePx, double devicePixelRatio) {
  QPixmap pm(QSize(sidePx, sidePx) * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  pm.fill(Qt::transparent);
  const QPainterPath path = Icons::path(symbol);
  if (path.isEmpty()) return pm;
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The symbol shrinks by the outline so that the outline stays inside the pixmap.
  const double outline = outlinePx(sidePx);
  const double side = sidePx - 2 * outline;
  p.translate(outline, outline);
  p.scale(side / 24.0, side / 24.0);
  // The width is in symbol units: at side 32, 4 × 24 / 28 is about 3.43, which the scale turns
  // back into 4 px. The fill drawn afterwards covers the inner half.
  QPen edge(Theme::withOpacity(Theme::bg, 0.9), 2 * outline * 24.0 / side);
  edge.setJoinStyle(Qt::RoundJoin);
  edge.setCapStyle(Qt::RoundCap);
  p.strokePath(path, edge);
  p.fillPath(path, Theme::text);
  return pm;
}

QIcon icon(const QString& symbol) {
  QIcon result;
  for (int side : {16, 22, 24, 32, 48, 64}) result.addPixmap(pixmap(symbol, side));
  return result;
}

}  // namespace ambio::TraySymbol
