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
  return RUN_ALL_TESTS();
}
