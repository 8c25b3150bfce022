#pragma once
// The one dark palette of the interface and its fonts. Every colour any view paints comes from
// here. A point of the design is one logical pixel; fonts are sized in pixels.
#include <QColor>
#include <QFont>

#include "audio/model/Speaker.h"

namespace ambio::Theme {

// Surfaces
inline const QColor bg = QColor::fromRgbF(0.027f, 0.027f, 0.035f);      // window background
inline const QColor panel = QColor::fromRgbF(0.067f, 0.067f, 0.078f);   // panels, sheets
inline const QColor raised = QColor::fromRgbF(0.102f, 0.102f, 0.118f);  // untinted buttons, pills
inline const QColor well = QColor::fromRgbF(0.043f, 0.043f, 0.051f);    // meter tracks, charts
inline const QColor stroke = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.07f);
inline const QColor strokeStrong = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.14f);

// Text
inline const QColor text = QColor::fromRgbF(0.93f, 0.93f, 0.93f);
inline const QColor dim = QColor::fromRgbF(0.56f, 0.56f, 0.56f);
inline const QColor faint = QColor::fromRgbF(0.32f, 0.32f, 0.32f);

// Signals
inline const QColor accent = QColor::fromRgbF(0.16f, 0.84f, 0.76f);
inline const QColor height = QColor::fromRgbF(0.66f, 0.56f, 1.0f);
inline const QColor lfe = QColor::fromRgbF(0.98f, 0.62f, 0.2f);
inline const QColor warn = QColor::fromRgbF(0.98f, 0.72f, 0.2f);
inline const QColor danger = QColor::fromRgbF(1.0f, 0.31f, 0.33f);
inline const QColor ok = QColor::fromRgbF(0.3f, 0.85f, 0.45f);

// A speaker's colour: the LFE's own, the height speakers', or the accent for the others.
QColor color(Speaker speaker);

// The colour with its alpha multiplied by `opacity`.
QColor withOpacity(const QColor& color, double opacity);

// Font weights of the design, mapped onto the installed families.
enum class Weight { light, regular, medium, semibold, bold, heavy };

// The system font (Inter) and its monospaced design (JetBrains Mono) at a pixel size.
// `trackingPx` is absolute letter spacing.
QFont systemFont(double pixelSize, Weight weight = Weight::regular, double trackingPx = 0);
QFont monoFont(double pixelSize, Weight weight = Weight::medium, double trackingPx = 0);

// Numeric readouts (11 px) and small units and captions (10 px), monospaced, medium.
const QFont& mono();
const QFont& monoSmall();

// Family names, for the application-wide default font.
QString systemFamily();
QString monoFamily();

}  // namespace ambio::Theme
