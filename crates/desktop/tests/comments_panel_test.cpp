// The comments panel: labels, the thread model with its search, filters
// and orders, the selection and its fix-up after deletion, the note typed
// into the panel, and the panel drawn headless over real documents with
// its cards' edits, replies and in-place editor.

#include <fstream>

#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/panels/comments_panel.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace cp = quarn_desktop::panels::comments_panel;
using quarn_desktop::tools::comments::state::CommentKey;
using quarn_desktop::tools::comments::state::CommentSort;
using quarn_desktop::tools::comments::state::CommentView;
using quarn_render::inspect::model::Annotation;

// Builds a summary record without a PDF behind it. Page and index together form the comment's key,
// so a list must not repeat a pair.
Annotation note(std::size_t page, std::size_t index, std::optional<std::string> author = {},
                std::optional<std::string> contents = {}, std::string subtype = "Text") {
  Annotation a;
  a.subtype = std::move(subtype);
  a.page = page;
  a.index = index;
  a.author = std::move(author);
  a.contents = std::move(contents);
  a.rect = {10, 700, 30, 720};
  return a;
}
// A note that answers `to`. With `state` set it counts as a state reply, such as a checkmark or
// review status; without one it is a text reply.
Annotation reply(std::size_t page, std::size_t index, CommentKey to, std::optional<std::string> state = {},
                 std::optional<std::string> author = {}, std::optional<std::string> contents = {}) {
  Annotation a = note(page, index, std::move(author), std::move(contents));
  a.in_reply_to = to;
  a.state = std::move(state);
  return a;
}

// Copies the keys out of the listed threads, so the result stays usable after the threads are
// rebuilt.
std::vector<CommentKey> keys(const std::vector<const cp::Thread*>& list) {
  std::vector<CommentKey> out;
  for (const auto* t : list) out.push_back(t->key());
  return out;
}

// ---- labels and avatar ----

TEST(CommentsPanelLabels, KindsNameIntentsFirstThenSubtypes) {
  struct Case {
    std::string subtype;
    std::optional<std::string> intent;
    std::string_view label;
  };
  // An intent that is known for the subtype decides the label; otherwise the subtype does, as with
  // the text box whose intent is "Other". Subtypes are matched by case, so "ink" is unknown and
  // comes back unchanged.
  const Case cases[] = {
      {"Square", "PolygonCloud", "Cloud"},       {"Polygon", {}, "Polygon"},
      {"StrikeOut", "StrikeOutTextEdit", "Replace text"}, {"StrikeOut", {}, "Strikethrough"},
      {"FreeText", "FreeTextCallout", "Callout"}, {"FreeText", "FreeTextTypeWriter", "Typewriter"},
      {"FreeText", "Other", "Text box"},         {"Ink", {}, "Drawing"},
      {"ink", {}, "ink"},                        {"Text", {}, "Note"},
      {"Caret", {}, "Insert text"},              {"FileAttachment", {}, "Attachment"},
      {"", {}, ""},                              {"Highlight", {}, "Highlight"},
  };
  for (const Case& c : cases) {
    Annotation a = note(0, 0, {}, {}, c.subtype);
    a.intent = c.intent;
    EXPECT_EQ(cp::kind_label(a), c.label) << c.subtype << " / " << c.intent.value_or("-");
  }
  EXPECT_EQ(cp::subtype_icon("Ink"), "pencil");
  // A subtype without an icon of its own gets the general comment icon.
  EXPECT_EQ(cp::subtype_icon("Sound"), "message-square-text");
}

TEST(CommentsPanelLabels, AvatarDarkensLightIconsOnTheLightDiscOnly) {
  // The channels are scaled to about 0.55: 255 gives 140, 240 gives 132 and 0 stays 0. The blue in
  // the next case is dark enough to be left alone, and so is the yellow once the last argument is
  // true.
  EXPECT_EQ(cp::avatar_icon_colour(tk::Color32::rgb(255, 240, 0), false), tk::Color32::rgb(140, 132, 0));
  EXPECT_EQ(cp::avatar_icon_colour(tk::Color32::rgb(0, 71, 214), false), tk::Color32::rgb(0, 71, 214));
  EXPECT_EQ(cp::avatar_icon_colour(tk::Color32::rgb(255, 240, 0), true), tk::Color32::rgb(255, 240, 0));
}

TEST(CommentsPanelLabels, InitialsTakeTheFirstTwoWords) {
  EXPECT_EQ(cp::initials(std::string_view("ada byron lovelace")), "AB");
  EXPECT_EQ(cp::initials(std::string_view("  zoe ")), "Z");
  // A name of white space alone counts as no name and gives the same placeholder as an absent one.
  EXPECT_EQ(cp::initials(std::string_view("   ")), "?");
  EXPECT_EQ(cp::initials(std::nullopt), "?");
  // Any script is raised, and Unicode white space splits words.
  EXPECT_EQ(cp::initials(std::string_view("\xC3\xA9lodie \xC3\xB1" "and\xC3\xBA")), "\xC3\x89\xC3\x91");
  EXPECT_EQ(cp::initials(std::string_view("\xD1\x8F\xE3\x80\x80\xD0\xB1")), "\xD0\xAF\xD0\x91");
  // White space outside ASCII must also be recognised here, or its first character would be taken
  // for an initial.
  EXPECT_EQ(cp::initials(std::string_view("\xC2\xA0\xE3\x80\x80")), "?");
}

TEST(CommentsPanelLabels, ColourKeysAndNames) {
  using C = std::array<float, 3>;
  // Channels are cut down to whole bytes, not rounded: 0.5 × 255 is 127.5 and gives 7F. In the
  // same way 0.94 gives 239.7, hence EF, and 0.01 gives 2.55, hence 02.
  EXPECT_EQ(cp::colour_key(C{1.0f, 0.5f, 0.0f}), "FF7F00");
  EXPECT_EQ(cp::colour_key(std::nullopt), "");
  EXPECT_EQ(cp::colour_key(C{1.0f, 0.94f, 0.0f}), "FFEF00");
  EXPECT_EQ(cp::colour_key(C{1.0f, 0.95f, 0.01f}), "FFF202");
  EXPECT_EQ(cp::colour_name(C{1.0f, 0.95f, 0.01f}), "Yellow");
  // A colour without a name falls back to its key behind a "#". 0.3 × 255 is 76.5, cut to 76,
  // which is 4C.
  EXPECT_EQ(cp::colour_name(C{0.2f, 0.6f, 0.3f}), "#33994C");
  EXPECT_EQ(cp::colour_name(std::nullopt), "No colour");
}

// ---- threads, status and checkmark ----

TEST(CommentsPanelModel, RepliesFileUnderTheirThreadAndStatesUnderWhatTheyAnswer) {
  std::vector<Annotation> a{
      note(0, 0, "ann", "top"),
      reply(0, 1, {0, 0}, {}, "bo", "first"),
      reply(0, 2, {0, 1}, {}, "cy", "nested"),  // a reply to a reply: the top's card
      reply(0, 3, {0, 1}, "Marked"),            // answers the reply, not the top
      reply(0, 4, {0, 0}, "Accepted"),
      note(1, 0),
  };
  const cp::Threads t = cp::threads(a);
  ASSERT_EQ(t.tops.size(), 2u);
  // The three are the two text replies and "Accepted". The nested reply is lifted to the top
  // comment, while "Marked" is left out because it answers the reply at (0, 1).
  ASSERT_EQ(t.tops[0].replies.size(), 3u);
  EXPECT_EQ(t.tops[0].text_replies().size(), 2u);
  EXPECT_FALSE(cp::marked(t.tops[0].replies));
  EXPECT_EQ(cp::review_status(t.tops[0].replies), "Accepted");
  // The counts per page take in top-level comments alone, so page 0 has 1 despite its four
  // replies.
  EXPECT_EQ(t.counts.at(0), 1u);
  EXPECT_EQ(t.counts.at(1), 1u);
}

