/*
 * Builds small PDFs in memory, flattens their annotations and form fields into page content, and
 * checks the operators drawn, the annotations left, the form's field list and the wording of
 * refusals. Doc and FormDoc gather objects as text and write the page tree only in open(), so
 * everything a test needs must be added before that call. Flattening changes the opened document
 * in place, and the helpers after Doc read the result back from it. Of the two flags given to
 * flatten, the first selects comments and the second form fields. The last test does the same on
 * files of the shared corpus, where it checks rules and not exact text.
 */
#include "quarn_edit/flatten.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "images_fixture.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;
using quarn_testkit::PdfBuilder;
namespace flatten = quarn_edit::flatten;

std::string r(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

// A one-page document (catalog 1, pages 2, page 3) whose annotations the
// test adds; `page_extra` goes into the page, `catalog_extra` into the catalog.
struct Doc {
  PdfBuilder b;
  // Members are initialised in the order they are declared, so the builder has to stay above these
  // three, and their own order decides the object numbers they get.
  std::uint32_t catalog = b.reserve();
  std::uint32_t pages = b.reserve();
  std::uint32_t page = b.reserve();
  // References gathered as text, each with a leading space, and pasted between the brackets of
  // /Annots by open(). Tests append to it themselves when an object was reserved first and written
  // later.
  std::string annots;
  std::string page_extra;
  std::string catalog_extra;
  std::string content = "0 g 0 0 10 10 re f";
  std::string resources = "<< >>";

  // A form XObject appearance.
  std::uint32_t ap(const std::string& bbox = "[0 0 10 10]", const std::string& extra = "") {
    // The bounding box is 10 by 10 unless a test gives another, which makes the expected scales
    // easy to work out: a rectangle 20 wide gives a factor of 2.
    return b.add_stream("/Type /XObject /Subtype /Form /BBox " + bbox + " " + extra, "1 0 0 rg 0 0 10 10 re f");
  }
  // An annotation object listed on the page.
  std::uint32_t annot(const std::string& entries, bool listed = true) {
    // The number is returned so that later entries can point back at this annotation, as /Parent,
    // /IRT and the form's /Fields do.
    auto n = b.add("<< /Type /Annot " + entries + " >>");
    if (listed) annots += " " + r(n);
    return n;
  }
  std::uint32_t comment(const std::string& rect = "[100 100 120 120]", const std::string& extra = "") {
    return annot("/Subtype /Square /Rect " + rect + " /AP << /N " + r(ap()) + " >> " + extra);
  }
  // Fills in the three reserved objects from the strings gathered so far, so later changes to the
  // fields no longer reach the document. /Contents is written as a single reference and /Annots as
  // an array inside the page; the tests on wrapping and on separately held lists depend on that
  // difference.
  Document open() {
    auto c = b.add_stream("", content);
    b.set(catalog, "<< /Type /Catalog /Pages " + r(pages) + " " + catalog_extra + " >>");
    b.set(pages, "<< /Type /Pages /Kids [" + r(page) + "] /Count 1 >>");
    b.set(page, "<< /Type /Page /Parent " + r(pages) + " /MediaBox [0 0 612 792] /Contents " + r(c) +
                    " /Resources " + resources + " /Annots [" + annots + "] " + page_extra + " >>");
    b.set_root(catalog);
    return quarn_edit_test::open_pdf(b.build());
  }
};

// Returns a copy of the dictionary, so callers can keep pointers into their own copy after the
// object fetched here is gone. The copy is a snapshot: it has to be fetched again to see what a
// later flatten changed.
Dict page_dict(const Document& d, std::size_t index = 0) {
  auto pages = quarn_model::pages(d);
  auto object = d.get(pages.at(index).id);
  return *object->as_dict();
}

// The page's entry as text, "none" when it has none.
std::string entry_text(const Document& d, std::string_view key, std::size_t index = 0) {
  // The page is kept in a named local because the pointer returned by get() points into it.
  Dict page = page_dict(d, index);
  const Object* value = page.get(key);
  return value ? compact_text(*value) : "none";
}

// The page's /Annots entries as text.
std::string annots_text(const Document& d, std::size_t index = 0) {
  Dict page = page_dict(d, index);
  const Object* a = page.get("Annots");
  // A missing key gives "none" and an empty list gives "[]". The tests rely on the distinction,
  // since flattening the last annotation has either result depending on how the list was held.
  if (!a) return "none";
  return compact_text(*d.resolve(*a));
}

// The decoded text of the page's last content stream and its /TQMark.
std::pair<std::string, std::string> last_stream(const Document& d) {
  Dict page = page_dict(d);
  auto contents = d.resolve(*page.get("Contents"));
  const Array* list = contents->as_array();
  // A page whose /Contents is still a single stream gives two empty strings. If nothing was
  // appended, the calling test thus fails on a plain mismatch and does not dereference a null
  // pointer.
  if (!list || list->empty()) return {"", ""};
  auto stream = d.resolve(list->back());
  auto data = stream->as_stream()->decoded();
  std::string mark(stream->as_stream()->dict.name("TQMark").value_or(""));
  return {std::string(data->begin(), data->end()), mark};
}

// Page indices count from 0, while the refusal messages count pages from 1.
std::vector<std::size_t> first_page{0};

TEST(Flatten, DrawsCommentsAsNamedFormsAndTakesThemOff) {
  struct Case {
    const char* what;
    std::string existing;  // XObject resources the page already has
    std::string expected;
  };
  // The 10 by 10 appearance on a 20 by 20 rectangle gives the scales 2 and 2, and on the 20 by 10
  // one 2 and 1; the last two numbers are the rectangle's lower left corner. When /TQFl0 is taken,
  // the numbering goes on from 1.
  const std::vector<Case> cases{
      {"fresh names", "", "q 2 0 0 2 100 100 cm /TQFl0 Do Q\nq 2 0 0 1 200 100 cm /TQFl1 Do Q\n"},
      {"a taken name is skipped", "/TQFl0 99 0 R",
       "q 2 0 0 2 100 100 cm /TQFl1 Do Q\nq 2 0 0 1 200 100 cm /TQFl2 Do Q\n"},
  };
  for (const auto& c : cases) {
    Doc doc;
    if (!c.existing.empty()) doc.resources = "<< /XObject << " + c.existing + " >> >>";
    doc.comment();
    doc.comment("[200 100 220 110]", "/C [1 0 0]");
    auto d = doc.open();
    auto drawn = flatten::flatten(d, first_page, true, false);
    ASSERT_TRUE(drawn) << c.what << ": " << drawn.error().message();
    EXPECT_EQ(*drawn, 2u) << c.what;
    // The list was written inside the page, and with its last entry gone the key itself is gone,
    // not left as an empty array.
    EXPECT_EQ(annots_text(d), "none") << c.what;
    auto [text, mark] = last_stream(d);
    EXPECT_EQ(text, c.expected) << c.what;
    EXPECT_EQ(mark, "Flattened") << c.what;
    Dict page = page_dict(d);
    auto resources = d.resolve(*page.get("Resources"));
    const Dict* xobjects = resources->as_dict()->get("XObject")->as_dict();
    ASSERT_NE(xobjects, nullptr);
    // A name that was already there has to survive: one old entry and two new ones make three.
    EXPECT_EQ(xobjects->size(), c.existing.empty() ? 2u : 3u) << c.what;
  }
}

TEST(Flatten, PlacesTheAppearanceOnItsRectangle) {
  struct Case {
    const char* what;
    std::string rect, bbox, matrix, page_extra;
    int flags;
    std::string expected;
  };
  // BBox 10 x 10 on a 20 x 10 rectangle: sx 2, sy 1, tx 100, ty 600.
  const std::vector<Case> cases{
      {"reversed rect is normalised", "[120 610 100 600]", "[0 0 10 10]", "", "", 0, "q 2 0 0 1 100 600 cm"},
      {"bbox offset", "[100 600 120 610]", "[5 5 15 15]", "", "", 0, "q 2 0 0 1 90 595 cm"},
      {"matrix turns the bbox", "[100 600 110 620]", "[0 0 20 10]", "/Matrix [0 1 -1 0 0 0]", "", 0,
       "q 1 0 0 1 110 600 cm"},
      {"no-rotate on a page turned 90", "[100 600 120 610]", "[0 0 10 10]", "", "/Rotate 90", 16,
       "q 0 2 -1 0 110 610 cm"},
      {"no-rotate on a page turned 180", "[100 600 120 610]", "[0 0 10 10]", "", "/Rotate 180", 16,
       "q -2 0 0 -1 100 620 cm"},
      {"no-rotate on a page turned 270", "[100 600 120 610]", "[0 0 10 10]", "", "/Rotate -90", 16,
       "q 0 -2 1 0 90 610 cm"},
      {"no-rotate on a page turned 45", "[100 600 120 610]", "[0 0 10 10]", "", "/Rotate 45", 16,
       "q 2 0 0 1 100 600 cm"},
      {"rotation without no-rotate", "[100 600 120 610]", "[0 0 10 10]", "", "/Rotate 90", 0,
       "q 2 0 0 1 100 600 cm"},
  };
  for (const auto& c : cases) {
    Doc doc;
    doc.page_extra = c.page_extra;
    // Flag 16 is NoRotate, which turns the drawing about the rectangle's upper left corner, here
    // (100, 610). Unturned, (x, y) goes to (2x + 100, y + 600), which is (2x, y - 10) from that
    // corner. A quarter turn makes it (10 - y, 2x), so the point lands at (110 - y, 610 + 2x),
    // which is "0 2 -1 0 110 610". A page turn of -90 acts as 270, and 45 is treated as no turn.
    doc.annot("/Subtype /Circle /F " + std::to_string(c.flags) + " /Rect " + c.rect + " /AP << /N " +
              r(doc.ap(c.bbox, c.matrix)) + " >>");
    auto d = doc.open();
    auto drawn = flatten::flatten(d, first_page, true, false);
    ASSERT_TRUE(drawn) << c.what << ": " << drawn.error().message();
    EXPECT_EQ(last_stream(d).first, c.expected + " /TQFl0 Do Q\n") << c.what;
  }
}

TEST(Flatten, ChoosesWhatToFlattenAndWhatStays) {
  Doc doc;
  auto hidden = doc.comment("[0 0 10 10]", "/F 2");
  auto noview = doc.comment("[0 0 10 10]", "/F 32");
  // This box has no width and the widget's below has no height; either one leaves nothing to scale
  // onto the rectangle.
  auto flat = doc.annot("/Subtype /Square /Rect [0 0 10 10] /AP << /N " + r(doc.ap("[0 0 0 10]")) + " >>");
  auto flat_widget = doc.annot("/Subtype /Widget /Rect [0 0 10 10] /V (x) /AP << /N " + r(doc.ap("[0 0 10 0]")) + " >>");
  auto off = doc.annot("/Subtype /Widget /FT /Btn /Rect [0 0 10 10] /V /Off");
  auto empty = doc.annot("/Subtype /Widget /FT /Tx /Rect [0 0 10 10] /V ()");
  // The parent field is not an annotation and is not listed on the page; it exists only so that
  // the child can inherit its value.
  auto parent = doc.b.add("<< /FT /Tx /V (filled) >>");
  auto child = doc.annot("/Subtype /Widget /Parent " + r(parent) + " /Rect [0 0 10 10]");
  auto link = doc.annot("/Subtype /Link /Rect [0 0 10 10] /AP << /N " + r(doc.ap()) + " >>");
  auto state = doc.annot("/Subtype /Widget /Rect [0 0 10 10] /V /On /AS /On /AP << /N << /On " + r(doc.ap()) +
                         " /Off " + r(doc.ap()) + " >> >>");
  auto d = doc.open();
  auto drawn = flatten::flatten(d, first_page, true, true);
  ASSERT_TRUE(drawn) << drawn.error().message();
  // Only the widget with an /AS state is counted. The other two widgets that leave the page, one
  // with a flat box and one with an empty value, are removed without being drawn.
  EXPECT_EQ(*drawn, 1u);
  // Hidden and NoView stay; an appearance with no area is not drawn: the
  // comment stays and the widget goes; a widget without appearance stays
  // when it has a value (a name counts, or one inherited from its parent)
  // and goes when it has none; links are not comments; the /AS state is drawn.
  EXPECT_EQ(annots_text(d), "[" + r(hidden) + " " + r(noview) + " " + r(flat) + " " + r(off) + " " +
                                r(child) + " " + r(link) + "]");
  (void)flat_widget;
  (void)empty;
  (void)state;
}

TEST(Flatten, PopupsAndRepliesGoWithTheirComment) {
  Doc doc;
  // Reserved first because the comment and its pop-up name each other.
  auto popup_of_flat = doc.b.reserve();
  auto flat = doc.comment("[0 0 10 10]", "/Popup " + r(popup_of_flat));
  doc.b.set(popup_of_flat, "<< /Type /Annot /Subtype /Popup /Rect [0 0 50 50] /Parent " + r(flat) + " >>");
  doc.annots += " " + r(popup_of_flat);
  // The replies are hidden, so that only their parent decides their fate.
  auto reply = doc.annot("/Subtype /Text /F 2 /Rect [0 0 10 10] /IRT " + r(flat));
  auto reply_to_reply = doc.annot("/Subtype /Text /F 2 /Rect [0 0 10 10] /IRT " + r(reply));
  // The counterpart to the replies above: this comment is hidden and stays, and so does the hidden
  // reply that answers it.
  auto hidden = doc.comment("[0 0 10 10]", "/F 2");
  auto other_reply = doc.annot("/Subtype /Text /F 2 /Rect [0 0 10 10] /IRT " + r(hidden));
  // Replies are followed once, in list order: a reply listed before the
  // reply it answers stays, though that one goes later in the visit.
  auto early = doc.b.reserve();
  doc.annots += " " + r(early);
  auto late = doc.annot("/Subtype /Text /F 2 /Rect [0 0 10 10] /IRT " + r(flat));
  doc.b.set(early, "<< /Type /Annot /Subtype /Text /F 2 /Rect [0 0 10 10] /IRT " + r(late) + " >>");
  // A pop-up goes by naming its parent: one that names none stays, though
  // the flattened comment names it.
  auto orphan = doc.b.add("<< /Type /Annot /Subtype /Popup /Rect [0 0 50 50] >>");
  doc.comment("[0 0 10 10]", "/Popup " + r(orphan));
  doc.annots += " " + r(orphan);
  auto d = doc.open();
  auto drawn = flatten::flatten(d, first_page, true, false);
  ASSERT_TRUE(drawn) << drawn.error().message();
  // Counts the two comments that were drawn. The pop-up and the replies that leave with them are
  // removed but not counted.
  EXPECT_EQ(*drawn, 2u);
  (void)reply_to_reply;
  EXPECT_EQ(annots_text(d), "[" + r(hidden) + " " + r(other_reply) + " " + r(early) + " " + r(orphan) + "]");
}

// A shown reply with an appearance of its own is drawn and removed like any
// comment, whether its parent goes or stays.
TEST(Flatten, ShownRepliesAreDrawnOnTheirOwn) {
  Doc doc;
  auto flat = doc.comment("[0 0 10 10]");
  auto reply = doc.comment("[20 20 30 30]", "/IRT " + r(flat));
  auto member = doc.comment("[40 40 50 50]", "/IRT " + r(flat) + " /RT /Group");
  auto hidden = doc.comment("[60 60 70 70]", "/F 2");
  auto other_reply = doc.comment("[80 80 90 90]", "/IRT " + r(hidden));
  auto d = doc.open();
  auto drawn = flatten::flatten(d, first_page, true, false);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_EQ(*drawn, 4u) << "the comment, its reply and group member, and the other reply";
  (void)reply;
  (void)member;
  (void)other_reply;
  // The hidden comment stays even though its visible reply was drawn and taken off, so removal
  // passes from a comment to its replies and not the other way.
  EXPECT_EQ(annots_text(d), "[" + r(hidden) + "]");
}

TEST(Flatten, FillAndSignFlattensOnlyItsItems) {
  Doc doc;
  auto popup = doc.b.reserve();
  // The stamp's /Name is what sets it apart. The note and the widget below also have appearances
  // and would be drawn by a plain flatten with both flags set, so their staying shows that this
  // entry point is narrower.
  auto mark = doc.annot("/Subtype /Stamp /Name /TQCheck /Rect [0 0 10 10] /Popup " + r(popup) + " /AP << /N " +
                        r(doc.ap()) + " >>");
  doc.b.set(popup, "<< /Type /Annot /Subtype /Popup /Rect [0 0 5 5] /Parent " + r(mark) + " >>");
  doc.annots += " " + r(popup);
  auto note = doc.comment();
  auto widget = doc.annot("/Subtype /Widget /FT /Tx /T (a) /V () /Rect [0 0 10 10] /AP << /N " + r(doc.ap()) + " >>");
  doc.catalog_extra = "/AcroForm << /Fields [" + r(widget) + "] >>";
  auto d = doc.open();
  auto drawn = flatten::flatten_fill_sign(d, first_page);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_EQ(*drawn, 1u);
  EXPECT_EQ(annots_text(d), "[" + r(note) + " " + r(widget) + "]");
  auto catalog = d.get(ObjRef{doc.catalog, 0});
  // The widget was not flattened, so the form must still list its field, with the /AcroForm entry
  // unchanged.
  EXPECT_EQ(compact_text(*catalog->as_dict()->get("AcroForm")), "<</Fields[" + r(widget) + "]>>");
}

// Two pages; fields a (widget on page 1), b (widget on page 2), c (no widget
// on any page), d (kids: one widget on page 1, one on page 2).
struct FormDoc {
  PdfBuilder b;
  std::uint32_t catalog = b.reserve(), pages = b.reserve(), p1 = b.reserve(), p2 = b.reserve();
  // These numbers have no value until open() has run, so a test may read them only after that
  // call.
  std::uint32_t a, bb, c, d, d1, d2;
  Document open() {
    auto ap = b.add_stream("/Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f");
    auto widget = [&](const std::string& extra) {
      return b.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /AP << /N " + r(ap) + " >> " + extra + " >>");
    };
    // Fields a and b are single objects that serve as field and widget at once, while d is a
    // separate field with two widget kids. Pruning has to cope with both: the first kind is
    // dropped whole, the second may lose only some kids.
    a = widget("/FT /Tx /T (a)");
    bb = widget("/FT /Tx /T (b)");
    c = b.add("<< /FT /Tx /T (c) >>");
    // The field's number is needed for the kids' /Parent and the kids' numbers for its /Kids, so
    // it is reserved here and written once both widgets exist.
    d = b.reserve();
    d1 = widget("/Parent " + r(d));
    d2 = widget("/Parent " + r(d));
    b.set(d, "<< /FT /Tx /T (d) /Kids [" + r(d1) + " " + r(d2) + "] >>");
    auto c1 = b.add_stream("", "");
    b.set(catalog, "<< /Type /Catalog /Pages " + r(pages) + " /AcroForm << /Fields [" + r(a) + " " + r(bb) + " " +
                       r(c) + " " + r(d) + "] >> >>");
    b.set(pages, "<< /Type /Pages /Kids [" + r(p1) + " " + r(p2) + "] /Count 2 >>");
    b.set(p1, "<< /Type /Page /Parent " + r(pages) + " /MediaBox [0 0 612 792] /Contents " + r(c1) + " /Annots [" +
                  r(a) + " " + r(d1) + "] >>");
    b.set(p2, "<< /Type /Page /Parent " + r(pages) + " /MediaBox [0 0 612 792] /Contents " + r(c1) + " /Annots [" +
                  r(bb) + " " + r(d2) + "] >>");
    b.set_root(catalog);
    return quarn_edit_test::open_pdf(b.build());
  }
};

std::string fields_text(const Document& d, std::uint32_t catalog) {
  auto object = d.get(ObjRef{catalog, 0});
  // Steps straight from one dictionary to the next without resolving references, which works
  // because FormDoc writes /AcroForm and /Fields inside the catalog object.
  return compact_text(*object->as_dict()->get("AcroForm")->as_dict()->get("Fields"));
}

TEST(Flatten, PrunesTheFormOfFlattenedFields) {
  {
    // Some pages: only fields whose widgets were all flattened go; d keeps
    // its kid on page 2.
    FormDoc f;
    auto d = f.open();
    std::vector<std::size_t> one{0};
    auto drawn = flatten::flatten(d, one, false, true);
    ASSERT_TRUE(drawn) << drawn.error().message();
    // The two drawn are a and d's first widget. Field c never had a widget, yet it stays in the
    // list below because only some of the pages were flattened.
    EXPECT_EQ(*drawn, 2u);
    EXPECT_EQ(fields_text(d, f.catalog), "[" + r(f.bb) + " " + r(f.c) + " " + r(f.d) + "]");
    auto field_d = d.get(ObjRef{f.d, 0});
    // The kid that was drawn must leave /Kids, or the field would still point at a widget that is
    // no longer on a page.
    EXPECT_EQ(compact_text(*field_d->as_dict()->get("Kids")), "[" + r(f.d2) + "]");
  }
  {
    // Every page: fields with no widget left anywhere go too.
    FormDoc f;
    auto d = f.open();
    std::vector<std::size_t> both{0, 1};
    auto drawn = flatten::flatten(d, both, false, true);
    ASSERT_TRUE(drawn) << drawn.error().message();
    // Four widgets, two on each page. Field c adds nothing to the count but leaves the form too,
    // which is the difference from flattening a single page.
    EXPECT_EQ(*drawn, 4u);
    EXPECT_EQ(fields_text(d, f.catalog), "[]");
  }
}

TEST(Flatten, FieldTreeCyclesAndDepthEndInTime) {
  PdfBuilder b;
  // 1 and 2 are each other's kids; 3 heads a chain 70 levels deep whose leaf
  // is flattened.
  b.add("<< /T (x) /Kids [2 0 R] >>");
  b.add("<< /T (y) /Kids [1 0 R] >>");
  const int chain = 70;
  // The first pass writes object 3 with kid 4, and the last one object 72 with kid 73. The leaf
  // added next gets exactly that number, so nothing may be added in between.
  for (int i = 0; i < chain; ++i) b.add("<< /Kids [" + r(4 + i) + "] >>");
  auto leaf = b.add("<< /Subtype /Widget >>");
  b.set_root(b.add("<< /Type /Catalog >>"));
  auto d = quarn_edit_test::open_pdf(b.build());
  std::unordered_set<ObjRef> flattened{ObjRef{leaf, 0}};
  // Left empty: apart from the flattened leaf, no widget is said to be on a page.
  std::unordered_set<ObjRef> on_pages;
  flatten::prune_fields::MemoMap memo;
  auto cycle = flatten::prune_fields::keep(d, ObjRef{1, 0}, flattened, &on_pages, memo, 0);
  // The walk has to end although each of the two fields leads back to the other, and a cycle
  // counts as a reason to keep the field.
  EXPECT_TRUE(cycle.stays);
  auto deep = flatten::prune_fields::keep(d, ObjRef{3, 0}, flattened, &on_pages, memo, 0);
  // Seventy levels are more than the walk follows. It gives up before it reaches the leaf and
  // keeps the field, although the leaf was flattened; in doubt, nothing is removed.
  EXPECT_EQ(deep, (flatten::prune_fields::Answer{true, true}));
  // A shallow chain whose only leaf is flattened goes.
  flatten::prune_fields::MemoMap fresh;
  // 4 + 70 - 3 is object 71, which leads to 72 and then to the leaf 73. This is the tail of the
  // same chain, short enough to be followed to its end. The new memo keeps out whatever the deep
  // walk remembered about these objects.
  auto shallow = flatten::prune_fields::keep(d, ObjRef{4 + chain - 3, 0}, flattened, &on_pages, fresh, 0);
  EXPECT_EQ(shallow, (flatten::prune_fields::Answer{false, false}));
}

TEST(Flatten, RefusalsLeaveTheDocumentUntouched) {
  struct Case {
    const char* what;
    // A function and not a finished document, because each case fills a new Doc of its own and
    // leaves nothing behind for the next.
    std::function<void(Doc&)> build;
    std::vector<std::size_t> pages;
    std::string message;
  };
  // Most cases pair the refused item, or the missing page, with a comment that could be drawn. An
  // implementation that changed the document before checking everything would be caught by the
  // comparisons after the call. The page list {0, 1} names a second page that a Doc does not have,
  // hence "page 2" in the message.
  const std::vector<Case> cases{
      {"page past the end", [](Doc& doc) { doc.comment(); }, {0, 1}, "page 2 does not exist"},
      {"undrawn character in a comment",
       [](Doc& doc) {
         doc.comment();
         // The value is UTF-16BE with its byte order mark, holding the single character U+4E2D;
         // the message shows the same character as the UTF-8 bytes E4 B8 AD.
         doc.comment("[0 0 10 10]", "/TQUndrawn <FEFF4E2D>");
       },
       {0},
       "can't flatten a comment on page 1: it shows ? in place of \"\xE4\xB8\xAD\" (U+4E2D), which its font can't "
       "draw, and flattening would make that permanent (nothing was flattened); change or remove that text first"},
      {"undrawn tab in a field",
       [](Doc& doc) { doc.annot("/Subtype /Widget /Rect [0 0 10 10] /TQUndrawn (\t)"); },
       {0},
       "can't flatten a form field on page 1: it shows ? in place of \"\\t\" (U+0009), which its font can't draw, "
       "and flattening would make that permanent (nothing was flattened); change or remove that text first"},
      {"text a generated appearance can't draw",
       [](Doc& doc) {
         doc.comment();
         // There is no /AP here, so the appearance has to be generated first, and only that step
         // can find the character that does not fit the font. The check must therefore also cover
         // appearances made on the way.
         doc.annot("/Subtype /FreeText /Rect [0 0 80 20] /DA (0 g /Helv 12 Tf) /Contents <FEFF4E2D>");
       },
       {0},
       "can't flatten a comment on page 1: it shows ? in place of \"\xE4\xB8\xAD\" (U+4E2D), which its font can't "
       "draw, and flattening would make that permanent (nothing was flattened); change or remove that text first"},
      {"a combining mark a generated appearance can't draw",
       [](Doc& doc) {
         doc.comment();
         // The letter a followed by the combining mark U+0301. Only the mark is reported, and it
         // is written as an escape because a bare combining mark would attach itself to the quote
         // before it.
         doc.annot("/Subtype /FreeText /Rect [0 0 80 20] /DA (0 g /Helv 12 Tf) /Contents <FEFF00610301>");
       },
       {0},
       "can't flatten a comment on page 1: it shows ? in place of \"\\u{301}\" (U+0301), which its font can't "
       "draw, and flattening would make that permanent (nothing was flattened); change or remove that text first"},
  };
  for (const auto& c : cases) {
    Doc doc;
    c.build(doc);
    auto d = doc.open();
    auto before = annots_text(d);
    auto contents_before = entry_text(d, "Contents");
    auto result = flatten::flatten(d, c.pages, true, true);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().message(), c.message) << c.what;
    EXPECT_EQ(annots_text(d), before) << c.what;
    EXPECT_EQ(entry_text(d, "Contents"), contents_before) << c.what;
    // Stricter than the two comparisons above: it would also catch a generated appearance or a new
    // stream that was stored before the refusal, even if the page does not point at it.
    EXPECT_TRUE(d.modified_objects().empty()) << c.what;
  }
}

