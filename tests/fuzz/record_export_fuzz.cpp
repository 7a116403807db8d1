// The data options' layout, fed any bytes as database.cfg records: every
// record's JSON line must parse (nlohmann::json, a strict parser that also
// refuses text that is not UTF-8) into the nine members in their order, and
// its CSV line must split (by the RFC 4180 reader below) into the nine
// fields, each value as worked out here from the record's raw bytes, the
// names through the code page table kept beside this file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/conference_record.h"
#include "fuzz_check.h"
#include "ui/record_export.h"

namespace {

using plixen::fuzz::fail;
using plixen::fuzz::hex;

// Each code's UTF-8 bytes, the fourth column of the table; the table is
// found as the screen writer's target finds it.
std::array<std::string, 256> load_glyphs() {
  const char* named = std::getenv("PLIXEN_FUZZ_CP437_TABLE");
  const char* path = named != nullptr && *named != '\0' ? named : "tests/fuzz/cp437.tsv";
  std::ifstream table(path);
  if (!table) fail("cannot read %s (set PLIXEN_FUZZ_CP437_TABLE)", path);
  std::array<std::string, 256> glyphs;
  std::string line;
  std::getline(table, line);
  int rows = 0;
  while (std::getline(table, line)) {
    std::vector<std::string> columns;
    std::istringstream split(line);
    for (std::string column; std::getline(split, column, '\t');) columns.push_back(column);
    if (columns.size() < 4) fail("bad table line: %s", line.c_str());
    std::istringstream bytes(columns[3]);
    std::string glyph;
    for (std::string byte; bytes >> byte;) glyph += static_cast<char>(std::stoi(byte, nullptr, 16));
    glyphs.at(static_cast<std::size_t>(std::stoi(columns[0]))) = glyph;
    ++rows;
  }
  if (rows != 256) fail("the table has %d codes", rows);
  return glyphs;
}

const std::array<std::string, 256> glyphs = load_glyphs();

int int16_at(const std::uint8_t* r, std::size_t at) {
  const int value = r[at] | (r[at + 1] << 8);
  return value >= 0x8000 ? value - 0x10000 : value;
}

// A name as exported: code 0 left out, then trailing blanks, each byte its
// table glyph.
std::string name_at(const std::uint8_t* r, std::size_t at, std::size_t width) {
  std::string kept;
  for (std::size_t i = 0; i < width; ++i) {
    if (r[at + i] != 0) kept += static_cast<char>(r[at + i]);
  }
  kept.erase(kept.find_last_not_of(' ') + 1);
  std::string text;
  for (const char c : kept) text += glyphs[static_cast<unsigned char>(c)];
  return text;
}

struct Expected {
  long record;
  std::string long_name, type, file_name;
  const char* handle;  // null for an unknown kind
  int qwk_number, handle_kind, net_flag;
};

Expected expected(long number, const std::uint8_t* r) {
  const int kind = int16_at(r, 89);
  static const char* const handles[] = {"Handle", "Real Name", "Anonimous"};
  return {number,
          name_at(r, 40, 32),
          name_at(r, 74, 1),
          name_at(r, 0, 8),
          kind >= 0 && kind <= 2 ? handles[kind] : nullptr,
          int16_at(r, 93),
          kind,
          int16_at(r, 97)};
}

// One CSV line (its CR LF included) split into fields, by RFC 4180: a
// quoted field may hold commas, doubled quotes and line breaks.
bool split_csv(std::string_view line, std::vector<std::string>& fields) {
  if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") return false;
  line.remove_suffix(2);
  std::size_t at = 0;
  for (;;) {
    std::string field;
    if (at < line.size() && line[at] == '"') {
      for (++at;; ++at) {
        if (at >= line.size()) return false;
        if (line[at] == '"') {
          if (at + 1 < line.size() && line[at + 1] == '"') {
            field += '"';
            ++at;
          } else {
            ++at;
            break;
          }
        } else {
          field += line[at];
        }
      }
    } else {
      while (at < line.size() && line[at] != ',') {
        if (line[at] == '"' || line[at] == '\r' || line[at] == '\n') return false;  // unquoted
        field += line[at++];
      }
    }
    fields.push_back(field);
    if (at == line.size()) return true;
    if (line[at] != ',') return false;
    ++at;
  }
}

void check_json(const Expected& want, std::string_view line, const std::string& raw) {
  nlohmann::ordered_json got;
  try {
    got = nlohmann::ordered_json::parse(line);
  } catch (const nlohmann::json::exception& error) {
    fail("record %ld: JSON %s does not parse: %s (record %s)", want.record,
         std::string(line).c_str(), error.what(), hex(raw).c_str());
  }
  static const char* const members[] = {"record",      "long_name", "qwk_number",
                                        "type",        "file_name", "handle",
                                        "handle_kind", "req_val",   "net_flag"};
  std::size_t i = 0;
  for (const auto& [key, value] : got.items()) {
    if (i >= 9 || key != members[i])
      fail("record %ld: member %zu is %s", want.record, i, key.c_str());
    ++i;
  }
  const nlohmann::ordered_json handle =
      want.handle != nullptr ? nlohmann::ordered_json(want.handle) : nlohmann::ordered_json();
  if (i != 9 || got["record"] != want.record || got["long_name"] != want.long_name ||
      got["qwk_number"] != want.qwk_number || got["type"] != want.type ||
      got["file_name"] != want.file_name || got["handle"] != handle ||
      got["handle_kind"] != want.handle_kind || got["req_val"] != (want.net_flag != 0) ||
      !got["req_val"].is_boolean() || got["net_flag"] != want.net_flag) {
    fail("record %ld: JSON %s is not what record %s holds", want.record, std::string(line).c_str(),
         hex(raw).c_str());
  }
}

void check_csv(const Expected& want, std::string_view line, const std::string& raw) {
  std::vector<std::string> fields;
  const std::vector<std::string> wanted = {std::to_string(want.record),
                                           want.long_name,
                                           std::to_string(want.qwk_number),
                                           want.type,
                                           want.file_name,
                                           want.handle != nullptr ? want.handle : "",
                                           std::to_string(want.handle_kind),
                                           want.net_flag != 0 ? "true" : "false",
                                           std::to_string(want.net_flag)};
  if (!split_csv(line, fields) || fields != wanted) {
    fail("record %ld: CSV %s is not what record %s holds", want.record, hex(line).c_str(),
         hex(raw).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Records from the input, the last one filled up with zeros; at most a
  // few hundred, which is plenty for the layout.
  const std::size_t records = std::min<std::size_t>((size + 130) / 131, 300);
  std::vector<char> out(plixen::export_record_max_bytes);
  for (std::size_t n = 0; n < records; ++n) {
    plixen::ConferenceRecord record;
    const std::size_t at = n * 131;
    std::memcpy(record.bytes.data(), data + at, std::min<std::size_t>(131, size - at));
    const std::string raw(reinterpret_cast<const char*>(record.bytes.data()), 131);
    const Expected want = expected(static_cast<long>(n + 1), record.bytes.data());
    // The JSON line of a record after the first starts with ",\n", the end
    // of the line before it.
    const bool first = n == 0;
    char* end = plixen::write_export_record(
        plixen::ExportFormat::json, static_cast<std::int64_t>(n + 1), record, first, out.data());
    std::string_view json(out.data(), static_cast<std::size_t>(end - out.data()));
    if (!first) {
      if (json.substr(0, 2) != ",\n") fail("record %zu: JSON does not start with \",\\n\"", n + 1);
      json.remove_prefix(2);
    }
    if (json.find('\n') != std::string_view::npos) fail("record %zu: JSON spans lines", n + 1);
    check_json(want, json, raw);
    end = plixen::write_export_record(plixen::ExportFormat::csv, static_cast<std::int64_t>(n + 1),
                                      record, first, out.data());
    check_csv(want, std::string_view(out.data(), static_cast<std::size_t>(end - out.data())), raw);
  }
  return 0;
}
