/*
 * Checks how a plug-in's control ports become editor controls: which kind of control a port gets,
 * how its value maps to a slider position from 0 to 1000 and back, and how it is written as text
 * or picked from a list. These are functions of a port description alone, so most cases build
 * descriptions by hand. The last one reads them from a real plug-in, which ties the hand-made ones
 * to what a unit reports.
 */
#include <gtest/gtest.h>

#include "TestPlugins.h"
#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/ParameterControls.h"

using namespace ambio::platform;
using namespace ambio::testing;
namespace controls = ambio::platform::parameterControls;
using Port = AudioUnit::ControlPort;

namespace {

// Sets only the range and the two scaling flags; the remaining fields keep their defaults, and a
// test changes those it needs.
Port port(float minimum, float maximum, bool logarithmic = false, bool integer = false) {
  Port p;
  p.minimum = minimum;
  p.maximum = maximum;
  p.logarithmic = logarithmic;
  p.integer = integer;
  return p;
}

}  // namespace

TEST(ParameterControls, ThePortsDescriptionChoosesTheControl) {
  Port out;
  out.output = true;
  Port toggle;
  toggle.toggled = true;
  Port list = port(0, 2, false, true);
  list.enumeration = true;
  list.scalePoints = {{"a", 0}, {"b", 1}};
  Port onePoint = list;
  // The port is still marked as an enumeration, but a list with one entry offers no choice, so it
  // falls back to a slider.
  onePoint.scalePoints.resize(1);
  Port labelledRange = port(0, 10);
  labelledRange.scalePoints = {{"min", 0}, {"max", 10}};  // a float with labels stays a slider
  struct Case {
    const char* what;
    Port port;
    controls::Kind kind;
  } cases[] = {
      {"output", out, controls::Kind::readout},       {"toggle", toggle, controls::Kind::toggle},
      {"enumeration", list, controls::Kind::list},    {"one point", onePoint, controls::Kind::slider},
      {"labelled range", labelledRange, controls::Kind::slider}, {"plain", port(0, 1), controls::Kind::slider},
  };
  for (const auto& c : cases) EXPECT_EQ(controls::kindOf(c.port), c.kind) << c.what;
}

TEST(ParameterControls, SliderPositionsAndValuesRoundTrip) {
  struct Case {
    const char* what;
    Port port;
    float value;
    int position;
  } cases[] = {
      {"linear middle", port(0, 4), 2.0f, 500},
      {"linear default", port(0, 4), 0.5f, 125},
      {"below the range", port(0, 4), -3.0f, 0},
      {"above the range", port(-24, 24), 99.0f, 1000},
      {"logarithmic decade", port(20, 20000, true), 200.0f, 333},
      {"logarithmic middle", port(20, 20000, true), 632.456f, 500},
      {"integer", port(0, 10, false, true), 3.0f, 300},
      {"empty range", port(1, 1), 1.0f, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(controls::sliderPosition(c.port, c.value), c.position) << c.what;
    // A value outside the range is clamped and an empty range has a single position, so neither
    // can be recovered from the slider.
    if (c.value >= c.port.minimum && c.value <= c.port.maximum && c.port.maximum > c.port.minimum) {
      // Positions are whole numbers, so some precision is lost: 333 on the 20 to 20000 port gives
      // about 199.5 for 200, inside the 1% allowed.
      EXPECT_NEAR(controls::sliderValue(c.port, c.position), c.value, std::abs(c.value) * 0.01f) << c.what;
    }
  }
  // Position 333 of 0 to 10 is 3.33, which is rounded to 3.
  EXPECT_EQ(controls::sliderValue(port(0, 10, false, true), 333), 3.0f);  // whole for an integer port
  EXPECT_EQ(controls::sliderValue(port(0, 4), 2000), 4.0f);              // positions are clamped
}

TEST(ParameterControls, ValueTextsAndListChoices) {
  Port list = port(0, 2, false, true);
  list.scalePoints = {{"Suave", 0}, {"Medio", 1}, {"Fuerte", 2}};
  // A value that has a scale point is shown by its label, even on an integer port.
  EXPECT_EQ(controls::valueText(list, 1), "Medio");
  EXPECT_EQ(controls::valueText(port(0, 4), 3), "3.00");
  EXPECT_EQ(controls::valueText(port(0, 1), 0.0123f), "0.0123");
  EXPECT_EQ(controls::valueText(port(0, 10, false, true), 7), "7");
  // The nearest point wins: 1.4 is 0.4 away from "Medio" and 0.6 from "Fuerte". A value past the
  // end, such as 9, takes the last entry, and a port with no points gives -1.
  EXPECT_EQ(controls::listIndex(list, 1.4f), 1);
  EXPECT_EQ(controls::listIndex(list, 9), 2);
  EXPECT_EQ(controls::listIndex(port(0, 1), 0.5f), -1);
}

TEST(ParameterControls, PortsAreReadFromThePluginsDescription) {
  auto unit = AudioUnit::instantiate(codesOf(kWorkerUri), 48000);
  const auto ports = unit->controlPorts();
  // The pointer leads into `ports`, so it is valid only while that list lives unchanged; null
  // means that the unit reports no such port.
  auto find = [&](const std::string& symbol) -> const Port* {
    for (const auto& p : ports)
      if (p.symbol == symbol) return &p;
    return nullptr;
  };
  ASSERT_TRUE(find("target"));
  EXPECT_EQ(find("target")->name, "Target");
  EXPECT_EQ(find("target")->maximum, 4.0f);
  EXPECT_FALSE(find("target")->output);
  ASSERT_TRUE(find("gain"));
  EXPECT_TRUE(find("gain")->output);
  ASSERT_TRUE(find("mode"));
  EXPECT_EQ(controls::kindOf(*find("mode")), controls::Kind::list);
  EXPECT_EQ(find("mode")->scalePoints,
            (std::vector<std::pair<std::string, float>>{{"Suave", 0}, {"Medio", 1}, {"Fuerte", 2}}));
  EXPECT_EQ(controls::kindOf(*find("enabled")), controls::Kind::toggle);
  EXPECT_TRUE(find("frequency")->logarithmic);
  EXPECT_FALSE(find("hidden"));  // not for an editor
  EXPECT_FALSE(find("in"));      // audio
  EXPECT_TRUE(AudioUnit::instantiate(codesOf(kThroughUri), 48000)->controlPorts().empty());
}
