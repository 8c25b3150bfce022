#include <QApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "shell/UiTest.h"
#include "shell/kit/VFader.h"

using namespace ambio;
using uitest::sendMouse;

namespace {

// A fader of 214 pt (a travel of 200) over -24 … +12 dB with a 0.5 dB grid, default 0.
struct FaderFixture : ::testing::Test {
  double value = 0;
  std::vector<double> writes;
  std::unique_ptr<VFader> fader;

  void make(double lower = -24, double upper = 12, double defaultValue = 0, double step = 0.5) {
    value = 0;
    writes.clear();
    Binding<double> binding{[this] { return value; },
                            [this](const double& v) {
                              value = v;
                              writes.push_back(v);
                            }};
    fader = std::make_unique<VFader>(binding, lower, upper, defaultValue, Theme::accent, step);
    fader->resize(44, 214);
  }
  void press(double y, Qt::KeyboardModifiers m = {}) {
    sendMouse(*fader, QEvent::MouseButtonPress, {22, y}, m);
  }
  void move(double y, Qt::KeyboardModifiers m = {}) {
    sendMouse(*fader, QEvent::MouseMove, {22, y}, m);
  }
  void release(double y) { sendMouse(*fader, QEvent::MouseButtonRelease, {22, y}); }
};

}  // namespace

TEST_F(FaderFixture, DragIsRelativeToThePressAndWritesOnEveryChange) {
  make();
  press(10);  // far from the cap: only the displacement counts
  move(-40);
  move(60);
  release(60);
  EXPECT_EQ(writes, (std::vector<double>{0.0, 9.0, -9.0}));
  EXPECT_FALSE(fader->dragging());
}

TEST_F(FaderFixture, FineModifierRescalesTheWholeDisplacementWhenPressedMidDrag) {
  make();
  press(100);
  move(50);                     // +9.0
  move(50, Qt::AltModifier);    // the same 50 pt now count a fifth: +1.8 → 2.0
  move(50);                     // released again: back to +9.0
  EXPECT_EQ(writes, (std::vector<double>{0.0, 9.0, 2.0, 9.0}));
}

// Alt is the fine modifier of the design; Shift does the same where the window manager takes
// Alt-drag for itself.
TEST_F(FaderFixture, AltOrShiftSlowsTheDragFiveTimes) {
  const std::pair<Qt::KeyboardModifiers, double> cases[] = {
      {Qt::NoModifier, 9.0},
      {Qt::AltModifier, 2.0},
      {Qt::ShiftModifier, 2.0},
      {Qt::AltModifier | Qt::ShiftModifier, 2.0},
      {Qt::ControlModifier, 9.0},
  };
  for (auto [modifiers, expected] : cases) {
    make();
    press(100, modifiers);
    move(50, modifiers);
    release(50);
    EXPECT_DOUBLE_EQ(value, expected) << modifiers.toInt();
  }
}

TEST_F(FaderFixture, APressWithoutMovementSnapsTheCurrentValue) {
  const std::pair<double, double> cases[] = {{0.3, 0.5}, {0.2, 0.0}, {-0.2, 0.0}, {20, 12}};
  for (auto [start, expected] : cases) {
    make();
    value = start;
    writes.clear();
    press(100);
    release(100);
    ASSERT_EQ(writes.size(), 1u) << start;
    EXPECT_DOUBLE_EQ(writes[0], expected) << start;
    EXPECT_FALSE(std::signbit(writes[0])) << start;
  }
}

TEST_F(FaderFixture, DragStartIsReadOncePerDrag) {
  make();
  press(100);
  value = -20;  // a model change mid-drag does not move the drag's origin
  move(50);
  EXPECT_DOUBLE_EQ(value, 9.0);
  release(50);
  press(100);  // the next drag starts from the value the model now holds
  move(150);
  EXPECT_DOUBLE_EQ(value, 0.0);
}

// The release of a drag may never come: another window takes the mouse mid-drag, the fader is
// hidden. The drag ends there, and the next press starts from the value the model holds then,
// not from the old drag's start.
TEST_F(FaderFixture, ADragThatLosesTheMouseEndsAndTheNextPressStartsAfresh) {
  struct Case {
    const char* name;
    std::function<void(FaderFixture&)> lose;
  } cases[] = {
      {"another window is activated",
       [](FaderFixture& f) {
         QWidget other;
         other.show();
         other.activateWindow();
         ASSERT_TRUE(QTest::qWaitFor([&] { return !f.fader->isActiveWindow(); }, 5000));
       }},
      {"hidden", [](FaderFixture& f) { f.fader->hide(); }},
  };
  for (const Case& c : cases) {
    make();
    fader->show();
    fader->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fader.get())) << c.name;
    press(100);
    move(50);
    ASSERT_DOUBLE_EQ(value, 9.0) << c.name;
    c.lose(*this);
    EXPECT_FALSE(fader->dragging()) << c.name;
    fader->show();
    writes.clear();
    press(100);
    move(100);
    EXPECT_EQ(writes, (std::vector<double>{9.0, 9.0})) << c.name;
    release(100);
  }
}