TEST(Flatten, CommentWithoutAppearanceIsDrawnFromAGeneratedOne) {
  Doc doc;
  doc.annot("/Subtype /Square /Rect [100 100 140 130] /C [1 0 0]");
  auto field = doc.annot("/Subtype /Widget /Rect [0 0 10 10]");
  auto d = doc.open();
  auto drawn = flatten::flatten(d, first_page, true, false);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_EQ(*drawn, 1u);
  // The square is now page content; the field, not selected, stays.
  EXPECT_EQ(annots_text(d), "[" + std::to_string(field) + " 0 R]");
  // Looks only for the call of the form, since the numbers before it depend on the box of the
  // generated appearance.
  EXPECT_NE(last_stream(d).first.find("/TQFl0 Do"), std::string::npos) << last_stream(d).first;
}

// A comment written straight into the page's list is drawn when it has an
// appearance and leaves by its place in the list; one without an appearance
// gets none generated (there is no object to store it under) and stays.
TEST(Flatten, CommentsHeldDirectlyAreDrawnOnlyFromTheirOwnAppearance) {
  // The references below are written by hand as 1 to 4, so these objects must be added in exactly
  // this order. The same goes for the test on separately held lists.
  PdfBuilder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [<< /Subtype /Text /Rect [0 0 10 10] >> "
      "<< /Subtype /Square /Rect [20 20 30 30] /AP << /N 4 0 R >> >>] >>");
  b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
  b.set_root(1);
  auto d = quarn_edit_test::open_pdf(b.build());
  auto drawn = flatten::flatten(d, first_page, true, false);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_EQ(*drawn, 1u);
  // What is left is the annotation itself, still written out inside the array. Its neighbour had
  // no reference to be recognised by and was removed by position.
  EXPECT_EQ(annots_text(d), "[<</Subtype/Text/Rect[0 0 10 10]>>]");
  EXPECT_NE(last_stream(d).first.find("/TQFl0 Do"), std::string::npos) << last_stream(d).first;
}

