// Comments coming in from XFDF and FDF files, and their placing on pages.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "quarn_cos/holding.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_xfdf/comments.hpp"
#include "quarn_xfdf/fdf.hpp"
#include "quarn_xfdf/import.hpp"
#include "quarn_xfdf/paste.hpp"
#include "quarn_xfdf/xfdf.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_xfdf;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;
using quarn_testkit::r;

// A document of `count` empty pages, with `annots` (object texts) listed on
// the first page.
Document pages_doc(int count, const std::vector<std::string>& annots = {}) {
  // Annotations are added before the pages, so the first gets object number 1, the second 2, and
  // so on. The object texts in the tests rely on this when they write references such as /IRT 1 0
  // R.
  quarn_testkit::PdfBuilder pdf;
  std::string list;
  for (const auto& body : annots) list += r(pdf.add(body)) + " ";
  for (int i = 0; i < count; ++i)
    pdf.add_page("", 612, 792, i == 0 && !annots.empty() ? "/Annots [" + list + "]" : "");
  return quarn_testkit::open_document(pdf);
}

std::vector<ObjRef> page_refs(const Document& doc) {
  std::vector<ObjRef> out;
  for (const auto& page : quarn_model::pages(doc)) out.push_back(page.id);
  return out;
}

// The references listed on a page, in order.
std::vector<ObjRef> listed(const Document& doc, std::size_t page) {
  // A page without /Annots gives an empty list. The array may be direct or behind a reference,
  // hence the resolve, but its items must be references: an inline annotation dictionary would
  // have no reference to read.
  std::vector<ObjRef> out;
  const auto object = doc.get(page_refs(doc).at(page));
  const Object* annots = object->dict_or_stream_dict()->get("Annots");
  if (annots == nullptr) return out;
  const auto array = doc.resolve(*annots);
  for (const Object& item : *array->as_array()) out.push_back(*item.as_ref());
  return out;
}

// Returns a copy, so what a test holds doesn't change with later imports. The reference must lead
// to a dictionary or a stream.
Dict dict_at(const Document& doc, ObjRef ref) { return *doc.get(ref)->dict_or_stream_dict(); }

// The entry as compact PDF text, "" when absent.
std::string held_get(const Dict& dict, std::string_view key) {
  // Absent and present entries compare as plain strings, so a missing key shows up as a failed
  // comparison and not as a null dereference.
  const Object* value = dict.get(key);
  return value ? compact_text(*value) : std::string();
}

// Both arguments go in as raw markup, so callers escape special characters themselves. `rest`
// follows the closed annots element, which is where a test can put fields.
std::string xfdf(const std::string& annots, const std::string& rest = {}) {
  return "<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>" + annots + "</annots>" + rest +
         "</xfdf>";
}

TEST(ImportComments, ExportedCommentsComeBackIntoACleanCopy) {
  // The four annotations become objects 1 to 4, so /IRT 1 0 R makes the text note a reply to the
  // square.
  auto source = pages_doc(2, {"<< /Type /Annot /Subtype /Square /Rect [10 20 110 220] /NM (sq) /C [1 0 0] >>",
                              "<< /Type /Annot /Subtype /Circle /Rect [5 5 50 50] /NM (ci) >>",
                              "<< /Type /Annot /Subtype /Ink /Rect [0 0 9 9] /NM (in) /InkList [[1 2 3 4]] >>",
                              "<< /Type /Annot /Subtype /Text /Rect [1 1 21 21] /NM (re) /IRT 1 0 R >>"});
  const std::string text = xfdf::export_xfdf(source, true, false, "a.pdf");
  auto target = pages_doc(2);

  auto report = import(target, quarn_testkit::to_bytes(text));
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->comments, 4u);
  // The placed comments are expected in the order of the source page, which lets the loop below
  // pair them with `want` by index.
  const auto placed = listed(target, 0);
  ASSERT_EQ(placed.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> want{{"Square", "[10 20 110 220]"},
                                                              {"Circle", "[5 5 50 50]"},
                                                              {"Ink", "[0 0 9 9]"},
                                                              {"Text", "[1 1 21 21]"}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Dict d = dict_at(target, placed[i]);
    EXPECT_EQ(d.name("Subtype"), std::optional<std::string_view>(want[i].first));
    EXPECT_EQ(compact_text(*d.get("Rect")), want[i].second);
    // /P must name the target's page; the source's page number would mean nothing in this
    // document.
    EXPECT_EQ(d.reference("P"), page_refs(target)[0]);
  }
  EXPECT_EQ(dict_at(target, placed[3]).reference("IRT"), placed[0]) << "the reply points at the placed parent";

  // A second import replaces each comment under its own number.
  auto again = import(target, quarn_testkit::to_bytes(text));
  ASSERT_TRUE(again) << again.error().message();
  // Equal lists mean the same object numbers in the same order. The match goes through /NM, which
  // all four comments carry; without a name there would be nothing to recognise them by.
  EXPECT_EQ(listed(target, 0), placed) << "the page's /Annots does not grow";
}

