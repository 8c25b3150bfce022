// Shared main for every test binary: a QApplication exists (offscreen) so that event-loop,
// timer and widget tests can run, and GoogleTest drives the cases.
#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::setlocale(LC_ALL, "");  // the locale CTest chose, so locale-dependent faults show up
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // What the last case left posted (a cancelled job ending, a deferred delete) runs before the
  // leak check at exit, as it would in the next case's event loop: a case alone in its process
  // (ambio_add_test's EACH_CASE) ends as it does among others.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return result;
}
