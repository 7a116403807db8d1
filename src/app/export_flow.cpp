#include "app/export_flow.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/ending.h"
#include "app/error_line.h"
#include "app/program.h"
#include "data/database_files.h"
#include "posix/write_all.h"
#include "ui/html_page.h"

namespace plixen {

namespace {

// Records read at once: just under 1 MiB, so that a large database costs
// one read per thousands of records and the memory stays the same for any
// size of file.
constexpr std::size_t records_per_read = (1 << 20) / conference_record_size;
// Output is handed on in pieces of this size.
constexpr std::size_t output_piece = 1 << 16;

void tell(const std::string& line) { write_all(STDERR_FILENO, line + "\n"); }

// Standard output is the data: a failure is told on standard error only,
// and whatever went out before it is not a whole document, which the
// status says. The run ends as the listing's does, through the one ending,
// which closes the files; the console was never started and is left as it
// was.
[[noreturn]] void export_failed(ErrorNumber number, Location, const FailureDetail& detail) {
  if (begin_fatal_report()) {
    tell(fatal_error_line(number, detail));
  }
  end_program(Outcome::fatal_error);
}

[[noreturn]] void missing_file(const char* name, int reason) {
  tell(missing_file_error_line(name, reason));
  end_program(Outcome::missing_file);
}

// A reader that has gone ends the program by SIGPIPE at the write itself,
// as any filter's; only a starter that ignores SIGPIPE gets here with EPIPE.
void write_out(std::string_view bytes) {
  if (const int error = write_all(STDOUT_FILENO, bytes); error != 0) {
    end_program(Outcome::output_refused, error);
  }
}

// Output gathered in one fixed buffer, written out a piece at a time;
// `record_room` is the most one record takes.
class Output {
 public:
  explicit Output(std::size_t record_room) : bytes_(output_piece + record_room) {}

  void add(std::string_view text) {
    for (const char c : text) {
      bytes_[used_++] = c;
      if (used_ == output_piece) {
        flush();
      }
    }
  }
  // Room for one record; `end` is where what was written there ends.
  char* room() { return bytes_.data() + used_; }
  void added(const char* end) {
    used_ = static_cast<std::size_t>(end - bytes_.data());
    if (used_ >= output_piece) {
      flush();
    }
  }
  void flush() {
    write_out(std::string_view(bytes_.data(), used_));
    used_ = 0;
  }

 private:
  std::vector<char> bytes_;
  std::size_t used_ = 0;
};

// What a document made of the records is: its opening and closing, which
// may depend on whether it holds any record, and each record's bytes.
// The export's formats and the web page are both written by the one run
// below, so they fail alike.
class Layout {
 public:
  virtual ~Layout() = default;
  virtual std::size_t record_room() const = 0;
  virtual std::string opening(bool empty) const = 0;
  virtual std::string closing(bool empty) const = 0;
  virtual char* write(std::int64_t number, const ConferenceRecord& record, char* out) const = 0;
};

class ExportLayout final : public Layout {
 public:
  explicit ExportLayout(ExportFormat format) : format_(format) {}
  std::size_t record_room() const override { return export_record_max_bytes; }
  std::string opening(bool empty) const override {
    return std::string(export_opening(format_, empty));
  }
  std::string closing(bool empty) const override {
    return std::string(export_closing(format_, empty));
  }
  char* write(std::int64_t number, const ConferenceRecord& record, char* out) const override {
    return write_export_record(format_, number, record, number == 1, out);
  }

 private:
  ExportFormat format_;
};

class HtmlLayout final : public Layout {
 public:
  explicit HtmlLayout(const ColourScheme& colours) : colours_(colours) {}
  std::size_t record_room() const override { return html_record_max_bytes; }
  std::string opening(bool /*empty*/) const override { return html_opening(colours_); }
  std::string closing(bool /*empty*/) const override { return std::string(html_closing()); }
  char* write(std::int64_t /*number*/, const ConferenceRecord& record, char* out) const override {
    return write_html_record(record, out);
  }

 private:
  ColourScheme colours_;
};

[[noreturn]] void write_document(const Layout& layout) {
  // The run's record files, which the ending closes. The console is never
  // started, so the terminal stays exactly as it was.
  DatabaseFiles& files = program().files;
  set_fatal_handler(export_failed);

  int reason = 0;
  if (!file_exists(database_name, &reason)) {
    missing_file(database_name, reason);
  }
  const std::int64_t whole_records = files.open_database();
  if (!file_exists(main_config_name, &reason)) {
    missing_file(main_config_name, reason);  // the ending closes database.cfg
  }
  files.open_main_config();

  std::vector<std::uint8_t> block(records_per_read * conference_record_size);
  Output out(layout.record_room());
  out.add(layout.opening(whole_records == 0));
  ConferenceRecord record;
  // A partial record at the end of the file is not a conference: only the
  // whole records are written, as the listing shows them.
  for (std::int64_t first = 1; first <= whole_records;) {
    const std::int64_t count = std::min<std::int64_t>(records_per_read, whole_records - first + 1);
    const std::size_t size = static_cast<std::size_t>(count) * conference_record_size;
    files.read_records(first, std::span(block.data(), size));
    for (std::int64_t i = 0; i < count; ++i) {
      std::memcpy(record.bytes.data(), block.data() + i * conference_record_size,
                  conference_record_size);
      out.added(layout.write(first + i, record, out.room()));
    }
    first += count;
  }
  out.add(layout.closing(whole_records == 0));
  out.flush();
  end_program(Outcome::normal);
}

}  // namespace

void run_export(ExportFormat format) { write_document(ExportLayout(format)); }

void run_html_page(const ColourScheme& colours) { write_document(HtmlLayout(colours)); }

}  // namespace plixen
