// Writing a laid-out form into its document: the page tree, the AcroForm
// with its fonts and layout record, what carries over from an earlier
// layout, and the usage rights.

#include <gtest/gtest.h>

#include <string>

#include "quarn_cos/writer.hpp"
#include "quarn_platform/sha256.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/render.hpp"
#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/pdf/common.hpp"
#include "quarn_xfa/pdf/write.hpp"
#include "quarn_xfa/script/bridge.hpp"
#include "quarn_xfa/script/render.hpp"
#include "quarn_xfa/xfa.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace items = quarn_xfa::layout::items;
namespace kit = quarn_testkit::xfa;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;
using quarn_testkit::r;
using quarn_xfa::pdf::write_form;

items::Form pages_of(std::vector<std::pair<double, double>> sizes) {
  items::Form form;
  for (auto [w, h] : sizes) {
    items::Page page;
    page.width = w;
    page.height = h;
    form.pages.push_back(std::move(page));
  }
  return form;
}

items::Item widget_item(items::Widget w) {
  return items::Item{std::make_unique<items::Widget>(std::move(w))};
}

Dict catalog_of(const Document& doc) {
  return *doc.get(*doc.root())->as_dict();
}

Dict acroform_of(const Document& doc) {
  const Dict cat = catalog_of(doc);
  auto held = doc.resolve(*cat.get("AcroForm"));
  return *held->dict_or_stream_dict();
}

Dict pages_node(const Document& doc) {
  return *doc.get(*catalog_of(doc).reference("Pages"))->as_dict();
}

Dict first_page(const Document& doc) {
  const Dict node = pages_node(doc);
  return *doc.get(*node.get("Kids")->as_array()->at(0).as_ref())->as_dict();
}

std::vector<std::string> keys_of(const Dict& fonts) {
  std::vector<std::string> names;
  for (const auto& [key, value] : fonts) names.push_back(key);
  return names;
}

TEST(XfaFormWrite, CatalogRefusals) {
  struct Case {
    std::string root;  // the trailer's Root as object text; empty: a direct dictionary
    std::string message;
  };
  const Case cases[] = {
      {"", "the document has no catalog"},
      {"42", "the catalog is not a dictionary"},
  };
  for (const auto& c : cases) {
    Document doc = quarn_testkit::from_objects({"<< /Type /Catalog >>", c.root.empty() ? "1" : c.root});
    if (c.root.empty())
      doc.trailer.set("Root", Object(Dict{}));
    else
      doc.trailer.set("Root", Object(ObjRef{2, 0}));
    auto written = write_form(doc, pages_of({{612, 792}}));
    ASSERT_FALSE(written.has_value()) << c.message;
    EXPECT_EQ(written.error().message(), c.message);
    EXPECT_TRUE(doc.modified_objects().empty()) << c.message;
  }
}

