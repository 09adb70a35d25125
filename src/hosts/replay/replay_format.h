// Recorded runs: the layout of a recording file (docs/replay-format.md), its checksum, and the
// small integer codes its records are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/replay/deflate.h"
#include "machine/screen.h"

namespace qvz {

inline constexpr std::string_view kRecordingMagic = "QVZREC";
// The format this program writes; it reads format 1 too, which names no program version.
inline constexpr std::uint16_t kRecordingVersion = 2;
inline constexpr std::uint16_t kOldestRecordingVersion = 1;
// Header: magic, format and the size of the records unpacked; from format 2 on, the program
// version that made the recording follows (a byte with its length, then its text). Footer: status,
// score, screen hash and the checksum.
inline constexpr std::size_t kRecordingHeaderSize = 12;
inline constexpr std::size_t kMaxProgramVersionSize = 64;
inline constexpr std::size_t kRecordingFooterSize = 16;

// The records of a day of play and then some: a second of play makes about 0.4 KB of them (the
// clock is asked several times a tick), a day some 33 MB. A claim beyond this is refused at once,
// before anything is unpacked.
inline constexpr std::uint32_t kMaxRecordsSize = 36u << 20;
// The most that deflate makes of that many bytes (zlib's compressBound), with header and footer:
// a larger file cannot be a recording.
inline constexpr std::uintmax_t kMaxRecordingSize =
    kRecordingHeaderSize + 1 + kMaxProgramVersionSize + kMaxRecordsSize + (kMaxRecordsSize >> 12) +
    (kMaxRecordsSize >> 14) + (kMaxRecordsSize >> 25) + 13 + kRecordingFooterSize;

// What a record answers: the low three bits of its first number.
enum class RecordTag : std::uint8_t {
  Clock = 0,      // Monotonic
  NoKeys = 1,     // a run of PollInput calls that found nothing
  Keys = 2,       // a PollInput call that found key presses
  TimeOfDay = 3,  // StartTimeOfDay
  Sound = 4,      // SoundPending
  Answer = 5,     // DisplayAvailable, PrinterStatus, PrintJob
  FileRead = 6,   // a read of the setup file
  FileWrite = 7,  // the outcome of a save of the setup file
};

// Which question an Answer record answers: the low two bits of its argument.
enum class AnswerKind : std::uint8_t { Display = 0, Printer = 1, PrintJob = 2 };

// How a run ended; a replay has to end the same way.
struct RunEnding {
  std::int32_t status = 0;
  std::int32_t score = 0;
  std::uint32_t screenHash = 0;
  bool operator==(const RunEnding&) const = default;
};

struct Recording {
  std::string commandTail;
  std::vector<std::uint8_t> body;  // the records, in call order
  RunEnding ending;
  // The version of the program that made it (ProgramVersion); empty for a format 1 file.
  std::string programVersion;
};

// The running program's version, as a recording names it.
std::string_view ProgramVersion();

// CRC-32 (the one of zip and PNG), continued from `crc`.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);
// CRC-32 over the attributes of every pixel, then the palette's components.
std::uint32_t ScreenHash(const Screen& screen);

// Times travel as whole microseconds; both sides turn them into seconds the same way, so that a
// replayed game computes with the very same values.
double MicrosToSeconds(std::int64_t micros);

// The file of a recording in this program's format, its records packed by `deflate`.
std::vector<std::uint8_t> EncodeRecording(const Recording& recording, const Deflate& deflate);
// False, with a sentence for the terminal in `problem`, for a file that is not a recording this
// program can read, or one that is damaged or cut short.
bool DecodeRecording(const std::vector<std::uint8_t>& file, const Deflate& deflate, Recording& out,
                     std::string& problem);

// Appends unsigned LEB128 numbers and raw bytes.
class RecordWriter {
 public:
  void Number(std::uint64_t value);
  void Signed(std::int64_t value) { Number(ZigZag(value)); }
  void Bytes(const std::uint8_t* data, std::size_t size) {
    out_.insert(out_.end(), data, data + size);
  }
  // A record's first number: its tag and argument together.
  void Record(RecordTag tag, std::uint64_t argument) {
    Number((argument << 3) | static_cast<std::uint64_t>(tag));
  }
  std::vector<std::uint8_t>& Out() { return out_; }

  static std::uint64_t ZigZag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
  }

 private:
  std::vector<std::uint8_t> out_;
};

// Reads what RecordWriter wrote; every read is checked against the end of the data.
class RecordReader {
 public:
  RecordReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Number(std::uint64_t& value);
  bool Signed(std::int64_t& value);
  bool Bytes(std::size_t count, const std::uint8_t*& at);
  bool AtEnd() const { return pos_ == size_; }
  std::size_t Position() const { return pos_; }
  std::size_t Left() const { return size_ - pos_; }

  static std::int64_t UnZigZag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace qvz
