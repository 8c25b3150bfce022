/*
 * Answers questions about a speaker from one constant table, using the enumeration value itself as
 * the row index through the conversion to Case. Parsing goes the other way: it tries the cases in
 * turn and compares the text with the raw value of each row. The enumerators and the rows must
 * therefore stay in the same order.
 */
#include "audio/model/Speaker.h"

#include <array>

namespace ambio {
namespace {

struct Row {
  const char16_t* raw;
  const char16_t* name;
  bool isHeight;
  std::uint32_t channelLabel;
};

// Row i describes the enumerator of value i: Speaker::Ltf is 8 and reads the ninth row, with label
// 13. A row moved without its enumerator would give stored speakers another meaning.
constexpr std::array<Row, 12> rows{{
    {u"L", u"Frontal izquierdo", false, 1},
    {u"R", u"Frontal derecho", false, 2},
    {u"C", u"Central", false, 3},
    {u"LFE", u"Subwoofer (LFE)", false, 4},
    {u"Ls", u"Envolvente izquierdo", false, 5},
    {u"Rs", u"Envolvente derecho", false, 6},
    {u"Lrs", u"Trasero izquierdo", false, 33},
    {u"Rrs", u"Trasero derecho", false, 34},
    {u"Ltf", u"Altura frontal izquierda", true, 13},
    {u"Rtf", u"Altura frontal derecha", true, 15},
    {u"Ltr", u"Altura trasera izquierda", true, 52},
    {u"Rtr", u"Altura trasera derecha", true, 54},
}};

constexpr std::array<Speaker, 12> all{Speaker::L,   Speaker::R,   Speaker::C,   Speaker::LFE,
                                      Speaker::Ls,  Speaker::Rs,  Speaker::Lrs, Speaker::Rrs,
                                      Speaker::Ltf, Speaker::Rtf, Speaker::Ltr, Speaker::Rtr};

}  // namespace

// The match is exact and case-sensitive, so "LS" gives none although "Ls" is a speaker.
std::optional<Speaker> Speaker::fromRawValue(QStringView raw) {
  for (const Speaker s : all)
    if (raw == QStringView(rows[s].raw)) return s;
  return std::nullopt;
}

std::span<const Speaker> Speaker::allCases() { return all; }
QString Speaker::rawValue() const { return QString::fromUtf16(rows[case_].raw); }
QString Speaker::name() const { return QString::fromUtf16(rows[case_].name); }
bool Speaker::isHeight() const { return rows[case_].isHeight; }
std::uint32_t Speaker::channelLabel() const { return rows[case_].channelLabel; }

}  // namespace ambio
