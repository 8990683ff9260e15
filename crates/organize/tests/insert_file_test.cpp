// Inserting pages of another file under one bookmark named after it: where
// the pages and the bookmark land, what the bookmark holds, and when no
// bookmark is made.

#include "quarn_organize/insert_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "outline_fixture.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/outline.hpp"

namespace QUARN_TEST_FILE {

namespace {

using outline_fixture::Fixture;
using outline_fixture::Item;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_organize::import::insert_file_pages;

// Pages told apart by the width of their media boxes.
Fixture pages_of(const std::vector<double>& page_widths) {
  // The fixture starts with no pages of its own, so f.pages[i] is the page built from
  // page_widths[i], and the same index serves later in f.page(i) as a bookmark target.
  Fixture f(0);
  for (double width : page_widths) f.pages.push_back(f.builder.add_page("", width));
  return f;
}

// Reads the widths in page order from the third MediaBox entry. The box comes from the attributes
// the walk collected, so one inherited from a page-tree node counts too. A page without a readable
// four-entry box gives -1, which matches no width used here, so a comparison fails instead of the
// list growing shorter.
std::vector<double> widths(const Document& doc) {
  std::vector<double> out;
  auto pages = quarn_organize::walk(doc);
  // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros work only in functions returning
  // void; the check below then ends the helper with an empty list.
  EXPECT_TRUE(pages) << pages.error().message();
  if (!pages) return out;
  for (const auto& [ref, inherited] : *pages) {
    const Object* box = inherited.get("MediaBox");
    auto resolved = box ? doc.resolve(*box) : nullptr;
    const auto* array = resolved ? resolved->as_array() : nullptr;
    out.push_back(array && array->size() == 4 ? (*array)[2].as_f64().value_or(-1) : -1);
  }
  return out;
}

// "[path] title -> page", page "-" when it leads nowhere.
std::vector<std::string> bookmarks(const Document& doc) {
  std::vector<std::string> out;
  for (const auto& b :
       quarn_organize::outline::list(doc, 32, 0, quarn_organize::outline::kNoLimit).bookmarks) {
    out.push_back(quarn_organize::outline::format_path(b.path) + " " + b.title + " -> " +
                  (b.page ? std::to_string(*b.page) : "-"));
  }
  return out;
}

// A four-page target (widths 10 to 40) with the given top-level bookmarks.
Document target_with(const std::vector<std::pair<std::string, std::optional<std::size_t>>>& marks) {
  Fixture f = pages_of({10, 20, 30, 40});
  // Without marks the outline is left out altogether rather than written empty.
  // NoBookmarkWithoutSourceBookmarks depends on this when it looks for an outline root.
  if (!marks.empty()) {
    std::vector<Item> items;
    // The -1 puts an item at the top level. A mark without a page gets no /Dest, so bookmarks()
    // prints it with "-".
    for (const auto& [title, page] : marks)
      items.push_back({-1, title, page ? "/Dest [" + f.page(*page) + " /Fit]" : ""});
    f.outline(items);
  }
  return f.open();
}

// The file Report: three pages (widths 100 to 300) with bookmarks A and B on
// its first two pages, or none.
Document report(bool with_bookmarks = true) {
  Fixture f = pages_of({100, 200, 300});
  if (with_bookmarks)
    f.outline({{-1, "A", "/Dest [" + f.page(0) + " /Fit]"}, {-1, "B", "/Dest [" + f.page(1) + " /Fit]"}});
  return f.open();
}

// A failed ASSERT leaves this helper but not the calling test, which goes on to its own checks.
// The first part of the result has one entry per inserted page.
void insert(Document& target, const Document& source, const std::vector<std::size_t>& indices,
            std::size_t position, std::string_view title = "Report") {
  auto done = insert_file_pages(target, source, title, indices, position, false);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->first.size(), indices.size());
}

TEST(InsertFilePages, NewBookmarkTakesItsPlaceByPageOrder) {
  using Marks = std::vector<std::pair<std::string, std::optional<std::size_t>>>;
  const Marks around{{"Old1", 0}, {"Old3", 2}};
  struct Case {
    const char* what;
    Marks marks;
    std::vector<std::size_t> indices;
    std::size_t position;
    std::vector<double> widths;
    std::vector<std::string> expected;
  };
  // Indices and positions count from 0, and the expected targets are page numbers after the
  // insertion. Three pages put in at 1 move Old3 from page 2 to 5, and Report, which opens on page
  // 1, goes ahead of it. Position 99 lies past the four pages, so the new ones become pages 4 to
  // 6. When index 1 alone is taken, A keeps its place without a target, while B follows its page
  // to 1.
  const Case cases[] = {
      {"between the old bookmarks",
       around,
       {0, 1, 2},
       1,
       {10, 100, 200, 300, 20, 30, 40},
       {"[0] Old1 -> 0", "[1] Report -> 1", "[1, 0] A -> 1", "[1, 1] B -> 2", "[2] Old3 -> 5"}},
      {"into a document without bookmarks",
       {},
       {0, 1, 2},
       1,
       {10, 100, 200, 300, 20, 30, 40},
       {"[0] Report -> 1", "[0, 0] A -> 1", "[0, 1] B -> 2"}},
      {"past the end",
       around,
       {0, 1, 2},
       99,
       {10, 20, 30, 40, 100, 200, 300},
       {"[0] Old1 -> 0", "[1] Old3 -> 2", "[2] Report -> 4", "[2, 0] A -> 4", "[2, 1] B -> 5"}},
      {"at the start",
       around,
       {0, 1, 2},
       0,
       {100, 200, 300, 10, 20, 30, 40},
       {"[0] Report -> 0", "[0, 0] A -> 0", "[0, 1] B -> 1", "[1] Old1 -> 3", "[2] Old3 -> 5"}},
      {"only the second page",
       around,
       {1},
       1,
       {10, 200, 20, 30, 40},
       {"[0] Old1 -> 0", "[1] Report -> 1", "[1, 0] A -> -", "[1, 1] B -> 1", "[2] Old3 -> 3"}},
      {"a bookmark without page is passed over",
       {{"Old1", 0}, {"Nowhere", std::nullopt}, {"Old3", 2}},
       {0, 1, 2},
       1,
       {10, 100, 200, 300, 20, 30, 40},
       {"[0] Old1 -> 0", "[1] Nowhere -> -", "[2] Report -> 1", "[2, 0] A -> 1", "[2, 1] B -> 2",
        "[3] Old3 -> 5"}},
  };
  const Document source = report();
  for (const auto& c : cases) {
    // The insertion changes the target, so each case builds a fresh one; the source is passed as
    // const and serves all cases.
    Document target = target_with(c.marks);
    insert(target, source, c.indices, c.position);
    EXPECT_EQ(widths(target), c.widths) << c.what;
    EXPECT_EQ(bookmarks(target), c.expected) << c.what;
  }
}

TEST(InsertFilePages, BookmarkIsClosedAndFitsTheFirstNewPage) {
  Document target = target_with({{"Old1", 0}, {"Old3", 2}});
  // The two escaped bytes are ü in UTF-8, so this also checks that a title outside ASCII survives
  // being stored and read back.
  insert(target, report(), {0, 1, 2}, 1, "Bericht \xC3\xBC");
  const auto listed = quarn_organize::outline::top_level_bookmarks(target);
  ASSERT_EQ(listed.size(), 3u);
  const auto& mark = listed[1];
  EXPECT_EQ(mark.title, "Bericht \xC3\xBC");
  EXPECT_EQ(mark.page, 1u);
  ASSERT_TRUE(mark.view);
  EXPECT_EQ(mark.view->name, "Fit");
  EXPECT_FALSE(mark.open);
  auto dict = target.dict(Object(mark.object));
  ASSERT_TRUE(dict);
  // A negative /Count marks a closed item. Its size is the number of entries that opening it would
  // show, here A and B.
  EXPECT_EQ(dict->integer("Count"), -2);
  // The root counts its three top-level items; the closed one hides its own.
  auto root = quarn_organize::outline::outline_root(target);
  ASSERT_TRUE(root);
  EXPECT_EQ(target.dict(Object(*root))->integer("Count"), 3);
}

TEST(InsertFilePages, NoBookmarkWithoutSourceBookmarks) {
  for (bool target_marks : {false, true}) {
    Document target = target_marks ? target_with({{"Old1", 0}}) : target_with({});
    insert(target, report(false), {0, 1, 2}, 1);
    EXPECT_EQ(widths(target), (std::vector<double>{10, 100, 200, 300, 20, 30, 40}));
    EXPECT_EQ(bookmarks(target),
              target_marks ? std::vector<std::string>{"[0] Old1 -> 0"} : std::vector<std::string>{});
    // The insertion must not leave an empty outline behind: the target has a root afterwards
    // exactly when it had one before.
    EXPECT_EQ(quarn_organize::outline::outline_root(target).has_value(), target_marks);
  }
}

TEST(InsertFilePages, SameFileTwiceGivesTwoBookmarks) {
  Document target = target_with({});
  const Document source = report();
  // Page 0 of the source is appended as page 4, then again as page 5. B points at the source's
  // second page, which is not taken, so both copies of B end up without a target.
  insert(target, source, {0}, 99);
  insert(target, source, {0}, 99);
  EXPECT_EQ(bookmarks(target),
            (std::vector<std::string>{"[0] Report -> 4", "[0, 0] A -> 4", "[0, 1] B -> -", "[1] Report -> 5",
                                      "[1, 0] A -> 5", "[1, 1] B -> -"}));
}

// The inserted page's font equals the one the target has: one object stays.
TEST(InsertFilePages, EqualResourcesAreMerged) {
  // The two files built from this differ in their page text but describe the same font, so the
  // font is what the insertion can share.
  auto with_font = [](const char* content) {
    Fixture f(0);
    f.builder.add_font("F1", "Helvetica");
    f.pages.push_back(f.builder.add_page(content));
    return f;
  };
  Fixture t = with_font("BT /F1 12 Tf (old) Tj ET");
  Document target = t.open();
  Fixture s = with_font("BT /F1 12 Tf (new) Tj ET");
  s.outline({{-1, "A", "/Dest [" + s.page(0) + " /Fit]"}});
  insert(target, s.open(), {0}, 1);
  int fonts = 0;
  // Goes through the object numbers instead of following the pages' resources, so a second font
  // object that no page uses would be counted as well.
  for (std::uint32_t num : target.object_numbers()) {
    auto dict = target.dict(Object(quarn_cos::object::ObjRef{num, target.generation(num)}));
    fonts += dict && dict->name("Type") == std::optional<std::string_view>("Font") ? 1 : 0;
  }
  EXPECT_EQ(fonts, 1);
  EXPECT_EQ(bookmarks(target), (std::vector<std::string>{"[0] Report -> 1", "[0, 0] A -> 1"}));
}

TEST(InsertFilePages, BadIndexFails) {
  Document target = target_with({});
  // The source has pages 0 to 2, so 3 is the first index that is missing; the message counts from
  // 1.
  auto done = insert_file_pages(target, report(), "Report", {3}, 0, false);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "page 4 does not exist");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