TEST(CommentsPanelModel, TheLatestStateRepliesDecide) {
  struct Case {
    std::vector<std::string> states;
    bool marked;
    std::optional<std::string> status;
  };
  // Checkmark and review status are tracked apart within one list of replies: "Accepted" after
  // "Marked" leaves the mark on. For each of the two the last reply counts, an unknown state is
  // passed through as text, and "None" is a status of its own, unlike having none.
  const Case cases[] = {
      {{"Marked", "Unmarked"}, false, {}},
      {{"Marked", "Accepted"}, true, "Accepted"},
      {{"Accepted", "Rejected"}, false, "Rejected"},
      {{"Accepted", "Rejected", "None"}, false, "None"},
      {{"Completed", "Odd"}, false, "Odd"},
  };
  for (const Case& c : cases) {
    std::vector<Annotation> a{note(0, 0)};
    // Index 0 belongs to the note being answered, so the replies start at 1. Their order in the
    // vector is the order in which the states were given.
    for (std::size_t i = 0; i < c.states.size(); ++i) a.push_back(reply(0, i + 1, {0, 0}, c.states[i]));
    const cp::Threads t = cp::threads(a);
    EXPECT_EQ(cp::marked(t.tops[0].replies), c.marked) << testing::PrintToString(c.states);
    EXPECT_EQ(cp::review_status(t.tops[0].replies), c.status) << testing::PrintToString(c.states);
  }
}

// ---- search, filter, sort ----

struct Listing : testing::Test {
  // The reply takes a place here but none among the top-level threads, so `a[4]` is `tops[3]`.
  // Keep that shift in mind when adding records.
  std::vector<Annotation> a;
  void SetUp() override {
    a.push_back(note(0, 0, "Zed", "look at the note here"));    // 0
    a.push_back(note(0, 1, "ann", {}, "Text"));                 // 1: "Note" by kind only
    a.push_back(note(1, 0, "Ann", "plain", "Square"));          // 2
    a.push_back(reply(1, 1, {1, 0}, {}, "bob", "reply words"));  // reply of 2
    a.push_back(note(1, 2, {}, "no author", "Ink"));            // 3
    a[0].modified = "2024-05-01 10:00";
    // Not a readable date. It is compared as raw text, and since "D" sorts after "2" it comes
    // before the real dates when the newest is first.
    a[2].modified = "D:garbage";
    a[4].modified = "2023-01-01 09:00";
    a[0].color = {{1.0f, 0.5f, 0.0f}};
    a[2].color = {{0.0f, 0.0f, 1.0f}};
  }
  // `listed` returns pointers to threads, so these are kept in the member `all` while the list is
  // read. The caller receives copied keys.
  std::vector<CommentKey> run(const CommentView& v) {
    all = cp::threads(a);
    return keys(cp::listed(all, v));
  }
  cp::Threads all;
};

