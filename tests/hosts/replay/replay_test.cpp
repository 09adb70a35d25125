// Recorded runs: a recording that is not one, or is damaged, is refused in one sentence; a replay
// that goes another way than its recording says so; neither ever crashes or hangs. The player's
// keys do not disturb a replay, except Ctrl+Break, which stops it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "apps/session/session.h"
#include "hosts/headless/headless_backend.h"
#include "hosts/replay/replay_format.h"
#include "screens/key_script.h"
#include "state/files/setup_file.h"
#include "test_support.h"

namespace qvz {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string messages;
};

// A recording's file with its checksum made to match what it holds.
std::vector<std::uint8_t> Sealed(std::vector<std::uint8_t> file) {
  const std::uint32_t crc = Crc32(file.data(), file.size() - 4);
  for (int i = 0; i < 4; ++i) file[file.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  return file;
}

// A recording's file with the header's claimed size of the records set to `claim`.
std::vector<std::uint8_t> Claiming(std::vector<std::uint8_t> file, std::uint32_t claim) {
  for (int i = 0; i < 4; ++i) file[8 + i] = static_cast<std::uint8_t>(claim >> (8 * i));
  return Sealed(std::move(file));
}

// The header of a file in this program's format: up to the packed records.
std::size_t HeaderSize(const std::vector<std::uint8_t>& file) {
  return kRecordingHeaderSize + 1 + file[kRecordingHeaderSize];
}

// The same recording as format 1 wrote it: no program version.
std::vector<std::uint8_t> FormatOne(std::vector<std::uint8_t> file) {
  file.erase(file.begin() + kRecordingHeaderSize,
             file.begin() + static_cast<std::ptrdiff_t>(HeaderSize(file)));
  file[6] = 1;
  return Sealed(std::move(file));
}

std::uint32_t ClaimOf(const std::vector<std::uint8_t>& file) {
  return static_cast<std::uint32_t>(file[8] | file[9] << 8 | file[10] << 16 | file[11] << 24);
}

// One record of a recording's body: its tag, argument and where its bytes lie.
struct RecordSpan {
  RecordTag tag;
  std::uint64_t argument;
  std::size_t begin;
  std::size_t end;  // one past
};

// The records of a well-formed body, in order.
std::vector<RecordSpan> Records(const std::vector<std::uint8_t>& body) {
  std::vector<RecordSpan> spans;
  RecordReader r(body.data(), body.size());
  std::uint64_t n = 0;
  const std::uint8_t* at = nullptr;
  while (!r.AtEnd()) {
    const std::size_t begin = r.Position();
    EXPECT_TRUE(r.Number(n));
    const auto tag = static_cast<RecordTag>(n & 7);
    const std::uint64_t argument = n >> 3;
    if (tag == RecordTag::Keys) {
      for (std::uint64_t i = 0; i < argument; ++i) r.Number(n);
    } else if (tag == RecordTag::FileRead) {
      r.Number(n);  // the file's size
      for (std::uint64_t i = 0; i < argument; ++i) {
        r.Number(n);  // gap
        r.Number(n);
        r.Bytes(n, at);
      }
    } else if (tag == RecordTag::FileWrite && argument > 0) {
      r.Bytes(argument - 1, at);
    }
    spans.push_back({tag, argument, begin, r.Position()});
  }
  return spans;
}

// The body with the `nth` record (from 0) of kind `tag` replaced by `bytes`.
std::vector<std::uint8_t> Replaced(const std::vector<std::uint8_t>& body, RecordTag tag, int nth,
                                   const std::vector<std::uint8_t>& bytes) {
  for (const RecordSpan& span : Records(body)) {
    if (span.tag != tag || nth-- > 0) continue;
    std::vector<std::uint8_t> out(body.begin(), body.begin() + span.begin);
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), body.begin() + span.end, body.end());
    return out;
  }
  ADD_FAILURE() << "no such record";
  return body;
}

// A record of one number: `tag` with `argument`.
std::vector<std::uint8_t> Record(RecordTag tag, std::uint64_t argument) {
  RecordWriter w;
  w.Record(tag, argument);
  return w.Out();
}

// A read of the setup file that answers `bytes` (as the first read of a run: every byte a change).
std::vector<std::uint8_t> FileRead(const std::vector<std::uint8_t>& bytes) {
  RecordWriter w;
  w.Record(RecordTag::FileRead, bytes.empty() ? 0 : 1);
  w.Number(bytes.size());
  if (!bytes.empty()) {
    w.Number(0);
    w.Number(bytes.size());
    w.Bytes(bytes.data(), bytes.size());
  }
  return w.Out();
}

