#pragma once
// The application-wide look: Fusion style, a dark palette built from Theme, Inter as the
// default font and the accent as the tint of every standard control.
class QApplication;
class QPalette;

namespace ambio::AppStyle {

QPalette darkPalette();
void install(QApplication& app);

}  // namespace ambio::AppStyle
