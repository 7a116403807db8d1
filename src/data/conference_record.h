// One 131-byte record of the conference database, read as raw bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace plixen {

inline constexpr int conference_record_size = 131;
inline constexpr int main_config_record_size = 358;

struct ConferenceRecord {
  std::array<std::uint8_t, conference_record_size> bytes{};

  std::string_view file_name() const { return text(0, 8); }
  std::string_view long_name() const { return text(40, 32); }
  std::uint8_t conf_type() const { return bytes[74]; }
  std::int16_t handle_kind() const { return int16_at(89); }
  std::int16_t qwk_number() const { return int16_at(93); }
  std::int16_t net_flag() const { return int16_at(97); }

 private:
  std::string_view text(int offset, int width) const {
    return {reinterpret_cast<const char*>(bytes.data()) + offset, static_cast<std::size_t>(width)};
  }
  // Two's complement, low byte first, whatever the host's order.
  std::int16_t int16_at(int offset) const {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
  }
};

}  // namespace plixen
