/*
 * Checks the text and colours of the conference listing: the two header lines, the rows made from
 * conference records, and the field templates. RecordingOutput stands in for a destination and
 * collects pieces until end_line closes the line, so a test can look at the joined text or at each
 * piece with its colour. An ordinary row is 69 columns wide, and most checks pick out columns by
 * their fixed places in it.
 */
#include "ui/listing_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board.h"

namespace plixen {
namespace {

struct Piece {
  // The value -1 leaves the colour in force unchanged, as the header lines do.
  int colour;
  std::string bytes;
  bool operator==(const Piece&) const = default;
};

// Keeps what a destination would be given, line by line.
class RecordingOutput : public LineOutput {
 public:
  void piece(int colour, std::string_view bytes) override {
    // The view is copied, because the bytes it points to need not outlive the call.
    current_.push_back({colour, std::string(bytes)});
  }
  void end_line() override {
    // A call with no piece before it records an empty line, which is how the second header line
    // appears.
    lines.push_back(current_);
    current_.clear();
  }
  std::string text(std::size_t line) const {
    std::string all;
    for (const Piece& p : lines.at(line)) {
      all += p.bytes;
    }
    return all;
  }
  std::vector<std::vector<Piece>> lines;

 private:
  std::vector<Piece> current_;
};

using test::Conference;
using test::conference_record;

// The caller passes the HandleText in, so that several rows can share one, as the rows of a
// listing do.
std::string row_text(const Conference& f, HandleText& handle) {
  RecordingOutput out;
  write_row(conference_record(f), colour_mode_scheme, handle, out);
  EXPECT_EQ(out.lines.size(), 1U);
  return out.text(0);
}

std::string row_text(const Conference& f) {
  HandleText handle;
  return row_text(f, handle);
}

// Columns counted from 1, as on the screen.
std::string columns(const std::string& line, std::size_t first, std::size_t last) {
  // Both ends are included: columns 34 to 36 become substr(33, 3).
  return line.substr(first - 1, last - first + 1);
}

TEST(ListingLinesTest, HeaderLinesAreTheTitlesAndAnEmptyLineInTheColourInForce) {
  RecordingOutput out;
  write_header_lines(out);
  ASSERT_EQ(out.lines.size(), 2U);
  EXPECT_EQ(out.lines[0], (std::vector<Piece>{{-1, std::string(header_line)}}));
  EXPECT_TRUE(out.lines[1].empty());

  const std::string header(header_line);
  EXPECT_EQ(header.size(), 69U);
  EXPECT_EQ(columns(header, 1, 9), "Long Name");
  EXPECT_EQ(columns(header, 34, 36), "QWK");
  EXPECT_EQ(columns(header, 39, 41), "Typ");
  EXPECT_EQ(columns(header, 43, 46), "File");
  EXPECT_EQ(columns(header, 52, 58), "Handle?");
  EXPECT_EQ(columns(header, 63, 69), "Net Val");
}

TEST(ListingLinesTest, AnOrdinaryRowPutsEachValueUnderItsTitle) {
  const std::string row = row_text({"General Chat", 123, 'P', "GENERAL", 1, 1});
  EXPECT_EQ(row, "General Chat                     123   P  GENERAL  Real Name  Req Val");
  EXPECT_EQ(row.size(), 69U);
  EXPECT_EQ(columns(row, 1, 12), "General Chat");
  EXPECT_EQ(columns(row, 34, 36), "123");
  EXPECT_EQ(columns(row, 40, 40), "P");
  EXPECT_EQ(columns(row, 43, 49), "GENERAL");
  EXPECT_EQ(columns(row, 52, 60), "Real Name");
  EXPECT_EQ(columns(row, 63, 69), "Req Val");
}

TEST(ListingLinesTest, QwkNumbersRightAlignedOrOverflowingWithAPercentSign) {
  struct Case {
    std::int16_t qwk;
    std::string field;  // columns 33 on, up to the blank after the number
  };
  const Case cases[] = {
      {0, "   0"},       {9999, "9999"},    {-999, "-999"},    {-1, "  -1"},
      {10000, "%10000"}, {32767, "%32767"}, {-1000, "%-1000"}, {-32768, "%-32768"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qwk);
    const std::string row = row_text({"Name", c.qwk, 'P', "FILE", 0, 1});
    // The number's field is four columns wide. "%10000" takes six, so grown is 2 and the row has
    // 71 columns; "%-32768" takes seven and gives 72.
    const std::size_t grown = c.field.size() - 4;
    EXPECT_EQ(row.size(), 69 + grown);
    EXPECT_EQ(row.substr(32, c.field.size() + 1), c.field + " ");
    // Every later piece moves right by the columns the number took.
    EXPECT_EQ(columns(row, 40 + grown, 40 + grown), "P");
    EXPECT_EQ(columns(row, 63 + grown, 69 + grown), "Req Val");
  }
}

TEST(ListingLinesTest, AnyNonZeroNetFlagAsksForValidation) {
  // 256 has a low byte of zero and -32768 has only its top bit set, so a test of one byte, or for
  // values above zero, would miss one of them.
  for (const std::int16_t flag : {1, -1, 256, -32768}) {
    EXPECT_EQ(columns(row_text({.net_flag = flag}), 63, 69), "Req Val") << flag;
  }
  const std::string row = row_text({.net_flag = 0});
  EXPECT_EQ(row.size(), 69U);
  // Column 62 is the blank that ends the handle piece; the other seven are the blanks that take
  // the place of "Req Val", so the row keeps its width.
  EXPECT_EQ(columns(row, 62, 69), std::string(8, ' '));
}

TEST(ListingLinesTest, HandleTextForTheThreeKindsAndBlanksForAnyOther) {
  struct Step {
    std::int16_t kind;
    std::string shown;  // columns 52 to 62
  };
  // One run: an unknown kind shows blanks, never the text of the row before.
  const Step steps[] = {
      {3, "           "}, {0, "Handle     "}, {1, "Real Name  "},  {2, "Anonimous  "},
      {7, "           "}, {2, "Anonimous  "}, {-1, "           "}, {1, "Real Name  "},
  };
  // Shared by all the steps on purpose. With a new one for each row, text left over from the row
  // before, such as kind 2 followed by 7, could not show up.
  HandleText handle;
  for (const Step& s : steps) {
    const std::string row = row_text({.handle_kind = s.kind}, handle);
    EXPECT_EQ(row.size(), 69U);
    EXPECT_EQ(columns(row, 52, 62), s.shown) << s.kind;
  }
}

TEST(ListingLinesTest, RecordBytesAreWrittenWholeAndUnchanged) {
  // A full name runs straight into a four-digit number.
  EXPECT_EQ(row_text({std::string(32, 'N'), 1234}).substr(0, 37), std::string(32, 'N') + "1234 ");

  // Trailing blanks, code 0 and a carriage return are all kept as they are.
  const std::string name =
      std::string("Odd\0Name\r", 9) + std::string(20, ' ') + std::string(3, '\0');
  // The length is given because a plain literal would end at its first zero byte. These eight
  // bytes fill the file field exactly, as the 9 + 20 + 3 bytes of the name fill its 32.
  const std::string file("A\0B  \0\0 ", 8);
  const std::string row = row_text({name, 5, '\0', file, 0, 0});
  EXPECT_EQ(row.size(), 69U);
  EXPECT_EQ(row.substr(0, 32), name);
  // The type piece is two blanks, the type byte and a blank, so a zero byte lands in column 40.
  EXPECT_EQ(columns(row, 38, 41), std::string("  \0 ", 4));
  EXPECT_EQ(columns(row, 42, 51), " " + file + " ");
}

TEST(ListingLinesTest, EachPieceInItsColumnsColour) {
  struct Case {
    const ColourScheme& scheme;
    std::vector<int> colours;
  };
  const Case cases[] = {
      {colour_mode_scheme, {7, 10, 14, 13, 11, 12}},
      {mono_mode_scheme, {7, 7, 7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    RecordingOutput out;
    HandleText handle;
    write_row(conference_record({"Name", 42, 'X', "FILE", 2, 1}), c.scheme, handle, out);
    ASSERT_EQ(out.lines.size(), 1U);
    // The piece widths are 32, 5, 4, 10, 11 and 7, which add up to 69. The monochrome scheme gives
    // the same six pieces, not one merged piece, although their colours are equal.
    const std::vector<Piece> expected = {
        {c.colours[0], "Name" + std::string(28, ' ')},
        {c.colours[1], "  42 "},
        {c.colours[2], "  X "},
        {c.colours[3], " FILE     "},
        {c.colours[4], "Anonimous  "},
        {c.colours[5], "Req Val"},
    };
    EXPECT_EQ(out.lines[0], expected);
  }
}

TEST(FieldTemplateTest, ValuesAreCutPaddedOrAlignedBetweenTheLiterals) {
  // The backslashes count as part of the field: two of them around six blanks make eight columns,
  // so TOOLONGNAME is cut to TOOLONGN. The blanks outside are literals and stay.
  EXPECT_EQ(apply_template(" \\      \\ ", "TOOLONGNAME"), " TOOLONGN ");
  EXPECT_EQ(apply_template(" \\      \\ ", "AB"), " AB       ");
  EXPECT_EQ(apply_template("\\     \\", ""), "       ");
  // An exclamation mark takes the first character only, or a blank when the value is empty.
  EXPECT_EQ(apply_template("  ! ", "xyz"), "  x ");
  EXPECT_EQ(apply_template("  ! ", ""), "    ");
  EXPECT_EQ(apply_template("#### ", std::int16_t{-5}), "  -5 ");
  // Two columns can't hold 123, so the number is written in full behind a percent sign and the
  // closing literal moves right.
  EXPECT_EQ(apply_template("<##>", std::int16_t{123}), "<%123>");
}

}  // namespace
}  // namespace plixen
