#include "ArchiveLibrary.h"

#include <string>

#include "ContainerFormat.h"

#if defined(SONAFEX_LOAD_LIBARCHIVE)
#include <dlfcn.h>
#endif

namespace sonafex {

namespace {

struct Loaded {
  ArchiveCalls calls;
  std::string failure;  // empty when every call was found

  Loaded() {
#if defined(SONAFEX_LOAD_LIBARCHIVE)
    // libarchive 3's interface, the one these calls are declared by.
    constexpr const char* kLibrary = "libarchive.so.13";
    void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* words = ::dlerror();
      failure = std::string("Sonafex reads archives with ") + kLibrary + ", which cannot be loaded" +
                (words != nullptr ? std::string(": ") + words : std::string());
      return;
    }
    // Kept loaded until the process ends, as a linked library would be.
#define SONAFEX_ARCHIVE_CALL(name)                                                            \
  calls.name = reinterpret_cast<decltype(calls.name)>(::dlsym(library, #name));               \
  if (calls.name == nullptr && failure.empty())                                               \
    failure = std::string("Sonafex reads archives with ") + kLibrary + ", which lacks " + #name;
    SONAFEX_ARCHIVE_CALLS(SONAFEX_ARCHIVE_CALL)
#undef SONAFEX_ARCHIVE_CALL
#else
#define SONAFEX_ARCHIVE_CALL(name) calls.name = &::name;
    SONAFEX_ARCHIVE_CALLS(SONAFEX_ARCHIVE_CALL)
#undef SONAFEX_ARCHIVE_CALL
#endif
  }
};

}  // namespace

const ArchiveCalls& archiveCalls() {
  static const Loaded loaded;
  if (!loaded.failure.empty()) throw ContainerError(loaded.failure);
  return loaded.calls;
}

}  // namespace sonafex
