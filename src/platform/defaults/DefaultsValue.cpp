/*
 * Typed reads of a stored value: a matching kind is copied out, another kind gives an empty
 * optional, and only the two number reads look at a second kind.
 */
#include "platform/defaults/DefaultsValue.h"

#include <cmath>

namespace ambio::platform {
namespace {

template <typename T, typename Storage>
std::optional<T> getIf(const Storage& storage) {
  if (const T* value = std::get_if<T>(&storage)) return *value;
  return std::nullopt;
}

}  // namespace

std::optional<bool> DefaultsValue::toBool() const { return getIf<bool>(storage_); }

std::optional<std::int64_t> DefaultsValue::toInteger() const {
  if (const auto* integer = std::get_if<std::int64_t>(&storage_)) return *integer;
  if (const auto* real = std::get_if<double>(&storage_)) {
    // 2^63 itself does not fit; -2^63 does.
    constexpr double kLimit = 9223372036854775808.0;
    // The range is checked before the cast because converting a double that does not fit is
    // undefined behaviour. So 3.0 gives 3, while 3.5, NaN and 2^63 give nothing.
    if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -kLimit && *real < kLimit)
      return static_cast<std::int64_t>(*real);
  }
  return std::nullopt;
}

std::optional<double> DefaultsValue::toDouble() const {
  if (const auto* real = std::get_if<double>(&storage_)) return *real;
  // Integers beyond 2^53 may round here: 9007199254740993 becomes 9007199254740992.
  if (const auto* integer = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*integer);
  return std::nullopt;
}

std::optional<QString> DefaultsValue::toString() const { return getIf<QString>(storage_); }
std::optional<QByteArray> DefaultsValue::toData() const { return getIf<QByteArray>(storage_); }
std::optional<DefaultsArray> DefaultsValue::toArray() const { return getIf<DefaultsArray>(storage_); }
std::optional<DefaultsDictionary> DefaultsValue::toDictionary() const { return getIf<DefaultsDictionary>(storage_); }

}  // namespace ambio::platform
