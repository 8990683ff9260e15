/*
 * Works out the order in which calculated fields run, reports what is wrong with it and writes a
 * better one to the form's /CO array. The tests build forms from field names and calculate
 * scripts, let calculation_order find what each script reads, and compare the issues and the
 * suggested order. Writing goes through set_calculation_order, which takes a whole list of names,
 * or keep_listed, which adds or removes one field. Fields are enumerated afresh for each check,
 * since the result depends on the document as it stands.
 */
#include "quarn_forms/calc_order.hpp"

#include <gtest/gtest.h>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_forms/read.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using namespace quarn_forms::calc_order;
using Form = quarn_testkit::FormBuilder;
using Issue = CalculationIssue;

std::string sum(const std::string& list) {
  return "AFSimple_Calculate(\"SUM\", \"" + list + "\");";
}

std::vector<Field> fields_of(const quarn_cos::document::Document& doc) {
  return read::enumerate(doc).value().fields;
}

// Turns /CO into field names and drops the entries that match no field. Duplicates are kept, so a
// test can see when a field is listed twice.
std::vector<std::string> co_names(const quarn_cos::document::Document& doc) {
  std::vector<std::string> out;
  auto fields = fields_of(doc);
  for (const auto& e : co_entries(doc)) {
    for (const auto& f : fields) {
      // An entry that isn't a reference has no value to compare and so matches no field.
      if (e.as_ref() == std::optional(f.object)) out.push_back(f.name);
    }
  }
  return out;
}

// The form has no /CO. A and B have scripts and appear in field order; x has none and is left out,
// though it still counts as something A reads.
TEST(CalcOrder, UnlistedFieldsRunInListOrderAndAreStoredByAnEmptyOrder) {
  Form form;
  form.field("A", sum("x"));
  form.field("x");
  form.field("B", "event.value = 1;");
  auto doc = form.open();
  auto order = calculation_order(doc, fields_of(doc));
  ASSERT_EQ(order.fields.size(), 2u);
  EXPECT_EQ(order.fields[0].name, "A");
  EXPECT_EQ(order.fields[1].name, "B");
  EXPECT_EQ(order.fields[0].reads, std::vector<std::string>{"x"});
  for (const auto& f : order.fields) {
    EXPECT_FALSE(f.listed);
    EXPECT_EQ(f.issues, std::vector<Issue>{{Issue::NotInOrder{}}});
  }
  EXPECT_TRUE(order.stray.empty());
  EXPECT_TRUE(order.fixable());

  // An empty list doesn't clear the order: the calculated fields that weren't named are added in
  // their run order, so A and B end up listed.
  ASSERT_TRUE(set_calculation_order(doc, {}));
  EXPECT_EQ(co_names(doc), (std::vector<std::string>{"A", "B"}));
  auto again = calculation_order(doc, fields_of(doc));
  EXPECT_FALSE(again.fixable());
  EXPECT_TRUE(again.fields[0].listed);
}

TEST(CalcOrder, StrayEntriesAreDescribedInOrder) {
  Form form;
  auto a = form.field("A", sum("A2"));
  form.field("A2");
  // The first reference to A counts as its listing. The second is stray and described by name, the
  // reference to no field by its number, and the name object as not a reference.
  auto doc = form.open("/CO [" + Form::ref(a) + " " + Form::ref(a) + " 99 0 R /Name]");
  auto order = calculation_order(doc, fields_of(doc));
  ASSERT_EQ(order.fields.size(), 1u);
  EXPECT_TRUE(order.fields[0].listed);
  EXPECT_EQ(order.stray, (std::vector<std::string>{"A", "99 0 R", "not a reference"}));
  EXPECT_TRUE(order.fixable());
}