TEST_F(FaderFixture, DoubleClickWritesTheDefaultUnclampedAndUnsnapped) {
  make(-24, 12, 30.3);
  value = 5;
  press(100);
  release(100);
  sendMouse(*fader, QEvent::MouseButtonDblClick, {22, 100});
  release(100);
  EXPECT_DOUBLE_EQ(value, 30.3);
  EXPECT_FALSE(fader->dragging());
}

// A stored value beyond the range (a trim of +20 dB on a fader that ends at +12) keeps its cap
// at that end of the track, and the fill stops there too.
TEST_F(FaderFixture, ValuesBeyondTheRangeDrawTheCapAtThatEndOfTheTrack) {
  struct Case {
    const char* name;
    double value;
    double capY;  // the cap's centre
  } cases[] = {{"above", 20, VFader::inset}, {"below", -50, 214 - VFader::inset}};
  for (const Case& c : cases) {
    make();
    value = c.value;
    EXPECT_DOUBLE_EQ(fader->capCentreY(), c.capY) << c.name;
    const auto [top, bottom] = fader->fillSpanY();
    EXPECT_GE(top, VFader::inset) << c.name;
    EXPECT_LE(bottom, 214 - VFader::inset) << c.name;
    const QImage image = uitest::grab(*fader, {44, 214});
    // The cap's black centre line, with its lighter gradient above and below it.
    EXPECT_LT(uitest::pixel(image, 22, c.capY).red(), 100) << c.name;
    EXPECT_GT(uitest::pixel(image, 22, c.capY - 4).red(), 120) << c.name;
    EXPECT_GT(uitest::pixel(image, 22, c.capY + 4).red(), 120) << c.name;
    uitest::saveArtifact(image, QStringLiteral("vfader-beyond-%1.png").arg(c.name));
  }
  // Out of range, the default sits at the nearer end of the track; a value beyond the same end
  // draws no fill.
  make(-24, 12, 30);
  value = 20;
  const auto [top, bottom] = fader->fillSpanY();
  EXPECT_DOUBLE_EQ(top, VFader::inset);
  EXPECT_DOUBLE_EQ(bottom, VFader::inset);
}

TEST_F(FaderFixture, CapAndFillBarFollowTheValue) {
  make();
  value = 0;  // on the default: no fill bar
  auto span = fader->fillSpanY();
  EXPECT_DOUBLE_EQ(span.first, span.second);
  const double y0 = fader->capCentreY();
  EXPECT_DOUBLE_EQ(y0, 214 - 7 - 200 * (24.0 / 36));

  value = -24;  // bottom of the travel; the bar joins the default to the cap
  EXPECT_DOUBLE_EQ(fader->capCentreY(), 214 - 7);
  span = fader->fillSpanY();
  EXPECT_DOUBLE_EQ(span.first, y0);
  EXPECT_DOUBLE_EQ(span.second, 214 - 7);

  const QImage image = uitest::grab(*fader, {44, 214});
  // The fill bar in the accent at 0.85 over the track, halfway between default and cap.
  const QColor bar = image.pixelColor(22, static_cast<int>((y0 + 207) / 2));
  EXPECT_TRUE(uitest::colorNear(bar, uitest::over(Theme::withOpacity(Theme::accent, 0.85),
                                                  Theme::well), 6));
  // The cap's gradient: light above its centre line, darker below.
  const QColor capTop = image.pixelColor(22, 207 - 5);
  const QColor capBottom = image.pixelColor(22, 207 + 5);
  EXPECT_GT(capTop.red(), capBottom.red());
  EXPECT_GT(capBottom.red(), 120);
  EXPECT_LT(image.pixelColor(22, 207).red(), 100);  // the black centre line
  uitest::saveArtifact(image, QStringLiteral("vfader.png"));
}

// The scale and the track are kept as a layer of the fader's size: a taller fader draws them over
// its whole height, and the value still moves the cap on the layer.
TEST_F(FaderFixture, TrackAndScaleFollowAResize) {
  make();
  value = 12;  // the cap at the top, the track bare below the default
  for (const int height : {214, 400, 120}) {
    const QImage image = uitest::grab(*fader, {44, height});
    const int trackY = height - 12;
    EXPECT_TRUE(uitest::colorNear(image.pixelColor(22, trackY), Theme::well, 6)) << height;
    EXPECT_TRUE(uitest::anyNear(image, QRect(31, height - 9, 10, 3), Theme::faint, 6)) << height << ": lowest tick";
    EXPECT_LT(image.pixelColor(22, 7).red(), 100) << height << ": the cap's centre line";
  }
  value = -24;
  const QImage image = uitest::grab(*fader, {44, 120});
  EXPECT_LT(image.pixelColor(22, 120 - 7).red(), 100) << "the cap at the bottom";
  EXPECT_TRUE(uitest::colorNear(image.pixelColor(22, 12), Theme::well, 6)) << "no cap left at the top";
}
