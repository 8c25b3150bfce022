/*
 * A dialog whose single check box mirrors the virtual hardware's capture permission. A click
 * writes the permission, and refresh() reads it back into the box. present() reuses the open pane
 * through a shared guarded pointer, or makes a new one.
 */
#include "platform/desktop/CapturePermissionPane.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/hardware/virtual/World.h"

namespace ambio::platform {

const QString CapturePermissionPane::title = QStringLiteral("Grabación de audio del sistema");

namespace {

// The QPointer turns null by itself when the pane is deleted on closing, so present() never
// touches a dead window and knows to create another.
QPointer<CapturePermissionPane>& openPane() {
  static QPointer<CapturePermissionPane> pane;
  return pane;
}

QString applicationName() {
  const QString name = QGuiApplication::applicationDisplayName();
  return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

}  // namespace

CapturePermissionPane::CapturePermissionPane(QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(QStringLiteral(
      "Estas apps pueden grabar el audio que reproducen las demás apps del sistema."));
  intro->setWordWrap(true);
  layout->addWidget(intro);
  switch_ = new QCheckBox(applicationName());
  layout->addWidget(switch_);
  // Bound to clicked, which setChecked does not emit, so refresh() never writes a permission: an
  // undecided one stays undecided until the user clicks. The current World is looked up at each
  // click, not kept.
  connect(switch_, &QCheckBox::clicked, this, [](bool on) {
    hw::World::current()->setCapturePermission(on ? hw::CapturePermission::granted
                                                  : hw::CapturePermission::denied);
  });
  refresh();
}

CapturePermissionPane* CapturePermissionPane::present() {
  auto& pane = openPane();
  if (!pane) pane = new CapturePermissionPane;
  pane->refresh();
  pane->show();
  pane->raise();
  pane->activateWindow();
  return pane;
}

CapturePermissionPane* CapturePermissionPane::shown() { return openPane(); }

void CapturePermissionPane::refresh() {
  switch_->setChecked(hw::World::current()->capturePermission() == hw::CapturePermission::granted);
}

}  // namespace ambio::platform
