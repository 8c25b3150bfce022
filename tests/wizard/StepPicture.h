#pragma once
// A step's picture as the sheet shows it: grabbed at the size of the sheet's phase area over the
// sheet's panel colour, kept as an artifact.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "shell/UiTest.h"
#include "shell/kit/Theme.h"

namespace ambio::test {

// The phase area of the sheet: 980 × 680 less the padding, the header and the footer.
inline const QSize kPhaseArea(936, 520);

inline void render(QWidget& step, const QString& name) {
  const QImage image = uitest::grab(step, kPhaseArea);
  QImage sheet(image.size(), QImage::Format_ARGB32);
  sheet.fill(Theme::panel);
  QPainter p(&sheet);
  p.drawImage(0, 0, image);
  p.end();
  const QString path = uitest::saveArtifact(sheet, name);
  EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
}

}  // namespace ambio::test
