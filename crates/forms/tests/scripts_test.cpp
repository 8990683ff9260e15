/*
 * Builds small PDF documents in memory and checks how the scripts in their JavaScript name tree
 * and on their form fields are read, set and removed. Objects written as literals are numbered
 * from 1 in the order given, so "2 0 R" means the second one. Reading gives name and script pairs
 * together with messages for the parts that failed, and the tests compare both. Edits act on the
 * open document, which is then read again through the reader or as compact text. For failures,
 * chosen object numbers are broken in the finished bytes, and a refused edit must leave the object
 * that leads to the damage as it was.
 */
#include "quarn_forms/scripts.hpp"

#include <gtest/gtest.h>

#include "quarn_forms/calc_order.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::scripting;
using quarn_cos::object::Object;
using quarn_forms::FormError;
using quarn_testkit::compact_text;
using Form = quarn_testkit::FormBuilder;

// The catalog's /Names /JavaScript root as text.
std::string tree_text(const quarn_cos::document::Document& doc) {
  // The lookups are dereferenced unchecked, so the document needs a catalog with /Names and a
  // /JavaScript entry in it. Each step is resolved, so either may be a direct dictionary or a
  // reference.
  auto catalog = doc.get(*doc.root());
  auto names = doc.resolve(*catalog->as_dict()->get("Names"));
  return compact_text(*doc.resolve(*names->as_dict()->get("JavaScript")));
}

TEST(DocumentScripts, TreeWalkSkipsDamageAndVisitsEachNodeOnce) {
  // The root of the tree lists kid 3 twice and kid 9, which does not exist, and kid 3 points back
  // at the root. Among the entries, (odd) has no value, 7 is not a string key and (nojs) has no
  // /JS. The walk has to pass over all of these and still finish.
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Names << /JavaScript 2 0 R >> >>",
      "<< /Kids [3 0 R 4 0 R 3 0 R 9 0 R] /Names [(top) << /JS (t()) >>] >>",
      "<< /Kids [2 0 R] /Names [(b) << /JS 5 0 R >> (a) << /S /JavaScript /JS (z()) >> (a) << /JS (y()) >> "
      "(odd)] >>",
      "<< /Names [7 << /JS (n()) >> (nojs) << /S /JavaScript >> (ref) 6 0 R] >>",
      "<< /Length 4 >>\nstream\nb();\nendstream",
      "<< /JS (r()) >>",
  });
  // Sorted by name and then by script, not by place in the tree: the tree stores z() before y()
  // under (a), yet y() comes first here.
  const std::vector<NamedScript> expected = {
      {"a", "y()"}, {"a", "z()"}, {"b", "b();"}, {"ref", "r()"}, {"top", "t()"},
  };
  const auto read = document_scripts_named(doc);
  EXPECT_EQ(read.scripts, expected);
  // A reference to an absent object counts as null in PDF, so kid 9 is skipped and not reported as
  // unread.
  EXPECT_TRUE(read.unread.empty());
  // The plain list drops the names but keeps the order of the named one.
  EXPECT_EQ(document_scripts(read), (std::vector<std::string>{"y()", "z()", "b();", "r()", "t()"}));
  const auto none = document_scripts_named(quarn_testkit::from_objects({"<< /Type /Catalog >>"}));
  EXPECT_TRUE(none.scripts.empty());
  EXPECT_TRUE(none.unread.empty());
}

TEST(DocumentScripts, ATreeStopsAfterTenThousandNodes) {
  // A chain of single kids, each node holding one script.
  std::vector<std::string> objects{"<< /Type /Catalog /Names << /JavaScript 2 0 R >> >>"};
  // Five nodes more than the limit of 10000, so the walk has to stop before the end of the chain.
  constexpr int kNodes = 10005;
  for (int i = 0; i < kNodes; ++i) {
    // Node i is object i + 2, so its kid is object i + 3: node 0 is object 2 and points at object
    // 3. The last node gets no /Kids, which ends the chain.
    std::string kids = i + 1 < kNodes ? "/Kids [" + std::to_string(i + 3) + " 0 R] " : "";
    // Adding 100000 gives every name six digits, so sorting the names as text matches the order of
    // the chain.
    objects.push_back("<< " + kids + "/Names [(s" + std::to_string(100000 + i) + ") << /JS (x) >>] >>");
  }
  auto doc = quarn_testkit::from_objects(objects);
  auto read = document_scripts_named(doc);
  ASSERT_EQ(read.scripts.size(), 10000u);
  // The nodes read are i = 0 to 9999, and 100000 + 9999 gives this name.
  EXPECT_EQ(read.scripts.back().first, "s109999");
  EXPECT_EQ(read.unread, (std::vector<std::string>{
                             "the document's script tree has more than 10000 nodes; the rest was not read"}));
}