TEST_F(Listing, SearchIsFoldedButNotTrimmed) {
  struct Case {
    std::string query;
    std::vector<CommentKey> found;
  };
  // The query " note" matches the contents "look at the note here", where a space precedes the
  // word. Trimming it would also let in comments that match by their kind label.
  const std::vector<Case> cases{
      {" note", {{0, 0}}},                     // the space keeps the kind "Note" of (0,1) out
      // through the kind label, any case; (1,0) by its reply, itself a note
      {"NOTE", {{0, 0}, {0, 1}, {1, 0}}},
      {"reply words", {{1, 0}}},               // a reply's text finds its thread
      {"   ", {{0, 0}, {0, 1}, {1, 0}, {1, 2}}},  // blank: no query
      {"drawing", {{1, 2}}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    CommentView v;
    v.search = c.query;
    EXPECT_EQ(run(v), c.found) << '"' << c.query << '"';
  }
}

TEST_F(Listing, FiltersHideByValue) {
  struct Case {
    // A pointer to member lets a row name which hidden list it fills, so one loop covers the
    // kinds, authors, colours, statuses and checkmarks.
    std::vector<std::string> CommentView::* list;
    std::vector<std::string> hidden;
    std::vector<CommentKey> found;
  };
  // An empty string stands for a missing author or colour, so hiding "" hides the comments without
  // one. A comment with no state replies counts as "None" and "Unchecked", which is why hiding
  // either value empties this list.
  const std::vector<Case> cases{
      {&CommentView::hidden_kinds, {"Note"}, {{1, 0}, {1, 2}}},
      {&CommentView::hidden_authors, {""}, {{0, 0}, {0, 1}, {1, 0}}},
      {&CommentView::hidden_authors, {"ann"}, {{0, 0}, {1, 0}, {1, 2}}},  // byte for byte: "Ann" stays
      {&CommentView::hidden_colours, {""}, {{0, 0}, {1, 0}}},
      {&CommentView::hidden_colours, {"FF7F00"}, {{0, 1}, {1, 0}, {1, 2}}},
      {&CommentView::hidden_statuses, {"None"}, {}},
      {&CommentView::hidden_checkmarks, {"Unchecked"}, {}},
      {&CommentView::hidden_checkmarks, {"Checked"}, {{0, 0}, {0, 1}, {1, 0}, {1, 2}}},
  };
  for (const Case& c : cases) {
    CommentView v;
    v.*c.list = c.hidden;
    EXPECT_EQ(run(v), c.found) << testing::PrintToString(c.hidden);
  }
}

TEST_F(Listing, OrdersAreStable) {
  struct Case {
    CommentSort sort;
    std::vector<CommentKey> order;
  };
  // Type sorts by label, not by subtype: "Drawing", then the two "Note", then "Rectangle". Colour
  // sorts by key: the two without a colour, then 0000FF, then FF7F00. Ties keep the summary's
  // order.
  const Case cases[] = {
      {CommentSort::Page, {{0, 0}, {0, 1}, {1, 0}, {1, 2}}},
      // "" < "ann" == "ann" < "zed"; the two Anns keep summary order
      {CommentSort::Author, {{1, 2}, {0, 1}, {1, 0}, {0, 0}}},
      // newest first, the raw text among them, undated last
      {CommentSort::Date, {{1, 0}, {0, 0}, {1, 2}, {0, 1}}},
      {CommentSort::Type, {{1, 2}, {0, 0}, {0, 1}, {1, 0}}},
      {CommentSort::Colour, {{0, 1}, {1, 2}, {1, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    CommentView v;
    v.sort = c.sort;
    EXPECT_EQ(run(v), c.order) << static_cast<int>(c.sort);
  }
  // Rebuilt so that the indexes below follow the summary's order: `tops[3]` is the drawing without
  // an author, `tops[1]` the note without a colour.
  all = cp::threads(a);
  EXPECT_EQ(cp::group_heading(all.tops[3], CommentSort::Author), "Unknown author");
  EXPECT_EQ(cp::group_heading(all.tops[0], CommentSort::Colour), "#FF7F00");
  EXPECT_EQ(cp::group_heading(all.tops[1], CommentSort::Colour), "No colour");
  // Sorting by date gives no groups, so there is no heading to draw.
  EXPECT_FALSE(cp::group_heading(all.tops[0], CommentSort::Date));
}

TEST(CommentsPanelListing, AuthorOrderUsesTheUnicodeLowerCaseMapping) {
  // "\u00C9mile" and "\u00E9mile" sort together, after the ASCII names; a
  // dotless i keeps its own bytes and sorts last (the search folding would
  // make it "i" and put "\u0131a" before "ib").
  std::vector<Annotation> a{note(0, 0, "\xC4\xB1" "a"), note(0, 1, "\xC3\x89mile"), note(0, 2, "ib"),
                            note(0, 3, "\xC3\xA9mile"), note(0, 4, "zed")};
  CommentView v;
  v.sort = CommentSort::Author;
  const cp::Threads all = cp::threads(a);
  // The keys are compared as bytes after lower-casing, so "i" and "z" come before the names that
  // start with a non-ASCII letter. The two spellings that lower to the same text tie and keep
  // their order, (0, 1) before (0, 3).
  EXPECT_EQ(keys(cp::listed(all, v)), (std::vector<CommentKey>{{0, 2}, {0, 4}, {0, 1}, {0, 3}, {0, 0}}));
}

TEST_F(Listing, FilterValuesComeFromTopLevelCommentsOnly) {
  all = cp::threads(a);
  const cp::FilterValues f = cp::filter_values(all);
  EXPECT_EQ(f.kinds, (std::vector<std::string>{"Drawing", "Note", "Rectangle"}));
  // The values are sorted and kept apart byte for byte, so "Ann" and "ann" are two entries
  // although the author order treats them as equal. Capitals come first, which puts "Zed" before
  // "ann".
  EXPECT_EQ(f.authors, (std::vector<std::string>{"", "Ann", "Zed", "ann"})) << "bob only replied";
  ASSERT_EQ(f.colours.size(), 3u);
  // Each colour entry is a pair whose first part is the key the filter hides by; the comments
  // without a colour share the empty key.
  EXPECT_EQ(f.colours[0].first, "");
  EXPECT_EQ(f.colours[1].first, "0000FF");
}

// ---- selection ----

TEST(CommentsPanelSelection, ToggleAndRange) {
  CommentView v;
  v.toggle({0, 1});
  // The key toggled on becomes the primary one and pushes the former primary, (0, 1), to the
  // extras.
  v.toggle({0, 2});
  EXPECT_EQ(v.selected, (CommentKey{0, 2}));
  EXPECT_EQ(v.also_selected, (std::vector<CommentKey>{{0, 1}}));
  v.toggle({0, 2});
  EXPECT_EQ(v.selected, (CommentKey{0, 1})) << "the last extra becomes primary";
  EXPECT_TRUE(v.also_selected.empty());

  const std::vector<CommentKey> order{{0, 0}, {0, 1}, {0, 2}, {1, 0}};
  // The range runs from the primary (0, 1) to the target. The primary stays where it is, and the
  // rest of the span, (0, 2) and (1, 0), becomes the extras.
  v.select_range(order, {1, 0});
  EXPECT_EQ(v.also_selected, (std::vector<CommentKey>{{0, 2}, {1, 0}}));
  // Without a range to span, the click toggles the target alone.
  CommentView none;
  none.select_range(order, {1, 0});
  EXPECT_EQ(none.selected, (CommentKey{1, 0}));
  EXPECT_TRUE(none.also_selected.empty());
  CommentView outside;
  outside.selected = CommentKey{0, 1};
  // The target is missing from the order, so there is no span. The toggle makes it primary and
  // keeps (0, 1) as an extra.
  outside.select_range(order, {2, 0});
  EXPECT_EQ(outside.selected, (CommentKey{2, 0}));
  EXPECT_EQ(outside.also_selected, (std::vector<CommentKey>{{0, 1}}));
  outside.select_range(order, {0, 1});
  EXPECT_EQ(outside.selected, (CommentKey{2, 0}));
  EXPECT_TRUE(outside.also_selected.empty())
      << "a primary missing from the order toggles the target: an extra leaves";
}

TEST(CommentsPanelSelection, AfterDeleteNoKeyNamesAnotherComment) {
  struct Case {
    std::size_t page;
    // Indexes as they were before the deletion, in no set order. A surviving key on that page
    // drops by the number of removed indexes below it: with {4, 0}, index 5 becomes 3, index 3
    // becomes 2 and index 1 becomes 0.
    std::vector<std::size_t> removed;
    std::optional<CommentKey> selected;
    std::vector<CommentKey> extras;
    std::optional<CommentKey> editing;
  };
  // Before: selected (0,3), extras (0,1) (0,5) (1,4), editing (0,5).
  const Case cases[] = {
      {0, {3}, std::nullopt, {{0, 1}, {0, 4}, {1, 4}}, CommentKey{0, 4}},
      {0, {4, 0}, CommentKey{0, 2}, {{0, 0}, {0, 3}, {1, 4}}, CommentKey{0, 3}},
      {0, {5}, CommentKey{0, 3}, {{0, 1}, {1, 4}}, std::nullopt},
      {1, {0, 1}, CommentKey{0, 3}, {{0, 1}, {0, 5}, {1, 2}}, CommentKey{0, 5}},
      {2, {0}, CommentKey{0, 3}, {{0, 1}, {0, 5}, {1, 4}}, CommentKey{0, 5}},
  };
  for (const Case& c : cases) {
    CommentView v;
    // The keys cover the deleted page and another one, so a fix-up that ignored the page would
    // show: removing from page 1 must turn (1, 4) into (1, 2) and leave page 0 alone.
    v.selected = CommentKey{0, 3};
    v.also_selected = {{0, 1}, {0, 5}, {1, 4}};
    v.editing = std::pair{CommentKey{0, 5}, std::string("typing")};
    v.editor_focus = 0;
    v.scroll_to_selected = true;
    quarn_desktop::tools::comments::state::after_delete(v, c.page, c.removed);
    const std::string what = testing::PrintToString(c.page) + ":" + testing::PrintToString(c.removed);
    EXPECT_EQ(v.selected, c.selected) << what;
    EXPECT_EQ(v.also_selected, c.extras) << what;
    EXPECT_EQ(v.editing ? std::optional(v.editing->first) : std::nullopt, c.editing) << what;
    // A lost selection takes its scroll request with it, since no card is left to scroll to.
    EXPECT_EQ(v.scroll_to_selected, c.selected.has_value()) << what;
    if (!c.editing) {
      // Dropping the typed text must also put the focus state back to 2, the value it has once an
      // editor has taken the focus. Left at 0, it would still ask for focus with no editor open.
      EXPECT_EQ(v.editor_focus, 2) << what;
    }
  }
}

TEST(CommentsPanelSelection, AfterDeleteFindsTheSameRecordAgainOrNothing) {
  namespace st = quarn_desktop::tools::comments::state;
  // Name and rectangle are derived from the original page and index, so a record can be told apart
  // from its neighbours even after its index has changed.
  auto rec = [](std::size_t page, std::size_t index, std::string subtype, std::string author) {
    Annotation a;
    a.page = page;
    a.index = index;
    a.subtype = std::move(subtype);
    a.author = std::move(author);
    a.name = "n" + std::to_string(page) + "-" + std::to_string(index);
    a.contents = "text";
    a.rect = {float(index), 0, float(index) + 10, 10};
    return a;
  };
  // Page 0: 0 Text, 1 Square, 2 a reply to 1, 3 Circle, 4 a reply to 2; page 1: 0 Ink.
  std::vector<Annotation> old_records = {rec(0, 0, "Text", "Ann"),   rec(0, 1, "Square", "Bo"),
                                         rec(0, 2, "Text", "Cy"),    rec(0, 3, "Circle", "Di"),
                                         rec(0, 4, "Text", "Ed"),    rec(1, 0, "Ink", "Fay")};
  // Replies name their target by page and index. Comment 4 hangs on 2 and 2 on 1, so finding the
  // whole thread takes more than one step.
  old_records[2].in_reply_to = std::pair{std::size_t{0}, std::size_t{1}};
  old_records[4].in_reply_to = std::pair{std::size_t{0}, std::size_t{2}};
  // Deleting comment 1 takes its thread (2 and 4); Circle moves to 1.
  auto moved = [](Annotation a, std::size_t index) {
    a.index = index;
    return a;
  };
  // Page 0 goes from five records to two, as 1, 2 and 4 leave. Old index 3 has two removed records
  // below it and one above, so it becomes 1.
  const std::vector<Annotation> after = {old_records[0], moved(old_records[3], 1), old_records[5]};
  // This copy and the next four each change one field of the circle, so that a row shows that this
  // very field is compared before the old key is carried over.
  std::vector<Annotation> renamed = after;
  renamed[1].name = "other";
  std::vector<Annotation> nudged = after;
  // Even a shift this small makes it another record: a wrong match would put the selection on a
  // comment the user did not choose.
  nudged[1].rect[0] += 0.001f;
  std::vector<Annotation> edited = after;
  edited[1].contents.reset();
  std::vector<Annotation> recoloured_kind = after;
  recoloured_kind[1].subtype = "Square";
  std::vector<Annotation> reauthored = after;
  reauthored[1].author.reset();
  std::vector<Annotation> one_more = after;
  // Page 0 now holds three records where two are expected. With the count off, no key on that page
  // is trusted, not even (0, 0), which stands before the deletion.
  one_more.push_back(moved(old_records[4], 2));

  struct Case {
    const char* what;
    const std::vector<Annotation>* now;
    CommentKey selected;
    std::optional<CommentKey> want;
  };
  // The second row uses the list with the renamed circle on purpose: a mismatch on page 0 must not
  // cost a key on page 1 its place.
  const Case cases[] = {
      {"the deleted one", &after, {0, 1}, std::nullopt},
      {"another page keeps its place", &renamed, {1, 0}, CommentKey{1, 0}},
      {"unchanged, moved up past the thread", &after, {0, 3}, CommentKey{0, 1}},
      {"before the deleted one", &after, {0, 0}, CommentKey{0, 0}},
      {"a reply that went with it", &after, {0, 2}, std::nullopt},
      {"a reply's reply that went with it", &after, {0, 4}, std::nullopt},
      {"another name", &renamed, {0, 3}, std::nullopt},
      {"a moved rectangle", &nudged, {0, 3}, std::nullopt},
      {"other contents", &edited, {0, 3}, std::nullopt},
      {"another subtype", &recoloured_kind, {0, 3}, std::nullopt},
      {"another author", &reauthored, {0, 3}, std::nullopt},
      {"lists that don't line up", &one_more, {0, 0}, std::nullopt},
      {"no such record", &after, {0, 9}, std::nullopt},
  };
  // The arguments are the records before, the records after, the deleted comment and the key to
  // follow. The result is the key's new value, or nothing if it can't be matched.
  for (const Case& c : cases)
    EXPECT_EQ(st::after_delete(old_records, *c.now, {0, 1}, c.selected), c.want) << c.what;

  // A reply loop never reaching the deleted comment leaves the rest alone.
  std::vector<Annotation> looped = old_records;
  // 0 and 3 answer each other, so following the replies upward from 3 goes round for ever unless
  // the walk has a stop. Neither reaches comment 1, so both survive and 3 still becomes 1.
  looped[0].in_reply_to = std::pair{std::size_t{0}, std::size_t{3}};
  looped[3].in_reply_to = std::pair{std::size_t{0}, std::size_t{0}};
  std::vector<Annotation> looped_after = {looped[0], moved(looped[3], 1), looped[5]};
  EXPECT_EQ(st::after_delete(looped, looped_after, {0, 1}, {0, 3}), (CommentKey{0, 1}));

  // The view's keys all follow; the ones lost are dropped.
  CommentView v;
  v.selected = CommentKey{0, 3};
  v.also_selected = {{0, 2}, {1, 0}, {0, 0}};
  v.editing = std::pair{CommentKey{0, 4}, std::string("typing")};
  v.editor_focus = 0;
  // The overload for the view applies the same matching to the selection, the extras and the
  // editor. (0, 2) and (0, 4) went with the thread, and the remaining extras keep their order.
  st::after_delete(v, old_records, after, {0, 1});
  EXPECT_EQ(v.selected, (CommentKey{0, 1}));
  EXPECT_EQ(v.also_selected, (std::vector<CommentKey>{{1, 0}, {0, 0}}));
  EXPECT_FALSE(v.editing);
  EXPECT_EQ(v.editor_focus, 2);
}

// ---- the panel drawn ----

// An application with one document open, and frames that draw the panel
// alone in a 320 × 600 scroll area.
struct Panel {
  // Members are destroyed in reverse order, so the application, which was started with this
  // directory, goes before it.
  app_test::TempDir dir;
  tk::Context ctx;
  // A clock shared by both kinds of frame. It moves on by 1/60 second a frame, so the context sees
  // time grow steadily, whatever the real time.
  double time = 0;
  std::unique_ptr<quarn_desktop::QuarnApp> app;
  std::optional<quarn_render::inspect::DocInfo> info;  // replaces the document's summary
  // Emptied at the start of `frame`, so it holds what the latest panel frame asked for and nothing
  // older.
  quarn_desktop::panels::InspectorRequests out;
  bool editable = true;
  bool header = false;                  // draw the header's buttons above the list
  std::optional<std::string> command;   // what they returned last
  // Input for the next panel frame, which takes the whole queue. `frame_app` doesn't read it.
  std::vector<tk::Event> pending;

  // A document is opened over several application frames. The wait ends when nothing is pending
  // and a view exists, which `view` relies on because it takes the first one.
  explicit Panel(const std::filesystem::path& file) {
    app = app_test::started(dir, {}, {file.string()});
    open_support::eventually([&] {
      frame_app();
      return app->docs.pending.empty() && !app->view_state.views.empty();
    });
  }
  void frame_app() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1440, 920});
    raw.time = (time += 1.0 / 60.0);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    quarn_desktop::app::WindowRequests w;
    app->frame(ui, w);
    ctx.end_frame();
  }
  quarn_desktop::canvas::DocView& view() { return app->view_state.views.at(0); }
  // Draws one frame of the panel and returns how many cards it drew. The panel is drawn without
  // the rest of the application, so requests stay in `out` and no edit is applied to the document.
  std::size_t frame() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {400, 1400});  // room for the menus below the header
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    // A moved-from vector is left in an unspecified state, so it is cleared before new events are
    // queued.
    pending.clear();
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    const auto* doc = app->docs.session.get(view().doc);
    const auto tokens = quarn_desktop::theme::Tokens::light();
    std::optional<quarn_desktop::editing::bookmarks::Renaming> renaming;
    out = {};
    if (header) {
      // The header lies just below the 600 high scroll area, so the two don't overlap and a click
      // reaches the intended one.
      tk::Ui row = ui.child(tk::Rect::from_min_size({0, 600}, {320, 30}));
      row.horizontal([&](tk::Ui& r) { command = cp::header_controls(r, info ? *info : doc->info(), view(), false); });
    }
    tk::ScrollAreaOptions o;
    o.content_size = {320, 100000};
    tk::scroll_area(ui, tk::Id::from("pane"), tk::Rect::from_min_size({0, 0}, {320, 600}), o,
                    [&](tk::ScrollBody& body) {
                      quarn_desktop::panels::InspectorContext ic{
                          .panel = quarn_desktop::state::RightPanel::Comments,
                          .info = info ? *info : doc->info(),
                          .document = *doc,
                          .view = view(),
                          .tokens = tokens,
                          .editable = editable,
                          .renaming = renaming,
                          .out = out,
                          .prefs = &app->prefs};
                      quarn_desktop::panels::comments_panel::show(body.ui(), ic);
                    });
    ctx.end_frame();
    // Read after the frame has ended, when the panel has finished recording its cards.
    return cp::cards_drawn(ctx);
  }
  // Keeps the order of the accessibility nodes, which the menu tests use to check the order of
  // entries.
  std::vector<std::string> labels(tk::Role role) const {
    std::vector<std::string> out;
    for (const auto& n : ctx.access().nodes())
      if (n.role == role) out.push_back(n.label);
    return out;
  }
  // Presses and releases the first widget with this role and label (after
  // a frame in which a popup opened last frame has settled in its place).
  void click(tk::Role role, std::string_view label) {
    // Gives the context a settled layout to search. It also replaces `out`, so read an earlier
    // request before calling this.
    frame();
    const tk::WidgetRecord* w = nullptr;
    for (const auto& n : ctx.access().nodes())
      if (n.role == role && n.label == label && !w) w = ctx.widget(n.id);
    // This fatal check leaves `click` alone; the calling test goes on, so its own checks must
    // still hold up when the widget is missing.
    ASSERT_NE(w, nullptr) << label;
    // The centre is copied because the record belongs to the context and the frames below draw the
    // widgets anew.
    const tk::Vec2 at = w->rect.center();
    pending.push_back(tk::event::PointerMoved{at});
    pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    frame();
    // The release gets a frame of its own, and that is the last one drawn. What the click caused
    // is therefore found in `out` right after the call.
    pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    frame();
  }
  bool shows(std::string_view text) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == text) return true;
    return false;
  }
  // Returns the first match or null. Unlike `click`, it draws nothing, so it sees the widgets of
  // the latest frame.
  const tk::AccessNode* node(tk::Role role, std::string_view label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  // `count` quick presses and releases at `at`, each in a frame of its own.
  void press_at(tk::Vec2 at, int count = 1) {
    // The pointer arrives one frame before the first press, so the widget below it is already
    // hovered. Two presses then lie two frames, 1/30 second, apart, which makes a count of 2 a
    // double click.
    pending.push_back(tk::event::PointerMoved{at});
    frame();
    for (int i = 0; i < count; ++i) {
      pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
      frame();
      pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
      frame();
    }
  }
  void key(tk::Key k, tk::Modifiers mods = {}) {
    // One key per frame, so that `out` shows what this key alone caused.
    pending.push_back(tk::event::Key{k, true, false, mods});
    frame();
  }
  void type(std::string text) {
    pending.push_back(tk::event::Text{std::move(text)});
    frame();
  }
  // The click area of the card whose accessible label ends with `author`
  // (only its header once it is selected).
  tk::Rect card_area(std::string_view author) const {
    for (const auto& n : ctx.access().nodes())
      if (n.role == tk::Role::ListBoxOption && n.label.ends_with(author)) return n.bounds;
    // A non-fatal failure, because a fatal one can't be used in a function that returns a value.
    // The rectangle returned is a placeholder.
    ADD_FAILURE() << "no card by " << author;
    return tk::Rect::nothing();
  }
  template <class K>
  const K* edit() const {
    // Null both when the last frame made no edit and when it made one of another kind. The pointer
    // leads into `out` and is void after the next frame.
    return out.edit ? std::get_if<K>(&out.edit->value) : nullptr;
  }
};

