#include "errors/fatal_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "posix/write_all.h"

namespace plixen {

namespace {

struct ErrorText {
  ErrorNumber number;
  std::string_view message;
};

// The board's own wording, kept exactly as its users have always read it.
constexpr ErrorText error_texts[] = {
    {ErrorNumber::device_timeout, "Device timeout"},
    {ErrorNumber::device_fault, "Device fault"},
    {ErrorNumber::out_of_paper, "Out of paper"},
    {ErrorNumber::file_not_found, "File not found"},
    {ErrorNumber::device_io_error, "Device I/O error"},
    {ErrorNumber::bad_record_length, "Bad record length"},
    {ErrorNumber::bad_record_number, "Bad record number"},
    {ErrorNumber::too_many_files, "Too many files"},
    {ErrorNumber::device_unavailable, "Device unavailable"},
    {ErrorNumber::permission_denied, "Permission denied"},
    {ErrorNumber::disk_not_ready, "Disk not ready"},
    {ErrorNumber::disk_media_error, "Disk-media error"},
    {ErrorNumber::advanced_feature_unavailable, "Advanced feature unavailable"},
    {ErrorNumber::path_file_access_error, "Path/File access error"},
    {ErrorNumber::path_not_found, "Path not found"},
};

FatalHandler installed_handler = nullptr;

}  // namespace

std::string_view error_message(ErrorNumber number) {
  for (const ErrorText& entry : error_texts) {
    if (entry.number == number) {
      return entry.message;
    }
  }
  // Only the numbers above are ever raised; an unknown one still gets a
  // message rather than an empty report.
  return "Unknown error";
}

std::string location_text(Location where) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(where.segment),
                static_cast<unsigned>(where.offset));
  return text;
}

void set_fatal_handler(FatalHandler handler) { installed_handler = handler; }

void raise_fatal_error(ErrorNumber number, Location where, const FailureDetail& detail) {
  if (installed_handler != nullptr) {
    installed_handler(number, where, detail);
  }
  // The program installs its report before anything can fail, and the
  // report ends the run. No handler (a unit test that did not ask for one),
  // or one that came back, is a fault of the program, not a way for it to
  // end: say what was raised, and abort.
  std::string line(error_message(number));
  line += " at ";
  line += location_text(where);
  line += '\n';
  write_all(STDERR_FILENO, line);
  std::abort();
}

}  // namespace plixen
