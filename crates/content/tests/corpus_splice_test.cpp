// Splicing is how every editor writes content back: with no edits it must
// return each content stream of a real page byte for byte, and an edit must
// change only its span.

#include <gtest/gtest.h>

#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_content;
namespace qc = quarn_cos;

namespace {
// Returns the decoded streams in page order. Those that can't be decoded are left out, and a page
// without Contents gives an empty list.
std::vector<std::string> page_streams(const qc::document::Document& doc, const qc::object::Dict& page) {
  std::vector<std::string> out;
  const auto* contents = page.get("Contents");
  if (!contents) return out;
  std::vector<qc::object::Object> list;
  // Contents may be one stream or an array of them, often behind a reference, so it is resolved
  // before the two are told apart.
  auto resolved = doc.resolve(*contents);
  if (const auto* a = resolved->as_array()) list = *a;
  else list.push_back(*contents);
  for (const auto& item : list) {
    auto s = doc.resolve(item);
    if (const auto* stream = s->as_stream()) {
      auto bytes = stream->decoded();
      if (bytes) out.emplace_back(bytes->begin(), bytes->end());
    }
  }
  return out;
}
}  // namespace

TEST(CorpusSplice, NoEditReturnsEveryContentStreamUnchanged) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  int pages = 0;
  for (const auto& f : files) {
    if (f.encrypted) continue;
    auto buf = std::make_shared<const qc::Contents>(quarn_testkit::read_file(f.path));
    auto doc = qc::document::Document::open(buf);
    ASSERT_TRUE(doc) << f.name;
    for (auto num : doc->object_numbers()) {
      auto obj = doc->get(num, doc->generation(num));
      const auto* d = obj->as_dict();
      if (!d || d->name("Type") != std::optional<std::string_view>("Page")) continue;
      auto streams = page_streams(*doc, *d);
      if (streams.empty()) continue;
      ++pages;
      auto pieces = Pieces::join(streams);
      // The spaces added by join must be gone again, and the number of pieces must match.
      EXPECT_EQ(pieces.splice({}), streams) << f.name << " object " << num;
      auto parsed = pieces.parse();
      if (parsed.ops.empty()) continue;
      // Replace the first operator: only its span changes.
      const Op& first = parsed.ops.front();
      auto edited = pieces.splice({{first.start, first.end, "EDIT"}});
      std::size_t piece = pieces.piece_of(first.start);
      auto [s, e] = pieces.range(piece);
      // Builds the piece by hand: for "q 1 w" with q replaced it is "EDIT 1 w".
      std::string expect = pieces.bytes.substr(s, first.start - s) + "EDIT" +
                           pieces.bytes.substr(first.end, e - first.end);
      // An operator that ends in a later piece has its replacement put there, so this expectation
      // holds only when both ends share a piece.
      if (pieces.piece_of(first.end - 1) == piece) {
        EXPECT_EQ(edited[piece], expect) << f.name;
      }
    }
  }
  // Without a minimum, a corpus whose pages all failed to yield streams would pass with nothing
  // compared.
  EXPECT_GT(pages, 100);
}

}  // namespace QUARN_TEST_FILE
