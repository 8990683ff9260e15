/*
 * Feeds hand-written PDF, XFDF and FDF bytes to data_values and compares the resulting name and
 * value-list pairs with exact expectations, then checks how such lists become one CSV table.
 * Successes are compared in order, since pairs follow the order of fields in the form. Failures
 * are compared by whole error, kind or message, depending on what a caller may rely on. The
 * MergeCsv tests cover merge_csv, then MergedTable filled one file at a time, and end with the
 * full path from form bytes to CSV text.
 */
#include <gtest/gtest.h>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_xfdf/data.hpp"
#include "quarn_xfdf/fdf.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_xfdf;
using Form = quarn_testkit::FormBuilder;

// The braces pick the iterator-range constructor, because the iterators can't convert to uint8_t.
// Each char keeps its bits, so "\xFF" becomes the single byte 0xFF.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(DataValues, PdfForm) {
  Form form;
  form.text("name", "Ann");
  form.check("agree", "Yes", "");
  form.raw("/T (pick) /FT /Ch /Ff 2097152 /V [(x) (y)]");
  form.raw("/T (go) /FT /Btn /Ff 65536");
  auto pdf = form.bytes();
  // An unchecked box still yields a pair, with "Off", and an array /V yields one pair with two
  // values. The /Btn field "go" has no value and must be absent.
  const std::vector<ValuePair> want{{"name", {"Ann"}}, {"agree", {"Off"}}, {"pick", {"x", "y"}}};
  EXPECT_EQ(data_values(pdf).value(), want);

  // A header a few hundred bytes in is still a PDF; at 1,024 or later it is not.
  auto shifted = bytes(std::string(300, ' '));
  shifted.insert(shifted.end(), pdf.begin(), pdf.end());
  auto got = data_values(shifted);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, want);
  auto far = bytes(std::string(1024, ' '));
  far.insert(far.end(), pdf.begin(), pdf.end());
  EXPECT_EQ(data_values(far).error(), DataError::not_form_data());
}

TEST(DataValues, Xfdf) {
  // Two byte-order marks, a space and a line feed stand before the XML declaration, which XML
  // allows only at the very start, so they have to be skipped first. A field may hold both a value
  // and children: "a" comes first, then its child under the dotted name "a.b".
  const auto plain = data_values(bytes(
      "\xEF\xBB\xBF\xEF\xBB\xBF \n<?xml version='1.0'?><xfdf xmlns='urn:any'><fields>"
      "<field name='a'><value>1</value><field name='b'><value>2</value></field></field></fields></xfdf>"));
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ(*plain, (std::vector<ValuePair>{{"a", {"1"}}, {"a.b", {"2"}}}));
  // A form without fields is an empty list, not an error.
  EXPECT_EQ(data_values(bytes("<xfdf><annots/></xfdf>")).value(), std::vector<ValuePair>{});
  EXPECT_EQ(data_values(bytes("<xfdf><fields><field name='v'><value>\xFF</value></field></fields></xfdf>")).value(),
            (std::vector<ValuePair>{{"v", {"\xEF\xBF\xBD"}}}))
      << "invalid UTF-8 is replaced, not refused";

  const struct {
    const char* text;
    DataError want;
  } failures[] = {
      {"name,value\n=1,2\n", DataError::not_form_data()},
      {"<fields><a>1</a></fields>", DataError::not_form_data()},
      {"<!DOCTYPE xfdf><xfdf/>", DataError::not_form_data()},
      {"", DataError::not_form_data()},
  };
  for (const auto& f : failures) EXPECT_EQ(data_values(bytes(f.text)).error(), f.want) << f.text;
  // 1,025 open elements is one past the XML reader's default depth of 1,024. As none is closed,
  // the text is not well-formed either, so only the kind is checked.
  std::string deep;
  for (int i = 0; i < 1025; ++i) deep += "<x>";
  EXPECT_EQ(data_values(bytes(deep)).error().kind(), DataError::Kind::Unreadable);
}

TEST(DataValues, Fdf) {
  // Object 2 lists itself in /Kids, yet must appear just once, as "top.loop". The name value /On
  // reads as "On", the entry without /T gives no pair, and the number 5 is skipped between "a" and
  // "b".
  const std::string nested =
      "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [<< /T (top) /V (1) /Kids [<< /T (kid) /V /On >> 2 0 R] >> "
      "<< /V (no name) >> << /T (list) /V [(a) 5 (b)] >>] >> >>\nendobj\n"
      "2 0 obj\n<< /T (loop) /Kids [2 0 R] /V (L) >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  auto got = data_values(bytes(nested));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, (std::vector<ValuePair>{{"top", {"1"}}, {"top.kid", {"On"}}, {"top.loop", {"L"}}, {"list", {"a", "b"}}}));

  auto rootless = quarn_cos::document::Document::new_empty();
  rootless.trailer.remove("Root");
  EXPECT_EQ(fdf::fdf_body(rootless).error().message(), "the file can't be read: no /Root");
  // With no /Root to follow the file is Unreadable, while a /Root that opens but lacks /FDF is
  // merely not form data.
  EXPECT_EQ(data_values(bytes("%FDF-1.2\n%%EOF\n")).error().kind(), DataError::Kind::Unreadable);
  EXPECT_EQ(data_values(bytes("%FDF-1.2\n1 0 obj\n<< /NotFdf 1 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")).error(),
            DataError::not_form_data());

  // A reference fan-out that would expand past the value budget stops.
  std::string bomb = "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [2 0 R] >> >>\nendobj\n";
  // Object 2 has 1,000 values of its own and 1,000 references to object 4, which holds 1,000 more:
  // 1,000 + 1,000 * 1,000 = 1,001,000. Without its own 1,000 the total would be exactly 1,000,000,
  // which is not more than the limit.
  bomb += "2 0 obj\n<< /T (x) /V [";
  for (int i = 0; i < 1000; ++i) bomb += "3 0 R ";
  bomb += "] /Kids [";
  for (int i = 0; i < 1000; ++i) bomb += "4 0 R ";
  bomb += "] >>\nendobj\n3 0 obj\n(v)\nendobj\n4 0 obj\n<< /T (k) /V [";
  for (int i = 0; i < 1000; ++i) bomb += "3 0 R ";
  bomb += "] >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  auto spent = data_values(bytes(bomb));
  ASSERT_FALSE(spent);
  EXPECT_EQ(spent.error().message(),
            "the file can't be read: the file expands to more than 1000000 values or 64 MiB of text");
}

