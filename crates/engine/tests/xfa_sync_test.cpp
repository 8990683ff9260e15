// A laid-out XFA form's two copies of its values kept in step: the data's
// values reaching the AcroForm fields, widgets redrawn, undrawable
// characters worded, data changes followed, and the static conversion's
// count of values that differed from the data.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_create/extract.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_platform/base64.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/parse.hpp"
#include "quarn_xfa/data_import.hpp"
#include "quarn_xfa/xfa.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;

namespace {

namespace txfa = quarn_testkit::xfa;
using quarn_testkit::FormBuilder;
using quarn_testkit::hex_string;

// A field entry linked to the data node form1/<som>.
std::string linked(const std::string& name, const std::string& entries) {
  // Both strings go in as hex, so names with quotes, Cyrillic letters or combining marks need no
  // escaping. For the name F the second string spells form1[0].F[0], the first F inside the first
  // form1. The caller's entries follow unchanged, so they must not repeat /T or /TQSom.
  return "/T " + hex_string(name) + " /TQSom " + hex_string("form1[0]." + name + "[0]") + " " + entries;
}

// A form whose data is `data` under form1, kept in one XDP stream with a
// template that names only form1, so fields find their data by their SOM
// paths alone.
struct XfaForm {
  FormBuilder fb;
  // XML text placed between the form1 tags as it stands, so it must be well formed and already
  // escaped.
  std::string data;

  explicit XfaForm(std::string data) : data(std::move(data)) {}
  void field(const std::string& name, const std::string& entries) { fb.raw(linked(name, entries)); }
  // A radio group whose kids are on in `states`; `value` is the group's /V.
  // `ons` gives the kids' data values (TQOn), in kid order.
  void radio(const std::string& name, const std::vector<std::string>& states, const std::string& value,
             const std::vector<std::string>& ons = {}) {
    // The group and its kids point at each other through /Kids and /Parent, so the group's number
    // is reserved before the kids are built and its dictionary is filled in last.
    const auto parent = fb.pdf.reserve();
    std::string kids;
    for (std::size_t i = 0; i < states.size(); ++i) {
      const std::string& state = states[i];
      // The list may be shorter than the states, or empty; a kid past its end gets no data value,
      // leaving its state name as the way to choose it.
      const std::string on = i < ons.size() ? " /TQOn " + hex_string(ons[i]) : std::string();
      // Both states share object 1 0 R, because these tests tell states apart by their keys and
      // not by their drawing. The kid whose state equals the group's value starts on; with an
      // empty value they all start at /Off.
      const auto kid =
          fb.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 20 20] /Parent " +
                     FormBuilder::ref(parent) + " /AP << /N << /" + state + " 1 0 R /Off 1 0 R >> >>" +
                     (state == value ? " /AS /" + state : std::string(" /AS /Off")) + on + " >>");
      // A kid is listed as a page annotation but not as a form field; the group alone goes into
      // the field list, so reading the form meets one field named after the group.
      fb.annots.push_back(kid);
      kids += FormBuilder::ref(kid) + " ";
    }
    // An empty value leaves /V out altogether, which is how a group with no choice is written
    // here.
    fb.pdf.set(parent, "<< " + linked(name, "/FT /Btn /Ff 32768") + (value.empty() ? "" : " /V /" + value) +
                           " /Kids [" + kids + "] >>");
    fb.fields.push_back(parent);
  }
  // Add the fields and radio groups before calling this. It also adds the XDP stream to the
  // builder, so a second call on one form would add a second stream. The extra entries land in the
  // same dictionary as /DA and /XFA.
  quarn_testkit::Bytes bytes(const std::string& form_entries = {}) {
    txfa::Form form;
    form.packets = {{"template", txfa::template_packet("<subform name=\"form1\"/>")},
                    {"datasets", txfa::datasets_packet("<form1>" + data + "</form1>")}};
    const auto xdp = fb.pdf.add_flate_stream("", txfa::xdp_text(form));
    return fb.bytes("/DA (/Helv 0 Tf 0 g) /XFA " + FormBuilder::ref(xdp) + " " + form_entries);
  }
  quarn_cos::document::Document open(const std::string& form_entries = {}) {
    return quarn_testkit::open_document(bytes(form_entries));
  }
};