class ReplayTest : public ::testing::Test {
 protected:
  // A short game: play, two moves, Ctrl+Break.
  ReplayTest() {
    HeadlessBackend backend(files);
    testing::KeyScript keys(backend);
    keys.Pause(1.5).Type("5").Pause(2).Press(testing::Right(), 2).Pause(1).Press(KeyPress::Break());
    RunOptions options;
    options.recordPath = Path("game.qvzrec");
    std::ostringstream messages;
    RunProgram(backend, "", options, recordings, messages, InFolder());
    std::string problem;
    EXPECT_TRUE(
        ReadRecording(*recordings.files, *recordings.deflate, options.recordPath, game, problem))
        << problem;
    length = backend.Now();
  }

  std::string Path(const char* name) const { return (folder.Path() / name).string(); }
  RunHooks InFolder() { return RunHooks{}; }

  // Replays the file's bytes in `backend`, as fast as it goes or at the recorded pace.
  Outcome Replay(const std::vector<std::uint8_t>& bytes, Backend* window = nullptr) {
    const std::string path = Path("replayed.qvzrec");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    HeadlessBackend unused(files);
    RunOptions options;
    options.replayPath = path;
    options.fast = window == nullptr;
    std::ostringstream messages;
    Outcome outcome;
    outcome.status =
        RunProgram(window ? *window : unused, "", options, recordings, messages, InFolder());
    outcome.messages = messages.str();
    return outcome;
  }

  const Recordings recordings = testing::DesktopRecordings();
  testing::TempFolder folder;
  PosixStorage files{folder.Path()};
  Recording game;
  double length = 0;
};

