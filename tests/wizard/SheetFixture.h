#pragma once
// The calibration sheet on a simulated room (see CalibratorFixture.h): "iface" (two inputs) and
// "mic-usb" (one input) are the input devices; the stored settings choose "mic-usb".
#include <QTest>
#include <memory>

#include "CalibratorFixture.h"
#include "audio/Snapshot.h"
#include "shell/UiTest.h"
#include "support/EventLoop.h"
#include "wizard/CalibrationView.h"
#include "wizard/WizardFooter.h"

namespace ambio::test {

class SheetTest : public CalibratorTest {
 public:
  void TearDown() override {
    Snapshot::overrideRequested(std::nullopt);
    CalibratorTest::TearDown();
  }
  // A fresh engine on the stored settings, the way each opening of the sheet makes one.
  std::unique_ptr<RoomCalibrator> freshCalibrator() {
    return std::make_unique<RoomCalibrator>(*engine, *store, [] {}, defaults);
  }
  std::unique_ptr<CalibrationView> openSheet(bool show = true) {
    calibrator.reset();
    auto sheet = std::make_unique<CalibrationView>(freshCalibrator(), *store);
    if (show) sheet->show();
    settle();
    return sheet;
  }
  // Runs the deletions that deleteLater queued (a test has no event loop of its own to return to).
  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  static void pressKey(QWidget& w, Qt::Key key, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(&w, &press);
  }
};

}  // namespace ambio::test
