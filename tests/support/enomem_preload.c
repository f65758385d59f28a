/* Preloaded into a bundled tool by the end-to-end tests: each call named in
 * ZEPHLIST_ENOMEM (names separated by commas: unlinkat, fdopendir, execv)
 * fails with ENOMEM, as when the host has no memory left for it. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void (*Function)(void);

/* The C library's own function of that name. */
static Function next(const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  Function function;
  memcpy(&function, &symbol, sizeof function);
  return function;
}

static int fails(const char* name) {
  const size_t length = strlen(name);
  for (const char* at = getenv("ZEPHLIST_ENOMEM"); at != NULL; at = strchr(at, ',')) {
    if (*at == ',') ++at;
    if (strncmp(at, name, length) == 0 && (at[length] == ',' || at[length] == '\0')) {
      errno = ENOMEM;
      return 1;
    }
  }
  return 0;
}

int unlinkat(int folder, const char* name, int flags) {
  if (fails("unlinkat")) return -1;
  return ((int (*)(int, const char*, int))next("unlinkat"))(folder, name, flags);
}

DIR* fdopendir(int fd) {
  if (fails("fdopendir")) return NULL;
  return ((DIR * (*)(int)) next("fdopendir"))(fd);
}

int execv(const char* path, char* const arguments[]) {
  if (fails("execv")) return -1;
  return ((int (*)(const char*, char* const[]))next("execv"))(path, arguments);
}