TEST(Flatten, ContentLeftOpenIsWrappedFirst) {
  Doc doc;
  // Leaves a graphics state, a doubled scale and a marked content section open. Anything appended
  // directly after it would be drawn at twice its size.
  doc.content = "q 2 0 0 2 0 0 cm /Span BMC 0 0 5 5 re f";
  doc.comment();
  auto d = doc.open();
  auto drawn = flatten::flatten(d, first_page, true, false);
  ASSERT_TRUE(drawn) << drawn.error().message();
  Dict page = page_dict(d);
  const Array* list = page.get("Contents")->as_array();
  ASSERT_NE(list, nullptr);
  // An opening wrapper, the page's own stream, a closing wrapper and the flattened drawing, in
  // that order.
  ASSERT_EQ(list->size(), 4u);
  std::vector<std::string> texts, marks;
  for (const Object& item : *list) {
    auto stream = d.resolve(item);
    auto data = stream->as_stream()->decoded();
    texts.emplace_back(data->begin(), data->end());
    marks.emplace_back(stream->as_stream()->dict.name("TQMark").value_or(""));
  }
  EXPECT_EQ(texts[0], "q %QUARN\n");
  // EMC closes the open /Span, the first Q the page's own q, and the last Q the one from the
  // opening wrapper. The flattened forms are then drawn in the page's initial state.
  EXPECT_EQ(texts[2], "\nEMC\nQ\nQ %QUARN\n");
  EXPECT_EQ(marks, (std::vector<std::string>{"Wrap", "", "Wrap", "Flattened"}));
}

