// Form data stored in the document: the datasets packet rewritten in its
// own encoding, in place when it was written before, created when missing;
// and field values read from and written into the data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/data/values.hpp"
#include "quarn_xfa/data/write.hpp"
#include "quarn_xfa/packets.hpp"
#include "quarn_xfa/xfa.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace xfa = quarn_testkit::xfa;
namespace write = quarn_xfa::data::write;
namespace values = quarn_xfa::data::values;
namespace change = quarn_xfa::data::change;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Null;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;
using quarn_xfa::data::DataOp;
using FieldKind = values::FieldDatum::Kind;

// Reads the datasets back through the document as decoded text. The two bracketed words stand for
// failure, so a comparison shows which step failed instead of crashing.
std::string datasets_text(const Document& doc) {
  auto ref = write::datasets_stream_ref(doc);
  if (!ref) return "(none)";
  std::vector<std::string> warnings;
  auto text = write::packet_text(doc, Object(*ref), warnings);
  return text ? text->first : "(unreadable)";
}

// A form with a template and a datasets packet. Tests replace the text of packets[1], so datasets
// must stay second.
xfa::Form form_with(std::string data, xfa::Encoding encoding = xfa::Encoding::Utf8) {
  xfa::Form form;
  form.packets = {
      {"template", xfa::template_packet("<subform name=\"form1\"><field name=\"Name\"/></subform>")},
      {"datasets", xfa::datasets_packet(data)}};
  form.encoding = encoding;
  return form;
}

// One batch with a single value for a child of form1. The name serves both as the warning key and
// as the path step.
std::vector<quarn_xfa::data::DatasetsChange> set(std::string name, std::string value) {
  return {change::Values{{{name, {{"form1", 0}, {name, 0}}, std::move(value), false}}}};
}

TEST(XfaWrite, RoundTripsThroughTheDocument) {
  Document doc = xfa::open(form_with("<form1><Name>a</Name></form1>"));
  const auto before = write::datasets_stream_ref(doc);
  // The markup characters in the value must come back escaped, and the last argument says that no
  // stream has been written so far.
  auto first = write::rewrite(doc, set("Name", "Имя & <b>"), std::nullopt);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(first->changed);
  ASSERT_TRUE(first->written);
  EXPECT_NE(first->written, before);  // an unchanged file's stream is not overwritten
  EXPECT_EQ(write::datasets_stream_ref(doc), first->written);
  EXPECT_EQ(datasets_text(doc), xfa::datasets_packet("<form1><Name>Имя &amp; &lt;b&gt;</Name></form1>"));

  // Passing on the reference from the first write allows that stream to be overwritten, so
  // repeated saves do not add a new object each time.
  auto second = write::rewrite(doc, set("Name", "c"), first->written);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->written, first->written);
  // The value is already c, so nothing is written and no reference is returned, although one was
  // passed in.
  auto again = write::rewrite(doc, set("Name", "c"), second->written);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->changed);
  EXPECT_FALSE(again->written);
}

TEST(XfaWrite, KeepsThePacketsEncoding) {
  for (auto encoding : {xfa::Encoding::Utf16LeBom, xfa::Encoding::Utf16Be, xfa::Encoding::Utf8Bom}) {
    Document doc = xfa::open(form_with("<form1><Name>a</Name></form1>", encoding));
    ASSERT_TRUE(write::rewrite(doc, set("Name", "é"), std::nullopt));
    // The raw stream bytes are compared instead of the decoded text, because only they show the
    // byte order mark and the byte order.
    auto held = doc.get(*write::datasets_stream_ref(doc));
    auto bytes = held->as_stream()->decoded();
    ASSERT_TRUE(bytes);
    const std::string expected =
        xfa::encoded(xfa::datasets_packet("<form1><Name>é</Name></form1>"), encoding);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), expected);
  }
}

TEST(XfaWrite, CreatesAMissingDatasetsPacketBeforeThePostamble) {
  xfa::Form form;
  // There is no datasets packet, so the write has to create both the stream and its name in the
  // XFA array.
  form.packets = {{"template", xfa::template_packet("<subform name=\"form1\"/>")}};
  Document doc = xfa::open(form);
  auto result = write::rewrite(doc, set("Name", "x"), std::nullopt);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->changed);
  EXPECT_EQ(datasets_text(doc), xfa::datasets_packet("<form1><Name>x</Name></form1>"));
  auto root = doc.get(*doc.root());
  auto acro = doc.resolve(*root->as_dict()->get("AcroForm"));
  auto array = doc.resolve(*acro->as_dict()->get("XFA"));
  const Array& a = *array->as_array();
  // Names stand at even places with their stream after them, so eight entries are four packets.
  // The new one takes places 4 and 5, ahead of the postamble at 6.
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a[4].as_string()->to_text(), "datasets");
  EXPECT_EQ(a[6].as_string()->to_text(), "postamble");
}

