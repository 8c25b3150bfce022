#pragma once
// Comparing stored values, not their encoded bytes. libplist's binary writer shares one object
// between equal data values only when their node addresses fall into the same bucket of its
// hash table, so the same values can encode to different bytes from one call to the next
// (rarely, and depending on what the heap held before). Doubles compare by their bits, so NaN
// equals itself and 0.0 differs from -0.0.
#include <QByteArray>
#include <bit>
#include <cstdint>
#include <optional>

#include "platform/defaults/DefaultsValue.h"
#include "platform/defaults/PropertyList.h"

namespace ambio::fuzz {

inline bool sameValues(const platform::DefaultsValue& a, const platform::DefaultsValue& b) {
  using Kind = platform::DefaultsValue::Kind;
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Double: return std::bit_cast<std::uint64_t>(*a.toDouble()) == std::bit_cast<std::uint64_t>(*b.toDouble());
    case Kind::Array: {
      const auto& x = *a.arrayIf();
      const auto& y = *b.arrayIf();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!sameValues(x[i], y[i])) return false;
      return true;
    }
    case Kind::Dictionary: {
      const auto& x = *a.dictionaryIf();
      const auto& y = *b.dictionaryIf();
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (i->first != j->first || !sameValues(i->second, j->second)) return false;
      return true;
    }
    default: return a == b;
  }
}

inline bool sameValues(const std::optional<platform::DefaultsValue>& a, const std::optional<platform::DefaultsValue>& b) {
  return a.has_value() == b.has_value() && (!a || sameValues(*a, *b));
}

// Two property lists hold the same values (or both fail to read).
inline bool samePropertyLists(const QByteArray& a, const QByteArray& b) {
  return sameValues(platform::PropertyList::fromBytes(a), platform::PropertyList::fromBytes(b));
}

}  // namespace ambio::fuzz
