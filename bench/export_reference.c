/* The practical limit for --json, --csv and --html: the same bytes as
 * plixen writes, made the plainest way. database.cfg is read in 1 MiB blocks (a
 * record may straddle two), each record formatted straight into one
 * 64 KiB buffer written when full. The PC characters come from the code
 * page table given as the second argument (tests/fuzz/cp437.tsv). Run in
 * the board's directory; for the export benchmark only. The page is the
 * colour one, its head copied here as the program writes it.
 *
 *     export_reference json|csv|html CP437_TSV */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Turns fixed-size records into text through lookup tables and one static output buffer. main
   fills the glyph tables first, since the text writers index them unchecked, then writes a head,
   passes the records one by one to put_record, and ends with a tail and a last flush. The put
   functions append at `used` without testing for room. They rely on put_record, which flushes
   after a record whenever less than 1 KiB is left, so the next record or the tail starts with that
   much free. */
enum { record_size = 131, block_size = 1 << 20, buffer_size = 1 << 16 };

static char out[buffer_size];
static size_t used;
/* Each code's bytes in a JSON string and in a CSV field; whether it makes
 * a CSV field quoted. */
static char json_glyph[256][8], csv_glyph[256][8], html_glyph[256][8];
/* Lengths of the glyphs above, which carry no terminator. Code 0 is never loaded, so its lengths
   stay 0 and a zero byte inside a text adds nothing to the output. */
static size_t json_size[256], csv_size[256], html_size[256];
static int csv_quotes[256];

/* Empties the buffer completely or ends the process: a short write continues from `done`, an
   interrupted one is retried, and any other error exits with status 2. */
static void flush_out(void) {
  size_t done = 0;
  while (done < used) {
    const ssize_t n = write(STDOUT_FILENO, out + done, used - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      _exit(2);
    }
    done += (size_t)n;
  }
  used = 0;
}

/* Does no bounds check; the caller must know that `size` bytes still fit. */
static void put(const char* text, size_t size) {
  memcpy(out + used, text, size);
  used += size;
}

/* The 1 taken off is the literal's terminating zero. The argument must be a string literal: for a
   pointer, sizeof would give the pointer's own size. */
#define PUT_LITERAL(text) put(text, sizeof text - 1)

/* Digits are made from the last to the first, filling the array backwards, so -45 stores 5, 4,
   then the sign. The do loop makes 0 come out as one digit. */
static void put_number(long value) {
  char digits[24];
  char* at = digits + sizeof digits;
  /* Negating in unsigned arithmetic keeps the most negative long from overflowing. */
  unsigned long v = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
  do {
    *--at = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) {
    *--at = '-';
  }
  put(at, (size_t)(digits + sizeof digits - at));
}

/* Low byte first, whatever the machine's own order or the offset's alignment: bytes 2C 01 give
   300, and FF FF gives -1. */
static int16_t int16_at(const uint8_t* record, int offset) {
  return (int16_t)(uint16_t)(record[offset] | (record[offset + 1] << 8));
}

/* Drops spaces and zero bytes from the end only; those inside the text stay in the length. A field
   of nothing but padding gives 0. */
static size_t trimmed(const uint8_t* text, size_t size) {
  while (size > 0 && (text[size - 1] == ' ' || text[size - 1] == 0)) {
    --size;
  }
  return size;
}

static void put_json_text(const uint8_t* text, size_t size) {
  size = trimmed(text, size);
  out[used++] = '"';
  /* Eight bytes copied a character, the glyph's own counted: a copy of a
   * fixed size is a single move. */
  for (size_t i = 0; i < size; ++i) {
    /* All eight bytes are stored but `used` moves only by the glyph's length, so the next write
       covers the surplus. The copy can therefore touch a few bytes past the text's end, which the
       free room must allow for. */
    memcpy(out + used, json_glyph[text[i]], 8);
    used += json_size[text[i]];
  }
  out[used++] = '"';
}

/* Takes two passes because the opening quote comes before the text, so the need for it must be
   known first. The table already doubles a quote character: a"b comes out as "a""b". */
static void put_csv_text(const uint8_t* text, size_t size) {
  size = trimmed(text, size);
  int quoted = 0;
  for (size_t i = 0; i < size; ++i) {
    quoted |= csv_quotes[text[i]];
  }
  if (quoted) {
    out[used++] = '"';
  }
  for (size_t i = 0; i < size; ++i) {
    memcpy(out + used, csv_glyph[text[i]], 8);
    used += csv_size[text[i]];
  }
  if (quoted) {
    out[used++] = '"';
  }
}

static void put_html_text(const uint8_t* text, size_t size) {
  size = trimmed(text, size);
  for (size_t i = 0; i < size; ++i) {
    memcpy(out + used, html_glyph[text[i]], 8);
    used += html_size[text[i]];
  }
}

/* NULL for any other kind, which put_record writes as null in JSON and as an empty cell or field
   in HTML and CSV. The benchmark compares the output byte for byte, so these texts must stay equal
   to the program's. */
