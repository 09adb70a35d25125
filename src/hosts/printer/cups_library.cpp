/*
 * Loads a libcups by soname with dlopen and looks up each function the printer calls, filling a
 * CupsLibrary of function pointers. A successful load is kept in a map keyed by soname, guarded by
 * a mutex, so later calls with that name get the same table. A failed load closes its handle,
 * stores nothing and is tried again on the next call.
 */
#include "hosts/printer/cups_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace qvz {

namespace {

// Stores the symbol `name` from `handle` in `function`, cast to F; on a miss it names the symbol
// in `why` unless a reason is already there.
template <typename F>
bool Find(void* handle, const char* name, F& function, std::string& why) {
  function = reinterpret_cast<F>(::dlsym(handle, name));
  if (function == nullptr && why.empty()) why = std::string("it has no ") + name;
  return function != nullptr;
}

}  // namespace

const CupsLibrary* LoadCupsLibrary(const std::string& soname, std::string& why) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CupsLibrary>> loaded;
  const std::lock_guard lock(mutex);
  if (const auto it = loaded.find(soname); it != loaded.end()) return it->second.get();
  // RTLD_NOW binds the library's symbols during this call, so a failure shows here; RTLD_LOCAL
  // keeps them from libraries loaded later.
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    why = "the printing system's library " + soname + " cannot be loaded" +
          (error != nullptr ? std::string(" (") + error + ")" : std::string());
    return nullptr;
  }
  auto library = std::make_unique<CupsLibrary>();
  std::string missing;
  // The && chain stops at the first missing function, so `missing` names that one only, for
  // example "it has no cupsCancelJob2".
  const bool all = Find(handle, "cupsSetPasswordCB2", library->setPasswordCB2, missing) &&
                   Find(handle, "cupsGetNamedDest", library->getNamedDest, missing) &&
                   Find(handle, "cupsFreeDests", library->freeDests, missing) &&
                   Find(handle, "cupsGetOption", library->getOption, missing) &&
                   Find(handle, "cupsLastError", library->lastError, missing) &&
                   Find(handle, "cupsLastErrorString", library->lastErrorString, missing) &&
                   Find(handle, "cupsCreateJob", library->createJob, missing) &&
                   Find(handle, "cupsStartDocument", library->startDocument, missing) &&
                   Find(handle, "cupsWriteRequestData", library->writeRequestData, missing) &&
                   Find(handle, "cupsFinishDocument", library->finishDocument, missing) &&
                   Find(handle, "cupsCancelJob2", library->cancelJob2, missing);
  if (!all) {
    ::dlclose(handle);
    why = "the printing system's library " + soname + " cannot be used (" + missing + ")";
    return nullptr;
  }
  // The handle stays open for the rest of the run: the functions are called from then on.
  return (loaded[soname] = std::move(library)).get();
}

}  // namespace qvz
