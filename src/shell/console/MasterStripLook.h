#pragma once
// What the master strip shows, as pure functions of the coordinator's values.
#include <QColor>
#include <QString>
#include <vector>

#include "audio/model/ListenAs.h"

namespace ambio::MasterStripLook {

// The loudest channel, -200 without channels or while muted.
double masterPeakDb(const std::vector<double>& channelPeaksDb, bool muted);

// "−∞ dB" at -60 dB or below, else "%.1f dB".
QString readout(double volumeDb);

QString listenText(ListenAs mode);
// Fill of a listen-as button: the accent for "Original", the warning colour for a fold-down,
// the well when the mode is not the current one.
QColor listenFill(ListenAs mode, ListenAs current);

QString bypassToolTip(bool matched);
inline const QString matchText = QStringLiteral("Igualar volumen con la calibración");
inline const QString dimText = QStringLiteral("DIM −20");
inline const QString dimToolTip = QStringLiteral("Atenuar todo −20 dB");
inline const QString muteToolTip = QStringLiteral("Silenciar todo (⇧⌘M)");
inline const QString listenToolTip =
    QStringLiteral("Comprueba cómo se traduce tu mezcla a formatos con menos altavoces");
QString muteText(bool muted);

// The strip's outline: the danger colour at 0.6 opacity while muted.
QColor outlineColor(bool muted);

}  // namespace ambio::MasterStripLook
