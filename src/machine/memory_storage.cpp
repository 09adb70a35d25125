/*
 * Keeps every file as bytes in a map under its upper-cased name, so names differing only in case
 * reach one file; none of these calls reports a problem.
 */
#include "machine/memory_storage.h"

#include <algorithm>
#include <cctype>

namespace qvz {

std::string MemoryStorage::Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

const std::vector<std::uint8_t>* MemoryStorage::Find(std::string_view name) const {
  const auto it = files_.find(Key(name));
  return it == files_.end() ? nullptr : &it->second;
}

std::vector<std::uint8_t> MemoryStorage::Read(std::string_view name, std::size_t limit) {
  const std::vector<std::uint8_t>* file = Find(name);
  if (file == nullptr) return {};
  // The first limit bytes at most; a missing file reads as empty.
  return {file->begin(),
          file->begin() + static_cast<std::ptrdiff_t>(std::min(limit, file->size()))};
}

bool MemoryStorage::CreateIfMissing(std::string_view name, const std::vector<std::uint8_t>& initial,
                                    std::string&) {
  // An existing file is left as it is.
  files_.try_emplace(Key(name), initial);
  return true;
}

bool MemoryStorage::Update(std::string_view name, std::size_t limit,
                           const std::function<void(std::vector<std::uint8_t>&)>& edit,
                           std::string&) {
  // A missing name is created empty before the edit.
  std::vector<std::uint8_t>& file = files_[Key(name)];
  file = WithHeadEdited(file, limit, edit);
  return true;
}

}  // namespace qvz
