#pragma once
// The open panel for a microphone calibration file, behind a replaceable runner so that tests
// can answer it. The panel runs a nested event loop: callers must check that they still exist
// when it returns.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace ambio::CalFileDialog {

using Runner = std::function<std::optional<QString>(QWidget* parent)>;

inline const QString message = QStringLiteral("Archivo de calibración del micrófono (frecuencia y dB por línea)");

// The chosen file's path; none when the user cancels.
std::optional<QString> run(QWidget* parent);
// Tests answer the panel; an empty runner puts the file dialog back.
void setRunner(Runner runner);

}  // namespace ambio::CalFileDialog
