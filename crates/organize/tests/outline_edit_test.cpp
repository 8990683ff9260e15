// Editing bookmarks: positions, opening parents, moves across the tree,
// destinations, colours, styles and heading trees.

#include "quarn_organize/outline_edit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "outline_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_organize::outline;
using outline_fixture::Fixture;
using outline_fixture::Item;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

// Gives a copy, so a dictionary fetched before an edit does not show that edit and has to be
// fetched again. A missing object or one without a dictionary gives an empty Dict.
Dict dict_of(const Document& doc, ObjRef ref) {
  auto object = doc.get(ref);
  const Dict* dict = object ? object->dict_or_stream_dict() : nullptr;
  return dict ? *dict : Dict{};
}

std::string title_of(const Document& doc, ObjRef ref) {
  auto dict = dict_of(doc, ref);
  const Object* title = dict.get("Title");
  return title && title->as_string() ? title->as_string()->to_text() : std::string("?");
}

// The titles below a path, one level.
std::vector<std::string> titles(Document& doc, const Path& parent) {
  std::vector<std::string> out;
  // If the path leads nowhere, the error text comes back as the only entry, so a failed comparison
  // shows the reason.
  auto holder = container(doc, parent);
  if (!holder) return {"<" + holder.error().message() + ">"};
  for (auto kid : children(doc, *holder)) out.push_back(title_of(doc, kid));
  return out;
}

ObjRef at(const Document& doc, const Path& path) {
  // A missing bookmark is recorded as a failure together with its path, and the test goes on with
  // a default reference.
  auto found = resolve_path(doc, path);
  EXPECT_TRUE(found.has_value()) << format_path(path);
  return found ? found->item : ObjRef{};
}

// Empty when the item has no /Count, as with a bookmark without children. A positive value belongs
// to an open item, a negative one to a closed item.
std::optional<std::int64_t> count(const Document& doc, const Path& path) {
  auto dict = dict_of(doc, at(doc, path));
  return dict.integer("Count");
}

// Top level A (closed, children A1 A2), B, C.
Document abc(Fixture& f) {
  // The first value is the index of the parent within this list, or -1 for the top level, so both
  // 0 entries lie under A. The negative /Count is what makes A closed.
  f.outline({{-1, "A", "/Count -2"}, {0, "A1"}, {0, "A2"}, {-1, "B"}, {-1, "C"}});
  return f.open();
}

TEST(BookmarkEdit, AddPlacesOpensAndClampsPosition) {
  Fixture f(3);
  auto doc = abc(f);
  // Position 1000 is far past the three existing items and is cut down to the end, so the returned
  // path is [3]. The page argument 1 is an index from 0 and leads to f.pages[1].
  auto added = add_bookmark_at(doc, {}, 1000, "End", 1, std::nullopt, 50.0);
  ASSERT_TRUE(added.has_value()) << added.error().message();
  EXPECT_EQ(*added, (Path{3}));
  EXPECT_EQ(titles(doc, {}), (std::vector<std::string>{"A", "B", "C", "End"}));
  auto end = dict_of(doc, at(doc, {3}));
  auto dest = end.get("Dest");
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(*dest, Object(go_to_at(ObjRef{f.pages[1], 0}, std::nullopt, 50.0)));
  // Adding at the top level leaves the closed item closed.
  EXPECT_EQ(count(doc, {0}), -2);

  // Adding under the closed item opens it; surrounding spaces are kept.
  auto under = add_bookmark_at(doc, {0}, 1, " Mid ", 0, 10.0, std::nullopt);
  ASSERT_TRUE(under.has_value());
  EXPECT_EQ(*under, (Path{0, 1}));
  EXPECT_EQ(titles(doc, {0}), (std::vector<std::string>{"A1", " Mid ", "A2"}));
  EXPECT_EQ(count(doc, {0}), 3);
  // The root counts what is visible: A, B, C and End, plus the three children of A now that it is
  // open.
  EXPECT_EQ(dict_of(doc, *outline_root(doc)).integer("Count"), 7);
}