TEST(CalcOrder, DependenciesLoopsAndSuggestedOrder) {
  // `suggested` holds indexes into the calculated fields in run order, not names: {1, 0} means
  // that the second one should run first.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> fields;  // name, calculate script
    std::vector<std::vector<Issue>> issues;                   // per calculated field, run order
    std::vector<std::size_t> suggested;
  };
  // Fields in a loop have no right order, so P and Q stay at {0, 1}. T reads total, which stands
  // for total.a and total.b but not for totals, so T moves behind those two and ahead of totals:
  // {1, 2, 0, 3}. In the same way "tot" is found through tot.x, and just "gone" is missing.
  const std::vector<Case> cases = {
      {"reads itself", {{"S", sum("S")}}, {{{Issue::Cycle{{"S"}}}}}, {0}},
      {"two read each other",
       {{"P", sum("Q")}, {"Q", sum("P")}},
       {{{Issue::Cycle{{"Q"}}}}, {{Issue::Cycle{{"P"}}}}},
       {0, 1}},
      {"reads a field that runs later",
       {{"C", sum("D")}, {"D", sum("n")}, {"n", ""}},
       {{{Issue::RunsTooEarly{"D"}}}, {}},
       {1, 0}},
      {"a parent name reads its descendants only",
       {{"T", sum("total")}, {"total.a", sum("n")}, {"total.b", sum("n")}, {"totals", sum("n")}, {"n", ""}},
       {{{Issue::RunsTooEarly{"total.a"}}, {Issue::RunsTooEarly{"total.b"}}}, {}, {}, {}},
       {1, 2, 0, 3}},
      {"missing names and plain reads",
       {{"M", sum("tot, n, gone")}, {"n", ""}, {"tot.x", ""}},
       {{{Issue::MissingField{"gone"}}}},
       {0}},
      {"a built name is flagged",
       {{"B", "var f = this.getField(name); event.value = f.value;"}},
       {{{Issue::BuiltNames{}}}},
       {0}},
      {"notation reads its names",
       {{"N", "/** BVCALC Qty * Price EVCALC **/ event.value = 0;"}, {"Qty", ""}, {"Price", ""}},
       {{}},
       {0}},
  };
  for (const auto& c : cases) {
    Form form;
    std::string co;
    for (const auto& [name, script] : c.fields) {
      auto num = form.field(name, script);
      // Fields without a script stay out of /CO, so the listed order is that of the calculated
      // fields in the case.
      if (!script.empty()) co += Form::ref(num) + " ";
    }
    auto doc = form.open("/CO [" + co + "]");
    auto order = calculation_order(doc, fields_of(doc));
    // The loop below indexes order.fields by the expected issues, so a wrong count has to end the
    // test here.
    ASSERT_EQ(order.fields.size(), c.issues.size()) << c.what;
    for (std::size_t i = 0; i < c.issues.size(); ++i) {
      EXPECT_EQ(order.fields[i].issues, c.issues[i]) << c.what << ": " << order.fields[i].name;
    }
    EXPECT_EQ(order.suggested, c.suggested) << c.what;
  }
}

// Loops found by the component search agree with plain reachability, and the
// suggested order runs every field after what it reads outside its loop.
TEST(CalcOrder, LoopsAgreeWithReachabilityOnSmallGraphs) {
  constexpr int kFields = 7;
  // The fixed seed gives the same 30 graphs on every run, so a failing round can be repeated.
  std::uint32_t seed = 12345;
  // Advances the generator and then, through the comma, returns 15 of its upper bits. The
  // multiplication may overflow, which for an unsigned type simply wraps.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 30; ++round) {
    bool edge[kFields][kFields] = {};
    Form form;
    std::string co;
    for (int i = 0; i < kFields; ++i) {
      std::string list;
      for (int j = 0; j < kFields; ++j) {
        // Each field reads each other one, and itself, with a chance of about one in four, which
        // yields graphs both with and without loops.
        if (next() % 4 == 0) {
          edge[i][j] = true;
          list += (list.empty() ? "F" : ", F") + std::to_string(j);
        }
      }
      // A field that drew no edges reads "none" instead. That field is added below without a
      // script, so the name exists but adds nothing to the graph.
      co += Form::ref(form.field("F" + std::to_string(i), sum(list.empty() ? "none" : list))) + " ";
    }
    form.field("none");
    bool reach[kFields][kFields];
    for (int i = 0; i < kFields; ++i)
      for (int j = 0; j < kFields; ++j) reach[i][j] = edge[i][j];
    // Extends direct reads to indirect ones by allowing one more field k as a stop in each pass. k
    // has to be the outermost loop, or longer paths could be missed.
    for (int k = 0; k < kFields; ++k)
      for (int i = 0; i < kFields; ++i)
        for (int j = 0; j < kFields; ++j) reach[i][j] = reach[i][j] || (reach[i][k] && reach[k][j]);
    auto doc = form.open("/CO [" + co + "]");
    auto order = calculation_order(doc, fields_of(doc));
    ASSERT_EQ(order.fields.size(), static_cast<std::size_t>(kFields));
    for (int i = 0; i < kFields; ++i) {
      std::vector<std::string> loop;
      for (int j = 0; j < kFields; ++j) {
        // The issue on a field names just the fields it reads directly and that lead back to it,
        // not the whole loop. With F0 reading F1, F1 reading F2 and F2 reading F0, F0 reports F1
        // alone. A field that reads itself is included.
        if (edge[i][j] && reach[j][i]) loop.push_back("F" + std::to_string(j));
      }
      std::vector<std::string> found;
      for (const auto& issue : order.fields[i].issues) {
        if (auto c = std::get_if<Issue::Cycle>(&issue.value)) found = c->names;
      }
      EXPECT_EQ(found, loop) << "round " << round << " field F" << i;
    }
    std::vector<int> at(kFields);
    // Inverts the suggestion, so at[i] is the position at which field i would run. The index
    // matches the number in the name because the fields were listed in that order.
    for (int k = 0; k < kFields; ++k) at[order.suggested[k]] = k;
    for (int i = 0; i < kFields; ++i) {
      for (int j = 0; j < kFields; ++j) {
        // Reads inside a loop can't all be met, so just those leading out of it must run earlier.
        if (edge[i][j] && !reach[j][i]) {
          EXPECT_LT(at[j], at[i]) << "round " << round;
        }
      }
    }
  }
}

