// The list as data (--json, --csv) or as a web page (--html): the record
// files opened as for the listing, every whole record written to standard
// output, nothing else.
#pragma once

#include "ui/colour_scheme.h"
#include "ui/record_export.h"

namespace plixen {

// Ends the program: 0 once the whole document is written, 1 for a missing
// file, 2 for any other failure.
[[noreturn]] void run_export(ExportFormat format);
// The same for the page, its colours those of `colours`.
[[noreturn]] void run_html_page(const ColourScheme& colours);

}  // namespace plixen
