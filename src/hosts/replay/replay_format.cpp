/*
 * Builds and checks recording files. EncodeRecording lays out a 12-byte header (magic,
 * little-endian format number, unpacked size), then the program version and the deflated records
 * (the command tail's length and text, then the body). A footer of status, score, screen hash and
 * a CRC-32 over every byte before it closes the file. DecodeRecording checks these parts in turn
 * and fills a Recording. The records themselves are LEB128 numbers, zigzag-coded when signed,
 * written by RecordWriter and read back by RecordReader.
 */
#include "hosts/replay/replay_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qvz {

namespace {

// One entry per byte value, each the result of eight shift-and-xor steps, so Crc32 handles a whole
// byte with one lookup.
std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

void PutUint32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetUint32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Compares only as many bytes as the file has, so a short prefix of the magic passes here and is
// then reported as cut short instead.
bool StartsLikeMagic(const std::vector<std::uint8_t>& file) {
  const std::size_t n = std::min(file.size(), kRecordingMagic.size());
  return std::memcmp(file.data(), kRecordingMagic.data(), n) == 0;
}

}  // namespace

// The inversions before and after let a call continue from an earlier result: continuing from the
// CRC of a over b gives the CRC of a followed by b.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = MakeCrcTable();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t ScreenHash(const Screen& screen) {
  std::vector<std::uint8_t> bytes(screen.Pixels(), screen.Pixels() + kScreenWidth * kScreenHeight);
  // Only the low four bits of each pixel take part in the hash.
  for (std::uint8_t& b : bytes) b &= 15;
  for (const PaletteEntry& e : screen.Palette()) {
    bytes.insert(bytes.end(), {e.red, e.green, e.blue});
  }
  return Crc32(bytes.data(), bytes.size());
}

std::string_view ProgramVersion() {
  return QVZ_VERSION;
}

double MicrosToSeconds(std::int64_t micros) {
  return static_cast<double>(micros) / 1e6;
}

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC
// 0x02.
void RecordWriter::Number(std::uint64_t value) {
  while (value >= 0x80) {
    out_.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out_.push_back(static_cast<std::uint8_t>(value));
}

bool RecordReader::Number(std::uint64_t& value) {
  value = 0;
  // At most ten bytes are read; running out of data, or a tenth byte that still has its high bit
  // set, fails.
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos_ >= size_) return false;
    const std::uint8_t b = data_[pos_++];
    value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;  // longer than any 64-bit number
}

bool RecordReader::Signed(std::int64_t& value) {
  std::uint64_t u = 0;
  if (!Number(u)) return false;
  value = UnZigZag(u);
  return true;
}

// No copy is made: `at` points into the reader's data.
bool RecordReader::Bytes(std::size_t count, const std::uint8_t*& at) {
  if (count > Left()) return false;
  at = data_ + pos_;
  pos_ += count;
  return true;
}

std::vector<std::uint8_t> EncodeRecording(const Recording& recording, const Deflate& deflate) {
  RecordWriter records;
  records.Number(recording.commandTail.size());
  records.Bytes(reinterpret_cast<const std::uint8_t*>(recording.commandTail.data()),
                recording.commandTail.size());
  records.Bytes(recording.body.data(), recording.body.size());
  const std::vector<std::uint8_t>& raw = records.Out();

  // The format number goes into bytes 6 and 7 and the unpacked size into bytes 8 to 11, which
  // makes the 12-byte header; a longer program version is cut to 64 bytes.
  std::vector<std::uint8_t> out(kRecordingMagic.begin(), kRecordingMagic.end());
  out.push_back(static_cast<std::uint8_t>(kRecordingVersion & 0xFF));
  out.push_back(static_cast<std::uint8_t>(kRecordingVersion >> 8));
  PutUint32(out, static_cast<std::uint32_t>(raw.size()));
  const std::size_t versionSize = std::min(recording.programVersion.size(), kMaxProgramVersionSize);
  out.push_back(static_cast<std::uint8_t>(versionSize));
  out.insert(out.end(), recording.programVersion.begin(),
             recording.programVersion.begin() + static_cast<std::ptrdiff_t>(versionSize));
  // The clock and key records repeat themselves tick after tick: deflate shrinks them tenfold.
  deflate.Pack(raw.data(), raw.size(), out);
  PutUint32(out, static_cast<std::uint32_t>(recording.ending.status));
  PutUint32(out, static_cast<std::uint32_t>(recording.ending.score));
  PutUint32(out, recording.ending.screenHash);
  // The checksum covers every byte before it, the footer's other fields included.
  PutUint32(out, Crc32(out.data(), out.size()));
  return out;
}

