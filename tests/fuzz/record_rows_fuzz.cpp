// Record reading and row formatting, fed any bytes as database.cfg. The
// database files must count the file's whole records (a partial record at
// the end is no conference) and read each back as the file's bytes, alone
// and a page at a time, as the listing reads them; every
// record, the partial one too, must read back through the record file with
// zeros past the file's end, and its row must be laid out exactly as the
// column templates say: six pieces in their colours, 69 columns, or 71 or 72
// when the QWK number does not fit its four positions, and blanks under
// "Handle?" for a kind the board does not know. The expected row is worked
// out here from the record's raw bytes, field by field.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/conference_record.h"
#include "data/database_files.h"
#include "data/record_file.h"
#include "errors/fatal_error.h"
#include "fuzz_check.h"
#include "ui/colour_scheme.h"
#include "ui/listing_lines.h"

namespace {

using plixen::fuzz::fail;
using plixen::fuzz::hex;

constexpr std::size_t record_size = 131;

// Where a record's fields lie, and how its integers are stored: two's
// complement, low byte first.
constexpr std::size_t file_name_at = 0;
constexpr std::size_t long_name_at = 40;
constexpr std::size_t conf_type_at = 74;
constexpr std::size_t handle_kind_at = 89;
constexpr std::size_t qwk_number_at = 93;
constexpr std::size_t net_flag_at = 97;

int int16_at(const std::uint8_t* record, std::size_t at) {
  const int value = record[at] | (record[at + 1] << 8);
  return value >= 0x8000 ? value - 0x10000 : value;
}

std::string_view bytes_at(const std::uint8_t* record, std::size_t at, std::size_t width) {
  return {reinterpret_cast<const char*>(record + at), width};
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

struct Piece {
  int colour;
  std::string bytes;
};

class Collector : public plixen::LineOutput {
 public:
  void piece(int colour, std::string_view bytes) override {
    if (ended_) fail("a piece after the line end");
    pieces.push_back({colour, std::string(bytes)});
  }
  void end_line() override {
    if (ended_) fail("the line ended twice");
    ended_ = true;
  }
  bool ended() const { return ended_; }

  std::vector<Piece> pieces;

 private:
  bool ended_ = false;
};

struct Scheme {
  const char* name;
  const plixen::ColourScheme& colours;
  std::array<int, 6> piece_colours;  // name, QWK, type, file, handle, net
};

const Scheme schemes[] = {
    {"colour", plixen::colour_mode_scheme, {7, 10, 14, 13, 11, 12}},
    {"monochrome", plixen::mono_mode_scheme, {7, 7, 7, 7, 7, 7}},
};

void check_row(const std::uint8_t* record, const Collector& row, const Scheme& scheme,
               std::int64_t n) {
  const auto where = [&] { return std::string(scheme.name) + " row " + std::to_string(n); };
  if (!row.ended()) fail("%s: no line end", where().c_str());
  if (row.pieces.size() != 6) fail("%s: %zu pieces", where().c_str(), row.pieces.size());

  // The QWK number right-aligned in four positions, or a percent sign and
  // the whole number when it needs more; then a blank.
  const std::string number = std::to_string(int16_at(record, qwk_number_at));
  const std::string qwk =
      (number.size() <= 4 ? std::string(4 - number.size(), ' ') + number : "%" + number) + ' ';

  const char type = static_cast<char>(record[conf_type_at]);
  std::array<std::string, 6> expected = {
      std::string(bytes_at(record, long_name_at, 32)),
      qwk,
      std::string("  ") + type + ' ',
      ' ' + std::string(bytes_at(record, file_name_at, 8)) + ' ',
      "",  // the handle text, below
      int16_at(record, net_flag_at) != 0 ? "Req Val" : "       ",
  };

  // The handle text names how the conference's authors are called; a kind
  // the board does not know shows blanks, whatever rows came before.
  static constexpr std::string_view handle_texts[] = {"Handle", "Real Name", "Anonimous"};
  const int kind = int16_at(record, handle_kind_at);
  expected[4] =
      kind >= 0 && kind <= 2 ? padded(handle_texts[kind], 10) + ' ' : std::string(11, ' ');

  std::size_t width = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    const Piece& piece = row.pieces[i];
    if (piece.bytes != expected[i]) {
      fail("%s: piece %zu is [%s], expected [%s]", where().c_str(), i + 1, hex(piece.bytes).c_str(),
           hex(expected[i]).c_str());
    }
    if (piece.colour != scheme.piece_colours[i]) {
      fail("%s: piece %zu in colour %d, expected %d", where().c_str(), i + 1, piece.colour,
           scheme.piece_colours[i]);
    }
    width += piece.bytes.size();
  }
  const std::size_t expected_width = number.size() <= 4 ? 69 : number.size() == 5 ? 71 : 72;
  if (width != expected_width) {
    fail("%s: %zu columns for QWK number %s, expected %zu", where().c_str(), width, number.c_str(),
         expected_width);
  }
}

[[noreturn]] void on_fatal(plixen::ErrorNumber number, plixen::Location where,
                           const plixen::FailureDetail&) {
  fail("fatal error %d (%s) at %s", static_cast<int>(number),
       std::string(plixen::error_message(number)).c_str(), plixen::location_text(where).c_str());
}

// A folder of this run's own for the database file, removed at exit.
// The database files open their files by name in the current folder, so
// they are read from inside this one.
std::string folder;
std::string database_path;
std::string main_config_path;

void remove_folder() {
  ::unlink(database_path.c_str());
  ::unlink(main_config_path.c_str());
  ::rmdir(folder.c_str());
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot write %s: %s", path.c_str(), std::strerror(errno));
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write %s: %s", path.c_str(), std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/plixen-record-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    fail("mkdtemp %s: %s", pattern.c_str(), std::strerror(errno));
  }
  folder = pattern;
  database_path = folder + "/" + plixen::database_name;
  main_config_path = folder + "/" + plixen::main_config_name;
  std::atexit(remove_folder);
  // Its content changes nothing; a short one reads as zeros.
  static constexpr std::uint8_t main_config[] = {'m', 'a', 'i', 'n'};
  write_file(main_config_path, main_config, sizeof main_config);
  plixen::set_fatal_handler(on_fatal);
  return 0;
}

