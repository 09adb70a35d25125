// How a recording's records are packed: a zlib stream (RFC 1950). The host supplies it, so that
// the recording format needs no library of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvz {

class Deflate {
 public:
  virtual ~Deflate() = default;

  // Appends to `out` the zlib stream of the `size` bytes at `data`, packed at level 9.
  virtual void Pack(const std::uint8_t* data, std::size_t size,
                    std::vector<std::uint8_t>& out) const = 0;

  // Unpacks the zlib stream of the `size` bytes at `in` into `out`, which must come to exactly
  // `expected` bytes. The stream is unpacked a piece at a time and stops as soon as it would grow
  // past `expected`, so that memory follows what the stream really holds, never what it claims: a
  // small file may claim a huge size, or unpack to far more than it claims. False for a stream
  // that is damaged or cut short, has anything after its end, or makes more or fewer bytes.
  virtual bool Unpack(const std::uint8_t* in, std::size_t size, std::uint32_t expected,
                      std::vector<std::uint8_t>& out) const = 0;
};

}  // namespace qvz
