// Imported field values: what each kind of field is handed, read-only
// fields, and the entry that picks the reader from the content.

#include <gtest/gtest.h>

#include <string>

#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_xfdf/import.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_xfdf;
using Form = quarn_testkit::FormBuilder;
using quarn_cos::document::Document;
using Texts = std::vector<std::string>;

// The form every value test fills: a text field, a check box, a combo box,
// a single and a multiple choice list (with an option "A, B"), a
// read-only text field and a push button.
Form sample() {
  // The order of these calls fixes the index the tests use, from 0 for "name" to 7 for "go". Add
  // new fields at the end, or those indexes shift.
  Form form;
  form.text("name", "");
  form.check("agree", "Yes", "");
  form.raw("/T (combo) /FT /Ch /Ff 131072 /Opt [(X) (Y)]");
  form.raw("/T (single) /FT /Ch /Opt [(A) (B)]");
  form.raw("/T (multi) /FT /Ch /Ff 2097152 /Opt [(A) (B) (C) (A, B)]");
  form.raw("/T (plain) /FT /Ch /Ff 2097152");
  form.raw("/T (locked) /FT /Tx /Ff 1");
  form.raw("/T (go) /FT /Btn /Ff 65536");
  return form;
}

// Reads the values back through the form reader, not from the raw /V entry. An index past the last
// field throws.
Texts values_of(const Document& doc, std::size_t field) {
  return quarn_forms::read::enumerate(doc)->fields.at(field).values;
}

TEST(ImportValues, EachKindTakesItsValue) {
  struct Case {
    std::size_t field;
    Texts given;
    Texts want;
  };
  // A text field takes the first value, and so does the check box, which is why "" before "Yes"
  // leaves it off. Any check box value here other than "Off" or "" switches it on, even "off". The
  // combo box skips empty values. In a multiple choice list, "A, C" is no option and is split at
  // the comma, while "A, B" is one and stays whole.
  const std::vector<Case> cases{
      {0, {}, {}},
      {0, {"first", "second"}, {"first"}},
      {1, {"off"}, {"Yes"}},
      {1, {"Off"}, {}},
      {1, {"", "Yes"}, {}},
      {2, {"", "X", ""}, {"X"}},
      {3, {"B"}, {"B"}},
      {4, {"A, C"}, {"A", "C"}},
      {4, {"A, B"}, {"A, B"}},
      {4, {"A, B", "C"}, {"A, B", "C"}},
      {5, {"p, q"}, {"p", "q"}},
  };
  const std::vector<std::string> names{"name", "agree", "combo", "single", "multi", "plain"};
  for (const Case& c : cases) {
    // Each case starts from a fresh form, so a value left by an earlier case can't pass for a
    // result.
    auto form = sample();
    auto doc = form.open();
    Report report;
    xfdf::apply_values(doc, {{names[c.field], c.given}}, report);
    // The count goes up even where the field ends up empty: it counts pairs that were applied, not
    // fields that hold something.
    EXPECT_EQ(report.values, 1u) << names[c.field];
    EXPECT_EQ(values_of(doc, c.field), c.want) << names[c.field] << " given " << c.given.size();
  }
}

TEST(ImportValues, ReadOnlyFieldsAreFilledAndStayReadOnly) {
  auto form = sample();
  auto doc = form.open();
  Report report;
  // Four pairs, one match. Names are compared exactly, so a capital letter or a trailing space is
  // enough to miss.
  xfdf::apply_values(doc, {{"locked", {"v"}}, {"go", {"x"}}, {"Name", {"x"}}, {"name ", {"x"}}}, report);
  EXPECT_EQ(report, (Report{{}, 1, 0})) << "push buttons and near names are neither counted nor listed";
  EXPECT_EQ(values_of(doc, 6), Texts{"v"});
  const auto field = doc.get(form.fields[6], 0);
  // Being filled must not clear the read-only flag.
  EXPECT_EQ(field->dict_or_stream_dict()->integer("Ff"), std::optional<std::int64_t>(1));

  // Flags inherited from the parent come back written on the field itself.
  Form nested;
  // Parent and kid refer to each other, so the parent's number is reserved first and its content
  // set once the kid's number is known.
  const auto parent = nested.pdf.reserve();
  const auto kid = nested.raw("/T (k) /Parent " + Form::ref(parent));
  nested.pdf.set(parent, "<< /T (p) /FT /Tx /Ff 1 /Kids [" + Form::ref(kid) + "] >>");
  // Only the parent belongs in the form's field list; the kid is reached through /Kids and answers
  // to the joined name p.k.
  nested.fields = {parent};
  auto inherited = nested.open();
  Report filled;
  xfdf::apply_values(inherited, {{"p.k", {"w"}}}, filled);
  EXPECT_EQ(filled, (Report{{}, 1, 0}));
  EXPECT_EQ(values_of(inherited, 0), Texts{"w"});
  EXPECT_EQ(inherited.get(kid, 0)->dict_or_stream_dict()->integer("Ff"), std::optional<std::int64_t>(1));
}

