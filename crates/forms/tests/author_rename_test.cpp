/*
 * Renames form fields and joins radio groups in small PDFs held in memory, then reads the objects
 * back to see what was written. Each fixture is a list of object bodies, and the tests address
 * those objects by their number in the list. A test takes a snapshot of the fields with
 * read::enumerate, hands it to the edit together with the document, and compares names, dictionary
 * entries or error messages. The snapshot describes the document before the edit, so later checks
 * enumerate again or read objects directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_forms/author/edit.hpp"
#include "quarn_forms/author/join.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;

// Shows the value as it is stored, without resolving it: a reference reads as "5 0 R", so a test
// can tell an indirect value from a direct one. Both an object without a dictionary and a missing
// key give "absent".
std::string entry(const Document& doc, ObjRef ref, std::string_view key) {
  auto held = doc.get(ref);
  const Dict* d = held->dict_or_stream_dict();
  const Object* value = d ? d->get(key) : nullptr;
  return value ? compact_text(*value) : "absent";
}
std::string entry(const Document& doc, std::uint32_t num, std::string_view key) { return entry(doc, ObjRef{num, 0}, key); }

// The /T of each node listed under `key` of object `num`.
std::vector<std::string> partial_names(const Document& doc, std::uint32_t num, std::string_view key) {
  std::vector<std::string> out;
  auto held = doc.get(ObjRef{num, 0});
  const Dict* d = held->dict_or_stream_dict();
  const Object* list = d ? d->get(key) : nullptr;
  // A missing key, a value that isn't an array and an empty array all give an empty list, so an
  // expected {} doesn't tell them apart.
  if (const auto* array = list ? list->as_array() : nullptr)
    for (const auto& e : *array) {
      auto node = doc.resolve(e);
      const Dict* nd = node->dict_or_stream_dict();
      const Object* t = nd ? nd->get("T") : nullptr;
      const auto* s = t ? t->as_string() : nullptr;
      // A node without a text /T still takes a place in the list, so the count and order stay
      // those of the array.
      out.push_back(s ? s->to_text() : "?");
    }
  return out;
}

// Full names in reading order. The tests compare whole vectors, so they also fix where a renamed
// or moved field ends up among the others.
std::vector<std::string> names(const Document& doc) {
  std::vector<std::string> out;
  for (const auto& f : read::fields(doc)) out.push_back(f.name);
  return out;
}

// a (with /FT /Tx, /DA and /Ff) holds a.b; a.c is a second kid; top is a
// top-level field.
Document tree() {
  // Objects are numbered from 1 in list order: the form is 4, a is 5, a.b is 6, a.c is 7 and top
  // is 8. Adding a body in the middle would shift the references here and the numbers used in the
  // tests.
  return quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 7 0 R 8 0 R] >>",
      "<< /Fields [5 0 R 8 0 R] /DA (/Helv 0 Tf 0 g) >>",
      "<< /T (a) /FT /Tx /Ff 2 /DA (/Cour 9 Tf 0 g) /Kids [6 0 R 7 0 R] >>",
      "<< /T (b) /Parent 5 0 R /Subtype /Widget /Rect [0 0 10 10] >>",
      "<< /T (c) /Parent 5 0 R /Subtype /Widget /Rect [0 20 10 30] >>",
      "<< /T (top) /FT /Tx /Subtype /Widget /Rect [0 40 10 50] >>",
  });
}

// Renames the first field called `from` and returns the full name it ended up with, which can
// differ from `to`. A name that isn't in the document gives the no_field error, so a mistyped case
// fails instead of passing unnoticed.
std::expected<std::string, FormError> rename(Document& doc, std::string_view from, std::string to) {
  author::FieldProps props;
  props.name = std::move(to);
  // rename_field gets the whole list besides the field itself, and `f` refers into that list, so
  // the list has to outlive the call.
  auto fields = read::enumerate(doc).value().fields;
  for (const auto& f : fields)
    if (f.name == from) {
      auto r = author::edit::rename_field(doc, fields, f, from, props);
      if (!r) return std::unexpected(r.error());
      // The second part of the result is set when the rename turns out to be a join with another
      // radio group. Renames through this helper must not ask for one; the test that expects a
      // join calls rename_field itself.
      EXPECT_FALSE(r->second);
      return r->first;
    }
  return std::unexpected(FormError::no_field(std::string(from)));
}

TEST(RenameField, InPlaceAndMoves) {
  // A new name without a period replaces just the last part, so "x" turns a.b into a.x, and "top"
  // gives a.top, which doesn't clash with the top-level field top. A name with a period is taken
  // as the full path. Spaces around the name are dropped. In each case the field keeps its place
  // in the order.
  struct Case {
    std::string from, to, result;
    std::vector<std::string> names;
  } cases[] = {
      {"a.b", "x", "a.x", {"a.x", "a.c", "top"}},
      {"a.b", "a.y", "a.y", {"a.y", "a.c", "top"}},
      {"top", " other ", "other", {"a.b", "a.c", "other"}},
      {"a.b", "top", "a.top", {"a.top", "a.c", "top"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    auto doc = tree();
    auto got = rename(doc, c.from, c.to);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.result);
    EXPECT_EQ(names(doc), c.names);
  }
}

// The field leaves a for a new parent n. /FT, /Ff and /DA were set on a alone, so they must be
// written into object 6 itself, or the field would lose its type, flags and font with the move.
TEST(RenameField, AMoveKeepsWhatTheFieldInherited) {
  auto doc = tree();
  ASSERT_EQ(rename(doc, "a.b", "n.m").value(), "n.m");
  // a still has a.c below it, so it stays and loses just the one kid.
  EXPECT_EQ(entry(doc, 5, "Kids"), "[7 0 R]");
  EXPECT_EQ(entry(doc, 6, "T"), "(m)");
  EXPECT_EQ(entry(doc, 6, "FT"), "/Tx");
  EXPECT_EQ(entry(doc, 6, "Ff"), "2");
  EXPECT_EQ(entry(doc, 6, "DA"), "(/Cour 9 Tf 0 g)");
  auto fields = read::enumerate(doc).value().fields;
  // The new parent n goes to the end of the form's /Fields, so the moved field is now read last,
  // after top.
  EXPECT_EQ(names(doc), (std::vector<std::string>{"a.c", "top", "n.m"}));
}

// a holds only b, which holds only the text field a.b.c; top stands alone.
// A move leaves no parent without kids behind: each one emptied on the way
// up is gone from the tree, and the form holds the fields a user sees.
TEST(RenameField, AMoveRemovesTheParentsItLeavesEmpty) {
  // For "x.y", b loses its last kid and goes, which empties a, so a goes too. For "a.z.c" the
  // climb stops at a, which now holds z. "a.c" drops b and puts the field straight under a. "d"
  // has no period, so the field stays under b.
  const struct {
    std::string to;
    std::vector<std::string> names;
    std::vector<std::string> fields, kids_of_a;  // their partial names
  } cases[] = {
      {"x.y", {"top", "x.y"}, {"top", "x"}, {}},
      {"a.z.c", {"a.z.c", "top"}, {"a", "top"}, {"z"}},
      {"a.c", {"a.c", "top"}, {"a", "top"}, {"c"}},
      {"d", {"a.b.d", "top"}, {"a", "top"}, {"b"}},  // in place: nothing is left
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    // Here a is object 5, b is 6 and the field is 7, while the form is again 4.
    auto doc = quarn_testkit::from_objects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [7 0 R 8 0 R] >>",
        "<< /Fields [5 0 R 8 0 R] >>",
        "<< /T (a) /Kids [6 0 R] >>",
        "<< /T (b) /Parent 5 0 R /Kids [7 0 R] >>",
        "<< /T (c) /Parent 6 0 R /FT /Tx /Subtype /Widget /Rect [0 0 10 10] >>",
        "<< /T (top) /FT /Tx /Subtype /Widget /Rect [0 40 10 50] >>",
    });
    auto got = rename(doc, "a.b.c", c.to);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(names(doc), c.names);
    EXPECT_EQ(partial_names(doc, 4, "Fields"), c.fields);
    // Object 5 is read by number, even in the case where a is no longer reachable from the form.
    EXPECT_EQ(partial_names(doc, 5, "Kids"), c.kids_of_a);
  }
}

TEST(RenameField, Refusals) {
  // The last two cases fail because one name would have to be a field and a parent at once: "a"
  // already holds a.b, and "top" is a field that can't also hold top.x.
  struct Case {
    std::string from, to, message;
  } cases[] = {
      {"a.b", "a.", "field names can't be empty"},
      {"a.b", "a.c", "a field named \"a.c\" already exists"},
      {"top", "a", "\"a\" can't be used beside the field \"a.b\""},
      {"a.b", "top.x", "\"top.x\" can't be used beside the field \"top\""},
  };
  for (const auto& c : cases) {
    // A fresh document per case keeps one attempt from affecting the next.
    auto doc = tree();
    auto got = rename(doc, c.from, c.to);
    ASSERT_FALSE(got) << c.to;
    EXPECT_EQ(got.error().message(), c.message);
  }
  auto doc = tree();
  // Once trimmed, the new name equals the old one. That counts as success, not as a clash of the
  // field with itself, and no object is marked as modified.
  EXPECT_EQ(rename(doc, "a.b", " a.b ").value(), "a.b");
  EXPECT_TRUE(doc.modified_objects().empty());
}

// price is read by total and double through one shared calculate action (8)
// and by copy through a script held in a stream (9); `twin` adds a second
// field named price.
Document calculated(bool twin) {
  // The stream's /Length below is computed from this string, so the script can be edited without
  // breaking the stream.
  const std::string script = "this.getField('price').value";
  return quarn_testkit::from_objects({
      std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R") +
          (twin ? " 10 0 R" : "") + "] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >>",
      "<< /T (price) /FT /Tx /Subtype /Widget /Rect [0 0 10 10] >>",
      "<< /T (total) /FT /Tx /Subtype /Widget /Rect [0 20 10 30] /AA << /C 8 0 R >> >>",
      "<< /T (double) /FT /Tx /Subtype /Widget /Rect [0 40 10 50] /AA << /C 8 0 R >> >>",
      "<< /T (copy) /FT /Tx /Subtype /Widget /Rect [0 60 10 70] /AA << /C << /S /JavaScript /JS 9 0 R >> >> >>",
      "<< /S /JavaScript /JS (AFSimple_Calculate\\('SUM', 'price, qty'\\);) >>",
      "<< /Length " + std::to_string(script.size()) + " >> stream\n" + script + "\nendstream",
      "<< /T (price) /FT /Tx /Subtype /Widget /Rect [0 80 10 90] >>",
  });
}

// The script of the calculate action that `owner`'s /AA holds directly.
std::string own_script(const Document& doc, std::uint32_t owner) {
  // Follows no reference on the way down: an action or script stored elsewhere gives the marker
  // text, which shows that the script wasn't moved into the field.
  auto held = doc.get(ObjRef{owner, 0});
  const Object* aa = held->dict_or_stream_dict()->get("AA");
  const Object* c = aa && aa->as_dict() ? aa->as_dict()->get("C") : nullptr;
  const Object* js = c && c->as_dict() ? c->as_dict()->get("JS") : nullptr;
  return js && js->as_string() ? js->as_string()->to_text() : "not a direct string";
}

TEST(RenameField, CalculationsFollowTheNewName) {
  auto doc = calculated(false);
  ASSERT_EQ(rename(doc, "price", "cost").value(), "cost");
  // The shared action is rewritten in its own object, and only once.
  auto shared = doc.get(ObjRef{8, 0});
  // Just the literal that names the field is written anew, in double quotes; 'SUM' keeps its
  // single quotes, and qty stays in the list.
  EXPECT_EQ(shared->as_dict()->get("JS")->as_string()->to_text(), "AFSimple_Calculate('SUM', \"cost, qty\");");
  EXPECT_EQ(entry(doc, 5, "AA"), "<</C 8 0 R>>");
  EXPECT_EQ(entry(doc, 6, "AA"), "<</C 8 0 R>>");
  // A script read from a stream comes back as a string in the field's action.
  EXPECT_EQ(own_script(doc, 7), "this.getField(\"cost\").value");

  // With two fields of the old name, no script can tell which one it read.
  auto twins = calculated(true);
  // The first field named price is renamed, yet both scripts stay as they were, because the other
  // price still answers to the old name.
  ASSERT_EQ(rename(twins, "price", "cost").value(), "cost");
  EXPECT_EQ(twins.get(ObjRef{8, 0})->as_dict()->get("JS")->as_string()->to_text(),
            "AFSimple_Calculate('SUM', 'price, qty');");
  EXPECT_EQ(entry(twins, 7, "AA"), "<</C<</S/JavaScript/JS 9 0 R>>>>");
}

// Radio groups r1 (buttons Yes, Maybe; merged with nothing) and r2 (Yes, No),
// r1 listed in /CO by reference; `nested` puts r1 as the only kid of p.
Document two_groups(const std::string& r2_extra = {}, bool nested = false) {
  // The button's own state appears under /N, beside /Off, and under /D, so a renamed state has to
  // change in both dictionaries and, when it is showing, in /AS.
  auto button = [](int parent, const char* state) {
    return "<< /Subtype /Widget /Parent " + std::to_string(parent) + " 0 R /Rect [0 0 10 10] /AS /" + state +
           " /AP << /N << /" + state + " 12 0 R /Off 12 0 R >> /D << /" + state + " 12 0 R >> >> >>";
  };
  // r1 is object 4 with buttons 6 and 7, r2 is 5 with buttons 8 and 9, and 13 is the calculation
  // order. Object 10 is p when `nested` is set and an empty dictionary otherwise, which keeps the
  // later numbers the same.
  return quarn_testkit::from_objects({
      std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [") + (nested ? "10" : "4") +
          " 0 R 5 0 R] /CO 13 0 R >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 7 0 R 8 0 R 9 0 R] >>",
      std::string("<< /T (r1) /FT /Btn /Ff 49152 /V /Yes /Kids [6 0 R 7 0 R] ") + (nested ? "/Parent 10 0 R" : "") +
          " >>",
      "<< /T (r2) /FT /Btn /Ff 49152 /V /No /Kids [8 0 R 9 0 R] " + r2_extra + " >>",
      button(4, "Yes"),
      button(4, "Maybe"),
      button(5, "Yes"),
      button(5, "No"),
      nested ? "<< /T (p) /Kids [4 0 R] >>" : "<< >>",
      "<< >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >> stream\nendstream",
      "[4 0 R 5 0 R]",
  });
}

TEST(RenameField, ToAnotherRadioGroupNamesTheJoinTarget) {
  auto doc = two_groups();
  auto fields = read::enumerate(doc).value().fields;
  author::FieldProps props;
  props.name = "r2";
  // The call succeeds but writes nothing: it returns the name and the group to join, and leaves
  // the join to its caller.
  auto got = author::edit::rename_field(doc, fields, fields[0], "r1", props);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, "r2");
  ASSERT_TRUE(got->second);
  EXPECT_EQ(got->second->object, (ObjRef{5, 0}));
  EXPECT_TRUE(doc.modified_objects().empty());

  // The same rename is refused outright when the target group has /Opt, before any join is
  // offered.
  auto with_opt = two_groups("/Opt [(a) (b)]");
  fields = read::enumerate(with_opt).value().fields;
  auto refused = author::edit::rename_field(with_opt, fields, fields[0], "r1", props);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "r2 lists its export values in /Opt, so its buttons can't move between groups");
}

TEST(JoinRadioGroup, MovesTheButtonsAndRenamesClashingStates) {
  auto doc = two_groups();
  auto fields = read::enumerate(doc).value().fields;
  // fields[0] is the group that gives up its buttons and fields[1] the one that takes them.
  ASSERT_TRUE(author::join::join_radio_group(doc, fields[0], fields[1]).has_value());
  EXPECT_EQ(entry(doc, 5, "Kids"), "[8 0 R 9 0 R 6 0 R 7 0 R]");
  // Both groups have a state Yes, so the moved button gets the unused name Choice1 in /N and /D.
  // Maybe clashes with nothing in r2, so button 7 keeps its appearance names.
  EXPECT_EQ(entry(doc, 6, "AP"), "<</N<</Off 12 0 R/Choice1 12 0 R>>/D<</Choice1 12 0 R>>>>");
  EXPECT_EQ(entry(doc, 7, "AP"), "<</N<</Maybe 12 0 R/Off 12 0 R>>/D<</Maybe 12 0 R>>>>");
  // r2 keeps its value /No, so the buttons that arrive are switched off; left at /Yes or /Maybe
  // they would show a choice the group doesn't hold.
  for (std::uint32_t w : {6u, 7u}) {
    EXPECT_EQ(entry(doc, w, "AS"), "/Off");
    EXPECT_EQ(entry(doc, w, "Parent"), "5 0 R");
  }
  // r1 is taken out of the calculation order inside the shared array object, and r2 keeps its
  // entry.
  EXPECT_EQ(compact_text(*doc.get(ObjRef{13, 0})), "[5 0 R]");
  EXPECT_EQ(names(doc), (std::vector<std::string>{"r2"}));
  EXPECT_EQ(entry(doc, 5, "V"), "/No");

  // A parent the source leaves without kids leaves the form with it.
  auto nested = two_groups({}, true);
  fields = read::enumerate(nested).value().fields;
  ASSERT_EQ(fields[0].name, "p.r1");
  ASSERT_TRUE(author::join::join_radio_group(nested, fields[0], fields[1]).has_value());
  EXPECT_EQ(names(nested), (std::vector<std::string>{"r2"}));
  // p held r1 alone, so its reference 10 0 R has gone from /Fields as well.
  EXPECT_EQ(entry(nested, 1, "AcroForm"), "<</Fields[5 0 R]/CO 13 0 R>>");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
