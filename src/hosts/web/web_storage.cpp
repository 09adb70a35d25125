#include "hosts/web/web_storage.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "hosts/web/web_page.h"

namespace qvz {

namespace {

// The browser's database could not be reached or did not take the change (storage blocked for
// the page, or full).
constexpr const char* kNoDatabase = "the browser does not keep files for this page";

// The whole file, or nothing with `exists` false when there is none.
std::vector<std::uint8_t> ReadWhole(const std::string& path, bool& exists) {
  std::error_code ec;
  exists = std::filesystem::exists(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// Puts the file back as it was before a change the database did not take.
void Restore(const std::string& path, bool existed, const std::vector<std::uint8_t>& bytes) {
  if (existed) {
    WriteWhole(path, bytes);
  } else {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

// Holds the other tabs' turn for as long as it lives; Store ends the turn by storing the one file
// the turn changed.
class Turn {
 public:
  Turn() : ok_(qvz_files_begin() == 0) {}
  ~Turn() {
    if (!ended_) qvz_files_end(nullptr, 0);
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  bool DatabaseReached() const { return ok_; }
  bool Store(const std::string& path) {
    ended_ = true;
    return qvz_files_end(path.data(), static_cast<int>(path.size())) == 0;
  }

 private:
  bool ok_;
  bool ended_ = false;
};

}  // namespace

std::string WebStorage::PathOf(std::string_view name) const {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string found = it->path().filename().string();
    if (SameNameIgnoringCase(found, name)) return it->path().string();
  }
  return folder_ + "/" + std::string(name);
}

std::vector<std::uint8_t> WebStorage::Read(std::string_view name, std::size_t limit) {
  std::ifstream in(PathOf(name), std::ios::binary);
  std::vector<std::uint8_t> bytes(limit);
  if (!in) return {};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

bool WebStorage::CreateIfMissing(std::string_view name, const std::vector<std::uint8_t>& initial,
                                 std::string& problem) {
  Turn turn;
  const std::string path = PathOf(name);
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
    return true;
  }
  if (!turn.DatabaseReached()) {
    problem = SaveProblem(name, kNoDatabase);
    return false;
  }
  if (!WriteWhole(path, initial)) {
    Restore(path, false, {});
    problem = SaveProblem(name, "the file could not be written");
    return false;
  }
  if (!turn.Store(path)) {
    Restore(path, false, {});
    problem = SaveProblem(name, kNoDatabase);
    return false;
  }
  return true;
}

bool WebStorage::Update(std::string_view name, std::size_t limit,
                        const std::function<void(std::vector<std::uint8_t>&)>& edit,
                        std::string& problem) {
  Turn turn;
  if (!turn.DatabaseReached()) {
    problem = SaveProblem(name, kNoDatabase);
    return false;
  }
  const std::string path = PathOf(name);
  std::error_code ec;
  const auto type = std::filesystem::symlink_status(path, ec).type();
  if (type != std::filesystem::file_type::not_found &&
      type != std::filesystem::file_type::regular) {
    problem = SaveProblem(name, "it is not a plain file");
    return false;
  }
  bool existed = false;
  const std::vector<std::uint8_t> old = ReadWhole(path, existed);
  if (!WriteWhole(path, WithHeadEdited(old, limit, edit))) {
    Restore(path, existed, old);
    problem = SaveProblem(name, "the file could not be written");
    return false;
  }
  if (!turn.Store(path)) {
    Restore(path, existed, old);
    problem = SaveProblem(name, kNoDatabase);
    return false;
  }
  return true;
}

}  // namespace qvz