TEST(Flatten, AnnotsHeldInTheirOwnObjectAreReplacedThere) {
  PdfBuilder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 4 0 R >>");
  b.add("[5 0 R]");
  b.add("<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 6 0 R >> >>");
  b.add_stream("/Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f");
  b.set_root(1);
  auto d = quarn_edit_test::open_pdf(b.build());
  auto drawn = flatten::flatten(d, first_page, true, false);
  ASSERT_TRUE(drawn) << drawn.error().message();
  // The page keeps its reference and object 4 itself is emptied, so the result is "[]", whereas a
  // list held in the page is removed together with its key.
  EXPECT_EQ(entry_text(d, "Annots"), "4 0 R");
  EXPECT_EQ(compact_text(*d.get(ObjRef{4, 0})), "[]");
}

TEST(Flatten, NumsReadsArraysOfNumbersOnly) {
  auto d = quarn_testkit::from_objects({"<< /Type /Catalog >>", "7.5"});
  // The third element refers to object 2, which is the bare number 7.5, so references inside the
  // array have to be resolved before the check.
  Object good(Array{Object(1), Object(2.5), Object(ObjRef{2, 0})});
  Object bad(Array{Object(1), Object::name("x")});
  Object empty(Array{});
  EXPECT_EQ(flatten::nums(d, &good), (std::vector<double>{1, 2.5, 7.5}));
  // One element that is not a number spoils the whole array; no partial list is returned.
  EXPECT_FALSE(flatten::nums(d, &bad));
  // An empty array is a valid answer with no numbers in it, unlike the null pointer and the plain
  // name, which give no list at all.
  EXPECT_EQ(flatten::nums(d, &empty), std::vector<double>{});
  EXPECT_FALSE(flatten::nums(d, nullptr));
  Object name = Object::name("x");
  EXPECT_FALSE(flatten::nums(d, &name));
}

