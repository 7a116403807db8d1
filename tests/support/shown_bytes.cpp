/*
 * Turns bytes into text that stays legible in test output; the Key overload builds the key's one
 * or two bytes and hands them to the byte overload.
 */
#include "support/shown_bytes.h"

namespace plixen::test {

std::string shown(std::string_view bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (const char c : bytes) {
    // Unsigned, so that b >> 4 stays within 0 to 15: a signed 0x9b would index hex with a negative
    // number.
    const auto b = static_cast<unsigned char>(c);
    if (b > 32 && b < 127) {
      s += c;
    } else {
      s += '<';
      s += hex[b >> 4];
      s += hex[b & 15];
      s += '>';
    }
  }
  return s;
}

std::string shown(Key key) {
  if (!key) return "";
  std::string text;
  if (key.is_extended()) text += '\0';
  text += static_cast<char>(key.code());
  return shown(text);
}

}  // namespace plixen::test
