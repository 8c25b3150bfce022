#pragma once
// One value of the user defaults, as a property list holds it: a boolean, a 64-bit integer, a
// double, a string, bytes, an array or a dictionary of further values. A value keeps its kind;
// the typed reads answer "absent" for any other kind, with one exception taken from the
// platform's defaults: numbers read across integer and double (see toInteger/toDouble).
#include <QByteArray>
#include <QString>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace ambio::platform {

class DefaultsValue;
using DefaultsArray = std::vector<DefaultsValue>;
using DefaultsDictionary = std::map<QString, DefaultsValue>;

class DefaultsValue {
 public:
  enum class Kind { Bool, Integer, Double, String, Data, Array, Dictionary };

  // Constructors are picked by exact kind: an int is an integer, a float a double, a string
  // literal a string (never a bool, as a bare pointer would otherwise become).
  template <std::same_as<bool> B>
  DefaultsValue(B value) : storage_(value) {}
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  DefaultsValue(I value) : storage_(static_cast<std::int64_t>(value)) {}
  template <std::floating_point F>
  DefaultsValue(F value) : storage_(static_cast<double>(value)) {}
  DefaultsValue(const char* utf8) : storage_(QString::fromUtf8(utf8)) {}
  DefaultsValue(QString value) : storage_(std::move(value)) {}
  DefaultsValue(QByteArray value) : storage_(std::move(value)) {}
  DefaultsValue(DefaultsArray value) : storage_(std::move(value)) {}
  DefaultsValue(DefaultsDictionary value) : storage_(std::move(value)) {}

  Kind kind() const { return static_cast<Kind>(storage_.index()); }

  std::optional<bool> toBool() const;
  // An integer, or a double with an integral value that fits in 64 bits.
  std::optional<std::int64_t> toInteger() const;
  // A double, or an integer converted to double.
  std::optional<double> toDouble() const;
  std::optional<QString> toString() const;
  std::optional<QByteArray> toData() const;
  std::optional<DefaultsArray> toArray() const;
  std::optional<DefaultsDictionary> toDictionary() const;

  // Pointers into the value for reads that need no copy; null for another kind.
  const DefaultsArray* arrayIf() const { return std::get_if<DefaultsArray>(&storage_); }
  const DefaultsDictionary* dictionaryIf() const { return std::get_if<DefaultsDictionary>(&storage_); }

  // Same kind and same content; an integer 1 and a double 1.0 differ.
  friend bool operator==(const DefaultsValue& a, const DefaultsValue& b) { return a.storage_ == b.storage_; }

 private:
  // Order matches Kind.
  std::variant<bool, std::int64_t, double, QString, QByteArray, DefaultsArray, DefaultsDictionary> storage_;
};

}  // namespace ambio::platform
