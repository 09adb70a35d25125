// The game's built site (build-web/site) under /play/: its files as they are, or their compressed
// copies when the browser takes them, with a Content-Security-Policy that allows what the page
// needs and no more. /play/config.json points the page's leaderboard at this server.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace qvz::scores {

// Gives `res` its body as it is. Text given to the library whole it compresses on the fly, at
// its slowest setting, which costs more than a small answer saves; a file's compressed copy must
// go out as it is.
void SetBody(httplib::Response& res, std::string body, const std::string& type);
void SetBody(httplib::Response& res, const std::shared_ptr<const std::string>& body,
             const std::string& type);

class Site {
 public:
  // An empty `folder`: no site, and /play/ answers 404.
  explicit Site(std::string folder);
  bool Served() const { return !folder_.empty(); }
  void Register(httplib::Server& server) const;
  // The policy of the page: script and style from the site (the page's inline style by its
  // hash), WebAssembly compiled, requests to this server only.
  const std::string& Policy() const { return policy_; }

 private:
  std::string folder_;
  std::string policy_;
};

}  // namespace qvz::scores