// A document that can't be read and a missing field give marker texts instead of an empty list, so
// a test expecting an empty value can't pass by mistake. An empty list thus means the field was
// found and holds nothing.
std::vector<std::string> values_of(const quarn_cos::document::Document& doc, const std::string& name) {
  auto read = quarn_forms::read::enumerate(doc);
  if (!read) return {"(unreadable)"};
  for (const auto& f : read->fields)
    if (f.name == name) return f.values;
  return {"(no field)"};
}

using Values = std::vector<std::string>;

// The result has two layers, the read itself and whether there is a packet; both failures come
// back as "(none)", which the searches in these tests don't match.
std::string datasets_of(const quarn_cos::document::Document& doc) {
  auto text = quarn_xfa::data::import::datasets_packet(doc);
  if (!text || !*text) return "(none)";
  return **text;
}

// Builds a fresh one-field document per row and checks two things: the names returned, which must
// list F just when its value changed, and the value read back afterwards.
TEST(XfaValuesFromDatasets, EachKindTakesTheDataValue) {
  struct Case {
    const char* what;
    std::string entries;  // the field F, linked to form1/F
    std::string data;     // inside form1
    // Values read back after the call; an empty list stands for a field left with no value.
    Values after;
    // False where the field already agrees with the data or has no data node; the returned list
    // must then be empty.
    bool changed;
  };
  // The on state is called Yes while the data says 1 or 0, so the rows show a translation and not
  // a copied string.
  const std::string check = "/FT /Btn /AP << /N << /Yes 1 0 R /Off 1 0 R >> >> ";
  // Pairs of export value and display text. Data reading One matches the second part of the first
  // pair, so the field takes e1. Data with spaces around e2 matches an export value once trimmed,
  // and Three matches neither and is kept as written.
  const std::string combo = "/FT /Ch /Ff 393216 /Opt [[(e1) (One)] [(e2) (Two)]] ";
  // Data for this field holds one choice per line. "b\r\n c " splits into b and c, with the line
  // ending and outer spaces dropped; lines that are all blank mean no selection, which is a change
  // only if something was selected before.
  const std::string multi = "/FT /Ch /Ff 2097152 /Opt [(a) (b) (c)] ";
  const Case cases[] = {
      {"off check box, data on", check + "/AS /Off", "<F>1</F>", {"Yes"}, true},
      {"on check box, data off", check + "/V /Yes /AS /Yes", "<F>0</F>", {}, true},
      {"on check box, data on", check + "/V /Yes /AS /Yes", "<F>1</F>", {"Yes"}, false},
      {"combo, display text", combo + "/V (e2)", "<F>One</F>", {"e1"}, true},
      {"combo, export value", combo + "/V (e2)", "<F> e2 </F>", {"e2"}, false},
      {"combo, no option", combo + "/V (e2)", "<F>Three</F>", {"Three"}, true},
      {"multi-select, blank lines", multi + "/V [(a) (b)]", "<F>\n  \n</F>", {}, true},
      {"multi-select, blank lines, no selection", multi, "<F>\n  \n</F>", {}, false},
      {"multi-select, lines", multi + "/V [(a)]", "<F>b\r\n c </F>", {"b", "c"}, true},
      {"multi-select, same lines", multi + "/V [(a) (b)]", "<F>a\nb</F>", {"a", "b"}, false},
      {"text", "/FT /Tx /V (old)", "<F>new</F>", {"new"}, true},
      {"text, same", "/FT /Tx /V (same)", "<F>same</F>", {"same"}, false},
      {"text, no data node", "/FT /Tx /V (kept)", "<G>x</G>", {"kept"}, false},
  };
  for (const auto& c : cases) {
    XfaForm form(c.data);
    form.field("F", c.entries);
    auto doc = form.open();
    // Changes the document in place and returns the names of the fields it wrote, so the value is
    // read after this call.
    const auto changed = xfa_form::xfa_values_from_datasets(doc);
    EXPECT_EQ(changed, c.changed ? Values{"F"} : Values{}) << c.what;
    EXPECT_EQ(values_of(doc, "F"), c.after) << c.what;
  }
}