// A node that can't be read is named beside the scripts that were read,
// never taken for a tree with fewer scripts.
TEST(DocumentScripts, UnreadablePartsAreNamed) {
  quarn_testkit::PdfBuilder b;
  b.add("<< /Type /Catalog /Names << /JavaScript 2 0 R >> >>");
  b.add("<< /Kids [3 0 R 4 0 R] >>");
  // The doubled backslashes put \( and \) into the PDF string, which reads back as plain
  // parentheses, hence "a()" below.
  b.add("<< /Names [(a) << /JS (a\\(\\)) >>] >>");
  b.add("<< /Names [(b) << /JS (b\\(\\)) >>] >>");
  b.set_root(1);
  // Object 4 is the second kid, so the first kid and the root stay readable.
  auto doc = quarn_testkit::open_document(quarn_testkit::damage::break_objects(b.build(), {4}));
  const auto read = document_scripts_named(doc);
  EXPECT_EQ(read.scripts, (std::vector<NamedScript>{{"a", "a()"}}));
  ASSERT_EQ(read.unread.size(), 1u);
  // Only the start of the message is compared; what follows the colon is left open and printed if
  // the check fails.
  EXPECT_TRUE(read.unread[0].starts_with("part of the document's script tree could not be read: ")) << read.unread[0];
}

// A script whose action or stream can't be read is named, never taken for
// a name without a script.
TEST(DocumentScripts, ScriptsThatCantBeReadAreNamed) {
  quarn_testkit::PdfBuilder b;
  // Three ways to hold a script: a's action is a separate object, b's action is direct but its /JS
  // is a stream, and c's action is again a separate object. The failures of b and c therefore
  // arise at different depths.
  b.add("<< /Type /Catalog /Names << /JavaScript << /Names [(a) 2 0 R (b) << /JS 3 0 R >> (c) 4 0 R] >> >> >>");
  b.add("<< /JS (a\\(\\)) >>");
  b.add_stream("", "b();");
  b.add("<< /JS (c\\(\\)) >>");
  b.set_root(1);
  // The stream of b's script and the action of c can't be read.
  auto doc = quarn_testkit::open_document(quarn_testkit::damage::break_objects(b.build(), {3, 4}));
  const auto read = document_scripts_named(doc);
  EXPECT_EQ(read.scripts, (std::vector<NamedScript>{{"a", "a()"}}));
  ASSERT_EQ(read.unread.size(), 2u);
  // b's action was read and only its stream failed, so the message can give the script's name. For
  // c the action itself failed, and the general message is used.
  EXPECT_EQ(read.unread[0], "the script \"b\" could not be read");
  EXPECT_TRUE(read.unread[1].starts_with("part of the document's script tree could not be read: ")) << read.unread[1];
}

