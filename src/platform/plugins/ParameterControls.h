#pragma once
// How an editor of a plug-in's control parameters shows one port: which control, where a
// slider stands for a value and back, and the text of a value. Pure functions.
#include <string>

#include "platform/plugins/AudioUnit.h"

namespace ambio::platform::parameterControls {

enum class Kind {
  readout,  // a control output: its value, kept current
  toggle,   // lv2:toggled
  list,     // scale points to choose from (an enumeration, or an integer with labelled points)
  slider,   // anything else: the range, logarithmic where the port says so
};

inline constexpr int kSliderTicks = 1000;

Kind kindOf(const AudioUnit::ControlPort& port);

// The slider position (0 … kSliderTicks) nearest the value, and the value a position stands for
// (whole for an integer port).
int sliderPosition(const AudioUnit::ControlPort& port, float value);
float sliderValue(const AudioUnit::ControlPort& port, int position);

// The scale point nearest the value; -1 when the port has none.
int listIndex(const AudioUnit::ControlPort& port, float value);

// The label of the scale point equal to the value, else the value: whole for an integer or
// toggle, else with two decimals (three significant under 1).
std::string valueText(const AudioUnit::ControlPort& port, float value);

}  // namespace ambio::platform::parameterControls