// The data may name a kid by its data value or by its state name, and blank data clears the
// choice.
TEST(XfaValuesFromDatasets, RadioGroupsFollowTheChoice) {
  struct Case {
    std::string value;  // the group's choice before
    std::string data;
    Values after;
    bool changed;
    // Defaults let the first four rows leave out the last two members; their kids have no data
    // values, so the data is matched on state names there.
    Values states = {"a", "b"};
    Values ons = {};  // the kids' data values
  };
  // State names differ from the data values here, so a result of 1 or 2 proves the data value was
  // turned into a state. Married matches the second kid's data value and selects state 2.
  const Values numbered = {"1", "2"};
  const Values status = {"Single", "Married"};
  // The last row's data is 2, which is no kid's data value but is a state name, and it is still
  // accepted. The row that starts at 2 with Married already agrees, so nothing is reported as
  // changed.
  const Case cases[] = {
      {"b", "<R>a</R>", {"a"}, true},
      {"b", "<R> </R>", {}, true},
      {"", "<R></R>", {}, false},
      {"b", "<R>b</R>", {"b"}, false},
      // The data names a kid by its data value; the group takes that kid's state.
      {"", "<R> Single </R>", {"1"}, true, numbered, status},
      {"1", "<R>Married</R>", {"2"}, true, numbered, status},
      {"2", "<R>Married</R>", {"2"}, false, numbered, status},
      {"1", "<R>2</R>", {"2"}, true, numbered, status},
  };
  for (const auto& c : cases) {
    XfaForm form(c.data);
    form.radio("R", c.states, c.value, c.ons);
    auto doc = form.open();
    EXPECT_EQ(xfa_form::xfa_values_from_datasets(doc), c.changed ? Values{"R"} : Values{}) << c.data;
    EXPECT_EQ(values_of(doc, "R"), c.after) << c.data;
  }
}

TEST(XfaSyncDatasets, ValuesGoIntoTheDataUnderTheirOwnNamesAndComeBack) {
  XfaForm form("<T>x</T>");
  // The data has a node for T and none for this field, so the sync has to create the node as well
  // as fill it.
  form.field("Имя", "/FT /Tx /V " + hex_string("Анна"));
  auto doc = form.open();
  // Passed to both syncs: empty at first, it is filled with the stream the first one writes, and
  // the second one is handed that reference.
  std::optional<quarn_cos::object::ObjRef> written;
  auto first = xfa_form::xfa_sync_datasets(doc, nullptr, written);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(written);
  EXPECT_NE(datasets_of(doc).find("<Имя>Анна</Имя>"), std::string::npos) << datasets_of(doc);
  // The next write replaces the stream this one made.
  const auto made = *written;
  ASSERT_TRUE(quarn_forms::values::set_value(doc, "Имя", quarn_forms::FieldValue::text("Olga")));
  ASSERT_TRUE(xfa_form::xfa_sync_datasets(doc, nullptr, written));
  // The same object is used again, so repeated syncs don't leave a trail of old streams in the
  // document.
  EXPECT_EQ(written, made);
  EXPECT_NE(datasets_of(doc).find("<Имя>Olga</Имя>"), std::string::npos) << datasets_of(doc);
  // And the data's value comes back into the field.
  ASSERT_TRUE(quarn_forms::values::set_value(doc, "Имя", quarn_forms::FieldValue::text("other")));
  // The last set_value was not followed by a sync, so the data still says Olga and overrides the
  // field's newer text.
  EXPECT_EQ(xfa_form::xfa_values_from_datasets(doc), Values{"Имя"});
  EXPECT_EQ(values_of(doc, "Имя"), Values{"Olga"});
}

