/*
 * Tests adding, changing, deleting and creating links through a session, along with the requests
 * that are refused. After an edit the tests read the list from links() again, because an item
 * names its link by page and by index among that page's annotations, and a deletion shifts the
 * later indexes. Where qpdf is installed, the saved file is also checked by it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "helpers.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

namespace fs = std::filesystem;
namespace links = quarn_annot::links;
using Target = quarn_render::inspect::model::LinkTarget;

// Targets are given in the viewer's terms, while the list reports them as link actions: this one
// reads back as links::Uri, and to_page as links::Page.
Target web(std::string address) {
  return Target{Target::Uri{std::move(address)}};
}
Target to_page(std::size_t page) {
  return Target{Target::GoTo{{page, {}}}};
}

// One page holding a note and a link, then a second, empty page.
SharedBytes note_and_link() {
  quarn_testkit::PdfBuilder b;
  // The note comes first in /Annots, so the link has index 1 on its page although it is the first
  // link in the list.
  auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] >>");
  auto link = b.add(
      "<< /Type /Annot /Subtype /Link /Rect [50 50 150 70] /A << /S /URI /URI (https://a.example) >> >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(note) + " 0 R " + std::to_string(link) + " 0 R]");
  b.add_page("");
  return shared(b.build());
}

// Callers ask for qpdf first: without the program the shell would report a failure and a good file
// would look damaged.
bool passes_qpdf(const Session& s, session::DocId id) {
  ScratchFolder temp("quarn_links_");
  auto bytes = s.save_bytes(id);
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return false;
  auto path = temp.write("out.pdf", *bytes);
  // The output is thrown away and the exit status printed instead. qpdf exits with 0 when it finds
  // neither errors nor warnings, so a mere warning fails the check as well.
  return shell_output("qpdf --check '" + path.string() + "' >/dev/null 2>&1; echo $?") == "0\n";
}

// Adding, changing and deleting a link are one undo step each, the link
// list follows every state, and the saved file is sound.
TEST(EditRunLinks, AddChangeDeleteAndUndo) {
  Session s;
  auto id = s.open("links.pdf", std::nullopt, note_and_link()).value();
  edit::AddLink add;
  add.page = 1;
  add.rect = {72, 100, 200, 120};
  add.target = web("https://example.com/new");
  ASSERT_TRUE(s.apply(id, add).has_value());
  auto list = s.get(id)->links();
  ASSERT_EQ(list.size(), 2u);
  // The index counts within the page, so the first link on the second page is 1, 0 even though it
  // is second in the list.
  EXPECT_EQ(std::pair(list[1].page, list[1].index), std::pair(std::size_t{1}, std::size_t{0}));
  EXPECT_EQ(list[1].action, links::LinkAction(links::Uri{"https://example.com/new"}));

  edit::EditLink change;
  // Moves the left edge from 72 to 80 and hands the other three edges back as they were.
  change.rect = quarn_geom::Rect{80, list[1].bottom, list[1].right, list[1].top};
  change.page = 1;
  change.index = 0;
  change.target = to_page(0);
  links::LinkStyle style;
  style.visible = false;
  change.style = style;
  ASSERT_TRUE(s.apply(id, change).has_value());
  auto changed = s.get(id)->links().at(1);
  EXPECT_EQ(changed.action, links::LinkAction(links::Page{0}));
  EXPECT_EQ(changed.left, 80);
  EXPECT_FALSE(changed.visible);
  // A target the writer does not make keeps the link's own.
  change.target = Target{Target::Action{"JavaScript"}};
  // The same request is sent again with no style and a target that can't be written. It still
  // succeeds and counts as an undo step of its own.
  change.style.reset();
  ASSERT_TRUE(s.apply(id, change).has_value());
  EXPECT_EQ(s.get(id)->links().at(1).action, links::LinkAction(links::Page{0}));

  // Removes the link on the first page, so the one left over is the new link on page index 1.
  ASSERT_TRUE(s.apply(id, edit::DeleteLinks{{s.get(id)->links().at(0)}}).has_value());
  list = s.get(id)->links();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].page, 1u);
  if (installed("qpdf")) {
    EXPECT_TRUE(passes_qpdf(s, id));
  }

  // Four steps to take back: the addition, the two changes and the deletion.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.undo(id).has_value());
  list = s.get(id)->links();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].action, links::LinkAction(links::Uri{"https://a.example"}));
}

TEST(EditRunLinks, Refusals) {
  Session s;
  auto id = s.open("plain.pdf", std::nullopt, simple_pdf(1)).value();
  edit::AddLink add;
  add.rect = {0, 0, 50, 50};
  add.target = Target{Target::Action{"JavaScript"}};
  // The script target that a change passes over is refused for a new link, which has no earlier
  // target to keep. An address without any boxes counts as none found. A default item points at
  // page 0, index 0, which the message gives as comment 1 on page 1.
  const std::pair<edit::Edit, std::string> cases[] = {
      {add, "choose a page or a web address"},
      {edit::RemoveAllLinks{}, "there are no links to remove"},
      {edit::CreateLinksFromUrls{}, "no web addresses were found"},
      {edit::CreateLinksFromUrls{{links::UrlLinks{"https://a.example", 0, {}}}, {}},
       "no web addresses were found"},
      {edit::DeleteLinks{{links::LinkItem{}}}, "there is no comment 1 on page 1"},
  };
  for (const auto& [e, message] : cases) {
    auto done = s.apply(id, e);
    ASSERT_FALSE(done.has_value()) << message;
    EXPECT_EQ(done.error().message(), message);
  }
  // None of the refused edits left an undo step behind.
  EXPECT_FALSE(s.undo(id).has_value());
}

// Several links of one page go in one edit, whatever order they are given in.
TEST(EditRunLinks, DeletingSeveralAndRemovingByPage) {
  Session s;
  auto id = s.open("links.pdf", std::nullopt, note_and_link()).value();
  edit::CreateLinksFromUrls create;
  // Each box becomes a link: two on the first page and one on the second make four with the link
  // already there.
  create.urls = {{"https://b.example", 0, {{0, 100, 40, 110}, {0, 120, 40, 130}}},
                 {"https://c.example", 1, {{0, 0, 9, 9}}}};
  ASSERT_TRUE(s.apply(id, create).has_value());
  auto list = s.get(id)->links();
  ASSERT_EQ(list.size(), 4u);
  // The two links have indexes 1 and 2 on the page. Deleting 1 first would slide the others down,
  // and index 2 would then be the link meant to stay, so the indexes must be taken as they stood
  // before the edit.
  ASSERT_TRUE(s.apply(id, edit::DeleteLinks{{list[0], list[1]}}).has_value());
  list = s.get(id)->links();
  ASSERT_EQ(list.size(), 2u);
  // With the note still at index 0, the remaining link has moved from index 3 to 1; its box shows
  // that it is the right one.
  EXPECT_EQ(std::pair(list[0].page, list[0].index), std::pair(std::size_t{0}, std::size_t{1}));
  EXPECT_EQ(list[0].rect(), (std::array<double, 4>{0, 120, 40, 130}));

  // Given a page list, the removal touches those pages alone; without one, as in the next test, it
  // covers the whole document.
  ASSERT_TRUE(s.apply(id, edit::RemoveAllLinks{edit::Pages{1}}).has_value());
  ASSERT_EQ(s.get(id)->links().size(), 1u);
  EXPECT_EQ(s.get(id)->links()[0].page, 0u);
}

// Every link of a large real file goes in one step and comes back with undo.
TEST(EditRunLinks, RemovingAllLinksOfARealFile) {
  const auto path = quarn_testkit::corpus_dir() / "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  if (!fs::exists(path)) GTEST_SKIP() << "corpus file not present";
  Session s;
  auto id = s.open("geotopo.pdf", std::nullopt, shared(quarn_testkit::read_file(path))).value();
  // The count belongs to this corpus file. Checking it first makes sure that the empty list below
  // is the work of the removal.
  ASSERT_EQ(s.get(id)->links().size(), 509u);
  ASSERT_TRUE(s.apply(id, edit::RemoveAllLinks{}).has_value());
  EXPECT_TRUE(s.get(id)->links().empty());
  if (installed("qpdf")) {
    EXPECT_TRUE(passes_qpdf(s, id));
  }
  ASSERT_TRUE(s.undo(id).has_value());
  EXPECT_EQ(s.get(id)->links().size(), 509u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