static const char* handle_text(int16_t kind) {
  return kind == 0 ? "Handle" : kind == 1 ? "Real Name" : kind == 2 ? "Anonimous" : NULL;
}

enum kind { json, csv, html };

/* `number` counts from 1. `r` must point at a whole record: the numbers are read at fixed offsets
   89, 93 and 97, and the texts at 0, 40 and 74. */
static void put_record(enum kind kind, long number, const uint8_t* r) {
  const char* handle = handle_text(int16_at(r, 89));
  const int16_t net = int16_at(r, 97);
  if (kind == html) {
    PUT_LITERAL("<tr><td class=\"name\">");
    put_html_text(r + 40, 32);
    PUT_LITERAL("</td><td class=\"prompt\">");
    put_number(int16_at(r, 93));
    PUT_LITERAL("</td><td class=\"type\">");
    put_html_text(r + 74, 1);
    PUT_LITERAL("</td><td class=\"file\">");
    put_html_text(r, 8);
    PUT_LITERAL("</td><td class=\"handle\">");
    if (handle != NULL) {
      put(handle, strlen(handle));
    }
    if (net != 0) {
      PUT_LITERAL("</td><td class=\"alert\">Req Val</td></tr>\n");
    } else {
      PUT_LITERAL("</td><td class=\"alert\"></td></tr>\n");
    }
  } else if (kind == json) {
    /* The separator goes before every record but the first, so no comma follows the last one. */
    if (number > 1) {
      PUT_LITERAL(",\n");
    }
    PUT_LITERAL("{\"record\":");
    put_number(number);
    PUT_LITERAL(",\"long_name\":");
    put_json_text(r + 40, 32);
    PUT_LITERAL(",\"qwk_number\":");
    put_number(int16_at(r, 93));
    PUT_LITERAL(",\"type\":");
    put_json_text(r + 74, 1);
    PUT_LITERAL(",\"file_name\":");
    put_json_text(r, 8);
    PUT_LITERAL(",\"handle\":");
    if (handle == NULL) {
      PUT_LITERAL("null");
    } else {
      /* The handle texts hold nothing that JSON escapes, so they are copied as they are. */
      out[used++] = '"';
      put(handle, strlen(handle));
      out[used++] = '"';
    }
    PUT_LITERAL(",\"handle_kind\":");
    put_number(int16_at(r, 89));
    if (net != 0) {
      PUT_LITERAL(",\"req_val\":true,\"net_flag\":");
    } else {
      PUT_LITERAL(",\"req_val\":false,\"net_flag\":");
    }
    put_number(net);
    out[used++] = '}';
  } else {
    put_number(number);
    out[used++] = ',';
    put_csv_text(r + 40, 32);
    out[used++] = ',';
    put_number(int16_at(r, 93));
    out[used++] = ',';
    put_csv_text(r + 74, 1);
    out[used++] = ',';
    put_csv_text(r, 8);
    out[used++] = ',';
    if (handle != NULL) {
      put(handle, strlen(handle));
    }
    out[used++] = ',';
    put_number(int16_at(r, 89));
    if (net != 0) {
      PUT_LITERAL(",true,");
    } else {
      PUT_LITERAL(",false,");
    }
    put_number(net);
    PUT_LITERAL("\r\n");
  }
  /* Flushing above 64,512 bytes leaves at least 1,024 free for whatever is written next. */
  if (used > buffer_size - 1024) {
    flush_out();
  }
}

/* The table's "utf8" column, hex bytes, for every code but 0 (no character). */
static int load_code_page(const char* path) {
  FILE* table = fopen(path, "r");
  if (table == NULL) {
    return -1;
  }
  char line[512];
  int loaded = 0;
  while (fgets(line, sizeof line, table) != NULL) {
    char* field = line;
    const long code = strtol(field, &field, 10);
    if (field == line || *field != '\t' || code < 1 || code > 255) {
      continue;
    }
    field = strchr(field + 1, '\t');                /* past hex */
    field = field ? strchr(field + 1, '\t') : NULL; /* past unicode */
    if (field == NULL) {
      continue;
    }
    ++field;
    /* Ends the string at the column's end. strtol skips tabs as white space, so it would otherwise
       read on into the next column. */
    char* const column_end = strchr(field, '\t');
    if (column_end != NULL) {
      *column_end = '\0';
    }
    /* Takes one hex number a turn until strtol finds none. The characters tested below are ASCII,
       and the bytes of a longer UTF-8 sequence are all 0x80 or above, so escapes apply to
       single-byte glyphs only. */
    for (;;) {
      char* end;
      const long byte = strtol(field, &end, 16);
      if (end == field) {
        break;
      }
      field = end;
      const char c = (char)byte;
      if (c == '"' || c == '\\') {
        json_glyph[code][json_size[code]++] = '\\';
      }
      json_glyph[code][json_size[code]++] = c;
      csv_glyph[code][csv_size[code]++] = c;
      if (c == '"') {
        csv_glyph[code][csv_size[code]++] = '"';
      }
      csv_quotes[code] |= c == ',' || c == '"' || c == '\r' || c == '\n';
      const char* const reference = c == '<'    ? "&lt;"
                                    : c == '>'  ? "&gt;"
                                    : c == '&'  ? "&amp;"
                                    : c == '"'  ? "&quot;"
                                    : c == '\'' ? "&#39;"
                                                : NULL;
      if (reference != NULL) {
        memcpy(html_glyph[code] + html_size[code], reference, strlen(reference));
        html_size[code] += strlen(reference);
      } else {
        html_glyph[code][html_size[code]++] = c;
      }
    }
    ++loaded;
  }
  fclose(table);
  return loaded == 255 ? 0 : -1;
}

