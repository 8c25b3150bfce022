#pragma once
// The application-wide look: Fusion style, a dark palette built from Theme, Inter as the
// default font and the accent as the tint of every standard control. On top of Fusion, the few
// pieces it draws for a light desktop are drawn in the dark theme: check boxes (Fusion's
// unchecked box is the well colour on the panel, invisible), disabled sliders (Fusion paints
// them in the enabled tint) and tooltips (Fusion frames them in the bright text colour). Long
// tooltips wrap (WrappedToolTips).
class QApplication;
class QPalette;
class QStyle;

namespace ambio::AppStyle {

QPalette darkPalette();
// A new style object: Fusion with the dark theme's check boxes and tooltips.
QStyle* makeStyle();
void install(QApplication& app);

}  // namespace ambio::AppStyle