TEST(XfaFieldData, RecordsFollowTheFieldKinds) {
  XfaForm form("");
  form.field("T", "/FT /Tx /V (t)");
  form.field("C", "/FT /Btn /AP << /N << /Yes 1 0 R /Off 1 0 R >> >> /V /Yes /AS /Yes");
  // A push button has no value to store, yet it still gets a record, of kind None; that is why
  // four records are expected.
  form.field("B", "/FT /Btn /Ff 65536");
  form.radio("R", {"a", "b"}, "");
  auto doc = form.open();
  const auto records = xfa_form::xfa_field_data(doc);
  // The checks below index the list in the order the fields were added, so a wrong size must stop
  // the test here.
  ASSERT_EQ(records.size(), 4u);
  using Kind = quarn_xfa::data::values::FieldDatum::Kind;
  EXPECT_EQ(records[0].kind, Kind::Text);
  EXPECT_EQ(records[0].value, "t");
  EXPECT_EQ(records[1].kind, Kind::CheckBox);
  EXPECT_TRUE(records[1].checked);
  EXPECT_EQ(records[2].kind, Kind::None);
  EXPECT_EQ(records[3].kind, Kind::Radio);
  // A group with no choice gives no value at all, which is different from an empty string.
  EXPECT_EQ(records[3].value, std::nullopt);
}

TEST(XfaNoteWarnings, NoRepeatsAndAtMostFifty) {
  std::vector<std::string> list;
  // Leaves room for exactly one more entry below the limit of fifty.
  for (int i = 0; i < 49; ++i) list.push_back("w" + std::to_string(i));
  // w3 is already there and takes no room, new1 becomes the fiftieth entry, and new2 and new3 are
  // dropped.
  xfa_form::note_warnings(list, {"w3", "new1", "new2", "new3"});
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list.back(), "new1");
  xfa_form::note_warnings(list, {"w0", "new1"});
  EXPECT_EQ(list.size(), 50u);
  std::vector<std::string> fresh;
  // Repeats within the added list are dropped too, and the order of first appearance is kept.
  xfa_form::note_warnings(fresh, {"a", "a", "b"});
  EXPECT_EQ(fresh, (std::vector<std::string>{"a", "b"}));
}

// The pointer must be set and hold a dictionary or a stream, as neither is checked. Keep the
// pointer in a local while the returned reference is in use.
const quarn_cos::object::Dict& dict_of(const quarn_cos::object::ObjectPtr& held) {
  return *held->dict_or_stream_dict();
}

TEST(XfaRedraw, SignedSignaturesKeepTheirLookAndOthersAreRedrawn) {
  XfaForm form("");
  // Both signature fields start with this one appearance, so comparing object numbers afterwards
  // shows whether a field was given a new one.
  const auto look = form.fb.pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20]", "0 0 1 rg");
  const auto sig = form.fb.pdf.add("<< /Type /Sig /Contents <00> >>");
  form.field("Signed",
             "/FT /Sig /V " + FormBuilder::ref(sig) + " /AP << /N " + FormBuilder::ref(look) + " >>");
  form.field("Unsigned", "/FT /Sig /AP << /N " + FormBuilder::ref(look) + " >>");
  // Starts with no /AP, so finding a normal appearance on it later proves that the redraw made
  // one.
  form.field("T", "/FT /Tx /V (hello)");
  auto doc = form.open();
  ASSERT_TRUE(xfa_form::xfa_redraw(doc));
  auto read = quarn_forms::read::enumerate(doc);
  ASSERT_TRUE(read);
  // Gives the reference of the normal appearance of a field's first widget, or nothing when /AP or
  // /N is missing or /N is not a reference. One widget is enough, since each field here has just
  // one.
  auto normal = [&](const quarn_forms::Field& f) -> std::optional<quarn_cos::object::ObjRef> {
    auto held = doc.get(f.widgets.front().object);
    const auto* ap = dict_of(held).get("AP");
    if (!ap) return std::nullopt;
    auto ap_dict = doc.resolve(*ap);
    const auto* n = dict_of(ap_dict).get("N");
    if (!n || !n->as_ref()) return std::nullopt;
    return *n->as_ref();
  };
  for (const auto& f : read->fields) {
    const auto n = normal(f);
    ASSERT_TRUE(n) << f.name;
    // The field with a signature in /V must still point at the shared look; the unsigned one and
    // the text field must not.
    if (f.name == "Signed") {
      EXPECT_EQ(n->num, look) << f.name;
    } else {
      EXPECT_NE(n->num, look) << f.name;
    }
  }
}

