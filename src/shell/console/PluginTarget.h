#pragma once
// A strip's request to the main window's plug-in picker: add a slot to a speaker, or replace
// one of its slots. The picker sheet is presented once per identity.
#include <QString>
#include <QUuid>
#include <optional>

#include "audio/model/Speaker.h"

namespace ambio {

struct PluginTarget {
  Speaker speaker;
  std::optional<QUuid> replacing;  // none: add a new slot

  // "Ls-new" when adding; "L-" and the replaced slot's id in upper case when replacing.
  QString id() const {
    const QString tail = replacing ? replacing->toString(QUuid::WithoutBraces).toUpper()
                                   : QStringLiteral("new");
    return speaker.rawValue() + QLatin1Char('-') + tail;
  }

  friend bool operator==(const PluginTarget& a, const PluginTarget& b) { return a.id() == b.id(); }
};

}  // namespace ambio
