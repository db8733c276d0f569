// Preloaded to stand for a file system without unnamed files: every open
// asking for O_TMPFILE fails with EOPNOTSUPP, as such a file system answers.
// Nor can it exchange two names: renameat2 fails with EINVAL.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>

typedef int (*OpenAtFn)(int, const char*, int, ...);

static int OpenAt(int dir, const char* path, int flags, mode_t mode) {
  static OpenAtFn next;
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (!next) next = (OpenAtFn)dlsym(RTLD_NEXT, "openat");
  return next(dir, path, flags, mode);
}

// The mode, which follows the flags only when a file may be made.
#define MODE_AFTER(flags)                                                  \
  mode_t mode = 0;                                                         \
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {             \
    va_list ap;                                                            \
    va_start(ap, flags);                                                   \
    mode = va_arg(ap, mode_t);                                             \
    va_end(ap);                                                            \
  }

int open(const char* path, int flags, ...) {
  MODE_AFTER(flags)
  return OpenAt(AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  MODE_AFTER(flags)
  return OpenAt(AT_FDCWD, path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  MODE_AFTER(flags)
  return OpenAt(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  MODE_AFTER(flags)
  return OpenAt(dir, path, flags, mode);
}

typedef int (*RenameAt2Fn)(int, const char*, int, const char*, unsigned);

int renameat2(int from, const char* old, int to, const char* name, unsigned flags) {
  static RenameAt2Fn next;
  if (flags & RENAME_EXCHANGE) {
    errno = EINVAL;
    return -1;
  }
  if (!next) next = (RenameAt2Fn)dlsym(RTLD_NEXT, "renameat2");
  return next(from, old, to, name, flags);
}
