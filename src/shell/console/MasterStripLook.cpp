/*
 * Turns raw values of the master strip (peaks, volume, listen mode, flags) into the texts and
 * colours that MasterStripView puts on its widgets. The functions hold no state, so the view can
 * call them again on each change.
 */
#include "shell/console/MasterStripLook.h"

#include <algorithm>

#include "shell/kit/NumberFormat.h"
#include "shell/kit/Theme.h"

namespace ambio::MasterStripLook {

double masterPeakDb(const std::vector<double>& channelPeaksDb, bool muted) {
  // The empty test must come first: max_element on an empty list returns end(), which may not be
  // dereferenced.
  if (muted || channelPeaksDb.empty()) return -200.0;
  return *std::max_element(channelPeaksDb.begin(), channelPeaksDb.end());
}

QString readout(double volumeDb) {
  // The limit itself counts as silence: -60 gives "−∞ dB", -59.5 gives "-59.5 dB".
  if (volumeDb <= -60) return QStringLiteral("−∞ dB");
  return formatNumber("%.1f dB", volumeDb);
}

QString listenText(ListenAs mode) {
  switch (mode) {
    case ListenAs::native: return QStringLiteral("Original");
    case ListenAs::s71: return QStringLiteral("7.1");
    case ListenAs::s51: return QStringLiteral("5.1");
    case ListenAs::stereo: return QStringLiteral("Estéreo");
    case ListenAs::mono: return QStringLiteral("Mono");
  }
  return {};
}

QColor listenFill(ListenAs mode, ListenAs current) {
  if (mode != current) return Theme::well;
  // Only the current mode gets this far, so at most one button is filled with the accent or the
  // warning colour.
  return mode == ListenAs::native ? Theme::accent : Theme::warn;
}

QString bypassToolTip(bool matched) {
  return matched ? QStringLiteral("Bypass: sin calibración, al mismo volumen que con ella, para "
                                  "comparar solo el sonido (⇧⌘B). Clic derecho: opciones.")
                 : QStringLiteral("Bypass: como desactivar el plugin o cerrar la app — sin "
                                  "calibración y sin el volumen de la app (⇧⌘B). Clic derecho: "
                                  "opciones.");
}

QString muteText(bool muted) { return muted ? QStringLiteral("MUTED") : QStringLiteral("MUTE"); }

QColor outlineColor(bool muted) {
  return muted ? Theme::withOpacity(Theme::danger, 0.6) : Theme::strokeStrong;
}

}  // namespace ambio::MasterStripLook
