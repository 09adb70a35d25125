#include "hosts/replay/zlib_deflate.h"

#include <zlib.h>

#include <array>

namespace qvz {

void ZlibDeflate::Pack(const std::uint8_t* data, std::size_t size,
                       std::vector<std::uint8_t>& out) const {
  uLongf packedSize = compressBound(static_cast<uLong>(size));
  const std::size_t at = out.size();
  out.resize(at + packedSize);
  compress2(&out[at], &packedSize, data, static_cast<uLong>(size), 9);
  out.resize(at + packedSize);
}

bool ZlibDeflate::Unpack(const std::uint8_t* in, std::size_t size, std::uint32_t expected,
                         std::vector<std::uint8_t>& out) const {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // Reserved, not filled: only the pages the records really take are ever touched.
  out.clear();
  out.reserve(expected);
  std::array<std::uint8_t, 1 << 16> piece;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(size);
  int result = Z_OK;
  bool ok = true;
  while (ok && result != Z_STREAM_END) {
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    result = inflate(&z, Z_NO_FLUSH);
    const std::size_t made = piece.size() - z.avail_out;
    // Z_BUF_ERROR: no progress possible, the stream is cut short.
    ok = (result == Z_OK || result == Z_STREAM_END) && made <= expected - out.size();
    if (ok) out.insert(out.end(), piece.data(), piece.data() + made);
  }
  inflateEnd(&z);
  // Nothing may follow the stream, and it must make exactly what the header says.
  return ok && z.avail_in == 0 && out.size() == expected;
}

}  // namespace qvz