TEST(XfaWrite, WritesIntoOneXdpStream) {
  xfa::Form form = form_with("<form1><Name>a</Name></form1>");
  // All packets now sit in one XDP stream, so the edit must find the datasets inside a larger
  // text.
  form.one_stream = true;
  Document doc = xfa::open(form);
  ASSERT_TRUE(write::rewrite(doc, set("Name", "b"), std::nullopt));
  // The expected text is built from the same form with one packet changed, which proves that the
  // template and the frame around it survive.
  form.packets[1].text = xfa::datasets_packet("<form1><Name>b</Name></form1>");
  EXPECT_EQ(datasets_text(doc), xfa::xdp_text(form));
}

TEST(XfaWrite, ABadPacketIsAWarningAndStaysAsItWas) {
  xfa::Form form = form_with("<form1><Name>a</Name></form1>");
  form.packets[1].text = "\xFF\xFE\xFF";  // neither UTF-8 nor (evenly) UTF-16
  form.encoding = xfa::Encoding::Utf8;
  Document doc = xfa::open(form);
  auto result = write::rewrite(doc, set("Name", "b"), std::nullopt);
  // An unreadable packet still gives a successful result, so saving the rest of the document can
  // go on. The loss shows up only in the warnings.
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->changed);
  EXPECT_EQ(result->warnings,
            std::vector<std::string>{"The XFA data is neither UTF-8 nor UTF-16; the field values "
                                     "were not written to it, so it stays as it was"});
}

TEST(XfaWrite, ScriptOperationsBecomeBatches) {
  Document doc = xfa::open(form_with("<form1><row>a</row><row>b</row></form1>"));
  const quarn_xfa::data::DataPath form1 = {{"form1", 0}};
  // The operations apply in order. t becomes 2, a third empty row is added after it, and then the
  // row holding a is removed. That leaves b, t and the empty row, in the order the nodes were
  // placed.
  const std::vector<DataOp> ops = {
      quarn_xfa::data::op::SetValue{{{"form1", 0}, {"t", 0}}, "1"},
      quarn_xfa::data::op::SetValue{{{"form1", 0}, {"t", 0}}, "2"},  // the later value is written
      quarn_xfa::data::op::EnsureInstances{form1, "row", 3},
      quarn_xfa::data::op::RemoveInstance{{{"form1", 0}, {"row", 0}}},
  };
  auto result = write::write_data_ops(doc, ops, std::nullopt);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->warnings.empty());
  EXPECT_EQ(datasets_text(doc), xfa::datasets_packet("<form1><row>b</row><t>2</t><row></row></form1>"));

  Document big = xfa::open(form_with("<form1/>"));
  std::vector<DataOp> many;
  // Every call names another g, so each one needs its own new rows. Even at the tree's cap of
  // 10000 per call, 21 calls ask for 210000, past the 200000 named in the warning.
  for (int i = 0; i < 21; ++i)
    many.push_back(quarn_xfa::data::op::EnsureInstances{
        {{"form1", 0}, {"g", static_cast<std::uint32_t>(i)}}, "r", 20000});
  auto limited = write::write_data_ops(big, many, std::nullopt);
  ASSERT_TRUE(limited);
  // Reaching the limit is no failure: the call succeeds and reports the rows it left out.
  EXPECT_EQ(limited->warnings.back(),
            "XFA data instances not written past 200000: the rows were added and removed too often");
}

// A widget dictionary with the layout's private keys.
ObjRef widget(Document& doc, std::optional<std::string> som, std::vector<std::string> items = {},
              std::optional<std::string> format = {}) {
  // A key is set only when its argument is given, so tests can also build widgets that lack it.
  Dict d;
  if (som) d.set("TQSom", Object(PdfString::text(*som)));
  if (!items.empty()) {
    Array a;
    for (const auto& i : items) a.push_back(Object(PdfString::text(i)));
    d.set("TQItems", Object(std::move(a)));
  }
  if (format) {
    Dict f;
    // The date format is stored as a JavaScript format action under AA and F, and the values code
    // has to find the pattern inside that call.
    f.set("JS", Object(PdfString::text("AFDate_FormatEx(\"" + *format + "\");")));
    Dict aa;
    aa.set("F", Object(std::move(f)));
    d.set("AA", Object(std::move(aa)));
  }
  return doc.add(Object(std::move(d)));
}

