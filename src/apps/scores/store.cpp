/*
 * Maps each Verdict to the name stored for it and back again, with both lookups walking the same
 * table.
 */
#include "apps/scores/store.h"

#include <array>
#include <utility>

namespace qvz::scores {

namespace {

constexpr std::array<std::pair<Verdict, const char*>, 6> kVerdictNames{{
    {Verdict::Accepted, "accepted"},
    {Verdict::Damaged, "damaged"},
    {Verdict::OtherVersion, "other-version"},
    {Verdict::NotAsRecorded, "not-as-recorded"},
    {Verdict::NoGameEnd, "no-game-end"},
    {Verdict::OverLimit, "over-limit"},
}};

}  // namespace

const char* VerdictName(Verdict verdict) {
  for (const auto& [v, name] : kVerdictNames) {
    if (v == verdict) return name;
  }
  // An unlisted value falls back to "damaged".
  return "damaged";
}

// Matching is exact and case-sensitive; an unknown name gives nullopt, and the caller chooses the
// fallback.
std::optional<Verdict> VerdictFromName(const std::string& name) {
  for (const auto& [v, text] : kVerdictNames) {
    if (name == text) return v;
  }
  return std::nullopt;
}

}  // namespace qvz::scores
