/*
 * Converts a settings value to a libplist node tree and back. Writing builds the tree with toNode
 * and lets libplist encode it. Reading screens the raw bytes, has libplist parse them, then walks
 * the tree with fromNode, which leaves out what it cannot represent. In both directions the array
 * and dictionary helpers call back into the node function, so nested values are handled by
 * recursion, and only reading limits the depth.
 */
#include "platform/defaults/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace ambio::platform::PropertyList {
namespace {

// Goes on root nodes only: freeing a root frees its whole tree, and the nodes met while walking it
// are borrowed from it.
struct NodeFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

// libplist hands out strings and buffers from malloc.
struct MallocFree {
  void operator()(char* p) const { std::free(p); }
};
using MallocString = std::unique_ptr<char, MallocFree>;

plist_t toNode(const DefaultsValue& value);

std::uint64_t bigEndian(const unsigned char* at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | at[i];
  return value;
}

// Whether a binary property list holds a string with a NUL in it. libplist asserts (aborts the
// process) when asked for such a dictionary key, so these files are refused before parsing.
// Anything malformed is left for libplist to reject.
bool hasStringWithNul(const QByteArray& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const std::size_t size = static_cast<std::size_t>(bytes.size());
  // The 8-byte header and the 32-byte trailer make 40 bytes the least that can be examined. An XML
  // list fails the header test and goes straight to the parser.
  if (size < 40 || std::memcmp(data, "bplist00", 8) != 0) return false;
  const unsigned char* trailer = data + size - 32;
  const std::size_t offsetSize = trailer[6];
  const std::uint64_t count = bigEndian(trailer + 8, 8);
  const std::uint64_t table = bigEndian(trailer + 24, 8);
  // Dividing the room left, rather than multiplying count by offsetSize, keeps a huge count from
  // overflowing. Past this test every table entry read below lies inside the buffer.
  if (offsetSize < 1 || offsetSize > 8 || table >= size || count > (size - table) / offsetSize) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t at = bigEndian(data + table + i * offsetSize, offsetSize);
    if (at >= size) continue;
    const unsigned kind = data[at] >> 4;
    if (kind != 0x5 && kind != 0x6) continue;  // ASCII and UTF-16 strings
    std::uint64_t length = data[at] & 0x0F;
    ++at;
    // For example, 0x5F 0x10 0x14 is an ASCII string whose length did not fit in the low four
    // bits: 0x10 announces a one-byte integer, 0x14 gives 20 characters, and the text starts after
    // it.
    if (length == 0x0F) {  // the length follows as an integer object
      if (at >= size || (data[at] >> 4) != 0x1) continue;
      const std::size_t lengthSize = std::size_t{1} << (data[at] & 0x0F);
      if (lengthSize > 8 || lengthSize > size - at - 1) continue;
      length = bigEndian(data + at + 1, lengthSize);
      at += 1 + lengthSize;
    }
    const std::uint64_t unit = kind == 0x6 ? 2 : 1;
    // Again a division, so that a length near 2^64 cannot wrap when doubled for UTF-16.
    if (at > size || length > (size - at) / unit) continue;
    // A UTF-16 unit counts as NUL only when both its bytes are zero; plain Latin text has one zero
    // byte in each unit.
    for (std::uint64_t c = 0; c < length; ++c)
      if (data[at + c * unit] == 0 && (unit == 1 || data[at + c * unit + 1] == 0)) return true;
  }
  return false;
}

plist_t arrayNode(const DefaultsArray& items) {
  plist_t array = plist_new_array();
  // The array takes ownership of the appended node, so nothing here frees it; the same holds for
  // dictionary items.
  for (const auto& item : items) plist_array_append_item(array, toNode(item));
  return array;
}

plist_t dictionaryNode(const DefaultsDictionary& entries) {
  plist_t dict = plist_new_dict();
  // The UTF-8 temporary lives until the end of the statement, long enough for libplist to copy the
  // key.
  for (const auto& [key, item] : entries) plist_dict_set_item(dict, key.toUtf8().constData(), toNode(item));
  return dict;
}