TEST(ImportValues, RepeatedNamesCountEachTime) {
  auto form = sample();
  auto doc = form.open();
  Report report;
  xfdf::apply_values(doc, {{"name", {"a"}}, {"name", {"b"}}}, report);
  EXPECT_EQ(report.values, 2u);
  // The pairs are applied in order, so the later one wins.
  EXPECT_EQ(values_of(doc, 0), Texts{"b"});
}

std::string xfdf_fields(const std::string& fields) {
  return "<?xml version=\"1.0\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields>" + fields + "</fields></xfdf>";
}

std::expected<Report, DataError> run(Document& doc, const std::string& text) {
  return import(doc, quarn_testkit::to_bytes(text));
}

TEST(ImportEntry, RefusedFilesChangeNothing) {
  // The root plus 1,024 nested elements makes 1,025 levels, one past the limit. The elements are
  // never closed, but the depth is what gets reported.
  std::string deep = "<xfdf>";
  for (int i = 0; i < 1024; ++i) deep += "<a>";
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases{
      {"<?xml version=\"1.0\"?><!DOCTYPE xfdf [<!ENTITY e \"x\">]><xfdf><fields><field name=\"name\">"
       "<value>&e;</value></field></fields></xfdf>",
       "the file can't be read: "},
      {deep, "the file can't be read: the file nests XML elements 1025 deep, past the 1024 the reader accepts"},
      {xfdf_fields("<field name=\"nobody\"><value>1</value></field>"), "nothing in the file matches this document"},
      {"nobody,else\n1,2\n", "nothing in the file matches this document"},
      {"", "this file isn't XFDF, FDF, XML or text form data"},
      {"%fdf-1.2", "this file isn't XFDF, FDF, XML or text form data"},
      {"%FD", "this file isn't XFDF, FDF, XML or text form data"},
  };
  for (const Case& c : cases) {
    auto form = sample();
    auto doc = form.open();
    auto result = run(doc, c.text);
    ASSERT_FALSE(result) << c.text.substr(0, 60);
    // Only the start of the message is compared, so the first case leaves the parser's own wording
    // open.
    EXPECT_TRUE(result.error().message().starts_with(c.message)) << result.error().message();
    // Covers the files that read well but match no field, too: a refused import must not mark a
    // single object as changed.
    EXPECT_TRUE(doc.modified_objects().empty()) << c.text.substr(0, 60);
  }
}

TEST(ImportEntry, ReaderFoundFromTheContent) {
  struct Case {
    std::string text;
    Texts want;
  };
  // Byte order marks and leading space are skipped before the content is judged. Nested XML text
  // is joined, so a, y, z give "ayz", and an original-name attribute overrides the element's name.
  // A header without a comma makes a one-column file, so "Smith, John" stays whole. One leading
  // apostrophe goes if an equals sign follows it, directly or after another apostrophe; before -5
  // or hello it stays.
  const std::vector<Case> cases{
      {"\xEF\xBB\xBF\xEF\xBB\xBF\n  " + xfdf_fields("<field name=\"name\"><value>x</value></field>"), {"x"}},
      {"<data><name>a<b>y</b>z</name></data>", {"ayz"}},
      {"<data xmlns:xfdf=\"http://ns.adobe.com/xfdf/\"><n_a xfdf:original=\"name\">v</n_a></data>", {"v"}},
      {"name\tother\nt\tu\n", {"t"}},
      {"\xEF\xBB\xBFname,other\r\n\"q,\"\"x\"\"\",2\n", {"q,\"x\""}},
      {"name\nSmith, John\n", {"Smith, John"}},
      {"\n\nname\n'=1+1\nignored\n", {"=1+1"}},
      {"name\n''=A1\n", {"'=A1"}},
      {"name\n'-5\n", {"'-5"}},
      {"name\n'hello\n", {"'hello"}},
  };
  for (const Case& c : cases) {
    auto form = sample();
    auto doc = form.open();
    auto result = run(doc, c.text);
    ASSERT_TRUE(result) << c.text << ": " << result.error().message();
    EXPECT_EQ(values_of(doc, 0), c.want) << c.text;
  }
}