TEST(CalcOrder, FixedNamesFollowTheSuggestion) {
  Form form;
  auto c = form.field("C", sum("D"));
  auto d = form.field("D", "event.value = 2;");
  // C is listed before D although it reads D, so the suggestion swaps them.
  auto doc = form.open("/CO [" + Form::ref(c) + " " + Form::ref(d) + "]");
  auto order = calculation_order(doc, fields_of(doc));
  EXPECT_EQ(order.fixed(), (std::vector<std::string>{"D", "C"}));
  EXPECT_TRUE(order.fixable());
  ASSERT_TRUE(set_calculation_order(doc, order.fixed()));
  EXPECT_EQ(co_names(doc), (std::vector<std::string>{"D", "C"}));
  // The order taken from fixed() must leave nothing more to fix once it is written.
  EXPECT_FALSE(calculation_order(doc, fields_of(doc)).fixable());
}

TEST(CalcOrder, RefusedOrdersWriteNothing) {
  struct Case {
    std::vector<std::string> names;
    FormError::Kind kind;
    std::string message;
  };
  // In the last two cases the first name is valid and the fault comes second, so a version that
  // wrote names as it checked them would already have changed /CO.
  const std::vector<Case> cases = {
      {{"X"}, FormError::Kind::Invalid, "X has no calculation"},
      {{"A", "A"}, FormError::Kind::Invalid, "A is in the order twice"},
      {{"A", "Nobody"}, FormError::Kind::NoField, "there is no field named \"Nobody\""},
  };
  for (const auto& c : cases) {
    Form form;
    auto a = form.field("A", sum("X"));
    form.field("X");
    auto doc = form.open("/CO [" + Form::ref(a) + "]");
    auto before = co_entries(doc);
    auto r = set_calculation_order(doc, c.names);
    ASSERT_FALSE(r);
    // The kind tells a name that isn't in the form from an order that can't be used.
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(co_entries(doc), before);
  }
}

TEST(CalcOrder, KeepListedAddsOnceAndRemovesEveryReference) {
  Form form;
  auto a = form.field("A", sum("B"));
  auto b = form.field("B", "event.value = 1;");
  auto doc = form.open("/CO [" + Form::ref(a) + " " + Form::ref(a) + "]");
  // Adding B twice lists it once, at the end. The double entry for A was there before and isn't
  // tidied up by adding another field.
  ASSERT_TRUE(keep_listed(doc, {b, 0}, true));
  ASSERT_TRUE(keep_listed(doc, {b, 0}, true));
  EXPECT_EQ(co_names(doc), (std::vector<std::string>{"A", "A", "B"}));
  // Removal takes out both references to A, not just the first.
  ASSERT_TRUE(keep_listed(doc, {a, 0}, false));
  EXPECT_EQ(co_names(doc), std::vector<std::string>{"B"});
  ASSERT_TRUE(keep_listed(doc, {b, 0}, false));
  // Once the last entry is gone, /CO itself is removed instead of staying as an empty array.
  EXPECT_FALSE(read::acroform(doc)->contains("CO"));
}

TEST(CalcOrder, WritingCreatesTheFormWhenMissing) {
  quarn_testkit::PdfBuilder pdf;
  pdf.add_page("");
  auto doc = quarn_testkit::open_document(pdf.build());
  // No field is created for object 7: co_entries counts the stored references, whether or not a
  // field stands behind them.
  ASSERT_TRUE(keep_listed(doc, {7, 0}, true));
  auto form = read::acroform(doc);
  ASSERT_TRUE(form);
  EXPECT_EQ(co_entries(doc).size(), 1u);
  EXPECT_TRUE(form->contains("Fields"));
  EXPECT_TRUE(form->contains("DA"));
  // /DR and /Font may each be direct or a reference, so both are resolved before the three default
  // fonts are looked up.
  auto dr = doc.resolve(*form->get("DR"));
  auto fonts = doc.resolve(*dr->as_dict()->get("Font"));
  for (auto name : {"Helv", "TiRo", "Cour"}) EXPECT_TRUE(fonts->as_dict()->contains(name)) << name;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
