#include "shell/app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ambio::QtTranslations {

bool install(QCoreApplication& app) {
  auto* qt = new QTranslator(&app);
  // "qt_es" names the catalogues of every Qt module (qtbase_es and the others) and loads them.
  if (!qt->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qt"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete qt;
    return false;
  }
  return QCoreApplication::installTranslator(qt);
}

}  // namespace ambio::QtTranslations
