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

// A writer that changes a copy of what it is given, then writes it whole.
check::RoundTripWriter changing(std::string name, std::function<void(Document&)> change) {
  return {std::move(name), [change](const Document& given) {
            Document copy = given.clone();
            change(copy);
            quarn_cos::writer::WriteOptions options;
            options.id_seed = quarn_cos::writer::kDefaultIdSeed;
            return quarn_cos::writer::write_full(copy, options);
          }};
}

TEST(EditRoundTrip, TheWritersReadBackWhatTheyWrote) {
  EXPECT_EQ(check::edit_round_trip(two_pages()), std::vector<std::string>{});
  // A file that doesn't open is not written at all.
  EXPECT_EQ(check::edit_round_trip(quarn_testkit::to_bytes("not a pdf")), std::vector<std::string>{});
}

// A writer whose output differs from what it was given is reported, with
// the place where the difference lies.
TEST(EditRoundTrip, AWriterWhoseOutputDiffersIsReported) {
  std::uint32_t page = 0;
  const auto input = two_pages(&page);
  auto page_dict = [page](Document& d, std::function<void(Dict&)> edit) {
    ASSERT_TRUE(d.update_dict(page, 0, edit).has_value());
  };
  struct Case {
    check::RoundTripWriter writer;
    std::string expected;  // the whole sentence, or its start when it ends in ": "
  } cases[] = {
      {{"original bytes",
        [&](const Document&) {
          return std::expected<std::vector<std::uint8_t>, quarn_cos::CosError>(input);
        }},
       "original bytes: /Root/QUARNFuzz was written as true but reads back as absent"},
      {changing("narrower page",
                [&](Document& d) {
                  page_dict(d, [](Dict& p) {
                    p.set("MediaBox", Object(Array{Object(0), Object(0), Object(100), Object(792)}));
                  });
                }),
       "narrower page: /Root/Pages/Kids[0]/MediaBox[2] was written as 612 but reads back as 100"},
      {changing("other content",
                [&](Document& d) {
                  auto contents = d.get(page, 0)->as_dict()->get("Contents")->as_ref();
                  d.set(contents->num, contents->generation,
                        Object(quarn_cos::object::Stream(Dict{}, quarn_cos::bytes::Bytes::from("BT ET"))));
                }),
       "other content: the data of the stream at /Root/Pages/Kids[0]/Contents reads back differently"},
      {changing("extra key",
                [&](Document& d) {
                  auto root = d.trailer.reference("Root");
                  ASSERT_TRUE(
                      d.update_dict(root->num, root->generation, [](Dict& c) { c.set("Extra", Object(1)); }));
                }),
       "extra key: /Root/Extra was written as absent but reads back as 1"},
      {{"garbage",
        [](const Document&) {
          return std::expected<std::vector<std::uint8_t>, quarn_cos::CosError>(
              quarn_testkit::to_bytes("junk"));
        }},
       "garbage: what was written could not be read back: "},
      {{"refusing",
        [](const Document&) {
          return std::expected<std::vector<std::uint8_t>, quarn_cos::CosError>(
              std::unexpected(quarn_cos::CosError::missing(7)));
        }},
       "refusing: the document could not be written: object 7 is missing"},
  };
  for (const auto& c : cases) {
    auto found = check::edit_round_trip_with(input, {c.writer});
    ASSERT_EQ(found.size(), 1u) << c.writer.name;
    if (c.expected.ends_with(": "))
      EXPECT_TRUE(found[0].starts_with(c.expected)) << found[0];
    else
      EXPECT_EQ(found[0], c.expected);
  }
}

TEST(EditRoundTrip, NumbersCompareByValue) {
  // A whole real is written as an integer; it reads back as the same number.
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792, "/UserUnit 1.0 /Rotate 0.0");
  auto input = b.build();
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(input)).value();
  auto written = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(written);
  auto read = Document::open(std::make_shared<const quarn_cos::Contents>(std::move(*written))).value();
  EXPECT_EQ(check::first_difference(doc, read), std::nullopt);
}

// The real files read back as they were written by all three writers.
TEST(EditRoundTrip, CorpusFilesReadBack) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  for (const auto& f : files) {
    if (f.encrypted) continue;
    EXPECT_EQ(check::edit_round_trip(quarn_testkit::read_file(f.path)), std::vector<std::string>{}) << f.name;
  }
}

// Runs check-one in this process and answers its record.
nlohmann::json check_one(const std::vector<std::string>& args) {
  ::testing::internal::CaptureStdout();
  auto done = check::check_one(args);
  auto out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(done.has_value()) << done.error().message();
  return nlohmann::json::parse(out, nullptr, false);
}

// A page whose image and text both fail is one failed page; both failures
// are listed.
TEST(CheckOne, APageFailingBothWaysCountsOnce) {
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
  EXPECT_EQ(record["failed_pages"], 2);
  const std::string why =
      "the document could not be parsed: checking for encryption failed unexpectedly (out of memory)";
  EXPECT_EQ(record["detail"].get<std::string>().substr(0, 400),
            ("p1 text: " + why + " | p1: " + why + " | p2 text: " + why + " | p2: " + why).substr(0, 400));
}

TEST(Check, TimeoutsTooLongToMeasureAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"18446744073709551615",
       "bad --timeout: expected at most 9223372036 seconds, got \"18446744073709551615\""},
      {"18000000000000000", "bad --timeout: expected at most 9223372036 seconds, got \"18000000000000000\""},
      {"9223372037", "bad --timeout: expected at most 9223372036 seconds, got \"9223372037\""},
      {"18446744073709551616",
       "bad --timeout: expected a positive whole number of seconds, got \"18446744073709551616\""},
  };
  for (const auto& [value, message] : cases) {
    std::vector<std::string> args = {"x.pdf", "--timeout", value};
    auto r = check::check_with(args, "/nonexistent/quarn-cli");
    ASSERT_FALSE(r.has_value()) << value;
    EXPECT_EQ(r.error().message(), message);
  }
  // The longest limit is accepted: the run goes on to start its checker.
  std::vector<std::string> args = {"x.pdf", "--timeout", "9223372036"};
  auto r = check::check_with(args, "/nonexistent/quarn-cli");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message().starts_with("check: the checker process could not be started"))
      << r.error().message();
}

}  // namespace

}  // namespace QUARN_TEST_FILE