TEST(ImportComments, SeedNumbersEveryElementAndRepliesStayAmongThemselves) {
  // The name "old" is already taken in the document, so the third pasted element has a parent it
  // could find there but must not use.
  auto doc = pages_doc(1, {"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /NM (old) >>"});
  const std::string text = xfdf(
      "<Square page=\"0\" rect=\"0,0,10,10\" name=\"a\"/><popup/>"
      "<circle page=\"0\" rect=\"0,0,5,5\" name=\"b\" inreplyto=\"a\"/>"
      "<text page=\"0\" rect=\"1,1,2,2\" inreplyto=\"old\"/>",
      "<fields><field name=\"x\"><value>1</value></field></fields>");
  std::vector<ObjRef> before = listed(doc, 0);
  // The vertical offset of 1 is finite, yet the rectangle checked below stays at [0 0 10 10]: one
  // non-finite half cancels the whole move, not just its own axis.
  auto pasted = xfdf::import_comments(doc, text, 0, "s", std::pair{NAN, 1.0});
  ASSERT_TRUE(pasted) << pasted.error().message();
  // Three of the four elements count: the bare popup makes no comment. The capital S in Square
  // does not keep that element out.
  EXPECT_EQ(pasted->comments, 3u);
  ASSERT_EQ(pasted->placed.size(), 3u);
  const Dict square = dict_at(doc, pasted->placed[0]), circle = dict_at(doc, pasted->placed[1]),
             text_note = dict_at(doc, pasted->placed[2]);
  // The seed replaces the names in the text: "a" is stored as s-1. Replies therefore have to be
  // matched by the old names, as the circle's inreplyto="a" is, before those are lost.
  EXPECT_EQ(compact_text(*square.get("NM")), "(s-1)");
  EXPECT_EQ(compact_text(*circle.get("NM")), "(s-3)") << "the popup element counts in the numbering";
  EXPECT_EQ(circle.reference("IRT"), pasted->placed[0]);
  EXPECT_FALSE(text_note.contains("IRT")) << "a pasted reply links only to pasted comments";
  EXPECT_EQ(compact_text(*square.get("Rect")), "[0 0 10 10]") << "a non-finite offset moves nothing";
  EXPECT_EQ(listed(doc, 0).size(), before.size() + 3);

  // Page indexes count from 0 while messages count from 1, so index 1 in a one-page document is
  // reported as page 2.
  auto beyond = xfdf::import_comments(doc, text, 1, "t", std::nullopt);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message(), "the file can't be read: page 2 is not in the document");
}

