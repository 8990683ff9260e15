// Copies of one document read on several threads at once: the shared caches
// are each behind their own lock, everything else per copy or per thread.
// Run under ThreadSanitizer with a tree configured with -DQUARN_TSAN=ON.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_cos;
using namespace quarn_cos::document;
using namespace quarn_cos::object;

namespace {

// Objects spread over object streams and plain objects with indirect
// lengths, enough of them to overflow the shared caches while the threads
// run.
quarn_testkit::Bytes busy_file(quarn_testkit::XrefKind kind, bool object_streams) {
  quarn_testkit::PdfBuilder pb;
  pb.add_font("F1");
  for (int i = 0; i < 20; ++i) pb.add_page(fmt::format("BT /F1 12 Tf 72 700 Td (page {}) Tj ET", i));
  for (int i = 0; i < 1500; ++i) pb.add(fmt::format("<< /Index {} /Name /N{} /Arr [1 2 {}] >>", i, i, i));
  for (int i = 0; i < 30; ++i) {
    auto len = pb.add("5");
    pb.add_stream(fmt::format("/Length {} 0 R", len), "hello");
  }
  return pb.build({.xref = kind, .object_streams = object_streams});
}

void read_all_on_threads(const Document& doc) {
  std::vector<std::pair<std::uint32_t, Object>> expected;
  for (auto n : doc.object_numbers()) expected.emplace_back(n, *doc.get(n, doc.generation(n)));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      Document copy = doc.clone();
      if (t % 2) copy.set(copy.allocate_num(), 0, Object(t));  // an edit of its own
      for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
          const auto& [n, want] = expected[(i * 7 + t * 13) % expected.size()];
          if (!(*copy.get(n, copy.generation(n)) == want)) ++mismatches;
        }
        auto reader = copy.object_reader();
        for (const auto& [n, want] : expected)
          if (!(*reader.get(n, copy.generation(n)) == want)) ++mismatches;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(Concurrency, EightThreadsReadCopiesOfOneDocument) {
  for (bool streams : {false, true}) {
    auto bytes = busy_file(streams ? quarn_testkit::XrefKind::Stream : quarn_testkit::XrefKind::Table, streams);
    auto d = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(d) << d.error().message();
    (void)d->object_cache->with([](state::ObjectCache& c) { c.clear(); });
    read_all_on_threads(*d);
  }
}

TEST(Concurrency, EightThreadsReadACorpusFile) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  // A mid-sized file with object streams keeps the sanitizer run short.
  for (const auto& f : files) {
    if (f.encrypted || f.name.find("004") != 0) continue;
    auto bytes = quarn_testkit::read_file(f.path);
    auto d = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(d) << d.error().message();
    read_all_on_threads(*d);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