TEST_F(ReplayTest, FilesThatAreNoRecordingOrDamagedAreRefusedInOneSentence) {
  const std::vector<std::uint8_t> good = EncodeRecording(game, *recordings.deflate);
  auto flipped = good;
  flipped[flipped.size() / 2] ^= 0x10;
  auto newer = good;
  newer[6] = 3;
  newer = Sealed(newer);
  // The program version's length runs past the records, or its text is no text.
  auto longVersion = good;
  longVersion[kRecordingHeaderSize] = 200;
  auto binaryVersion = good;
  binaryVersion[kRecordingHeaderSize + 1] = '\n';
  // The checksum is right but what it covers is no deflated data.
  std::vector<std::uint8_t> garbled(good.begin(),
                                    good.begin() + static_cast<std::ptrdiff_t>(HeaderSize(good)));
  garbled.insert(garbled.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const std::uint32_t crc2 = Crc32(garbled.data(), garbled.size());
  for (int i = 0; i < 4; ++i) garbled.push_back(static_cast<std::uint8_t>(crc2 >> (8 * i)));
  // A megabyte of zero records packs into about a kilobyte: with a smaller claim, a bomb.
  Recording zeros = game;
  zeros.body.assign(1 << 20, 0);
  const std::vector<std::uint8_t> packedZeros = EncodeRecording(zeros, *recordings.deflate);
  const std::uint32_t zerosSize = static_cast<std::uint32_t>(zeros.body.size() + 1);
  // Something after the end of the packed records.
  std::vector<std::uint8_t> trailing(good.begin(), good.end() - 16);
  trailing.push_back(0);
  trailing.insert(trailing.end(), good.end() - 16, good.end());

  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* says;
  } cases[] = {
      {"empty", {}, "is empty"},
      {"a PNG",
       {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
       "is not a qvz recording"},
      {"text", {'Q', 'V', 'Z', 'S', 'E', 'T', 'U', 'P'}, "is not a qvz recording"},
      {"the magic alone", {'Q', 'V', 'Z', 'R', 'E', 'C'}, "is cut short"},
      {"cut short", {good.begin(), good.end() - 5}, "is damaged or cut short"},
      {"one byte changed", flipped, "is damaged or cut short"},
      {"a newer format", newer, "is in recording format 3; this qvz reads formats 1 to 2"},
      {"a program version past the end", Sealed(longVersion), "program version runs past"},
      {"a program version that is no text", Sealed(binaryVersion), "program version is not text"},
      {"records that do not unpack", garbled, "its records do not unpack"},
      {"a claim of 512 MiB", Claiming(good, 512u << 20), "claims more records"},
      {"a claim of 4 GiB", Claiming(good, 0xFFFFFFFF), "claims more records"},
      {"records far longer than claimed", Claiming(packedZeros, 1000), "do not unpack"},
      {"records one byte longer than claimed", Claiming(packedZeros, zerosSize - 1),
       "do not unpack"},
      {"records one byte shorter than claimed", Claiming(packedZeros, zerosSize + 1),
       "do not unpack"},
      {"a byte after the packed records", Claiming(trailing, ClaimOf(good)), "do not unpack"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Replay(c.bytes);
    EXPECT_EQ(outcome.status, kReplayFailedStatus) << c.what;
    EXPECT_NE(outcome.messages.find(c.says), std::string::npos)
        << c.what << ": " << outcome.messages;
    EXPECT_EQ(std::count(outcome.messages.begin(), outcome.messages.end(), '\n'), 1) << c.what;
  }
  EXPECT_EQ(Replay(good).status, 0);
}

// A recording names the version of the program that made it; one of format 1, which names none,
// still replays. A replay that does not end as recorded says when another version made it.
TEST_F(ReplayTest, ARecordingNamesTheProgramVersionThatMadeIt) {
  EXPECT_EQ(game.programVersion, ProgramVersion());
  EXPECT_FALSE(ProgramVersion().empty());
  const std::vector<std::uint8_t> good = EncodeRecording(game, *recordings.deflate);
  Recording old;
  std::string problem;
  ASSERT_TRUE(DecodeRecording(FormatOne(good), *recordings.deflate, old, problem)) << problem;
  EXPECT_EQ(old.programVersion, "");
  EXPECT_EQ(old.body, game.body);
  EXPECT_NE(Replay(FormatOne(good)).messages.find("ended as recorded"), std::string::npos);

  const auto made = [this](const std::string& version, int extraScore) {
    Recording r = game;
    r.programVersion = version;
    r.ending.score += extraScore;
    return Replay(EncodeRecording(r, *recordings.deflate)).messages;
  };
  const std::string note = ", this is qvz " + std::string(ProgramVersion()) + "\n";
  EXPECT_TRUE(made("0.9.1", 1).ends_with("; it was recorded by qvz 0.9.1" + note))
      << made("0.9.1", 1);
  EXPECT_NE(made("0.9.1", 0).find("ended as recorded"), std::string::npos);
  EXPECT_EQ(made(std::string(ProgramVersion()), 1).find("recorded by"), std::string::npos);
  EXPECT_EQ(made("", 1).find("recorded by"), std::string::npos);
}

// A file larger than any recording is refused before a byte of it is read.
TEST_F(ReplayTest, AFileTooLargeForARecordingIsNotRead) {
  const std::string path = Path("huge.qvzrec");
  std::ofstream(path, std::ios::binary).write("QVZREC", 6);
  fs::resize_file(path, kMaxRecordingSize + 1);  // sparse: nothing is written to the disk
  HeadlessBackend unused(files);
  RunOptions options;
  options.replayPath = path;
  options.fast = true;
  std::ostringstream messages;
  EXPECT_EQ(RunProgram(unused, "", options, recordings, messages), kReplayFailedStatus);
  EXPECT_EQ(messages.str(),
            "qvz: " + path + " is too large to be a qvz recording; nothing was replayed\n");
}

// A host that keeps no recordings (the browser's) plays a run as it is, and refuses to record or
// replay one in a sentence, touching no file.
TEST_F(ReplayTest, AHostWithoutRecordingsPlaysButNeitherRecordsNorReplays) {
  const std::string kept = Path("game.qvzrec");
  std::ofstream(kept, std::ios::binary).write("QVZREC", 6);
  const auto run = [&](const RunOptions& options, std::string& messages) {
    HeadlessBackend backend(files);
    backend.PressAt(1, KeyPress::Break());
    std::ostringstream said;
    const int status = RunProgram(backend, "", options, Recordings{}, said);
    messages = said.str();
    return status;
  };
  std::string messages;
  EXPECT_EQ(run(RunOptions{}, messages), 0);
  EXPECT_EQ(messages, "");
  RunOptions record;
  record.recordPath = Path("new.qvzrec");
  RunOptions replay;
  replay.replayPath = kept;
  for (const RunOptions& options : {record, replay}) {
    EXPECT_EQ(run(options, messages), kReplayFailedStatus);
    EXPECT_EQ(messages, "qvz: runs are neither recorded nor replayed here\n");
  }
  EXPECT_FALSE(fs::exists(record.recordPath));
  EXPECT_EQ(fs::file_size(kept), 6u);
}

TEST_F(ReplayTest, AReplayThatGoesAnotherWaySaysHow) {
  const auto changed = [this](const std::function<void(Recording&)>& change) {
    Recording r = game;
    change(r);
    return EncodeRecording(r, *recordings.deflate);
  };
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* says;
  } cases[] = {
      {"no records", changed([](Recording& r) { r.body.clear(); }),
       "the game asked for the keyboard after the end of the recording"},
      {"cut inside a record", changed([](Recording& r) { r.body.resize(r.body.size() / 2); }),
       "the recording is damaged at byte"},
      {"a record too many", changed([](Recording& r) { r.body.push_back(0); }),
       "ended before its recording did"},
      {"another score", changed([](Recording& r) { r.ending.score += 1; }), "score 0 (recorded 1)"},
      {"another screen", changed([](Recording& r) { r.ending.screenHash ^= 1; }),
       "another final screen"},
      {"another start", changed([](Recording& r) { r.body.insert(r.body.begin(), 0); }),
       "the game asked for the keyboard where the recording has the clock"},
      // Answers no machine gives.
      {"the clock going back", changed([](Recording& r) {
         r.body = Replaced(r.body, RecordTag::Clock, 3,
                           Record(RecordTag::Clock, RecordWriter::ZigZag(-1)));
       }),
       "the clock goes back"},
      {"a time of day before midnight", changed([](Recording& r) {
         r.body = Replaced(r.body, RecordTag::TimeOfDay, 0,
                           Record(RecordTag::TimeOfDay, RecordWriter::ZigZag(-1)));
       }),
       "no time of day"},
      {"a flood of key presses", changed([](Recording& r) {
         RecordWriter flood;
         flood.Record(RecordTag::Keys, 5000);
         for (int i = 0; i < 5000; ++i) flood.Number('a' << 2);
         r.body = Replaced(r.body, RecordTag::Keys, 0, flood.Out());
       }),
       "more key presses at once than a keyboard gives"},
      {"a save's problem of 2000 characters", changed([](Recording& r) {
         std::vector<std::uint8_t> save = Record(RecordTag::FileWrite, 2001);
         save.insert(save.end(), 2000, 'x');
         r.body = Replaced(r.body, RecordTag::FileWrite, 0, save);
       }),
       "a save's problem longer than any"},
      {"a read of the setup file longer than asked", changed([](Recording& r) {
         r.body = Replaced(r.body, RecordTag::FileRead, 0,
                           FileRead(std::vector<std::uint8_t>(kSetupFileSize + 1, 6)));
       }),
       "the recording is damaged"},
      {"a time of day past the day's end", changed([](Recording& r) {
         r.body = Replaced(r.body, RecordTag::TimeOfDay, 0,
                           Record(RecordTag::TimeOfDay, RecordWriter::ZigZag(86401000000)));
       }),
       "no time of day"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Replay(c.bytes);
    EXPECT_EQ(outcome.status, kReplayFailedStatus) << c.what;
    EXPECT_NE(outcome.messages.find(c.says), std::string::npos)
        << c.what << ": " << outcome.messages;
  }
}

// A read of the setup file shorter than the game's bytes is what a short file gives: the game fills
// it out with the delivered bytes, as it does a short file on disk. The recording's one read,
// forged to hold only the first 0, 100 or 2452 of the bytes it held, replays to the very same end;
// the same bytes spoiled end some way, never in a crash (the sanitizer build runs this too).
TEST_F(ReplayTest, AShortReadOfTheSetupFileIsFilledOut) {
  const std::vector<RecordSpan> spans = Records(game.body);
  ASSERT_EQ(std::count_if(spans.begin(), spans.end(),
                          [](const RecordSpan& s) { return s.tag == RecordTag::FileRead; }),
            1);
  for (const std::size_t size : {0, 100, 2452}) {
    for (const bool spoiled : {false, true}) {
      std::vector<std::uint8_t> bytes(DeliveredSetupFile().begin(),
                                      DeliveredSetupFile().begin() + size);
      if (spoiled) std::fill(bytes.begin(), bytes.end(), 0xFF);
      Recording r = game;
      r.body = Replaced(r.body, RecordTag::FileRead, 0, FileRead(bytes));
      const Outcome outcome = Replay(EncodeRecording(r, *recordings.deflate));
      if (!spoiled) {
        EXPECT_EQ(outcome.status, 0) << size << ": " << outcome.messages;
        EXPECT_NE(outcome.messages.find("ended as recorded"), std::string::npos)
            << size << ": " << outcome.messages;
      } else {
        EXPECT_TRUE(outcome.status == 0 || outcome.status == kReplayFailedStatus)
            << size << ": " << outcome.messages;
      }
    }
  }
}

// Whatever the records say, with a checksum to match: an answer, a refusal or a mismatch, never a
// crash (the sanitizer build runs this too) and never a hang.
TEST_F(ReplayTest, RandomRecordsNeverCrash) {
  std::mt19937 random(12345);
  for (int round = 0; round < 60; ++round) {
    Recording r = game;
    if (round < 20) {
      r.body.resize(random() % 64);
      for (auto& b : r.body) b = static_cast<std::uint8_t>(random());
    } else {
      for (int k = 0; k < 1 + round % 4; ++k) {
        r.body[random() % r.body.size()] = static_cast<std::uint8_t>(random());
      }
    }
    const Outcome outcome = Replay(EncodeRecording(r, *recordings.deflate));
    EXPECT_TRUE(outcome.status == kReplayFailedStatus ||
                outcome.messages.find("ended as recorded") != std::string::npos)
        << outcome.messages;
  }
}

// A recording is written whole once the game has ended, or not at all: a place that cannot take
// one is said before the game starts, and a write that fails leaves nothing behind (least of all
// an empty file).
TEST_F(ReplayTest, ARecordingIsWrittenWholeOrNotAtAll) {
  const auto record = [](const fs::path& path, std::string& messages) {
    HeadlessBackend backend;
    backend.PressAt(1, KeyPress::Break());
    RunOptions options;
    options.recordPath = path.string();
    std::ostringstream said;
    const int status = RunProgram(backend, "", options, testing::DesktopRecordings(), said);
    messages = said.str();
    return status;
  };
  std::string messages;
  EXPECT_EQ(record(folder.Path() / "missing" / "game.qvzrec", messages), kReplayFailedStatus);
  EXPECT_NE(messages.find("cannot record into"), std::string::npos) << messages;

  const struct {
    const char* what;
    std::function<bool(const fs::path&)> arrange;  // in a child process; false: not here
    const char* says;
  } failures[] = {
      {"file-size limit",
       [](const fs::path&) {
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{100, 100};
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
       },
       "File too large"},
      {"full disk",
       [](const fs::path& f) {
         if (!testing::MountTinyFileSystem(f)) return false;
         testing::FillUp(f);
         return true;
       },
       "No space left on device"},
  };
  for (const auto& failure : failures) {
    testing::TempFolder place;
    const fs::path path = place.Path() / "game.qvzrec";
    const std::string said = testing::InChild([&] {
      if (!failure.arrange(place.Path())) return std::string("not here");
      std::string told;
      const int status = record(path, told);
      std::string left;
      for (const auto& entry : fs::directory_iterator(place.Path())) {
        const std::string name = entry.path().filename().string();
        if (name != "filler") left += " " + name;
      }
      return std::to_string(status) + " " + told + "left:" + left;
    });
    if (said == "not here") {
      std::cout << "(" << failure.what << ": not on this system)\n";
      continue;
    }
    EXPECT_TRUE(said.starts_with("2 qvz: the recording " + path.string() +
                                 " could not be written (" + failure.says +
                                 "); nothing was recorded\nleft:"))
        << failure.what << ": " << said;
    EXPECT_TRUE(said.ends_with("left:")) << failure.what << ": " << said;
  }
}

TEST_F(ReplayTest, ThePlayersKeysAreIgnoredAndCtrlBreakStopsTheReplay) {
  const std::vector<std::uint8_t> bytes = EncodeRecording(game, *recordings.deflate);
  {
    HeadlessBackend window;
    window.PressAt(1.0, testing::F1());
    window.TypeAt(1.6, "2");
    window.PressAt(3.6, testing::Left());
    const Outcome outcome = Replay(bytes, &window);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.messages.find("ended as recorded"), std::string::npos) << outcome.messages;
    EXPECT_NEAR(window.Now(), length, 0.1) << "the replay keeps the recorded pace";
  }
  HeadlessBackend window;
  window.PressAt(2.0, KeyPress::Break());
  const Outcome outcome = Replay(bytes, &window);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.messages.find("was stopped"), std::string::npos) << outcome.messages;
  EXPECT_LT(window.Now(), 2.1);
}

}  // namespace
}  // namespace qvz