// Takes the first file whose name starts with the prefix. Nothing is returned if the corpus lacks
// it, and the callers then skip their test.
std::optional<std::filesystem::path> corpus(std::string_view prefix) {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with(prefix)) return f.path;
  return std::nullopt;
}

std::filesystem::path small_pdf(const app_test::TempDir& dir, int pages) {
  auto path = dir.path() / "small.pdf";
  auto bytes = open_support::pdf_bytes(pages);
  // The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
  // the path is handed out.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

TEST(CommentsPanelDrawn, AnnotatedDocumentShowsACardPerCommentWithItsKind) {
  auto file = corpus("024-");
  if (!file) GTEST_SKIP() << "corpus file 024 not present";
  Panel p(*file);
  EXPECT_EQ(p.frame(), 3u);
  std::vector<std::string> cards = p.labels(tk::Role::ListBoxOption);
  ASSERT_EQ(cards.size(), 3u);
  // A card's accessible label starts with the kind; other helpers here find cards by the author at
  // its end. Changing either part of the label breaks both.
  for (std::string_view kind : {"Note", "Highlight", "Drawing"})
    EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [&](const std::string& c) { return c.starts_with(kind); }), 1)
        << kind << " in " << testing::PrintToString(cards);
  EXPECT_EQ(p.labels(tk::Role::Button), std::vector<std::string>{"Collapse"}) << "one page group, open";
  EXPECT_TRUE(p.shows("Page 1"));
  EXPECT_FALSE(p.shows("No comments yet."));
}

