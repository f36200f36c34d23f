/*
 * Opens the CUPS shared library once per process, on first use, and hands out its symbols. When
 * opening fails, every lookup yields nullptr and the reason stays available as text.
 */
#include "platform/spool/internal/cups_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace spool::cups::api {

namespace {

// The library's soname: its interface has kept it since CUPS 1.2.
constexpr const char* kLibrary = "libcups.so.2";

struct Library {
  void* handle = nullptr;
  std::string error;
};

// call_once lets concurrent first callers share a single dlopen attempt, which is never retried.
const Library& Loaded() {
  static Library library;
  static std::once_flag once;
  std::call_once(once, [] {
    library.handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
      const char* why = dlerror();
      library.error = std::string("the CUPS library cannot be loaded: ") + (why ? why : kLibrary);
    }
  });
  return library;
}

}  // namespace

void* Symbol(const char* name) {
  const Library& library = Loaded();
  return library.handle ? dlsym(library.handle, name) : nullptr;
}

const char* LoadError() { return Loaded().error.c_str(); }

}  // namespace spool::cups::api