TEST(XfaFormWrite, ReplacesThePageTreeAndMakesTheForm) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 5; ++i) b.add_page("0 0 m 10 10 l S");
  auto original = quarn_testkit::open_document(b);
  // Give the root Pages node attributes its kids would inherit.
  const ObjRef tree = *catalog_of(original).reference("Pages");
  ASSERT_TRUE(original
                  .update_dict(tree.num, tree.generation,
                               [](Dict& d) {
                                 d.set("Rotate", Object(90));
                                 d.set("MediaBox", Object(quarn_cos::object::Array{0, 0, 100, 100}));
                                 d.set("CropBox", Object(quarn_cos::object::Array{0, 0, 50, 50}));
                                 d.set("Parent", Object(ObjRef{1, 0}));
                               })
                  .has_value());

  Document doc = original.clone();
  auto form = pages_of({{612, 792}, {300, 400}});
  {
    quarn_xfa::text::Span s;
    s.text = "Hello \u6F22";
    s.size = 10;
    s.x = 72;
    s.y = 100;
    form.pages[0].items.push_back(items::Item{s});
  }
  auto written = write_form(doc, form);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(written->pages, 2u);
  EXPECT_EQ(written->fields, 0u);
  EXPECT_FALSE(written->usage_rights_removed);
  ASSERT_EQ(written->warnings.size(), 1u);
  EXPECT_EQ(quarn_xfa::pdf::strip::existing_layout(doc)->warnings, written->warnings);

  const Dict node = pages_node(doc);
  EXPECT_EQ(*catalog_of(doc).reference("Pages"), tree);
  ASSERT_NE(node.get("Kids"), nullptr);
  const auto& kids = *node.get("Kids")->as_array();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(node.integer("Count"), 2);
  for (std::string_view gone : {"Parent", "Rotate", "CropBox", "MediaBox"})
    EXPECT_FALSE(node.contains(gone)) << gone;
  for (const Object& kid : kids) EXPECT_EQ(doc.get(*kid.as_ref())->as_dict()->reference("Parent"), tree);

  // With no AcroForm before, the catalog gains a direct one.
  const Dict cat = catalog_of(doc);
  ASSERT_TRUE(cat.get("AcroForm") && cat.get("AcroForm")->is_dict());
  const Dict acro = acroform_of(doc);
  EXPECT_EQ(compact_text(*acro.get("Fields")), "[]");
  EXPECT_EQ(compact_text(*acro.get("DA")), "(/Helv 0 Tf 0 g)");
  const Dict record = *acro.get("TQXfaLayout")->as_dict();
  EXPECT_EQ(keys_of(record), (std::vector<std::string>{"Pages", "Fields", "Warnings"}));
  EXPECT_EQ(record.integer("Pages"), 2);
  const Dict dr = *acro.get("DR")->as_dict();
  const Dict fonts = *dr.get("Font")->as_dict();
  EXPECT_EQ(keys_of(fonts), (std::vector<std::string>{"Helv", "HeBo", "HeOb", "HeBO", "Cour", "CoBo", "CoOb",
                                                      "CoBO", "TiRo", "TiBo", "TiIt", "TiBI", "ZaDb"}));
  for (const auto& [name, value] : fonts) ASSERT_TRUE(value.is_ref()) << name;
  EXPECT_EQ(compact_text(*doc.get(*fonts.reference("ZaDb"))),
            "<</Type/Font/Subtype/Type1/BaseFont/ZapfDingbats>>");
  EXPECT_EQ(compact_text(*doc.get(*fonts.reference("TiBI"))),
            "<</Type/Font/Subtype/Type1/BaseFont/Times-BoldItalic/Encoding/WinAnsiEncoding>>");

  // What the writer leaves is a sound file of the new pages.
  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes.has_value());
  auto reopened =
      Document::open(std::make_shared<const quarn_cos::Contents>(bytes->begin(), bytes->end()));
  ASSERT_TRUE(reopened.has_value());
  if (quarn_testkit::render::installed("qpdf")) {
    quarn_testkit::render::TempDir dir("xfa_write");
    quarn_testkit::render::write_file(dir / "out.pdf", *bytes);
    EXPECT_TRUE(quarn_testkit::render::qpdf_check(dir / "out.pdf"));
  }
}

TEST(XfaFormWrite, KeepsWhatTheAcroFormHas) {
  // No Pages in the catalog; the AcroForm held by reference with its own
  // appearance string and a Helv of its own.
  Document doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /AcroForm 2 0 R >>",
      "<< /Fields [4 0 R] /DA (/Cour 10 Tf 0 g) /DR << /Font << /Helv 3 0 R /Mine << /Type /Font >> >> >> "
      "/XFA 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
      "<< /T (own) /FT /Tx >>",
      "[(template) 6 0 R]",
  });
  auto written = write_form(doc, pages_of({{612, 792}}));
  ASSERT_TRUE(written.has_value()) << written.error().message();
  const Dict cat = catalog_of(doc);
  EXPECT_EQ(cat.reference("AcroForm"), (ObjRef{2, 0}));
  const auto pages = cat.reference("Pages");
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(compact_text(*doc.get(*pages)).substr(0, 17), "<</Type/Pages/Kid");
  EXPECT_EQ(pages_node(doc).integer("Count"), 1);

  const Dict acro = acroform_of(doc);
  EXPECT_EQ(compact_text(*acro.get("DA")), "(/Cour 10 Tf 0 g)");
  EXPECT_EQ(compact_text(*acro.get("Fields")), "[4 0 R]");
  EXPECT_EQ(compact_text(*acro.get("XFA")), "5 0 R");
  const Dict fonts = *acro.get("DR")->as_dict()->get("Font")->as_dict();
  EXPECT_EQ(fonts.reference("Helv"), (ObjRef{3, 0}));
  EXPECT_EQ(fonts.size(), 14u);              // Helv, Mine, eleven faces and ZaDb
  ASSERT_TRUE(fonts.get("Mine")->is_ref());  // direct fonts move into objects of their own
  EXPECT_FALSE(acro.contains("NeedAppearances"));
}

