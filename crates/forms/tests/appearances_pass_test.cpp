/*
 * Runs the pass that draws missing or outdated field appearances, along with the questions asked
 * around it: whether a file declares PDF/A, whether the form asks for new appearances, and which
 * characters a field couldn't show. with_field_appearances_cached returns a changed copy of the
 * document, or nothing when no widget needs drawing, and takes a cache that carries streams from
 * one pass to the next. The helpers at the top read the result back by object number, through /AP
 * and /N to the stream and, for buttons, the state.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarn_forms/appearances.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::appearances;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;
using quarn_testkit::compact_text;
using Form = quarn_testkit::FormBuilder;

// A copy of the object's dictionary; read it within one expression or keep
// the pointer.
std::shared_ptr<const Dict> dict_at(const Document& doc, std::uint32_t num) {
  // An object that isn't a dictionary or a stream gives an empty dictionary, so a lookup in it
  // reports a missing entry instead of failing.
  auto o = doc.get(ObjRef{num, 0});
  return std::make_shared<const Dict>(o->dict_or_stream_dict() ? *o->dict_or_stream_dict() : Dict());
}

// An entry of a stream's dictionary as compact text.
std::string stream_entry(const Stream& stream, std::string_view key) {
  const Object* v = stream.dict.get(key);
  return v ? compact_text(*v) : std::string("(none)");
}

std::string entry(const Document& doc, std::uint32_t num, std::string_view key) {
  // The pointer has to stay in a local, because v points into the dictionary it owns.
  auto d = dict_at(doc, num);
  const Object* v = d->get(key);
  return v ? compact_text(*v) : std::string("(none)");
}

// The stream the widget's /AP /N names (for a state dictionary, under
// `state`).
Stream normal_stream(const Document& doc, std::uint32_t widget, std::string_view state = {}) {
  // /AP, /N and the state entry may each be direct or a reference, so each step is resolved. None
  // of them is checked for presence, so the widget must have an appearance, and the state must be
  // given whenever /N is a dictionary of states.
  auto ap = doc.resolve(*dict_at(doc, widget)->get("AP"));
  const Object* n = ap->as_dict()->get("N");
  auto target = doc.resolve(*n);
  if (!state.empty()) target = doc.resolve(*target->as_dict()->get(state));
  return *target->as_stream();
}

std::string content(const Document& doc, std::uint32_t widget, std::string_view state = {}) {
  auto bytes = normal_stream(doc, widget, state).decoded().value();
  return std::string(bytes.begin(), bytes.end());
}

// Adds the stream to the form as it builds the text. As an argument to raw it therefore takes its
// object number before the widget takes one.
std::string appearance_stream(Form& form) { return "/AP << /N " + Form::ref(form.pdf.add_stream("/Subtype /Form /BBox [0 0 1 1]", "")) + " >>"; }

// An empty result lets the caller go on with the original document. A text field that already has
// an appearance is left alone, a signature field isn't drawn even without one, and neither puts
// anything in the cache.
TEST(FieldAppearancePass, NothingToDrawGivesNoCopy) {
  FieldAppearanceCache cache;
  Form empty;
  empty.pdf.add_page("");
  auto none = quarn_testkit::open_document(empty.pdf);
  EXPECT_FALSE(with_field_appearances_cached(none, cache));

  Form kept;
  kept.raw("/T (t) /FT /Tx /V (x) " + appearance_stream(kept));
  kept.raw("/T (s) /FT /Sig");
  EXPECT_FALSE(with_field_appearances_cached(kept.open(), cache));
  EXPECT_EQ(cache.size(), 0u);
}

// The source document must stay as it was read: the new /AP shows up in the copy alone.
TEST(FieldAppearancePass, DrawsMissingTextAppearancesIntoACopyOnly) {
  Form form;
  auto t = form.raw("/T (t) /FT /Tx /V (hello)");
  auto doc = form.open();
  FieldAppearanceCache cache;
  auto copy = with_field_appearances_cached(doc, cache);
  ASSERT_TRUE(copy);
  EXPECT_EQ(entry(doc, t, "AP"), "(none)");
  EXPECT_NE(content(*copy, t).find("hello"), std::string::npos);
  EXPECT_EQ(cache.size(), 1u);
}

// /NeedAppearances makes the pass replace the appearance the field already has. Whether the stream
// is generated or taken from the cache can't be seen from its text, so a marker is planted that no
// generator would write.
TEST(FieldAppearancePass, NeedAppearancesRedrawsTextFromTheCacheWhileNothingChanged) {
  Form form;
  auto t = form.raw("/T (t) /FT /Tx /V (v) /DA (/Helv 0 Tf 0 g) " + appearance_stream(form));
  auto font = form.pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto fonts = form.pdf.add("<< /Helv " + Form::ref(font) + " >>");
  auto doc = form.open("/NeedAppearances true /DR << /Font " + Form::ref(fonts) + " >>");

  FieldAppearanceCache cache;
  ASSERT_TRUE(with_field_appearances_cached(doc, cache));
  // A marker stored under the widget's present inputs is what the next pass
  // shows: nothing was generated again.
  cache.store({t, 0}, widget_inputs(doc, {t, 0}), Stream(Dict(), quarn_cos::bytes::Bytes::from("% cached")));
  auto again = with_field_appearances_cached(doc, cache);
  ASSERT_TRUE(again);
  // The marker stream has no filter, so its raw data can be compared without decoding.
  EXPECT_EQ(std::string(normal_stream(*again, t).data.view()), "% cached");

  // Editing the font dictionary: regenerated.
  Document edited = doc;
  // The widget itself isn't touched. The font dictionary is one of its inputs through /DR, so
  // adding a name there is enough to make the stored stream miss.
  auto changed = *doc.get(ObjRef{fonts, 0});
  changed.as_dict_mut()->set("Cour", Object(ObjRef{font, 0}));
  edited.set(fonts, 0, changed);
  auto after_edit = with_field_appearances_cached(edited, cache);
  ASSERT_TRUE(after_edit);
  EXPECT_NE(std::string(normal_stream(*after_edit, t).data.view()), "% cached");
}

// Under /NeedAppearances a check box with a usable appearance is redrawn only when it has /MK,
// even an empty one, since two cases that differ in nothing else give opposite results. When /AS
// is absent the drawn state is written to it, so the copy names the state that it shows.
TEST(FieldAppearancePass, ChecksTheStateEachButtonShows) {
  struct Case {
    std::string entries;
    std::string form;
    bool drawn;
    std::string state;  // the /AS of the copy
  };
  const std::vector<Case> cases = {
      // /AS names a state the appearance lacks.
      {"/FT /Btn /AS /Yes /AP << /N << /Off 1 0 R >> /D << /Off 1 0 R >> >>", "", true, "/Yes"},
      // "Off" is what a missing entry shows anyway.
      {"/FT /Btn /AS /Off /AP << /N << /Yes 1 0 R >> >>", "", false, ""},
      // A single stream shows in every state.
      {"/FT /Btn /AS /Yes /AP << /N 1 0 R >>", "", false, ""},
      // No /AS: a check box without on state takes the value...
      {"/FT /Btn /V /Yes", "", true, "/Yes"},
      // ...a radio button without one never does.
      {"/FT /Btn /Ff 32768 /V /Yes", "", true, "/Off"},
      {"/FT /Btn /AS /Yes /AP << /N << /Yes 1 0 R /Off 1 0 R >> >> /MK << >>", "/NeedAppearances true", true,
       "/Yes"},
      {"/FT /Btn /AS /Yes /AP << /N << /Yes 1 0 R /Off 1 0 R >> >>", "/NeedAppearances true", false, ""},
      // Push buttons are drawn only when they have no appearance.
      {"/FT /Btn /Ff 65536 /AP << /N 1 0 R >> /MK << /CA (Go) >>", "/NeedAppearances true", false, ""},
      {"/FT /Sig", "/NeedAppearances true", false, ""},
  };
  for (const auto& c : cases) {
    // The form has to be new for each case, because the entries refer to object 1 and the stream
    // must be the first object added.
    Form form;
    // Object 1: the appearance stream the cases name.
    form.pdf.add_stream("/Subtype /Form /BBox [0 0 1 1]", "");
    auto w = form.raw("/T (b) " + c.entries);
    FieldAppearanceCache cache;
    auto copy = with_field_appearances_cached(form.open(c.form), cache);
    ASSERT_EQ(copy.has_value(), c.drawn) << c.entries;
    if (!copy) continue;
    EXPECT_EQ(entry(*copy, w, "AS"), c.state) << c.entries;
    // A redrawn button gets a whole new /AP. The old /D goes, as it would still lack the state,
    // and /N holds just the one drawn.
    if (c.state == "/Yes" && c.entries.find("/D <<") != std::string::npos) {
      auto ap = copy->resolve(*dict_at(*copy, w)->get("AP"));
      EXPECT_FALSE(ap->as_dict()->contains("D")) << c.entries;
      EXPECT_EQ(ap->as_dict()->get("N")->as_dict()->size(), 1u);
    }
  }
}

// The first character of /CA picks the mark. Where it can't be used the mark depends on the kind
// of button: 4 for a check box and l for a radio button, both as ZapfDingbats codes. <FEFF0416> is
// UTF-16 for U+0416, which doesn't fit in one byte. An automatic size grows with the box but stops
// at 300, the same limit that /DA sizes have.
TEST(FieldAppearancePass, DrawsTheCheckMark) {
  struct Case {
    std::string entries;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/MK << /CA (8) >> /DA (/ZaDb 10 Tf 1 0 0 rg)", "/ZaDb 10 Tf\n1 0 0 rg\n"},
      {"/MK << /CA (8) >> /DA (/ZaDb 10 Tf)", "(8) Tj"},
      // A first character above the single-byte range, or one without a
      // glyph, falls back to the kind's mark.
      {"/MK << /CA <FEFF0416> >> /DA (/ZaDb 10 Tf)", "(4) Tj"},
      {"/MK << /CA (\\001) >> /DA (/ZaDb 10 Tf)", "(4) Tj"},
      {"/Ff 32768 /MK << /CA <FEFF0416> >> /DA (/ZaDb 10 Tf)", "(l) Tj"},
      // Automatic size in a 10 x 10 box with a 1-point border.
      {"/Rect [0 0 10 10] /MK << /BC [0] >> /DA (/ZaDb 0 Tf)", "/ZaDb 5.674 Tf"},
      {"/Rect [0 0 1000 1000] /DA (/ZaDb 0 Tf)", "/ZaDb 300 Tf"},
  };
  for (const auto& c : cases) {
    Form form;
    auto w = form.raw("/T (c) /FT /Btn /AS /Yes " + c.entries);
    FieldAppearanceCache cache;
    auto copy = with_field_appearances_cached(form.open(), cache);
    ASSERT_TRUE(copy) << c.entries;
    const std::string text = content(*copy, w, "Yes");
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.entries << "\n" << text;
    // The font dictionary is written into the stream's own resources, so the mark shows even
    // though the form has no /DR that defines ZaDb.
    EXPECT_EQ(stream_entry(normal_stream(*copy, w, "Yes"), "Resources"),
              "<</Font<</ZaDb<</Type/Font/Subtype/Type1/BaseFont/ZapfDingbats>>>>>>");
  }
}

TEST(FieldAppearancePass, TurnsTheButtonBox) {
  Form form;
  auto w = form.raw("/T (c) /FT /Btn /AS /Off /Rect [0 0 20 10] /MK << /R 90 >>");
  FieldAppearanceCache cache;
  auto copy = with_field_appearances_cached(form.open(), cache);
  ASSERT_TRUE(copy);
  const Stream off = normal_stream(*copy, w, "Off");
  EXPECT_EQ(stream_entry(off, "BBox"), "[0 0 10 20]");
  // The matrix sends (x, y) to (20 - y, x). The corner (10, 20) of the turned box lands on (0, 10)
  // and the origin on (20, 0), so the result covers the 20 by 10 widget exactly. The off state has
  // no mark, hence the empty resources below.
  EXPECT_EQ(stream_entry(off, "Matrix"), "[0 1 -1 0 20 0]");
  EXPECT_EQ(stream_entry(off, "Resources"), "<<>>");
}

// /TP 1 asks for the icon only, so with no /I the caption isn't used in its place and just the
// frame is drawn. Push buttons keep no state, so the copy must not gain an /AS.
TEST(FieldAppearancePass, DrawsPushButtonsWithoutAppearance) {
  Form form;
  auto icon = form.pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "");
  auto with_icon = form.raw("/T (i) /FT /Btn /Ff 65536 /MK << /I " + Form::ref(icon) + " >>");
  auto frame_only = form.raw("/T (f) /FT /Btn /Ff 65536 /MK << /TP 1 /CA (Go) >>");
  auto captioned = form.raw("/T (c) /FT /Btn /Ff 65536 /MK << /CA (Go) >>");
  FieldAppearanceCache cache;
  auto copy = with_field_appearances_cached(form.open(), cache);
  ASSERT_TRUE(copy);
  EXPECT_NE(content(*copy, with_icon).find("/Icon Do"), std::string::npos);
  EXPECT_EQ(stream_entry(normal_stream(*copy, frame_only), "Resources"), "<</Font<<>>>>");
  EXPECT_EQ(content(*copy, frame_only).find("Tj"), std::string::npos);
  EXPECT_NE(content(*copy, captioned).find("(Go) Tj"), std::string::npos);
  EXPECT_EQ(entry(*copy, captioned, "AS"), "(none)");
}

TEST(DeclaresPdfa, SearchesTheDecodedMetadata) {
  const std::string attribute = "<rdf:Description pdfaid:part=\"2\" pdfaid:conformance=\"B\"/>";
  const std::string element = "<pdfaid:part>1</pdfaid:part>";
  struct Case {
    std::string metadata;
    bool flate;
    bool expected;
  };
  // The part number counts as a declaration in either XML form, attribute or element, while a
  // conformance entry alone doesn't. In the last case the marker follows 9 MiB of spaces that
  // compress to very little, and the answer is no: the amount of decoded metadata taken into
  // account is bounded.
  const std::vector<Case> cases = {
      {attribute, false, true},
      {element, true, true},
      {"<x:xmpmeta>pdfaid:conformance</x:xmpmeta>", false, false},
      {std::string(9u << 20, ' ') + element, true, false},
  };
  for (const auto& c : cases) {
    quarn_testkit::PdfBuilder pdf;
    auto m = c.flate ? pdf.add_flate_stream("/Type /Metadata /Subtype /XML", c.metadata)
                     : pdf.add_stream("/Type /Metadata /Subtype /XML", c.metadata);
    pdf.add_catalog_entry("/Metadata " + Form::ref(m));
    pdf.add_page("");
    EXPECT_EQ(declares_pdfa(quarn_testkit::open_document(pdf)), c.expected) << c.metadata.substr(0, 40);
  }
  quarn_testkit::PdfBuilder not_stream;
  // /Metadata must be a stream. A dictionary that happens to have a matching key has no content to
  // search and doesn't count.
  not_stream.add_catalog_entry("/Metadata << /pdfaid:part 1 >>");
  not_stream.add_page("");
  EXPECT_FALSE(declares_pdfa(quarn_testkit::open_document(not_stream)));
}

// The number 1 isn't taken for true, and a missing entry means false. A flag stored as an object
// of its own is followed to its value.
TEST(NeedAppearances, OnlyTheBooleanTrue) {
  struct Case {
    std::string form;
    bool expected;
  };
  for (const auto& c : std::vector<Case>{{"/NeedAppearances true", true},
                                         {"/NeedAppearances false", false},
                                         {"/NeedAppearances 1", false},
                                         {"", false}}) {
    Form form;
    form.text("t", "v");
    EXPECT_EQ(need_appearances(form.open(c.form)), c.expected) << c.form;
  }
  Form by_ref;
  auto flag = by_ref.pdf.add("true");
  by_ref.text("t", "v");
  EXPECT_TRUE(need_appearances(by_ref.open("/NeedAppearances " + Form::ref(flag))));
}

// Two widgets share the parent field, and only the second has the mark, yet the pair carries the
// name of the field, p. The value is read as a text string, so <FEFF00E9> gives the single
// character U+00E9. The second field has an empty mark and yields no pair.
TEST(UndrawnFields, OnePairPerMarkedField) {
  Form form;
  // Parent and kids refer to each other, so the parent's number is reserved first and its body set
  // once the kids have theirs.
  auto parent = form.pdf.reserve();
  auto a = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent " + Form::ref(parent) + " >>");
  auto b = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent " + Form::ref(parent) +
                        " /TQUndrawn <FEFF00E9> >>");
  form.pdf.set(parent, "<< /T (p) /FT /Tx /Kids [" + Form::ref(a) + " " + Form::ref(b) + "] >>");
  // Only the parent goes into the field list, because the kids are reached through /Kids; the page
  // needs both widgets as annotations.
  form.fields.push_back(parent);
  form.annots = {a, b};
  form.raw("/T (empty) /FT /Tx /TQUndrawn ()");
  auto pairs = undrawn_fields(form.open());
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, "p");
  EXPECT_EQ(pairs[0].second, U'\u00e9');
}

}  // namespace

}  // namespace QUARN_TEST_FILE
