#include "printer/printer_sink.h"

namespace plixen {

Failure printer_failure(ErrorNumber number, Location where, const std::string& printer, int error) {
  // A printer that cannot be opened is most often the wrong one: the user
  // learns what chooses it. Once it took bytes, the choice was right.
  const bool at_open = where.segment == location::printer_open.segment &&
                       where.offset == location::printer_open.offset;
  return {number, where, {printer, error, at_open ? "PLIXEN_PRINTER chooses the printer" : ""}};
}

void raise_printer_failure(ErrorNumber number, Location where, const std::string& printer,
                           int error) {
  const Failure failure = printer_failure(number, where, printer, error);
  raise_fatal_error(failure.number, failure.where, failure.detail);
}

}  // namespace plixen
