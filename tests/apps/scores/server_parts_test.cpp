// The score server's small parts: its settings from the command line and the config file, the
// names it takes, the per-address limit, and what it escapes in its pages.
#include <gtest/gtest.h>

#include <fstream>

#include "apps/scores/options.h"
#include "apps/scores/pages.h"
#include "apps/scores/submit.h"
#include "test_support.h"

namespace qvz::scores {
namespace {

TEST(ScoreOptionsTest, TheConfigFileSetsAndTheCommandLineWins) {
  testing::TempFolder folder;
  const std::string config = (folder.Path() / "scores.conf").string();
  std::ofstream(config) << "# the server\nlisten = 0.0.0.0:9000  # all addresses\n"
                           "checkers = 3\ndata-dir = /var/lib/x\nchecker-only = true\n";
  ServerOptions o;
  std::string problem;
  // The file's checkers = 3 loses to --checkers=2 on the command line, and both the --name=value
  // and the --name value forms are read.
  ASSERT_TRUE(ParseOptions({"--config", config, "--checkers=2", "--site", "s"}, o, problem))
      << problem;
  EXPECT_EQ(o.listenHost, "0.0.0.0");
  EXPECT_EQ(o.listenPort, 9000);
  EXPECT_EQ(o.checkers, 2);
  EXPECT_EQ(o.dataDir, "/var/lib/x");
  EXPECT_EQ(o.site, "s");
  EXPECT_TRUE(o.checkerOnly);

  ServerOptions defaults;
  ASSERT_TRUE(ParseOptions({}, defaults, problem));
  EXPECT_EQ(defaults.listenHost + ":" + std::to_string(defaults.listenPort), "127.0.0.1:8090");
  EXPECT_EQ(defaults.dataDir, "./scores-data");
  EXPECT_EQ(defaults.checkers, 1);

  // Each list must fail with a problem named: a count that is no number, a listen without a host,
  // an unknown option, a bare word, an option missing its value, a config file that is not there.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--checkers", "many"},
                                             {"--listen", "8090"},
                                             {"--colour", "red"},
                                             {"stray"},
                                             {"--site"},
                                             {"--config", (folder.Path() / "none").string()}}) {
    ServerOptions ignored;
    EXPECT_FALSE(ParseOptions(bad, ignored, problem)) << bad[0];
    EXPECT_FALSE(problem.empty());
  }
}

TEST(ScoreNamesTest, OneToFifteenPrintableCharacters) {
  // Markup is a valid name, since pages escape it where they show it.
  for (const char* good : {"a", "Bot", "fifteen chars!!", "Zoë Ñandú", "<b>x</b>"}) {
    EXPECT_TRUE(ValidName(good)) << good;
  }
  // Refused: empty, sixteen characters, control characters, and byte sequences that are not
  // well-formed UTF-8.
  for (const char* bad : {"", "sixteen chars!!!", "tab\there", "new\nline", "\x7f", "\xc3",
                          "\xc0\xaf", "\xed\xa0\x80"}) {
    EXPECT_FALSE(ValidName(bad)) << bad;
  }
}

TEST(RateLimiterTest, AnAddressGetsItsBurstThenWaits) {
  RateLimiter limiter(3);
  int retry = 0;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Take("10.0.0.1", retry));
  EXPECT_FALSE(limiter.Take("10.0.0.1", retry));
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 20);
  EXPECT_TRUE(limiter.Take("10.0.0.2", retry)) << "another address has its own";
}

TEST(ScorePagesTest, WhatAPlayerTypedIsShownAsText) {
  GameRow g;
  g.id = 7;
  g.name = "<b>x</b>\"&'";
  g.state = GameState::Checked;
  CheckResult r;
  r.reason = "<script>";
  r.verdict = Verdict::Damaged;
  g.result = r;
  const std::string page = GamePage(g, true);
  // Each of the five characters becomes its entity, so nothing of the name reaches the page as
  // markup.
  EXPECT_NE(page.find("&lt;b&gt;x&lt;/b&gt;&quot;&amp;&#39;"), std::string::npos);
  EXPECT_EQ(page.find("<b>x"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  // Json quotes its text and escapes the quote, the backslash, newline and the angle brackets, so
  // '</script>' cannot end a script element it is placed in.
  EXPECT_EQ(Json("a\"\\\n</script>"), "\"a\\\"\\\\\\u000a\\u003c/script\\u003e\"");
}

}  // namespace
}  // namespace qvz::scores
