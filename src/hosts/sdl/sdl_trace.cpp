#include <cstdio>

#include "hosts/sdl/sdl_backend.h"

namespace qvz {

void SdlBackend::Trace(std::string_view what) {
  if (trace_ == nullptr) return;
  std::fprintf(trace_, "%.*s %.6f\n", static_cast<int>(what.size()), what.data(), Monotonic());
  std::fflush(trace_);
}

}  // namespace qvz