TEST(XfaFormWrite, ReusesPicturesOfAnEarlierLayout) {
  const std::string bytes = "not really a picture, but its digest is what counts";
  const auto digest = quarn_platform::sha256::digest(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  std::string upper = quarn_xfa::pdf::common::hex32(digest);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    std::string digest;
    std::string subtype;
    bool reused;
  };
  const Case cases[] = {
      {upper, "Image", true},
      {upper.substr(0, 63), "Image", false},
      {upper.substr(0, 63) + "g", "Image", false},
      {upper, "Form", false},
  };
  for (const auto& c : cases) {
    quarn_testkit::PdfBuilder b;
    const auto image = b.add_stream(
        "/Type /XObject /Subtype /" + c.subtype +
            " /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /TQXfaSHA256 (" + c.digest + ")",
        "x");
    b.add_page("", 612, 792, "/Resources << /XObject << /Im1 " + r(image) + " >> >>");
    auto doc = quarn_testkit::open_document(b);

    auto form = pages_of({{612, 792}});
    items::Image item;
    item.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    item.width = item.height = 10;
    form.pages[0].items.push_back(items::Item{item});
    ASSERT_TRUE(write_form(doc, form).has_value());

    // Bytes that are no picture are left out unless an earlier one matches.
    const Dict page = first_page(doc);
    const Dict resources = *page.get("Resources")->as_dict();
    const Object* xobjects = resources.get("XObject");
    ASSERT_EQ(xobjects != nullptr, c.reused) << c.digest;
    if (xobjects) {
      EXPECT_EQ(compact_text(*xobjects).find(r(image)) != std::string::npos, c.reused);
    }
  }
}

TEST(XfaFormWrite, LaysOutAndWritesATestKitForm) {
  kit::Form form;
  form.packets.push_back({"template", kit::template_packet(R"(<subform name="form1" layout="tb">
      <pageSet><pageArea name="p"><contentArea x="0.25in" y="0.25in" w="8in" h="3in"/>
      <medium short="8.5in" long="11in"/></pageArea></pageSet>
      <subform name="row" layout="tb"><occur min="1" max="-1"/>
        <draw name="t" w="3in" h="1in"><value><text>a line of the form</text></value></draw>
      </subform>
    </subform>)")});
  form.packets.push_back(
      {"datasets", kit::datasets_packet("<form1><row/><row/><row/><row/><row/><row/></form1>")});
  form.needs_rendering = true;
  form.usage_rights = true;
  auto doc = kit::open(form);
  auto rendered = quarn_xfa::render_into(doc);
  ASSERT_TRUE(rendered.has_value()) << rendered.error().message();
  EXPECT_EQ(rendered->page_count, 2u);
  EXPECT_NE(std::find(rendered->warnings.begin(), rendered->warnings.end(),
                      std::string(quarn_xfa::script::kUsageRightsRemoved)),
            rendered->warnings.end());
  EXPECT_FALSE(catalog_of(doc).contains("Perms"));

  const auto shape = quarn_xfa::pdf::strip::xfa_shape(doc);
  ASSERT_TRUE(shape.has_value());
  EXPECT_TRUE(shape->laid_out);
  const auto record = quarn_xfa::pdf::strip::existing_layout(doc);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->page_count, 2u);
  EXPECT_TRUE(record->warnings.empty());  // the writer's own notes; the layout had none
  EXPECT_FALSE(quarn_xfa::is_dynamic(doc));

  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes.has_value());
  if (quarn_testkit::render::installed("qpdf") && quarn_testkit::render::installed("pdfinfo")) {
    quarn_testkit::render::TempDir dir("xfa_write");
    quarn_testkit::render::write_file(dir / "form.pdf", *bytes);
    EXPECT_TRUE(quarn_testkit::render::qpdf_check(dir / "form.pdf"));
    const std::string info = dir.path().string() + "/info.txt";
    ASSERT_EQ(std::system(("pdfinfo '" + (dir / "form.pdf").string() + "' > '" + info + "' 2>&1").c_str()),
              0);
    EXPECT_NE(quarn_testkit::render::read_text(info).find("Pages:           2"), std::string::npos);
  }
}