TEST(CommentsPanelDrawn, DocumentWithOnlyLinksHasNoComments) {
  auto file = corpus("006-");
  if (!file) GTEST_SKIP() << "corpus file 006 not present";
  Panel p(*file);
  // A link is an annotation of the page too, but it must not be listed as a comment.
  EXPECT_EQ(p.frame(), 0u);
  EXPECT_TRUE(p.shows("No comments yet."));
  EXPECT_TRUE(p.shows("Pick a tool in the quick bar, or type above."));
  // Without editing there is no tool to pick, so the hint about it must go.
  p.editable = false;
  p.frame();
  EXPECT_FALSE(p.shows("Pick a tool in the quick bar, or type above."));
}

TEST(CommentsPanelDrawn, ClickSelectsAndAsksThePageViewToShowTheComment) {
  app_test::TempDir files;
  Panel p(small_pdf(files, 2));
  // Starts from the real summary so that the pages and their labels are right, and replaces the
  // annotations alone.
  quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
  info.annotations = {note(0, 0, "ann", "first"), note(1, 0, "bob", "second")};
  // A rectangle unlike the default one, so the jump is seen to carry this comment's own place.
  info.annotations[1].rect = {100, 200, 150, 260};
  p.info = info;
  p.frame();
  const tk::WidgetRecord* second = nullptr;
  for (const auto& n : p.ctx.access().nodes())
    if (n.role == tk::Role::ListBoxOption && n.label.ends_with("bob")) second = p.ctx.widget(n.id);
  ASSERT_NE(second, nullptr);
  const tk::Vec2 at = second->rect.center();
  p.pending.push_back(tk::event::PointerMoved{at});
  p.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
  p.frame();
  p.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
  p.frame();
  EXPECT_EQ(p.view().comments.selected, (CommentKey{1, 0}));
  // The request stands in the frame of the release, which is the last one drawn.
  ASSERT_TRUE(p.out.jump);
  const auto* r = std::get_if<quarn_desktop::panels::jump::Rect>(&*p.out.jump);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->page, 1u);
  EXPECT_EQ(r->rect, (std::array<double, 4>{100, 200, 150, 260}));
}

TEST(CommentsPanelDrawn, PageHeaderFoldsAndOpensItsGroup) {
  app_test::TempDir files;
  Panel p(small_pdf(files, 2));
  quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
  info.annotations = {note(0, 0, "ann", "first"), note(1, 0, "bob", "second")};
  p.info = info;
  auto click = [&](std::string_view label) {
    p.frame();
    const tk::WidgetRecord* w = nullptr;
    for (const auto& n : p.ctx.access().nodes())
      if (n.role == tk::Role::Button && n.label == label && !w) w = p.ctx.widget(n.id);
    ASSERT_NE(w, nullptr) << label;
    const tk::Vec2 at = w->rect.center();
    p.pending.push_back(tk::event::PointerMoved{at});
    p.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    p.frame();
    p.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    p.frame();
  };
  EXPECT_EQ(p.frame(), 2u);
  // The first button with this label belongs to page 0. Once folded, its button is called
  // "Expand", so the second click finds the same group.
  click("Collapse");
  EXPECT_EQ(p.view().comments.collapsed_pages, std::vector<std::size_t>{0});
  EXPECT_EQ(p.frame(), 1u) << "the folded page shows no card";
  click("Expand");
  EXPECT_TRUE(p.view().comments.collapsed_pages.empty());
  EXPECT_EQ(p.frame(), 2u);

  // A page the summary has no label for is named "?".
  info.annotations.push_back(note(7, 0, "cy", "third"));
  // The panel holds a copy of the summary, so a change to the local one counts only after it is
  // assigned again.
  p.info = info;
  p.frame();
  EXPECT_TRUE(p.shows("Page 2"));
  EXPECT_TRUE(p.shows("Page ?"));
}

TEST(CommentsPanelDrawn, HeaderMenusSortFoldFilterAndNameCommands) {
  app_test::TempDir files;
  Panel p(small_pdf(files, 3));
  quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
  // A reply filed on another page than its comment folds that page too.
  info.annotations = {note(0, 0, {}, "first"), note(1, 0, "bob", "second"), reply(2, 0, {0, 0}, {}, "cy", "re")};
  p.info = info;
  p.header = true;
  // A reference to the live view state, so the checks below see what the menus changed without
  // fetching it again.
  auto& cv = p.view().comments;
  p.frame();
  const tk::AccessNode* more = p.node(tk::Role::Button, "More options");
  const tk::AccessNode* filter = p.node(tk::Role::Button, "Filter comments");
  ASSERT_TRUE(more && filter);
  EXPECT_GT(more->bounds.min.x, filter->bounds.min.x) << "More options stands right of the filter";
  p.click(tk::Role::Button, "More options");
  p.click(tk::Role::MenuItem, "Collapse all pages");
  // Page 2 holds nothing but a reply to a comment on page 0, and is still among the folded pages.
  EXPECT_EQ(cv.collapsed_pages, (std::vector<std::size_t>{0, 1, 2}));
  p.click(tk::Role::Button, "More options");
  p.click(tk::Role::MenuItemRadio, "Author");
  EXPECT_EQ(cv.sort, CommentSort::Author);
  // All pages are folded at this point, yet both top-level comments are drawn because the list is
  // grouped by author.
  EXPECT_EQ(p.frame(), 2u) << "folds apply to page order only";
  p.click(tk::Role::Button, "More options");
  // The entries for folding pages are left out while the list isn't in page order.
  EXPECT_FALSE(p.shows("Expand all pages"));
  p.click(tk::Role::MenuItem, "Flatten comments");
  EXPECT_EQ(p.command, "comment.flatten");
  p.frame();
  EXPECT_FALSE(p.command) << "only in the frame it was chosen";

  p.click(tk::Role::Button, "Filter comments");
  ASSERT_TRUE(p.shows("Unknown author"));
  EXPECT_FALSE(p.shows("cy")) << "replies add no author";
  // Unticking hides the value, stored as the empty string. The menu stays open after it, so "Show
  // all" can be chosen without opening it again.
  p.click(tk::Role::CheckBox, "Unknown author");
  EXPECT_EQ(cv.hidden_authors, std::vector<std::string>{""});
  EXPECT_EQ(p.frame(), 1u);
  p.click(tk::Role::MenuItem, "Show all");
  EXPECT_TRUE(cv.hidden_authors.empty());
}