// What the listing reads: the whole records counted, each read back as the
// file's bytes and written as its row, alone and in pages.
void check_database_files(const std::uint8_t* data, std::size_t size) {
  // libFuzzer's own paths are relative to where it started.
  const int started_in = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (started_in < 0 || ::chdir(folder.c_str()) != 0) {
    fail("cannot enter %s: %s", folder.c_str(), std::strerror(errno));
  }
  plixen::DatabaseFiles files;
  const std::int64_t whole = files.open_database();
  if (whole != static_cast<std::int64_t>(size / record_size)) {
    fail("%lld records counted in %zu bytes", static_cast<long long>(whole), size);
  }
  files.open_main_config();
  plixen::HandleText handle;
  for (std::int64_t n = 1; n <= whole; ++n) {
    plixen::ConferenceRecord record;
    record.bytes.fill(0x5A);
    files.read_record(n, record);
    const std::uint8_t* raw = data + static_cast<std::size_t>(n - 1) * record_size;
    if (std::memcmp(raw, record.bytes.data(), record_size) != 0) {
      fail("database record %lld reads differently from the file's bytes",
           static_cast<long long>(n));
    }
    Collector row;
    plixen::write_row(record, schemes[0].colours, handle, row);
    check_row(raw, row, schemes[0], n);
  }
  // As the listing reads them: a page at a time, its records read together
  // as it begins, then one by one, and the record after the page too, which
  // is not in it. The page's length comes from the file's.
  const std::int64_t per_page = 1 + static_cast<std::int64_t>(size % plixen::page_read_records);
  for (std::int64_t first = 1; first <= whole; first += per_page) {
    files.begin_page(first, std::min(per_page, whole - first + 1));
    for (std::int64_t n = first; n <= std::min(first + per_page, whole); ++n) {
      plixen::ConferenceRecord record;
      record.bytes.fill(0x5A);
      files.read_record(n, record);
      if (std::memcmp(data + static_cast<std::size_t>(n - 1) * record_size, record.bytes.data(),
                      record_size) != 0) {
        fail(
            "database record %lld, read with a page of %lld from %lld, reads differently from "
            "the file's bytes",
            static_cast<long long>(n), static_cast<long long>(per_page),
            static_cast<long long>(first));
      }
    }
  }
  if (files.close_all_files()) fail("the record files refused their close");
  if (::fchdir(started_in) != 0) fail("cannot go back: %s", std::strerror(errno));
  ::close(started_in);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_file(database_path, data, size);
  check_database_files(data, size);
  plixen::RecordFile file = plixen::open_record_file(database_path, static_cast<int>(record_size),
                                                     plixen::location::open_database);
  const std::int64_t length = plixen::file_length(file, plixen::location::database_length);
  if (length != static_cast<std::int64_t>(size)) {
    fail("length %lld of %zu bytes", static_cast<long long>(length), size);
  }

  // The row's handle text is carried from row to row through a run.
  plixen::HandleText handles[std::size(schemes)];
  // Every record, the partial one at the end, and one wholly past the end,
  // which reads as zeros.
  const std::int64_t records = static_cast<std::int64_t>((size + record_size - 1) / record_size);
  for (std::int64_t n = 1; n <= records + 1; ++n) {
    plixen::ConferenceRecord record;
    record.bytes.fill(0xA5);  // nothing of what was there before may survive
    plixen::read_file_record(file, n, record.bytes, plixen::location::read_database);

    std::array<std::uint8_t, record_size> raw{};
    const std::size_t from = static_cast<std::size_t>(n - 1) * record_size;
    if (from < size) std::memcpy(raw.data(), data + from, std::min(record_size, size - from));
    if (std::memcmp(raw.data(), record.bytes.data(), record_size) != 0) {
      fail("record %lld reads differently from the file's bytes", static_cast<long long>(n));
    }

    for (std::size_t s = 0; s < std::size(schemes); ++s) {
      Collector row;
      plixen::write_row(record, schemes[s].colours, handles[s], row);
      check_row(raw.data(), row, schemes[s], n);
    }
  }
  // Pages of the screen's twenty and the printer's fifty records, each in
  // one read: the file's bytes, then zeros past its end.
  for (const std::size_t page : {std::size_t{20}, std::size_t{50}}) {
    for (std::int64_t first = 1; first <= records + 1; first += static_cast<std::int64_t>(page)) {
      std::array<std::uint8_t, 50 * record_size> bytes;
      bytes.fill(0xA5);
      const std::span<std::uint8_t> pages(bytes.data(), page * record_size);
      if (!plixen::read_file_records(file, first, pages)) {
        fail("page from record %lld refused", static_cast<long long>(first));
      }
      std::array<std::uint8_t, 50 * record_size> raw{};
      const std::size_t from = static_cast<std::size_t>(first - 1) * record_size;
      if (from < size) std::memcpy(raw.data(), data + from, std::min(pages.size(), size - from));
      if (std::memcmp(raw.data(), pages.data(), pages.size()) != 0) {
        fail("page from record %lld reads differently from the file's bytes",
             static_cast<long long>(first));
      }
    }
  }
  if (file.close(plixen::location::close_files)) {
    fail("a close of a file in memory refused");
  }
  return 0;
}