TEST(ImportComments, PageAttributeAndOffset) {
  struct Case {
    std::string page;
    bool lands;
  };
  // The document has pages 0 and 1. A plus sign and leading zeros are accepted; a minus sign, a
  // space, a decimal point, an empty value, an index past the end and a number too large for an
  // integer are not.
  for (const Case& c : {Case{"1", true}, Case{"+1", true}, Case{"01", true}, Case{"-1", false}, Case{" 1", false},
                        Case{"1.0", false}, Case{"", false}, Case{"2", false},
                        Case{"99999999999999999999999", false}}) {
    auto doc = pages_doc(2);
    auto report = xfdf::import_xfdf_with(doc, xfdf("<square page=\"" + c.page + "\" rect=\"0,0,1,1\"/>"), {});
    // An element with an unusable page is passed over while the import still succeeds, so the
    // outcome has to be read from the page's list.
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(listed(doc, 1).size(), c.lands ? 1u : 0u) << "page=" << c.page;
  }
  auto doc = pages_doc(3);
  xfdf::ImportOptions options;
  options.page = 2;
  // The offset is added to x and y alternately. The rectangle 100,100,200,150 becomes
  // 110,95,210,145, and the first quad point 1,2 becomes 11,-3. The pop-up's own rectangle moves
  // by the same amount, from 0,0,10,10 to 10,-5,20,5.
  options.offset = std::pair{10.0, -5.0};
  auto report = xfdf::import_xfdf_with(
      doc,
      xfdf("<highlight page=\"0\" rect=\"100,100,200,150\" coords=\"1,2,3,4,5,6,7,8\">"
           "<popup rect=\"0,0,10,10\" open=\"yes\"/></highlight>"),
      options);
  ASSERT_TRUE(report) << report.error().message();
  const auto on_third = listed(doc, 2);
  ASSERT_EQ(on_third.size(), 2u) << "the target page wins over the element's page, pop-up listed after";
  const Dict mark = dict_at(doc, on_third[0]);
  EXPECT_EQ(compact_text(*mark.get("Rect")), "[110 95 210 145]");
  EXPECT_EQ(compact_text(*mark.get("QuadPoints")), "[11 -3 13 -1 15 1 17 3]");
  const Dict popup = dict_at(doc, on_third[1]);
  EXPECT_EQ(compact_text(*popup.get("Rect")), "[10 -5 20 5]");
  EXPECT_EQ(popup.get("Open")->as_bool(), std::optional(true));
  // The link has to hold in both directions: /Parent on the pop-up and /Popup on the mark.
  EXPECT_EQ(popup.reference("Parent"), on_third[0]);
  EXPECT_EQ(mark.reference("Popup"), on_third[1]);
}

TEST(ImportComments, TheRootNameIsExactAndATargetPageMustExist) {
  auto doc = pages_doc(2);
  // Element names inside the file may vary in case, as Square does in the paste test, but a root
  // in capitals is refused as not being form data at all.
  auto capitals = xfdf::import_xfdf_with(doc, "<XFDF><annots/></XFDF>", {});
  ASSERT_FALSE(capitals);
  EXPECT_EQ(capitals.error(), DataError::not_form_data());
  xfdf::ImportOptions options;
  // Index 2 is the third page, one past the end. A target page that doesn't exist fails the whole
  // import, unlike a bad page attribute, which only drops its own element.
  options.page = 2;
  auto third = xfdf::import_xfdf_with(doc, xfdf("<square page=\"0\" rect=\"0,0,1,1\"/>"), options);
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(), DataError::unreadable("page 3 is not in the document"));
  // Both pages stay empty: the target is refused before anything is placed, although the element's
  // own page 0 exists.
  EXPECT_TRUE(listed(doc, 0).empty());
  EXPECT_TRUE(listed(doc, 1).empty());
}

TEST(ImportComments, RepliesAcrossTheDocumentAndToThemselves) {
  auto doc = pages_doc(1, {"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /NM (there) >>"});
  // Taken before the import, so it is the comment that was there first; the three imported ones
  // follow it as all[1] to all[3].
  const ObjRef existing = listed(doc, 0)[0];
  auto report = xfdf::import_xfdf_with(doc,
                                       xfdf("<text page=\"0\" rect=\"0,0,1,1\" name=\"r1\" inreplyto=\"there\"/>"
                                            "<text page=\"0\" rect=\"0,0,1,1\" name=\"r2\" inreplyto=\"nowhere\"/>"
                                            "<text page=\"0\" rect=\"0,0,1,1\" name=\"me\" inreplyto=\"me\"/>"),
                                       {});
  ASSERT_TRUE(report) << report.error().message();
  const auto all = listed(doc, 0);
  ASSERT_EQ(all.size(), 4u);
  // Here a reply may find its parent in the document, which a paste through import_comments does
  // not allow.
  EXPECT_EQ(dict_at(doc, all[1]).reference("IRT"), existing);
  // A reply whose parent is found nowhere is still placed, as a comment of its own without /IRT.
  EXPECT_FALSE(dict_at(doc, all[2]).contains("IRT"));
  EXPECT_FALSE(dict_at(doc, all[3]).contains("IRT")) << "a comment never replies to itself";
  // The self-reply loses only its link and keeps its name, so it can still be found by it.
  EXPECT_EQ(xfdf::find_by_name(doc, "me"), all[3]);
  EXPECT_EQ(xfdf::find_by_name(doc, "nobody"), std::nullopt);
}