bool DecodeRecording(const std::vector<std::uint8_t>& file, const Deflate& deflate, Recording& out,
                     std::string& problem) {
  if (file.empty()) {
    problem = "is empty";
    return false;
  }
  // No field beyond the magic and the format number is trusted until the checksum over the whole
  // file has matched.
  if (!StartsLikeMagic(file)) {
    problem = "is not a qvz recording";
    return false;
  }
  if (file.size() < kRecordingHeaderSize) {
    problem = "is cut short";
    return false;
  }
  const unsigned version = file[6] | (file[7] << 8);
  if (version < kOldestRecordingVersion || version > kRecordingVersion) {
    problem = "is in recording format " + std::to_string(version) + "; this qvz reads formats " +
              std::to_string(kOldestRecordingVersion) + " to " + std::to_string(kRecordingVersion);
    return false;
  }
  // The 28 bytes this demands also cover the version length byte and the first text byte read
  // below.
  if (file.size() < kRecordingHeaderSize + kRecordingFooterSize ||
      Crc32(file.data(), file.size() - 4) != GetUint32(&file[file.size() - 4])) {
    problem = "is damaged or cut short (its checksum does not match)";
    return false;
  }
  const std::uint32_t rawSize = GetUint32(&file[8]);
  const std::size_t footer = file.size() - kRecordingFooterSize;
  std::size_t records = kRecordingHeaderSize;
  std::string programVersion;
  if (version >= 2) {
    const std::size_t versionSize = file[kRecordingHeaderSize];
    const auto* text = reinterpret_cast<const char*>(&file[kRecordingHeaderSize + 1]);
    records = kRecordingHeaderSize + 1 + versionSize;
    if (versionSize > kMaxProgramVersionSize || records > footer) {
      problem = "is damaged (its program version runs past its end)";
      return false;
    }
    programVersion.assign(text, versionSize);
    if (!std::all_of(programVersion.begin(), programVersion.end(),
                     [](char c) { return c >= 0x20 && c < 0x7F; })) {
      problem = "is damaged (its program version is not text)";
      return false;
    }
  }
  // The unpacked size is refused before Unpack reserves room for it.
  if (rawSize > kMaxRecordsSize) {
    problem = "is damaged (it claims more records than any game makes)";
    return false;
  }
  // The records go straight into the recording's body; the command line before them is then
  // moved out of the way in place, so the records exist once.
  std::vector<std::uint8_t>& raw = out.body;
  // On failure the body is emptied and its memory released, so a refused file leaves nothing large
  // behind in `out`.
  if (!deflate.Unpack(&file[records], footer - records, rawSize, raw)) {
    raw.clear();
    raw.shrink_to_fit();
    problem = "is damaged (its records do not unpack)";
    return false;
  }
  RecordReader r(raw.data(), raw.size());
  std::uint64_t tailSize = 0;
  const std::uint8_t* tail = nullptr;
  if (!r.Number(tailSize) || !r.Bytes(tailSize, tail)) {
    raw.clear();
    raw.shrink_to_fit();
    problem = "is damaged (its command line runs past its end)";
    return false;
  }
  out.programVersion = std::move(programVersion);
  out.commandTail.assign(reinterpret_cast<const char*>(tail), tailSize);
  // Shifting the body down in place drops the command tail's bytes without a second copy of the
  // records.
  raw.erase(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(r.Position()));
  out.ending.status = static_cast<std::int32_t>(GetUint32(&file[footer]));
  out.ending.score = static_cast<std::int32_t>(GetUint32(&file[footer + 4]));
  out.ending.screenHash = GetUint32(&file[footer + 8]);
  return true;
}

}  // namespace qvz
