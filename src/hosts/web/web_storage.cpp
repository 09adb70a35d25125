#include "hosts/web/web_storage.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "hosts/web/web_page.h"

namespace qvz {

namespace {

// The browser's database could not be reached or did not take the change (storage blocked for
// the page, or full).
constexpr const char* kNoDatabase = "the browser does not keep files for this page";

// The file's first `limit` bytes and its size, or nothing with `exists` false when there is none.
std::vector<std::uint8_t> ReadHead(const std::string& path, std::size_t limit, bool& exists,
                                   std::uintmax_t& size) {
  std::error_code ec;
  exists = std::filesystem::exists(path, ec);
  size = exists ? std::filesystem::file_size(path, ec) : 0;
  if (ec) size = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<std::uint8_t> bytes(std::min<std::uintmax_t>(size, limit));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

bool WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// Writes `head` over the start of the file (made when there is none) and gives the file `size`
// bytes: what lies beyond the head stays where it is, so that a save holds no more than the head
// in the module's memory, however much a file keeps beyond it.
bool WriteHead(const std::string& path, const std::vector<std::uint8_t>& head,
               std::uintmax_t size) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !WriteWhole(path, {})) return false;
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  out.close();
  if (!out) return false;
  std::filesystem::resize_file(path, size, ec);
  return !ec;
}

// Puts the file back as it was before a change the database did not take.
void Restore(const std::string& path, bool existed, const std::vector<std::uint8_t>& head,
             std::uintmax_t size) {
  if (existed) {
    WriteHead(path, head, size);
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
    Restore(path, false, {}, 0);
    problem = SaveProblem(name, "the file could not be written");
    return false;
  }
  if (!turn.Store(path)) {
    Restore(path, false, {}, 0);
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
  std::uintmax_t size = 0;
  const std::vector<std::uint8_t> old = ReadHead(path, limit, existed, size);
  std::vector<std::uint8_t> head = old;
  edit(head);
  // The bytes beyond `limit` stay where they are.
  head.resize(size > limit ? limit : std::min(head.size(), limit));
  if (!WriteHead(path, head, std::max<std::uintmax_t>(size > limit ? size : 0, head.size()))) {
    Restore(path, existed, old, size);
    problem = SaveProblem(name, "the file could not be written");
    return false;
  }
  if (!turn.Store(path)) {
    Restore(path, existed, old, size);
    problem = SaveProblem(name, kNoDatabase);
    return false;
  }
  return true;
}

}  // namespace qvz