TEST(ImportComments, NonFiniteOpacityAndWidth) {
  // What each value gives: opacity clamped (not-a-number left out), width
  // 0 unless above 0 (an infinite width left out), intensity 1 unless finite.
  struct Case {
    const char* value;
    std::optional<double> opacity, width;
  } cases[] = {
      {"nan", std::nullopt, 0.0}, {"inf", 1.0, std::nullopt},  {"-inf", 0.0, 0.0},
      {"1e999", 1.0, std::nullopt}, {"Infinity", 1.0, std::nullopt}, {" 0.5", std::nullopt, std::nullopt},
      {"2pt", std::nullopt, std::nullopt}, {"-2", 0.0, 0.0}, {"1.7", 1.0, 1.7},
      {"+0.5", 0.5, 0.5}, {"+-1", std::nullopt, std::nullopt},
  };
  // The same text goes into all three attributes. "1e999" is too large for a double and counts as
  // infinity, so opacity clamps to 1 and the width is left out. "1.7" gives opacity 1 and width
  // 1.7. Text that is not a number from end to end, such as "2pt" or " 0.5", leaves both out.
  for (const Case& c : cases) {
    const std::string xml = std::string("<square rect=\"0,0,1,1\" style=\"cloudy\" intensity=\"") + c.value +
                            "\" opacity=\"" + c.value + "\" width=\"" + c.value + "\"/>";
    auto root = xml::parse(xml, 100);
    ASSERT_TRUE(root);
    const auto dict = xfdf::annot_from_xml(**root, "Square", ObjRef{3, 0});
    ASSERT_TRUE(dict);
    const Object* ca = dict->get("CA");
    // A missing /CA and a /CA that holds no number both read as nullopt, so the expected nullopt
    // covers either.
    EXPECT_EQ(ca ? ca->as_f64() : std::nullopt, c.opacity) << c.value;
    const Object* bs = dict->get("BS");
    EXPECT_EQ(bs ? bs->as_dict()->get("W")->as_f64() : std::nullopt, c.width) << c.value;
    // Read without a null check: the cloudy style must produce /BE with an /I for every value,
    // even an unreadable one.
    const double intensity = *dict->get("BE")->as_dict()->get("I")->as_f64();
    EXPECT_TRUE(std::isfinite(intensity)) << c.value;
  }
}

TEST(ImportComments, PrivateKeysComeOnlyFromTheProgramsNamespace) {
  // Unescaped, the attribute reads as a PDF dictionary with three entries: one private key to
  // keep, a /Subtype that conflicts with the element, and a private key holding a reference.
  const std::string keys = "keys=\"&lt;&lt;/TQa /Yes /Subtype /Circle /TQb 9 0 R&gt;&gt;\"";
  struct Case {
    std::string element;
    bool taken;
  } cases[] = {
      {"<square xmlns:quarn=\"" + std::string(xfdf::kQuarnNs) + "\" rect=\"0,0,1,1\" quarn:" + keys + "/>", true},
      {"<square xmlns:other=\"urn:other\" rect=\"0,0,1,1\" other:" + keys + "/>", false},
      {"<square rect=\"0,0,1,1\" " + keys + "/>", false},
      {"<square xmlns:quarn=\"" + std::string(xfdf::kQuarnNs) + "\" rect=\"0,0,1,1\" quarn:keys=\"&lt;&lt;/TQa\"/>",
       false},
  };
  // Only the first case is taken. The others put the same attribute in a foreign namespace, in no
  // namespace, or cut the dictionary off before its closing brackets. None of these fails the
  // annotation; it just comes without the extra keys.
  for (const Case& c : cases) {
    auto root = xml::parse(c.element, 100);
    ASSERT_TRUE(root) << c.element;
    const auto dict = xfdf::annot_from_xml(**root, "Square", ObjRef{3, 0});
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->contains("TQa"), c.taken) << c.element;
    EXPECT_FALSE(dict->contains("TQb")) << "a reference is not portable";
    // The keys say Circle, but the element decides the subtype, so the private dictionary can't
    // turn one kind of comment into another.
    EXPECT_EQ(dict->name("Subtype"), std::optional<std::string_view>("Square"));
  }
}