plist_t toNode(const DefaultsValue& value) {
  using Kind = DefaultsValue::Kind;
  switch (value.kind()) {
    case Kind::Bool: return plist_new_bool(*value.toBool() ? 1 : 0);
    // Negative integers travel as their two's-complement bits, as the binary form stores them.
    case Kind::Integer: return plist_new_uint(static_cast<std::uint64_t>(*value.toInteger()));
    case Kind::Double: return plist_new_real(*value.toDouble());
    case Kind::String: return plist_new_string(value.toString()->toUtf8().constData());
    case Kind::Data: {
      // Held in a named variable so that the pointer and size passed on stay valid during the
      // call.
      const QByteArray bytes = *value.toData();
      return plist_new_data(bytes.constData(), static_cast<std::uint64_t>(bytes.size()));
    }
    case Kind::Array: return arrayNode(*value.arrayIf());
    case Kind::Dictionary: return dictionaryNode(*value.dictionaryIf());
  }
  return plist_new_dict();
}

std::optional<DefaultsValue> fromNode(plist_t node, int depth);

std::optional<DefaultsValue> arrayFromNode(plist_t node, int depth) {
  DefaultsArray items;
  const std::uint32_t count = plist_array_get_size(node);
  items.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // An item that cannot be represented is skipped and later ones move up: 1, a date, 2 is read
    // as 1, 2.
    if (auto item = fromNode(plist_array_get_item(node, i), depth + 1)) items.push_back(std::move(*item));
  }
  return DefaultsValue(std::move(items));
}

std::optional<DefaultsValue> dictionaryFromNode(plist_t node, int depth) {
  DefaultsDictionary entries;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(node, &iter);
  if (!iter) return DefaultsValue(std::move(entries));
  for (;;) {
    char* rawKey = nullptr;
    plist_t item = nullptr;
    plist_dict_next_item(node, iter, &rawKey, &item);
    // The key is a fresh allocation on each step, so it is owned before any of the exits below.
    MallocString key(rawKey);
    // A null item is how libplist marks the end of the dictionary.
    if (!item) break;
    if (!key) continue;
    if (auto converted = fromNode(item, depth + 1)) entries.insert_or_assign(QString::fromUtf8(key.get()), std::move(*converted));
  }
  std::free(iter);
  return DefaultsValue(std::move(entries));
}

// Nesting deeper than this is not a settings file; it stops a hostile file from exhausting the
// stack.
constexpr int kMaxDepth = 256;

std::optional<DefaultsValue> fromNode(plist_t node, int depth) {
  // The root has depth 0, so values down to depth 256 are read. A deeper one is dropped from its
  // container, while the rest of the file is still used.
  if (!node || depth > kMaxDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t flag = 0;
      plist_get_bool_val(node, &flag);
      return DefaultsValue(flag != 0);
    }
    case PLIST_UINT: {
      std::uint64_t bits = 0;
      plist_get_uint_val(node, &bits);
      // Undoes the cast made in toNode: 64 set bits come back as -1.
      return DefaultsValue(static_cast<std::int64_t>(bits));
    }
    case PLIST_REAL: {
      double real = 0;
      plist_get_real_val(node, &real);
      return DefaultsValue(real);
    }
    case PLIST_STRING: {
      // Up to a NUL, as the writer stores strings (and libplist asserts on a copy of one).
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      if (!text) return DefaultsValue(QString());
      return DefaultsValue(QString::fromUtf8(text, static_cast<qsizetype>(::strnlen(text, length))));
    }
    case PLIST_DATA: {
      char* raw = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &raw, &length);
      // Owned before the size test, so that the early return frees it too.
      MallocString bytes(raw);
      if (length > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
      return DefaultsValue(QByteArray(bytes ? bytes.get() : "", bytes ? static_cast<qsizetype>(length) : 0));
    }
    case PLIST_ARRAY: return arrayFromNode(node, depth);
    case PLIST_DICT: return dictionaryFromNode(node, depth);
    default: return std::nullopt;
  }
}

}  // namespace

QByteArray toBinary(const DefaultsValue& value) {
  Node root(toNode(value));
  char* raw = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root.get(), &raw, &length);
  // The result is copied out before libplist's buffer is freed. When encoding yields no buffer,
  // the answer is an empty array.
  QByteArray bytes(raw ? raw : "", raw ? static_cast<qsizetype>(length) : 0);
  if (raw) plist_to_bin_free(raw);
  return bytes;
}

std::optional<DefaultsValue> fromBytes(const QByteArray& bytes) {
  // The parser takes a 32-bit length, so a larger input is turned away before the cast could cut
  // it short.
  if (bytes.isEmpty() || bytes.size() > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  if (hasStringWithNul(bytes)) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_memory(bytes.constData(), static_cast<std::uint32_t>(bytes.size()), &raw);
  Node root(raw);
  if (!root) return std::nullopt;
  return fromNode(root.get(), 0);
}

}  // namespace ambio::platform::PropertyList
