// What kind of XFA a document holds, the record of an earlier layout, and
// turning an XFA form into a static one: what goes, what stays, what is freed
// and what the user is told.

#include <gtest/gtest.h>

#include <string>

#include "quarn_cos/writer.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/render.hpp"
#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/pdf/strip.hpp"
#include "quarn_xfa/script/render.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace strip = quarn_xfa::pdf::strip;
namespace kit = quarn_testkit::xfa;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;
using quarn_testkit::from_objects;
using quarn_testkit::r;

// Returns a copy of the dictionary of object num, generation 0. The object must be a dictionary or
// a stream; anything else has no dictionary to copy.
Dict object_dict(const Document& doc, std::uint32_t num) {
  return *doc.get(ObjRef{num, 0})->dict_or_stream_dict();
}

// The flags are, in order: NeedsRendering is the boolean true in the catalog or the AcroForm,
// Fields is not empty, and a TQXfaLayout entry exists. The name /true and the number 1 don't count
// as true. Without an XFA entry there is no shape at all; the entry only has to be present, so 9
// will do.
TEST(XfaShape, FromCatalogAndAcroForm) {
  using Shape = strip::XfaShape;
  struct Case {
    std::string catalog_extra;
    std::string acroform;  // empty: no AcroForm
    std::optional<Shape> shape;
  };
  const Case cases[] = {
      {"", "", std::nullopt},
      {"", "<< /Fields [] >>", std::nullopt},
      {"", "<< /XFA 9 >>", Shape{false, false, false}},
      {"/NeedsRendering false", "<< /XFA 9 /NeedsRendering true >>", Shape{true, false, false}},
      {"/NeedsRendering true", "<< /XFA 9 >>", Shape{true, false, false}},
      {"/NeedsRendering /true", "<< /XFA 9 /NeedsRendering 1 >>", Shape{false, false, false}},
      {"", "<< /XFA 9 /Fields [] >>", Shape{false, false, false}},
      {"", "<< /XFA 9 /Fields [3 0 R] >>", Shape{false, true, false}},
      {"", "<< /XFA 9 /TQXfaLayout 5 >>", Shape{false, false, true}},
  };
  for (const auto& c : cases) {
    const std::string acro = c.acroform.empty() ? "" : " /AcroForm " + c.acroform;
    Document doc = from_objects({"<< /Type /Catalog " + c.catalog_extra + acro + " >>"});
    EXPECT_EQ(strip::xfa_shape(doc), c.shape) << c.catalog_extra << " " << c.acroform;
  }
  // A layout record that is not a dictionary marks the form laid out but
  // gives no record.
  Document odd = from_objects({"<< /Type /Catalog /AcroForm << /XFA 9 /TQXfaLayout 5 >> >>"});
  EXPECT_FALSE(strip::existing_layout(odd).has_value());

  // A catalog that is no object of its own is not read.
  Document direct = from_objects({"<< /Type /Catalog /AcroForm << /XFA 9 /TQXfaLayout << /Pages 1 >> >> >>"});
  Dict inline_catalog = object_dict(direct, 1);
  // Root is now the dictionary itself and not a reference. It still holds XFA and the layout
  // record, so both lookups come back empty only because of where the catalog sits.
  direct.trailer.set("Root", Object(std::move(inline_catalog)));
  EXPECT_FALSE(strip::xfa_shape(direct).has_value());
  EXPECT_FALSE(strip::existing_layout(direct).has_value());
}

// A count is taken from a whole number, written as 3 or 3.0. A fraction, a negative number, a
// string or a reference gives 0, and large numbers are cut to 100000 pages and 1000000 fields.
TEST(XfaShape, LayoutRecordCounts) {
  struct Case {
    std::string pages;
    std::string fields;
    std::uint32_t page_count;
    std::uint32_t field_count;
  };
  const Case cases[] = {
      {"3", "7", 3, 7},
      {"3.0", "0", 3, 0},
      {"2.5", "-1", 0, 0},
      {"-4", "1000000", 0, 1000000},
      {"2 0 R", "5000000", 0, 1000000},
      {"250000", "(5)", 100000, 0},
  };
  for (const auto& c : cases) {
    // Object 2 is the number 4, which the "2 0 R" case points at: its expected count of 0 shows
    // that the reference is not followed.
    Document doc = from_objects({"<< /Type /Catalog /AcroForm << /XFA 9 /TQXfaLayout << /Pages " + c.pages +
                                     " /Fields " + c.fields + " /Warnings [(one) 1 (two)] >> >> >>",
                                 "4"});
    auto record = strip::existing_layout(doc);
    ASSERT_TRUE(record.has_value()) << c.pages;
    EXPECT_EQ(record->page_count, c.page_count) << c.pages;
    EXPECT_EQ(record->fields, c.field_count) << c.fields;
    EXPECT_EQ(record->warnings, (std::vector<std::string>{"one", "two"}));
  }
}

