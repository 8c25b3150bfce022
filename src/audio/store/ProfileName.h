#pragma once
// How a calibration's typed name is cleaned before it is kept: the one rule shared by the
// store's rename and the name sheet, so a name the sheet accepts is one the store takes.
// Pure; any thread.
#include <QString>

namespace ambio::ProfileName {

// Tabs and every space character (a no-break space too) removed at both ends; line breaks stay.
QString trimmed(const QString& name);

}  // namespace ambio::ProfileName
