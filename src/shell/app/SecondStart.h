#pragma once
// What a start says when another copy holds the settings folder and it cannot hand over (see
// platform::SingleInstance): the copy did not answer, or it runs, or ran, on another machine that
// shares the home folder. A box the user sees, where the start used to leave a line on the
// standard error only; each has a headline and a text below it. Main thread.
#include <QString>

class QMessageBox;

namespace ambio::SecondStart {

// The copy that holds the settings did not answer within the wait; `pid` its process, 0 when
// not known.
QString notAnsweringTitle();
QString notAnsweringText(qint64 pid);
// A copy on the machine `host` holds the settings: why, and how to go on.
QString elsewhereTitle();
QString elsewhereText(const QString& host);

inline const QString openHereText = QStringLiteral("Abrir aquí de todos modos");
inline const QString quitText = QStringLiteral("Salir");

// One "Salir" button.
QMessageBox* makeNotAnsweringBox(qint64 pid);
// "Salir" (the default, and Escape) or "Abrir aquí de todos modos".
QMessageBox* makeElsewhereBox(const QString& host);

void tellNotAnswering(qint64 pid);
// True when the user chose to open the application here all the same.
bool askToOpenHere(const QString& host);

}  // namespace ambio::SecondStart
