// What the data writers (the export and the web page) share: each PC code
// worked out once into the bytes it stands as in the format, and a cursor
// that writes them straight into the caller's buffer. The caller sizes the
// buffer for a record's longest text, so nothing here checks room.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace plixen::coded {

// One PC code's bytes in a format. Eight bytes are kept and always copied,
// so that a copy is a single move; `size` of them count.
struct Coded {
  std::array<char, 8> bytes{};
  std::uint8_t size = 0;

  void add(char c) { bytes[size++] = c; }
  void add(std::string_view text) {
    for (const char c : text) {
      add(c);
    }
  }
};

using CodedTable = std::array<Coded, 256>;

// Up to the field's last byte that is neither a blank nor code 0: what
// follows is padding, not part of the name.
constexpr std::string_view trimmed(std::string_view field) {
  std::size_t end = field.size();
  while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) {
    --end;
  }
  return field.substr(0, end);
}

class Cursor {
 public:
  explicit Cursor(char* at) : at_(at) {}
  char* end() const { return at_; }

  [[gnu::always_inline]] void put(std::string_view text) {
    // An empty view may hold no pointer at all, which memcpy may not take.
    if (!text.empty()) {
      std::memcpy(at_, text.data(), text.size());
      at_ += text.size();
    }
  }
  void put(char c) { *at_++ = c; }
  [[gnu::noinline]] void put_number(std::int64_t value) {
    at_ = std::to_chars(at_, at_ + 24, value).ptr;
  }
  void put_glyphs(std::string_view text, const CodedTable& table) {
    for (const char c : text) {
      const Coded& coded = table[static_cast<unsigned char>(c)];
      std::memcpy(at_, coded.bytes.data(), coded.bytes.size());
      at_ += coded.size;
    }
  }

 private:
  char* at_;
};

}  // namespace plixen::coded