TEST(ImportPlace, ProtectedNamesakesStayAndTheNewOneLosesItsName) {
  // Four reasons to leave an existing annotation alone: it is a widget, it is a redaction, its
  // flags are 132, that is 128 (locked) plus 4 (print), or it carries a field type although its
  // subtype is Square.
  for (const char* kept : {"/Subtype /Widget /FT /Tx", "/Subtype /Redact", "/Subtype /Square /F 132",
                           "/Subtype /Square /FT /Btn"}) {
    auto doc = pages_doc(1, {std::string("<< /Type /Annot ") + kept + " /Rect [0 0 1 1] /NM (n) >>"});
    const ObjRef old = listed(doc, 0)[0];
    Dict annotation;
    annotation.set("Subtype", Object::name("Square"));
    annotation.set("NM", Object(quarn_cos::object::PdfString::text("n")));
    auto ref = xfdf::place(doc, page_refs(doc)[0], annotation);
    ASSERT_TRUE(ref);
    EXPECT_NE(*ref, old) << kept;
    // The protected one keeps its number and its position, and the new one is listed after it.
    // Dropping the new one's /NM keeps the name from standing for two annotations.
    EXPECT_EQ(listed(doc, 0), (std::vector<ObjRef>{old, *ref})) << kept;
    EXPECT_FALSE(dict_at(doc, *ref).contains("NM")) << kept;
  }
}

TEST(ImportPlace, ReplacedNamesakesTakeTheirPopupsAlong) {
  auto doc = pages_doc(1, {"<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /NM (n) /Popup 2 0 R >>",
                           "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 1 0 R >>",
                           "<< /Type /Annot /Subtype /Circle /Rect [0 0 1 1] /NM (n) >>",
                           "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /NM /n >>"});
  // Objects 1 and 3 bear the name as a string and are replaced. Object 2 is the pop-up of object
  // 1. Object 4 has /NM as a name object, which doesn't count as the same name.
  const auto before = listed(doc, 0);
  Dict annotation;
  annotation.set("Subtype", Object::name("Text"));
  annotation.set("NM", Object(quarn_cos::object::PdfString::text("n")));
  auto ref = xfdf::place(doc, page_refs(doc)[0], annotation);
  ASSERT_TRUE(ref);
  EXPECT_EQ(*ref, before[0]) << "stored under the first namesake's number";
  // Of the four entries, the pop-up and the second namesake disappear, and the replaced entry
  // moves to the end instead of keeping its place.
  EXPECT_EQ(listed(doc, 0), (std::vector<ObjRef>{before[3], before[0]})) << "a name object is no namesake";
}

TEST(ImportPlace, RedactionsAreMadeVisibleAndCoverTheirRectangle) {
  auto doc = pages_doc(1);
  Dict mark;
  mark.set("Subtype", Object::name("Redact"));
  // The corners are given in reverse, (50,30) and then (10,10), so the quad can only come out
  // right if the rectangle is sorted first.
  mark.set("Rect", Object(quarn_cos::object::Array{Object(50), Object(30), Object(10), Object(10)}));
  mark.set("F", Object(6));
  mark.set("CA", Object(0.0));
  // Seven numbers don't make up one quad, which takes eight, so they can't be kept as they are.
  mark.set("QuadPoints", Object(quarn_cos::object::Array(7, Object(1))));
  auto ref = xfdf::place(doc, page_refs(doc)[0], mark);
  ASSERT_TRUE(ref);
  const Dict stored = dict_at(doc, *ref);
  // Flags 6 are 2 (hidden) plus 4 (print). Only the hidden bit is cleared, which leaves 4.
  EXPECT_EQ(stored.integer("F"), std::optional<std::int64_t>(4));
  EXPECT_FALSE(stored.contains("CA"));
  // The quad made from the rectangle spans x 10 to 50 and y 10 to 30, in the order upper left,
  // upper right, lower left, lower right.
  EXPECT_EQ(compact_text(*stored.get("QuadPoints")), "[10 30 50 30 10 10 50 10]");
}

