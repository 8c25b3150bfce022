/*
 * Maps each layout to its stored text and its speakers through parallel arrays indexed by the
 * enumeration value. The enumerators, the raw values, the case list and the speaker lists must all
 * keep one order; a new layout needs an entry at the same place in each.
 */
#include "audio/model/SpeakerLayout.h"

#include <array>

#include "audio/model/RawValues.h"
#include <vector>

namespace ambio {
namespace {

using S = Speaker;

constexpr std::array<const char16_t*, 8> raws{u"2.0",   u"2.1",   u"5.1",   u"7.1",
                                              u"5.1.2", u"5.1.4", u"7.1.2", u"7.1.4"};

constexpr std::array<SpeakerLayout, 8> all{SpeakerLayout::stereo, SpeakerLayout::s21,
                                           SpeakerLayout::s51,    SpeakerLayout::s71,
                                           SpeakerLayout::s512,   SpeakerLayout::s514,
                                           SpeakerLayout::s712,   SpeakerLayout::s714};

// Built on the first call and not changed afterwards, so the spans that speakers() returns into
// these vectors stay valid. Position matters within a list: the seventh speaker is Lrs in 7.1 but
// Ltf in 5.1.2, though both have eight.
const std::array<std::vector<Speaker>, 8>& speakerLists() {
  static const std::array<std::vector<Speaker>, 8> lists{{
      {S::L, S::R},
      {S::L, S::R, S::LFE},
      {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs},
      {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs, S::Lrs, S::Rrs},
      {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs, S::Ltf, S::Rtf},
      {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs, S::Ltf, S::Rtf, S::Ltr, S::Rtr},
      {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs, S::Lrs, S::Rrs, S::Ltf, S::Rtf},
      {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs, S::Lrs, S::Rrs, S::Ltf, S::Rtf, S::Ltr, S::Rtr},
  }};
  return lists;
}

}  // namespace

// Pairs the arrays by index: "7.1.2" is found at 6, where the case list holds s712.
std::optional<SpeakerLayout> SpeakerLayout::fromRawValue(QStringView raw) {
  return caseWithRawValue(raw, all, raws);
}

std::span<const SpeakerLayout> SpeakerLayout::allCases() { return all; }
QString SpeakerLayout::rawValue() const { return QString::fromUtf16(raws[case_]); }
std::span<const Speaker> SpeakerLayout::speakers() const { return speakerLists()[case_]; }

}  // namespace ambio