TEST(XfaValues, IsOnTable) {
  struct Case {
    const char* value;
    const char* on;
    bool expected;
  };
  // The value is trimmed and must equal the on-value exactly, case included. With a blank on-value
  // anything counts as on except words for off, such as No, False or 0. An exact match is tested
  // first, so No is on when the on-value is No.
  const Case cases[] = {{"Y", "Y", true},   {" Y ", "Y", true},  {"y", "Y", false},    {"1", "Y", false},
                        {"1", "1", true},   {"yes", "1", false}, {"yes", "", true},    {"yes", " ", true},
                        {"No", "", false},  {"OFF", "x", false}, {"False", "", false}, {"0", "", false},
                        {"No", "No", true}, {"", "", true},      {"  ", "1", false}};
  for (const auto& c : cases) EXPECT_EQ(values::is_on(c.value, c.on), c.expected) << c.value << " / " << c.on;
}

TEST(XfaValues, CheckBoxesRadiosAndDates) {
  xfa::Form form;
  form.packets = {
      {"template",
       xfa::template_packet("<subform name=\"form1\"><field name=\"Box\"/><field name=\"Plain\"/>"
                            "<field name=\"When\"><format><picture>date{MM/DD/YYYY}</picture></format>"
                            "<bind match=\"global\"/><ui><dateTimeEdit/></ui></field>"
                            "<field name=\"Status\"/></subform>")},
      {"datasets", xfa::datasets_packet("<form1><Box> Y </Box><Plain>yes</Plain><Status> Married </Status>"
                                        "<When>2025-03-04</When><Name>Bob</Name></form1>")}};
  Document doc = xfa::open(form);
  // The first item is the on-value and the second the off-value, as the wants Y and N below show.
  const auto box = widget(doc, "form1[0].Box[0]", {"Y", "N"});
  // This widget has no items, so there is no off-value to write for it.
  const auto plain = widget(doc, "form1[0].Plain[0]");
  const auto when = widget(doc, "form1[0].When[0]", {}, "mm/dd/yyyy");
  // The radio's second kid links two names for one choice: its appearance state is 2 and its data
  // value is Married. The first kid has a data value but no appearance.
  Dict kid1, kid2, n2, ap2;
  kid1.set("TQOn", Object(PdfString::text("Single")));
  n2.set("Off", Object(Null{}));
  n2.set("2", Object(Null{}));
  ap2.set("N", Object(std::move(n2)));
  kid2.set("AP", Object(std::move(ap2)));
  kid2.set("TQOn", Object(PdfString::text("Married")));
  Dict radio;
  radio.set("TQSom", Object(PdfString::text("form1[0].Status[0]")));
  radio.set("Kids", Object(Array{Object(doc.add(Object(std::move(kid1)))),
                                 Object(doc.add(Object(std::move(kid2))))}));
  const auto status = doc.add(Object(std::move(radio)));
  // Without a stored expression on the widget, the field's own full name has to lead to the data.
  const auto name = widget(doc, std::nullopt);

  // The values here differ from the data on purpose where possible, such as Ann against Bob, so
  // reading cannot pass by returning its input. The last entry has no kind and must be skipped by
  // both directions.
  std::vector<values::FieldDatum> fields = {
      {"Box", FieldKind::CheckBox, true, {}, box},
      {"Plain", FieldKind::CheckBox, false, {}, plain},
      {"When", FieldKind::Text, false, "03/04/2025", when},
      {"Status", FieldKind::Radio, false, "2", status},
      {"form1[0].#subform[0].Name[0]", FieldKind::Text, false, "Ann", name},
      {"Push", FieldKind::None, false, {}, name},
  };
  const auto read = values::read_values(doc, fields);
  using values::FieldData;
  // Reading trims the padded Y and Married, and turns the stored 2025-03-04 into the widget's own
  // mm/dd/yyyy pattern.
  const std::vector<std::pair<std::string, FieldData>> expected = {
      {"Box", values::field_data::Checked{true}},
      {"Plain", values::field_data::Checked{false}},  // the known on-value "1" differs
      {"When", values::field_data::Text{"03/04/2025"}},
      {"Status", values::field_data::Choice{"Married"}},
      {"form1[0].#subform[0].Name[0]", values::field_data::Text{"Bob"}},
  };
  EXPECT_EQ(read, expected);

  // The opposite direction: five wants from six fields. State 2 becomes Married, the date goes
  // back to its ISO form, and the unchecked box without items gives an empty value.
  auto wants = values::wanted(doc, fields, nullptr);
  ASSERT_EQ(wants.size(), 5u);
  EXPECT_EQ(wants[0].value, "Y");
  EXPECT_EQ(wants[1].value, "");
  EXPECT_EQ(wants[2].value, "2025-03-04");
  EXPECT_EQ(wants[3].value, "Married");
  // The unnamed subform in the field's name has no step in the data path.
  EXPECT_EQ(wants[4].path, (quarn_xfa::data::DataPath{{"form1", 0}, {"Name", 0}}));
  // Clearing a box writes its off-value, the second item. A radio set to Off has no such value and
  // writes an empty one.
  fields[0].checked = false;
  fields[3].value = "Off";
  wants = values::wanted(doc, fields, nullptr);
  EXPECT_EQ(wants[0].value, "N");
  EXPECT_EQ(wants[3].value, "");
}

