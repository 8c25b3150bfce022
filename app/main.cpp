#include <QApplication>

#include "shell/app/AmbioApp.h"
#include "shell/kit/AppStyle.h"
#include "shell/app/QuitOnSignals.h"
#include "wizard/CalibrationView.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("tessaro-ambio"));
  ambio::AppStyle::install(app);
  ambio::QuitOnSignals::install();
  ambio::AmbioApp ambio;
  ambio.setCalibrationSheetFactory(ambio::CalibrationView::sheetFactory());
  ambio.showMainWindow();
  return app.exec();
}
