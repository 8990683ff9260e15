/*
 * Checks the tab order of form fields: the rule a page names, the ranking of widgets over all
 * pages, and moving one field earlier or later. Layout turns a short description of pages and
 * widgets into an open document and remembers the object number of each name. The ranking helpers
 * read that document back and reduce it to field names in tab order, so cases can be compared as
 * lists of names. After a move, the page's annotation array is translated back to names through
 * the numbers of the same Layout, so it must be the one that opened the document.
 */
#include "quarn_forms/tab_order.hpp"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::tab_order;
using quarn_forms::FormError;
using quarn_testkit::compact_text;

// A form of text fields merged with their widgets, laid out page by page.
struct Layout {
  // A widget's name and its rectangle in page units. PDF's y axis points up, so a larger y lies
  // nearer the top of the page.
  struct Widget {
    std::string name;
    double x0, y0, x1, y1;
  };
  struct Page {
    std::vector<Widget> widgets;
    std::string extra;                // page entries such as "/Tabs /R"
    std::vector<std::string> annots;  // /Annots in this order (names, or "link")
  };
  std::vector<Page> pages;
  // Field names in /Fields order; every widget's name when empty.
  std::vector<std::string> fields;
  // Text added to the catalog after /AcroForm, such as /ViewerPreferences.
  std::string catalog;

  quarn_testkit::PdfBuilder pdf;
  // Object number by name, filled by open(). It keeps the names used at that time, even if a test
  // renames a field later.
  std::map<std::string, std::uint32_t> nums;

  // Writes the widgets first, because /Fields and the pages refer to them by number, then the
  // catalog entry and last the pages. Call it once per Layout: pdf and nums keep their contents,
  // so a second call would add all the widgets and pages again.
  quarn_cos::document::Document open() {
    std::vector<std::string> order;
    for (const auto& page : pages) {
      for (const auto& w : page.widgets) {
        nums[w.name] = pdf.add("<< /Type /Annot /Subtype /Widget /T (" + w.name + ") /FT /Tx /Rect [" +
                               std::to_string(w.x0) + " " + std::to_string(w.y0) + " " +
                               std::to_string(w.x1) + " " + std::to_string(w.y1) + "] >>");
        order.push_back(w.name);
      }
    }
    // These two are in every document but appear on a page only where its annots list names them.
    nums["link"] = pdf.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>");
    nums["note"] = pdf.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>");
    std::string list;
    // A name that no widget has makes at() throw, so a typing error in a case fails at once.
    for (const auto& name : fields.empty() ? order : fields) list += quarn_testkit::r(nums.at(name)) + " ";
    pdf.add_catalog_entry("/AcroForm << /Fields [" + list + "] >> " + catalog);
    for (const auto& page : pages) {
      std::string annots;
      // An empty list puts all the page's widgets on it in the order given. With a list, a widget
      // left out of it is still written and may still be in /Fields, but lies on no page.
      if (page.annots.empty()) {
        for (const auto& w : page.widgets) annots += quarn_testkit::r(nums.at(w.name)) + " ";
      } else {
        for (const auto& name : page.annots) annots += quarn_testkit::r(nums.at(name)) + " ";
      }
      pdf.add_page("", 612, 792, "/Annots [" + annots + "] " + page.extra);
    }
    return quarn_testkit::open_document(pdf.build());
  }
};

// The fields read and ranked, with each annotation's first place in a
// page's /Annots as the reader records it.
std::vector<quarn_forms::Field> ranked(const quarn_cos::document::Document& doc) {
  auto fields = quarn_forms::read::fields(doc);
  auto pages = quarn_forms::read::page_refs(doc);
  AnnotPositions positions;
  for (auto page : pages) {
    auto object = doc.get(page);
    // Every page needs an /Annots entry here, as the lookup is dereferenced unchecked; open()
    // writes one even for a page without widgets.
    auto annots = doc.resolve(*object->as_dict()->get("Annots"));
    std::uint64_t at = 0;
    for (const auto& e : *annots->as_array()) {
      // emplace leaves an existing entry alone, so an annotation listed again keeps its first
      // place. The counter also moves past entries that are not references, so places match the
      // array's own indexes.
      if (auto r = e.as_ref()) positions.emplace(*r, at);
      ++at;
    }
  }
  // The ranks are written into the fields' widgets, which is why the list is changed in place and
  // then returned.
  rank_tabs(doc, pages, fields, positions);
  return fields;
}

