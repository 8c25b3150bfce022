#pragma once
// A two-way connection to a value that lives elsewhere (a model property, a speaker setting).
// Controls read it to draw and write it on user actions only; a model refresh never goes
// through `set`.
#include <functional>
#include <memory>

namespace ambio {

template <typename T>
struct Binding {
  std::function<T()> get;
  std::function<void(const T&)> set;

  // A binding to a value held by the binding itself (previews, tests, local state).
  static Binding owning(T initial) {
    auto box = std::make_shared<T>(std::move(initial));
    return {[box] { return *box; }, [box](const T& v) { *box = v; }};
  }

  // Any object with get() and set(value), such as the speaker store's setting bindings.
  template <typename Source>
  static Binding of(Source source) {
    return {[source] { return source.get(); }, [source](const T& v) { source.set(v); }};
  }
};

}  // namespace ambio
