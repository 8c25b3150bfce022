/*
 * Builds one small dialog from static texts and keeps it for the rest of the process. The first
 * show creates it, later ones bring the same dialog back to the front, and the accessor for tests
 * reads the same guarded pointer without creating anything.
 */
#include "shell/app/About.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "shell/kit/Brand.h"
#include "shell/app/BundleInfo.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {

QString creditsText() {
  return QStringLiteral(
      "Calibración de sala para sistemas de altavoces multicanal.\n"
      "Hecho con Qt, FFTW y LV2. Tipografías Inter y JetBrains Mono.");
}

// Function-local, so it starts out null on first use. QPointer also goes back to null if the
// dialog is destroyed, which lets show() build a new one instead of touching a dead pointer.
QPointer<AboutPanel>& instance() {
  static QPointer<AboutPanel> panel;
  return panel;
}

}  // namespace

AboutPanel::AboutPanel(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Brand::name);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Theme::panel);
  setPalette(pal);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 24, 28, 24);
  layout->setSpacing(8);
  layout->addWidget(new BrandLogo(32, this), 0, Qt::AlignHCenter);

  name_ = new QLabel(Brand::name, this);
  name_->setFont(Theme::systemFont(15, Theme::Weight::bold));
  layout->addWidget(name_, 0, Qt::AlignHCenter);

  auto* version = new QLabel(QStringLiteral("Versión %1").arg(BundleInfo::version()), this);
  version->setFont(Theme::systemFont(11));
  version->setStyleSheet(QStringLiteral("color: %1").arg(Theme::dim.name()));
  layout->addWidget(version, 0, Qt::AlignHCenter);

  credits_ = new QLabel(creditsText(), this);
  credits_->setFont(Theme::systemFont(11));
  credits_->setAlignment(Qt::AlignHCenter);
  credits_->setWordWrap(true);
  layout->addSpacing(6);
  layout->addWidget(credits_);
  // With the side margins of 28 each, the wrapped credits get 320 - 56 = 264 pixels, and longer
  // text makes the panel taller, not wider.
  setFixedWidth(320);
}

QString AboutPanel::applicationName() const { return name_->text(); }
QString AboutPanel::credits() const { return credits_->text(); }

void About::show() {
  auto& panel = instance();
  if (!panel) panel = new AboutPanel;
  // Where the application quits with its last window, this panel doesn't count as one: left open,
  // it doesn't keep the program running.
  panel->setAttribute(Qt::WA_QuitOnClose, false);
  panel->show();
  panel->raise();
  panel->activateWindow();
  QApplication::setActiveWindow(panel);
}

AboutPanel* About::panel() { return instance(); }

}  // namespace ambio
