/*
 * Checks how the version text is put together and when a diagnostics message reaches the log sink.
 * A message needs both the process-wide switch and a log filter that lets it through, so the
 * second test changes one at a time while Captured collects what arrives.
 */
#include "quarn_engine/diagnostics.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "quarn_engine/build_info.hpp"
#include "quarn_platform/log.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
namespace plog = quarn_platform::log;

namespace {

// A date is trimmed before it is put in brackets, and one made only of whitespace counts as
// missing, so a tab and newline give plain "1.1.3".
TEST(VersionText, BuildDateIsTrimmedOrLeftOut) {
  EXPECT_EQ(build_info::VERSION_NUMBER, "1.1.3");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "1.1.3"},
      {"          ", "1.1.3"},
      {"\t\n", "1.1.3"},
      {"2024-05-01", "1.1.3 (build 2024-05-01)"},
      {"  2024-05-01 ", "1.1.3 (build 2024-05-01)"},
  };
  for (const auto& [date, expected] : cases) {
    EXPECT_EQ(build_info::version_text("1.1.3", date), expected) << '"' << date << '"';
  }
  EXPECT_EQ(build_info::version(),
            build_info::version_text(build_info::VERSION_NUMBER, build_info::BUILD_DATE));
}

// Captures the records that reach the sink, and puts the default filter and
// sink back afterwards.
struct Captured {
  std::vector<std::tuple<plog::Level, std::string, std::string>> records;
  Captured() {
    // The sink holds this, so the object must stay in place until the destructor replaces the
    // sink.
    plog::set_sink([this](const plog::Record& r) {
      records.emplace_back(r.level, std::string(r.target), std::string(r.message));
    });
  }
  ~Captured() {
    plog::set_sink({});
    plog::set_filter("warn,quarn*=info");
    diagnostics::set_enabled(false);
  }
};

TEST(Diagnostics, LogsOnlyWhenSwitchedOnAndAdmitted) {
  Captured captured;
  EXPECT_FALSE(diagnostics::enabled());
  plog::set_filter("warn,quarn*=info");
  diagnostics::log("while off");
  EXPECT_TRUE(captured.records.empty());

  diagnostics::set_enabled(true);
  EXPECT_TRUE(diagnostics::enabled());
  EXPECT_TRUE(diagnostics::ENABLED.load());
  // The message is logged at Info, so a plain warn threshold drops it; the quarn*=info rule admits
  // it.
  plog::set_filter("warn");
  diagnostics::log("filtered out");
  EXPECT_TRUE(captured.records.empty());

  plog::set_filter("warn,quarn*=info");
  // Braces and percent signs must arrive unchanged, because the message is not a format string.
  diagnostics::log("page 3: {} hits, 100%s");
  ASSERT_EQ(captured.records.size(), 1u);
  EXPECT_EQ(captured.records[0], std::make_tuple(plog::Level::Info, std::string("quarn_diagnostics"),
                                                 std::string("page 3: {} hits, 100%s")));

  diagnostics::set_enabled(false);
  diagnostics::log("off again");
  EXPECT_EQ(captured.records.size(), 1u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