TEST(DocumentScripts, SettingReplacesRemovesAndKeepsKeysInOrder) {
  // The key m occurs twice, once with a separate action object and once with a direct one, and the
  // keys are out of order.
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Names 2 0 R >>",
      "<< /JavaScript 3 0 R /Dests 5 0 R >>",
      "<< /Names [(m) 4 0 R (c) << /JS (c1) >> (m) << /JS (m2) >>] >>",
      "<< /S /JavaScript /JS (m1) >>",
      "<< /Names [] >>",
  });
  // Both entries for m give way to a single new one; replacing only the first would leave m2 in
  // the list below.
  ASSERT_TRUE(set_document_script(doc, "m", std::string("new()")));
  EXPECT_EQ(document_scripts_named(doc).scripts, (std::vector<NamedScript>{{"c", "c1"}, {"m", "new()"}}));
  ASSERT_TRUE(set_document_script(doc, "a", std::string("a()")));
  // Five objects were there at the start, so the action set for m became object 6 and the later
  // one for a became object 7. The untouched entry c keeps its direct dictionary.
  EXPECT_EQ(tree_text(doc), "<</Names[(a) 7 0 R(c)<</JS(c1)>>(m) 6 0 R]>>");
  EXPECT_EQ(compact_text(*doc.get(7, 0)), "<</S/JavaScript/JS(a\\(\\))>>");
  auto catalog = doc.get(*doc.root());
  auto names = doc.resolve(*catalog->as_dict()->get("Names"));
  EXPECT_EQ(names->as_dict()->get("Dests")->as_ref(), std::optional(quarn_cos::object::ObjRef{5, 0}))
      << "the other name trees stay where they were";

  // Passing no script removes the key, while a and c remain.
  ASSERT_TRUE(set_document_script(doc, "m", std::nullopt));
  EXPECT_EQ(document_scripts_named(doc).scripts, (std::vector<NamedScript>{{"a", "a()"}, {"c", "c1"}}));
}

// The tree is kept in order of its keys' texts: a key written in UTF-16
// ("a", FE FF 00 61) sorts before a plain "b", and a key that is not a
// direct string sorts as the empty text.
TEST(DocumentScripts, SettingSortsKeysByTheirText) {
  // The old entries are stored out of order as well, so placing the new key correctly is not
  // enough: the whole list has to be sorted when it is written.
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Names 2 0 R >>",
      "<< /JavaScript 3 0 R >>",
      "<< /Names [/z << /JS (z1) >> (c) << /JS (c1) >> <FEFF0061> << /JS (a1) >>] >>",
  });
  ASSERT_TRUE(set_document_script(doc, "b", std::string("b1")));
  const std::string tree = tree_text(doc);
  // The old entries are found by their script text, because the key of a is stored as UTF-16. The
  // new one is found by its key, since its action is a separate object and its script is not part
  // of this text.
  const auto z = tree.find("(z1)"), a = tree.find("(a1)"), b = tree.find("(b)"), c = tree.find("(c1)");
  // A missing text gives npos, the largest value, which would pass as the right side of a
  // less-than check; so presence is checked first.
  ASSERT_NE(z, std::string::npos) << tree;
  ASSERT_NE(a, std::string::npos) << tree;
  ASSERT_NE(b, std::string::npos) << tree;
  ASSERT_NE(c, std::string::npos) << tree;
  EXPECT_LT(z, a) << tree;
  EXPECT_LT(a, b) << tree;
  EXPECT_LT(b, c) << tree;
}

// A setting writes the tree back whole: one it could not read is refused,
// never written over with the new script alone.
TEST(DocumentScripts, SettingIntoATreeThatCantBeReadIsRefused) {
  // Each round breaks another step on the way to the entries: the name dictionary, the tree node,
  // or the array the node refers to.
  for (const std::uint32_t broken : {2u, 3u, 4u}) {
    SCOPED_TRACE(broken);
    quarn_testkit::PdfBuilder b;
    b.add("<< /Type /Catalog /Names 2 0 R >>");
    b.add("<< /JavaScript 3 0 R >>");  // the name dictionary
    b.add("<< /Names 4 0 R >>");       // the script tree
    b.add("[(a) << /JS (a\\(\\)) >>]");
    b.set_root(1);
    auto doc = quarn_testkit::open_document(quarn_testkit::damage::break_objects(b.build(), {broken}));
    // The catalog stays readable in each round. Had the edit put a new name dictionary in place of
    // the broken one, the catalog's text would differ afterwards.
    const std::string before = compact_text(*doc.get(1, 0));
    auto r = set_document_script(doc, "b", std::string("b()"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), FormError::Kind::Cos);
    EXPECT_FALSE(r.error().message().empty());
    EXPECT_EQ(compact_text(*doc.get(1, 0)), before);
  }
}

