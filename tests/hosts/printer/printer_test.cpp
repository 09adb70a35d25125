// The printer on the desktop: the page text it sends, and the destinations that need no server.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hosts/printer/cups_printer.h"
#include "hosts/printer/page_file.h"
#include "machine/page_text.h"
#include "test_support.h"

namespace qvz {
namespace {

// The C library's own code page 437 converter, as a second opinion on the table.
std::string IconvCp437(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(in.size() * 4, '\0');
  char* src = const_cast<char*>(in.data());
  char* dst = out.data();
  size_t srcLeft = in.size();
  size_t dstLeft = out.size();
  EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

TEST(PageText, EveryCharacterAsTheCLibraryConvertsIt) {
  for (int code = 0x20; code < 0x100; ++code) {
    if (code == 0x7F) continue;  // DEL: a control code to a printer, a house to iconv
    const std::string in(1, static_cast<char>(code));
    EXPECT_EQ(PageTextUtf8(in), IconvCp437(in)) << "code " << code;
  }
}

TEST(PageText, DosLineEndsBecomeUnixOnes) {
  EXPECT_EQ(PageTextUtf8("\xC9\xCD\xBB\r\n\xBA a \xBA\r\n"), "╔═╗\n║ a ║\n");
  // Only the pair is a line end: a CR alone stays, as do the other control codes.
  EXPECT_EQ(PageTextUtf8("a\rb\n\r\x0C"), "a\rb\n\r\x0C");
}

class FilePrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qvz-printer-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
};

TEST_F(FilePrinter, PagesAreAppended) {
  const auto path = dir_ / "pages.txt";
  CupsPrinter printer("file:" + path.string());
  EXPECT_EQ(printer.Status(), 0x90);
  std::string error;
  ASSERT_TRUE(printer.Print("\xC9\xCD\xBB\r\n", error)) << error;
  ASSERT_TRUE(printer.Print("\xC8\xCD\xBC\r\n", error)) << error;
  EXPECT_EQ(Read(path), "╔═╗\n╚═╝\n");
}

TEST_F(FilePrinter, UnwritablePlaceIsNotSelectedAndComesBack) {
  const auto path = dir_ / "later" / "pages.txt";
  CupsPrinter printer("file:" + path.string());
  EXPECT_EQ(printer.Status() & 0x10, 0);
  std::string error;
  EXPECT_FALSE(printer.Print("x\r\n", error));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;

  std::filesystem::create_directory(dir_ / "later");
  EXPECT_EQ(printer.Status(), 0x90);
  EXPECT_TRUE(printer.Print("x\r\n", error)) << error;
  EXPECT_EQ(Read(path), "x\n");
}

// Why the printer is not ready is said once, on the first check that finds it so, and again only
// when the reason changes or after the printer was ready.
TEST_F(FilePrinter, WhyItIsNotReadyIsSaidOnce) {
  const auto folder = dir_ / "later";
  std::ostringstream said;
  CupsPrinter printer("file:" + (folder / "pages.txt").string(), said);
  const std::string missing =
      "qvz: the printer is not ready: the folder " + folder.string() + " does not exist\n";
  EXPECT_EQ(printer.Status() & 0x10, 0);
  EXPECT_EQ(printer.Status() & 0x10, 0);
  EXPECT_EQ(said.str(), missing);
  std::filesystem::create_directory(folder);
  EXPECT_EQ(printer.Status(), 0x90);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(printer.Status() & 0x10, 0);
  EXPECT_EQ(said.str(), missing + missing);
}

TEST_F(FilePrinter, AFullDiskIsNotReady) {
  const auto path = dir_ / "pages.txt";
  const std::string said = testing::InChild([&]() -> std::string {
    if (!testing::MountTinyFileSystem(dir_)) return "no tiny file system here";
    std::ofstream(path) << "";
    testing::FillUp(dir_);
    std::ostringstream messages;
    CupsPrinter printer("file:" + path.string(), messages);
    if (printer.Status() & 0x10) return "ready";
    return messages.str();
  });
  if (said == "no tiny file system here") GTEST_SKIP() << said;
  EXPECT_EQ(said,
            "qvz: the printer is not ready: the disk holding " + path.string() + " is full\n");
}

// With no server to ask, every CUPS destination is not selected, says so once, and a page fails
// with a reason.
TEST(CupsDestination, NoServerMeansNotSelected) {
  ::setenv("CUPS_SERVER", "/nonexistent/qvz-cups.sock", 1);
  for (const char* name : {"", "nosuch", "nosuch/instance"}) {
    std::ostringstream said;
    CupsPrinter printer(name, said);
    EXPECT_EQ(printer.Status() & 0x10, 0) << "destination '" << name << "'";
    EXPECT_EQ(printer.Status() & 0x10, 0) << "destination '" << name << "'";
    const std::string expected = *name == '\0' ? "there is no default printer"
                                               : std::string("there is no printer named ") + name;
    const std::string text = said.str();
    EXPECT_TRUE(text.starts_with("qvz: the printer is not ready: " + expected)) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    std::string error;
    EXPECT_FALSE(printer.Print("x\r\n", error)) << "destination '" << name << "'";
    EXPECT_FALSE(error.empty());
  }
}

// Without the printing system's library the program still runs: a destination is not ready and
// says why once, a page fails with the reason, and a file still takes pages.
TEST_F(FilePrinter, NoPrintingLibraryLeavesFilesWorking) {
  std::ostringstream said;
  CupsPrinter printer("", said, "libqvz-no-such-cups.so.2");
  EXPECT_EQ(printer.Status() & 0x10, 0);
  EXPECT_EQ(printer.Status() & 0x10, 0);
  const std::string text = said.str();
  EXPECT_TRUE(
      text.starts_with("qvz: the printer is not ready: the printing system's library "
                       "libqvz-no-such-cups.so.2 cannot be loaded"))
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  std::string error;
  EXPECT_FALSE(printer.Print("x\r\n", error));
  EXPECT_NE(error.find("cannot be loaded"), std::string::npos) << error;

  const std::filesystem::path page = dir_ / "page.txt";
  CupsPrinter file("file:" + page.string(), said, "libqvz-no-such-cups.so.2");
  EXPECT_NE(file.Status() & 0x10, 0);
  EXPECT_TRUE(file.Print("x\r\n", error)) << error;
  EXPECT_EQ(Read(page), "x\n");
}

// With no printer named and no default destination, LPT1 is a file, always ready: each page is
// a new file in the folder, and the notices say where.
TEST_F(FilePrinter, NoDefaultSavesEachPageAsAFile) {
  ::setenv("CUPS_SERVER", "/nonexistent/qvz-cups.sock", 1);
  for (const char* library : {kCupsSoname, "libqvz-no-such-cups.so.2"}) {
    const auto folder = dir_ / library;
    std::ostringstream said;
    std::ostringstream notices;
    CupsPrinter printer("", said, library);
    printer.SaveWithoutDefault(folder, notices);
    EXPECT_EQ(printer.Status(), 0x90) << library;
    std::string error;
    ASSERT_TRUE(printer.Print("\xC9\xCD\xBB\r\n", error)) << error;
    EXPECT_EQ(said.str(), "") << library;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry);
    ASSERT_EQ(files.size(), 1u) << library;
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(name.starts_with("qvz-rules-") && name.ends_with(".txt")) << name;
    EXPECT_EQ(Read(files[0]), "╔═╗\n");
    EXPECT_EQ(notices.str(), "qvz: rules page saved as " + files[0].string() + "\n");
  }
  // A destination named keeps its "not ready", known or not.
  std::ostringstream said;
  std::ostringstream notices;
  CupsPrinter named("nosuch", said);
  named.SaveWithoutDefault(dir_, notices);
  EXPECT_EQ(named.Status() & 0x10, 0);
  std::string error;
  EXPECT_FALSE(named.Print("x\r\n", error));
  EXPECT_EQ(notices.str(), "");
}

TEST_F(FilePrinter, PageFilesAreNamedAsScreenshotsAndNeverReplaceAFile) {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 13;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  EXPECT_EQ(PageFileName(when, 1), "qvz-rules-20261213-090507.txt");
  EXPECT_EQ(PageFileName(when, 12), "qvz-rules-20261213-090507-12.txt");

  std::ofstream(dir_ / PageFileName(when, 1)) << "someone else's";
  std::string error;
  EXPECT_EQ(SavePageFile(dir_, when, "one", error), dir_ / PageFileName(when, 2)) << error;
  EXPECT_EQ(SavePageFile(dir_, when, "two", error), dir_ / PageFileName(when, 3)) << error;
  EXPECT_EQ(Read(dir_ / PageFileName(when, 1)), "someone else's");
  EXPECT_EQ(Read(dir_ / PageFileName(when, 2)), "one");
  EXPECT_EQ(Read(dir_ / PageFileName(when, 3)), "two");
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 3) << "a temporary file was left behind";

  EXPECT_TRUE(SavePageFile(dir_ / "missing", when, "three", error).empty());
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace qvz