TEST(ImportPlace, PopupsAndPagesThatAreNoDictionaries) {
  auto doc = pages_doc(1);
  const ObjRef page = page_refs(doc)[0];
  // No object 999 exists, so there is no page dictionary to list an annotation on, and the error
  // names the reference that was passed.
  auto ref = xfdf::place(doc, ObjRef{999, 0}, Dict());
  ASSERT_FALSE(ref);
  EXPECT_EQ(ref.error().message(), "object 999 0 R is not a dictionary");

  // A parent on a page without /Annots: the pop-up is linked, not listed.
  const ObjRef parent = doc.add(Object(Dict()));
  ASSERT_TRUE(xfdf::add_popup(doc, page, parent, {1, 2, 3, 4}, false));
  const auto popup = dict_at(doc, parent).reference("Popup");
  ASSERT_TRUE(popup);
  EXPECT_EQ(held_get(dict_at(doc, *popup), "Rect"), "[1 2 3 4]");
  EXPECT_TRUE(listed(doc, 0).empty());
}

// FDF files for the comment tests: `annots` are object texts listed in
// /Annots (object 2 on), `extra` more objects after them.
std::vector<std::uint8_t> fdf_file(const std::vector<std::string>& annots, const std::string& fields = "[]") {
  // No cross-reference table is written, so these files also depend on the reader finding objects
  // without one. Object 1 is the root; annots[0] becomes object 2, annots[1] object 3, and so on,
  // which is what references inside the texts must count by.
  std::string body = "%FDF-1.2\n";
  std::string list;
  for (std::size_t i = 0; i < annots.size(); ++i) list += std::to_string(i + 2) + " 0 R ";
  body += "1 0 obj\n<< /FDF << /Fields " + fields + " /Annots [" + list + "] >> >>\nendobj\n";
  for (std::size_t i = 0; i < annots.size(); ++i)
    body += std::to_string(i + 2) + " 0 obj\n" + annots[i] + "\nendobj\n";
  body += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  return quarn_testkit::to_bytes(body);
}