// The annotations of every page of the page tree that are signature fields.
std::vector<ObjRef> signature_widgets(const Document& doc) {
  std::vector<ObjRef> out;
  const Dict node = pages_node(doc);
  for (const Object& kid : *node.get("Kids")->as_array()) {
    const Dict page = *doc.get(*kid.as_ref())->as_dict();
    const Object* annots = page.get("Annots");
    if (!annots) continue;
    for (const Object& a : *annots->as_array()) {
      auto held = doc.get(*a.as_ref());
      if (held->as_dict()->name("FT") == std::optional<std::string_view>("Sig")) out.push_back(*a.as_ref());
    }
  }
  return out;
}

TEST(XfaFormWrite, FieldsAndASignedSignatureAcrossARelayout) {
  const std::string body = R"(<subform name="form1">
      <field name="name" x="1in" y="1in" w="3in" h="0.3in"><ui><textEdit/></ui></field>
      <field name="sig" x="1in" y="2in" w="3in" h="0.5in"><ui><signature/></ui></field>
    </subform>)";
  kit::Form form;
  form.packets.push_back({"template", kit::template_packet(body)});
  form.packets.push_back({"datasets", kit::datasets_packet("<form1><name>Ann</name></form1>")});
  form.needs_rendering = true;
  Document doc = kit::open(form);
  auto rendered = quarn_xfa::render_into(doc);
  ASSERT_TRUE(rendered.has_value()) << rendered.error().message();
  EXPECT_EQ(rendered->page_count, 1u);
  EXPECT_EQ(rendered->fields, 2u);
  const auto by_som = quarn_xfa::script::fields_by_som(doc);
  EXPECT_TRUE(by_som.contains("form1[0].name[0]"));
  EXPECT_TRUE(by_som.contains("form1[0].sig[0]"));
  EXPECT_EQ(quarn_xfa::pdf::strip::existing_layout(doc)->fields, 2u);

  // Sign it, then lay the form out again.
  auto signatures = signature_widgets(doc);
  ASSERT_EQ(signatures.size(), 1u);
  Dict value;
  value.set("Type", Object::name("Sig"));
  value.set("Contents", Object::string("\x01\x02", true));
  const ObjRef signed_value = doc.add(Object(std::move(value)));
  const ObjRef look = quarn_xfa::pdf::common::empty_form(doc, 10, 10);
  ASSERT_TRUE(doc.update_dict(signatures[0].num, signatures[0].generation,
                              [&](Dict& d) {
                                d.set("V", Object(signed_value));
                                Dict ap;
                                ap.set("N", Object(look));
                                d.set("AP", Object(std::move(ap)));
                              })
                  .has_value());
  auto field_count = [&] {
    const Dict acro = acroform_of(doc);
    return acro.get("Fields")->as_array()->size();
  };
  const std::size_t top_level = field_count();

  auto parsed = quarn_xfa::script::template_of(doc);
  ASSERT_TRUE(parsed.has_value());
  auto again = quarn_xfa::script::rerender(doc, **parsed);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  signatures = signature_widgets(doc);
  ASSERT_EQ(signatures.size(), 1u);
  const Dict widget = *doc.get(signatures[0])->as_dict();
  EXPECT_EQ(widget.reference("V"), signed_value);
  EXPECT_EQ(compact_text(*widget.get("AP")), "<</N " + r(look) + ">>");
  // The earlier layout's fields made way for the new ones.
  EXPECT_EQ(field_count(), top_level);

  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes.has_value());
  if (quarn_testkit::render::installed("qpdf")) {
    quarn_testkit::render::TempDir dir("xfa_write");
    quarn_testkit::render::write_file(dir / "signed.pdf", *bytes);
    EXPECT_TRUE(quarn_testkit::render::qpdf_check(dir / "signed.pdf"));
  }
}

