/*
 * Defines the special members and the appending methods of the two containers, which return the
 * container itself so that calls can be chained.
 */
#include "platform/json/JsonValue.h"

namespace ambio::platform::json {

// Defaulted here, not in the header, because Value is still incomplete where Array is declared, as
// Member is for Object.
Array::Array() = default;
Array::Array(std::initializer_list<Value> values) : values_(values) {}
Array::Array(const Array&) = default;
Array::Array(Array&&) noexcept = default;
Array& Array::operator=(const Array&) = default;
Array& Array::operator=(Array&&) noexcept = default;
Array::~Array() = default;

Array& Array::append(Value value) {
  values_.push_back(std::move(value));
  return *this;
}

Object::Object() = default;
Object::Object(const Object&) = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object&) = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

Object& Object::add(QString key, Value value) {
  members_.push_back(Member{std::move(key), std::move(value)});
  return *this;
}

}  // namespace ambio::platform::json
