#pragma once
// Qt's own texts in Spanish: the standard dialogs, buttons and context menus that Qt draws (file
// dialogs, message boxes, a text field's menu) speak the application's language whatever the
// desktop's locale, from Debian's Qt translations (qt6-translations-l10n).
class QCoreApplication;

namespace ambio::QtTranslations {

// Loads Qt's Spanish catalogue into the application; false where it is not installed, and Qt's
// texts stay in English.
bool install(QCoreApplication& app);

}  // namespace ambio::QtTranslations