TEST(XfaUndrawn, OneWarningPerFieldWithTheCharacterQuoted) {
  XfaForm form("");
  // Total is drawn in Helvetica, which has no ≤; the others get the mark a
  // font without their characters leaves.
  form.field("Total", "/FT /Tx /V " + hex_string("≤ 3"));
  form.field("Tabbed", "/FT /Tx /V (x)");
  form.field("Say \"hi\"", "/FT /Tx /V (x)");
  form.field("Mark", "/FT /Tx /V (x)");
  // A combining mark in a name would join the quote before it; an apostrophe
  // needs no escape inside double quotes.
  form.field("Cafe\u0301's", "/FT /Tx /V (x)");
  auto doc = form.open();
  ASSERT_TRUE(xfa_form::xfa_redraw(doc));
  auto read = quarn_forms::read::enumerate(doc);
  ASSERT_TRUE(read);
  // These fields hold a plain x, so the characters to report are written by hand into their
  // dictionaries. Total is left out because the redraw itself marks it.
  const std::pair<const char*, const char*> marks[] = {
      {"Tabbed", "\t"}, {"Say \"hi\"", "'"}, {"Mark", "\u0301"}, {"Cafe\u0301's", "\u2264"}};
  for (const auto& [name, mark] : marks) {
    for (const auto& f : read->fields) {
      if (f.name != name) continue;
      auto held = doc.get(f.object);
      // dict_of gives a const view, so the dictionary is copied, changed and stored back under the
      // same object and generation number.
      auto copy = dict_of(held);
      copy.set(std::string(quarn_cos::private_keys::kUndrawn),
               quarn_cos::object::Object(quarn_cos::object::PdfString::text(mark)));
      doc.set(f.object.num, f.object.generation, quarn_cos::object::Object(std::move(copy)));
    }
  }
  // The whole list is compared, so one warning per field and the order of the fields are both
  // checked. A double quote is escaped in a name, and a tab or a combining mark is spelled out. An
  // apostrophe is escaped when it is the reported character but stays plain inside a name, while ≤
  // is printed as itself.
  EXPECT_EQ(
      xfa_form::undrawn_field_warnings(doc),
      (std::vector<std::string>{
          "form field \"Total\" holds \"≤\" (U+2264), which its font can't draw: it shows ? in its place",
          "form field \"Tabbed\" holds \"\\t\" (U+0009), which its font can't draw: it shows ? in its place",
          "form field \"Say \\\"hi\\\"\" holds \"\\'\" (U+0027), which its font can't draw: it shows ? in "
          "its "
          "place",
          "form field \"Mark\" holds \"\\u{301}\" (U+0301), which its font can't draw: it shows ? in its "
          "place",
          "form field \"Cafe\\u{301}'s\" holds \"≤\" (U+2264), which its font can't draw: it shows ? in its "
          "place",
      }));
}

