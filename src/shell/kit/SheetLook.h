#pragma once
// What every sheet shares: the panel background reaching to the window's edges, the text sizes
// of the design's sheet fonts (title, callout, caption) and its modality (window-modal over its
// parent).
#include <QColor>
#include <QFont>
#include <QString>

class QDialog;
class QVBoxLayout;
class QWidget;

namespace ambio::SheetLook {

inline constexpr double titlePx = 15;    // title 3, semibold
inline constexpr double bodyPx = 13;
inline constexpr double calloutPx = 12;
inline constexpr double captionPx = 10;

inline constexpr int margin = 20;

// Panel background, primary text colour, window-modal when the dialog has a parent; the window
// title; and the sheet's column of rows with the sheet margin on every side.
QVBoxLayout* setUp(QDialog& sheet, const QString& title, int rowSpacing);

QFont titleFont();

}  // namespace ambio::SheetLook