TEST(ImportFdf, CommentsComeWithEveryEntryMadeSelfContained) {
  auto doc = pages_doc(3);
  // Everything here is listed in /Annots, including the helper objects 3 to 5, which have no
  // subtype. Only object 2 ends up as a comment: /Page 2.0 counts as the whole number 2, while
  // 2.5, the negative pages and page 3 of a three-page document are passed over, as are the
  // separate pop-up and the link.
  const auto file = fdf_file({"<< /Type /Annot /Subtype /Text /Page 2.0 /Rect [1 2 21 22] /NM (x) /Contents (hi) "
                              "/Open true /Border [0 0 2] /Foo (bar) /Shared 3 0 R /Gone 99 0 R /TQMark /Yes "
                              "/AP << /N 4 0 R >> /P 5 0 R /A << /S /JavaScript /JS (app.alert(1)) >> "
                              "/AA << /E << /S /JavaScript /JS (x) >> >> /StructParent 7 >>",
                              "<< /k (v) /back 2 0 R >>",
                              "<< /Length 2 >>\nstream\nxx\nendstream",
                              "<< /Type /Page >>",
                              "<< /Subtype /Square /Page 2.5 /Rect [0 0 1 1] >>",
                              "<< /Subtype /Square /Page -1 /Rect [0 0 1 1] >>",
                              "<< /Subtype /Square /Page -100000000000000000000000.0 /Rect [0 0 1 1] >>",
                              "<< /Subtype /Square /Page 3 /Rect [0 0 1 1] >>",
                              "<< /Subtype /Popup /Page 0 /Rect [0 0 1 1] >>",
                              "<< /Subtype /Link /Page 0 /Rect [0 0 1 1] >>"});
  auto report = import(doc, file);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->comments, 1u);
  ASSERT_EQ(listed(doc, 2).size(), 1u);
  // A copy, so taking /AP out for the comparison leaves the document as it is.
  Dict placed = dict_at(doc, listed(doc, 2)[0]);
  placed.remove("AP");  // drawn here, not brought in
  // A reference is copied in, a missing one and one leading back become
  // null, and /P names the page the comment now stands on; its actions and
  // its place in the other file's structure tree stay behind.
  EXPECT_EQ(compact_text(Object(placed)),
            "<</Type/Annot/Subtype/Text/Rect[1 2 21 22]/NM(x)/Contents(hi)/Open true/Border[0 0 2]/Foo(bar)"
            "/Shared<</k(v)/back null>>/Gone null/TQMark/Yes/P " +
                r(page_refs(doc)[2]) + ">>");
  EXPECT_TRUE(listed(doc, 0).empty());

  // Two comments naming each other in a ring are placed once each; inside
  // each copy the way back to the one being copied ends in null.
  auto ring = pages_doc(1);
  // Object 2 points to 3 and 3 back to 2. Copying 2 brings 3 in as a direct dictionary, whose
  // /Next would lead back to 2 and so becomes null; copying 3 goes the same way round.
  ASSERT_TRUE(import(ring, fdf_file({"<< /Subtype /Square /Page 0 /Rect [0 0 1 1] /NM (a) /Next 3 0 R >>",
                                     "<< /Subtype /Square /Page 0 /Rect [0 0 1 1] /NM (b) /Next 2 0 R >>"})));
  const auto both = listed(ring, 0);
  // The inlined copies don't count as further comments: the page lists two, one for each entry in
  // /Annots.
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(held_get(dict_at(ring, both[0]), "Next"), "<</Subtype/Square/Page 0/Rect[0 0 1 1]/NM(b)/Next null>>");
  EXPECT_EQ(held_get(dict_at(ring, both[1]), "Next"), "<</Subtype/Square/Page 0/Rect[0 0 1 1]/NM(a)/Next null>>");
}

TEST(ImportFdf, ExportedCommentsComeBackWithTheirReplies) {
  auto source = pages_doc(1, {"<< /Type /Annot /Subtype /Square /Rect [10 20 30 40] /NM (p) >>",
                              "<< /Type /Annot /Subtype /Text /Rect [1 1 2 2] /IRT 1 0 R >>"});
  // The reply in the source has no /NM, so its link to the square has to come through the FDF
  // file's own references.
  const auto file = fdf::export_fdf(source, true, false, "s.pdf");
  ASSERT_TRUE(file) << file.error().message();
  auto target = pages_doc(1, {"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /NM (mine) >>"});
  auto report = import(target, *file);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->comments, 2u);
  const auto all = listed(target, 0);
  // One comment was there already, so the square is all[1] and its reply all[2]. The reply must
  // point at the square's new number, not the number it had in the file.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(held_get(dict_at(target, all[1]), "Rect"), "[10 20 30 40]");
  EXPECT_EQ(dict_at(target, all[2]).reference("IRT"), all[1]);

  // A reply whose parent in the file carries the name of a comment already
  // in the document links to that comment; pop-ups open only on true.
  auto linked = import(target, fdf_file({"<< /Subtype /Text /Page 0 /Rect [0 0 1 1] /IRT 3 0 R "
                                         "/Popup << /Rect [0 0 5 5] /Open true >> >>",
                                         "<< /NM (mine) >>",
                                         "<< /Subtype /Text /Page 0 /Rect [0 0 1 1] /Popup << /Rect [0 0 5 5] /Open 1 >> >>"}));
  ASSERT_TRUE(linked) << linked.error().message();
  const auto now = listed(target, 0);
  // Three from before, then two comments, each followed by its pop-up: now[3] and now[4], now[5]
  // and now[6]. The bare dictionary holding only /NM (mine) is used to find the parent and is not
  // placed itself.
  ASSERT_EQ(now.size(), 7u);
  EXPECT_EQ(dict_at(target, now[3]).reference("IRT"), all[0]);
  EXPECT_EQ(held_get(dict_at(target, now[4]), "Open"), "true");
  // /Open 1 is a number and not a boolean, so the pop-up stays closed.
  EXPECT_EQ(held_get(dict_at(target, now[6]), "Open"), "false");
}

