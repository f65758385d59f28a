/* For bench/run only, preloaded into a run to measure what the archive
   check costs: the program's read-only open of the archive fails at once as
   "not a zip archive", so the check reads nothing of it and the run ends
   with status 3. The bundled archiver opens its archive to write it, which
   goes through to libzip. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>
#include <zip.h>

zip_t *zip_open_from_source(zip_source_t *source, int flags, zip_error_t *error) {
  if (flags & ZIP_RDONLY) {
    zip_error_set(error, ZIP_ER_NOZIP, 0);
    return NULL;
  }
  /* Copied, as ISO C casts no object pointer to a function pointer. */
  void *const found = dlsym(RTLD_NEXT, "zip_open_from_source");
  zip_t *(*next)(zip_source_t *, int, zip_error_t *);
  memcpy(&next, &found, sizeof next);
  return next(source, flags, error);
}
