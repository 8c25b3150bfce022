#pragma once
// The last try to save the settings as the application quits. A change that a failed write left
// in memory only (a full disk) is written once more after the event loop has ended and every
// about-to-quit handler has saved what it saves; when that fails too, the user is told before
// the application goes, and may free some space and try again. Main thread.
#include <QString>
#include <functional>

class QMessageBox;

namespace ambio {
namespace platform {
class UserDefaults;
}

namespace SettingsAtQuit {

enum class Choice { retry, quit };
// Shows the sentence and answers what the user chose.
using Ask = std::function<Choice(const QString& text)>;

// "No se pudieron guardar los ajustes: <reason>. Los cambios que no se guardaron se perderán al
// salir." — the footer's sentence, and what quitting now means.
QString unsavedText(const QString& reason);

// Writes what is unsaved; while that fails, asks. True when nothing is left unsaved.
bool finish(platform::UserDefaults& defaults, const Ask& ask);

// The box that asks: "Reintentar" (the default button) or "Salir sin guardar" (Escape and
// closing it too).
QMessageBox* makeBox(const QString& text);
Choice askWithBox(const QString& text);
// Writes the sentence on the standard error and quits: for a run nobody can answer.
Choice tellOnStandardError(const QString& text);

// The box, unless nobody may be there to answer it: a picture's run, or a quit a SIGTERM asked
// for (a logout), which try the save once and go.
Ask askFor(bool picture, bool terminated);

}  // namespace SettingsAtQuit
}  // namespace ambio
