#pragma once
// A ring of variable-length messages between exactly one writing and one reading thread, for
// the render thread's traffic with a plug-in's worker and editor. Writing and reading take no
// lock and allocate nothing; the storage is made once, by the constructor. A message that does
// not fit is refused whole, never split.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace ambio::platform::lv2 {

class MessageRing {
 public:
  // capacity: bytes, a power of two.
  explicit MessageRing(std::size_t capacity) : capacity_(capacity), bytes_(std::make_unique<std::uint8_t[]>(capacity)) {}
  MessageRing(const MessageRing&) = delete;
  MessageRing& operator=(const MessageRing&) = delete;

  // The writer: one message of a 32-bit tag and size bytes. False when it does not fit.
  bool write(std::uint32_t tag, std::uint32_t size, const void* data) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t needed = sizeof(Header) + size;
    if (capacity_ - (head - tail) < needed) return false;
    const Header header{tag, size};
    copyIn(head, &header, sizeof header);
    copyIn(head + sizeof header, data, size);
    head_.store(head + needed, std::memory_order_release);
    return true;
  }

  // The reader: the next message into out (room bytes). False when there is none; a message
  // larger than room is skipped and reported with its size and no bytes.
  bool read(std::uint32_t& tag, std::uint32_t& size, void* out, std::size_t room) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    if (head == tail) return false;
    Header header{};
    copyOut(tail, &header, sizeof header);
    tag = header.tag;
    size = header.size;
    if (header.size <= room) copyOut(tail + sizeof header, out, header.size);
    else size = 0;
    tail_.store(tail + sizeof header + header.size, std::memory_order_release);
    return true;
  }

  bool empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }
  std::size_t capacity() const { return capacity_; }

 private:
  struct Header {
    std::uint32_t tag;
    std::uint32_t size;
  };

  void copyIn(std::size_t at, const void* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t offset = at & (capacity_ - 1);
    const std::size_t first = size < capacity_ - offset ? size : capacity_ - offset;
    std::memcpy(bytes_.get() + offset, data, first);
    std::memcpy(bytes_.get(), static_cast<const std::uint8_t*>(data) + first, size - first);
  }
  void copyOut(std::size_t at, void* out, std::size_t size) const {
    if (size == 0) return;
    const std::size_t offset = at & (capacity_ - 1);
    const std::size_t first = size < capacity_ - offset ? size : capacity_ - offset;
    std::memcpy(out, bytes_.get() + offset, first);
    std::memcpy(static_cast<std::uint8_t*>(out) + first, bytes_.get(), size - first);
  }

  const std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::atomic<std::size_t> head_{0};  // bytes ever written
  std::atomic<std::size_t> tail_{0};  // bytes ever read
};

}  // namespace ambio::platform::lv2