// The forms of the shared collection: every widget with an appearance is
// drawn and leaves the page, and the form lists only the fields left.
TEST(FlattenCorpus, FormsLoseTheirFlattenedFields) {
  int seen = 0;
  for (const auto& file : quarn_testkit::corpus_files()) {
    if (file.name.find("010-pdflatex-forms") == std::string::npos &&
        file.name.find("012-libreoffice-form") == std::string::npos &&
        file.name.find("024-annotations") == std::string::npos) {
      continue;
    }
    ++seen;
    auto d = quarn_edit_test::open_pdf(quarn_testkit::read_file(file.path));
    auto count = quarn_model::pages(d).size();
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < count; ++i) all.push_back(i);
    auto drawn = flatten::flatten(d, all, true, true);
    ASSERT_TRUE(drawn) << file.name << ": " << drawn.error().message();
    // Collects the references of the annotations that remain on all pages, which must be complete
    // before the form is checked below. Annotations written directly into a list have no reference
    // and cannot be matched to a field.
    std::unordered_set<ObjRef> left;
    for (std::size_t i = 0; i < count; ++i) {
      Dict page = page_dict(d, i);
      const Object* a = page.get("Annots");
      if (!a) continue;
      auto list = d.resolve(*a);
      for (const Object& item : *list->as_array()) {
        auto entry = d.resolve(item);
        const Dict* ad = entry->as_dict();
        ASSERT_NE(ad, nullptr);
        // Whatever stays has no appearance that could have been drawn.
        auto ap = flatten::appearance(d, *ad);
        // Links are the one exception, because flatten leaves them in place whether or not they
        // have an appearance.
        if (ap && ad->name("Subtype") != std::optional<std::string_view>("Link")) {
          ADD_FAILURE() << file.name << ": an annotation with an appearance stayed: " << compact_text(item);
        }
        if (auto ref = item.as_ref()) left.insert(*ref);
      }
    }
    auto root = d.root();
    auto catalog = d.get(*root);
    const Object* form_entry = catalog->as_dict()->get("AcroForm");
    if (!form_entry) continue;
    auto form = d.resolve(*form_entry);
    auto fields = d.resolve(*form->as_dict()->get("Fields"));
    for (const Object& field : *fields->as_array()) {
      auto ref = field.as_ref();
      ASSERT_TRUE(ref);
      auto object = d.get(*ref);
      // A field with /Kids has its widgets further down the tree, so it is not expected on a page
      // itself. Only a field without kids must be among the annotations left.
      if (!object->as_dict()->contains("Kids")) {
        EXPECT_TRUE(left.contains(*ref)) << file.name << ": field left in the form but not on a page: " << compact_text(field);
      }
    }
    // The annotations file is excused from having something drawn; for the two form files a count
    // of zero would mean that the checks above had passed without testing anything.
    if (file.name.find("024") == std::string::npos) {
      EXPECT_GT(*drawn, 0u) << file.name;
    }
  }
  // Without a corpus the loop has no files and the test passes. With one, all three names must
  // have been met, so a renamed or missing file fails here and does not silently shrink the test.
  if (!quarn_testkit::corpus_files().empty()) {
    EXPECT_EQ(seen, 3);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
