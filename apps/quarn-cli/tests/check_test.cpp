#include "quarn_cli/check.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>

#include "quarn_cos/writer.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/hostile.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using namespace quarn_cli;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

using TempDir = quarn_testkit::TempDir;

// Two pages with text; `page` receives the first page's number.
std::vector<std::uint8_t> two_pages(std::uint32_t* page = nullptr) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto first = b.add_page("BT /F1 12 Tf 72 720 Td (One) Tj ET");
  b.add_page("BT /F1 12 Tf 72 720 Td (Two) Tj ET");
  if (page) *page = first;
  return b.build();
}

// Whether bytes open with a catalog that holds the round trip's mark.
bool marked(const std::shared_ptr<const quarn_cos::Contents>& bytes) {
  if (!bytes) return false;
  auto doc = Document::open_as(bytes, 1073741824);
  if (!doc) return false;
  auto root = doc->trailer.reference("Root");
  if (!root) return false;
  auto catalog = doc->try_get_reference(root->num, root->generation);
  if (!catalog || !*catalog || !(*catalog)->dict_or_stream_dict()) return false;
  const Object* mark = (*catalog)->dict_or_stream_dict()->get("QUARNFuzz");
  return mark && mark->as_bool() == std::optional<bool>(true);
}

// The round trip marks the catalog, writes all three variants and each of
// them opens again holding the mark; a file that doesn't open is not
// written at all.
TEST(EditRoundTrip, MarksTheCatalogAndWritesEveryVariant) {
  const auto good = two_pages();
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto no_root = quarn_testkit::damage::remove_root(b.build());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool opens, marks;
  } cases[] = {
      {"whole", good, true, true},
      {"not a pdf", quarn_testkit::to_bytes("not a pdf"), false, false},
      // Repair finds the catalog a trailer without /Root lost.
      {"no root", no_root, true, true},
      // Without its cross-reference table it is read by repair.
      {"no xref", quarn_testkit::damage::truncate_xref(good), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto trace = check::edit_round_trip_traced(c.bytes, check::round_trip_writers());
    EXPECT_EQ(trace.opened, c.opens);
    if (!c.opens) {
      EXPECT_TRUE(trace.outputs.empty());
      continue;
    }
    EXPECT_GT(trace.fetched, 0u);
    ASSERT_EQ(trace.outputs.size(), 3u);
    for (const auto& out : trace.outputs) {
      ASSERT_TRUE(out);
      EXPECT_EQ(marked(out), c.marks);
    }
    // The full rewrite with object streams holds a cross-reference stream;
    // the one without holds a table.
    const std::string with(trace.outputs[1]->begin(), trace.outputs[1]->end());
    const std::string without(trace.outputs[2]->begin(), trace.outputs[2]->end());
    EXPECT_NE(with.find("/XRef"), std::string::npos);
    EXPECT_NE(without.find("\nxref"), std::string::npos);
    // The caller's bytes are never touched.
    check::edit_round_trip(c.bytes);
  }
}

// A catalog that already holds the mark with another value gets true, once.
TEST(EditRoundTrip, AnEarlierMarkIsReplacedNotRepeated) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  b.add_catalog_entry("/QUARNFuzz 7");
  auto trace = check::edit_round_trip_traced(b.build(), check::round_trip_writers());
  ASSERT_EQ(trace.outputs.size(), 3u);
  EXPECT_TRUE(marked(trace.outputs[2]));
  const std::string text(trace.outputs[2]->begin(), trace.outputs[2]->end());
  EXPECT_EQ(text.find("/QUARNFuzz"), text.rfind("/QUARNFuzz"));
}

// A writer that fails is passed over; the others still write.
TEST(EditRoundTrip, AFailingWriterIsPassedOver) {
  std::vector<check::RoundTripWriter> writers = {
      {"refusing",
       [](const Document&) {
         return std::expected<std::vector<std::uint8_t>, quarn_cos::CosError>(
             std::unexpected(quarn_cos::CosError::missing(7)));
       }},
      check::round_trip_writers()[2]};
  auto trace = check::edit_round_trip_traced(two_pages(), writers);
  ASSERT_EQ(trace.outputs.size(), 2u);
  EXPECT_FALSE(trace.outputs[0]);
  EXPECT_TRUE(marked(trace.outputs[1]));
}

