/*
 * Serves the game's built files under /play/ and its icon, sending a precompressed .br or .gz copy
 * when the request's Accept-Encoding allows it. The constructor reads index.html once and builds
 * the Content-Security-Policy, adding a sha256 source for each inline script and style it finds.
 * Register then adds the routes, which attach that policy to every .html file sent. Every body,
 * whether a file, the icon or config.json, goes out through SetBody as a content provider over a
 * shared string.
 */
#include "apps/scores/site.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace qvz::scores {

namespace fs = std::filesystem;

namespace {

// Only these extensions are served; a name with any other extension answers 404, even when the
// file exists.
const std::map<std::string, std::string> kTypes = {
    {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},         {".png", "image/png"},
    {".json", "application/json"},         {".webmanifest", "application/manifest+json"},
    {".css", "text/css; charset=utf-8"},
};

// A missing or unreadable file yields an empty string rather than an error, so a folder without
// index.html gives a policy with no hashes.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard padded Base64, the form a CSP hash source takes: a 32-byte SHA-256 digest becomes 44
// characters.
std::string Sha256Base64(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char encoded[4 * EVP_MAX_MD_SIZE];
  const int length = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
  return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length));
}

// The hashes of the inline elements `tag` (style, or script without src) of a page.
std::string InlineHashes(const std::string& page, const std::string& tag) {
  std::string hashes;
  const std::string open = "<" + tag, close = "</" + tag + ">";
  // For each opening tag, the exact text between its '>' and the next closing tag is hashed,
  // whitespace included, since any difference changes the hash.
  for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
    const std::size_t end = page.find('>', at);
    if (end == std::string::npos) break;
    // Only the tag's own attributes, up to its first '>', are searched, so a tag with a " src="
    // attribute is treated as external and skipped.
    if (page.substr(at, end - at).find(" src=") != std::string::npos) continue;
    const std::size_t stop = page.find(close, end);
    if (stop == std::string::npos) break;
    // Each source gets a leading space, so the result can be appended straight after 'self'.
    hashes += " 'sha256-" + Sha256Base64(page.substr(end + 1, stop - end - 1)) + "'";
  }
  return hashes;
}

// Names match exactly, and a q-value with no digit 1–9 counts as refusal: "gzip, br;q=0" refuses
// br and accepts gzip, while "br;q=0.5" accepts br.
bool Accepts(const httplib::Request& req, const std::string& coding) {
  const std::string header = req.get_header_value("Accept-Encoding");
  std::istringstream items(header);
  std::string item;
  while (std::getline(items, item, ',')) {
    const std::size_t start = item.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    item = item.substr(start);
    const std::size_t semicolon = item.find(';');
    const std::string name = item.substr(0, semicolon);
    const bool refused = semicolon != std::string::npos &&
                         item.find("q=0", semicolon) != std::string::npos &&
                         item.find_first_of("123456789", semicolon) == std::string::npos;
    if (name == coding && !refused) return true;
  }
  return false;
}

}  // namespace

// The shared_ptr keeps the body alive for as long as the library holds the provider.
void SetBody(httplib::Response& res, std::string body, const std::string& type) {
  SetBody(res, std::make_shared<const std::string>(std::move(body)), type);
}

void SetBody(httplib::Response& res, const std::shared_ptr<const std::string>& kept,
             const std::string& type) {
  // The lambda captures the shared_ptr by value, so each chunk is read from the kept string at the
  // offset the library asks for.
  res.set_content_provider(kept->size(), type.c_str(),
                           [kept](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             sink.write(kept->data() + offset, length);
                             return true;
                           });
}

Site::Site(std::string folder) : folder_(std::move(folder)) {
  if (folder_.empty()) return;
  const std::string page = ReadFile(fs::path(folder_) / "index.html");
  policy_ = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'" +
            InlineHashes(page, "script") + "; style-src 'self'" + InlineHashes(page, "style") +
            "; img-src 'self' blob:; connect-src 'self'; manifest-src 'self'; "
            "base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
}

void Site::Register(httplib::Server& server) const {
  // The browser asks every page's server for an icon: the game's, or none.
  server.Get("/favicon.ico", [this](const httplib::Request&, httplib::Response& res) {
    std::error_code ec;
    const fs::path icon = fs::path(folder_) / "qvz.png";
    if (!Served() || !fs::is_regular_file(icon, ec)) {
      res.status = 204;
      return;
    }
    res.set_header("Cache-Control", "max-age=86400");
    SetBody(res, ReadFile(icon), "image/png");
  });
  server.Get("/play",
             [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/play/"); });
  server.Get(R"(/play/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[1];
    if (!Served()) {
      res.status = 404;
      res.set_content("no game site is served here\n", "text/plain; charset=utf-8");
      return;
    }
    // Answered before any file lookup, so a config.json in the folder is never sent.
    if (name == "config.json") {
      res.set_header("Cache-Control", "no-cache");
      SetBody(res, "{\"scoreServer\": \"/\"}\n", "application/json");
      return;
    }
    if (name.empty()) name = "index.html";
    const fs::path relative = fs::path(name).lexically_normal();
    const auto type = kTypes.find(relative.extension().string());
    const fs::path file = fs::path(folder_) / relative;
    std::error_code ec;
    // Any ".." in the raw name is refused, even inside a file name such as "a..b.js"; each refusal
    // gets the same 404.
    if (relative.is_absolute() || name.find("..") != std::string::npos || type == kTypes.end() ||
        !fs::is_regular_file(file, ec)) {
      res.status = 404;
      res.set_content("not found\n", "text/plain; charset=utf-8");
      return;
    }
    fs::path sent = file;
    // Brotli is tried before gzip; the first copy that is both accepted and present wins, and
    // Content-Type stays the original file's type.
    for (const auto& [coding, suffix] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
      fs::path copy = file;
      copy += suffix;
      if (Accepts(req, coding) && fs::is_regular_file(copy, ec)) {
        sent = copy;
        res.set_header("Content-Encoding", coding);
        break;
      }
    }
    // Set even when the plain file is sent, since the same URL answers differently by
    // Accept-Encoding.
    res.set_header("Vary", "Accept-Encoding");
    res.set_header("Cache-Control", "no-cache");
    if (type->first == ".html") res.set_header("Content-Security-Policy", policy_);
    SetBody(res, ReadFile(sent), type->second);
  });
}

}  // namespace qvz::scores
