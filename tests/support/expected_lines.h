// The lines a listing should show, worked out independently of the program
// from the conference values, for comparing transcripts byte for byte.
#pragma once

#include <string>
#include <vector>

#include "support/board.h"

namespace plixen::test {

inline const std::string header =
    "Long Name                        QWK  Typ File     Handle?    Net Val";
inline const std::string crlf = "\r\n";
inline const std::string top_prompt = "Top Of List: Any key to continue ";
inline const std::string page_prompt = "Any key to continue or PgUp ";
inline const std::string end_prompt = "End of file: (Esc) to quit or PgUp ";
// The sign-off banners name versions of their own, whatever the release.
inline const std::string banner_a =
    "PLIXEN v5.52a\r\nConference lister for the board's operator\r\n";
inline const std::string banner_b = banner_a;
inline const std::string banner_c = "PLIXEN v5.60a\r\nThank you for keeping the board running\r\n";

// A screen row as read back: `text` and blanks to the row's end.
std::string padded(std::string text, std::size_t width = 80);

// The row's characters, without the line end.
std::string expected_row(const Conference& conference);
// Header, empty line, rows first..last (1-based, inclusive) with CR LF ends.
std::string expected_page(const std::vector<Conference>& all, int first, int last);
// The redirected transcript of answering every prompt with Enter until the
// end prompt, then Esc.
std::string expected_enter_through(const std::vector<Conference>& all);
// A fatal error's report as a redirected run writes it: "Out of paper",
// "0002:0020" give "\r\nOut of paper in module PLIXEN   at address 0002:0020\r\n".
std::string fatal_report(const std::string& message, const std::string& address);

}  // namespace plixen::test
