#include <QApplication>

#include "shell/AmbioApp.h"
#include "shell/AppStyle.h"
#include "shell/QuitOnSignals.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("tessaro-ambio"));
  ambio::AppStyle::install(app);
  ambio::QuitOnSignals::install();
  ambio::AmbioApp ambio;
  ambio.showMainWindow();
  return app.exec();
}
