/*
 * Drives a numeric field with synthetic mouse events and checks what it writes to its model. The
 * model is a plain double in the fixture, which the field reads and writes through a binding; a
 * counter records each write. The field does not exist until make() has run, so each test calls
 * that before it sends events. A drag's value is its start value plus the upward distance times a
 * rate per point, limited to the range.
 */
#include <QApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "shell/UiTest.h"
#include "shell/kit/ScrubNumber.h"

using namespace ambio;
using uitest::sendMouse;

namespace {

// The channel strip's delay field: 0 … 50 ms, step 0.1, "%.1f" "ms", 0.05 ms per point.
struct ScrubFixture : ::testing::Test {
  double value = 0;
  int writes = 0;
  // Declared after value and writes so that it is destroyed first: its binding captures this and
  // reaches both.
  std::unique_ptr<ScrubNumber> field;

  // Spec order here: range ends, step, format, unit, default, change per point and width. Calling
  // it again replaces the field but leaves value and writes as they were.
  void make(ScrubNumber::Spec spec = {0, 50, 0.1, "%.1f", QStringLiteral("ms"), 0, 0.05, 60}) {
    Binding<double> binding{[this] { return value; },
                            [this](const double& v) {
                              value = v;
                              ++writes;
                            }};
    field = std::make_unique<ScrubNumber>(binding, spec);
  }
  void send(QEvent::Type type, QPointF pos, Qt::KeyboardModifiers m = {}) {
    sendMouse(*field, type, pos, m);
  }
};

}  // namespace

TEST_F(ScrubFixture, DraggingUpRaisesOneMillisecondPerTwentyPoints) {
  make();
  send(QEvent::MouseButtonPress, {30, 11});
  // From y 11 to y -9 is 20 points upward, and 20 times 0.05 is 1.0.
  send(QEvent::MouseMove, {30, -9});
  EXPECT_NEAR(value, 1.0, 1e-9);
  EXPECT_TRUE(field->dragging());
  send(QEvent::MouseMove, {30, -9}, Qt::AltModifier);  // fine: a tenth of the same drag
  EXPECT_NEAR(value, 0.1, 1e-9);
  // 40 points below the press would give -2.0 from the start value of 0.
  send(QEvent::MouseMove, {30, 51});  // below the press: clamped at the lower bound
  EXPECT_DOUBLE_EQ(value, 0.0);
  send(QEvent::MouseButtonRelease, {30, 51});
  EXPECT_FALSE(field->dragging());
}

// Alt is the fine modifier of the design; Shift does the same where the window manager takes
// Alt-drag for itself.
TEST_F(ScrubFixture, AltOrShiftMakesTheDragTenTimesFiner) {
  const std::pair<Qt::KeyboardModifiers, double> cases[] = {
      {Qt::NoModifier, 1.0},
      {Qt::AltModifier, 0.1},
      {Qt::ShiftModifier, 0.1},
      {Qt::AltModifier | Qt::ShiftModifier, 0.1},
      {Qt::ControlModifier, 1.0},
  };
  for (auto [modifiers, expected] : cases) {
    make();
    // The last case's result is still in the model, and a drag starts from the model's value, so
    // it must go back to 0.
    value = 0;
    send(QEvent::MouseButtonPress, {30, 11}, modifiers);
    send(QEvent::MouseMove, {30, -9}, modifiers);
    send(QEvent::MouseButtonRelease, {30, -9}, modifiers);
    EXPECT_NEAR(value, expected, 1e-9) << modifiers.toInt();
  }
}

