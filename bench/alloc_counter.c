/* Preloaded into a program to count its heap allocations: every malloc,
 * calloc, realloc and aligned allocation (operator new comes through
 * malloc). At exit the count is written to the file named by
 * PLIXEN_BENCH_ALLOC_FILE. For the redirected benchmark only. */
#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* old, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void* __libc_valloc(size_t size);
extern void* __libc_pvalloc(size_t size);

static unsigned long long allocations;

static void count(void) { __atomic_add_fetch(&allocations, 1, __ATOMIC_RELAXED); }

void* malloc(size_t size) {
  count();
  return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
  count();
  return __libc_calloc(n, size);
}

void* realloc(void* old, size_t size) {
  count();
  return __libc_realloc(old, size);
}

void* memalign(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}

void* valloc(size_t size) {
  count();
  return __libc_valloc(size);
}

void* pvalloc(size_t size) {
  count();
  return __libc_pvalloc(size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
  count();
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
    return EINVAL;
  }
  void* p = __libc_memalign(alignment, size);
  if (p == NULL) {
    return ENOMEM;
  }
  *result = p;
  return 0;
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("PLIXEN_BENCH_ALLOC_FILE");
  if (path == NULL) {
    return;
  }
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return;
  }
  char text[32];
  const int n =
      snprintf(text, sizeof text, "%llu\n", __atomic_load_n(&allocations, __ATOMIC_RELAXED));
  if (n > 0 && write(fd, text, (size_t)n) != n) {
    /* the benchmark sees a missing or short count and says so */
  }
  close(fd);
}
