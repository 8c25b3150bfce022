#pragma once
// Long tooltips wrapped at a readable width, as the desktop wraps them. Qt shows a plain-text
// tooltip on one line however long it is (a sentence ran 950 px across the screen). Installed on
// the application, the filter shows a widget's plain tooltip that is wider than `readableWidth`
// broken into lines between words; the widget's toolTip() keeps the design's text verbatim.
#include <QString>

class QApplication;
class QFontMetrics;

namespace ambio::WrappedToolTips {

// About 50 characters of the 13 px system font a line.
inline constexpr int readableWidth = 360;

// The text broken between words into lines no wider than maxWidth (a word wider than that alone
// on its line); line breaks of its own are kept. A text that fits is returned as it is.
QString wrapped(const QString& text, const QFontMetrics& metrics, int maxWidth = readableWidth);

void install(QApplication& app);

}  // namespace ambio::WrappedToolTips
