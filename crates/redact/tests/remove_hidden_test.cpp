/*
 * Builds small PDFs in memory, removes their hidden content by kind and checks what is left. Most
 * tests follow one path: PdfBuilder assembles the bytes, open_document parses them, and
 * remove_hidden edits the Document in place and returns either counts per kind or a RedactError.
 * The result is then read from the same Document, or from one written with write_full and opened
 * again when the test is about what reaches the saved file. Because the edit is in place, anything
 * compared with the earlier state has to be copied or written out before the removal runs. Tests
 * share no documents, only the small helpers at the top, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "quarn_cos/writer.hpp"
#include "quarn_model/optional_content.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/redact.hpp"
#include "quarn_redact/sanitize.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_redact::sanitize;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_redact::RedactError;
using quarn_testkit::open_document;
using quarn_testkit::PdfBuilder;

// Gives the PDF syntax for an indirect reference, so 7 becomes "7 0 R". The generation is fixed at
// 0, which matches the ObjRef{num, 0} lookups the tests make later with the numbers the builder
// returned.
std::string ref(std::uint32_t num) { return std::to_string(num) + " 0 R"; }

// The page's content streams, decoded and joined.
std::string content_of(const Document& doc, std::size_t page) {
  // The page must exist and have a Contents entry, since both are dereferenced unchecked. Pages
  // are looked up again on every call, so the text reflects the document as it is after an edit.
  auto p = quarn_model::pages(doc)[page];
  std::string out;
  auto contents = doc.resolve(*p.dict.get("Contents"));
  std::vector<Object> entries;
  // Contents may be one stream or an array of streams. A lone stream is put into the list as the
  // entry itself, still unresolved, so the loop below can resolve both forms the same way.
  if (const auto* arr = contents->as_array())
    entries = *arr;
  else
    entries.push_back(*p.dict.get("Contents"));
  for (const auto& e : entries) {
    auto s = doc.resolve(e);
    auto bytes = s->as_stream()->decoded();
    out.append(bytes->begin(), bytes->end());
    // Every stream is followed by a newline, so tokens at the end of one stream and the start of
    // the next don't run together. Tests that compare the whole text therefore expect a trailing
    // "\n" even for one stream.
    out += "\n";
  }
  return out;
}

// Hidden content the scan still finds.
std::uint64_t count_hidden_content_total(const Document& doc) {
  // The scan is run afresh, so a call after a removal tells what that removal left behind, not
  // what it reported.
  auto report = scan(doc);
  return report.of(Hidden::HiddenText).count + report.of(Hidden::HiddenLayers).count;
}

// Every key of every object the document holds, direct parts included.
void each_key(const Object& o, const std::function<void(std::string_view)>& f, int depth = 0) {
  // References are not followed: a value that is a reference is neither a dictionary nor an array
  // here, so the walk stays within one object. Callers loop over the object numbers to cover the
  // rest. The limit cuts off direct nesting deeper than 64 levels.
  if (depth > 64) return;
  if (const Dict* d = o.dict_or_stream_dict()) {
    // Only key names reach the callback, at this level and below. A value that happens to spell
    // one of the searched names does not count.
    for (const auto& [k, v] : *d) {
      f(k);
      each_key(v, f, depth + 1);
    }
  } else if (const auto* a = o.as_array()) {
    for (const auto& e : *a) each_key(e, f, depth + 1);
  }
}

// A document holding each of the ten kinds once or more.
Document every_kind() {
  PdfBuilder b;
  b.add_font("F1");
  auto xmp = b.add_stream("/Type /Metadata /Subtype /XML", "<x>secret</x>");
  auto info = b.add("<< /Title (Secret title) /Author (someone) >>");
  auto file = b.add_stream("/Type /EmbeddedFile", "attached");
  auto spec = b.add("<< /Type /Filespec /F (a.txt) /EF << /F " + ref(file) + " >> >>");
  auto script = b.add("<< /S /JavaScript /JS (app.alert(1)) >>");
  auto comment = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >>");
  auto link = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (http://x) >> >>");
  auto screen = b.add("<< /Type /Annot /Subtype /Screen /Rect [0 0 10 10] /A << /S /Rendition /OP 0 >> >>");
  // This mark has no Rect, so it covers no area and there is nothing for it to cut. It is here to
  // be counted and dropped.
  auto mark = b.add("<< /Type /Annot /Subtype /Redact /OverlayText (x) >>");
  auto look = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 50 20]", "0 0 1 rg 0 0 50 20 re f");
  // The widget brings its own appearance stream, so flattening has something to draw. The case
  // without one has a test of its own further down.
  auto widget = b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (value) /Rect [100 100 150 120] "
                      "/AP << /N " + ref(look) + " >> >>");
  auto layer = b.add("<< /Type /OCG /Name (Draft notes) >>");
  // The outline root and its item name each other. The item's number is reserved first so the root
  // can refer to it, and its body is set once the root's number is known.
  auto item = b.reserve();
  auto outlines = b.add("<< /Type /Outlines /First " + ref(item) + " /Last " + ref(item) + " /Count 1 >>");
  b.set(item, "<< /Title (Chapter) /Parent " + ref(outlines) + " /A << /S /GoTo /D [3 0 R /Fit] >> >>");
  b.add_resources_entry("/Properties << /L1 " + ref(layer) + " >>");
  // Three pieces in one stream: plain text that must survive, text in render mode 3, which paints
  // nothing, and a rectangle inside a marked section of layer L1, which the catalog switches off.
  b.add_page("BT /F1 12 Tf 72 700 Td (Visible) Tj ET\n"
             "BT /F1 12 Tf 3 Tr 72 600 Td (Secret) Tj ET\n"
             "/OC /L1 BDC 0 0 1 rg 10 10 100 100 re f EMC\n",
             612, 792,
             "/PieceInfo << /App << /Private 1 >> >> /Annots [" + ref(comment) + " " + ref(link) + " " +
                 ref(screen) + " " + ref(mark) + " " + ref(widget) + "]");
  // The script and the file specification are reached through the name trees, the specification
  // also through AF. Removing just one of the two paths would leave the attachment reachable and
  // so still in the saved file.
  b.add_catalog_entry("/Metadata " + ref(xmp) + " /AF [" + ref(spec) + "] /Outlines " + ref(outlines) +
                      " /PageMode /UseOutlines /OpenAction << /S /JavaScript /JS (app.alert(2)) >>" +
                      " /AA << /WC << /S /JavaScript /JS (3) >> >> /AcroForm << /Fields [" + ref(widget) + "] >>" +
                      " /Names << /EmbeddedFiles << /Names [(a.txt) " + ref(spec) + "] >> /JavaScript << /Names [(s) " +
                      ref(script) + "] >> >>" + " /OCProperties << /OCGs [" + ref(layer) + "] /D << /OFF [" +
                      ref(layer) + "] /Order [" + ref(layer) + "] >> >>");
  // The information dictionary hangs off the trailer, not the catalog, so it has to be passed
  // separately when the file is built.
  return open_document(b.build({.trailer_extra = "/Info " + ref(info)}));
}

// Takes one document with every kind through scan, removal, full save and reopening. The same
// expected counts are used for the scan before and for the removal's report, so the two can't
// drift apart unnoticed.
TEST(RemoveHidden, EveryKindLeavesTheSavedFile) {
  auto doc = every_kind();
  // Hidden text is counted by glyph, not by string: the six letters of "Secret" make 6.
  KindCounts expected{
      {Hidden::Metadata, 3},   {Hidden::Attachments, 2},         {Hidden::Comments, 1},
      {Hidden::FormFields, 1}, {Hidden::RedactionMarks, 1},      {Hidden::HiddenText, 6},
      {Hidden::HiddenLayers, 2}, {Hidden::Bookmarks, 1},         {Hidden::LinksActionsScripts, 4},
      {Hidden::PrivateData, 1}};
  auto before = scan(doc);
  // The counts are worth comparing only if the scan got through the whole document, so an
  // incomplete scan ends the test here.
  ASSERT_TRUE(before.complete());
  EXPECT_EQ(before.counts(), expected);

  // The area-less mark does not block the removal: it goes with the rest.
  const auto unchanged = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(unchanged);
  // From here on doc is changed. The uncleaned copy had to be written before this call, as it is
  // the baseline for the identifier check below.
  auto report = remove_hidden(doc, kHiddenKinds);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(*report, expected);
  // An incremental save appends to the old bytes and would carry the removed objects along in
  // them. The document therefore has to insist on being written out in full.
  EXPECT_TRUE(doc.full_save_required());

  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  // The checks below run on the reopened file, because an object that is merely unreferenced may
  // still sit in the edited document while the saved file must not hold it.
  auto saved = open_document(*bytes);
  // The cleaned file can't be matched to its source by its identifier.
  const auto id_of = [](const Document& d) { return d.trailer.get("ID")->as_array()->at(0).as_string()->bytes; };
  EXPECT_NE(id_of(saved), id_of(open_document(*unchanged)));
  EXPECT_FALSE(saved.trailer.contains("Info"));
  // The saved file is scanned again with the same scanner, and every kind has to come back as
  // zero. The kind's id is printed so a failure names the kind left over.
  for (const auto& [kind, n] : scan(saved).counts()) EXPECT_EQ(n, 0u) << id(kind);
  // Goes through every object number in the saved file, not just what the catalog reaches, so a
  // leftover that nothing refers to would be found as well.
  for (auto num : saved.object_numbers()) {
    auto object = saved.get(num, saved.generation(num));
    each_key(*object, [&](std::string_view key) {
      // Title stands for two sources at once: the information dictionary and the bookmark both
      // used it. JS is listed beside JavaScript since the first is the key of an action's script
      // and the second the key of the name tree.
      for (std::string_view gone : {"Metadata", "PieceInfo", "AF", "AA", "OpenAction", "JavaScript", "JS", "Title"})
        EXPECT_NE(key, gone) << "object " << num;
    });
    // A Screen annotation may stay, but without its action. The test is conditional, so it also
    // passes if the file holds no such annotation.
    if (const Dict* d = object->dict_or_stream_dict(); d && d->name("Subtype") == "Screen") {
      EXPECT_FALSE(d->contains("A"));
    }
  }
  auto text = content_of(saved, 0);
  EXPECT_EQ(text.find("Secret"), std::string::npos);
  EXPECT_NE(text.find("(Visible) Tj"), std::string::npos);
  // The layer's section was the page's only marked content, so no BDC at all may remain, not just
  // none that names L1.
  EXPECT_EQ(text.find("BDC"), std::string::npos);
}

// Pending marks with an area are applied: what they cover goes with them.
TEST(RemoveHidden, PendingMarksWithAnAreaAreApplied) {
  PdfBuilder b;
  b.add_font("F1");
  // The area spans x 60 to 200 and y 690 to 720. "Secret" starts at 72, 700 and is about 35 units
  // wide in 12 point Helvetica, so it ends near 107, inside the area. "Kept" starts at 300, well
  // outside. The second BT resets the text position, which makes that 300 absolute.
  auto mark = b.add("<< /Subtype /Redact /Rect [60 690 200 720] >>");
  b.add_page("BT /F1 12 Tf 72 700 Td (Secret) Tj ET BT /F1 12 Tf 300 700 Td (Kept) Tj ET", 612, 792,
             "/Annots [" + ref(mark) + "] /PieceInfo << >>");
  auto marked = open_document(b.build());
  auto removed = remove_hidden(marked, kHiddenKinds);
  ASSERT_TRUE(removed) << removed.error().message();
  // An applied mark must be gone as an annotation too. If it stayed, a later pass could apply it a
  // second time.
  EXPECT_TRUE(quarn_redact::marks(marked).empty());
  const auto content = content_of(marked, 0);
  EXPECT_EQ(content.find("Secret"), std::string::npos) << content;
  EXPECT_NE(content.find("Kept"), std::string::npos) << content;
}

// Cutting glyphs must not shift the text after them. Each cut run is replaced by a TJ array
// holding a single number that moves as far as the glyphs did, and three setups check how that
// number is worked out.
TEST(RemoveHidden, HiddenTextKeepsTheAdvanceOfWhatWasCut) {
  PdfBuilder b;
  b.add_font("F1");
  // H, i and d of Helvetica advance 1.5 text units at size 10.
  b.add_page("BT /F1 10 Tf 72 700 Td 3 Tr (Hid) Tj 0 Tr (Vis) Tj 3 Tr [(H) -100 (i)] TJ ET");
  auto doc = open_document(b.build());
  const Hidden text[] = {Hidden::HiddenText};
  auto report = remove_hidden(doc, text);
  ASSERT_TRUE(report) << report.error().message();
  // Three glyphs from "Hid" and two from the TJ array. The -100 between H and i is spacing and
  // isn't counted.
  EXPECT_EQ(*report, (KindCounts{{Hidden::HiddenText, 5}}));
  auto content = content_of(doc, 0);
  // TJ numbers are thousandths of the font size and are subtracted from the position, so moving
  // forward takes a negative one: 722 + 222 + 556 = 1500 gives -1500.
  EXPECT_NE(content.find("[-1500] TJ"), std::string::npos) << content;
  EXPECT_NE(content.find("0 Tr (Vis) Tj"), std::string::npos) << content;
  // 722 for H, the 100 the TJ moved on, then 222 for i.
  EXPECT_NE(content.find("[-1044] TJ"), std::string::npos) << content;
  EXPECT_EQ(content.find("Hid"), std::string::npos);

  // Character and word spacing and horizontal scaling are part of the
  // advance: (5.56 + 1) + (2.78 + 1 + 2) + (5.56 + 1), halved.
  PdfBuilder spaced;
  spaced.add_font("F1");
  // The ' operator moves to the next line and then shows its string. Only the showing may go, so
  // the line move has to survive as a T* of its own, or later lines would land one line too high.
  spaced.add_page("BT /F1 10 Tf 50 Tz 2 Tw 1 Tc 3 Tr (a b) ' ET");
  auto spaced_doc = open_document(spaced.build());
  ASSERT_TRUE(remove_hidden(spaced_doc, text));
  auto spaced_content = content_of(spaced_doc, 0);
  // Horizontal scaling also applies to TJ numbers, so it must be divided out again. The advance is
  // 18.9 / 2 = 9.45 units, and 1890 / 1000 * 10 * 0.5 is 9.45 too. Leaving the scaling out would
  // give -945 and move half as far.
  EXPECT_NE(spaced_content.find("T*\n[-1890] TJ"), std::string::npos) << spaced_content;

  // Vertical writing: a cut glyph's advance runs down the column. Two-byte
  // codes of a font whose default vertical advance is 1000 units down, so
  // each hidden one leaves an adjustment of 1000, which moves down as far.
  PdfBuilder column;
  const auto font = column.add(
      "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V /DescendantFonts [<< /Type /Font /Subtype "
      "/CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 "
      ">>] >>");
  column.add_resources_entry("/Font << /V1 " + ref(font) + " >>");
  column.add_page("BT /V1 10 Tf 300 700 Td 3 Tr <0001> Tj 0 Tr <0002> Tj 3 Tr [<0003> <0004>] TJ ET");
  auto column_doc = open_document(column.build());
  ASSERT_TRUE(remove_hidden(column_doc, text));
  auto column_content = content_of(column_doc, 0);
  EXPECT_NE(column_content.find("[1000] TJ"), std::string::npos) << column_content;
  // Two hidden codes in one array are merged into one number, 1000 + 1000. The sign is positive
  // because subtracting it moves down, the way vertical text runs.
  EXPECT_NE(column_content.find("[2000] TJ"), std::string::npos) << column_content;
  EXPECT_NE(column_content.find("0 Tr <0002> Tj"), std::string::npos) << column_content;
}

// Content two pages share: each page gets a stream of its own, which is no
// longer this program's added content; the shared stream stays as it was
// and leaves the saved file.
TEST(RemoveHidden, SharedContentGivesEachPageItsOwnStream) {
  PdfBuilder b;
  b.add_font("F1");
  const auto first = b.add_page_stream("/TQAdded true", "BT /F1 10 Tf 72 700 Td (Vis) Tj 3 Tr (Secret) Tj ET");
  const auto second = b.add_page("0 0 1 1 re f");
  auto doc = open_document(b.build());
  // The reference is read from the first page after opening, then set on the second page, so both
  // name the very same stream object. The second page's own rectangle stream is no longer used.
  const auto shared = *doc.get(ObjRef{first, 0})->as_dict()->reference("Contents");
  ASSERT_TRUE(doc.update_dict(second, 0, [&](Dict& d) { d.set("Contents", Object(shared)); }));
  // Keeps a copy of the shared stream as it is now, to compare after the removal.
  const Object before = *doc.get(shared);

  const Hidden text[] = {Hidden::HiddenText};
  auto report = remove_hidden(doc, text);
  ASSERT_TRUE(report) << report.error().message();
  // The six glyphs of "Secret" count once for each page that draws them: 6 * 2 = 12, although the
  // text is stored once.
  EXPECT_EQ(*report, (KindCounts{{Hidden::HiddenText, 12}}));
  EXPECT_EQ(*doc.get(shared), before);
  std::vector<ObjRef> streams;
  for (std::size_t page = 0; page < 2; ++page) {
    const auto contents = doc.resolve(*quarn_model::pages(doc)[page].dict.get("Contents"));
    // After the rewrite, Contents is an array with one reference, even though it was a plain
    // reference before. Code that reads Contents has to accept both shapes.
    ASSERT_TRUE(contents->as_array());
    ASSERT_EQ(contents->as_array()->size(), 1u);
    const auto stream = (*contents->as_array())[0].as_ref();
    ASSERT_TRUE(stream);
    EXPECT_NE(*stream, shared);
    // TQAdded marked the old stream as content added by the program. A copy that kept the key
    // would still pass for such an addition although it now holds the page's own content.
    EXPECT_FALSE(doc.get(*stream)->as_stream()->dict.contains("TQAdded"));
    streams.push_back(*stream);
    EXPECT_EQ(content_of(doc, page).find("Secret"), std::string::npos);
    EXPECT_NE(content_of(doc, page).find("(Vis) Tj"), std::string::npos);
  }
  EXPECT_NE(streams[0], streams[1]);

  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  auto saved = open_document(*bytes);
  for (auto num : saved.object_numbers()) {
    // Objects that aren't streams are skipped. The others are decoded first, as a search in
    // compressed bytes would find nothing even if the text were there.
    const auto* stream = saved.get(num, saved.generation(num))->as_stream();
    if (!stream) continue;
    auto data = stream->decoded();
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()).find("Secret"), std::string::npos) << "object " << num;
  }
}

// Tr takes its number toward zero, as a viewer draws it; without one it is
// the default, visible 0.
TEST(RemoveHidden, RenderModeOperandsAreReadAsDrawn) {
  // Truncation decides the results: 3.7 becomes 3 and 7.2 becomes 7, and neither mode paints. -0.5
  // becomes 0, which is visible, where rounding down would give -1. In the cases with two Tr
  // operators the last one counts, so the earlier 3 no longer applies.
  const struct {
    const char* tr;
    bool hidden;
  } cases[] = {{"3.7 Tr", true}, {"7.2 Tr", true}, {"3 Tr Tr", false}, {"3 Tr 1e300 Tr", false}, {"3 Tr -0.5 Tr", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tr);
    PdfBuilder b;
    b.add_font("F1");
    b.add_page(std::string("BT /F1 10 Tf 72 700 Td ") + c.tr + " (Secret) Tj ET");
    auto doc = open_document(b.build());
    const Hidden text[] = {Hidden::HiddenText};
    auto report = remove_hidden(doc, text);
    // With nothing hidden to remove, the call fails with NoMarks instead of returning an empty
    // report, so a caller has to treat this kind as "nothing to do".
    if (!c.hidden) {
      ASSERT_FALSE(report);
      EXPECT_EQ(report.error().kind(), quarn_redact::RedactError::Kind::NoMarks);
      continue;
    }
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(*report, (KindCounts{{Hidden::HiddenText, 6}}));
    EXPECT_EQ(content_of(doc, 0).find("Secret"), std::string::npos);
  }
}

// One layer is off and one is on, and the hidden one is used in two ways: by a marked section in
// the page and by an image that names the layer in its own OC entry. Everything tied to the hidden
// layer goes, and the shown layer keeps its section and its definition.
TEST(RemoveHidden, HiddenLayersGoFromContentResourcesAndConfiguration) {
  PdfBuilder b;
  auto off = b.add("<< /Type /OCG /Name (Off) >>");
  auto on = b.add("<< /Type /OCG /Name (On) >>");
  auto picture = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /OC " + ref(off),
                              "x");
  b.add_resources_entry("/Properties << /L1 " + ref(off) + " /L2 " + ref(on) + " >> /XObject << /Im1 " +
                        ref(picture) + " >>");
  // The image is drawn outside any marked section. Looking at BDC and EMC alone would miss it; the
  // drawn object's dictionary has to be read to find its layer.
  b.add_page("/OC /L1 BDC 0 0 10 10 re f EMC /OC /L2 BDC 1 1 5 5 re f EMC q 10 0 0 10 0 0 cm /Im1 Do Q");
  b.add_catalog_entry("/OCProperties << /OCGs [" + ref(off) + " " + ref(on) + "] /D << /OFF [" + ref(off) +
                      "] /Order [" + ref(off) + " " + ref(on) + "] >> >>");
  auto doc = open_document(b.build());
  const Hidden layers[] = {Hidden::HiddenLayers};
  auto report = remove_hidden(doc, layers);
  ASSERT_TRUE(report) << report.error().message();
  auto content = content_of(doc, 0);
  EXPECT_EQ(content.find("/L1"), std::string::npos) << content;
  // The page had a single Do, so its absence shows that the drawing was cut and not just the name
  // taken out of the resources.
  EXPECT_EQ(content.find("Do"), std::string::npos) << content;
  EXPECT_NE(content.find("/OC /L2 BDC"), std::string::npos) << content;
  auto page = quarn_model::pages(doc)[0];
  auto resources = doc.resolve(*page.dict.get("Resources"));
  auto xobjects = doc.resolve(*resources->as_dict()->get("XObject"));
  EXPECT_FALSE(xobjects->as_dict()->contains("Im1"));
  auto cat = catalog(doc);
  auto properties = sub(doc, cat->second, "OCProperties");
  auto groups = doc.resolve(*properties->get("OCGs"));
  // The configuration must list just the shown group. The hidden one has to leave OCGs as well as
  // OFF and Order, since its name alone can give something away.
  EXPECT_EQ(*groups->as_array(), (std::vector<Object>{Object(ObjRef{on, 0})}));
  EXPECT_TRUE(hidden_layers(doc).empty());
}

// Content shown through an expression keeps the hidden groups the
// expression names defined; an expression with a part that is no
// expression can't be followed to its end, so every hidden group stays.
TEST(RemoveHidden, VisibleExpressionsKeepTheHiddenGroupsTheyMayName) {
  struct Case {
    const char* name;
    // The expression from the hidden group A and the shown group C (B is
    // hidden too and named nowhere; A is kept in both, named or not).
    std::string (*expression)(const std::string& a, const std::string& c);
    bool keeps_b;
  };
  const Case cases[] = {
      {"followed", [](const std::string& a, const std::string& c) { return "[/Or " + a + " " + c + "]"; }, false},
      // The number is no expression: the content is shown (no hidden group
      // can be named there), but the collection can't follow it.
      {"not followed", [](const std::string&, const std::string& c) { return "[/Or " + c + " 5]"; }, true},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    auto a = b.add("<< /Type /OCG /Name (A) >>");
    auto g = b.add("<< /Type /OCG /Name (B) >>");
    auto shown = b.add("<< /Type /OCG /Name (C) >>");
    // The membership dictionary holds the expression in VE, and the page names the membership, not
    // a group. Whether the section is visible follows from the groups inside the expression: with
    // Or, the shown C is enough in both cases.
    auto membership = b.add("<< /Type /OCMD /VE " + c.expression(ref(a), ref(shown)) + " >>");
    b.add_resources_entry("/Properties << /V " + ref(membership) + " >>");
    b.add_page("/OC /V BDC 0 0 10 10 re f EMC");
    b.add_catalog_entry("/OCProperties << /OCGs [" + ref(a) + " " + ref(g) + " " + ref(shown) + "] /D << /OFF [" +
                        ref(a) + " " + ref(g) + "] >> >>");
    auto doc = open_document(b.build());
    const Hidden layers[] = {Hidden::HiddenLayers};
    auto report = remove_hidden(doc, layers);
    ASSERT_TRUE(report) << c.name << ": " << report.error().message();
    // The section is visible, so it has to stay, along with the property name it refers to.
    EXPECT_NE(content_of(doc, 0).find("/OC /V BDC"), std::string::npos) << c.name;
    auto cat = catalog(doc);
    auto properties = sub(doc, cat->second, "OCProperties");
    auto groups = doc.resolve(*properties->get("OCGs"));
    // The expected list keeps the order of the original OCGs array, A, B, C, because the
    // comparison is made on the whole array. B is there just in the case that can't be followed.
    std::vector<Object> expected{Object(ObjRef{a, 0})};
    if (c.keeps_b) expected.emplace_back(ObjRef{g, 0});
    expected.emplace_back(ObjRef{shown, 0});
    EXPECT_EQ(*groups->as_array(), expected) << c.name;
  }
}

// A hidden picture is gone from the saved file, also from the resources
// another page shares with the page that drew it but does not draw it from.
TEST(RemoveHidden, HiddenPictureLeavesResourcesOtherPagesShare) {
  PdfBuilder b;
  auto off = b.add("<< /Type /OCG /Name (Off) >>");
  auto picture = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");
  b.add_resources_entry("/Properties << /L1 " + ref(off) + " >> /XObject << /Im1 " + ref(picture) + " >>");
  // The picture has no OC entry here and is hidden only by the section around it. Nothing in its
  // own dictionary says that it should go, so it has to be dropped because no visible drawing uses
  // it.
  b.add_page("/OC /L1 BDC q 10 0 0 10 0 0 cm /Im1 Do Q EMC");
  b.add_page("0 0 10 10 re f");
  b.add_catalog_entry("/OCProperties << /OCGs [" + ref(off) + "] /D << /OFF [" + ref(off) + "] >> >>");
  auto doc = open_document(b.build());
  const Hidden layers[] = {Hidden::HiddenLayers};
  auto report = remove_hidden(doc, layers);
  ASSERT_TRUE(report) << report.error().message();
  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  auto saved = open_document(*bytes);
  // Looks for any object of subtype Image. A leftover entry in the shared resources would keep the
  // picture reachable through the second page and bring it into the saved file.
  for (auto num : saved.object_numbers())
    if (const Dict* d = saved.get(num, saved.generation(num))->dict_or_stream_dict())
      EXPECT_NE(d->name("Subtype"), std::optional<std::string_view>("Image")) << "object " << num;
}

// A Type 3 glyph that only hidden text showed leaves its font.
TEST(RemoveHidden, GlyphOnlyHiddenTextShowedLeavesItsFont) {
  PdfBuilder b;
  auto a = b.add_stream("", "0 0 1 1 re f");
  auto c = b.add_stream("", "0 0 1 1 re f");
  auto font = b.add(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 "
      "/LastChar 98 /Widths [500 500] /Encoding << /Differences [97 /a /b] >> /CharProcs << /a " +
      ref(a) + " /b " + ref(c) + " >> >>");
  b.add_resources_entry("/Font << /T3 " + ref(font) + " >>");
  // Code 97 selects glyph a and is shown in mode 3; code 98 selects glyph b and is shown in mode
  // 0. The glyph procedures are streams that draw shapes, so a procedure left behind would still
  // tell what the hidden text looked like.
  b.add_page("BT /T3 12 Tf 3 Tr 10 10 Td (a) Tj 0 Tr (b) Tj ET");
  auto doc = open_document(b.build());
  const Hidden text[] = {Hidden::HiddenText};
  auto report = remove_hidden(doc, text);
  ASSERT_TRUE(report) << report.error().message();
  // The font is read under its old object number, so the change must reach that object or the
  // CharProcs it refers to. A new font under another number would fail here.
  auto procs = doc.resolve(*doc.get(font, 0)->as_dict()->get("CharProcs"));
  std::vector<std::string> glyphs;
  for (const auto& [name, value] : *procs->as_dict()) glyphs.push_back(name);
  EXPECT_EQ(glyphs, std::vector<std::string>{"b"});
}

// Forms that draw hidden content are stored anew and drawn under new names;
// the old forms stay as they were for whoever else draws them.
TEST(RemoveHidden, FormsAreRewrittenUnderNewNames) {
  PdfBuilder b;
  auto font = b.add_font("F1");
  auto off = b.add("<< /Type /OCG /Name (Off) >>");
  auto picture = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /OC " + ref(off),
                              "x");
  // The inner form reads the outer form's resources.
  auto inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
                            "BT /F1 10 Tf 3 Tr (In) Tj ET /Im1 Do 0 0 5 5 re f");
  auto outer = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Fm1 " +
                                ref(inner) + " /Im1 " + ref(picture) + " >> /Font << /F1 " + ref(font) + " >> >>",
                            "/Fm1 Do");
  auto shown = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "1 1 2 2 re f");
  b.add_resources_entry("/XObject << /Outer " + ref(outer) + " /Shown " + ref(shown) + " >>");
  b.add_page("/Outer Do /Shown Do");
  b.add_catalog_entry("/OCProperties << /OCGs [" + ref(off) + "] /D << /OFF [" + ref(off) + "] >> >>");
  auto doc = open_document(b.build());
  // A copy of the inner form before the removal, compared at the end to show that the old object
  // was not edited.
  const auto original = *doc.get(ObjRef{inner, 0});
  const Hidden both[] = {Hidden::HiddenText, Hidden::HiddenLayers};
  auto report = remove_hidden(doc, both);
  ASSERT_TRUE(report) << report.error().message();
  // New names count on from those the page's walk made: the inner copy,
  // finished first, is the first.
  EXPECT_EQ(content_of(doc, 0), " /TQRedacted2 Do  /Shown Do\n");
  // Returns a copy of the XObject names of a page, form or other holder. Both Resources and
  // XObject have to be present, since neither lookup is checked; an empty XObject dictionary is
  // fine.
  auto xobjects_of = [&](const Object& holder) {
    auto resources = doc.resolve(*holder.dict_or_stream_dict()->get("Resources"));
    return *doc.resolve(*resources->as_dict()->get("XObject"))->as_dict();
  };
  auto page = quarn_model::pages(doc)[0];
  Dict names = xobjects_of(Object(page.dict));
  // The old name goes once nothing on the page draws it, or the old form with its hidden text
  // would stay reachable. Shown holds nothing hidden, so it keeps its name and its object.
  EXPECT_FALSE(names.contains("Outer"));
  EXPECT_TRUE(names.contains("Shown"));
  auto outer_copy = doc.resolve(*names.get("TQRedacted2"));
  Dict outer_names = xobjects_of(*outer_copy);
  // The outer copy had both names for the inner form's sake: Fm1 to draw it and Im1 for the
  // picture it drew. With the inner form copied under a new name, neither is needed.
  EXPECT_FALSE(outer_names.contains("Fm1"));
  EXPECT_FALSE(outer_names.contains("Im1"));
  auto inner_copy = doc.resolve(*outer_names.get("TQRedacted1"));
  auto data = inner_copy->as_stream()->decoded();
  std::string text(data->begin(), data->end());
  EXPECT_EQ(text.find("(In)"), std::string::npos) << text;
  EXPECT_EQ(text.find("Im1"), std::string::npos) << text;
  // What was visible in the inner form has to come through, so the copy isn't simply emptied.
  EXPECT_NE(text.find("0 0 5 5 re f"), std::string::npos) << text;
  // The copy names its own resources: neither the hidden picture nor the
  // old form it replaces.
  EXPECT_TRUE(xobjects_of(*inner_copy).empty());
  EXPECT_EQ(*doc.get(ObjRef{inner, 0}), original);
  EXPECT_EQ(count_hidden_content_total(doc), 0u);
}

// A chain of forms nested past the limit ends there: the form the last one
// it opens draws is dropped, with the hidden text only it held.
TEST(RemoveHidden, FormsNestedPastTheLimitAreDropped) {
  PdfBuilder b;
  auto font = b.add_font("F1");
  constexpr std::size_t kForms = 51;
  std::vector<std::uint32_t> forms(kForms);
  // All numbers are reserved before any form is written, because each form but the last refers to
  // the one after it.
  for (auto& form : forms) form = b.reserve();
  for (std::size_t i = 0; i < kForms; ++i) {
    const bool last = i + 1 == kForms;
    // Form i draws a small rectangle and then form i + 1 under the name N. The last one, at index
    // 50, draws no form and holds the hidden text.
    b.set_stream(forms[i],
                 "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 " + ref(font) +
                     " >>" + (last ? std::string() : " /XObject << /N " + ref(forms[i + 1]) + " >>") + " >>",
                 last ? "BT /F1 10 Tf 3 Tr 72 700 Td (deepest) Tj ET" : "0 0 1 1 re f /N Do");
  }
  b.add_resources_entry("/XObject << /N " + ref(forms[0]) + " >>");
  b.add_page("/N Do");
  auto doc = open_document(b.build());
  const Hidden text[] = {Hidden::HiddenText};
  auto report = remove_hidden(doc, text);
  ASSERT_TRUE(report) << report.error().message();

  // Follow the chain as the page now draws it.
  Object holder(quarn_model::pages(doc)[0].dict);
  std::string content = content_of(doc, 0);
  std::size_t depth = 0;
  for (;;) {
    const auto at = content.find("/TQRedacted");
    if (at == std::string::npos) break;
    // Cuts the name out between the slash and the next space: for "/TQRedacted7 Do" that is
    // "TQRedacted7", without the slash, as the resource dictionary stores it.
    const std::string name = content.substr(at + 1, content.find(' ', at) - at - 1);
    auto resources = doc.resolve(*holder.dict_or_stream_dict()->get("Resources"));
    auto next = doc.resolve(*doc.resolve(*resources->as_dict()->get("XObject"))->as_dict()->get(name));
    ASSERT_TRUE(next->as_stream()) << name;
    // The copy becomes the next holder, so its own resources are used for the name found in its
    // content. The page's resources would not know the deeper names.
    holder = *next;
    auto data = next->as_stream()->decoded();
    content.assign(data->begin(), data->end());
    ++depth;
    // Keeps the loop finite. If a copy ever drew itself or an earlier one, the search would go
    // round forever without this bound.
    ASSERT_LE(depth, kForms);
  }
  // Of the 51 forms, those at index 0 to 49 are copied, which makes 50 steps. The copy of the form
  // at index 49 keeps its rectangle but no longer draws the one at index 50.
  EXPECT_EQ(depth, 50u);
  EXPECT_EQ(content.find("Do"), std::string::npos) << content;
  EXPECT_NE(content.find("0 0 1 1 re f"), std::string::npos) << content;
  EXPECT_EQ(count_hidden_content_total(doc), 0u);
}

// Three ways in which a removal can't be certain of its result: a stream that can't be decoded, a
// page nested too deep, and a layer decision left open. Each must end in UnreadableContent instead
// of a partial removal.
TEST(RemoveHidden, RefusalsForWhatCantBeRead) {
  const Hidden text[] = {Hidden::HiddenText};
  PdfBuilder u;
  u.add_stream("/Filter /FlateDecode", "not deflate");
  u.add_page("");
  auto broken = open_document(u.build());
  auto page = quarn_model::pages(broken)[0];
  Object changed = *broken.get(page.id);
  // Object 1 is the stream that was added first, with data that doesn't match its filter. Pointing
  // the page at it makes the page's content undecodable while the file around it still opens
  // normally.
  changed.dict_or_stream_dict_mut()->set("Contents", Object(ObjRef{1, 0}));
  ASSERT_TRUE(broken.set_existing(page.id.num, page.id.generation, std::move(changed)));
  auto unread = remove_hidden(broken, text);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().kind(), RedactError::Kind::UnreadableContent);
  // The error's number is the page, counted from 1, not the page index.
  EXPECT_EQ(unread.error().number(), 1u);

  // Saved states nested past what the walk keeps can't be followed.
  PdfBuilder q;
  q.add_font("F1");
  std::string deep(5000 * 2, ' ');
  // Fills every second character, giving "q q q ..." with 5000 saves; the same string with Q
  // restores them all. The page is well formed and balanced, so the depth alone is the reason for
  // the refusal.
  for (std::size_t i = 0; i < 5000; ++i) deep[2 * i] = 'q';
  std::string back = deep;
  for (auto& c : back)
    if (c == 'q') c = 'Q';
  q.add_page(deep + " BT /F1 10 Tf 3 Tr (x) Tj ET " + back);
  auto nested = open_document(q.build());
  auto refused = remove_hidden(nested, text);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), RedactError::Kind::UnreadableContent);
  // A refusal must leave the document as it was. A caller can then report the error and go on
  // using the document without reloading it.
  EXPECT_TRUE(nested.modified_objects().empty());

  // A membership naming more groups than are judged: the one left out is
  // shown and would keep the content, so nothing is removed on a guess.
  PdfBuilder o;
  auto hidden_group = o.add("<< /Type /OCG /Name (A) >>");
  auto shown_group = o.add("<< /Type /OCG /Name (B) >>");
  std::string many;
  // Lists the hidden group as often as the limit allows, which puts the shown group one place past
  // it. The membership has no P entry, and the default is that any one visible group shows the
  // content, so that last entry decides the outcome.
  for (std::size_t i = 0; i < quarn_model::optional_content::kMaxListed; ++i) many += ref(hidden_group) + " ";
  auto listed_membership = o.add("<< /Type /OCMD /OCGs [" + many + ref(shown_group) + "] >>");
  o.add_resources_entry("/Properties << /V " + ref(listed_membership) + " >>");
  o.add_page("/OC /V BDC 0 0 10 10 re f EMC");
  o.add_catalog_entry("/OCProperties << /OCGs [" + ref(hidden_group) + " " + ref(shown_group) + "] /D << /OFF [" +
                      ref(hidden_group) + "] >> >>");
  auto listed = open_document(o.build());
  const Hidden layers[] = {Hidden::HiddenLayers};
  auto undecided = remove_hidden(listed, layers);
  ASSERT_FALSE(undecided);
  EXPECT_EQ(undecided.error().kind(), RedactError::Kind::UnreadableContent);
  EXPECT_TRUE(listed.modified_objects().empty());
}

// Flattened without an appearance, a field's value would vanish: the field
// is drawn first, and its value is page content afterwards.
TEST(RemoveHidden, FieldWithoutAppearanceIsDrawnBeforeFlattening) {
  PdfBuilder f;
  // There is no AP entry, just DA with the font and size to draw with. The page itself is empty,
  // so if the value turns up in a stream later, it was put there by the removal.
  auto widget = f.add(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (value) /DA (/Helv 10 Tf 0 g) /Rect [0 0 80 20] >>");
  f.add_page("", 612, 792, "/Annots [" + ref(widget) + "]");
  f.add_catalog_entry("/AcroForm << /Fields [" + ref(widget) + "] >>");
  auto form = open_document(f.build());
  const Hidden fields[] = {Hidden::FormFields};
  auto removed = remove_hidden(form, fields);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_FALSE(form.get(*form.root())->dict_or_stream_dict()->contains("AcroForm"));
  // The widget was the only annotation, so the whole Annots entry goes instead of staying as an
  // empty array.
  EXPECT_FALSE(quarn_model::pages(form)[0].dict.contains("Annots"));
  // The drawn appearance is what the saved file's streams show now.
  auto bytes = quarn_cos::writer::write_full(form, {});
  ASSERT_TRUE(bytes);
  auto saved = open_document(*bytes);
  bool shown = false;
  // Searches every stream that decodes, since the value may end up in the page's content or in a
  // form the page draws. The test doesn't depend on which of the two is used.
  for (auto num : saved.object_numbers())
    if (const auto* stream = saved.get(num, saved.generation(num))->as_stream())
      if (auto data = stream->decoded()) shown = shown || std::string(data->begin(), data->end()).find("(value)") != std::string::npos;
  EXPECT_TRUE(shown);
}

// Draws the line between what goes and what stays for this kind. Link annotations go whole, and
// scripts are taken off annotations and bookmarks that stay. Jumps within the document, GoTo
// actions and a plain destination, are kept.
TEST(RemoveHidden, ActionsOffKeptAnnotationsAndBookmarks) {
  PdfBuilder b;
  auto text = b.add("<< /Subtype /Text /Rect [0 0 5 5] /A << /S /GoTo /D [0 /Fit] >> >>");
  auto screen = b.add("<< /Subtype /Screen /Rect [0 0 5 5] /A << /S /JavaScript /JS (x) >> >>");
  auto link = b.add("<< /Subtype /Link /Rect [0 0 5 5] >>");
  auto second = b.reserve();
  auto first = b.add("<< /Title (a) /A << /S /JavaScript /JS (y) >> /Next " + ref(second) + " >>");
  b.set(second, "<< /Title (b) /A << /S /GoTo /D [0 /Fit] >> >>");
  auto outlines = b.add("<< /First " + ref(first) + " >>");
  // The structure element points to the link annotation through an object reference and also has
  // marked content 0. Once the link is gone, the first would point at nothing, while the second is
  // still valid.
  auto objr = b.add("<< /Type /OBJR /Obj " + ref(link) + " >>");
  auto element = b.add("<< /S /Link /Alt (to x) /K [" + ref(objr) + " 0] >>");
  auto tree = b.add("<< /Type /StructTreeRoot /K [" + ref(element) + "] >>");
  b.add_page("", 612, 792, "/Annots [" + ref(text) + " " + ref(screen) + " " + ref(link) + "]");
  b.add_catalog_entry("/Outlines " + ref(outlines) + " /StructTreeRoot " + ref(tree) +
                      " /OpenAction [0 /Fit]");
  auto doc = open_document(b.build());
  const Hidden links[] = {Hidden::LinksActionsScripts};
  ASSERT_TRUE(remove_hidden(doc, links));
  auto annots = quarn_redact::annots_of(doc, quarn_model::pages(doc)[0]);
  // The Text and Screen annotations stay, in their old order. The link is removed although it has
  // no action at all: being a link is enough.
  EXPECT_EQ(annots, (std::vector<Object>{Object(ObjRef{text, 0}), Object(ObjRef{screen, 0})}));
  EXPECT_TRUE(doc.get(ObjRef{text, 0})->as_dict()->contains("A"));
  EXPECT_FALSE(doc.get(ObjRef{screen, 0})->as_dict()->contains("A"));
  EXPECT_FALSE(doc.get(ObjRef{first, 0})->as_dict()->contains("A"));
  EXPECT_TRUE(doc.get(ObjRef{second, 0})->as_dict()->contains("A"));
  auto el = doc.get(ObjRef{element, 0});
  // Just the object reference leaves the list of kids. K stays an array even with one entry, and
  // the alternate text goes because it described the removed link's target.
  EXPECT_EQ(*el->as_dict()->get("K"), Object(quarn_cos::object::Array{Object(0)}));
  EXPECT_FALSE(el->as_dict()->contains("Alt"));
  // A destination array is no action.
  EXPECT_TRUE(catalog(doc)->second.contains("OpenAction"));
}

// Structure elements whose marked content lost something lose the text
// that may describe it; others keep theirs.
TEST(RemoveHidden, TaggedTextOfCutContentGoes) {
  PdfBuilder b;
  b.add_font("F1");
  auto off = b.add("<< /Type /OCG /Name (Off) >>");
  auto root = b.reserve();
  auto hidden_text = b.add("<< /S /Span /P " + ref(root) + " /K 0 /ActualText (secret) >>");
  auto figure = b.add("<< /S /Figure /P " + ref(root) + " /K 1 /Alt (draft sketch) >>");
  auto shown = b.add("<< /S /P /P " + ref(root) + " /K 2 /Alt (kept) >>");
  b.set(root, "<< /Type /StructTreeRoot /K [" + ref(hidden_text) + " " + ref(figure) + " " + ref(shown) + "] >>");
  b.add_resources_entry("/Properties << /L1 " + ref(off) + " >>");
  // Section 0 loses its text through the render mode, section 1 lies inside the hidden layer, and
  // section 2 is visible. The figure's section has no layer of its own, so it must be cut along
  // with the one around it.
  b.add_page("/Span << /MCID 0 >> BDC BT /F1 10 Tf 3 Tr (secret) Tj ET EMC "
             "/OC /L1 BDC /Figure << /MCID 1 >> BDC 0 0 5 5 re f EMC EMC "
             "/P << /MCID 2 >> BDC BT /F1 10 Tf 0 Tr 72 700 Td (kept) Tj ET EMC");
  b.add_catalog_entry("/StructTreeRoot " + ref(root) + " /OCProperties << /OCGs [" + ref(off) + "] /D << /OFF [" +
                      ref(off) + "] >> >>");
  auto doc = open_document(b.build());
  // The elements were created before the page, so they couldn't name it then. The page's reference
  // is read from the opened document and written into each element; a bare number in K has meaning
  // only together with a page.
  auto real_page = quarn_model::pages(doc)[0].id;
  // The elements name their page.
  for (auto element : {hidden_text, figure, shown}) {
    Object e = *doc.get(ObjRef{element, 0});
    e.dict_or_stream_dict_mut()->set("Pg", Object(real_page));
    doc.set(element, 0, std::move(e));
  }
  const Hidden both[] = {Hidden::HiddenText, Hidden::HiddenLayers};
  auto report = remove_hidden(doc, both);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_FALSE(doc.get(ObjRef{hidden_text, 0})->as_dict()->contains("ActualText"));
  EXPECT_FALSE(doc.get(ObjRef{figure, 0})->as_dict()->contains("Alt"));
  EXPECT_TRUE(doc.get(ObjRef{shown, 0})->as_dict()->contains("Alt"));
  // Kids naming sections that no longer draw anything go with them.
  EXPECT_FALSE(doc.get(ObjRef{hidden_text, 0})->as_dict()->contains("K"));
  EXPECT_FALSE(doc.get(ObjRef{figure, 0})->as_dict()->contains("K"));
  // The kept element's K is still the plain number 2: numbers of sections that stay are not
  // reassigned.
  EXPECT_EQ(*doc.get(ObjRef{shown, 0})->as_dict()->get("K"), Object(2));
}

// Structure elements of text cut from a form lose their text and their
// references to it; references to what stayed follow the form to the copy
// the page now draws.
TEST(RemoveHidden, TaggedTextOfCutFormContentFollowsTheCopy) {
  PdfBuilder b;
  auto font = b.add_font("F1");
  auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 " +
                               ref(font) + " >> >>",
                           "/Span << /MCID 0 >> BDC BT /F1 10 Tf 3 Tr 72 600 Td (secret) Tj ET EMC "
                           "/P << /MCID 1 >> BDC BT /F1 10 Tf 0 Tr 72 700 Td (kept) Tj ET EMC");
  b.add_resources_entry("/XObject << /Fm " + ref(form) + " >>");
  auto root = b.reserve();
  auto cut = b.reserve();
  auto kept = b.reserve();
  auto page = b.add_page("/Fm Do");
  // A marked content reference names a section inside a form, which is why it carries the form in
  // Stm. The number alone would be looked up in the page's own content.
  auto mcr = [&](int id) { return "<< /Type /MCR /Stm " + ref(form) + " /MCID " + std::to_string(id) + " >>"; };
  // The cut element holds its reference directly in K and the kept one holds it in an array, so
  // both shapes of K are covered.
  b.set(cut, "<< /S /Span /P " + ref(root) + " /Pg " + ref(page) + " /K " + mcr(0) + " /ActualText (secret) >>");
  b.set(kept, "<< /S /P /P " + ref(root) + " /Pg " + ref(page) + " /K [" + mcr(1) + "] /Alt (kept) >>");
  b.set(root, "<< /Type /StructTreeRoot /K [" + ref(cut) + " " + ref(kept) + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open_document(b.build());
  const Hidden text[] = {Hidden::HiddenText};
  auto report = remove_hidden(doc, text);
  ASSERT_TRUE(report) << report.error().message();
  ASSERT_EQ(content_of(doc, 0), " /TQRedacted1 Do \n");
  auto resources = doc.resolve(*quarn_model::pages(doc)[0].dict.get("Resources"));
  // The new stream's reference is taken from the page's resources, the same place from which the
  // page draws it. That is the object the kept element has to point to.
  auto copy = doc.resolve(*resources->as_dict()->get("XObject"))->as_dict()->reference("TQRedacted1");
  ASSERT_TRUE(copy);
  auto cut_element = doc.get(ObjRef{cut, 0});
  EXPECT_FALSE(cut_element->as_dict()->contains("ActualText"));
  EXPECT_FALSE(cut_element->as_dict()->contains("K"));
  auto kept_element = doc.get(ObjRef{kept, 0});
  EXPECT_TRUE(kept_element->as_dict()->contains("Alt"));
  const auto* kids = kept_element->as_dict()->get("K")->as_array();
  ASSERT_TRUE(kids && kids->size() == 1);
  // If Stm still named the old form, the element would refer to content the page no longer draws,
  // and it would keep that form with its hidden text in the saved file.
  EXPECT_EQ((*kids)[0].as_dict()->reference("Stm"), copy);
  EXPECT_EQ((*kids)[0].as_dict()->integer("MCID"), 1);
}

// Hidden text goes from a page that draws an inline image whose extent the
// image itself settles; one whose end had to be searched for refuses the
// page, since what follows it may have been misread.
TEST(RemoveHidden, InlineImagesSettledOrSearchedFor) {
  // How the end is known in the first three: 2 * 1 pixels of 8 bit gray make 2 bytes, "ab"; L
  // states a length of 2; and the ASCII85 data ends at its own ~> mark. The last has neither a
  // stated length nor a size that follows from the picture, since DCT data is compressed.
  struct Case {
    std::string image;
    bool removed;
  } cases[] = {
      {"BI /W 2 /H 1 /BPC 8 /CS /G ID ab EI", true},
      {"BI /W 9 /H 9 /F /DCT /L 2 ID \xff\xd8 EI", true},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /F /A85 ID zz~> EI", true},
      {"BI /W 9 /H 9 /F /DCT ID \xff\xd8 EI", false},
  };
  const Hidden text[] = {Hidden::HiddenText};
  for (const auto& c : cases) {
    PdfBuilder b;
    b.add_font("F1");
    // The hidden text comes after the image on purpose. If the image's end were taken wrongly,
    // these operators could be mistaken for image data, or image data for operators.
    b.add_page("q 10 0 0 10 20 20 cm " + c.image + " Q BT /F1 10 Tf 3 Tr 72 700 Td (secret) Tj ET");
    auto doc = open_document(b.build());
    auto removed = remove_hidden(doc, text);
    if (!c.removed) {
      ASSERT_FALSE(removed) << c.image;
      EXPECT_EQ(removed.error().kind(), RedactError::Kind::UnreadableContent) << c.image;
      EXPECT_EQ(removed.error().number(), 1u) << c.image;
      continue;
    }
    ASSERT_TRUE(removed) << c.image << ": " << removed.error().message();
    const std::string after = content_of(doc, 0);
    EXPECT_EQ(after.find("secret"), std::string::npos) << after;
    // The image must come out exactly as it went in, from BI to EI, data bytes included.
    EXPECT_NE(after.find(c.image), std::string::npos) << after;
  }
}

// What the hidden content pass does with what it can't read or clean: the
// count takes a page it can't read as one item and goes on; the removal
// refuses, naming the page (from 1), or passes the cleaning's failure on.
TEST(HiddenContentPass, FailureTable) {
  const std::string hidden_ab = "BT /F1 10 Tf 3 Tr 72 700 Td (ab) Tj ET";
  struct Case {
    const char* what;
    // A function and not a finished document, because every case needs two fresh ones: one to
    // count in and one to try the removal on.
    std::function<Document()> build;
    std::uint64_t counted;
    RedactError::Kind refusal;
    std::size_t page;  // the refusal's page number, 0 when it names none
    const char* message = nullptr;  // the refusal's text, where it is fixed
  };
  const std::vector<Case> cases = {
      {"page 2 can't be decoded",
       [&] {
         PdfBuilder b;
         b.add_font("F1");
         b.add_page(hidden_ab);
         b.add_page_stream("/Filter /FlateDecode", "not deflate data");
         return open_document(b.build());
       },
       2 + 1, RedactError::Kind::UnreadableContent, 2},
      {"a form the page draws can't be read",
       [&] {
         PdfBuilder b;
         b.add_font("F1");
         auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
         b.add_resources_entry("/XObject << /X " + ref(form) + " >>");
         b.add_page(hidden_ab + " /X Do");
         // The damage is done to the finished bytes, so the page still names the form while the
         // object itself can't be read.
         return open_document(quarn_testkit::damage::break_objects(b.build(), {form}));
       },
       2 + 1, RedactError::Kind::UnreadableContent, 1},
      {"an inline image whose end had to be searched for",
       [&] {
         PdfBuilder b;
         b.add_font("F1");
         b.add_page("q 10 0 0 10 20 20 cm BI /W 9 /H 9 /F /DCT ID \xff\xd8 EI Q " + hidden_ab);
         return open_document(b.build());
       },
       2, RedactError::Kind::UnreadableContent, 1},
      {"a structure element in place names the cut section",
       [&] {
         PdfBuilder b;
         b.add_font("F1");
         auto root = b.reserve();
         auto page = b.add_page("/Span << /MCID 0 >> BDC " + hidden_ab + " EMC");
         // The Sect and Span elements are written straight into the K arrays and have no object
         // numbers of their own. The count still finds the two glyphs of "ab"; it is the removal
         // that stops, with an error that names no page.
         b.set(root, "<< /Type /StructTreeRoot /K [<< /S /Sect /Pg " + ref(page) +
                         " /K [<< /S /Span /K 0 >>] >>] >>");
         b.add_catalog_entry("/StructTreeRoot " + ref(root));
         return open_document(b.build());
       },
       2, RedactError::Kind::TagsUncleanable, 0},
      {"the page draws more forms than a walk opens",
       [&] {
         PdfBuilder b;
         b.add_font("F1");
         auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
         b.add_resources_entry("/XObject << /X " + ref(form) + " >>");
         std::string draws;
         // One form drawn 50001 times passes the limit, so it is draws that are counted, not
         // different forms. The hidden text comes after them all and still adds its 2 to the
         // count, plus 1 for the page that could not be followed to its end.
         for (std::size_t i = 0; i < 50001; ++i) draws += "/X Do ";
         b.add_page(draws + hidden_ab);
         return open_document(b.build());
       },
       2 + 1, RedactError::Kind::Cos, 0,
       "stream data could not be decoded: the page draws more than 50000 form XObjects"},
  };
  for (const auto& c : cases) {
    Document counted = c.build();
    // The last argument chooses between counting and removing; the two before it switch the kinds
    // on. Counting succeeds in every case of the table, even where removal on the same content
    // refuses.
    auto count = content_pass(counted, true, true, false);
    ASSERT_TRUE(count) << c.what << ": " << count.error().message();
    EXPECT_EQ(count->found, c.counted) << c.what;
    // Counting must never change the document, whatever it meets.
    EXPECT_TRUE(counted.modified_objects().empty()) << c.what;

    Document removed = c.build();
    auto removal = content_pass(removed, true, true, true);
    ASSERT_FALSE(removal) << c.what;
    EXPECT_EQ(removal.error().kind(), c.refusal) << c.what << ": " << removal.error().message();
    EXPECT_EQ(removal.error().number(), c.page) << c.what;
    // Just the form limit case has a fixed message. For that one the test also checks that the
    // refused removal left nothing modified.
    if (c.message) {
      EXPECT_EQ(removal.error().message(), c.message) << c.what;
      EXPECT_TRUE(removed.modified_objects().empty()) << c.what;
    }
  }

  // With neither kind asked for, no page is read.
  PdfBuilder b;
  // The page can't be decoded, so reading it would show as a count of 1 or as a refusal. A result
  // of 0 in both modes therefore proves that it was never opened.
  b.add_page_stream("/Filter /FlateDecode", "not deflate data");
  Document doc = open_document(b.build());
  for (bool remove : {false, true}) {
    auto none = content_pass(doc, false, false, remove);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->found, 0u);
    EXPECT_TRUE(none->kept_layers.empty());
  }
}

// Contrasts the two entry points when there is nothing to find. sanitize succeeds with an empty
// report and still asks for a full save, whereas remove_hidden, asked for particular kinds, fails
// with NoMarks.
TEST(Sanitize, ACleanDocumentSucceedsEmpty) {
  PdfBuilder b;
  b.add_page("");
  auto doc = open_document(b.build());
  auto report = sanitize(doc);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->empty());
  EXPECT_TRUE(doc.full_save_required());

  const Hidden none[] = {Hidden::Comments, Hidden::Bookmarks};
  auto removed = remove_hidden(doc, none);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), RedactError::Kind::NoMarks);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