// unbound is optional: no value means the template could not be read and gives a note of its own,
// 0 says nothing, and 3 is reported as a count. Packets share one sentence, while each kept item
// gets a note to itself. The button sentence gives both counts, even when the image fields are 0.
TEST(XfaStrip, Notes) {
  struct Case {
    strip::Stripped stripped;
    std::vector<std::string> notes;
  };
  const std::string unreadable =
      "The template could not be read, so data the fields didn't show may be gone with the XFA";
  const Case cases[] = {
      {{.unbound = 0}, {}},
      {{}, {unreadable}},
      {{.unbound = 3, .packets = {"template", "datasets"}},
       {"The XFA was taken out of the form: its template, datasets packet(s) are gone from the saved file",
        "3 value(s) the form's XFA data held that no field showed are gone with it"}},
      {{.unbound = 0, .kept = {"a", "b"}, .buttons = 2, .usage_rights_removed = true},
       {"2 button(s) that ran XFA scripts and 0 image field(s) do nothing now", "Kept as laid out: a",
        "Kept as laid out: b", "Adobe Reader extended features were removed (changing the form voids them)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.stripped.notes(), c.notes);
}

// walk counts the values whose path is not in bound and skips blank ones. A path step is a name
// with its index among siblings of the same name, so the second "item" is {"item", 1} although
// "other" stands between them; with that one bound, only the first counts.
TEST(XfaStrip, UnboundData) {
  using quarn_xfa::data::DataNode;
  using quarn_xfa::data::DataPath;
  auto leaf = [](std::string name, std::string value) {
    return DataNode{std::move(name), std::move(value), {}};
  };
  // Deeply nested: a value 66 levels below the root.
  DataNode deep = leaf("v", "x");
  for (int i = 0; i < 65; ++i) deep = DataNode{"n", "", {std::move(deep)}};
  DataNode shallow = leaf("v", "x");
  // 63 parents and the root put this value at level 64, which walk still counts; the one at level
  // 66 is beyond its reach and is passed over without an error.
  for (int i = 0; i < 63; ++i) shallow = DataNode{"n", "", {std::move(shallow)}};

  struct Case {
    std::string label;
    DataNode root;
    strip::unbound_data::Bound bound;
    std::uint64_t count;
  };
  const Case cases[] = {
      {"an unbound value", DataNode{"", "", {DataNode{"form1", "", {leaf("b", "2")}}}}, {}, 1},
      {"a blank value", DataNode{"", "", {DataNode{"form1", "", {leaf("b", " \n\t")}}}}, {}, 0},
      {"a bound value",
       DataNode{"", "", {DataNode{"form1", "", {leaf("b", "2")}}}},
       {DataPath{{"form1", 0}, {"b", 0}}},
       0},
      {"siblings count apart",
       DataNode{"", "", {leaf("item", "1"), leaf("other", "x"), leaf("item", "2")}},
       {DataPath{{"item", 1}}, DataPath{{"other", 0}}},
       1},
      {"too deep", DataNode{"", "", {std::move(deep)}}, {}, 0},
      {"deep but within reach", DataNode{"", "", {std::move(shallow)}}, {}, 1},
  };
  for (const auto& c : cases) {
    std::uint64_t counter = 0;
    DataPath path;
    strip::unbound_data::walk(c.root, path, c.bound, counter, 0);
    EXPECT_EQ(counter, c.count) << c.label;
    // walk uses path as its stack and must take off what it puts on, or the paths of later
    // siblings would come out too long and match nothing in bound.
    EXPECT_TRUE(path.empty()) << c.label;
  }
}

// A test-kit form with the field a layout would have made for "a".
Document kit_form(const std::string& template_text, const std::string& datasets_text) {
  kit::Form form;
  form.packets.push_back({"template", template_text});
  if (!datasets_text.empty()) form.packets.push_back({"datasets", datasets_text});
  Document doc = kit::open(form);
  // Parsed as object 1 of a throwaway document and added to this one under a new number. TQSom is
  // the path of the template field it belongs to, and the one key that strip later counts as
  // removed.
  const auto field =
      doc.add(*from_objects({"<< /T (a[0]) /FT /Tx /TQSom (form1[0].a[0]) >>"}).get(ObjRef{1, 0}));
  const ObjRef root = *doc.root();
  Object catalog = *doc.get(root);
  Dict& cat = *catalog.as_dict_mut();
  auto add_field = [&](Dict& acro) { acro.set("Fields", Object(quarn_cos::object::Array{Object(field)})); };
  // The AcroForm may be an object of its own or sit inside the catalog. In the first case it is
  // updated in place; in the second the change goes into the local copy of the catalog, which has
  // to be stored again or the field would be lost.
  if (auto ref = cat.reference("AcroForm")) {
    EXPECT_TRUE(doc.update_dict(ref->num, ref->generation, add_field).has_value());
  } else {
    add_field(*cat.get_mut("AcroForm")->as_dict_mut());
    doc.set(root.num, root.generation, std::move(catalog));
  }
  return doc;
}

// With a = 1 and b = 2 in the data and a field for a alone, one value is unbound. Broken template
// text gives no count rather than 0, since what was shown can't be known without it.
TEST(XfaStrip, PacketsAndData) {
  const std::string tmpl = kit::template_packet(R"(<subform name="form1"><field name="a"/></subform>)");
  struct Case {
    std::string label;
    std::string template_text;
    std::string data;
    std::optional<std::uint64_t> unbound;
  };
  const Case cases[] = {
      {"a value no field shows", tmpl, kit::datasets_packet("<form1><a>1</a><b>2</b></form1>"), 1},
      {"every value shown", tmpl, kit::datasets_packet("<form1><a>1</a></form1>"), 0},
      {"no data", tmpl, "", 0},
      {"no template", "<template", kit::datasets_packet("<form1><a>1</a></form1>"), std::nullopt},
  };
  for (const auto& c : cases) {
    Document doc = kit_form(c.template_text, c.data);
    // Collected before the strip, because afterwards the XFA array that lists the streams is gone.
    std::vector<ObjRef> packet_streams;
    {
      const Dict catalog = object_dict(doc, doc.root()->num);
      auto held = doc.resolve(*catalog.get("AcroForm"));
      for (const Object& e : *held->as_dict()->get("XFA")->as_array())
        if (auto ref = e.as_ref()) packet_streams.push_back(*ref);
    }
    auto stripped = strip::strip(doc);
    ASSERT_TRUE(stripped.has_value()) << c.label;
    EXPECT_EQ(stripped->unbound, c.unbound) << c.label;
    // preamble and postamble come from the test kit, which puts them around the form's own
    // packets.
    std::vector<std::string> names{"preamble", "template"};
    if (!c.data.empty()) names.push_back("datasets");
    names.push_back("postamble");
    EXPECT_EQ(stripped->packets, names) << c.label;
    // The key is TQSom on the one field; the packets and the XFA entry itself are not part of this
    // number.
    EXPECT_EQ(stripped->keys_removed, 1u);
    // Every packet stream is gone, and the next save rewrites the file.
    EXPECT_EQ(packet_streams.size(), names.size());
    for (const ObjRef& p : packet_streams) EXPECT_TRUE(doc.get(p)->is_null()) << c.label << " " << p.num;
    EXPECT_TRUE(doc.full_save_required());
    EXPECT_FALSE(strip::xfa_shape(doc).has_value());
  }
}

TEST(XfaStrip, FreesOnlyPacketStreamsNothingElseUses) {
  // Packet references that name the catalog, the AcroForm, a page's content
  // and a dictionary stay; only the lone packet stream is freed.
  quarn_testkit::PdfBuilder b;
  const auto catalog = b.reserve();
  const auto pages = b.reserve();
  const auto acro = b.reserve();
  const auto tmpl = b.add_stream("", kit::template_packet(R"(<subform name="form1"/>)"));
  const auto content = b.add_stream("", "0 0 m 1 1 l S");
  const auto page = b.add("<< /Type /Page /Parent " + r(pages) + " /MediaBox [0 0 612 792] /Contents " +
                          r(content) + " >>");
  const auto plain = b.add("<< /Kind /NotAPacket >>");
  b.set(pages, "<< /Type /Pages /Kids [" + r(page) + "] /Count 1 >>");
  // The last three references have no name before them and add nothing to the list of packets. 999
  // 0 R names no object, and the strip must still succeed.
  b.set(acro, "<< /Fields [] /XFA [(template) " + r(tmpl) + " (a) " + r(content) + " (b) " + r(plain) + " " +
                  r(catalog) + " " + r(acro) + " 999 0 R] >>");
  b.set(catalog, "<< /Type /Catalog /Pages " + r(pages) + " /AcroForm " + r(acro) + " >>");
  b.set_root(catalog);
  Document doc = quarn_testkit::open_document(b);
  const ObjRef root{catalog, 0};

  auto stripped = strip::strip(doc);
  ASSERT_TRUE(stripped.has_value());
  EXPECT_EQ(stripped->packets, (std::vector<std::string>{"template", "a", "b"}));
  EXPECT_TRUE(doc.get(ObjRef{tmpl, 0})->is_null());
  // The page still draws from this stream through Contents, so it stays although XFA lists it as a
  // packet; freeing it would leave the page without content.
  EXPECT_TRUE(doc.get(ObjRef{content, 0})->is_stream());
  EXPECT_TRUE(doc.get(root)->is_dict());
  EXPECT_TRUE(doc.get(ObjRef{acro, 0})->is_dict());
  EXPECT_FALSE(object_dict(doc, acro).contains("XFA"));
  // The orphaned plain dictionary is no stream: it stays for the full
  // rewrite to leave out.
  EXPECT_TRUE(doc.get(ObjRef{plain, 0})->is_dict());
}

// Elements named a, one inside the other, depth levels in all. The XML is well formed, so only its
// depth can make it fail to parse.
std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

// With a single stream under XFA the names have to come from its text. An xdp root gives the names
// of its children, without their prefix; another root gives its own name. Text that doesn't parse,
// has a DOCTYPE or nests deeper than 1024 levels falls back to "xdp", and so does an xdp without
// children.
TEST(XfaStrip, PacketNamesOfOneStream) {
  struct Case {
    std::string label;
    std::string text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"an xdp of three packets",
       R"(<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/"><template/><xfa:datasets xmlns:xfa="x"/><localeSet/></xdp:xdp>)",
       {"template", "datasets", "localeSet"}},
      {"a lone packet", "<template xmlns=\"t\"/>", {"template"}},
      {"not XML", "<xdp:xdp <<", {"xdp"}},
      {"an empty xdp", "<xdp/>", {"xdp"}},
      {"a declared type", "<!DOCTYPE x><xdp><template/></xdp>", {"xdp"}},
      {"nested too deeply", nested(1025), {"xdp"}},
      {"nested just deep enough", nested(1024), {"a"}},
  };
  for (const auto& c : cases) {
    quarn_testkit::PdfBuilder b;
    const auto xdp = b.add_flate_stream("", c.text);
    b.add_page("");
    b.add_catalog_entry("/AcroForm << /Fields [] /XFA " + r(xdp) + " >>");
    Document doc = quarn_testkit::open_document(b);
    auto stripped = strip::strip(doc);
    ASSERT_TRUE(stripped.has_value()) << c.label;
    EXPECT_EQ(stripped->packets, c.names) << c.label;
    // The stream is freed even when no packet names could be read from it.
    EXPECT_TRUE(doc.get(ObjRef{xdp, 0})->is_null()) << c.label;
  }
}

TEST(XfaStrip, FieldKeysAndTheirCounts) {
  // A radio group made by a layout, whose second kid points back at the
  // group; a click button and an image field.
  Document doc = from_objects({
      "<< /Type /Catalog /AcroForm 2 0 R /NeedsRendering true /Perms << /UR3 9 0 R /DocMDP 9 0 R >> >>",
      "<< /Fields [3 0 R 6 0 R 7 0 R] /XFA 8 0 R /NeedsRendering true /TQXfaLayout << /Pages 1 /Warnings "
      "[(w)] >> "
      "/TQXfaOverrides << >> /DA (/Helv 0 Tf 0 g) >>",
      "<< /FT /Btn /T (g) /TQSom (form1[0].g) /Kids [4 0 R 5 0 R] >>",
      "<< /Parent 3 0 R /TQSom (form1[0].g.a[0]) /TQOn (1) /TQXfaRound true >>",
      "<< /Parent 3 0 R /TQSom (form1[0].g.b[0]) /TQOn (2) /Kids [3 0 R] >>",
      "<< /FT /Btn /T (go[0]) /TQSom (form1[0].go[0]) /TQXfaClick true >>",
      "<< /FT /Btn /T (pic[0]) /TQSom (form1[0].pic[0]) /TQXfaImage true /TQItems [(1) (0)] >>",
      "[]",
  });
  // The second kid lists the group among its own Kids, so the walk over the fields has to stop at
  // objects it has already seen, or it would go round for good.
  auto stripped = strip::strip(doc);
  ASSERT_TRUE(stripped.has_value());
  // Buttons and image fields are told by TQXfaClick and TQXfaImage. The type alone can't decide,
  // as the radio group and the image field are /Btn too.
  EXPECT_EQ(stripped->buttons, 1u);
  EXPECT_EQ(stripped->images, 1u);
  // TQSom on the group and on its two kids makes 3, TQSom and TQXfaClick on the button 2, and
  // TQSom, TQXfaImage and TQItems on the image field 3. What goes from the AcroForm and the
  // catalog is not counted.
  EXPECT_EQ(stripped->keys_removed, 8u);
  EXPECT_EQ(stripped->kept, (std::vector<std::string>{"w"}));
  EXPECT_TRUE(stripped->usage_rights_removed);

  EXPECT_EQ(compact_text(*doc.get(ObjRef{3, 0})), "<</FT/Btn/T(g)/Kids[4 0 R 5 0 R]>>");
  // TQOn and TQXfaRound stay on a radio button, unlike the TQItems of the image field below.
  EXPECT_EQ(compact_text(*doc.get(ObjRef{4, 0})), "<</Parent 3 0 R/TQOn(1)/TQXfaRound true>>");
  EXPECT_EQ(compact_text(*doc.get(ObjRef{7, 0})), "<</FT/Btn/T(pic[0])>>");
  EXPECT_EQ(compact_text(*doc.get(ObjRef{2, 0})), "<</Fields[3 0 R 6 0 R 7 0 R]/DA(/Helv 0 Tf 0 g)>>");
  EXPECT_EQ(compact_text(*doc.get(ObjRef{1, 0})), "<</Type/Catalog/AcroForm 2 0 R/Perms<</DocMDP 9 0 R>>>>");
  // The packets were an array object: it stays, unreachable.
  EXPECT_TRUE(doc.get(ObjRef{8, 0})->as_array());
}

// Without XFA nothing may be touched, not even the UR3 entry of the second catalog: no object
// counts as modified and no full save is asked for.
TEST(XfaStrip, LeavesADocumentWithoutXfaAlone) {
  for (const std::string& catalog :
       {std::string("<< /Type /Catalog >>"),
        std::string("<< /Type /Catalog /AcroForm << /Fields [] >> /Perms << /UR3 2 0 R >> >>")}) {
    Document doc = from_objects({catalog, "<< >>"});
    auto stripped = strip::strip(doc);
    ASSERT_TRUE(stripped.has_value());
    EXPECT_EQ(*stripped, strip::Stripped{});
    EXPECT_TRUE(doc.modified_objects().empty());
    EXPECT_FALSE(doc.full_save_required());
  }
}

TEST(XfaStrip, ALaidOutTestKitFormBecomesStatic) {
  kit::Form form;
  form.packets.push_back({"template", kit::template_packet(R"(<subform name="form1" layout="tb">
      <draw name="t" w="3in" h="1in"><value><text>static now</text></value></draw></subform>)")});
  form.packets.push_back({"datasets", kit::datasets_packet("<form1><extra>kept nowhere</extra></form1>")});
  form.needs_rendering = true;
  form.usage_rights = true;
  Document doc = kit::open(form);
  // The layout has to run first: it leaves the record that the strip removes, and it has already
  // dropped the usage rights, so the strip finds none.
  ASSERT_TRUE(quarn_xfa::render_into(doc).has_value());

  auto stripped = strip::strip(doc);
  ASSERT_TRUE(stripped.has_value());
  EXPECT_EQ(stripped->packets, (std::vector<std::string>{"preamble", "template", "datasets", "postamble"}));
  // The template has no field for "extra", so its value is the one that goes with the data.
  EXPECT_EQ(stripped->unbound, 1u);
  EXPECT_FALSE(stripped->usage_rights_removed);  // the layout took them already
  EXPECT_FALSE(strip::xfa_shape(doc).has_value());
  EXPECT_FALSE(strip::existing_layout(doc).has_value());

  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes.has_value());
  const std::string text(bytes->begin(), bytes->end());
  EXPECT_EQ(text.find("/XFA"), std::string::npos);
  EXPECT_EQ(text.find("TQXfaLayout"), std::string::npos);
  // qpdf is an outside program; where it is not installed, the test passes without this last
  // check.
  if (quarn_testkit::render::installed("qpdf")) {
    quarn_testkit::render::TempDir dir("xfa_strip");
    quarn_testkit::render::write_file(dir / "static.pdf", *bytes);
    EXPECT_TRUE(quarn_testkit::render::qpdf_check(dir / "static.pdf"));
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
