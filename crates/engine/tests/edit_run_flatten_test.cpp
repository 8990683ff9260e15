/*
 * Builds small PDFs in memory, opens them in a Session, applies a flatten edit and checks what is
 * left of the page's annotations and the form's field list. The helpers read the session's live
 * document through TestHook, while saved bytes are opened again in a second Session, so that both
 * the edit and the written file are covered. Whether the result looks right is judged by rendering
 * page 1 with pdftoppm and counting pixels; those checks are left out when the tool is not
 * installed. The last test runs the same steps over real files from the corpus.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "edit/run_flatten.hpp"
#include "helpers.hpp"
#include "quarn_edit/flatten.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using session::Session;

namespace {

// The generation is fixed at 0, so 7 gives "7 0 R".
std::string ref(std::uint32_t n) {
  return std::to_string(n) + " 0 R";
}

struct Fixture {
  // Raw dictionary text placed after /Fields inside /AcroForm, such as "/XFA []". It goes in as
  // written, so it must be complete key and value pairs.
  std::string acroform_extra;
  // The same kind of raw text, placed at the end of the square comment's dictionary.
  std::string comment_extra;
  bool fill_sign = false;
};

// One page with a square comment (with its pop-up and a hidden reply), a
// text field's widget listed in the form, and, when asked, a Fill & Sign
// check mark; every appearance a red square.
SharedBytes annotated(const Fixture& f = {}) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // The comment, the widget and the check mark all refer to this one stream; a viewer scales its
  // 10 by 10 box to each annotation's /Rect.
  auto ap = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "1 0 0 rg 0 0 10 10 re f");
  // The comment and its pop-up refer to each other, so the comment's number is reserved first and
  // its body is set once the pop-up has a number too.
  auto comment = b.reserve();
  auto popup = b.add("<< /Type /Annot /Subtype /Popup /Rect [0 0 50 50] /Parent " + ref(comment) + " >>");
  b.set(comment, "<< /Type /Annot /Subtype /Square /Rect [100 100 120 120] /AP << /N " + ref(ap) +
                     " >> /Popup " + ref(popup) + " " + f.comment_extra + " >>");
  // /F 2 sets the hidden flag, and /IRT ties the reply to the comment, so it has to leave the page
  // when the comment is flattened.
  auto reply = b.add("<< /Type /Annot /Subtype /Text /F 2 /Rect [0 0 10 10] /IRT " + ref(comment) + " >>");
  auto widget =
      b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (x) /Rect [200 200 300 220] /AP << /N " +
            ref(ap) + " >> >>");
  // This order is what subtypes() reports: "Square Popup Text Widget", followed by "Stamp" when
  // the check mark is added.
  std::string annots = ref(comment) + " " + ref(popup) + " " + ref(reply) + " " + ref(widget);
  if (f.fill_sign) {
    annots +=
        " " + ref(b.add("<< /Type /Annot /Subtype /Stamp /Name /TQCheck /Rect [300 300 310 310] /AP << /N " +
                        ref(ap) + " >> >>"));
  }
  b.add_page("BT /F1 12 Tf 72 720 Td (Body) Tj ET", 612, 792, "/Annots [" + annots + "]");
  // One object is both the widget in /Annots and the field in /Fields, so flattening it has to
  // update two lists; the tests check each on its own.
  b.add_catalog_entry("/AcroForm << /Fields [" + ref(widget) + "] " + f.acroform_extra + " >>");
  return shared(b.build());
}

// The document belongs to the session's editor. Tests call this again after each apply or undo
// instead of keeping the reference across one.
const Document& working(const Session& s, doc_state::DocId id) {
  return TestHook::editor(*s.get(id))->doc;
}

// The subtypes of page `page`'s annotations, in order ("Square Popup").
std::string subtypes(const Document& doc, std::size_t page = 0) {
  auto pages = quarn_model::pages(doc);
  const Object* annots = pages.at(page).dict.get("Annots");
  // A missing /Annots and an empty one both give "", so a test that cares about the difference
  // must look at the page dictionary itself.
  if (!annots) return "";
  auto list = doc.resolve(*annots);
  std::string out;
  for (const auto& entry : *list->as_array()) {
    auto annot = doc.resolve(entry);
    const Dict* d = annot->as_dict();
    // An entry that is no dictionary, or has no /Subtype, still shows up as "?", so a damaged list
    // can't pass for a shorter one.
    out += (out.empty() ? "" : " ") + std::string(d ? d->name("Subtype").value_or("?") : "?");
  }
  return out;
}

// The AcroForm's field list, resolved; none without a form.
std::optional<quarn_cos::object::Array> fields(const Document& doc) {
  auto catalog = doc.get(*doc.root());
  const Object* form = catalog->as_dict()->get("AcroForm");
  if (!form) return std::nullopt;
  auto resolved = doc.resolve(*form);
  const Object* list = resolved->as_dict()->get("Fields");
  // A form without /Fields gives the same answer as no form at all; an empty /Fields gives an
  // array of size 0.
  if (!list) return std::nullopt;
  auto array = doc.resolve(*list);
  // Returned by value, so the corpus test can hold the list from before the flatten and compare
  // its size afterwards.
  return *array->as_array();
}

// Needs a catalog with an /AcroForm, since the entry is dereferenced without a test. Checking that
// the XFA is gone therefore also relies on the form dictionary itself still being there.
bool has_xfa(const Document& doc) {
  auto catalog = doc.get(*doc.root());
  auto form = doc.resolve(*catalog->as_dict()->get("AcroForm"));
  return form->as_dict()->contains("XFA");
}

TEST(FlattenEdit, CommentsFieldsOrBothAsOneUndoableStep) {
  struct Case {
    edit::Flatten edit;
    // What subtypes() must return after the edit, both in the live document and in the saved file.
    std::string left;
    std::size_t fields_left;
    std::string label;
  };
  // The two flags stand for comments and form fields, in that order. With {true, false} the square
  // takes its pop-up and hidden reply along and one field stays; with {false, true} the three
  // comment annotations stay and the field list is empty.
  const Case cases[] = {
      {{true, false}, "Widget", 1, "Flatten comments"},
      {{false, true}, "Square Popup Text", 0, "Flatten form fields"},
      {{true, true}, "", 0, "Flatten"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    auto id = s.open("a.pdf", std::nullopt, annotated()).value();
    auto r = s.apply(id, c.edit);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(subtypes(working(s, id)), c.left);
    // Zero fields means an empty /Fields array, not a missing one: fields() has to return a value
    // for its size to be read.
    EXPECT_EQ(fields(working(s, id))->size(), c.fields_left);
    EXPECT_EQ(*s.get(id)->undo_label(), c.label);

    // Opening the saved bytes in a session of their own makes the check read the written file
    // instead of the document still in memory.
    auto saved = s.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    Session again;
    auto reopened = again.open("b.pdf", std::nullopt, *saved).value();
    EXPECT_EQ(subtypes(working(again, reopened)), c.left);
    EXPECT_EQ(fields(working(again, reopened))->size(), c.fields_left);

    // A single undo must bring back annotations and field list together, also when both were
    // flattened at once.
    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(subtypes(working(s, id)), "Square Popup Text Widget");
    EXPECT_EQ(fields(working(s, id))->size(), 1u);
  }
}

TEST(FlattenEdit, FillAndSignItemsAloneLeaveTheFormAsItIs) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, annotated({.fill_sign = true})).value();
  auto r = s.apply(id, edit::FlattenFillSign{});
  ASSERT_TRUE(r) << r.error().message();
  // Of the five annotations the stamp alone is gone; the square comment has an appearance too, yet
  // this edit must not touch it.
  EXPECT_EQ(subtypes(working(s, id)), "Square Popup Text Widget");
  EXPECT_EQ(fields(working(s, id))->size(), 1u);
  EXPECT_EQ(*s.get(id)->undo_label(), "Flatten Fill & Sign");
}

TEST(FlattenEdit, NoVisibleFillAndSignItemIsNoStep) {
  // Saving with the flatten-on-save preference asks for this every time; with
  // nothing of Fill & Sign to flatten it must leave no trace.
  Session s;
  auto id = s.open("a.pdf", std::nullopt, annotated()).value();
  const auto before = s.get(id)->current_bytes();
  auto r = s.apply(id, edit::FlattenFillSign{});
  // Having nothing to flatten counts as success, so the absence of a step shows in the undo label,
  // the change count and the bytes instead of in an error.
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(s.get(id)->undo_label().has_value());
  EXPECT_EQ(s.get(id)->changes(), 0u);
  EXPECT_EQ(s.get(id)->current_bytes(), before);
}

TEST(FlattenEdit, AnUndrawableCharacterRefusesTheWholeFlatten) {
  Session s;
  // The value is a UTF-16 text string: FEFF is the byte order mark and 4E2D the character, which
  // the message below shows as the UTF-8 bytes E4 B8 AD along with its code point.
  auto id = s.open("a.pdf", std::nullopt, annotated({.comment_extra = "/TQUndrawn <FEFF4E2D>"})).value();
  auto before = s.get(id)->current_bytes();
  auto r = s.apply(id, edit::Flatten{true, true});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "can't flatten a comment on page 1: it shows ? in place of \"\xE4\xB8\xAD\" (U+4E2D), which its "
            "font can't "
            "draw, and flattening would make that permanent (nothing was flattened); change or remove that "
            "text first");
  // The widget could be flattened by itself, as the first test shows, but one refused comment must
  // hold back everything the edit asked for.
  EXPECT_EQ(*s.get(id)->current_bytes(), *before);
  EXPECT_EQ(s.get(id)->undo_steps(), 0u);
}

TEST(FlattenEdit, AnXfaFormIsKeptWithANoticeOnlyWhenItWasNeverLaidOut) {
  {
    // This fixture differs from the last block's by /NeedsRendering true alone, so that entry
    // decides whether the XFA is kept.
    Session s;
    auto id =
        s.open("a.pdf", std::nullopt, annotated({.acroform_extra = "/XFA [] /NeedsRendering true"})).value();
    auto r = s.apply(id, edit::Flatten{false, true});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(has_xfa(working(s, id)));
    // Keeping the XFA is no error: the edit succeeds, and the notice arrives among the session's
    // notes, where others may stand beside it.
    const auto& notes = s.get(id)->js_output().notes;
    EXPECT_NE(std::find(notes.begin(), notes.end(), std::string(edit::run::kXfaKept)), notes.end());
  }
  {
    // Comments alone never look at the XFA.
    Session s;
    auto id = s.open("a.pdf", std::nullopt, annotated({.acroform_extra = "/XFA []"})).value();
    ASSERT_TRUE(s.apply(id, edit::Flatten{true, false}));
  }
  {
    // A static form with fields would keep showing its XFA over the baked-in
    // fields, so the XFA goes with them.
    Session s;
    auto id = s.open("a.pdf", std::nullopt, annotated({.acroform_extra = "/XFA []"})).value();
    auto r = s.apply(id, edit::Flatten{false, true});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_FALSE(has_xfa(working(s, id)));
  }
}

// ---- Real files ----

struct Raster {
  int width = 0, height = 0;
  // Three bytes per pixel, row by row from the top. rendered() returns a raster only if this holds
  // exactly width * height * 3 bytes.
  std::string rgb;
};

// Page 1 as drawn by an independent renderer at 50 dpi.
std::optional<Raster> rendered(const SharedBytes& bytes, const std::string& stem) {
  // ctest runs tests side by side: each process writes files of its own.
  const std::string base = testing::TempDir() + "quarn_flatten_" + std::to_string(::getpid()) + "_" + stem;
  // The stream is a temporary that is closed at the end of this statement, so the whole file is on
  // disk before pdftoppm reads it.
  std::ofstream(base + ".pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  // With -singlefile the output is named base.ppm, without a page number, which is the name opened
  // below. A non-zero exit gives no raster.
  if (std::system(
          ("pdftoppm -r 50 -f 1 -l 1 -singlefile " + base + ".pdf " + base + " >/dev/null 2>&1").c_str()) !=
      0)
    return std::nullopt;
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  Raster r;
  in >> magic >> r.width >> r.height >> maxval;
  // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace freely
  // here could swallow pixel bytes that happen to have such values.
  in.get();
  r.rgb.assign(std::istreambuf_iterator<char>(in), {});
  // Catches a cut-off file as well as another format. A 612 by 792 page comes to 425 by 550
  // pixels, so 701250 bytes are expected.
  if (magic != "P6" || maxval != 255 || r.rgb.size() != static_cast<std::size_t>(r.width) * r.height * 3)
    return std::nullopt;
  return r;
}

// The share of pixels that differ clearly between two renderings.
double changed_share(const Raster& a, const Raster& b) {
  // Rasters of different sizes can't be compared pixel by pixel and count as wholly changed.
  if (a.width != b.width || a.height != b.height) return 1;
  std::size_t changed = 0;
  for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    for (int k = 0; k < 3; ++k) {
      // Plain char may be signed: without the casts, values 200 and 100 would be compared as -56
      // and 100 and differ by 156 instead of 100.
      if (std::abs(static_cast<unsigned char>(a.rgb[i + k]) - static_cast<unsigned char>(b.rgb[i + k])) >
          60) {
        ++changed;
        // One differing channel is enough, and stopping here keeps a pixel from being counted up
        // to three times.
        break;
      }
    }
  }
  return static_cast<double>(changed) / (a.rgb.size() / 3);
}

// ---- Comments without appearances ----

// A note with its pop-up and a reply, a highlight and an ink drawing, none
// with an appearance: flattening draws each from a generated one.
SharedBytes drawn_by_hand() {
  quarn_testkit::PdfBuilder b;
  auto note = b.reserve();
  auto popup = b.add("<< /Type /Annot /Subtype /Popup /Rect [300 600 500 700] /Parent " + ref(note) + " >>");
  b.set(note, "<< /Type /Annot /Subtype /Text /Rect [100 700 120 720] /C [1 0.8 0] /Contents (note) /Popup " +
                  ref(popup) + " >>");
  // Unlike the reply in annotated(), this one has no hidden flag, so it must be drawn.
  auto reply = b.add("<< /Type /Annot /Subtype /Text /Rect [400 100 420 120] /Contents (reply) /IRT " +
                     ref(note) + " >>");
  auto highlight = b.add(
      "<< /Type /Annot /Subtype /Highlight /Rect [100 500 300 520] /C [1 1 0] "
      "/QuadPoints [100 520 300 520 100 500 300 500] >>");
  // The points span 100 to 300 by 300 to 400, and /Rect leaves 5 units around them, which has room
  // for half of the line width of 4.
  auto ink = b.add(
      "<< /Type /Annot /Subtype /Ink /Rect [95 295 305 405] /C [0 0 1] /BS << /W 4 >> "
      "/InkList [[100 300 200 400 300 300]] >>");
  b.add_page("", 612, 792,
             "/Annots [" + ref(note) + " " + ref(popup) + " " + ref(reply) + " " + ref(highlight) + " " +
                 ref(ink) + "]");
  return shared(b.build());
}

// How many pixels of the raster (50 dpi, rows from the top) inside the
// user-space box are clearly not white.
std::size_t inked(const Raster& r, double x0, double y0, double x1, double y1) {
  std::size_t n = 0;
  const double scale = 50.0 / 72;
  for (int py = 0; py < r.height; ++py) {
    for (int px = 0; px < r.width; ++px) {
      // Takes the pixel's centre back to user space and turns y around, as PDF counts from the
      // bottom. Row 0 gives y = 792 - 0.72 = 791.28. The page height is fixed here, so the page
      // must be 792 high.
      const double x = (px + 0.5) / scale, y = 792 - (py + 0.5) / scale;
      if (x < x0 || x > x1 || y < y0 || y > y1) continue;
      const std::size_t i = (static_cast<std::size_t>(py) * r.width + px) * 3;
      // The lowest channel tells colour from white: pure yellow has red and green at 255, but its
      // blue of 0 makes it count.
      const int low = std::min({static_cast<unsigned char>(r.rgb[i]), static_cast<unsigned char>(r.rgb[i + 1]),
                                static_cast<unsigned char>(r.rgb[i + 2])});
      if (low < 200) ++n;
    }
  }
  return n;
}

TEST(FlattenEdit, CommentsWithoutAppearancesAreDrawnAndLeaveWithTheirRepliesAndPopups) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, drawn_by_hand()).value();
  auto r = s.apply(id, edit::Flatten{true, false});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(subtypes(working(s, id)), "");
  auto saved = s.save_bytes(id);
  ASSERT_TRUE(saved) << saved.error().message();
  Session again;
  auto reopened = again.open("b.pdf", std::nullopt, *saved).value();
  // subtypes() can't tell an empty list from none, so this checks that the entry itself is gone
  // from the saved page.
  EXPECT_FALSE(quarn_model::pages(working(again, reopened)).at(0).dict.contains("Annots"));

  // The skip ends the test here, but the checks on the document have already run by then.
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
  auto page = rendered(*saved, "by_hand");
  ASSERT_TRUE(page);
  // A 20 by 20 box covers roughly 190 pixels at this scale, so 20 asks for a visible icon without
  // fixing its shape.
  EXPECT_GT(inked(*page, 100, 700, 120, 720), 20u) << "note icon";
  EXPECT_GT(inked(*page, 100, 500, 300, 520), 500u) << "highlight";
  EXPECT_GT(inked(*page, 95, 295, 305, 405), 50u) << "ink";
  // The reply is drawn as a note of its own; the pop-up is not drawn at all.
  EXPECT_GT(inked(*page, 400, 100, 420, 120), 20u) << "reply";
  EXPECT_EQ(inked(*page, 300, 600, 500, 700), 0u) << "pop-up";
}

// A highlight and a drawing without a colour have nothing to draw, and a
// square whose appearance box has no area has nowhere to be drawn: they
// stay, and the answer says which and how many rather than pass them over.
TEST(FlattenEdit, CommentsThatCannotBeDrawnStayWithANotice) {
  struct Case {
    // At most 2, because the test has one highlight and one ink drawing to add for it.
    std::size_t no_appearance;
    std::size_t no_area;
  };
  // Counts of one and of more than one lead to differently worded notices; the last case needs a
  // singular and a plural one from the same edit.
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{0, 1}, Case{1, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.no_appearance << " without, " << c.no_area << " without area");
    quarn_testkit::PdfBuilder b;
    std::string annots;
    std::string want_subtypes;
    // Extends the /Annots text and the expected subtypes together, so both keep the same order.
    auto add = [&](const std::string& dict, const char* subtype) {
      annots += (annots.empty() ? "" : " ") + ref(b.add(dict));
      want_subtypes += (want_subtypes.empty() ? "" : " ") + std::string(subtype);
    };
    if (c.no_appearance >= 1)
      add("<< /Type /Annot /Subtype /Highlight /Rect [100 500 300 520] "
          "/QuadPoints [100 520 300 520 100 500 300 500] >>",
          "Highlight");
    if (c.no_appearance >= 2)
      add("<< /Type /Annot /Subtype /Ink /Rect [95 295 305 405] /InkList [[100 300 200 400 300 300]] >>", "Ink");
    for (std::size_t i = 0; i < c.no_area; ++i) {
      // The box is 10 wide and 0 high. The stream does paint something, so it is the box that
      // keeps the square from being drawn.
      const auto flat = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 0]", "0 0 1 rg 0 0 10 10 re f");
      add("<< /Type /Annot /Subtype /Square /C [0 0 1] /Rect [10 10 60 60] /AP << /N " + ref(flat) + " >> >>",
          "Square");
    }
    b.add_page("", 612, 792, "/Annots [" + annots + "]");
    Session s;
    auto id = s.open("a.pdf", std::nullopt, shared(b.build())).value();
    auto r = s.apply(id, edit::Flatten{true, false});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(subtypes(working(s, id)), want_subtypes);
    const auto& notes = s.get(id)->js_output().notes;
    // Counts exact matches, so a notice given twice fails just like a missing one.
    auto noted = [&](const std::string& text) {
      return std::count(notes.begin(), notes.end(), text);
    };
    EXPECT_EQ(noted(std::string(edit::run::kCommentLeft)), c.no_appearance == 1 ? 1 : 0)
        << ::testing::PrintToString(notes);
    EXPECT_EQ(noted(fmt::format(edit::run::kCommentsLeft, c.no_appearance)), c.no_appearance > 1 ? 1 : 0);
    EXPECT_EQ(noted(std::string(edit::run::kCommentLeftNoArea)), c.no_area == 1 ? 1 : 0)
        << ::testing::PrintToString(notes);
    EXPECT_EQ(noted(fmt::format(edit::run::kCommentsLeftNoArea, c.no_area)), c.no_area > 1 ? 1 : 0);
  }
}

TEST(FlattenEditCorpus, CommentsAndFieldsBecomePageContentThatLooksTheSame) {
  // Without the renderer only the pixel comparison is dropped; the document checks still run on
  // the corpus files.
  const bool can_render = std::system("command -v pdftoppm >/dev/null 2>&1") == 0;
  int seen = 0;
  for (const auto& file : quarn_testkit::corpus_files()) {
    const bool wanted = file.name.starts_with("010-pdflatex-forms/") ||
                        file.name.starts_with("012-libreoffice-form/") ||
                        file.name.starts_with("024-annotations/");
    if (!wanted) continue;
    ++seen;
    SCOPED_TRACE(file.name);
    auto bytes = shared(quarn_testkit::read_file(file.path));
    Session s;
    auto id = s.open("a.pdf", std::nullopt, bytes).value();
    const auto before = subtypes(working(s, id));
    const auto fields_before = fields(working(s, id));
    auto r = s.apply(id, edit::Flatten{true, true});
    ASSERT_TRUE(r) << r.error().message();

    // What stays on the page could not have been drawn, and no pop-up or
    // widget with an appearance is left.
    const auto& doc = working(s, id);
    auto pages = quarn_model::pages(doc);
    if (const Object* annots = pages[0].dict.get("Annots")) {
      auto list = doc.resolve(*annots);
      for (const auto& entry : *list->as_array()) {
        auto annot = doc.resolve(entry);
        const Dict* d = annot->as_dict();
        ASSERT_NE(d, nullptr);
        // Links may stay on the page whether or not they have an appearance, so they are exempt
        // from the checks below.
        if (d->name("Subtype") == std::optional<std::string_view>("Link")) continue;
        // Whatever else is left must have no usable appearance; one that could have been drawn
        // should have become page content.
        EXPECT_EQ(quarn_edit::flatten::appearance(doc, *d), std::nullopt) << subtypes(doc);
        EXPECT_NE(d->name("Subtype"), std::optional<std::string_view>("Popup"));
      }
    }
    if (fields_before && !fields_before->empty()) {
      // The count has to drop but need not reach zero.
      EXPECT_LT(fields(doc)->size(), fields_before->size());
    }

    auto saved = s.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    Session again;
    ASSERT_TRUE(again.open("b.pdf", std::nullopt, *saved));
    if (can_render) {
      auto a = rendered(bytes, "flatten_before");
      auto b = rendered(*saved, "flatten_after");
      ASSERT_TRUE(a && b);
      // Leaves room for small rendering differences: on a 425 by 550 raster, fewer than 2338
      // pixels may differ clearly.
      EXPECT_LT(changed_share(*a, *b), 0.01);
    }

    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(subtypes(working(s, id)), before);
  }
  // An absent corpus passes without checking anything, but when there is one, exactly three files
  // must match the prefixes, so a renamed folder can't quietly empty this test.
  if (!quarn_testkit::corpus_files().empty()) {
    EXPECT_EQ(seen, 3);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
