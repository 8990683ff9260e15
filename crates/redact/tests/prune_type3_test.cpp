#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/prune.hpp"
#include "quarn_redact/type3.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::open_document;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;
namespace prune = quarn_redact::interp::prune;
namespace type3 = quarn_redact::type3;

std::uint32_t form(PdfBuilder& b, std::string content, std::string resources = "") {
  return b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]" +
                          (resources.empty() ? std::string() : " /Resources " + resources),
                      std::move(content));
}

std::uint32_t image(PdfBuilder& b) {
  return b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
      std::string(1, '\0'));
}

// A Type 3 font whose codes 97, 98, ... name the given glyphs, each drawn by
// its own procedure.
std::uint32_t type3_font(PdfBuilder& b, const std::vector<std::pair<std::string, std::string>>& glyphs,
                         std::string resources = "") {
  std::string names, procs;
  for (const auto& [name, content] : glyphs) {
    names += " /" + name;
    procs += " /" + name + " " + r(b.add_stream("", content));
  }
  return b.add(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 97 "
      "/LastChar 99 /Widths [1 1 1] /Encoding << /Differences [97" +
      names + "] >> /CharProcs <<" + procs + " >>" +
      (resources.empty() ? std::string() : " /Resources " + resources) + " >>");
}

// A catalog and one page tree holding pages given by their extra entries.
Document with_pages(PdfBuilder& b, const std::vector<std::string>& pages) {
  const auto catalog = b.reserve();
  const auto tree = b.reserve();
  std::string kids;
  for (const auto& entries : pages)
    kids +=
        " " + r(b.add("<< /Type /Page /Parent " + r(tree) + " /MediaBox [0 0 100 100] " + entries + " >>"));
  b.set(catalog, "<< /Type /Catalog /Pages " + r(tree) + " >>");
  b.set(tree, "<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(pages.size()) + " >>");
  b.set_root(catalog);
  return open_document(b);
}

std::string contents(PdfBuilder& b, std::string content) {
  return "/Contents " + r(b.add_stream("", std::move(content)));
}

Dict dict_at(const Document& doc, std::uint32_t num) {
  auto held = doc.get(num, 0);
  const Dict* d = held->dict_or_stream_dict();
  return d ? *d : Dict{};
}

Dict sub(const Document& doc, const Dict& dict, std::string_view key) {
  return prune::category(doc, dict, key);
}

std::vector<std::string> keys(const Dict& dict) {
  std::vector<std::string> out;
  for (const auto& [key, value] : dict) out.push_back(key);
  return out;
}

using Names = std::vector<std::string>;

// Only names that no content reading these resources draws any more go.
TEST(Prune, XObjectNameGoesOnlyWhenNothingDrawsIt) {
  struct Case {
    const char* name;
    const char* content;
    Names kept;
  } cases[] = {
      {"drawn directly", "/A Do", {"A", "Inh"}},
      {"drawn only through a form without resources", "/Inh Do", {"B", "Inh"}},
      {"drawn only by a Type 3 glyph without resources", "BT /T3 1 Tf (a) Tj ET", {"G", "Inh"}},
      {"no longer drawn", "0 0 1 1 re f", {"Inh"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    const auto a = image(b), bee = image(b), g = image(b), inh = form(b, "/B Do");
    const auto t3 = type3_font(b, {{"a", "/G Do"}});
    Document doc = with_pages(b, {});
    Dict resources, xobjects, fonts;
    for (auto [name, num] : {std::pair{"A", a}, {"B", bee}, {"G", g}, {"Inh", inh}})
      xobjects.set(name, Object(ObjRef{num, 0}));
    fonts.set("T3", Object(ObjRef{t3, 0}));
    resources.set("XObject", Object(xobjects));
    resources.set("Font", Object(fonts));
    prune::prune(doc, resources, xobjects, {"A", "B", "G"}, {c.content});
    EXPECT_EQ(keys(xobjects), c.kept);
  }
}

// A property list whose marked content was cut is retired; one still opened
// by BDC stays; an emptied Properties category leaves the resources.
TEST(Prune, UnusedPropertyListIsRetired) {
  struct Case {
    const char* content;
    Names kept;
    std::size_t retired;
  } cases[] = {
      {"/OC /P1 BDC 0 0 1 1 re f EMC", {"P1"}, 1},
      {"/OC << /Type /OCG >> BDC EMC", {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    PdfBuilder b;
    const auto p1 = b.add("<< /Type /OCG /Name (one) >>"), p2 = b.add("<< /Type /OCG /Name (two) >>");
    Document doc = with_pages(b, {});
    Dict props;
    props.set("P1", Object(ObjRef{p1, 0}));
    props.set("P2", Object(ObjRef{p2, 0}));
    Dict resources;
    resources.set("Properties", Object(props));
    auto retired = prune::prune_properties(doc, resources, {c.content});
    ASSERT_TRUE(retired) << retired.error().message();
    EXPECT_EQ(retired->size(), c.retired);
    EXPECT_EQ(std::find(retired->begin(), retired->end(), Object(ObjRef{p2, 0})) != retired->end(), true);
    EXPECT_EQ(keys(sub(doc, resources, "Properties")), c.kept);
    EXPECT_EQ(resources.contains("Properties"), !c.kept.empty());
  }
}

// A doomed image named by another page's form stays there exactly while that
// form still draws it; the form gets its own copy of the shared resources.
TEST(Prune, DoomedXObjectUnlinkedFromFormsThatNoLongerDrawIt) {
  struct Case {
    const char* form_content;
    bool kept;
  } cases[] = {{"/Im Do", true}, {"0 0 1 1 re f", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form_content);
    PdfBuilder b;
    const auto im = image(b);
    const auto shared = b.add("<< /XObject << /Im " + r(im) + " >> >>");
    const auto f = form(b, c.form_content, r(shared));
    Document doc =
        with_pages(b, {contents(b, "/Im Do") + " /Resources << /XObject << /Im " + r(im) + " >> >>",
                       contents(b, "/F Do") + " /Resources << /XObject << /F " + r(f) + " >> >>"});
    const std::vector<ObjRef> doomed{{im, 0}};
    auto done = prune::unlink_doomed(doc, doomed, {});
    ASSERT_TRUE(done) << done.error().message();
    const Dict form_resources = sub(doc, dict_at(doc, f), "Resources");
    EXPECT_EQ(sub(doc, form_resources, "XObject").contains("Im"), c.kept);
    // The shared dictionary is never edited in place.
    EXPECT_TRUE(sub(doc, dict_at(doc, shared), "XObject").contains("Im"));
  }
}

// A glyph procedure stays while anything still shows its glyph: page text,
// an annotation appearance, or the glyph of another Type 3 font.
TEST(Type3, GlyphGoesOnlyWhenNothingShowsIt) {
  struct Case {
    const char* name;
    const char* appearance;
    bool page_shows_u;
    Names glyphs;
  } cases[] = {
      {"shown by nothing but the page", "", false, {"b"}},
      {"also shown by an appearance", "BT /T 1 Tf (a) Tj ET", false, {"a", "b"}},
      {"also shown by another font's glyph", "", true, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    const auto t = type3_font(b, {{"a", "0 0 1 1 re f"}, {"b", "0 0 1 1 re f"}});
    const std::string t_fonts = "<< /Font << /T " + r(t) + " >> >>";
    const auto u = type3_font(b, {{"c", "BT /T 1 Tf (a) Tj ET"}}, t_fonts);
    const auto ap = form(b, c.appearance, t_fonts);
    const auto annot =
        b.add("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N " + r(ap) + " >> >>");
    const std::string page_text =
        std::string("BT /T 1 Tf (b) Tj ET") + (c.page_shows_u ? " BT /U 1 Tf (a) Tj ET" : "");
    Document doc = with_pages(b, {contents(b, page_text) + " /Annots [" + r(annot) +
                                  "] /Resources << /Font << /T " + r(t) + " /U " + r(u) + " >> >>"});
    auto done = type3::unlink_type3(doc);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(keys(sub(doc, dict_at(doc, t), "CharProcs")), c.glyphs);
  }
}

// The text font is the last Tf, or a later gs whose ExtGState names a Type 3
// font, and q/Q restore it: a code shown in another font keeps no glyph.
TEST(Type3, ShownGlyphsFollowTheTextFont) {
  struct Case {
    const char* content;
    Names glyphs;
  } cases[] = {
      {"BT /G gs (a) Tj /F 1 Tf (b) Tj ET", {"a"}},
      {"BT (b) Tj ET /G gs", {}},
      {"BT /T 1 Tf (a) Tj /H gs (b) Tj ET", {"a", "b"}},
      {"/T 1 Tf q /F 1 Tf BT (a) Tj ET Q BT (b) Tj ET", {"b"}},
      {"q /G gs Q BT (a) Tj ET", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    PdfBuilder b;
    const auto t = type3_font(b, {{"a", "0 0 1 1 re f"}, {"b", "0 0 1 1 re f"}});
    const auto f = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    Document doc = with_pages(b, {contents(b, c.content) + " /Resources << /Font << /T " + r(t) + " /F " + r(f) +
                                  " >> /ExtGState << /G << /Font [" + r(t) + " 1] >> /H << /Font [" + r(f) +
                                  " 1] >> >> >>"});
    auto done = type3::unlink_type3(doc);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(keys(sub(doc, dict_at(doc, t), "CharProcs")), c.glyphs);
  }
}

// A font that nothing shows loses its procedures; it leaves every holder
// whose content no longer selects it, and stays, empty, where a Tf still
// names it (the content stays valid).
TEST(Type3, FontNothingShowsIsStripped) {
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    PdfBuilder b;
    const auto t = type3_font(b, {{"a", "0 0 1 1 re f"}});
    const std::string content = selected ? "BT /T 1 Tf ET 0 0 1 1 re f" : "0 0 1 1 re f";
    Document doc = with_pages(b, {contents(b, content) + " /Resources << /Font << /T " + r(t) + " >> >>"});
    auto done = type3::unlink_type3(doc);
    ASSERT_TRUE(done) << done.error().message();
    const Dict font = dict_at(doc, t);
    EXPECT_TRUE(keys(sub(doc, font, "CharProcs")).empty());
    EXPECT_TRUE(font.contains("Encoding"));
    EXPECT_EQ(sub(doc, quarn_model::pages(doc).at(0).dict, "Resources").contains("Font"), selected);
  }
}

// Rewritten content that no longer selects a Type 3 font drops it from its
// resources; other fonts stay whatever the content does. The content is read
// whenever Font has an entry, Type 3 or not, so content that can't be read
// whole fails; without an entry nothing is read.
TEST(Type3, UnselectedFontLeavesRewrittenResources) {
  struct Case {
    const char* content;
    Names given;  // the Font entries before
    Names fonts;
    bool fails = false;
  } cases[] = {
      {"BT /F1 1 Tf (x) Tj ET", {"F1", "T3"}, {"F1"}},
      {"BT /T3 1 Tf (a) Tj ET", {"F1", "T3"}, {"F1", "T3"}},
      {"/Inh Do", {"F1", "T3"}, {"F1", "T3"}},
      {"BI 12 /W ID ab EI Q", {"F1"}, {"F1"}, true},
      {"BI 12 /W ID ab EI Q", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    PdfBuilder b;
    const auto t3 = type3_font(b, {{"a", "0 0 1 1 re f"}});
    const auto f1 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const auto inh = form(b, "BT /T3 1 Tf (a) Tj ET");
    Document doc = with_pages(b, {});
    Dict fonts, xobjects, resources;
    for (const auto& name : c.given) fonts.set(name, Object(ObjRef{name == "F1" ? f1 : t3, 0}));
    xobjects.set("Inh", Object(ObjRef{inh, 0}));
    if (!c.given.empty()) resources.set("Font", Object(fonts));
    resources.set("XObject", Object(xobjects));
    auto done = type3::prune_type3_from_resources(doc, resources, {c.content});
    EXPECT_EQ(!done, c.fails);
    EXPECT_EQ(keys(sub(doc, resources, "Font")), c.fonts);
  }
}

// The scan of one content: TJ strings are read around their numbers, a form
// is read once per text font it is drawn under, a form drawing itself ends
// quietly, and too deep a nesting or content that can't be read whole is
// refused.
TEST(Type3, ScanOfOneContent) {
  struct Case {
    const char* name;
    const char* content;
    int nesting;  // forms nested below the content, the innermost drawing `innermost`
    Names shown;
    std::size_t forms_scanned;
    const char* refusal;
    const char* innermost = "0 0 1 1 re f";
  } cases[] = {
      {"TJ", "BT /T 1 Tf [(ab) -250 (c) (\\200)] TJ ET", 0, {"a", "b", "c"}, 0, nullptr},
      {"a form drawn twice under one font", "/S Do /S Do", 0, {"a"}, 1, nullptr},
      {"a form drawn under two fonts", "/S Do BT /T 1 Tf ET /S Do", 0, {"a"}, 2, nullptr},
      {"a form that draws itself", "BT /T 1 Tf ET /Self Do", 0, {"b"}, 1, nullptr},
      {"64 nested forms", "/N Do", 64, {}, 64, nullptr},
      {"64 nested forms, the innermost showing Type 3 text", "/N Do", 64, {"a"}, 64, nullptr,
       "BT /T 1 Tf (a) Tj ET"},
      {"65 nested forms", "/N Do", 65, {}, 65, "redaction exceeded max depth inspecting Type 3 font content"},
      {"an inline image that can't be read", "BI 12 /W ID ab EI Q", 0, {}, 0,
       "redaction could not fully inspect content stream syntax"},
      {"bytes that are no operators, with no Type 3 font used", "0 0 1 1 re f ) ] >> }{ <zz> ET", 0, {}, 0,
       "redaction could not fully inspect content stream syntax"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    const auto t = type3_font(b, {{"a", ""}, {"b", ""}, {"c", ""}});
    const std::string fonts = "/Font << /T " + r(t) + " >>";
    const auto shows_a = form(b, "BT /T 1 Tf (a) Tj ET", "<< " + fonts + " >>");
    const auto self = b.reserve();
    b.set_stream(self, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << " + fonts +
                           " /XObject << /Self " + r(self) + " >> >>",
                 "BT /T 1 Tf (b) Tj ET /Self Do");
    std::uint32_t inner = form(b, c.innermost, "<< " + fonts + " >>");
    for (int level = 1; level < c.nesting; ++level)
      inner = form(b, "/N Do", "<< /XObject << /N " + r(inner) + " >> >>");
    const auto holder = b.add("<< >>");
    Document doc = with_pages(b, {});
    Dict font_names, xobjects, resources;
    font_names.set("T", Object(ObjRef{t, 0}));
    xobjects.set("S", Object(ObjRef{shows_a, 0}));
    xobjects.set("Self", Object(ObjRef{self, 0}));
    xobjects.set("N", Object(ObjRef{inner, 0}));
    resources.set("Font", Object(font_names));
    resources.set("XObject", Object(xobjects));
    const auto font = dict_at(doc, t);
    type3::Tables tables{{type3::FontKey{t, 0}, type3::glyph_table(doc, font).value()}};
    type3::ShownGlyphs shown;
    type3::ScanContext context{doc, tables, shown, {}, {}, {}};
    auto done = type3::scan_content_stream(context, {c.content}, ObjRef{holder, 0}, resources, {}, 0);
    if (c.refusal) {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().message(), std::string("syntax error at byte 0: ") + c.refusal);
      continue;
    }
    ASSERT_TRUE(done) << done.error().message();
    const auto& names = shown[type3::FontKey{t, 0}];
    EXPECT_EQ(Names(names.begin(), names.end()), c.shown);
    EXPECT_EQ(context.forms.size(), c.forms_scanned);
  }
}

// A scan whose work runs out does not know what the rest of the content
// shows, so nothing it found can be stripped: it is refused.
TEST(Type3, AScanWhoseWorkRunsOutIsRefused) {
  PdfBuilder b;
  const auto t = type3_font(b, {{"a", ""}, {"b", ""}});
  const auto holder = b.add("<< >>");
  Document doc = with_pages(b, {});
  Dict font_names, resources;
  font_names.set("T", Object(ObjRef{t, 0}));
  resources.set("Font", Object(font_names));
  type3::Tables tables{{type3::FontKey{t, 0}, type3::glyph_table(doc, dict_at(doc, t)).value()}};
  type3::ShownGlyphs shown;
  type3::ScanContext context{doc, tables, shown, {}, {}, {}};
  // More glyphs than one page's walk reads, the last one a "b".
  const std::string content = "BT /T 1 Tf (" + std::string(1'000'001, 'a') + ") Tj (b) Tj ET";
  auto done = type3::scan_content_stream(context, {content}, ObjRef{holder, 0}, resources, {}, 0);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().message().starts_with(
      "syntax error at byte 0: redaction could not inspect all the Type 3 glyphs the content shows ("))
      << done.error().message();
}

// One font cleaned against the glyph names still shown: the font receives
// a direct copy of what it keeps, and the dictionaries it named stay as
// they were for whoever else names them.
TEST(Type3, CleaningKeepsShownGlyphsInACopyOfTheirTable) {
  struct Case {
    std::set<std::string> shown;
    Names glyphs;
    bool table_replaced;
  } cases[] = {
      {{"b"}, {"b"}, true},
      {{"a", "b", "c"}, {"a", "b", "c"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.glyphs.size());
    PdfBuilder b;
    const auto procs = b.add("<< /a " + r(b.add_stream("", "0 0 1 1 re f")) + " /b " +
                             r(b.add_stream("", "0 0 1 1 re f")) + " /c " + r(b.add_stream("", "0 0 1 1 re f")) +
                             " >>");
    const std::string font_body =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs " + r(procs) +
        " >>";
    const auto cleaned = b.add(font_body);
    const auto other = b.add(font_body);
    Document doc = with_pages(b, {});
    auto done = type3::clean_type3_font(doc, {}, {}, type3::FontKey{cleaned, 0}, dict_at(doc, cleaned), c.shown);
    ASSERT_TRUE(done) << done.error().message();
    const Dict after = dict_at(doc, cleaned);
    const Object* table = after.get("CharProcs");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->is_ref(), !c.table_replaced);
    EXPECT_EQ(keys(sub(doc, dict_at(doc, cleaned), "CharProcs")), c.glyphs);
    EXPECT_EQ(keys(dict_at(doc, procs)), (Names{"a", "b", "c"}));
    const Dict untouched = dict_at(doc, other);
    EXPECT_EQ(untouched.get("CharProcs")->as_ref(), std::optional<ObjRef>(ObjRef{procs, 0}));
  }
}

// The font's resources shrink to the names its remaining glyph procedures
// use; an emptied category goes, and so does an emptied Resources. A
// procedure dropped for being unshown is not read.
TEST(Type3, FontResourcesShrinkToWhatRemainingGlyphsUse) {
  struct Case {
    const char* name;
    const char* kept_glyph;
    Names categories;
    Names xobjects;
    Names patterns;
  } cases[] = {
      {"image, pattern and direct marked-content properties",
       "/Im2 Do /Pattern cs /P0 scn 0 0 1 1 re f /OC << /Type /OCMD >> BDC EMC",
       {"XObject", "Pattern"},
       {"Im2"},
       {"P0"}},
      {"names nothing", "0 0 1 1 re f", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    const auto im = image(b);
    const auto pattern = b.add_stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1",
                                      "0 0 1 1 re f");
    const auto resources = b.add("<< /XObject << /Im1 " + r(im) + " /Im2 " + r(im) + " >> /Pattern << /P0 " +
                                 r(pattern) + " /P1 " + r(pattern) + " >> /Properties << /MC0 << >> >> " +
                                 "/ExtGState << /G0 << >> >> >>");
    const auto font =
        b.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a " +
              r(b.add_stream("", c.kept_glyph)) + " /b " + r(b.add_stream("", "/Im1 Do /G0 gs /MC0 BDC EMC")) +
              " >> /Resources " + r(resources) + " >>");
    Document doc = with_pages(b, {});
    auto done = type3::clean_type3_font(doc, {}, {}, type3::FontKey{font, 0}, dict_at(doc, font), {"a"});
    ASSERT_TRUE(done) << done.error().message();
    const Dict after = dict_at(doc, font);
    EXPECT_EQ(after.contains("Resources"), !c.categories.empty());
    const Dict kept = sub(doc, after, "Resources");
    EXPECT_EQ(keys(kept), c.categories);
    EXPECT_EQ(keys(sub(doc, kept, "XObject")), c.xobjects);
    EXPECT_EQ(keys(sub(doc, kept, "Pattern")), c.patterns);
    // The shared resources object is left for whoever else names it.
    EXPECT_EQ(keys(dict_at(doc, resources)), (Names{"XObject", "Pattern", "Properties", "ExtGState"}));
  }
}

// What refuses a font's cleanup, and that a glyph procedure is read only
// when it stays and the font has resources to prune.
TEST(Type3, CleaningRefusesWhatItCannotInspect) {
  struct Case {
    const char* name;
    std::string char_procs;  // the CharProcs entry; empty for none
    bool resources;
    const char* refusal;
  } cases[] = {
      {"no glyph table", "", true, "redaction could not establish safe Type 3 font cleanup: missing CharProcs"},
      {"a number for a glyph table", "/CharProcs 5", true,
       "redaction could not establish safe Type 3 font cleanup: CharProcs is not a dict"},
      {"a kept procedure that is no stream", "/CharProcs << /a 5 >>", true,
       "redaction could not establish safe Type 3 font cleanup: CharProc is not a stream"},
      {"the same without resources", "/CharProcs << /a 5 >>", false, nullptr},
      {"an unshown procedure that is no stream", "/CharProcs << /a %GLYPH% /b 5 >>", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    std::string procs = c.char_procs;
    if (auto at = procs.find("%GLYPH%"); at != std::string::npos)
      procs.replace(at, 7, r(b.add_stream("", "0 0 1 1 re f")));
    const auto font = b.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] " + procs +
                            (c.resources ? " /Resources << /XObject << /Im " + r(image(b)) + " >> >>" : "") + " >>");
    Document doc = with_pages(b, {});
    auto done = type3::clean_type3_font(doc, {}, {}, type3::FontKey{font, 0}, dict_at(doc, font), {"a"});
    if (c.refusal) {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().kind(), quarn_redact::RedactError::Kind::Cos);
      EXPECT_EQ(done.error().message(), std::string("syntax error at byte 0: ") + c.refusal);
    } else {
      EXPECT_TRUE(done) << done.error().message();
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
