/*
 * Runs a table of sources through refuse, which looks at a script's text and returns a refusal, or
 * nothing when the script may go on. Most rows come in pairs around a limit: 256 KiB of text, 64
 * open brackets, a run of 64 unary operators, 4096 question marks. The others show what the scan
 * skips, what it still counts and what starts a run again.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarn_js/run.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_js::run::refuse;

constexpr const char* kDeep = "the script is nested too deeply to run safely";

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

struct Case {
  const char* label;
  std::string source;
  const char* refusal;  // nullptr: accepted
};

TEST(RunPrecheck, Table) {
  // Brackets of all three kinds share one depth: 21 times "([{" is 63, so one more is accepted and
  // two are not. The run across comments adds up to 30 + 30 + 5 = 65. Sizes in the messages are
  // rounded down, so 262145 bytes read as 256 KiB and 300000 as 292.
  const Case cases[] = {
      {"256 KiB exactly", std::string(262'144, 'a'), nullptr},
      {"one byte over", std::string(262'145, 'a'), "the script is too long (256 KiB; the limit is 256 KiB)"},
      {"300000 bytes", std::string(300'000, 'a'), "the script is too long (292 KiB; the limit is 256 KiB)"},
      {"64 brackets", repeat("([{", 21) + "(", nullptr},
      {"65 brackets", repeat("([{", 21) + "([", kDeep},
      {"closers never go below 0", ")))" + repeat("(", 64), nullptr},
      {"64 !", repeat("!", 64) + "a", nullptr},
      {"65 !", repeat("!", 65) + "a", kDeep},
      {"unary run across spaces and comments",
       repeat("- ", 30) + "/* c */" + repeat("-", 30) + "//x\n" + repeat("-", 5), kDeep},
      {"a letter starts a new run", repeat("!", 64) + "a" + repeat("!", 64), nullptr},
      {"a bracket starts a new run", repeat("!", 64) + "(" + repeat("!", 64), nullptr},
      {"4096 ?", repeat("?", 4096), nullptr},
      {"4097 ?", repeat("?", 4097), kDeep},
      {"4097 optional chains", "a" + repeat("?.b", 4097), kDeep},
      {"brackets in strings", "'" + repeat("(", 100) + "' \"" + repeat("[", 100) + "\"", nullptr},
      {"brackets in comments", "/*" + repeat("(", 100) + "*/ //" + repeat("[", 100), nullptr},
      {"brackets in templates count", "`" + repeat("(", 65) + "`", kDeep},
      {"brackets in regexes count", "/" + repeat("\\(", 65) + "/", kDeep},
      {"escaped quote stays in the string", "'\\'" + repeat("(", 100) + "'", nullptr},
      {"open string ends at the line feed", "'abc\n" + repeat("(", 65), kDeep},
      {"/*/ is no closer", "/*/" + repeat("(", 65) + "*/", nullptr},
      {"unclosed comment ends the scan", "/*" + repeat("(", 65), nullptr},
      {"vertical tab resets the run", repeat("!", 64) + "\v" + repeat("!", 64), nullptr},
  };
  for (const Case& c : cases) {
    const auto got = refuse(c.source);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.label << ": " << got.value_or("");
    } else {
      // The fallback text makes a source that was wrongly accepted show up as such, beside its
      // label.
      EXPECT_EQ(got.value_or("(accepted)"), c.refusal) << c.label;
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