TEST(DocumentScripts, ATreeWithKidsIsRefused) {
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Names << /JavaScript << /Kids [2 0 R] >> >> >>",
      "<< /Names [(a) << /JS (a()) >>] >>",
  });
  // Here nothing is damaged: the tree could be read, but an edit handles only a tree whose entries
  // sit in its root.
  const std::string before = compact_text(*doc.get(1, 0));
  auto r = set_document_script(doc, "b", std::string("b()"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the document's JavaScript name tree has kids; edit it with a full editor");
  EXPECT_EQ(compact_text(*doc.get(1, 0)), before);
}

TEST(FieldScripts, EventsAreSetAndRemoved) {
  Form form;
  auto f = form.raw("/T (f) /FT /Tx /AA << /K << /S /JavaScript /JS (k()) >> >>");
  auto doc = form.open();
  ASSERT_TRUE(set_field_script(doc, "f", "format", std::string("fmt()")));
  ASSERT_TRUE(set_field_script(doc, "f", "calculate", std::string("event.value = 1;")));
  // Taken after both edits, so it has to hold the K action that came with the form beside the new
  // F and C.
  auto aa = doc.resolve(*doc.get(f, 0)->as_dict()->get("AA"));
  auto script_of = [&](const char* key) { return compact_text(*doc.resolve(*aa->as_dict()->get(key))); };
  EXPECT_EQ(script_of("K"), "<</S/JavaScript/JS(k\\(\\))>>");
  EXPECT_EQ(script_of("F"), "<</S/JavaScript/JS(fmt\\(\\))>>");
  EXPECT_EQ(script_of("C"), "<</S/JavaScript/JS(event.value = 1;)>>");
  ASSERT_EQ(quarn_forms::calc_order::co_entries(doc).size(), 1u) << "a calculation joins the order";

  // Unlike the other events set here, mouse_up is stored in the widget's /A and not in /AA.
  ASSERT_TRUE(set_field_script(doc, "f", "mouse_up", std::string("m()")));
  auto widget = doc.get(f, 0);
  EXPECT_EQ(compact_text(*doc.resolve(*widget->as_dict()->get("A"))), "<</S/JavaScript/JS(m\\(\\))>>");

  // This also removes the keystroke action that the form had from the start, so nothing is left in
  // /AA.
  for (auto event : {"keystroke", "format", "calculate", "mouse_up"}) {
    ASSERT_TRUE(set_field_script(doc, "f", event, std::nullopt)) << event;
  }
  widget = doc.get(f, 0);
  EXPECT_FALSE(widget->as_dict()->contains("AA")) << "the last additional action takes /AA with it";
  EXPECT_FALSE(widget->as_dict()->contains("A"));
  // Removing the calculate script also takes the field out of the calculation order it had joined.
  EXPECT_TRUE(quarn_forms::calc_order::co_entries(doc).empty());
}

// The field's additional actions are written back whole: a dictionary of
// them that can't be read is refused, never replaced by the new one alone.
TEST(FieldScripts, ActionsThatCantBeReadAreNotWrittenOver) {
  Form form;
  // The actions are an object of their own, so they can be broken while the field itself stays
  // readable.
  const auto aa = form.pdf.add("<< /K << /S /JavaScript /JS (k\\(\\)) >> >>");
  const auto f = form.raw("/T (f) /FT /Tx /AA " + Form::ref(aa));
  auto doc = quarn_testkit::open_document(quarn_testkit::damage::break_objects(form.bytes(), {aa}));
  const std::string before = compact_text(*doc.get(f, 0));
  auto r = set_field_script(doc, "f", "format", std::string("fmt()"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), FormError::Kind::Cos);
  EXPECT_EQ(compact_text(*doc.get(f, 0)), before);
}

TEST(FieldScripts, RefusedEventsAndNames) {
  Form form;
  form.raw("/T (f) /FT /Tx");
  form.raw("/T (bare) /FT /Tx");
  auto doc = form.open();
  // Event names are matched with their case: "Keystroke" is refused although "keystroke" is known.
  auto r = set_field_script(doc, "f", "Keystroke", std::string("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "unknown field event \"Keystroke\" (keystroke, format, validate, calculate, mouse_up)");
  auto missing = set_field_script(doc, "g", "format", std::string("x"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), FormError::Kind::NoField);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