// Field names in tab order, and the names of fields without a tab position.
std::pair<std::vector<std::string>, std::vector<std::string>> tab_sequence(
    const quarn_cos::document::Document& doc) {
  // The map puts the widgets in order of their tab index. Two widgets with the same index would
  // leave only one entry, so a name would be missing from the result.
  std::map<std::uint64_t, std::string> by_index;
  std::vector<std::string> none;
  for (const auto& f : ranked(doc)) {
    for (const auto& w : f.widgets) {
      if (w.tab_index == quarn_forms::kNoTabIndex)
        none.push_back(f.name);
      else
        by_index[w.tab_index] = f.name;
    }
  }
  std::vector<std::string> order;
  // Positions start at 0 and run on over all the pages; they do not begin again on each page.
  std::uint64_t expect = 0;
  for (const auto& [index, name] : by_index) {
    EXPECT_EQ(index, expect++) << "tab positions have no gaps";
    order.push_back(name);
  }
  return {order, none};
}

using Names = std::vector<std::string>;

TEST(TabOrder, PageRuleFromItsTabsName) {
  // Only the exact names /R, /C and /S give a rule. Other names, a longer name that begins with R,
  // a string (R) and a missing entry all give none.
  const std::vector<std::pair<std::string, std::optional<TabOrder>>> cases = {
      {"/Tabs /R", TabOrder::Rows},      {"/Tabs /C", TabOrder::Columns},
      {"/Tabs /S", TabOrder::Structure}, {"/Tabs /W", std::nullopt},
      {"/Tabs /A", std::nullopt},        {"/Tabs (R)", std::nullopt},
      {"/Tabs /Rows", std::nullopt},     {"", std::nullopt},
  };
  quarn_testkit::PdfBuilder pdf;
  // One page per case, so the answer for page i belongs to case i.
  for (const auto& [entries, order] : cases) pdf.add_page("", 612, 792, entries);
  auto doc = quarn_testkit::open_document(pdf.build());
  auto orders = tab_orders(doc);
  ASSERT_EQ(orders.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(orders[i], cases[i].second) << cases[i].first;
}

TEST(TabOrder, RankingFollowsEachPagesRule) {
  struct Case {
    const char* what;
    std::vector<Layout::Page> pages;
    std::string catalog;
    Names fields;
    Names expected;
  };
  // a and b are 20 high and lie 5 apart in height, less than the half of 10, so they share a row
  // and are read by x: b, then a. c lies 45 below b and starts a row of its own.
  const Layout::Page rows{{{"a", 300, 680, 350, 700}, {"b", 100, 675, 150, 695}, {"c", 50, 630, 100, 650}},
                          "/Tabs /R"};
  // In the tolerance case low lies further left, so a shared row would put it first; high first
  // shows two rows. In the column case p and q are 20 wide and 4 apart in x, so they form one
  // column read from the top, p then q, with r's column to their left. In the last case /Fields
  // names top first, yet the page order puts low first.
  const std::vector<Case> cases = {
      {"rows join within half the height", {rows}, "", {}, {"b", "a", "c"}},
      {"right to left mirrors the rows",
       {rows},
       "/ViewerPreferences << /Direction /R2L >>",
       {},
       {"a", "b", "c"}},
      {"a distance equal to the tolerance opens a new row",
       {{{{"low", 0, 8, 10, 10}, {"high", 100, 10, 110, 12}}, "/Tabs /R"}},
       "",
       {},
       {"high", "low"}},
      {"columns join within half the width",
       {{{{"p", 104, 500, 124, 520}, {"q", 100, 100, 120, 120}, {"r", 10, 300, 30, 320}}, "/Tabs /C"}},
       "",
       {},
       {"r", "p", "q"}},
      {"without a rule the annotation order decides",
       {{{{"A", 0, 700, 10, 710}, {"B", 0, 100, 10, 110}}, "", {"B", "A"}}},
       "",
       {},
       {"B", "A"}},
      {"structure order is annotation order",
       {{{{"A", 0, 700, 10, 710}, {"B", 0, 100, 10, 110}}, "/Tabs /S", {"link", "B", "A"}}},
       "",
       {},
       {"B", "A"}},
      {"pages come one after the other",
       {{{{"low", 0, 0, 10, 10}}, "/Tabs /R"}, {{{"top", 0, 700, 10, 710}}, "/Tabs /R"}},
       "",
       {"top", "low"},
       {"low", "top"}},
  };
  for (const auto& c : cases) {
    // A new Layout for each case, since open() adds to the objects already in it.
    Layout layout;
    layout.pages = c.pages;
    layout.catalog = c.catalog;
    layout.fields = c.fields;
    auto doc = layout.open();
    auto [order, none] = tab_sequence(doc);
    EXPECT_EQ(order, c.expected) << c.what;
    EXPECT_TRUE(none.empty()) << c.what;
  }
}

TEST(TabOrder, AWidgetOnNoPageHasNoPosition) {
  Layout layout;
  // All three rectangles are equal and the page has no rule, so only the annotation list decides.
  // off is in /Fields but not in that list.
  layout.pages = {{{{"a", 0, 0, 10, 10}, {"off", 0, 0, 10, 10}, {"b", 0, 0, 10, 10}}, "", {"a", "b"}}};
  auto doc = layout.open();
  auto [order, none] = tab_sequence(doc);
  EXPECT_EQ(order, (Names{"a", "b"}));
  EXPECT_EQ(none, Names{"off"});
}

TEST(TabOrder, SettingRulesStopsAtAMissingPage) {
  quarn_testkit::PdfBuilder pdf;
  for (int i = 0; i < 3; ++i) pdf.add_page("", 612, 792, "/Tabs /S");
  auto doc = quarn_testkit::open_document(pdf.build());
  // Pages are counted from 0 here but from 1 in the message, so index 5 is reported as page 6.
  auto r = set_tab_order(doc, {0, 5}, TabOrder::Columns);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "page 6 does not exist");
  // Page 0 was set before the missing page was reached and stays changed: a failed call does not
  // undo its earlier steps.
  EXPECT_EQ(tab_orders(doc), (std::vector<std::optional<TabOrder>>{TabOrder::Columns, TabOrder::Structure,
                                                                   TabOrder::Structure}));
  // Passing no order takes the rule off the page.
  ASSERT_TRUE(set_tab_order(doc, {1}, std::nullopt));
  EXPECT_EQ(tab_orders(doc)[1], std::nullopt);
}