TEST(DataValues, DamagedFilesFailCleanly) {
  Form form;
  form.text("a", "1");
  auto pdf = form.bytes();
  auto fdf_file = bytes("%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [<< /T (a) /V (1) >>] >> >>\nendobj\n"
                        "trailer\n<< /Root 1 0 R >>\n%%EOF\n");
  for (const auto& damaged : {quarn_testkit::damage::truncate(pdf, 20), quarn_testkit::damage::truncate(fdf_file, 12),
                              bytes("%PDF-1.7\n"), bytes("%FDF"), bytes("%PDF-\x00\xff")}) {
    const auto got = data_values(damaged);
    // Either an error or whatever repair could recover; never a crash.
    if (!got) {
      // NoMatch is ruled out for damaged input, whichever other kind is reported.
      EXPECT_NE(got.error().kind(), DataError::Kind::NoMatch);
      EXPECT_FALSE(got.error().message().empty());
    }
  }
  EXPECT_EQ(data_values(quarn_testkit::damage::garbage_startxref(pdf)).value(),
            (std::vector<ValuePair>{{"a", {"1"}}}))
      << "a repaired file still gives its values";
}

TEST(MergeCsv, Table) {
  const std::vector<std::vector<ValuePair>> files{
      {{"A", {"1"}}, {"B", {"x", "y"}}, {"A", {"later"}}},
      {{"B", {"=1+1"}}, {"C", {"'=1+1"}}},
      {},
  };
  // The first "A" wins over "later", and two values share a cell as "x, y", quoted for its comma.
  // "=1+1" gains an apostrophe while "'=1+1" keeps the one it has, so both cells end up alike. The
  // file without fields still gets a line.
  EXPECT_EQ(merge_csv(files), "A,B,C\n1,\"x, y\",\n,'=1+1,'=1+1\n,,\n");
  // No files leaves just the empty header line; one file without fields adds an empty row below
  // it.
  EXPECT_EQ(merge_csv({}), "\n");
  EXPECT_EQ(merge_csv({{}}), "\n\n");
  EXPECT_EQ(merge_csv({{{"=h", {"q\"t"}}}}), "'=h\n\"q\"\"t\"\n");
}

// Added one file at a time: columns first met in a later file are empty
// cells at the end of the earlier lines; quoting and the formula guard apply
// to every cell, the header's too.
TEST(MergeCsv, TableFileByFile) {
  struct Case {
    std::vector<std::vector<ValuePair>> files;
    std::size_t columns;
    std::string csv;
  };
  // Columns keep the order of first meeting: the last file of the first case gives C before A, yet
  // its line is "4,,3". "-1" passes unguarded where "+x" gets an apostrophe, and a field with an
  // empty value list gives an empty cell.
  const std::vector<Case> cases{
      {{{{"A", {"1"}}}, {{"B", {"2"}}}, {{"C", {"3"}}, {"A", {"4"}}}}, 3, "A,B,C\n1,,\n,2,\n4,,3\n"},
      {{{}, {{"A", {"x"}}, {"B", {"y,z"}}}, {}}, 2, "A,B\n,\nx,\"y,z\"\n,\n"},
      {{{{"A", {"a", "b"}}, {"A", {"ignored"}}}, {{"=B", {"-1"}}, {"C", {"+x"}}}},
       3,
       "A,'=B,C\n\"a, b\",,\n,-1,'+x\n"},
      {{{{"A", {"line\nbreak"}}}, {{"A", {}}, {"B", {"q\"t"}}}}, 2, "A,B\n\"line\nbreak\",\n,\"q\"\"t\"\n"},
  };
  for (const auto& c : cases) {
    MergedTable table;
    for (const auto& file : c.files) table.add(file);
    EXPECT_EQ(table.rows(), c.files.size());
    EXPECT_EQ(table.columns(), c.columns);
    // csv() is called on an rvalue, so the counts are read before the table is given up.
    EXPECT_EQ(std::move(table).csv(), c.csv);
  }
}

TEST(MergeCsv, FromFiles) {
  Form first;
  first.text("A", "a1");
  first.text("B", "b1");
  Form second;
  second.text("B", "b2");
  second.text("C", "c2");
  std::vector<std::vector<ValuePair>> files;
  // Pointers, because a braced list of the forms themselves would copy them.
  for (auto* form : {&first, &second}) {
    auto values = data_values(form->bytes());
    ASSERT_TRUE(values) << values.error().message();
    files.push_back(std::move(*values));
  }
  EXPECT_EQ(merge_csv(files), "A,B,C\na1,b1,\n,b2,c2\n");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
