// The environment as the desktop's start reads it: the settings' variables (settings.h) and the
// desktop's folders (folders.h). The tests hand in environments of their own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qvz {

// Looks up an environment variable; nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The process's own environment.
Environment SystemEnvironment();

}  // namespace qvz