TEST(ImportFdf, RefusedFiles) {
  auto doc = pages_doc(1);
  // The root exists but has no /FDF entry, so the file is readable yet holds no form data.
  auto no_body = import(doc, quarn_testkit::to_bytes("%FDF-1.2\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n"));
  ASSERT_FALSE(no_body);
  EXPECT_EQ(no_body.error(), DataError::not_form_data());

  // A trailer without a /Root reference is told as such; one whose /Root
  // leads to nothing names no FDF dictionary.
  const std::vector<std::pair<std::string, std::string>> roots{
      {"<< /Size 2 >>", "the file can't be read: no /Root"},
      {"<< /Root << /FDF << /Fields [] >> >> >>", "the file can't be read: no /Root"},
      {"<< /Root 9 0 R >>", DataError::not_form_data().message()},
  };
  for (const auto& [trailer, said] : roots) {
    // The offsets are exact: the header line takes 9 bytes, so object 1 starts at 9, and the
    // object takes 43 more, which puts xref at 52. The trailer comes after both, so the rows can
    // differ in length without upsetting them. Changing the text before xref means recounting.
    const std::string file = "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [] >> >>\nendobj\nxref\n0 2\n"
                             "0000000000 65535 f \n0000000009 00000 n \ntrailer\n" + trailer +
                             "\nstartxref\n52\n%%EOF\n";
    auto refused = import(doc, quarn_testkit::to_bytes(file));
    ASSERT_FALSE(refused) << trailer;
    EXPECT_EQ(refused.error().message(), said) << trailer;
  }

  // The long comment line pushes the first object more than 5,000 bytes into the file. The refusal
  // is then the one for a missing %PDF- header, although the file starts with %FDF-.
  auto late = import(doc, quarn_testkit::to_bytes("%FDF-1.2\n%" + std::string(5000, 'x') + "\n1 0 obj\n<< >>\nendobj\n"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "the file can't be read: not a PDF file (no %PDF- header)");

  // Each of 1,100 elements reaches the same 1,000 names: past a million.
  std::string names = "[";
  for (int i = 0; i < 1000; ++i) names += "/n ";
  names += "]";
  std::string list;
  for (int i = 0; i < 1100; ++i) list += "3 0 R ";
  // `names` becomes object 3, which the ink list refers to 1,100 times. The file stays small, but
  // copying would give 1,100 times 1,000, or 1,100,000 names. The limit therefore has to count
  // what is copied, not the objects in the file.
  std::vector<std::string> annots{"<< /Subtype /Ink /Page 0 /Rect [0 0 1 1] /InkList [" + list + "] >>", names};
  auto spent = import(doc, fdf_file(annots));
  ASSERT_FALSE(spent);
  EXPECT_EQ(spent.error().message(),
            "the file can't be read: the file expands to more than 1000000 values or 64 MiB of text");
}

TEST(ImportFdf, CopiesStopSixteenLevelsDown) {
  // The variable may share its name with the namespace: in fdf::deep, the lookup before :: passes
  // over variables.
  auto fdf = quarn_testkit::open_document(fdf_file({}));
  // Wraps the number 1 in `depth` arrays, so nested(2) is [[1]].
  auto nested = [](int depth) {
    Object value = Object(1);
    for (int i = 0; i < depth; ++i) value = Object(quarn_cos::object::Array{value});
    return value;
  };
  fdf::Budget budget;
  std::vector<ObjRef> visiting;
  // The outer array is level 0: the number inside 16 arrays sits at level 16.
  EXPECT_EQ(compact_text(*fdf::deep(fdf, nested(16), 0, visiting, budget)), compact_text(nested(16)));
  const std::string cut = compact_text(*fdf::deep(fdf, nested(17), 0, visiting, budget));
  // The text of nested(17) starts with 17 opening brackets at positions 0 to 16, which puts the
  // number at position 17. Only that number is replaced by null; all 17 arrays are kept.
  EXPECT_EQ(cut, compact_text(nested(17)).replace(17, 1, "null"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