TEST(CommentsPanelDrawn, LongListsSkipCardsOutOfSightOnceMeasured) {
  app_test::TempDir files;
  Panel p(small_pdf(files, 1));
  quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
  // Replaces the whole list with `n` notes, so their keys run from (0, 0) to (0, n - 1).
  auto fill = [&](std::size_t n) {
    info.annotations.clear();
    for (std::size_t i = 0; i < n; ++i) info.annotations.push_back(note(0, i, "ann", "note " + std::to_string(i)));
    p.info = info;
  };
  fill(100);
  EXPECT_EQ(p.frame(), 100u);
  EXPECT_EQ(p.frame(), 100u) << "100 listed comments are always drawn";
  fill(101);
  // Heights must be known before cards can be skipped, so the first frame of a longer list draws
  // all 101.
  EXPECT_EQ(p.frame(), 101u) << "measured first";
  const std::size_t seen = p.frame();
  // Loose bounds, as the exact number depends on the card height in the 600 high area. They show
  // that most cards are skipped while the visible ones are still drawn.
  EXPECT_LT(seen, 30u);
  EXPECT_GT(seen, 3u);

  // The primary card is drawn wherever it lies, and the scroll request
  // for it is taken by that card.
  p.view().comments.selected = CommentKey{0, 90};
  p.view().comments.scroll_to_selected = true;
  // Card 90 lies far below the visible part. If it were skipped like its neighbours, nothing would
  // clear the request.
  p.frame();
  EXPECT_FALSE(p.view().comments.scroll_to_selected);
}

TEST(CommentsPanelDrawn, ScrollRequestForAFilteredOutSelectionIsDropped) {
  app_test::TempDir files;
  Panel p(small_pdf(files, 1));
  quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
  info.annotations = {note(0, 0, "ann", "first"), note(0, 1, "bob", "second")};
  p.info = info;
  auto& cv = p.view().comments;
  cv.selected = CommentKey{0, 1};
  cv.hidden_authors = {"bob"};
  cv.scroll_to_selected = true;
  // Only the other comment is drawn. A request left standing would scroll the list later, when the
  // filter is lifted.
  EXPECT_EQ(p.frame(), 1u);
  EXPECT_FALSE(cv.scroll_to_selected) << "no card would ever take it";

  cv.hidden_authors.clear();
  // A fold is treated unlike a filter: the page is opened for the selection, whereas a filter the
  // user set is kept and the request dropped.
  cv.collapsed_pages = {0};
  cv.scroll_to_selected = true;
  p.frame();
  EXPECT_TRUE(cv.collapsed_pages.empty()) << "the page is opened to show the selection";
  EXPECT_FALSE(cv.scroll_to_selected);

  // With no match there is no card at all, and the request must be cleared on this path too.
  cv.search = "zzz";
  cv.scroll_to_selected = true;
  EXPECT_EQ(p.frame(), 0u);
  EXPECT_TRUE(p.shows("No comments match."));
  EXPECT_FALSE(cv.scroll_to_selected);
}

TEST(CommentsPanelDrawn, MakeDefaultIsEnabledWhereAToolCanTakeTheLook) {
  struct Case {
    const char* subtype;
    std::optional<std::string> intent;
    bool offered;
  };
  // The typewriter intent counts on a text box only.
  for (const Case& c : {Case{"Square", std::nullopt, true}, Case{"FreeText", "FreeTextTypeWriter", true},
                        Case{"Stamp", std::nullopt, false}, Case{"Stamp", "FreeTextTypeWriter", false}}) {
    app_test::TempDir files;
    Panel p(small_pdf(files, 1));
    quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
    info.annotations = {note(0, 0, "ann", "first", c.subtype)};
    info.annotations[0].intent = c.intent;
    p.info = info;
    // The card has to be the primary one to show its "More" button.
    p.view().comments.selected = CommentKey{0, 0};
    p.click(tk::Role::Button, "More");
    p.frame();
    // Shows that the menu is open first, so a missing entry below can't be mistaken for a menu
    // that didn't open.
    EXPECT_TRUE(p.shows("Copy text")) << c.subtype << ": the card menu is open";
    const tk::AccessNode* entry = p.node(tk::Role::MenuItem, "Make Current Properties Default");
    ASSERT_NE(entry, nullptr) << c.subtype << ": always listed";
    EXPECT_EQ(entry->enabled, c.offered) << c.subtype << " / " << c.intent.value_or("-");
  }
}

// ---- the note typed into the panel ----

TEST(CommentsPanelNote, GoesTopRightOfThePageAsShown) {
  struct Case {
    std::uint16_t rotation;
    std::array<float, 2> shown;
    double x, y;
  };
  // A 612 × 792 box from (10, 20): 44 points in from the shown right edge
  // and 24 down from the shown top, wherever that lies on the box.
  for (const Case& c : {Case{0, {612, 792}, 578, 788}, Case{90, {792, 612}, 34, 768},
                        Case{180, {612, 792}, 54, 44}, Case{270, {792, 612}, 598, 64}}) {
    quarn_render::inspect::model::PageInfo page;
    // Unturned, the anchor is (622 - 44, 812 - 24) = (578, 788). Turned by 90, the shown top is
    // the box's left edge and the shown right its top edge, giving (10 + 24, 812 - 44) = (34,
    // 768). The box doesn't start at 0, so a lost offset would show.
    page.bbox = {10, 20, 622, 812};
    page.size = c.shown;
    page.rotation = c.rotation;
    const quarn_geom::Point at = cp::note_anchor(page);
    EXPECT_NEAR(at.x, c.x, 1e-3) << c.rotation;
    EXPECT_NEAR(at.y, c.y, 1e-3) << c.rotation;
  }
}

TEST(CommentsPanelNote, IsTrimmedOnTheCurrentPageAndNeverBlank) {
  quarn_render::inspect::DocInfo info;
  info.pages.resize(2);
  for (auto& p : info.pages) {
    p.bbox = {0, 0, 612, 792};
    p.size = {612, 792};
  }
  // Page 7 of two is brought back to index 1, and the white space at both ends, line break
  // included, is cut off.
  auto e = cp::typed_note(info, 7, nullptr, " \t word here \n");
  ASSERT_TRUE(e && std::holds_alternative<quarn_engine::edit::AddComment>(e->value));
  const auto& a = std::get<quarn_engine::edit::AddComment>(e->value).annotation;
  EXPECT_EQ(a.page, 1u) << "a current page past the end is the last one";
  EXPECT_EQ(a.contents, "word here");
  const auto* shape = std::get_if<quarn_annot::types::shapes::Note>(&a.shape.value);
  ASSERT_NE(shape, nullptr);
  // 44 in from the right of 612 and 24 down from the top of 792.
  EXPECT_NEAR(shape->at.x, 568, 1e-3);
  EXPECT_NEAR(shape->at.y, 768, 1e-3);
  // The default sticky-note look.
  EXPECT_NEAR(a.style.color[0], 1.0, 1e-6);
  EXPECT_NEAR(a.style.color[1], 0.82, 1e-6);
  EXPECT_NEAR(a.style.color[2], 0.0, 1e-6);
  // A text that is blank after trimming gives no edit at all, so no empty note is added.
  EXPECT_FALSE(cp::typed_note(info, 0, nullptr, " \n\t "));
  EXPECT_FALSE(cp::typed_note({}, 0, nullptr, "word")) << "a document without pages";
}

// ---- what the cards do ----