/* The extra record's length is room for the unfinished record, at most 130 bytes, that stands
   before a full block. */
static uint8_t block[block_size + record_size];

int main(int argc, char** argv) {
  if (argc != 3 || load_code_page(argv[2]) != 0) {
    return 2;
  }
  /* Anything but json or html is taken as csv, with no error for an unknown word. */
  const enum kind kind = strcmp(argv[1], "json") == 0   ? json
                         : strcmp(argv[1], "html") == 0 ? html
                                                        : csv;
  const int database = open("database.cfg", O_RDONLY | O_CLOEXEC);
  const int config = open("main.cfg", O_RDONLY | O_CLOEXEC);
  char scratch[358];
  /* Status 1 means database.cfg could not be opened; main.cfg failing to open or read gives 2. */
  if (database < 0 || config < 0 || read(config, scratch, sizeof scratch) < 0) {
    return database < 0 ? 1 : 2;
  }
  /* The division leaves out an incomplete record at the end. Moving the file offset does no harm,
     as pread below is given its own position. */
  const long records = (long)(lseek(database, 0, SEEK_END) / record_size);
  if (kind == html) {
    /* A browser applies the style element only if its text matches the style-src hash, so a change
       to one needs a change to the other. */
    PUT_LITERAL(
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
        "'none'; object-src 'none'; base-uri 'none'; form-action 'none'; style-src "
        "'sha256-tlELFqtDb6a6dkwB6vEQltT+tC0FjZij+GT2ujezy9o='\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Conferences</title>\n"
        "<style>html{background:#000000;color:#aaaaaa}\n"
        "body{margin:1em;font-family:monospace,monospace}\n"
        "table{border-collapse:collapse}\n"
        "caption{text-align:left;padding-bottom:1em}\n"
        "th{text-align:left;font-weight:normal}\n"
        "th,td{padding:0 2ch 0 0;white-space:pre;vertical-align:top}\n"
        "caption,th{color:#aaaaaa}\n"
        ".name{color:#aaaaaa}\n"
        ".prompt{color:#55ff55}\n"
        ".type{color:#ffff55}\n"
        ".alert{color:#ff5555}\n"
        ".file{color:#ff55ff}\n"
        ".handle{color:#55ffff}\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<table>\n"
        "<caption>Conferences</caption>\n"
        "<thead>\n"
        "<tr><th scope=\"col\">Long Name</th><th scope=\"col\">QWK</th><th "
        "scope=\"col\">Typ</th><th scope=\"col\">File</th><th scope=\"col\">Handle?</th><th "
        "scope=\"col\">Net Val</th></tr>\n"
        "</thead>\n"
        "<tbody>\n");
  } else if (kind == json) {
    /* With no records, head and tail join to "[]" and a newline; otherwise the brackets stand on
       lines of their own. */
    put(records == 0 ? "[" : "[\n", records == 0 ? 1 : 2);
  } else {
    PUT_LITERAL(
        "record,long_name,qwk_number,type,file_name,handle,handle_kind,req_val,net_flag\r\n");
  }
  long number = 0;
  size_t held = 0; /* bytes of a straddling record kept from the last block */
  off_t position = 0;
  while (number < records) {
    /* May return less than a block; the loop goes on from what came. An error, or a file that ends
       before the counted records, stops with status 2 and leaves the buffered text unwritten. */
    const ssize_t got = pread(database, block + held, block_size, position);
    if (got <= 0) {
      return 2;
    }
    position += got;
    const size_t have = held + (size_t)got;
    size_t at = 0;
    /* The count is tested as well, so records added to the file after it was measured are not
       written. */
    for (; at + record_size <= have && number < records; at += record_size) {
      put_record(kind, ++number, block + at);
    }
    /* Moves the unfinished record to the front, where the next read completes it. A full first
       block of 1,048,576 bytes holds 8,004 records and leaves 52 bytes, so the second read lands
       at block + 52. */
    held = have - at;
    memmove(block, block + at, held);
  }
  if (kind == json) {
    put(records == 0 ? "]\n" : "\n]\n", records == 0 ? 2 : 3);
  } else if (kind == html) {
    PUT_LITERAL("</tbody>\n</table>\n</body>\n</html>\n");
  }
  /* Writes what is left below put_record's threshold; for a short listing that is the whole
     output. */
  flush_out();
  return 0;
}