// A signed signature field of the document's own, a widget of an earlier
// layout, and what a new signature widget of the same path takes over.
TEST(XfaFormWrite, SignedSignaturesCarryOver) {
  struct Case {
    std::string label;
    std::vector<std::string> fields;  // objects 3 on; object 2 is the signature value
    std::string som;                  // of the new widget
    bool carried;
  };
  const std::string sig_value = "<< /Type /Sig /Contents <00> >>";
  const Case cases[] = {
      {"own signed field",
       {"<< /T (form1) /Kids [4 0 R] >>", "<< /T (sig) /FT /Sig /V 2 0 R /AP << /N 5 0 R >> >>",
        "<< /Subtype /Form /BBox [0 0 1 1] >>"},
       "form1.sig",
       true},
      {"own unsigned field",
       {"<< /T (form1) /Kids [4 0 R] >>", "<< /T (sig) /FT /Sig >>"},
       "form1.sig",
       false},
      {"signed widget of a layout",
       {"<< /T (sig[0]) /FT /Sig /TQSom (form1[0].sig[0]) /V 2 0 R >>"},
       "form1[0].sig[0]",
       true},
      {"layout widget, not a signature",
       {"<< /T (sig[0]) /FT /Tx /TQSom (form1[0].sig[0]) /V 2 0 R >>"},
       "form1[0].sig[0]",
       false},
      // Kids of a layout's widget are its own and never looked into.
      {"below a layout widget",
       {"<< /T (x) /TQSom (form1[0].x[0]) /Kids [4 0 R] >>", "<< /T (sig) /FT /Sig /V 2 0 R >>"},
       "x.sig",
       false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> bodies{"<< /Type /Catalog /AcroForm << /Fields [3 0 R] >> >>", sig_value};
    bodies.insert(bodies.end(), c.fields.begin(), c.fields.end());
    Document doc = quarn_testkit::from_objects(bodies);
    auto form = pages_of({{612, 792}});
    items::Widget w;
    w.kind.value = items::WidgetKind::SignatureField{};
    w.name = "sig";
    w.som = c.som;
    w.width = 100;
    w.height = 20;
    form.pages[0].items.push_back(widget_item(std::move(w)));
    auto written = write_form(doc, form);
    ASSERT_TRUE(written.has_value()) << c.label << ": " << written.error().message();

    // The new widget: the field of the page's one annotation.
    const Dict page = first_page(doc);
    ASSERT_NE(page.get("Annots"), nullptr) << c.label;
    const Dict widget = *doc.get(*page.get("Annots")->as_array()->at(0).as_ref())->as_dict();
    EXPECT_EQ(widget.reference("V") == std::optional<ObjRef>(ObjRef{2, 0}), c.carried) << c.label;
  }
}

// The field walk's bounds: 32 levels below Fields, and 20000 fields taken
// from the end of the list.
TEST(XfaFormWrite, FieldWalkLimits) {
  struct Case {
    std::string label;
    std::size_t depth;     // of the signed field; 0 for a wide list
    std::size_t position;  // in a wide list of 30000
    bool carried;
  };
  const Case cases[] = {
      {"at depth 32", 32, 0, true},
      {"at depth 33", 33, 0, false},
      {"last of 30000", 0, 29999, true},
      {"first of 30000", 0, 0, false},
  };
  for (const auto& c : cases) {
    quarn_testkit::PdfBuilder b;
    const auto value = b.add("<< /Type /Sig >>");
    const std::string signed_field = "<< /T (s) /FT /Sig /V " + r(value) + " >>";
    std::string som = "s";
    std::string fields;
    if (c.depth > 0) {
      std::uint32_t below = b.add(signed_field);
      for (std::size_t d = 0; d < c.depth; ++d) {
        below = b.add("<< /T (n) /Kids [" + r(below) + "] >>");
        som = "n." + som;
      }
      fields = r(below);
    } else {
      for (std::size_t i = 0; i < 30000; ++i) fields += i == c.position ? signed_field : "<< /T (p) >>";
    }
    b.add_page("");
    b.add_catalog_entry("/AcroForm << /Fields [" + fields + "] >>");
    Document doc = quarn_testkit::open_document(b);
    auto form = pages_of({{612, 792}});
    items::Widget w;
    w.kind.value = items::WidgetKind::SignatureField{};
    w.name = "s";
    w.som = som;
    w.width = w.height = 20;
    form.pages[0].items.push_back(widget_item(std::move(w)));
    ASSERT_TRUE(write_form(doc, form).has_value()) << c.label;
    const Dict page = first_page(doc);
    ASSERT_NE(page.get("Annots"), nullptr) << c.label;
    const Dict widget = *doc.get(*page.get("Annots")->as_array()->at(0).as_ref())->as_dict();
    EXPECT_EQ(widget.reference("V") == std::optional<ObjRef>(ObjRef{value, 0}), c.carried) << c.label;
  }
}

TEST(XfaFormWrite, RadioGroupsGetTheirKidsAndState) {
  auto form = pages_of({{612, 792}});
  for (std::string on : {"1", "2"}) {
    items::Widget w;
    w.kind.value = items::WidgetKind::RadioButton{"choice", on, false};
    w.name = "b" + on;
    w.som = "form1[0].choice[0].b" + on + "[0]";
    w.value = std::string("2");
    w.x = on == "1" ? 10 : 40;
    w.width = w.height = 12;
    form.pages[0].items.push_back(widget_item(std::move(w)));
  }
  Document doc = quarn_testkit::from_objects({"<< /Type /Catalog >>"});
  auto written = write_form(doc, form);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  const Dict acro = acroform_of(doc);
  const auto& fields = *acro.get("Fields")->as_array();
  ASSERT_EQ(fields.size(), 1u);
  const Dict group = *doc.get(*fields[0].as_ref())->as_dict();
  ASSERT_NE(group.get("Kids"), nullptr);
  EXPECT_EQ(group.get("Kids")->as_array()->size(), 2u);
  EXPECT_EQ(group.name("V"), std::optional<std::string_view>("2"));
  EXPECT_EQ(written->fields, 1u);  // the group's parent; its buttons are kids
  EXPECT_EQ(group.get("T")->as_string()->to_text(), "choice");
}

TEST(XfaFormWrite, FieldsKeepTheirOwnNames) {
  // A widget's name is reserved before the pages are written; the field
  // written for it takes that very name, and only a clash with a field of
  // the document's own gives it another.
  auto form = pages_of({{612, 792}});
  for (std::string name : {"total", "owner"}) {
    items::Widget w;
    w.kind.value = items::WidgetKind::TextField{};
    w.name = name;
    w.som = "form1[0]." + name + "[0]";
    w.width = 100;
    w.height = 20;
    form.pages[0].items.push_back(widget_item(std::move(w)));
  }
  Document doc = quarn_testkit::from_objects(
      {"<< /Type /Catalog /AcroForm << /Fields [2 0 R] >> >>", "<< /FT /Tx /T (owner) >>"});
  auto written = write_form(doc, form);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  std::vector<std::string> names;
  const Dict acro = acroform_of(doc);
  for (const Object& f : *acro.get("Fields")->as_array())
    names.push_back(doc.get(*f.as_ref())->as_dict()->get("T")->as_string()->to_text());
  EXPECT_EQ(names, (std::vector<std::string>{"owner", "total", "owner_1"}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