// A note by "ann" with a reply by "cy", and a note by "bob", on one page;
// ann's card primary, in a panel whose author is "Rev".
struct Cards : testing::Test {
  app_test::TempDir files;
  std::unique_ptr<Panel> p;
  quarn_render::inspect::DocInfo info;
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    const auto top = b.add("<</Type /Annot /Subtype /Text /Rect [100 700 120 720] /F 4 /T (ann) /Contents (first text)>>");
    // The reply refers to its comment by object number, so the comment has to be added to the file
    // first.
    const auto re = b.add("<</Type /Annot /Subtype /Text /Rect [100 650 120 670] /F 4 /T (cy) /Contents (a reply) /IRT " +
                          std::to_string(top) + " 0 R>>");
    const auto other = b.add("<</Type /Annot /Subtype /Text /Rect [100 600 120 620] /F 4 /T (bob) /Contents (other)>>");
    // The order in this array gives the comments their indexes: ann 0, cy 1, bob 2. The keys used
    // in the tests below depend on it.
    b.add_page("", 612, 792,
               "/Annots [" + std::to_string(top) + " 0 R " + std::to_string(re) + " 0 R " + std::to_string(other) + " 0 R]");
    const auto bytes = b.build();
    const auto file = files.path() / "cards.pdf";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    p = std::make_unique<Panel>(file);
    // Set after the start, straight in the preferences the panel is given. The edits made below
    // must carry this name.
    p->app->prefs.author = "Rev";
    info = p->app->docs.session.get(p->view().doc)->info();
    ASSERT_EQ(info.annotations.size(), 3u);
    // Makes ann's card the primary one, which shows the buttons and fields that the tests below
    // press.
    cv().selected = CommentKey{0, 0};
    p->frame();
  }
  // Replaces the annotations in the summary the panel draws, while the document keeps its own.
  // Later changes to `info` need another assignment to `p->info`.
  void use(std::vector<Annotation> annotations) {
    info.annotations = std::move(annotations);
    p->info = info;
  }
  CommentView& cv() { return p->view().comments; }
  // Draws a frame, then gives the centre of the first match. A missing widget is reported without
  // stopping, and the origin is returned.
  tk::Vec2 at(tk::Role role, std::string_view label) {
    p->frame();
    const tk::AccessNode* n = p->node(role, label);
    EXPECT_NE(n, nullptr) << label;
    return n ? n->bounds.center() : tk::Vec2{};
  }
};

TEST_F(Cards, SelectedCardIsReselectedFromItsHeaderOnly) {
  // An extra selection makes the difference visible: a click that selects the card alone drops it,
  // a click that does nothing keeps it.
  cv().also_selected = {{0, 2}};
  const tk::Rect header = p->card_area("ann");
  const tk::AccessNode* check = p->node(tk::Role::Button, "Mark with checkmark");
  ASSERT_NE(check, nullptr);
  // The header's click area must stop short of the controls, or pressing the checkmark would also
  // reselect the card.
  EXPECT_FLOAT_EQ(header.max.x, check->bounds.min.x - 2.0f) << "the header row ends before its controls";
  // A click into the body leaves the selection alone.
  p->press_at({header.center().x, header.max.y + 12.0f});
  EXPECT_EQ(cv().also_selected, (std::vector<CommentKey>{{0, 2}}));
  EXPECT_FALSE(p->out.jump);
  // One on the header selects the card alone and shows it on the page.
  p->press_at({header.min.x + 40.0f, header.center().y});
  EXPECT_EQ(cv().selected, (CommentKey{0, 0}));
  EXPECT_TRUE(cv().also_selected.empty());
  EXPECT_TRUE(p->out.jump);
}

TEST_F(Cards, CheckmarkButtonAndMenuWriteOneEditEach) {
  namespace edit = quarn_engine::edit;
  p->click(tk::Role::Button, "Mark with checkmark");
  // Read straight after the click, since the next frame empties the requests.
  const auto* mark = p->edit<edit::SetCheckmark>();
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->marked);
  EXPECT_EQ(mark->author, "Rev");
  EXPECT_EQ(std::pair(mark->target.page, mark->target.index), (CommentKey{0, 0}));

  // Marked by a reply: the button and the menu take it off.
  use({note(0, 0, "ann", "first text"), reply(0, 1, {0, 0}, "Marked"), note(0, 2, "bob", "other")});
  p->click(tk::Role::Button, "Remove checkmark");
  ASSERT_TRUE(p->edit<edit::SetCheckmark>());
  EXPECT_FALSE(p->edit<edit::SetCheckmark>()->marked);
  p->click(tk::Role::Button, "More");
  p->click(tk::Role::MenuItem, "Remove checkmark");
  // A new edit and not the button's, because the frames in between have emptied the requests.
  ASSERT_TRUE(p->edit<edit::SetCheckmark>());
  EXPECT_FALSE(p->edit<edit::SetCheckmark>()->marked);
  p->frame();
  EXPECT_FALSE(p->shows("Set status")) << "a choice closes the menu";
}

TEST_F(Cards, StatusSubMenuListsTheStatesInOrderAndSetsOne) {
  namespace edit = quarn_engine::edit;
  p->click(tk::Role::Button, "More");
  // Pressing this entry opens a further menu and makes no edit. The extra frame after it lets that
  // menu settle before its labels are read.
  p->press_at(at(tk::Role::MenuItem, "Set status"));
  p->frame();
  std::vector<std::string> items = p->labels(tk::Role::MenuItem);
  const auto from = std::find(items.begin(), items.end(), "None");
  ASSERT_NE(from, items.end()) << testing::PrintToString(items);
  // The outer menu's entries are in the same list, so the comparison starts at "None" and takes
  // five entries at most.
  EXPECT_EQ(std::vector<std::string>(from, std::min(from + 5, items.end())),
            (std::vector<std::string>{"None", "Accepted", "Cancelled", "Completed", "Rejected"}));
  p->click(tk::Role::MenuItem, "Rejected");
  const auto* status = p->edit<edit::SetReviewStatus>();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->status, quarn_annot::types::ReviewState::Rejected);
  EXPECT_EQ(status->author, "Rev");
  // The edit's key names the state as well, so setting two different states gives two different
  // keys.
  EXPECT_EQ(quarn_engine::edit::Edit(*status).key(), "Set status Rejected");
  EXPECT_EQ(std::pair(status->target.page, status->target.index), (CommentKey{0, 0}));
}

// The attachment entries lead the menu; the one chosen leaves the comment
// with what to do with its file (0 open, 1 save) for the side-panel host.
TEST_F(Cards, AttachmentCommentsOfferATabOnlyForAPdf) {
  namespace model = quarn_render::inspect::model;
  struct Case {
    const char* name;
    std::vector<std::string> entries;  // before "Edit"
    const char* choose;
    std::uint8_t kind;
  };
  // The file's ending is compared without regard to case: "report.PDF" can be opened in a tab,
  // "minutes.txt" can only be saved.
  const Case cases[] = {
      {"minutes.txt", {"Save attachment\u2026"}, "Save attachment\u2026", 1},
      {"report.PDF", {"Save attachment\u2026", "Open in a new tab"}, "Open in a new tab", 0},
      {"report.PDF", {"Save attachment\u2026", "Open in a new tab"}, "Save attachment\u2026", 1},
  };
  for (const Case& c : cases) {
    // The attachment is tied to its comment by page and index, here (0, 0), the card whose menu is
    // opened.
    info.attachments = {model::Attachment{std::nullopt, c.name, std::nullopt, {model::AttachmentSource::Annotation{0, 0}}}};
    use({note(0, 0, "ann", "first text", "FileAttachment"), note(0, 2, "bob", "other")});
    // Cleared so that a request from the round before can't pass for this one's.
    cv().attachment_request.reset();
    p->click(tk::Role::Button, "More");
    p->frame();
    std::vector<std::string> items = p->labels(tk::Role::MenuItem);
    const auto edit = std::find(items.begin(), items.end(), "Edit");
    ASSERT_NE(edit, items.end()) << testing::PrintToString(items);
    EXPECT_EQ(std::vector<std::string>(items.begin(), edit), c.entries) << c.name;
    p->click(tk::Role::MenuItem, c.choose);
    ASSERT_TRUE(cv().attachment_request) << c.name << ": " << c.choose;
    EXPECT_EQ(cv().attachment_request->key, (CommentKey{0, 0}));
    EXPECT_EQ(cv().attachment_request->kind, c.kind) << c.name << ": " << c.choose;
    // Opening or saving the file leaves the document unchanged, so the request goes through the
    // view and not through an edit.
    EXPECT_FALSE(p->out.edit);
    p->frame();
    // Fatal, because the next round opens the menu again and would start from a wrong state.
    ASSERT_FALSE(p->shows("Copy text")) << "a choice closes the menu";
  }
  // Another comment's file is not this one's.
  info.attachments = {model::Attachment{std::nullopt, "report.pdf", std::nullopt, {model::AttachmentSource::Annotation{0, 2}}}};
  use({note(0, 0, "ann", "first text"), note(0, 2, "bob", "other", "FileAttachment")});
  p->click(tk::Role::Button, "More");
  p->frame();
  // The file belongs to (0, 2) while the menu is that of (0, 0), so the entries must be missing
  // and "Edit" comes first.
  EXPECT_EQ(p->node(tk::Role::MenuItem, "Save attachment\u2026"), nullptr);
  EXPECT_EQ(p->labels(tk::Role::MenuItem).front(), "Edit");
}

