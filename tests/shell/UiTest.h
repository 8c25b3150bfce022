#pragma once
// Helpers for the interface tests: the application look installed once, widget grabs, pixel
// probes with a tolerance, synthetic mouse events with modifiers, and saving pictures as CI
// artefacts.
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QRect>
#include <QWidget>
#include <gtest/gtest.h>

#include "shell/kit/AppStyle.h"
#include "shell/kit/Theme.h"

namespace ambio::uitest {

inline void installLook() {
  static bool done = false;
  if (done) return;
  AppStyle::install(*qApp);
  done = true;
}

// Installs the look before any widget of the test binary exists.
class LookEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { installLook(); }
};
inline ::testing::Environment* const lookEnvironment =
    ::testing::AddGlobalTestEnvironment(new LookEnvironment);

// The widget laid out at `size` and rendered, as a top-level window would be.
inline QImage grab(QWidget& widget, QSize size) {
  installLook();
  widget.resize(size);
  widget.ensurePolished();
  return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// `fg` composited over the opaque `bg`.
inline QColor over(const QColor& fg, const QColor& bg) {
  const double a = fg.alphaF();
  return QColor::fromRgbF(static_cast<float>(fg.redF() * a + bg.redF() * (1 - a)),
                          static_cast<float>(fg.greenF() * a + bg.greenF() * (1 - a)),
                          static_cast<float>(fg.blueF() * a + bg.blueF() * (1 - a)));
}

inline ::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected,
                                            int tolerance = 3) {
  const int d = std::max({std::abs(actual.red() - expected.red()),
                          std::abs(actual.green() - expected.green()),
                          std::abs(actual.blue() - expected.blue())});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "colour " << actual.name().toStdString() << " differs from "
         << expected.name().toStdString() << " by " << d;
}

// Whether any pixel of `area` is within `tolerance` of `color`.
inline bool anyNear(const QImage& image, QRect area, const QColor& color, int tolerance) {
  area &= image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (colorNear(image.pixelColor(x, y), color, tolerance)) return true;
  return false;
}

inline QColor pixel(const QImage& image, double x, double y) {
  return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
}

inline void sendMouse(QWidget& widget, QEvent::Type type, QPointF pos,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons =
      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent event(type, pos, widget.mapToGlobal(pos), button, buttons, modifiers);
  QApplication::sendEvent(&widget, &event);
}

// Writes the picture to the artefacts folder (AMBIO_ARTIFACTS_DIR), creating it if needed.
inline QString saveArtifact(const QImage& image, const QString& name) {
  QString dir = qEnvironmentVariable("AMBIO_ARTIFACTS_DIR");
  if (dir.isEmpty()) dir = QStringLiteral(AMBIO_ARTIFACTS_DIR);
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(name);
  image.save(path, "PNG");
  return path;
}

}  // namespace ambio::uitest