// The release of a drag may never come (another window takes the mouse, the field is hidden):
// the drag ends there, its outline goes back, and the next drag starts from the value the
// model holds then.
TEST_F(ScrubFixture, ADragThatLosesTheMouseEndsAndTheNextStartsAfresh) {
  struct Case {
    const char* name;
    std::function<void(ScrubFixture&)> lose;
  } cases[] = {
      {"another window is activated",
       [](ScrubFixture& f) {
         QWidget other;
         other.show();
         other.activateWindow();
         // Activation arrives through the event loop, so the wait is needed before the drag can be
         // judged; other is destroyed when the lambda returns.
         ASSERT_TRUE(QTest::qWaitFor([&] { return !f.field->isActiveWindow(); }, 5000));
       }},
      {"hidden", [](ScrubFixture& f) { f.field->hide(); }},
  };
  for (const Case& c : cases) {
    make();
    value = 0;
    field->show();
    field->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(field.get())) << c.name;
    send(QEvent::MouseButtonPress, {30, 11});
    send(QEvent::MouseMove, {30, -9});
    ASSERT_NEAR(value, 1.0, 1e-9) << c.name;
    c.lose(*this);
    EXPECT_FALSE(field->dragging()) << c.name;
    field->show();
    send(QEvent::MouseButtonPress, {30, 11});
    send(QEvent::MouseMove, {30, -9});
    // The first drag left 1.0, and the same 20 points add 1.0 to it; a start kept from the old
    // drag would give 1.0 again.
    EXPECT_NEAR(value, 2.0, 1e-9) << c.name;
    send(QEvent::MouseButtonRelease, {30, -9});
  }
}

TEST_F(ScrubFixture, AClickOrAMoveUnderOnePointChangesNothing) {
  make();
  value = 12.34;
  send(QEvent::MouseButtonPress, {30, 11});
  // Half a point on each axis stays under the one-point threshold; the write count shows that not
  // even the unchanged value was written back.
  send(QEvent::MouseMove, {30.5, 11.5});
  send(QEvent::MouseButtonRelease, {30.5, 11.5});
  EXPECT_EQ(writes, 0);
  EXPECT_DOUBLE_EQ(value, 12.34);
}

TEST_F(ScrubFixture, DoubleClickRestoresTheDefault) {
  make({-50, -10, 1, "%.0f", QStringLiteral("dBFS"), -24, 0.2, 84});
  value = -31;
  send(QEvent::MouseButtonPress, {40, 11});
  send(QEvent::MouseButtonRelease, {40, 11});
  send(QEvent::MouseButtonDblClick, {40, 11});
  send(QEvent::MouseButtonRelease, {40, 11});
  EXPECT_DOUBLE_EQ(value, -24);
}

TEST_F(ScrubFixture, TextDimsOnlyOnTheExactDefaultAndNeverShowsMinusZero) {
  make({-10, 10, 0.1, "%.1f", {}, 0, 0.05, 60});
  struct Case {
    double value;
    const char* text;
    QColor color;
  } cases[] = {
      {0.0, "0.0", Theme::dim},
      {0.01, "0.0", Theme::text},   // a digit the format hides still counts
      {-0.04, "0.0", Theme::text},  // rounds to zero: no minus sign
      {-0.06, "-0.1", Theme::text},
      {2.5, "2.5", Theme::text},
  };
  for (const auto& c : cases) {
    // Changed without telling the field: text and colour must come from the binding at each call,
    // not from a stored copy.
    value = c.value;
    EXPECT_EQ(field->valueText().toStdString(), c.text) << c.value;
    EXPECT_EQ(field->valueColor(), c.color) << c.value;
  }
}

TEST_F(ScrubFixture, FieldHasItsWidthHeightAndTooltip) {
  make();
  EXPECT_EQ(field->size(), QSize(60, 22));
  EXPECT_EQ(field->toolTip(),
            QStringLiteral(
                "Arrastra arriba/abajo para cambiar (⌥ ajuste fino). Doble clic restablece."));
}

TEST_F(ScrubFixture, OutlineTurnsAccentWhileDragging) {
  make();
  const QColor idle = uitest::grab(*field, field->size()).pixelColor(30, 0);
  send(QEvent::MouseButtonPress, {30, 11});
  send(QEvent::MouseMove, {30, 5});
  const QImage dragging = uitest::grab(*field, field->size());
  EXPECT_TRUE(uitest::colorNear(dragging.pixelColor(30, 0),
                                uitest::over(Theme::withOpacity(Theme::accent, 0.6), Theme::bg),
                                6));
  EXPECT_FALSE(uitest::colorNear(idle, dragging.pixelColor(30, 0), 20));
  uitest::saveArtifact(dragging, QStringLiteral("scrubnumber-dragging.png"));
}