// Runs check-one in this process and answers its record.
nlohmann::json check_one(const std::vector<std::string>& args) {
  ::testing::internal::CaptureStdout();
  auto done = check::check_one(args);
  auto out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(done.has_value()) << done.error().message();
  return nlohmann::json::parse(out, nullptr, false);
}

// Each failure entry counts once, so a page whose image and text both fail
// counts twice; both failures are listed, the text's first.
TEST(CheckOne, APageFailingBothWaysCountsTwice) {
  TempDir t;
  auto file = t.write("two.pdf", two_pages()).string();
  // The renderer refuses a file whose encryption can't be checked, so every
  // page fails both ways while the inspector still lists them.
  quarn_render::raster::testing::set_encryption_check_hook([] { throw std::bad_alloc(); });
  auto record = check_one({file});
  quarn_render::raster::testing::set_encryption_check_hook(nullptr);
  ASSERT_FALSE(record.is_discarded());
  EXPECT_EQ(record["status"], "page-errors");
  EXPECT_EQ(record["pages"], 2);
  EXPECT_EQ(record["failed_pages"], 4);
  const std::string why = "the document could not be parsed";
  EXPECT_EQ(record["detail"].get<std::string>(),
            ("p1 text: " + why + " | p1: " + why + " | p2 text: " + why + " | p2: " + why).substr(0, 400));
}

// A page drawn or read only in part is a warning of the file's record, not
// a clean "ok": what the page's image and text left out is counted, each
// sentence once, so a cut both readings tell counts one.
TEST(CheckOne, WhatAPageLeftOutCountsAsWarnings) {
  namespace hostile = quarn_testkit::hostile;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int warnings;
  } cases[] = {
      {"clean", two_pages(), 0},
      // "page 1 is too complex to read (more than 50000 form drawings)",
      // told by the image and by the text.
      {"over the page's work", hostile::form_fan_out(30), 1},
      // "image Im0 was skipped: image is too wide", told by the image alone.
      {"image too wide", hostile::bad_image("/Width 100000 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"),
       1},
      // "pattern P0 was skipped: it is drawn more than 32 levels deep".
      {"self-painting pattern", hostile::self_painting_pattern(), 1},
      // The text reader gives up after a hundred syntax errors: "the page's
      // content could not be read to its end: ...".
      {"content not read to its end",
       [] {
         quarn_testkit::PdfBuilder b;
         b.add_font("F1");
         b.add_page("BT /F1 12 Tf 72 720 Td (One) Tj ET " + hostile::syntax_errors());
         return b.build();
       }(),
       1},
  };
  TempDir t;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = t.write("case.pdf", c.bytes).string();
    auto record = check_one({file});
    ASSERT_FALSE(record.is_discarded());
    EXPECT_EQ(record["status"], "ok");
    EXPECT_EQ(record["failed_pages"], 0);
    EXPECT_EQ(record["warnings"], c.warnings);
  }
}

// Any whole number of seconds from 1 up is a limit, even one longer than the
// clock can measure: the run goes on to its children.
TEST(Check, EveryPositiveTimeoutIsALimit) {
  TempDir t;
  auto file = t.write("a.pdf", two_pages()).string();
  for (const char* value : {"18446744073709551615", "9223372037", "+7"}) {
    std::vector<std::string> args = {file, "--timeout", value};
    ::testing::internal::CaptureStderr();
    auto r = check::check_with(args, t.path() / "no-such-program");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.has_value()) << value << ": " << r.error().message();
    EXPECT_NE(err.find("harness-error"), std::string::npos) << err;
  }
  std::vector<std::string> args = {file, "--timeout", "18446744073709551616"};
  auto r = check::check_with(args, t.path() / "no-such-program");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "bad --timeout: expected a positive whole number of seconds, got \"18446744073709551616\"");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
