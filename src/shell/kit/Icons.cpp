/*
 * Builds named icons as filled vector shapes on a 24 by 24 grid with y growing downward, and
 * paints them in a given colour and size. A name goes to path, which runs the matching builder on
 * first use and keeps the outline; paint scales that outline into a box, and pixmap and icon
 * rasterise through paint. Lines are converted to outlines too, so an icon is a single fill, and
 * gaps are cut out as geometry that lets the background show through.
 */
#include "shell/kit/Icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QtMath>
#include <functional>

namespace ambio::Icons {

namespace {

using Builder = std::function<QPainterPath()>;

// Turns a centre line into the area a round pen would cover. simplified() merges overlapping parts
// of the outline, so later unions and cuts work on a shape without crossing edges.
QPainterPath stroked(const QPainterPath& centreLine, double width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(centreLine).simplified();
}

QPainterPath line(QPointF a, QPointF b, double width) {
  QPainterPath p(a);
  p.lineTo(b);
  return stroked(p, width);
}

QPainterPath polyline(std::initializer_list<QPointF> points, double width) {
  QPainterPath p;
  bool first = true;
  for (QPointF pt : points) {
    if (first) p.moveTo(pt);
    else p.lineTo(pt);
    first = false;
  }
  return stroked(p, width);
}

QPainterPath circle(QPointF centre, double radius) {
  QPainterPath p;
  p.addEllipse(centre, radius, radius);
  return p;
}

// The width straddles the radius: radius 9 with width 1.6 covers 8.2 to 9.8 from the centre.
QPainterPath ring(QPointF centre, double radius, double width) {
  return stroked(circle(centre, radius), width);
}

QPainterPath roundRect(QRectF r, double radius) {
  QPainterPath p;
  p.addRoundedRect(r, radius, radius);
  return p;
}

// Angles follow Qt: 0 is at three o'clock and positive runs counter-clockwise, so -50 with a sweep
// of 100 bulges to the right, and 180 with 180 is the lower half.
QPainterPath arc(QPointF centre, double radius, double startDeg, double sweepDeg, double width) {
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  QPainterPath p;
  // Moves to the arc's first point; otherwise arcTo would join it to the path's origin with a
  // straight line.
  p.arcMoveTo(box, startDeg);
  p.arcTo(box, startDeg, sweepDeg);
  return stroked(p, width);
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
  QPainterPath p;
  p.addPolygon(QPolygonF(QList<QPointF>(points)));
  p.closeSubpath();
  return p;
}

// The cone of a loudspeaker symbol, facing right, its magnet at x = 3.
QPainterPath speakerCone() {
  return polygon({{3, 9}, {7.5, 9}, {13, 4.5}, {13, 19.5}, {7.5, 15}, {3, 15}});
}

QPainterPath checkmarkLine(double width) {
  return polyline({{7, 12.5}, {10.5, 16}, {17, 8.5}}, width);
}

// A cabinet with two round holes placed in proportion to the rectangle. For a box at (2.5, 4)
// sized 10 by 17, the holes have radii 1.4 and 2.7 at heights 8.59 and 15.22.
QPainterPath speakerBox(QRectF r) {
  QPainterPath box = roundRect(r, 2.2);
  const double cx = r.center().x();
  QPainterPath holes = circle({cx, r.top() + r.height() * 0.27}, r.width() * 0.14);
  holes = holes.united(circle({cx, r.top() + r.height() * 0.66}, r.width() * 0.27));
  return box.subtracted(holes);
}

// The body is solid here; the "mic" entry repeats these coordinates with an outlined body, so move
// both together.
QPainterPath micCapsule(double width) {
  QPainterPath p = roundRect(QRectF(9, 2.5, 6, 11), 3);
  p = p.united(arc({12, 9.5}, 6, 180, 180, width));
  p = p.united(line({12, 15.5}, {12, 20.5}, width));
  p = p.united(line({8.5, 20.5}, {15.5, 20.5}, width));
  return p;
}

QPainterPath waveformBars(QRectF area, double width) {
  static const double heights[] = {0.3, 0.65, 1.0, 0.55, 0.8, 0.4, 0.2};
  QPainterPath p;
  // Has to equal the number of entries in heights, which the loop indexes up to n - 1.
  const int n = 7;
  for (int i = 0; i < n; ++i) {
    // The half step centres a bar in its slot: across 2 to 22 the first sits at about 3.43. The
    // round caps reach half the width beyond the bar's ends.
    const double x = area.left() + area.width() * (i + 0.5) / n;
    const double half = area.height() * heights[i] / 2;
    p = p.united(line({x, area.center().y() - half}, {x, area.center().y() + half}, width));
  }
  return p;
}

QPainterPath triangle() { return polygon({{12, 3}, {22, 20.5}, {2, 20.5}}); }

// Used both ways: added to the outlined triangle and cut out of the filled one.
QPainterPath exclamation() {
  QPainterPath p = line({12, 9}, {12, 14}, 2.2);
  p = p.united(circle({12, 17.3}, 1.25));
  return p;
}

// One drawing for both dial icons: outlined, the marks and pointer are added to a ring; filled,
// they are cut out of a disc.
QPainterPath dial(double width, bool filled) {
  QPainterPath p = filled ? circle({12, 12}, 9.5) : ring({12, 12}, 9, width);
  QPainterPath marks;
  for (int i = 0; i < 8; ++i) {
    // With y downward, these angles run clockwise on screen from 135 (lower left) over the top to
    // 405 (lower right), leaving the bottom quarter open.
    const double a = qDegreesToRadians(135.0 + i * 270.0 / 7);
    marks = marks.united(line({12 + 6.2 * std::cos(a), 12 + 6.2 * std::sin(a)},
                       {12 + 7.2 * std::cos(a), 12 + 7.2 * std::sin(a)}, 1.2));
  }
  QPainterPath pointer = line({12, 12}, {8.2, 8.2}, 2.0);
  pointer = pointer.united(circle({12, 12}, 2.2));
  if (filled) return p.subtracted(marks).subtracted(pointer);
  p = p.united(marks);
  p = p.united(pointer);
  return p;
}

// The table holds functions instead of finished paths, so an outline is computed when its name is
// first requested. The keys are the exact, case-sensitive names that callers pass.
const QHash<QString, Builder>& builders() {
  static const QHash<QString, Builder> table = {
      {"sidebar.left",
       [] {
         QPainterPath p = stroked(roundRect(QRectF(3, 5, 18, 14), 2.5), 1.8);
         p = p.united(line({9.5, 5}, {9.5, 19}, 1.8));
         p = p.united(line({5.5, 8.5}, {7.5, 8.5}, 1.4));
         p = p.united(line({5.5, 11}, {7.5, 11}, 1.4));
         return p;
       }},
      {"hifispeaker.and.homepod",
       [] {
         QPainterPath p = stroked(roundRect(QRectF(3, 3, 10, 18), 2), 1.6);
         p = p.united(ring({8, 8}, 1.4, 1.4));
         p = p.united(ring({8, 15}, 3, 1.6));
         p = p.united(stroked(roundRect(QRectF(15.5, 10, 5.5, 11), 2.75), 1.6));
         return p;
       }},
      {"hifispeaker.2.fill",
       [] {
         QPainterPath p = speakerBox(QRectF(2.5, 4, 10, 17));
         // The rear cabinet loses the front one's rectangle enlarged by 1 on each side, which
         // leaves a thin gap between the two.
         p = p.united(speakerBox(QRectF(11.5, 2, 10, 17)).subtracted(
             roundRect(QRectF(1.5, 3, 12, 19), 3)));
         return p;
       }},
      {"speaker.slash.fill",
       [] {
         QPainterPath slash = line({3, 3}, {21, 21}, 2);
         // Wider than the slash along the same line: 4.5 against 2 leaves 1.25 clear on either
         // side. The slash is added last, since cutting afterwards would remove it as well.
         QPainterPath gap = line({3, 3}, {21, 21}, 4.5);
         QPainterPath p = speakerCone().subtracted(gap);
         p = p.united(arc({13, 12}, 4.5, -50, 100, 1.8).subtracted(gap));
         p = p.united(slash);
         return p;
       }},
      {"speaker.slash",
       [] {
         QPainterPath gap = line({3, 3}, {21, 21}, 4.5);
         QPainterPath p = stroked(speakerCone(), 1.6).subtracted(gap);
         p = p.united(line({3, 3}, {21, 21}, 1.8));
         return p;
       }},
      {"speaker.wave.2.fill",
       [] {
         QPainterPath p = speakerCone();
         p = p.united(arc({12, 12}, 4, -50, 100, 1.8));
         p = p.united(arc({12, 12}, 7.5, -50, 100, 1.8));
         return p;
       }},
      {"speaker.wave.3",
       [] {
         QPainterPath p = stroked(speakerCone(), 1.6);
         // Radii grow by 3 with a stroke of 1.6, leaving 1.4 between neighbouring waves.
         p = p.united(arc({12, 12}, 3.5, -50, 100, 1.6));
         p = p.united(arc({12, 12}, 6.5, -50, 100, 1.6));
         p = p.united(arc({12, 12}, 9.5, -50, 100, 1.6));
         return p;
       }},
      {"play.fill", [] { return polygon({{6, 3.5}, {20, 12}, {6, 20.5}}); }},
      {"stop.fill", [] { return roundRect(QRectF(5, 5, 14, 14), 2.5); }},
      {"chevron.down", [] { return polyline({{5, 9}, {12, 16}, {19, 9}}, 2.4); }},
      {"checkmark", [] { return polyline({{4.5, 12.5}, {9.5, 17.5}, {19.5, 6.5}}, 2.4); }},
      {"circle", [] { return ring({12, 12}, 9.4, 1.6); }},
      {"checkmark.circle.fill",
       [] { return circle({12, 12}, 10).subtracted(checkmarkLine(2.4)); }},
      {"checkmark.seal",
       [] {
         QPolygonF star;
         for (int i = 0; i < 24; ++i) {
           const double a = qDegreesToRadians(i * 15.0);
           // Radii alternate between 10 and 8.6 every 15 degrees, which makes a star of 12 shallow
           // points.
           const double r = i % 2 ? 8.6 : 10;
           star << QPointF(12 + r * std::cos(a), 12 + r * std::sin(a));
         }
         QPainterPath outline;
         outline.addPolygon(star);
         outline.closeSubpath();
         QPainterPath p = stroked(outline, 1.5);
         p = p.united(checkmarkLine(1.8));
         return p;
       }},
      {"checklist",
       [] {
         QPainterPath p;
         for (int i = 0; i < 3; ++i) {
           // Rows fall at 6, 12 and 18, evenly spaced about the grid's centre.
           const double y = 6 + i * 6;
           p = p.united(polyline({{3, y}, {4.8, y + 1.8}, {7.8, y - 1.6}}, 1.5));
           p = p.united(line({11, y}, {21, y}, 1.8));
         }
         return p;
       }},
      {"exclamationmark.triangle",
       [] {
         QPainterPath p = stroked(triangle(), 1.7);
         p = p.united(exclamation());
         return p;
       }},
      {"exclamationmark.triangle.fill",
       [] { return stroked(triangle(), 1.5).united(triangle()).subtracted(exclamation()); }},
      {"arrow.right",
       [] {
         QPainterPath p = line({4, 12}, {19.5, 12}, 2);
         p = p.united(polyline({{13.5, 6}, {19.5, 12}, {13.5, 18}}, 2));
         return p;
       }},
      {"mic.fill", [] { return micCapsule(1.8); }},
      {"mic",
       [] {
         QPainterPath p = stroked(roundRect(QRectF(9, 2.5, 6, 11), 3), 1.6);
         p = p.united(arc({12, 9.5}, 6, 180, 180, 1.6));
         p = p.united(line({12, 15.5}, {12, 20.5}, 1.6));
         p = p.united(line({8.5, 20.5}, {15.5, 20.5}, 1.6));
         return p;
       }},
      {"waveform", [] { return waveformBars(QRectF(2, 3, 20, 18), 2); }},
      {"waveform.and.mic",
       [] {
         // The last bar's edge ends near x = 12.94, just short of the microphone's arc, whose
         // stroke begins at 13.3.
         QPainterPath p = waveformBars(QRectF(1, 6, 12, 12), 1.6);
         QPainterPath mic = roundRect(QRectF(16, 3, 5, 9), 2.5);
         mic = mic.united(arc({18.5, 9}, 4.5, 180, 180, 1.4));
         mic = mic.united(line({18.5, 13.5}, {18.5, 20}, 1.4));
         p = p.united(mic);
         return p;
       }},
      {"dial.medium", [] { return dial(1.6, false); }},
      {"dial.medium.fill", [] { return dial(1.6, true); }},
      {"slider.horizontal.3",
       [] {
         QPainterPath p;
         const double knobs[] = {15, 8, 13};
         for (int i = 0; i < 3; ++i) {
           const double y = 6 + i * 6;
           p = p.united(line({3, y}, {21, y}, 1.6));
           p = p.united(circle({knobs[i], y}, 2.4));
         }
         return p;
       }},
      {"person.fill",
       [] {
         QPainterPath p = circle({12, 7.5}, 4.5);
         QPainterPath body;
         body.moveTo(3.5, 21);
         // The two curves mirror each other about x = 12 and meet level at (12, 13), so the
         // shoulders join smoothly, 1 below the head.
         body.cubicTo(3.5, 15, 7.5, 13, 12, 13);
         body.cubicTo(16.5, 13, 20.5, 15, 20.5, 21);
         body.closeSubpath();
         p = p.united(body);
         return p;
       }},
      {"power",
       [] {
         // Runs from 125 to 415 degrees, leaving a 70 degree opening centred on the top for the
         // vertical bar.
         QPainterPath p = arc({12, 13}, 7.5, 125, 290, 2.2);
         p = p.united(line({12, 3}, {12, 11}, 2.2));
         return p;
       }},
      {"target",
       [] {
         QPainterPath p = ring({12, 12}, 9, 1.6);
         p = p.united(ring({12, 12}, 5.2, 1.6));
         p = p.united(circle({12, 12}, 1.8));
         return p;
       }},
      {"plus",
       [] {
         QPainterPath p = line({12, 4}, {12, 20}, 2.2);
         p = p.united(line({4, 12}, {20, 12}, 2.2));
         return p;
       }},
      {"trash",
       [] {
         QPainterPath p = line({3.5, 6}, {20.5, 6}, 1.8);
         p = p.united(polyline({{9, 5.5}, {9, 3}, {15, 3}, {15, 5.5}}, 1.6));
         p = p.united(polyline({{5.5, 6}, {6.8, 21}, {17.2, 21}, {18.5, 6}}, 1.8));
         p = p.united(line({10, 10}, {10.3, 17.5}, 1.5));
         p = p.united(line({14, 10}, {13.7, 17.5}, 1.5));
         return p;
       }},
      {"xmark",
       [] {
         QPainterPath p = line({5, 5}, {19, 19}, 2.2);
         p = p.united(line({19, 5}, {5, 19}, 2.2));
         return p;
       }},
      {"xmark.circle.fill",
       [] { return circle({12, 12}, 10).subtracted(line({8, 8}, {16, 16}, 2.4).united(line({16, 8}, {8, 16}, 2.4))); }},
  };
  return table;
}

}  // namespace

bool has(const QString& name) { return builders().contains(name); }

// Unknown names are cached as an empty path too; use has to tell them apart. The cache has no
// lock, so calls must not overlap across threads.
QPainterPath path(const QString& name) {
  static QHash<QString, QPainterPath> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return *it;
  const auto builder = builders().find(name);
  QPainterPath p = builder == builders().end() ? QPainterPath() : (*builder)();
  cache.insert(name, p);
  return p;
}

void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color) {
  const QPainterPath p = path(name);
  if (p.isEmpty() || box.isEmpty()) return;
  // Fits the icon into the largest centred square. A 40 by 20 box gives side 20, an x offset of 10
  // and a scale of 20/24.
  const double side = std::min(box.width(), box.height());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Translating before scaling keeps the offset in the caller's units.
  painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  painter.scale(side / 24.0, side / 24.0);
  painter.fillPath(p, color);
  painter.restore();
}

// The icon box is a quarter larger than the font size: 16 gives 20.
double boxForFont(double pixelSize) { return pixelSize * 1.25; }

QPixmap pixmap(const QString& name, int sidePx, const QColor& color, double devicePixelRatio) {
  QPixmap pm(QSize(sidePx, sidePx) * devicePixelRatio);
  // Set before painting so that drawing uses logical units: side 16 at ratio 2 has 32 by 32 real
  // pixels, yet the box stays 16 wide.
  pm.setDevicePixelRatio(devicePixelRatio);
  // A new pixmap's contents are undefined, so it is cleared before the icon is drawn over it.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paint(p, name, QRectF(0, 0, sidePx, sidePx), color);
  return pm;
}

QIcon icon(const QString& name, const QColor& color) {
  QIcon result;
  // Several sizes let QIcon choose a close match instead of shrinking one large image. The colour
  // is baked in, so another colour needs a new icon.
  for (int side : {16, 22, 32, 64}) result.addPixmap(pixmap(name, side, color));
  return result;
}

}  // namespace ambio::Icons