TEST_F(Cards, CopyCommentMakesItTheOnlySelectionAndAsksForTheCopy) {
  cv().also_selected = {{0, 2}};
  p->click(tk::Role::Button, "More");
  p->click(tk::Role::MenuItem, "Copy comment");
  EXPECT_EQ(cv().selected, (CommentKey{0, 0}));
  EXPECT_TRUE(cv().also_selected.empty());
  // The panel leaves a request in the view state and makes no edit; the copy itself isn't done
  // here. The extras are dropped so that the request covers this comment alone.
  EXPECT_TRUE(cv().copy_request);
  EXPECT_FALSE(p->out.edit);
}

TEST_F(Cards, InPlaceEditorBreaksLinesOnEnterSavesOnCtrlEnterAndEscapeCancels) {
  namespace edit = quarn_engine::edit;
  // The second click of a double click lands on the selected card's text,
  // below its header.
  const tk::Rect header = p->card_area("ann");
  // 12 units below the header, on the card's text, where a single click changes nothing on a
  // selected card.
  const tk::Vec2 body{header.center().x, header.max.y + 12.0f};
  p->press_at(body, 2);
  ASSERT_TRUE(cv().editing);
  EXPECT_EQ(cv().editing->first, (CommentKey{0, 0}));
  EXPECT_EQ(cv().editing->second, "first text");
  // One more frame draws the editor that the double click opened and gives it the focus.
  p->frame();
  EXPECT_EQ(cv().editor_focus, 2) << "the editor took the focus once";
  ASSERT_NE(p->node(tk::Role::TextInput, "Edit comment"), nullptr);
  EXPECT_TRUE(p->ctx.has_focus(p->node(tk::Role::TextInput, "Edit comment")->id));

  // Moves the caret behind the last character, so the typed text is added at the end.
  p->key(tk::Key::End, tk::Modifiers::CTRL());
  p->key(tk::Key::Enter);
  p->type("more");
  EXPECT_FALSE(p->out.edit);
  // The view holds the text as it is typed, while no edit exists until it is saved.
  EXPECT_EQ(cv().editing->second, "first text\nmore");
  p->key(tk::Key::Enter, tk::Modifiers::CTRL());
  const auto* saved = p->edit<edit::EditComment>();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->contents, "first text\nmore");
  EXPECT_EQ(std::pair(saved->target.page, saved->target.index), (CommentKey{0, 0}));
  EXPECT_FALSE(cv().editing);

  // Escape anywhere drops the typing without an edit.
  cv().editing = std::pair{CommentKey{0, 0}, std::string("typed")};
  cv().editor_focus = 0;
  p->frame();
  // Takes the focus away from the editor, so that Escape is seen to work without it.
  p->ctx.clear_focus();
  p->key(tk::Key::Escape);
  EXPECT_FALSE(cv().editing);
  EXPECT_FALSE(p->out.edit);

  // A cleared text is saved as it is.
  cv().editing = std::pair{CommentKey{0, 0}, std::string()};
  p->click(tk::Role::Button, "Save");
  ASSERT_TRUE(p->edit<edit::EditComment>());
  EXPECT_EQ(p->edit<edit::EditComment>()->contents, "");

  // Not editable: a double click opens nothing.
  p->editable = false;
  // The same point and the same double click as above, so the missing editor is due to `editable`
  // alone.
  p->press_at(body, 2);
  EXPECT_FALSE(cv().editing);
}

TEST_F(Cards, ReplyFieldPostsTheTrimmedTextOnEnterOnly) {
  namespace edit = quarn_engine::edit;
  p->press_at(at(tk::Role::TextInput, "Add a reply"));
  p->type("  on it  ");
  p->key(tk::Key::Enter, tk::Modifiers::SHIFT());
  EXPECT_FALSE(p->out.edit) << "Shift+Enter posts nothing";
  // The view keeps the text untrimmed while it is being typed; trimming happens on posting.
  EXPECT_EQ(cv().new_reply, "  on it  ") << "and breaks no line";
  p->key(tk::Key::Enter);
  const auto* posted = p->edit<edit::ReplyToComment>();
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(posted->text, "on it");
  EXPECT_EQ(posted->author, "Rev");
  EXPECT_EQ(std::pair(posted->target.page, posted->target.index), (CommentKey{0, 0}));
  EXPECT_EQ(quarn_engine::edit::Edit(*posted).key(), "Reply");
  // The field is emptied but keeps the focus, so the typing below goes into it without another
  // click.
  EXPECT_TRUE(cv().new_reply.empty());

  p->type("   ");
  p->key(tk::Key::Enter);
  EXPECT_FALSE(p->out.edit) << "a blank reply is not posted";
  ASSERT_NE(p->node(tk::Role::Button, "Post"), nullptr);
  // The button follows the same rule as Enter: with nothing but blanks in the field there is
  // nothing to post.
  EXPECT_FALSE(p->node(tk::Role::Button, "Post")->enabled);
  p->type("x");
  p->click(tk::Role::Button, "Post");
  ASSERT_TRUE(p->edit<edit::ReplyToComment>());
  EXPECT_EQ(p->edit<edit::ReplyToComment>()->text, "x");
}

TEST_F(Cards, ReplyMenuEditsAndDeletesTheReplyAlone) {
  namespace edit = quarn_engine::edit;
  // An extra selection, to show at the end that working on a reply leaves the selection of its
  // comment alone.
  cv().also_selected = {{0, 2}};
  p->click(tk::Role::Button, "Options for this reply");
  p->click(tk::Role::MenuItem, "Edit");
  ASSERT_TRUE(cv().editing);
  // The editor opens under the reply's own key, not that of the selected comment, so saving
  // changes the reply.
  EXPECT_EQ(cv().editing->first, (CommentKey{0, 1}));
  EXPECT_EQ(cv().editing->second, "a reply");
  p->frame();
  p->key(tk::Key::End, tk::Modifiers::CTRL());
  p->type(" too");
  p->key(tk::Key::Enter, tk::Modifiers::CTRL());
  const auto* saved = p->edit<edit::EditComment>();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->contents, "a reply too");
  EXPECT_EQ(std::pair(saved->target.page, saved->target.index), (CommentKey{0, 1}));

  p->click(tk::Role::Button, "Options for this reply");
  p->click(tk::Role::MenuItem, "Delete");
  const auto* gone = p->edit<edit::DeleteComment>();
  ASSERT_NE(gone, nullptr);
  // The key of the reply. Aimed at the comment, the deletion would be of the wrong record.
  EXPECT_EQ(std::pair(gone->target.page, gone->target.index), (CommentKey{0, 1}));
  EXPECT_EQ(cv().selected, (CommentKey{0, 0})) << "the selection stays";
  EXPECT_EQ(cv().also_selected, (std::vector<CommentKey>{{0, 2}}));

  // No options on a group reply.
  use({note(0, 0, "ann", "first text"), reply(0, 1, {0, 0}, {}, "cy", "grouped")});
  info.annotations[1].group = true;
  // `use` has handed the panel a copy made before the flag was set, so the summary is assigned
  // once more.
  p->info = info;
  p->frame();
  EXPECT_FALSE(p->shows("Options for this reply"));
}

TEST_F(Cards, AddACommentPostsOnEnterNotOnTab) {
  namespace edit = quarn_engine::edit;
  // The field takes typing only after it has been clicked.
  p->press_at(at(tk::Role::TextInput, "Add a comment"));
  p->type("  a note  ");
  p->key(tk::Key::Tab);
  EXPECT_FALSE(p->out.edit) << "Tab leaves the text in the field";
  EXPECT_EQ(cv().new_comment, "  a note  ");
  // Tab has moved the focus on, so the field is clicked again before Enter can post its text.
  p->press_at(at(tk::Role::TextInput, "Add a comment"));
  p->key(tk::Key::Enter);
  const auto* added = p->edit<edit::AddComment>();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->annotation.contents, "a note");
  EXPECT_EQ(added->annotation.author, "Rev");
  // The note goes to the page the view is on, the single page of this document.
  EXPECT_EQ(added->annotation.page, 0u);
  EXPECT_TRUE(cv().new_comment.empty());

  p->press_at(at(tk::Role::TextInput, "Add a comment"));
  p->type("   ");
  p->key(tk::Key::Enter);
  // Enter on blanks alone makes no edit, as with a reply, and a rejected text isn't thrown away.
  EXPECT_FALSE(p->out.edit);
  EXPECT_EQ(cv().new_comment, "   ") << "a blank text stays in the field";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
