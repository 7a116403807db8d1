/* The practical limit for a redirected listing: the same bytes as plixen
 * writes with standard input and output redirected, made the plainest way.
 * The database is read by the first argument's measure: "record" (the
 * default) one pread per record, "page" one per page of twenty records,
 * "block" in blocks of 1 MiB (whole records). Rows are formatted straight into one 64 KiB buffer
 * that is written only when full (not before each key: the benchmark's keys are all there from the
 * start), one read per key (a shared input must not lose what follows the key). Keys as plixen
 * takes them redirected: Esc quits, Enter, Q or q goes on, any other byte is ignored, the end of
 * the input ends the run. Run in the board's directory; for the redirected benchmark only. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { record_size = 131, main_config_size = 358, page_rows = 20, buffer_size = 1 << 16 };

static char out[buffer_size];
static size_t used;

static void write_out(void) {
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

/* Room for the longest thing appended at once (a row is under 100 bytes
 * even when every byte of its names is a line end). */
static void make_room(void) {
  if (used > buffer_size - 256) {
    write_out();
  }
}

static void put(const char* text, size_t size) {
  memcpy(out + used, text, size);
  used += size;
}

#define PUT_LITERAL(text) put(text, sizeof text - 1)

/* Record bytes as plixen writes them redirected: code 0 dropped, codes 10
 * and 13 as CR LF. */
static void put_plain(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = bytes[i];
    if (c == 0) {
      continue;
    }
    if (c == '\n' || c == '\r') {
      out[used++] = '\r';
      out[used++] = '\n';
    } else {
      out[used++] = (char)c;
    }
  }
}

static int16_t int16_at(const uint8_t* record, int offset) {
  return (int16_t)(uint16_t)(record[offset] | (record[offset + 1] << 8));
}

/* Right-aligned in four columns, or "%" and every digit when they do not fit. */
static void put_number(int16_t value) {
  char digits[8];
  size_t n = 0;
  int v = value < 0 ? -value : value;
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) {
    digits[n++] = '-';
  }
  if (n > 4) {
    out[used++] = '%';
  } else {
    for (size_t pad = n; pad < 4; ++pad) {
      out[used++] = ' ';
    }
  }
  while (n > 0) {
    out[used++] = digits[--n];
  }
}

static void put_row(const uint8_t* record) {
  static const char* const handles[] = {"Handle    ", "Real Name ", "Anonimous "};
  make_room();
  put_plain(record + 40, 32);
  put_number(int16_at(record, 93));
  PUT_LITERAL("   ");
  put_plain(record + 74, 1);
  PUT_LITERAL("  ");
  put_plain(record, 8);
  PUT_LITERAL(" ");
  const int16_t kind = int16_at(record, 89);
  put(kind >= 0 && kind <= 2 ? handles[kind] : "          ", 10);
  if (int16_at(record, 97) != 0) {
    PUT_LITERAL(" Req Val\r\n");
  } else {
    PUT_LITERAL("        \r\n");
  }
}

static void put_header(void) {
  make_room();
  PUT_LITERAL("Long Name                        QWK  Typ File     Handle?    Net Val\r\n\r\n");
}

/* 27 for Esc, 13 for a key that goes on; the end of the input ends the run. */
static int get_key(void) {
  for (;;) {
    unsigned char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n != 1) {
      write_out();
      exit(0);
    }
    if (c == 27 || c == '\r' || c == 'Q' || c == 'q') {
      return c == 27 ? 27 : 13;
    }
  }
}

static void sign_off(const char* banner, size_t size) {
  make_room();
  put(banner, size);
  write_out();
  exit(0);
}

/* Records are read into `records` by the run's measure. */
static uint8_t records[((1 << 20) / record_size) * record_size];
static int64_t held_first; /* the first record held, from 0 */
static int64_t held_count;
static int64_t read_records; /* how many records each read takes */

static const uint8_t* record_at(int database, int64_t n, int64_t whole) {
  if (n < held_first || n >= held_first + held_count) {
    int64_t count = whole - n < read_records ? whole - n : read_records;
    const size_t size = (size_t)count * record_size;
    size_t done = 0;
    while (done < size) {
      const ssize_t got =
          pread(database, records + done, size - done, (off_t)(n * record_size + (int64_t)done));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        _exit(2);
      }
      done += (size_t)got;
    }
    held_first = n;
    held_count = count;
  }
  return records + (n - held_first) * record_size;
}

int main(int argc, char** argv) {
  const char* measure = argc > 1 ? argv[1] : "record";
  read_records = strcmp(measure, "block") == 0  ? (int64_t)(sizeof records / record_size)
                 : strcmp(measure, "page") == 0 ? page_rows
                                                : 1;
  const int database = open("database.cfg", O_RDONLY);
  const int main_config = open("main.cfg", O_RDONLY);
  struct stat status;
  if (database < 0 || main_config < 0 || fstat(database, &status) != 0) {
    return 1;
  }
  uint8_t record[main_config_size];
  if (pread(main_config, record, main_config_size, 0) < 0) {
    return 2;
  }
  const int64_t whole = (int64_t)status.st_size / record_size;

  put_header();
  int rows = 0;
  int top = 1;
  for (int64_t n = 0; n < whole; ++n) {
    put_row(record_at(database, n, whole));
    if (++rows == page_rows) {
      make_room();
      if (top) {
        PUT_LITERAL("Top Of List: Any key to continue ");
        top = 0;
      } else {
        PUT_LITERAL("Any key to continue or PgUp ");
      }
      if (get_key() == 27) {
        static const char banner[] =
            "PLIXEN v5.52a\r\nConference lister for the board's operator\r\n";
        sign_off(banner, sizeof banner - 1);
      }
      put_header();
      rows = 0;
    }
  }
  for (;;) {
    make_room();
    PUT_LITERAL("End of file: (Esc) to quit or PgUp ");
    if (get_key() == 27) {
      static const char banner[] = "PLIXEN v5.60a\r\nThank you for keeping the board running\r\n";
      sign_off(banner, sizeof banner - 1);
    }
  }
}