TEST(XfaValues, UnreadableDataGivesNoValues) {
  // The end tag of form1 is missing, so the packet cannot be parsed. The reader answers with an
  // empty list, not with partial values.
  Document doc = xfa::open(form_with("<form1><Name>a</Name>"));
  const auto w = widget(doc, "form1[0].Name[0]");
  EXPECT_TRUE(values::read_values(doc, {{"Name", FieldKind::Text, false, {}, w}}).empty());
}

TEST(XfaValues, FilledFieldsGoIntoTheData) {
  Document doc = xfa::open(form_with("<form1><Name>a</Name></form1>"));
  const auto w = widget(doc, "form1[0].Name[0]");
  // Goes the whole way from a filled field to the stored stream. The later read gets an empty
  // field value, so the name can only come from the data.
  auto result =
      write::write_datasets_with(doc, nullptr, {{"Name", FieldKind::Text, false, "Имя", w}}, std::nullopt);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->changed);
  EXPECT_EQ(
      values::read_values(doc, {{"Name", FieldKind::Text, false, {}, w}}),
      (std::vector<std::pair<std::string, values::FieldData>>{{"Name", values::field_data::Text{"Имя"}}}));
}

}  // namespace

namespace {

TEST(XfaValues, DatesGoThroughTheFieldsDataPicture) {
  xfa::Form form;
  form.packets = {
      {"template", xfa::template_packet("<subform name=\"form1\"><field name=\"When\"><bind><picture>"
                                        "date{DD.MM.YYYY}</picture></bind></field></subform>")},
      {"datasets", xfa::datasets_packet("<form1><When>04.03.2025</When></form1>")}};
  Document doc = xfa::open(form);
  // 04.03.2025 is the fourth of March in the data, so it must show as 03/04/2025. Ignoring the
  // bind picture would swap day and month.
  const auto when = widget(doc, "form1[0].When[0]", {}, "mm/dd/yyyy");
  std::vector<values::FieldDatum> fields = {{"When", FieldKind::Text, false, "12/31/2024", when}};
  EXPECT_EQ(values::read_values(doc, fields), (std::vector<std::pair<std::string, values::FieldData>>{
                                                  {"When", values::field_data::Text{"03/04/2025"}}}));
  // The template is passed in here, and its picture turns 12/31/2024 into 31.12.2024 instead of
  // the ISO form used without a picture.
  auto wants = values::wanted(doc, fields, quarn_xfa::script::template_of(doc)->get());
  ASSERT_EQ(wants.size(), 1u);
  EXPECT_EQ(wants[0].value, "31.12.2024");
  // A value that does not parse as a date is written as typed, so the user's input is not lost.
  fields[0].value = "not a date";
  EXPECT_EQ(values::wanted(doc, fields, nullptr)[0].value, "not a date");
}

}  // namespace

namespace {

TEST(XfaWrite, OnlyANameAtAnEvenPlaceWithAnEntryAfterItIsTheDatasets) {
  // The odd case puts the name datasets at place 1, where a stream belongs. The other one puts it
  // at place 2, which is even, but as the last entry with no stream to go with it.
  for (const bool odd : {true, false}) {
    quarn_testkit::PdfBuilder b;
    const auto t = b.add_stream("", xfa::template_packet("<subform name=\"form1\"/>"));
    const auto d = b.add_stream("", xfa::datasets_packet("<form1><Name>a</Name></form1>"));
    b.add_page("");
    const std::string array = odd ? "[(x) (datasets) " + std::to_string(d) + " 0 R]"
                                  : "[(template) " + std::to_string(t) + " 0 R (datasets)]";
    b.add_catalog_entry("/AcroForm << /Fields [] /XFA " + array + " >>");
    Document doc = quarn_testkit::open_document(b);
    EXPECT_FALSE(write::datasets_stream_ref(doc)) << array;
    // Not recognised, the packet is left alone and a new one is made.
    auto result = write::rewrite(doc, set("Name", "x"), std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->changed);
    ASSERT_TRUE(result->written);
    // Comparing object numbers shows that the packet already in the file was not reused or
    // overwritten.
    EXPECT_NE(result->written->num, d);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