TEST(XfaDataFiles, PictureTypes) {
  using Bytes = std::vector<std::uint8_t>;
  // Builds the letters BM, zeros up to offset 14, then the four bytes 40, 0, 0, 0. The short BM
  // row below gets no type, so the two letters alone are not enough.
  Bytes bmp = {'B', 'M'};
  bmp.resize(14, 0);
  bmp.insert(bmp.end(), {40, 0, 0, 0});
  // TIFF appears in both byte orders, and empty input must give no type instead of being read past
  // its end.
  const std::pair<Bytes, std::optional<std::string>> cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xE0}, "image/jpeg"},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "image/png"},
      {{'G', 'I', 'F', '8', '9', 'a'}, "image/gif"},
      {bmp, "image/bmp"},
      {{'I', 'I', '*', 0}, "image/tiff"},
      {{'M', 'M', 0, '*'}, "image/tiff"},
      {{'B', 'M', 0, 0}, std::nullopt},
      {{'%', 'P', 'D', 'F'}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [bytes, type] : cases)
    EXPECT_EQ(xfa_form::image_content_type(bytes), type) << std::string(bytes.begin(), bytes.end());
}

bool any_starts(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

// Fields T (in the new data), E (in it with an empty value), Gone (not in
// it), C (a check box that is on) and B (a push button).
XfaForm imported_form() {
  XfaForm form("<T>new</T><E></E>");
  form.field("T", "/FT /Tx /V (old)");
  form.field("E", "/FT /Tx /V (was)");
  form.field("Gone", "/FT /Tx /V (stale)");
  form.field("C", "/FT /Btn /AP << /N << /Yes 1 0 R /Off 1 0 R >> >> /V /Yes /AS /Yes");
  form.field("B", "/FT /Btn /Ff 65536");
  return form;
}

TEST(XfaAfterDataChange, AnImportIntoAStaticFormEmptiesWhatTheDataLeavesOut) {
  auto doc = imported_form().open();
  // No template is set on this context, unlike in the live form test below, so the import follows
  // the static path.
  edit::run::EditCtx ctx;
  ASSERT_TRUE(xfa_form::xfa_after_data_change(doc, ctx, xfa_form::DataChange::Import));
  EXPECT_EQ(values_of(doc, "T"), Values{"new"});
  EXPECT_EQ(values_of(doc, "E"), Values{});
  // Has no node in the new data, so its old text is cleared; E also ends empty, but because its
  // node is there with nothing in it.
  EXPECT_EQ(values_of(doc, "Gone"), Values{});
  // The check box is missing from the data as well, and clearing it means turning it off, which
  // reads back as no value.
  EXPECT_EQ(values_of(doc, "C"), Values{});
  EXPECT_EQ(values_of(doc, "B"), Values{});
  // T and E came from the data; the emptied ones are not counted there.
  EXPECT_EQ(ctx.output.console, Values{"2 field value(s) taken from the imported data"});
  EXPECT_TRUE(ctx.output.messages.empty());
}

TEST(XfaAfterDataChange, APictureOnlyTakesTheDataValues) {
  auto doc = imported_form().open();
  edit::run::EditCtx ctx;
  ASSERT_TRUE(xfa_form::xfa_after_data_change(doc, ctx, xfa_form::DataChange::Picture));
  EXPECT_EQ(values_of(doc, "T"), Values{"new"});
  // The same data as in the import test leaves this field alone: after a picture change, fields
  // the data doesn't mention keep their values.
  EXPECT_EQ(values_of(doc, "Gone"), Values{"stale"});
  EXPECT_EQ(values_of(doc, "C"), Values{"Yes"});
}

TEST(XfaAfterDataChange, ALiveFormIsLaidOutAgainRatherThanEmptied) {
  auto doc = imported_form().open();
  edit::run::EditCtx ctx;
  // A template with one field lays out, on the default page.
  auto parsed = quarn_xfa::parse::parse(txfa::template_packet(R"(<subform name="form1"><field name="a"/></subform>)"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  // Having a template in the context is what sends the same import down the other path.
  ctx.xfa_template = std::make_shared<const quarn_xfa::model::Template>(std::move(parsed->form));
  ASSERT_TRUE(xfa_form::xfa_after_data_change(doc, ctx, xfa_form::DataChange::Import));
  EXPECT_TRUE(ctx.output.messages.empty());
  // The record of a layout shows that the form was laid out.
  EXPECT_TRUE(quarn_xfa::pdf::strip::existing_layout(doc));
  // The static path's count of values taken must not appear, so an empty console shows that path
  // was not used.
  EXPECT_TRUE(ctx.output.console.empty());
}

TEST(XfaStrip, CountsTheValuesThatDifferedFromTheData) {
  // T differs as text and C is on against a 0, which makes two. Blank holds typed text against
  // data of spaces alone and is not counted, and Same agrees.
  XfaForm form("<T>theirs</T><C>0</C><Blank>  </Blank><Same>s</Same>");
  form.field("T", "/FT /Tx /V (mine)");
  form.field("C", "/FT /Btn /AP << /N << /Yes 1 0 R /Off 1 0 R >> >> /V /Yes /AS /Yes");
  form.field("Blank", "/FT /Tx /V (typed)");
  form.field("Same", "/FT /Tx /V (s)");
  auto doc = form.open();
  edit::run::EditCtx ctx;
  ASSERT_TRUE(xfa_form::strip_xfa(doc, ctx));
  // Once stripped, the document no longer has the shape of an XFA form.
  EXPECT_FALSE(quarn_xfa::pdf::strip::xfa_shape(doc));
  EXPECT_NE(
      std::find(ctx.removed_xfa.begin(), ctx.removed_xfa.end(),
                "2 field(s) held a value other than the form's XFA data (data QUARN could not read into "
                "them); the data's version is gone"),
      ctx.removed_xfa.end());
  // The fields keep what they showed.
  EXPECT_EQ(values_of(doc, "T"), Values{"mine"});
}

TEST(XfaStrip, NoCountWhenTheFieldsShowTheData) {
  XfaForm form("<T>s</T>");
  form.field("T", "/FT /Tx /V (s)");
  auto doc = form.open();
  edit::run::EditCtx ctx;
  ASSERT_TRUE(xfa_form::strip_xfa(doc, ctx));
  // Checks for a count of one, as the form has a single field; other notes on the removal may
  // still be in the list.
  EXPECT_FALSE(any_starts(ctx.removed_xfa, "1 field(s)"));
}

bool holds_start(const std::vector<std::string>& list, std::string_view prefix) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& w) { return w.starts_with(prefix); });
}

