#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/ending.h"
#include "app/error_line.h"
#include "app/export_flow.h"
#include "app/main_flow.h"
#include "posix/write_all.h"
#include "ui/colour_scheme.h"

namespace {

// The usage or the version text; one that cannot be written is a refused
// output, said on standard error as for the listing.
[[noreturn]] void write_text(std::string_view text) {
  if (const int error = plixen::write_all(STDOUT_FILENO, text); error != 0) {
    plixen::end_program(plixen::Outcome::output_refused, error);
  }
  plixen::end_program(plixen::Outcome::normal);
}

// Any of descriptors 0, 1 and 2 that the program was started without is
// opened on /dev/null, before anything else is opened: otherwise the first
// file opened would take that number, and the listing would be written into
// database.cfg, or database.cfg read as keys. Closed standard input then
// reads as empty, closed standard output or error takes and drops
// everything. False when /dev/null itself cannot be opened.
bool open_missing_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // Left without close-on-exec: these are standard streams, for anything
    // started from here too. The lowest free number is fd itself, since
    // those below it are open by now.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
      return false;
    }
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return true;
}

// For the usage, the version and the list as data the output is the
// whole point: a standard output the program was started without fails
// them, before anything is read, where the screen listing takes it as
// /dev/null. (It is open on /dev/null by now, so no write would tell.)
void require_standard_output(bool closed_at_start) {
  if (closed_at_start) {
    plixen::write_all(STDERR_FILENO, plixen::closed_output_error_line() + "\n");
    plixen::end_program(plixen::Outcome::fatal_error);
  }
}

// -C: each directory is entered in turn, before anything is opened, drawn
// or printed, so the two files, a printer path and a print command are all
// taken from the last one. One that cannot be entered is told in the words
// of a missing file, and with the same status; the terminal is not touched.
void enter_directories(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    if (::chdir(directory.c_str()) != 0) {
      const int reason = errno;
      plixen::write_all(STDERR_FILENO, plixen::missing_file_error_line(directory, reason) + "\n");
      plixen::end_program(plixen::Outcome::missing_file);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool stdout_closed = ::fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF;
  if (!open_missing_standard_descriptors()) {
    // Nothing may be opened while a standard number is free; standard
    // error, if it is there, says why.
    const std::string message =
        std::string("plixen: cannot open /dev/null: ") + std::strerror(errno) + "\n";
    plixen::write_all(STDERR_FILENO, message);
    plixen::end_program(plixen::Outcome::fatal_error);
  }
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const plixen::Options options = plixen::parse_command_line(arguments, std::getenv("NO_COLOR"));
  // The usage, the version and a refusal need no directory of -C, which
  // need not even exist for them.
  switch (options.request) {
    case plixen::Request::help:
      require_standard_output(stdout_closed);
      write_text(plixen::usage_text);
    case plixen::Request::version:
      require_standard_output(stdout_closed);
      write_text(plixen::version_text);
    case plixen::Request::refuse:
      plixen::write_all(STDERR_FILENO, options.complaint.empty()
                                           ? plixen::refusal_text(options.refused)
                                           : plixen::complaint_text(options.complaint));
      plixen::end_program(plixen::Outcome::refused_arguments);
    case plixen::Request::json:
    case plixen::Request::csv:
    case plixen::Request::html: require_standard_output(stdout_closed); break;
    case plixen::Request::list: break;
  }
  enter_directories(options.directories);
  if (options.request == plixen::Request::json) {
    plixen::run_export(plixen::ExportFormat::json);
  }
  if (options.request == plixen::Request::csv) {
    plixen::run_export(plixen::ExportFormat::csv);
  }
  if (options.request == plixen::Request::html) {
    plixen::run_html_page(options.mono_mode ? plixen::mono_mode_scheme
                                            : plixen::colour_mode_scheme);
  }
  plixen::run_listing(options);
}