TEST(BookmarkEdit, FirstBookmarkCreatesTheRoot) {
  Fixture f(1);
  auto doc = f.open();
  ASSERT_FALSE(outline_root(doc).has_value());
  auto added = add_bookmark_at(doc, {}, 5, "Only", 0, std::nullopt, std::nullopt);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(*added, (Path{0}));
  ASSERT_TRUE(outline_root(doc).has_value());
  EXPECT_EQ(titles(doc, {}), (std::vector<std::string>{"Only"}));
  auto only = dict_of(doc, at(doc, {0}));
  auto dest = only.get("Dest");
  ASSERT_NE(dest, nullptr);
  // In an XYZ destination, null for left, top and zoom tells the viewer to keep its current
  // values. A bookmark added without a position gets all three.
  EXPECT_EQ(*dest, Object(Array{Object(ObjRef{f.pages[0], 0}), Object::name("XYZ"), Object(), Object(), Object()}));
}

TEST(BookmarkEdit, RefusalsComeInOrderBeforeAnyChange) {
  Fixture f(2);
  auto doc = abc(f);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::expected<void, OutlineError> result;
    std::string message;
  };
  // Drops the success value, so that calls returning a path and calls returning nothing fit into
  // one table.
  auto drop = [](auto r) -> std::expected<void, OutlineError> {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  // The calls run while the table is built, one after another on the same document. Several have
  // two faults, and the message shows which check comes first: the title before the position and
  // page, the page or colour before the path. Moving [1] to [1, 0] is refused as a move into
  // itself although B has no child there.
  const std::vector<Case> cases{
      {"blank title before bad page", drop(add_bookmark_at(doc, {}, 0, "   ", 9, inf, std::nullopt)),
       "the title must not be empty"},
      {"infinite left", drop(add_bookmark_at(doc, {}, 0, "x", 0, inf, std::nullopt)),
       "a bookmark's position must be a finite number"},
      {"bad page before bad path", drop(add_bookmark_at(doc, {9}, 0, "x", 2, std::nullopt, std::nullopt)),
       "page 3 does not exist"},
      {"missing parent", drop(add_bookmark_at(doc, {9}, 0, "x", 0, std::nullopt, std::nullopt)),
       "there is no bookmark at [9]"},
      {"rename blank before path", rename_bookmark(doc, {9}, "\t "), "the title must not be empty"},
      {"delete missing", delete_bookmark(doc, {0, 5}), "there is no bookmark at [0, 5]"},
      {"into itself", drop(move_bookmark(doc, {1}, {1, 0}, 0)), "a bookmark cannot be moved inside itself"},
      {"move into self", drop(move_bookmark(doc, {1}, {1}, 0)), "a bookmark cannot be moved inside itself"},
      {"colour before path", set_bookmark_color(doc, {9}, RgbColour{1.5, 0, 0}),
       "a bookmark's colour must be three numbers from 0 to 1"},
      {"nan colour", set_bookmark_color(doc, {0}, RgbColour{0, std::nan(""), 0}),
       "a bookmark's colour must be three numbers from 0 to 1"},
      {"page before path", set_bookmark_page(doc, {9}, 7), "page 8 does not exist"},
      {"empty path", set_bookmark_style(doc, {}, StyleChange::Set, StyleChange::Set),
       "there is no bookmark at []"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result.has_value()) << c.what;
    EXPECT_EQ(c.result.error().message(), c.message) << c.what;
  }
  EXPECT_EQ(titles(doc, {}), (std::vector<std::string>{"A", "B", "C"}));
  // Holds for the whole table, since no case works on a document of its own.
  EXPECT_TRUE(doc.modified_objects().empty());
}

