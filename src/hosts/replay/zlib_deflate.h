// The recordings' deflate on the desktop: zlib.
#pragma once

#include "hosts/replay/deflate.h"

namespace qvz {

class ZlibDeflate : public Deflate {
 public:
  void Pack(const std::uint8_t* data, std::size_t size,
            std::vector<std::uint8_t>& out) const override;
  bool Unpack(const std::uint8_t* in, std::size_t size, std::uint32_t expected,
              std::vector<std::uint8_t>& out) const override;
};

}  // namespace qvz
