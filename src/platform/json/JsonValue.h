#pragma once
// A JSON value to be written, with object members kept in the order they were added (Qt's
// QJsonObject always sorts them). Dates, UUIDs and byte strings stay typed until written, so one
// value can be written in the compact stored form or in the pretty export form.
#include <QByteArray>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <variant>
#include <vector>

#include "platform/json/Date.h"

namespace ambio::platform::json {

class Value;
struct Member;

class Array {
 public:
  Array();
  Array(std::initializer_list<Value> values);
  Array(const Array&);
  Array(Array&&) noexcept;
  Array& operator=(const Array&);
  Array& operator=(Array&&) noexcept;
  ~Array();

  Array& append(Value value);
  const std::vector<Value>& values() const { return values_; }

 private:
  std::vector<Value> values_;
};

class Object {
 public:
  Object();
  Object(const Object&);
  Object(Object&&) noexcept;
  Object& operator=(const Object&);
  Object& operator=(Object&&) noexcept;
  ~Object();

  // Adds a member at the end. Keys are not checked for repeats: the caller writes each once.
  Object& add(QString key, Value value);
  const std::vector<Member>& members() const { return members_; }

 private:
  std::vector<Member> members_;
};

// Byte strings are written as base64 text, UUIDs as upper-case strings of 36 characters.
struct Bytes {
  QByteArray data;
};

// Text already written in the stored form, put in as it is: a record encoded once can be
// embedded in larger values without being encoded again. It has no other form, so a value
// holding one encodes only in the stored form.
struct Encoded {
  QByteArray text;
};

class Value {
 public:
  using Storage = std::variant<std::nullptr_t, bool, double, std::int64_t, std::uint64_t, QString,
                               QUuid, Bytes, Encoded, Date, Array, Object>;

  Value() : v_(nullptr) {}
  Value(std::nullptr_t) : v_(nullptr) {}
  Value(bool b) : v_(b) {}
  Value(double d) : v_(d) {}
  Value(int i) : v_(std::int64_t{i}) {}
  Value(std::int64_t i) : v_(i) {}
  Value(std::uint32_t u) : v_(std::uint64_t{u}) {}
  Value(std::uint64_t u) : v_(u) {}
  Value(QString s) : v_(std::move(s)) {}
  Value(const char* s) : v_(QString::fromUtf8(s)) {}
  Value(const QUuid& id) : v_(id) {}
  Value(Bytes bytes) : v_(std::move(bytes)) {}
  Value(Encoded encoded) : v_(std::move(encoded)) {}
  Value(Date date) : v_(date) {}
  Value(Array array) : v_(std::move(array)) {}
  Value(Object object) : v_(std::move(object)) {}

  const Storage& storage() const { return v_; }

 private:
  Storage v_;
};

struct Member {
  QString key;
  Value value;
};

}  // namespace ambio::platform::json
