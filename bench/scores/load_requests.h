// What the load generator (load.cpp) sends: the requests of each kind, the address each comes
// from, and the games the server took, to be looked up again after the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvz::bench {

enum class Kind { Submit, Read, Lookup };

class RequestMaker {
 public:
  // `recordings` are the files to submit; each submission is a copy made distinct (its hash is
  // new) that replays as the original does. Submitters come from `addresses` addresses.
  RequestMaker(const std::vector<std::vector<std::uint8_t>>& recordings, int addresses);

  // Makes `count` submissions' bodies ahead, so that the run itself spends little on them.
  void Prepare(int count);
  std::string Make(Kind kind, int slot);
  // The source address (host order) of a request of `kind` from `slot`.
  std::uint32_t SourceAddress(Kind kind, int slot) const;
  // What came back (status 0: no answer).
  void Answered(Kind kind, int slot, int status, const std::string& body);

  // After the run: lookups of every game taken, one request each.
  void StartLookups() { next_ = 0; }
  bool HasMore() const { return next_ < taken_.size(); }
  std::size_t Taken() const { return taken_.size(); }
  long Lost() const { return lost_; }

 private:
  std::string Variant();

  std::vector<std::vector<std::uint8_t>> recordings_;
  int addresses_;
  long made_ = 0;
  // Bodies not yet taken by the server (never sent, or refused with 429 or 503), and the one
  // each submitter is sending now.
  std::vector<std::string> spare_;
  std::vector<std::string> sending_;
  std::vector<std::int64_t> taken_;
  std::size_t next_ = 0;
  long lost_ = 0;
};

}  // namespace qvz::bench
