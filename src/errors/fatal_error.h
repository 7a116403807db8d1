// The run-time errors that end the program, their numbers and messages, and
// the one way to raise them. The report itself (what the user sees, what is
// closed) belongs to the main program, which installs it at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plixen {

enum class ErrorNumber : int {
  device_timeout = 24,
  device_fault = 25,
  out_of_paper = 27,
  file_not_found = 53,
  device_io_error = 57,
  bad_record_length = 59,
  bad_record_number = 63,
  too_many_files = 67,
  device_unavailable = 68,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  advanced_feature_unavailable = 73,
  path_file_access_error = 75,
  path_not_found = 76,
};

std::string_view error_message(ErrorNumber number);

// Where a failure happened: a stable code of the failing operation, shown
// as SSSS:OOOO. The segment names the area, the offset the operation.
struct Location {
  std::uint16_t segment;
  std::uint16_t offset;
};

namespace location {
// record files
inline constexpr Location open_database{0x0001, 0x0010};
inline constexpr Location open_main_config{0x0001, 0x0020};
inline constexpr Location database_length{0x0001, 0x0030};
inline constexpr Location read_database{0x0001, 0x0040};
inline constexpr Location read_main_config{0x0001, 0x0050};
inline constexpr Location close_files{0x0001, 0x0060};
// printer channel
inline constexpr Location printer_open{0x0002, 0x0010};
inline constexpr Location printer_write{0x0002, 0x0020};
inline constexpr Location printer_close{0x0002, 0x0030};
}  // namespace location

// The location as shown: four upper-case hex digits, a colon, four more.
std::string location_text(Location where);

// What failed, in the system's terms, for the one-line account a user gets
// on standard error when the report itself went into a file or a pipe: the
// file name or device path, and the errno the system gave (0 for none).
struct FailureDetail {
  std::string_view subject;
  int error = 0;
  // What the user can do about it, when the failure is a choice of theirs
  // (a printer that is not there names the variable that chose it); empty
  // for none.
  std::string_view hint;
};

// A failure handed back to the caller rather than raised: a close at the
// end of the run, where the ending reports it and goes on with its other
// steps. The detail's views are the failing owner's (its file name, its
// printer's path), which outlive the ending.
struct Failure {
  ErrorNumber number;
  Location where;
  FailureDetail detail;
};

using FatalHandler = void (*)(ErrorNumber, Location, const FailureDetail&);

// Installs the handler that reports and ends the program. It must not return.
void set_fatal_handler(FatalHandler handler);

// Ends the program through the installed handler. Without one (in unit
// tests) it prints the message to standard error and exits with status 2.
[[noreturn]] void raise_fatal_error(ErrorNumber number, Location where,
                                    const FailureDetail& detail = {});

}  // namespace plixen