// The page's /Annots as names.
Names annots_of(const quarn_cos::document::Document& doc, Layout& layout, std::size_t page) {
  std::map<std::uint32_t, std::string> names;
  // Turns the table round, from number to name; it holds the link and the note too.
  for (const auto& [name, num] : layout.nums) names[num] = name;
  auto refs = quarn_forms::read::page_refs(doc);
  auto object = doc.get(refs.at(page));
  auto annots = doc.resolve(*object->as_dict()->get("Annots"));
  Names out;
  // Each entry has to be a reference to an object the Layout made: at() throws on another number,
  // and a direct entry would be dereferenced as an empty optional.
  for (const auto& e : *annots->as_array()) out.push_back(names.at(e.as_ref()->num));
  return out;
}

TEST(TabOrder, MovingSwapsWidgetsAndKeepsOtherAnnotations) {
  Layout layout;
  // F1 lies above F2, so the row rule and the annotation order agree at first. After the swap they
  // would differ, so the move has to drop the rule to take effect.
  layout.pages = {
      {{{"F1", 0, 700, 10, 710}, {"F2", 0, 100, 10, 110}}, "/Tabs /R", {"link", "F1", "note", "F2"}}};
  auto doc = layout.open();
  ASSERT_TRUE(move_in_tab_order(doc, "F2", true));
  // The widgets trade places 1 and 3, while link and note keep places 0 and 2.
  EXPECT_EQ(annots_of(doc, layout, 0), (Names{"link", "F2", "note", "F1"}));
  EXPECT_EQ(tab_orders(doc)[0], std::nullopt) << "the annotation order is now the tab order";
  EXPECT_EQ(tab_sequence(doc).first, (Names{"F2", "F1"}));

  ASSERT_TRUE(move_in_tab_order(doc, "F2", true)) << "the first field moved earlier stays first";
  EXPECT_EQ(annots_of(doc, layout, 0), (Names{"link", "F2", "note", "F1"}));
  // The same holds at the other end: moving the last field later succeeds and changes nothing.
  ASSERT_TRUE(move_in_tab_order(doc, "F1", false));
  EXPECT_EQ(annots_of(doc, layout, 0), (Names{"link", "F2", "note", "F1"}));
  // Told beforehand: only the ends stay; a move that is refused is no stay.
  const auto fields = quarn_forms::read::fields(doc);
  // Each entry is a name, whether it moves earlier, and the answer expected. An unknown name
  // answers false, because that move fails with an error instead of staying.
  const std::tuple<const char*, bool, bool> stays[] = {
      {"F2", true, true}, {"F1", false, true}, {"F2", false, false}, {"F1", true, false}, {"nobody", true, false}};
  for (const auto& [name, earlier, stay] : stays)
    EXPECT_EQ(stays_in_place(fields, name, earlier), stay) << name << earlier;

  auto missing = move_in_tab_order(doc, "nobody", true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), FormError::Kind::NoField);
}

