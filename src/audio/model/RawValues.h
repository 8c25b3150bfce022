#pragma once
// Lookup of an enumeration case by its stored raw value, shared by the model's enumerations.
#include <QStringView>
#include <array>
#include <optional>

namespace ambio {

template <class E, std::size_t N>
std::optional<E> caseWithRawValue(QStringView raw, const std::array<E, N>& cases,
                                  const std::array<const char16_t*, N>& raws) {
  for (std::size_t i = 0; i < N; ++i)
    if (raw == QStringView(raws[i])) return cases[i];
  return std::nullopt;
}

}  // namespace ambio
