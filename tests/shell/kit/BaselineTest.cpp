/*
 * Checks that texts of different font sizes in one row sit on a common baseline. The first test
 * feeds font ascents to the offset calculation and compares whole-pixel results. The second
 * applies the alignment to real labels, renders the row and looks for the lowest inked pixels, so
 * it also covers what the layout and the fonts do with those offsets.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>
#include <vector>

#include "shell/UiTest.h"
#include "shell/kit/Baseline.h"
#include "shell/kit/Theme.h"

using namespace ambio;

TEST(Baseline, OffsetsPushSmallerTextsDownToTheDeepestBaseline) {
  struct Case {
    const char* name;
    std::vector<double> ascents;
    std::vector<int> offsets;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one text", {14.2}, {0}},
      {"title then counter", {19.4, 11.0}, {0, 8}},
      {"deepest in the middle", {11.0, 19.4, 15.6}, {8, 0, 4}},
      {"equal fonts", {12.0, 12.0}, {0, 0}},
      {"half a pixel rounds away from zero", {20.0, 17.5}, {0, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(Baseline::offsets(c.ascents), c.offsets) << c.name;
}

// The texts' lowest inked row (their baseline, for texts without descenders) meets in a row.
TEST(Baseline, LabelsOfDifferentSizesShareTheirBaselineInARow) {
  uitest::installLook();
  QWidget row;
  QPalette pal = row.palette();
  // White text on black lets a simple grey threshold separate ink from background.
  pal.setColor(QPalette::Window, Qt::black);
  row.setPalette(pal);
  row.setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(&row);
  layout->setContentsMargins(0, 0, 0, 0);
  std::vector<QLabel*> labels;
  for (double px : {30.0, 11.0, 20.0}) {
    auto* label = new QLabel(QStringLiteral("HEH"));
    label->setFont(Theme::systemFont(px, Theme::Weight::bold));
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    layout->addWidget(label);
    labels.push_back(label);
  }
  layout->addStretch(1);
  Baseline::alignLabels(*layout, {labels[0], labels[1], labels[2]});
  const QImage image = uitest::grab(row, {300, 60});
  // Rows are scanned downward, so the last hit is the lowest inked one; a label without ink gives
  // −1.
  const auto lowestInk = [&image](const QLabel* label) {
    int lowest = -1;
    for (int y = label->y(); y < label->y() + label->height(); ++y)
      for (int x = label->x(); x < label->x() + label->width(); ++x)
        if (qGray(image.pixel(x, y)) > 128) lowest = y;
    return lowest;
  };
  const int baseline = lowestInk(labels[0]);
  // Stops if the reference label drew nothing, since comparing against −1 would mean little.
  ASSERT_GT(baseline, 0);
  EXPECT_NEAR(lowestInk(labels[1]), baseline, 1);
  EXPECT_NEAR(lowestInk(labels[2]), baseline, 1);
}
