/*
 * Drives the form_tab_order and form_calculation_order tools on PDFs assembled by hand, whose
 * object order decides the expected answers. A test opens one of the two sample forms as document
 * 1, calls a tool with JSON arguments and compares the returned order, the issues found and the
 * number of undo steps. Reading must add no step, and neither must a refusal. Some tests end by
 * making the document read-only, after which they expect refusals that repeat the stored reason.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;
using Form = quarn_testkit::FormBuilder;

namespace {

// The helpers address the first open document, so a test opens one form and passes doc 1 to the
// tools.
class OrderTools : public quarn_automation_test::ToolFixture {
 protected:
  void open(const quarn_testkit::Bytes& bytes) {
    write("form.pdf", bytes);
    ASSERT_TRUE(a.call("doc_open", {{"path", "form.pdf"}}));
  }
  std::size_t steps() const { return a.session.documents.front().undo_steps(); }
  // Drops the document's editor and records why, through the engine's test hook. Tools that need
  // the editor then answer "this document can't be edited: " followed by this reason. Nothing here
  // restores the editor, so it belongs at the end of a test or ahead of calls that are all meant
  // to fail.
  void make_read_only() {
    auto* d = a.session.get_mut(a.session.documents.front().id());
    TestHook::editor(*d).reset();
    TestHook::read_only_reason(*d) = "the cross-reference data is damaged";
  }
};

// Two pages. Page 1 lists A (right), B (left) on one line, then the radio
// group's first button, the text field X and the second button below each
// other; page 2 lists D (right) and E (left). Z is a field on no page.
quarn_testkit::Bytes tab_form() {
  quarn_testkit::PdfBuilder pdf;
  // Makes a box 100 wide and 20 high with its lower left corner at x, y. PDF coordinates grow
  // upwards, so a larger y is nearer the top of the page.
  auto widget = [&](const std::string& entries, int x, int y) {
    return pdf.add("<< /Type /Annot /Subtype /Widget /Rect [" + std::to_string(x) + " " + std::to_string(y) +
                   " " + std::to_string(x + 100) + " " + std::to_string(y + 20) + "] " + entries + " >>");
  };
  auto text = [&](const std::string& name, int x, int y) {
    return widget("/T (" + name + ") /FT /Tx", x, y);
  };
  const auto a = text("A", 300, 700);
  const auto b = text("B", 10, 700);
  // The buttons name the group as /Parent and the group names the buttons as /Kids. Reserving its
  // object number first lets the buttons be written before the group's own dictionary is set
  // below.
  const auto r = pdf.reserve();
  const auto r1 = widget("/Parent " + Form::ref(r) + " /AP << /N << /1 1 0 R /Off 1 0 R >> >>", 10, 650);
  const auto x = text("X", 10, 600);
  const auto r2 = widget("/Parent " + Form::ref(r) + " /AP << /N << /2 1 0 R /Off 1 0 R >> >>", 10, 550);
  // 49152 is 32768 + 16384, the PDF flags for a radio group and for one whose chosen button can't
  // be switched off by a click.
  pdf.set(r, "<< /T (R) /FT /Btn /Ff 49152 /Kids [" + Form::ref(r1) + " " + Form::ref(r2) + "] >>");
  const auto d = text("D", 300, 700);
  const auto e = text("E", 10, 700);
  const auto z = text("Z", 10, 100);
  std::string fields;
  // Z is put in /Fields but in neither page's /Annots, which is what makes it a field on no page.
  for (auto f : {a, b, r, x, d, e, z}) fields += Form::ref(f) + " ";
  pdf.add_catalog_entry("/AcroForm " + Form::ref(pdf.add("<< /Fields [" + fields + "] >>")));
  // The sequence in /Annots is the annotation order the tests expect: A before B although B stands
  // to its left, and X between the two radio buttons.
  pdf.add_page("", 612, 792,
               "/Annots [" + Form::ref(a) + " " + Form::ref(b) + " " + Form::ref(r1) + " " + Form::ref(x) +
                   " " + Form::ref(r2) + "]");
  pdf.add_page("", 612, 792, "/Annots [" + Form::ref(d) + " " + Form::ref(e) + "]");
  return pdf.build();
}

using Names = std::vector<std::string>;
// Throws when the answer is not a list of strings, so a misshapen result fails the test instead of
// comparing as empty.
Names names(const Json& list) {
  return list.get<Names>();
}

TEST_F(OrderTools, TabOrderReadsWithoutAnUndoStep) {
  open(tab_form());
  auto out = value("form_tab_order", {{"doc", 1}});
  // Two keys, page_tabs and tab_order: an answer to a read carries no "undo" entry.
  EXPECT_EQ(out.size(), 2u) << out.dump();
  EXPECT_EQ(out["page_tabs"], (Json{"annotations", "annotations"}));
  // The radio group is visited twice, around X; Z is on no page.
  EXPECT_EQ(names(out["tab_order"]), (Names{"A", "B", "R", "X", "R", "D", "E"}));
  EXPECT_EQ(steps(), 0u);
  // Null arguments count as not given, so this is still a read and returns the same answer.
  EXPECT_EQ(value("form_tab_order", {{"doc", 1}, {"order", nullptr}, {"field", nullptr}}), out);
}

TEST_F(OrderTools, TabOrderSetsTheKindOfPages) {
  open(tab_form());
  auto rows = value("form_tab_order", {{"doc", 1}, {"order", "row"}});
  EXPECT_EQ(rows["undo"], "Set tab order");
  EXPECT_EQ(rows["page_tabs"], (Json{"row", "row"}));
  // Row order goes from the top down and from left to right within a line. A and B share y 700
  // with x 300 and 10, so B comes first; on page 2, E passes D for the same reason.
  EXPECT_EQ(names(rows["tab_order"]), (Names{"B", "A", "R", "X", "R", "E", "D"}));

  auto back = value("form_tab_order", {{"doc", 1}, {"order", "annotations"}});
  EXPECT_EQ(back["page_tabs"], (Json{"annotations", "annotations"}));
  // The first order comes back, which shows that choosing rows left the sequence of the
  // annotations themselves alone.
  EXPECT_EQ(names(back["tab_order"]), (Names{"A", "B", "R", "X", "R", "D", "E"}));

  // Page numbers count from 1. Page 1 is not named and keeps its annotation order.
  auto second = value("form_tab_order", {{"doc", 1}, {"order", "row"}, {"pages", {2}}});
  EXPECT_EQ(second["page_tabs"], (Json{"annotations", "row"}));
  EXPECT_EQ(names(second["tab_order"]), (Names{"A", "B", "R", "X", "R", "E", "D"}));
  auto columns = value("form_tab_order", {{"doc", 1}, {"order", "column"}, {"pages", {1}}});
  EXPECT_EQ(columns["page_tabs"], (Json{"column", "row"}));
  // A page named twice is accepted and still makes one undo step.
  auto structure = value("form_tab_order", {{"doc", 1}, {"order", "structure"}, {"pages", {2, 2}}});
  EXPECT_EQ(structure["page_tabs"], (Json{"column", "structure"}));
  // The other spellings taken set the same kinds.
  const std::pair<const char*, const char*> spellings[] = {
      {"rows", "row"}, {"columns", "column"}, {"unspecified", "annotations"}};
  // Page 2 keeps the structure order set just above, so just the first entry follows the spelling.
  for (auto [text, kind] : spellings)
    EXPECT_EQ(value("form_tab_order", {{"doc", 1}, {"order", text}, {"pages", {1}}})["page_tabs"],
              (Json{kind, "structure"}))
        << text;
  // Five changes above and three in the loop.
  EXPECT_EQ(steps(), 8u) << "one undo step per change";
}

TEST_F(OrderTools, MovingAFieldTabsItsPageInAnnotationOrder) {
  open(tab_form());
  // Starts from row order so that the move has a visible order to keep: B, A, R, X, R on page 1.
  value("form_tab_order", {{"doc", 1}, {"order", "row"}});
  // X moves before the radio group, whose buttons then follow each other.
  auto moved = value("form_tab_order", {{"doc", 1}, {"field", "X"}, {"order", "column"}});
  EXPECT_EQ(moved["undo"], "Set tab order");
  // Moving a field fixes the page's present order in its annotations, so page 1 leaves row order
  // while page 2, where nothing moved, keeps it.
  EXPECT_EQ(moved["page_tabs"], (Json{"annotations", "row"})) << "order is ignored beside field";
  // B and A stay in the row sequence they had before the move. Stops of the same field that follow
  // each other are listed once, so the two radio buttons now give a single R and seven entries
  // become six. Without a "move" argument the field goes earlier.
  EXPECT_EQ(names(moved["tab_order"]), (Names{"B", "A", "X", "R", "E", "D"}));

  auto later = value("form_tab_order", {{"doc", 1}, {"field", "B"}, {"move", "later"}});
  EXPECT_EQ(names(later["tab_order"]), (Names{"A", "B", "X", "R", "E", "D"}));
  // Already first: nothing moves and that is no error.
  auto first = value("form_tab_order", {{"doc", 1}, {"field", "A"}, {"move", "earlier"}});
  EXPECT_EQ(first["tab_order"], later["tab_order"]);
  // D already closes page 2, which is still in row order (E, D), so there is nothing after it to
  // pass.
  auto last = value("form_tab_order", {{"doc", 1}, {"field", "D"}, {"move", "later"}});
  EXPECT_EQ(last["tab_order"], later["tab_order"]);
}

TEST_F(OrderTools, TabOrderRefusals) {
  open(tab_form());
  struct Case {
    Json args;
    std::string message;
  };
  // Names and keywords are matched in their exact case, so "Row" is unknown. The pages list is
  // checked even beside field, as the case with page 0 shows.
  const std::vector<Case> cases{
      {{{"field", 5}}, "field must be a string"},
      {{{"field", "A"}, {"move", 1}}, "move must be a string"},
      {{{"field", "A"}, {"move", "up"}}, "move must be earlier or later, not \"up\""},
      {{{"order", "Row"}}, "unknown order \"Row\" (row, column, structure, annotations)"},
      {{{"order", 1}}, "order must be a string"},
      {{{"order", "row"}, {"pages", Json::array()}}, "pages must list at least one page"},
      {{{"order", "row"}, {"pages", {3}}}, "page 3 is out of range: the document has 2 pages"},
      {{{"field", "A"}, {"pages", {0}}}, "page numbers start at 1 (got 0)"},
      {{{"field", "nope"}}, "there is no field named \"nope\""},
      {{{"field", "Z"}}, "Z is not on a page"},
  };
  // Copies the case because the document number is added to its arguments. The message is searched
  // for as a part of the answer, so text around it doesn't matter here.
  for (auto c : cases) {
    c.args["doc"] = 1;
    auto message = refused("form_tab_order", c.args);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.args.dump() << " → " << message;
  }
  EXPECT_EQ(steps(), 0u);
  // The step count alone would miss a change made without one, so the page kinds are read again
  // too.
  EXPECT_EQ(value("form_tab_order", {{"doc", 1}})["page_tabs"], (Json{"annotations", "annotations"}));
  // Pages that can't be read are not reported as a document without pages.
  make_read_only();
  EXPECT_EQ(refused("form_tab_order", {{"doc", 1}}),
            "this document can't be edited: the cross-reference data is damaged");
}

// What can't be read is said, not answered as a form without fields or a
// file without layers.
TEST_F(OrderTools, FieldsAndLayersThatCantBeReadAreRefusedWithTheReason) {
  open(tab_form());
  make_read_only();
  EXPECT_EQ(refused("form_fields", {{"doc", 1}}), "this document can't be edited: the cross-reference data is damaged");
  // The form has no layer called Red, yet the answer is the reason for being read-only and not a
  // missing layer.
  EXPECT_EQ(refused("layer_set", {{"doc", 1}, {"layer", "Red"}, {"visible", false}}),
            "this document can't be edited: the cross-reference data is damaged");
}

// Builds a calculation script that adds up the fields in a comma-separated list: sum("sub") is
// AFSimple_Calculate("SUM", "sub");
std::string sum(const std::string& list) {
  return "AFSimple_Calculate(\"SUM\", \"" + list + "\");";
}

// total reads sub but is listed before it; odd reads a field the form lacks;
// p and q read each other; late calculates but /CO leaves it out; qty is
// listed though it calculates nothing.
quarn_testkit::Bytes calc_form() {
  Form form;
  const auto qty = form.text("qty", "2");
  form.text("price", "3");
  const auto total = form.field("total", sum("sub"));
  // With qty 2 and price 3 this gives 6, the value the fixing test looks for.
  const auto sub = form.field("sub", "AFSimple_Calculate(\"PRD\", \"qty, price\");");
  const auto odd = form.field("odd", sum("gone"));
  const auto p = form.field("p", sum("q"));
  const auto q = form.field("q", sum("p"));
  form.field("late", "event.value = 1;");
  std::string co;
  // This sequence becomes /CO, the form's calculation order. The late field is left out and qty
  // put in on purpose, one for each kind of mismatch.
  for (auto f : {total, sub, odd, p, q, qty}) co += Form::ref(f) + " ";
  return form.bytes("/CO [" + co + "]");
}

// Builds an expected issue entry. Without a key it holds the kind alone; a braced argument becomes
// an array, so issue("cycle", "fields", {"q"}) is {"issue": "cycle", "fields": ["q"]}, while a
// plain "sub" stays a string.
Json issue(const char* kind, const char* key = nullptr, Json what = nullptr) {
  Json out{{"issue", kind}};
  if (key) out[key] = std::move(what);
  return out;
}

TEST_F(OrderTools, CalculationOrderReportsIssuesWithoutAnUndoStep) {
  open(calc_form());
  auto out = value("form_calculation_order", {{"doc", 1}});
  // The four keys are calculation_order, extra, fixable and fields; a fifth, "undo", would mean
  // that the call changed something.
  EXPECT_EQ(out.size(), 4u) << out.dump();
  // The calculated fields keep their /CO sequence and late, which /CO lacks, follows at the end.
  // qty calculates nothing and is reported under extra instead.
  EXPECT_EQ(names(out["calculation_order"]), (Names{"total", "sub", "odd", "p", "q", "late"}));
  EXPECT_EQ(out["extra"], (Json{"qty"}));
  EXPECT_EQ(out["fixable"], true);
  const Json& f = out["fields"];
  ASSERT_EQ(f.size(), 6u);
  // total runs first but needs sub, which runs second, so it would add up an old value.
  EXPECT_EQ(f[0], (Json{{"name", "total"},
                        {"formula", {{"op", "sum"}, {"fields", {"sub"}}}},
                        {"reads", {"sub"}},
                        {"listed", true},
                        {"issues", {issue("runs_too_early", "field", "sub")}}}));
  EXPECT_EQ(f[1]["formula"], (Json{{"op", "product"}, {"fields", {"qty", "price"}}}));
  // qty and price calculate nothing, so sub can't run too early for them.
  EXPECT_EQ(f[1]["issues"], Json::array());
  EXPECT_EQ(f[2]["issues"], (Json{issue("missing_field", "field", "gone")}));
  // Each field of a loop names the other one.
  EXPECT_EQ(f[3]["issues"], (Json{issue("cycle", "fields", {"q"})}));
  EXPECT_EQ(f[4]["issues"], (Json{issue("cycle", "fields", {"p"})}));
  EXPECT_EQ(f[5]["formula"], (Json{{"script", "event.value = 1;"}}));
  EXPECT_EQ(f[5]["listed"], false);
  EXPECT_EQ(f[5]["issues"], (Json{issue("not_in_order")}));
  EXPECT_EQ(steps(), 0u);
}

TEST_F(OrderTools, FixingMovesWhatMustMoveAndRecalculates) {
  open(calc_form());
  auto fixed = value("form_calculation_order", {{"doc", 1}, {"fix", true}});
  EXPECT_EQ(fixed["undo"], "Set calculation order");
  auto order = names(fixed["calculation_order"]);
  // Gives a field's position in the new order, or the list's size when the field is absent.
  auto at = [&](const std::string& n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
  ASSERT_EQ(order.size(), 6u);
  EXPECT_LT(at("sub"), at("total"));
  EXPECT_EQ(fixed["extra"], Json::array());
  for (const auto& f : fixed["fields"]) {
    EXPECT_EQ(f["listed"], true) << f.dump();
    // A loop and a missing field can't be cured by reordering, so these two kinds may remain after
    // the fix.
    for (const auto& i : f["issues"])
      EXPECT_TRUE(i["issue"] == "cycle" || i["issue"] == "missing_field") << f.dump();
  }
  // Uses the position in calculation_order as an index into fields; the two lists run in parallel.
  EXPECT_EQ(fixed["fields"][at("p")]["issues"], (Json{issue("cycle", "fields", {"q"})}))
      << "no order ends a loop";
  // False although issues remain: it tells whether another fix would change anything, not whether
  // the form has no issues.
  EXPECT_EQ(fixed["fixable"], false);
  // The new order ran: sub is qty × price, and total follows it.
  const Json listing = value("form_fields", {{"doc", 1}});
  // Counts the matches, because the loop would also pass if neither field were in the listing. sub
  // is 2 × 3 = 6 and total sums sub alone, so both read 6.
  int recalculated = 0;
  for (const auto& f : listing["fields"]) {
    if (f["name"] == "sub" || f["name"] == "total") {
      EXPECT_EQ(f["value"], "6") << f.dump();
      ++recalculated;
    }
  }
  EXPECT_EQ(recalculated, 2);
  // Nothing left to fix: the call only reads.
  auto again = value("form_calculation_order", {{"doc", 1}, {"fix", true}});
  EXPECT_EQ(again.size(), 4u);
  EXPECT_EQ(again["calculation_order"], fixed["calculation_order"]);
  EXPECT_EQ(steps(), 1u);
}

TEST_F(OrderTools, CalculationOrderByListAndByMove) {
  open(calc_form());
  auto listed = value("form_calculation_order", {{"doc", 1}, {"order", {"q", "p"}}, {"fix", false}});
  EXPECT_EQ(listed["undo"], "Set calculation order");
  // The named fields come first in the order given and the others follow in the order they had. A
  // fix of false doesn't count as a second change.
  EXPECT_EQ(names(listed["calculation_order"]), (Names{"q", "p", "total", "sub", "odd", "late"}));
  // Writing the order also drops qty from the list, since it has no calculation.
  EXPECT_EQ(listed["extra"], Json::array());
  auto kept = value("form_calculation_order", {{"doc", 1}, {"order", Json::array()}});
  EXPECT_EQ(kept["calculation_order"], listed["calculation_order"]);
  EXPECT_EQ(steps(), 2u) << "an empty list is still a change";

  auto earlier = value("form_calculation_order", {{"doc", 1}, {"field", "sub"}});
  // Without "move" the field goes one place earlier, so sub passes total.
  EXPECT_EQ(names(earlier["calculation_order"]), (Names{"q", "p", "sub", "total", "odd", "late"}));
  auto later = value("form_calculation_order", {{"doc", 1}, {"field", "q"}, {"move", "later"}});
  EXPECT_EQ(names(later["calculation_order"]), (Names{"p", "q", "sub", "total", "odd", "late"}));
  EXPECT_EQ(steps(), 4u);
  // At either end nothing moves and the call only reads.
  auto first = value("form_calculation_order", {{"doc", 1}, {"field", "p"}, {"move", "earlier"}});
  auto last = value("form_calculation_order", {{"doc", 1}, {"field", "late"}, {"move", "later"}});
  EXPECT_EQ(first.size(), 4u);
  EXPECT_EQ(last.size(), 4u);
  EXPECT_EQ(first["calculation_order"], later["calculation_order"]);
  EXPECT_EQ(steps(), 4u);
}

TEST_F(OrderTools, CalculationOrderRefusals) {
  open(calc_form());
  struct Case {
    Json args;
    std::string message;
  };
  // The first three cases pair the three ways of changing the order. The same field is worded
  // differently by route: qty "is not a calculated field" when moved, but "has no calculation"
  // when listed.
  const std::vector<Case> cases{
      {{{"order", {"p"}}, {"fix", true}}, "give one change at a time: order, field with move, or fix"},
      {{{"order", {"p"}}, {"field", "p"}}, "give one change at a time: order, field with move, or fix"},
      {{{"field", "p"}, {"fix", true}}, "give one change at a time: order, field with move, or fix"},
      {{{"fix", "yes"}}, "fix must be true or false"},
      {{{"field", 3}}, "field must be a string"},
      {{{"order", "p"}}, "order must be an array"},
      {{{"order", {"p", 1}}}, "order must be an array of strings"},
      {{{"field", "p"}, {"move", true}}, "move must be a string"},
      {{{"field", "p"}, {"move", "up"}}, "move must be earlier or later, not \"up\""},
      {{{"field", "qty"}}, "\"qty\" is not a calculated field"},
      {{{"order", {"nope"}}}, "there is no field named \"nope\""},
      {{{"order", {"qty"}}}, "qty has no calculation"},
      {{{"order", {"sub", "sub"}}}, "sub is in the order twice"},
  };
  for (auto c : cases) {
    c.args["doc"] = 1;
    auto message = refused("form_calculation_order", c.args);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.args.dump() << " → " << message;
  }
  EXPECT_EQ(steps(), 0u);
  // qty is still listed, so no refused call rewrote /CO, which a successful change would have
  // cleaned of it.
  EXPECT_EQ(value("form_calculation_order", {{"doc", 1}})["extra"], (Json{"qty"})) << "nothing was written";
  // A form that can't be read is refused, not reported as one without
  // calculations.
  make_read_only();
  EXPECT_EQ(refused("form_calculation_order", {{"doc", 1}}),
            "this document can't be edited: the cross-reference data is damaged");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
