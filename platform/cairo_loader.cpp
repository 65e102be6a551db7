/*
 * Fills a table of function pointers from a shared library opened at run time and keeps one such
 * table for the process; a failed open or lookup ends in the same exception.
 */
#include "platform/cairo_loader.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/system_error.h"

namespace tv {
namespace {

[[noreturn]] void CannotLoad(const char* library, const std::string& why) {
  throw SystemError(err::kDeviceFault, std::string("Device fault: print job document: ") + library +
                                           " cannot be used: " + why);
}

}  // namespace

CairoFunctions LoadCairo(const char* name) {
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    CannotLoad(name, why != nullptr ? why : "it cannot be loaded");
  }
  CairoFunctions f;
// For create this looks up "cairo_create" and casts it to the member's type. The library is closed
// first because CannotLoad does not return.
#define TV_CAIRO_RESOLVE(fn)                                               \
  f.fn = reinterpret_cast<decltype(f.fn)>(::dlsym(library, "cairo_" #fn)); \
  if (f.fn == nullptr) {                                                   \
    ::dlclose(library);                                                    \
    CannotLoad(name, "it lacks cairo_" #fn);                               \
  }
  TV_CAIRO_FUNCTIONS(TV_CAIRO_RESOLVE)
#undef TV_CAIRO_RESOLVE
  return f;
}

const CairoFunctions& Cairo() {
  static std::mutex mutex;
  static CairoFunctions functions;
  static bool loaded = false;
  const std::lock_guard lock(mutex);
  if (!loaded) {
    // A raise here leaves loaded false. After success the table is not written again, so callers
    // read it without the lock.
    functions = LoadCairo("libcairo.so.2");
    loaded = true;
  }
  return functions;
}

}  // namespace tv