TEST(ImportEntry, OnlyRefusedValuesIsSuccess) {
  auto form = sample();
  form.raw("/T (r) /FT /Btn /Ff 32768 /AP << /N << /A 1 0 R /Off 1 0 R >> >>");
  auto doc = form.open();
  auto result = run(doc, xfdf_fields("<field name=\"r\"><value>Nope</value></field>"));
  ASSERT_TRUE(result) << result.error().message();
  // The field was found but has no such state, so its name goes on the list and the import
  // succeeds. A file whose names match no field at all is an error instead.
  EXPECT_EQ(*result, (Report{{"r"}, 0, 0})) << "a radio group has no state Nope";
}

TEST(ImportTable, TabDelimited) {
  struct Case {
    std::string text;
    std::vector<ValuePair> want;
  };
  // Only the line after the header is read. A value without a header gets an empty name, a header
  // without a value is dropped, and a blank second line counts as one empty value.
  const std::vector<Case> cases{
      {"a\tb\r\n1\t2\r\nx\ty\n", {{"a", {"1"}}, {"b", {"2"}}}},
      {"a\tb\n\nmore\n", {{"a", {""}}}},
      {"a\tb\t\n1\t2\t3\n", {{"a", {"1"}}, {"b", {"2"}}, {"", {"3"}}}},
      {"a\tb\tc\n1\n", {{"a", {"1"}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(tab_delimited(c.text), c.want) << c.text;
  // A header with no second line is refused, whether or not it ends in a line break.
  EXPECT_EQ(tab_delimited("a\tb"), std::unexpected(DataError::not_form_data()));
  EXPECT_EQ(tab_delimited("a\tb\n"), std::unexpected(DataError::not_form_data()));
}

TEST(ImportTable, CsvShapes) {
  auto form = sample();
  auto doc = form.open();
  // The last of these has a header but only blank lines after it, which counts as no data.
  for (const char* blank : {"", "\n\n\r\n", "name\n\n"}) {
    auto result = import_table(doc, blank);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), DataError::not_form_data()) << blank;
  }
  // Three names over two values set two fields.
  auto two = import_table(doc, "name,combo,single\nn,X\n");
  ASSERT_TRUE(two) << two.error().message();
  // The third name has no value beside it, so that field is left alone and not cleared.
  EXPECT_EQ(two->values, 2u);
  // A quoted tab keeps the file CSV.
  auto quoted = import_table(doc, "\"na\tme\",name\n1,2\n");
  ASSERT_TRUE(quoted);
  EXPECT_EQ(values_of(doc, 0), Texts{"2"});
  // A one-column file beginning with a blank line reads its blank line as
  // the tab-separated header: one pair with an empty name.
  auto shifted = import_table(doc, "\nname\na, b\n");
  ASSERT_TRUE(shifted);
  // The empty name matches no field, yet import_table reports success with nothing set.
  EXPECT_EQ(*shifted, Report{});
}

TEST(ImportTable, ValuesComeBackAsExported) {
  struct Case {
    std::string text;
    std::string name_value;
  } cases[] = {
      {"name\n'hello\n", "'hello"},
      {"name\n'=A1\n", "=A1"},
      {"name\n''=A1\n", "'=A1"},
      {"name\n'-5\n", "'-5"},
      {"name\n''=1+1\n", "'=1+1"},
      {"name\n\"a, \"\"b\"\"\r\nc\"\n", "a, \"b\"\r\nc"},
      {"\n\nname\nthird\nignored\n", "third"},
      {"name\nSmith, John\n", "Smith, John"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFname\nboms\n", "boms"},
      {"<fields><f xfdf:original='name' xmlns:xfdf='urn:x'>x<i>y</i><![CDATA[z]]></f></fields>", "xyz"},
      {"  <fields><name> padded </name></fields>", " padded "},
  };
  // import_table also takes XML. The original-name attribute works here with a different namespace
  // address, CDATA is joined to the text around it, and spaces inside an element are kept.
  for (const Case& c : cases) {
    auto doc = sample().open();
    auto result = import_table(doc, c.text);
    ASSERT_TRUE(result) << c.text << ": " << result.error().message();
    EXPECT_EQ(values_of(doc, 0), Texts{c.name_value}) << c.text;
  }
  auto doc = sample().open();
  auto doctype = import_table(doc, "<!DOCTYPE f [<!ENTITY e 'v'>]><f><name>&e;</name></f>");
  ASSERT_FALSE(doctype);
  // The kind is checked as well: a document type makes the file unreadable, which is not the same
  // answer as not being form data.
  EXPECT_EQ(doctype.error().kind(), DataError::Kind::Unreadable);
  EXPECT_TRUE(values_of(doc, 0).empty()) << "nothing is set when reading fails";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
