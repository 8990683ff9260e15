// Every real-world file of the shared collection opens (the encrypted one is
// refused) and every object of it can be read.

#include <gtest/gtest.h>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/corpus.hpp"

using namespace quarn_cos;
using namespace quarn_cos::document;

namespace {

TEST(Corpus, EveryFileOpensAndEveryObjectReads) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    auto bytes = quarn_testkit::read_file(f.path);
    auto d = Document::open(std::make_shared<const Buffer>(bytes.begin(), bytes.end()));
    if (f.encrypted) {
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
      auto direct = d->try_get_reference(next->first.num, next->first.generation);
      if (!direct) {
        EXPECT_TRUE(damaged) << next->first.display() << ": " << direct.error().message();
        EXPECT_TRUE(next->second->is_null());
        continue;
      }
      EXPECT_EQ(**direct, *next->second) << next->first.display();
    }
    EXPECT_GT(count, 0u);
  }
}

}  // namespace