TEST(BookmarkEdit, DeleteTakesTheBranchAndEmptiesParents) {
  Fixture f(1);
  auto doc = abc(f);
  ASSERT_TRUE(delete_bookmark(doc, {0, 0}).has_value());
  // The same path again: once A1 is gone, A2 has moved up to index 0.
  ASSERT_TRUE(delete_bookmark(doc, {0, 0}).has_value());
  auto a = dict_of(doc, at(doc, {0}));
  EXPECT_FALSE(a.contains("First"));
  EXPECT_FALSE(a.contains("Last"));
  // A parent that loses its last child drops all three entries, instead of keeping a /Count of 0.
  EXPECT_FALSE(a.contains("Count"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(delete_bookmark(doc, {0}).has_value());
  auto root = dict_of(doc, *outline_root(doc));
  EXPECT_FALSE(root.contains("First"));
  EXPECT_FALSE(root.contains("Count"));
}

TEST(BookmarkEdit, MovesAdjustThePathOfALaterParent) {
  {
    Fixture f(1);
    auto doc = abc(f);
    // The target path is given in the numbering before the move, the returned one in the numbering
    // after it. Taking A out moves C from [2] to [1], so A ends up at [1, 0].
    auto moved = move_bookmark(doc, {0}, {2}, 0);  // A under C, which becomes [1]
    ASSERT_TRUE(moved.has_value()) << moved.error().message();
    EXPECT_EQ(*moved, (Path{1, 0}));
    EXPECT_EQ(titles(doc, {}), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(titles(doc, {1}), (std::vector<std::string>{"A"}));
    EXPECT_EQ(count(doc, {1}), 1);  // C opened; A stays closed
    EXPECT_EQ(count(doc, {1, 0}), -2);
  }
  {
    Fixture f(1);
    auto doc = abc(f);
    // The position is counted after the item has been taken out: with B and C left, 2 is the end.
    // Counted before, A would land between them.
    auto moved = move_bookmark(doc, {0}, {}, 2);  // within the same parent
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(*moved, (Path{2}));
    EXPECT_EQ(titles(doc, {}), (std::vector<std::string>{"B", "C", "A"}));
  }
  {
    Fixture f(1);
    auto doc = abc(f);
    auto moved = move_bookmark(doc, {0, 1}, {}, 0);  // out to the top level
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(*moved, (Path{0}));
    EXPECT_EQ(titles(doc, {}), (std::vector<std::string>{"A2", "A", "B", "C"}));
    // A was closed and stays closed, with one hidden child left.
    EXPECT_EQ(count(doc, {1}), -1);
  }
}

TEST(BookmarkEdit, PageColourAndStyle) {
  Fixture f(2);
  f.outline({{-1, "A", "/A << /S /GoTo /D [" + f.page(1) + " /Fit] >> /C [1 0 0] /F 6"}, {-1, "B", "/F 1"}});
  auto doc = f.open();

  // A held its target in a GoTo action. The new page is written as /Dest and /A has to go, because
  // PDF does not allow both in one outline item.
  ASSERT_TRUE(set_bookmark_page(doc, {0}, 0).has_value());
  auto a = dict_of(doc, at(doc, {0}));
  EXPECT_FALSE(a.contains("A"));
  ASSERT_NE(a.get("Dest"), nullptr);
  EXPECT_EQ(*a.get("Dest"), Object(go_to_at(ObjRef{f.pages[0], 0}, std::nullopt, std::nullopt)));

  ASSERT_TRUE(set_bookmark_color(doc, {0}, RgbColour{0.25, 0.5, 1}).has_value());
  auto coloured = dict_of(doc, at(doc, {0}));
  ASSERT_NE(coloured.get("C"), nullptr);
  EXPECT_EQ(*coloured.get("C"),
            Object(Array{Object::real(0.25), Object::real(0.5), Object::real(1.0)}));
  ASSERT_TRUE(set_bookmark_color(doc, {0}, RgbColour{0, 0, 0}).has_value());
  // Black is the default colour of a bookmark, so setting it removes /C rather than writing zeros.
  EXPECT_FALSE(dict_of(doc, at(doc, {0})).contains("C"));

  ASSERT_TRUE(set_bookmark_style(doc, {0}, StyleChange::Clear, StyleChange::Set).has_value());
  // /F is a set of bits in which 1 is italic and 2 is bold. From 6, clearing bold takes away 2 and
  // setting italic adds 1; the 4 is left alone, which gives 5.
  EXPECT_EQ(dict_of(doc, at(doc, {0})).integer("F"), 5);
  ASSERT_TRUE(set_bookmark_style(doc, {1}, StyleChange::Unchanged, StyleChange::Clear).has_value());
  // Clearing the last bit that is set removes /F instead of storing 0.
  EXPECT_FALSE(dict_of(doc, at(doc, {1})).contains("F"));

  ASSERT_TRUE(rename_bookmark(doc, {1}, "Übersicht").has_value());
  EXPECT_EQ(title_of(doc, at(doc, {1})), "Übersicht");
}

TEST(BookmarkEdit, HeadingTreeNestsByLevel) {
  Fixture f(2);
  auto doc = abc(f);
  // The fields are title, page, top position, structure element and level. H2a and H2b follow a
  // level 1 heading and go under it. H3 comes right after H1b with no level 2 between them, so it
  // becomes a direct child of H1b and no filler item is made.
  std::vector<OutlineEntry> entries{
      {"H1a", 0, 700.0, ObjRef{f.pages[0], 0}, 1}, {"H2a", 0, std::nullopt, std::nullopt, 2},
      {"H2b", 1, std::nullopt, std::nullopt, 2},   {"H1b", 1, std::nullopt, std::nullopt, 1},
      {"H3", 1, std::nullopt, std::nullopt, 3},
  };
  auto made = add_bookmark_tree(doc, "Untitled", entries);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_EQ(*made, (Path{0}));
  EXPECT_EQ(titles(doc, {}), (std::vector<std::string>{"Untitled", "A", "B", "C"}));
  EXPECT_EQ(titles(doc, {0}), (std::vector<std::string>{"H1a", "H1b"}));
  EXPECT_EQ(titles(doc, {0, 0}), (std::vector<std::string>{"H2a", "H2b"}));
  EXPECT_EQ(titles(doc, {0, 1}), (std::vector<std::string>{"H3"}));
  // The new branch is open throughout, so the top item counts all five headings below it.
  EXPECT_EQ(count(doc, {0}), 5);
  EXPECT_EQ(count(doc, {0, 0}), 2);
  auto h1a = dict_of(doc, at(doc, {0, 0}));
  EXPECT_EQ(*h1a.get("Dest"), Object(go_to_at(ObjRef{f.pages[0], 0}, std::nullopt, 700.0)));
  EXPECT_EQ(h1a.reference("SE"), (ObjRef{f.pages[0], 0}));
  // The top item groups the headings and has no target of its own.
  EXPECT_FALSE(dict_of(doc, at(doc, {0})).contains("Dest"));

  // Level 0 everywhere: all directly under the top item.
  auto flat = add_bookmark_tree(doc, "Flat", {{"x", 0, {}, {}, 0}, {"y", 0, {}, {}, 0}});
  ASSERT_TRUE(flat.has_value());
  // The second tree is also put first, so "Flat" is now at [0] and "Untitled" has moved to [1].
  EXPECT_EQ(titles(doc, {0}), (std::vector<std::string>{"x", "y"}));
}

TEST(BookmarkEdit, HeadingTreeRefusesBeforeWriting) {
  Fixture f(1);
  auto doc = f.open();
  auto none = add_bookmark_tree(doc, "Untitled", {});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "this document has no tagged headings to make bookmarks from");
  // The first entry is valid and the second names a page the document does not have. With nothing
  // modified afterwards, the pages must have been checked before the first item was written.
  auto past = add_bookmark_tree(doc, "Untitled", {{"a", 0, {}, {}, 1}, {"b", 1, {}, {}, 1}});
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().message(), "page 2 does not exist");
  EXPECT_TRUE(doc.modified_objects().empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
