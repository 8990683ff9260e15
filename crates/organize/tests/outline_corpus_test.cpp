// Bookmarks of real files, checked against what an independent reader
// (mutool show ... outline, qpdf --json) reports for the same files.

#include <map>

#include <gtest/gtest.h>

#include "quarn_organize/outline.hpp"
#include "quarn_organize/outline_io.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_organize::outline;
using quarn_organize::outline_io::OutlineNode;
using quarn_organize::outline_io::outline_tree;

// Finds a corpus file by its name. The result is empty both when no such file is present and when
// the file cannot be opened, so callers cannot tell the two apart.
std::optional<Document> open(const std::string& name) {
  for (const auto& file : quarn_testkit::corpus_files()) {
    if (file.name != name) continue;
    auto bytes = quarn_testkit::read_file(file.path);
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    if (doc) return std::move(*doc);
  }
  return std::nullopt;
}

// Counts the nodes of this level and, by recursion, those below them, so that a nested tree can be
// compared with the length of a flat listing.
std::size_t count_nodes(const std::vector<OutlineNode>& nodes) {
  std::size_t n = nodes.size();
  for (const auto& node : nodes) n += count_nodes(node.children);
  return n;
}

TEST(OutlineCorpus, EveryFileListsConsistently) {
  const std::map<std::string, std::size_t> expected{
      {"006-pdflatex-outline/pdflatex-outline.pdf", 9},
      {"009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 35},
      {"014-outlines/mistitled_outlines_example.pdf", 27},
  };
  std::size_t checked = 0;
  for (const auto& file : quarn_testkit::corpus_files()) {
    if (file.encrypted) continue;
    auto doc = open(file.name);
    if (!doc) continue;
    ++checked;
    auto full = list(*doc, 32, 0, kNoLimit);
    auto it = expected.find(file.name);
    // A file missing from the table is expected to have no bookmarks at all, so a new corpus file
    // with an outline needs an entry there.
    EXPECT_EQ(full.bookmarks.size(), it == expected.end() ? 0 : it->second) << file.name;
    EXPECT_FALSE(full.next.has_value());

    // Pages of four put together give the same listing.
    std::vector<ObjRef> paged;
    std::optional<std::size_t> offset = 0;
    // The next value of one listing is the offset of the following one and is empty after the
    // last. Nine bookmarks, for example, come as 4, 4 and 1. Objects are compared rather than
    // titles, because titles may repeat within a file.
    while (offset) {
      auto page = list(*doc, 32, *offset, 4);
      for (const auto& b : page.bookmarks) paged.push_back(b.object);
      offset = page.next;
    }
    std::vector<ObjRef> whole;
    for (const auto& b : full.bookmarks) whole.push_back(b.object);
    EXPECT_EQ(paged, whole) << file.name;

    auto tree = outline_tree(*doc, {});
    ASSERT_TRUE(tree.has_value()) << file.name;
    EXPECT_EQ(count_nodes(tree->nodes), full.bookmarks.size()) << file.name;
    EXPECT_FALSE(tree->truncated);
  }
  // Without corpus files the loop above has nothing to check. The skip has to come before the
  // count below, which would otherwise fail on such a machine.
  if (quarn_testkit::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  EXPECT_GT(checked, 20u);
}

TEST(OutlineCorpus, NamedDestinationsReachTheirPages) {
  struct Expect {
    std::string title;
    std::size_t depth;
    std::size_t page;
  };
  // Targets count from 0, so the nine bookmarks lead to the second, third and fourth page. The
  // outline is flat: the titles run through Foo, Bar, Baz three times, and each path is a single
  // index.
  const std::vector<std::size_t> pages{1, 1, 1, 1, 2, 2, 2, 3, 3};
  auto doc = open("006-pdflatex-outline/pdflatex-outline.pdf");
  if (!doc) GTEST_SKIP() << "no corpus";
  auto listed = list(*doc, 32, 0, kNoLimit).bookmarks;
  ASSERT_EQ(listed.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(listed[i].title, (std::vector<std::string>{"Foo", "Bar", "Baz"})[i % 3]);
    EXPECT_EQ(listed[i].page, pages[i]) << i;
    EXPECT_EQ(listed[i].path, (Path{i}));
    ASSERT_TRUE(listed[i].view.has_value());
    EXPECT_EQ(listed[i].view->name, "XYZ");
  }

  auto nested = open("014-outlines/mistitled_outlines_example.pdf");
  // An ASSERT now instead of a skip: the first file was found, so the corpus is there and this
  // file must be as well.
  ASSERT_TRUE(nested.has_value());
  const std::vector<Expect> head{
      {"First", 1, 1},   {"Second", 2, 1}, {"Third", 2, 1},  {"Fourth", 2, 1}, {"Fifth", 3, 2},
      {"Sixth", 3, 2},   {"Seventh", 2, 2}, {"Eighth", 3, 3}, {"Ninth", 3, 3},  {"Tenth", 1, 1},
      {"Eleventh", 2, 1}, {"Twelfth", 2, 1}, {"Thirteenth", 2, 1}, {"Fourteenth", 2, 2},
      {"Fifteenth", 1, 2}, {"Sixteenth", 2, 2}, {"Seventeenth", 2, 3}, {"Eighteenth", 1, 3},
      {"Nineteenth", 1, 1}};
  auto all = list(*nested, 32, 0, kNoLimit).bookmarks;
  ASSERT_EQ(all.size(), 27u);
  // Compares the first 19 of the 27 bookmarks in listing order, where a parent comes directly
  // before its children. The depth is the length of the path.
  for (std::size_t i = 0; i < head.size(); ++i) {
    EXPECT_EQ(all[i].title, head[i].title);
    EXPECT_EQ(all[i].path.size(), head[i].depth) << head[i].title;
    EXPECT_EQ(all[i].page, head[i].page) << head[i].title;
  }
  // Open and closed parents as stored.
  EXPECT_TRUE(all[0].open);
  EXPECT_TRUE(all[3].open);
  // Seventh is closed, yet its children Eighth and Ninth are in the listing: the open state is
  // reported but hides nothing.
  EXPECT_FALSE(all[6].open);
  EXPECT_FALSE(all[14].open);
  // Ninth is the second child of Seventh, which is the fourth child of First.
  EXPECT_EQ(all[8].path, (Path{0, 3, 1}));

  auto geo = open("009-pdflatex-geotopo/GeoTopo-komprimiert.pdf");
  ASSERT_TRUE(geo.has_value());
  auto top = top_level_bookmarks(*geo);
  ASSERT_EQ(top.size(), 11u);
  EXPECT_EQ(top[0].title, "1 Topologische Grundbegriffe");
  EXPECT_EQ(top[0].page, 5u);
  EXPECT_FALSE(top[0].open);
  EXPECT_EQ(top[10].title, "Stichwortverzeichnis");
  EXPECT_EQ(top[10].page, 113u);
  // A path selects one branch, so the result has a single node, the fourth chapter, with its
  // sections nested below it.
  auto chapter = outline_tree(*geo, {3});
  ASSERT_TRUE(chapter.has_value());
  ASSERT_EQ(chapter->nodes.size(), 1u);
  EXPECT_EQ(chapter->nodes[0].children.at(1).title, "4.2 Weitere Eigenschaften einer euklidischen Ebene");
  EXPECT_EQ(chapter->nodes[0].children.at(1).children.at(0).title, "4.2.1 Flächeninhalt");
  EXPECT_EQ(chapter->nodes[0].children.at(1).children.at(0).page, 77u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