TEST(XfaStrip, ThroughTheSessionItsNotesStayUntilTheLayoutComesBack) {
  XfaForm form("<T>theirs</T>");
  form.field("T", "/FT /Tx /V (mine)");
  // A record of an earlier layout, with one warning of its own.
  auto bytes = form.bytes("/TQXfaLayout << /Pages 1 /Fields 1 /Warnings [(a layout warning)] >>");
  session::Session s;
  // Opening through the session already brings the data's values into the fields, unlike opening
  // the bytes directly as the tests above do.
  auto id = s.open("form.pdf", std::nullopt, shared(std::move(bytes))).value();
  ASSERT_TRUE(s.apply(id, edit::MakeStaticForm{}));
  const auto* doc = s.get(id);
  EXPECT_FALSE(quarn_xfa::pdf::strip::xfa_shape(TestHook::editor(*doc)->doc));
  EXPECT_FALSE(doc->xfa_report().has_value());
  // Opening took the data's value into the field, so none differed.
  EXPECT_EQ(values_of(TestHook::editor(*doc)->doc, "T"), std::vector<std::string>{"theirs"});
  // The session puts "XFA removed: " before the notes, so the count would start like this if there
  // were one.
  EXPECT_FALSE(holds_start(doc->xfa_warnings(), "XFA removed: 1 field(s)"));
  EXPECT_TRUE(holds_start(doc->xfa_warnings(), "XFA removed: "));
  // The earlier layout's own warning is gone too: after the conversion the list holds notes on the
  // removal and nothing else.
  EXPECT_TRUE(std::all_of(doc->xfa_warnings().begin(), doc->xfa_warnings().end(),
                          [](const std::string& w) { return w.starts_with("XFA removed: "); }));
  // Undone, the laid-out form is back and the notes on its removal go.
  ASSERT_TRUE(s.undo(id));
  // Fetched again after the undo, so the checks don't rest on the pointer taken before it.
  doc = s.get(id);
  EXPECT_TRUE(doc->xfa_report().has_value());
  EXPECT_FALSE(holds_start(doc->xfa_warnings(), "XFA removed: "));
}

