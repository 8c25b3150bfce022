#pragma once
// Property-list encoding of DefaultsValue (libplist). Writes the binary form, which keeps every
// double bit for bit; reads binary or XML. Dates and UIDs have no DefaultsValue kind and are
// dropped when read.
#include <QByteArray>
#include <optional>

#include "platform/defaults/DefaultsValue.h"

namespace ambio::platform::PropertyList {

QByteArray toBinary(const DefaultsValue& value);
// Absent when the bytes are not a property list.
std::optional<DefaultsValue> fromBytes(const QByteArray& bytes);

}  // namespace ambio::platform::PropertyList
