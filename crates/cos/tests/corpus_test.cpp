// Every real-world file of the shared collection opens (the encrypted one is
// refused) and every object of it can be read.

#include <gtest/gtest.h>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/corpus.hpp"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_cos;
using namespace quarn_cos::document;

namespace {

// Runs the document reader over the corpus in three tests, which skip when the file list is empty:
// reading objects, comparing decoded streams with qpdf, and opening damaged copies. A file's bytes
// go into a shared buffer for Document::open, and scan_objects then walks the result. An entry in
// repairs marks a file as damaged: that excuses failed lookups in the first test and keeps the
// file out of the qpdf comparison in the second. In the third the damage is deliberate, so an
// entry is what most variants must show.
TEST(Corpus, EveryFileOpensAndEveryObjectReads) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    auto bytes = quarn_testkit::read_file(f.path);
    auto d = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    if (f.encrypted) {
      // A failed ASSERT leaves the whole test, so error() is read only when opening did fail.
      ASSERT_FALSE(d);
      EXPECT_EQ(d.error().message(),
                "encrypted documents are not supported in this fork (remove protection in a full PDF editor)");
      continue;
    }
    ASSERT_TRUE(d) << d.error().message();
    // A file that needed repair may hold objects that cannot be read at all.
    const bool damaged = !d->repairs->empty();
    ASSERT_TRUE(d->root());
    auto cat = d->get(*d->root());
    ASSERT_TRUE(cat->as_dict());
    std::size_t count = 0;
    auto scan = d->scan_objects();
    while (auto next = scan.next()) {
      ++count;
      // Looks the object up a second way, by number and generation, so that the scan and the
      // direct path must agree.
      auto direct = d->try_get_reference(next->first.num, next->first.generation);
      if (!direct) {
        EXPECT_TRUE(damaged) << next->first.display() << ": " << direct.error().message();
        // The scan goes on past an object it cannot read and gives null in its place, where the
        // direct lookup gives an error.
        EXPECT_TRUE(next->second->is_null());
        continue;
      }
      EXPECT_EQ(**direct, *next->second) << next->first.display();
    }
    // Without this a scan that yields nothing would pass, as the loop body would not run.
    EXPECT_GT(count, 0u);
  }
}

}  // namespace

namespace {

// What an independent tool gives as the decoded data of one stream; none
// when it fails or is not installed.
std::optional<std::string> oracle_stream(const std::filesystem::path& file, std::uint32_t num) {
  std::string cmd = fmt::format("qpdf --show-object={} --filtered-stream-data '{}' 2>/dev/null", num, file.string());
  auto run = quarn_testkit::command_run(cmd);
  // qpdf also exits nonzero when it merely warns, so a stream it has doubts about is left out
  // instead of compared.
  if (run.status != 0) return std::nullopt;
  return std::move(run.out);
}

// One filter that is not general rules the stream out, as does a chain that cannot be read; an
// empty chain passes.
bool general_chain(const object::Stream& s) {
  auto chain = s.readable_filters();
  if (!chain) return false;
  for (const auto& [f, p] : *chain)
    if (!f.is_general()) return false;
  return true;
}

TEST(Corpus, StreamsDecodeLikeAnIndependentTool) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  if (std::system("qpdf --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf not installed";
  std::size_t compared = 0;
  for (const auto& f : files) {
    if (f.encrypted) continue;
    SCOPED_TRACE(f.name);
    auto bytes = quarn_testkit::read_file(f.path);
    auto d = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(d);
    const bool damaged = !d->repairs->empty();
    std::vector<std::pair<std::uint32_t, Buffer>> sample;
    // Counts decoded streams, sampled or not, because the increment comes first in the condition
    // below. Streams 0, 5, 10 and so on are candidates, and one turned down for its generation is
    // not replaced by the next.
    std::size_t streams = 0;
    auto scan = d->scan_objects();
    while (auto next = scan.next()) {
      const auto* s = next->second->as_stream();
      if (!s || !general_chain(*s)) continue;
      auto decoded = s->decoded();
      EXPECT_TRUE(decoded) << next->first.display() << ": " << decoded.error().message();
      if (!decoded) continue;
      // Every fifth stream, at most six a file, and only generation 0 (the
      // tool is asked by number).
      if (streams++ % 5 == 0 && sample.size() < 6 && next->first.generation == 0 && !damaged)
        sample.emplace_back(next->first.num, std::move(*decoded));
    }
    for (const auto& [num, ours] : sample) {
      auto theirs = oracle_stream(f.path, num);
      if (!theirs) continue;
      ++compared;
      EXPECT_EQ(std::string(ours.begin(), ours.end()), *theirs) << "object " << num;
    }
  }
  // Streams qpdf gives no answer for are passed over silently, so this floor keeps the test from
  // passing on too few. At six a file, at least four files must contribute.
  EXPECT_GT(compared, 20u);
}

}  // namespace

namespace {

TEST(Corpus, DamagedVariantsOpenOrFailCleanly) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  using namespace quarn_testkit::damage;
  for (const auto& f : files) {
    if (f.encrypted) continue;
    auto good = quarn_testkit::read_file(f.path);
    const std::pair<const char*, quarn_testkit::Bytes> variants[] = {
        {"garbage startxref", garbage_startxref(good)},
        {"wrong offsets", shift_offsets(good, 5)},
        {"truncated table", truncate_xref(good)},
        {"missing root", remove_root(good)},
        {"cut in half", truncate(good, good.size() / 2)},
    };
    for (const auto& [what, bytes] : variants) {
      SCOPED_TRACE(f.name + ": " + what);
      // Compares whole contents, so a variant left unchanged is not expected to show a repair.
      if (bytes == good) continue;  // a damage that does not apply to this file's layout
      auto d = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
      if (!d) {
        auto m = d.error().message();
        EXPECT_TRUE(m == "syntax error at byte 0: no objects found" ||
                    m == "syntax error at byte 0: no document catalog found")
            << m;
        continue;
      }
      // A variant that opens must have noted a repair, except "wrong offsets", which may open with
      // an empty list.
      EXPECT_FALSE(d->repairs->empty() && std::string(what) != "wrong offsets");
      auto scan = d->scan_objects();
      while (auto next = scan.next()) (void)next;
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