TEST(TabOrder, AFieldWithSeveralWidgetsMovesAsABlockOnItsFirstPage) {
  quarn_testkit::PdfBuilder pdf;
  // The number is reserved first because the widgets name their parent before the field, which
  // lists them as kids, can be written.
  auto field = pdf.reserve();
  auto w = [&](const char* rect) {
    return pdf.add("<< /Type /Annot /Subtype /Widget /Parent " + quarn_testkit::r(field) + " /Rect [" + rect +
                   "] >>");
  };
  // The widgets have equal rectangles, so position plays no part. The one on the second page is
  // listed first in /Kids, so the first page has to come from the page order and not from the
  // order of the kids.
  auto m1 = w("0 0 1 1"), m2 = w("0 0 1 1"), later = w("0 0 1 1");
  pdf.set(field, "<< /T (m) /FT /Tx /Kids [" + quarn_testkit::r(later) + " " + quarn_testkit::r(m1) + " " +
                     quarn_testkit::r(m2) + "] >>");
  auto x = pdf.add("<< /Type /Annot /Subtype /Widget /T (x) /FT /Tx /Rect [0 0 1 1] >>");
  // The first page's annotations are an array object of their own, so the test can tell whether
  // the move writes to that object.
  auto annots =
      pdf.add("[" + quarn_testkit::r(x) + " " + quarn_testkit::r(m1) + " " + quarn_testkit::r(m2) + "]");
  pdf.add_catalog_entry("/AcroForm << /Fields [" + quarn_testkit::r(field) + " " + quarn_testkit::r(x) +
                        "] >>");
  pdf.add_page("", 612, 792, "/Annots " + quarn_testkit::r(annots));
  pdf.add_page("", 612, 792, "/Annots [" + quarn_testkit::r(later) + "]");
  auto doc = quarn_testkit::open_document(pdf.build());
  // Both widgets of m pass x in one move and keep their order: x m1 m2 becomes m1 m2 x.
  ASSERT_TRUE(move_in_tab_order(doc, "m", true));
  EXPECT_EQ(compact_text(*doc.get(annots, 0)),
            "[" + quarn_testkit::r(m1) + " " + quarn_testkit::r(m2) + " " + quarn_testkit::r(x) + "]")
      << "the shared array object is replaced under its own number";
}

TEST(TabOrder, FieldsSharingANameKeepTheirWidgets) {
  Layout layout;
  layout.pages = {{{{"d", 0, 0, 1, 1}, {"e", 0, 0, 1, 1}}, ""}};
  auto doc = layout.open();
  // Rename e to d: two fields of one name.
  auto e = layout.nums.at("e");
  auto copy = *doc.get(e, 0);
  // Only the name changes: the object is written back under its own number, so the references from
  // /Fields and the page still hold.
  copy.as_dict_mut()->set("T", quarn_cos::object::Object::string("d"));
  ASSERT_TRUE(doc.set_existing(e, 0, copy));
  // The first field named d moves past the second. If widgets were gathered by name, both would
  // count as one block with nothing to pass.
  ASSERT_TRUE(move_in_tab_order(doc, "d", false));
  // The Layout still knows the renamed widget as e, which is how the two can be told apart here.
  EXPECT_EQ(annots_of(doc, layout, 0), (Names{"e", "d"}));
}

TEST(TabOrder, AFieldOnNoPageCannotMove) {
  Layout layout;
  layout.pages = {{{{"a", 0, 0, 1, 1}, {"off", 0, 0, 1, 1}}, "", {"a"}}};
  auto doc = layout.open();
  // Being on no page is an error, unlike a move at either end of the order, which succeeds without
  // a change.
  auto r = move_in_tab_order(doc, "off", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "off is not on a page");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