TEST(XfaPicture, AnImageFieldBoundToTheDataKeepsThePictureThere) {
  XfaForm form("<T>x</T>");
  form.field("T", "/FT /Tx /V (x)");
  // Linked to form1[0].Logo[0], though the data has no such node yet.
  form.field("Logo", "/FT /Btn /Ff 65536");
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, shared(form.bytes())).value();
  // Four by two pixels with three bytes each, 24 bytes of one grey.
  std::vector<std::uint8_t> rgb(4 * 2 * 3, 200);
  auto picture = quarn_create::extract::png(4, 2, rgb, std::nullopt).value();
  auto r = s.apply(id, edit::SetButtonImage{"Logo", shared(picture)});
  ASSERT_TRUE(r) << r.error().message();
  const auto data = datasets_of(TestHook::editor(*s.get(id))->doc);
  EXPECT_NE(data.find("contentType=\"image/png\""), std::string::npos) << data;
  // The data must hold the base64 of the very bytes given to the edit, so the PNG is kept as it
  // was and not encoded again.
  EXPECT_NE(data.find(quarn_platform::base64::encode(picture)), std::string::npos) << data;
  // The picture is one undo step with the data.
  ASSERT_TRUE(s.undo(id));
  // One undo must take the picture out of the data as well as off the button; a second step would
  // leave image/png behind here.
  EXPECT_EQ(datasets_of(TestHook::editor(*s.get(id))->doc).find("image/png"), std::string::npos);
}

// A picture the form's data cannot take is a write failure of the edit, with
// the data's own reason, and nothing changes.
TEST(XfaPicture, APictureTheDataCannotTakeIsAWriteFailure) {
  XfaForm form("<T>x</T>");
  form.field("T", "/FT /Tx /V (x)");
  form.field("Logo", "/FT /Btn /Ff 65536");
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, shared(form.bytes())).value();
  std::vector<std::uint8_t> rgb(4 * 2 * 3, 200);
  auto picture = quarn_create::extract::png(4, 2, rgb, std::nullopt).value();
  // Past the data's 8 MB for a picture, in bytes after the image's end.
  picture.resize(picture.size() + (std::size_t{9} << 20), 0);
  // Taken before the edit so that the refused one can be shown to leave the document's bytes as
  // they were.
  const auto before = s.get(id)->current_bytes();
  auto r = s.apply(id, edit::SetButtonImage{"Logo", shared(picture)});
  // Must stop the test if the edit went through, because the lines below read the error.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), error::EditError::Kind::WriteFailed);
  // The text joins the general wording for a failed write with the data's own reason. The padding
  // alone is 9 MB, so the limit of 8 MB is passed whatever size the small PNG has.
  EXPECT_EQ(r.error().message(), "the edited document could not be written: the picture is larger than 8 MB");
  // Both sides are dereferenced, so the contents are compared and not the pointers.
  EXPECT_EQ(*s.get(id)->current_bytes(), *before);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
