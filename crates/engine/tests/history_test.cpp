/*
 * Checks what the engine reports around its edits: undo labels and the scope they stand for,
 * notices about characters and backdrops, reasons for refusing a source file, and the geometry and
 * size of pictures. Most cases call one function on values written out here and compare the text
 * or number that comes back. Others build a small PDF in memory, and the move-offset case also
 * opens it in a session and alters its page through TestHook before asking. The two size cases
 * share jpeg_header, so the same bytes are held against both readings.
 */
#include "quarn_engine/history.hpp"

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/copy_image.hpp"
#include "quarn_engine/pictures.hpp"
#include "quarn_engine/sources.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using history::Label;
using history::Scope;

namespace {

TEST(Labels, FillOnlyTheFirstWellFormedPlaceholder) {
  EXPECT_EQ(Label::with("Insert pages from {name}", "scan.pdf").text, "Insert pages from scan.pdf");
  EXPECT_EQ(Label::of("Delete pages").text, "Delete pages");
  // The search for the closing brace has to start at an opening one: in "a } then {name}" the
  // stray brace stays and only {name} is replaced. With two placeholders the detail goes into the
  // first, and without a detail the template comes back with its braces.
  const std::tuple<const char*, std::optional<std::string>, const char*> cases[] = {
      {"No braces", "x", "No braces"},
      {"Fill in {name}", std::nullopt, "Fill in {name}"},
      {"a } then {name}", "x", "a } then {name}"},
      {"{a} and {b}", "x", "x and {b}"},
      {"Übersetzt {name} hier", "Ω", "Übersetzt Ω hier"},
  };
  for (const auto& [templ, detail, expected] : cases) {
    // The label's own text is empty, so the words can only come from the template passed to
    // said(), and the label adds nothing but its detail.
    Label l{"", detail, "key"};
    EXPECT_EQ(l.said(templ), expected) << templ;
  }
  EXPECT_EQ(edit::Edit(edit::Batch{"Set document title", {}}).label().text, "Set document title");
  // A batch shows its own name as text, but its key is the fixed "{batch}", so the name can't be
  // looked up as a template.
  EXPECT_EQ(edit::Edit(edit::Batch{"Set document title", {}}).label().key, "{batch}");
  EXPECT_EQ(fmt::format("Undid {}", set_info("Subject", "s").label()), "Undid Change Subject");
}

TEST(Labels, ScopesOfKindsAndBatches) {
  // Scopes are found by the unfilled template, braces included, not by the text a person sees.
  const std::pair<const char*, Scope> keys[] = {
      {"Change {key}", Scope::Info},        {"Add sticky note", Scope::Comments},
      {"Add file attachment", Scope::Whole}, {"Fill in {name}", Scope::FieldValues},
      {"Create links", Scope::Links},        {"Add watermark", Scope::Content},
      {"Remove background", Scope::Content}, {"Delete pages", Scope::Whole},
      {"Automatically tag text", Scope::Whole}, {"Tag form fields", Scope::Whole},
  };
  for (const auto& [key, scope] : keys) EXPECT_EQ(history::scope_of_key(key), scope) << key;
  EXPECT_EQ(history::scope_of(edit::Batch{"b", {set_info("A", "1"), set_info("Title", "2")}}), Scope::Info);
  // With no member to narrow it, an empty batch counts as touching the whole document.
  EXPECT_EQ(history::scope_of(edit::Batch{"b", {}}), Scope::Whole);
  // The common information keys have labels of their own and stay info edits.
  for (const char* key : {"Title", "Author", "Subject", "Keywords", "Producer"})
    EXPECT_EQ(history::scope_of(set_info(key, "v")), Scope::Info) << key;
  // Scope is worked out through nested batches: both levels hold only information edits, so the
  // outer batch is still Info.
  edit::Batch nested{"outer", {edit::Batch{"inner", {set_info("A", "1")}}, set_info("B", "2")}};
  EXPECT_EQ(history::scope_of(nested), Scope::Info);
  EXPECT_FALSE(history::uses_scripts(nested));
  EXPECT_FALSE(history::keys_after(nested));
  // The script edit sits two levels down and must still be found. It also widens the scope to
  // Whole, although the edit beside it is only Info.
  edit::Batch scripted{"outer", {set_info("A", "1"), edit::Batch{"inner", {edit::ApplyScriptChanges{}}}}};
  EXPECT_TRUE(history::uses_scripts(scripted));
  EXPECT_EQ(history::scope_of(scripted), Scope::Whole);
}

TEST(Notices, TextsNameTheCharacterAndThePages) {
  // Pages are counted from 0 in the notice and from 1 in its message, so 1 reads as page 2.
  // Without a field name the notice speaks of a comment.
  document::TextNotice comment{std::nullopt, 1, U'\u00e9', false};
  EXPECT_EQ(comment.message(),
            "a comment on page 2 has \"é\" (U+00E9), which the standard fonts can't draw: its text is saved, but its "
            "appearance shows ? in its place in every viewer");
  // Field name and character are both quoted with escapes, so a quote mark inside the name can't
  // end the quotation early and a tab is visible as \t.
  document::TextNotice field{std::string("a\"b"), 0, U'\t', true};
  EXPECT_EQ(field.message(),
            "form field \"a\\\"b\" (page 1) holds \"\\t\" (U+0009), which its font can't draw: the value is saved, "
            "QUARN shows ? in its place, and other PDF viewers redraw the field from the value");
  field.redrawn_elsewhere = false;
  EXPECT_TRUE(field.message().ends_with(
      "but this PDF/A document can't ask other viewers to redraw it, so ? shows in its place everywhere"));
  // Neighbouring pages are joined into runs after adding one: 0, 1, 2, 5 becomes "1-3, 6". A
  // single page also changes the wording to the singular.
  document::BackdropsLeftOff many{{0, 1, 2, 5}}, one{{3}};
  EXPECT_EQ(many.message(),
            "pages 1-3, 6 changed after the background was added, so their own white backdrop was not turned back "
            "on (it looks the same on white paper)");
  EXPECT_EQ(one.message(),
            "page 4 changed after the background was added, so its own white backdrop was not turned back on (it "
            "looks the same on white paper)");
  // Runs only grow upwards: the list is not sorted first.
  EXPECT_TRUE((document::BackdropsLeftOff{{3, 2}}).message().starts_with("pages 4, 3 changed after"));
  document::TextNotice quote_mark;
  quote_mark.ch = U'\'';
  EXPECT_TRUE(quote_mark.message().starts_with("a comment on page 1 has \"\\'\" (U+0027),")) << quote_mark.message();
  // A combining mark and a wide space are named by their code.
  for (const auto& [ch, shown] :
       {std::pair{U'\u0301', "\"\\u{301}\" (U+0301),"}, std::pair{U'\u2003', "\"\\u{2003}\" (U+2003),"}}) {
    document::TextNotice odd;
    odd.ch = ch;
    EXPECT_TRUE(odd.message().starts_with(std::string("a comment on page 1 has ") + shown)) << odd.message();
  }
  // A Hebrew letter is printable on its own and appears as itself, unlike the combining mark and
  // the wide space above.
  document::TextNotice alef;
  alef.field = "name";
  alef.ch = U'\u05D0';
  alef.redrawn_elsewhere = false;
  EXPECT_EQ(alef.message(),
            "form field \"name\" (page 1) holds \"\u05D0\" (U+05D0), which its font can't draw: the value is saved, "
            "but this PDF/A document can't ask other viewers to redraw it, so ? shows in its place everywhere");
}

TEST(Sources, FailuresNameTheFile) {
  auto junk = shared(quarn_testkit::to_bytes("plain text"));
  // The check returns a reason when the bytes can't be used and nothing when they can. Opening the
  // same bytes must give that same reason, with the file's name put before it.
  auto why = sources::combine_source_check(junk);
  ASSERT_TRUE(why);
  EXPECT_FALSE(sources::source_page_count(junk));
  auto r = sources::open_source_with("notes.pdf", junk);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "couldn't use notes.pdf: " + *why);
  EXPECT_EQ(sources::source_page_count(simple_pdf(3)), 3u);
  EXPECT_FALSE(sources::combine_source_check(simple_pdf()));
}

TEST(Pictures, FitKeepsTheAspectRatioCentred) {
  using R = pictures::Rect;
  // The scale is the smaller of 100/200 and 100/100, so the picture becomes 100 by 50, and the 50
  // left over is split into 25 below and 25 above.
  EXPECT_EQ(pictures::fit_picture({0, 0, 100, 100}, 200, 100), (R{0, 25, 100, 75}));
  // Corners given in the opposite order are sorted first and give the same result.
  EXPECT_EQ(pictures::fit_picture({100, 100, 0, 0}, 200, 100), (R{0, 25, 100, 75}));
  // A picture with no width has no aspect ratio, so the whole box is returned, with its corners
  // still sorted.
  EXPECT_EQ(pictures::fit_picture({100, 100, 0, 0}, 0, 100), (R{0, 0, 100, 100}));
  EXPECT_EQ(pictures::fit_picture({0, 0, 200, 100}, 2, 1), (R{0, 0, 200, 100}));
  // A box without finite sides can't be centred in and comes back unchanged.
  R infinite{0, 0, std::numeric_limits<double>::infinity(), 5};
  EXPECT_EQ(pictures::fit_picture(infinite, 2, 1), infinite);
}

TEST(Queries, MoveOffsetUndoesTheRotation) {
  quarn_engine::session::Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  auto* doc = s.get_mut(id);
  // Only the document's summary is altered, not the file, so the offset has to be computed from
  // the rotation, shown size and box held there.
  auto& page = TestHook::info(*doc).pages[0];
  page.rotation = 90;
  page.size = {100, 100};
  page.bbox = {0, 0, 612, 792};
  // Ten of the 100 shown units is a tenth of the width. Turned by 90 degrees, that runs along the
  // page's own vertical axis: 0.1 * 792 = 79.2, and nothing sideways.
  auto d = doc->object_move_offset(0, 10, 0).value();
  EXPECT_NEAR(d.first, 0, 1e-9);
  EXPECT_NEAR(d.second, 79.2, 1e-4);
  EXPECT_EQ(doc->object_move_offset(1, 1, 1).error(), "the page no longer exists");
  EXPECT_EQ(doc->redaction_marks(), 0u);
  EXPECT_TRUE(doc->has_info("Title"));
  EXPECT_FALSE(doc->has_info("Subject"));
}

}  // namespace

namespace {

TEST(Pictures, TheLargestImageOfAFormAndItsNestedForms) {
  quarn_testkit::PdfBuilder b;
  auto small = b.add_stream("/Type /XObject /Subtype /Image /Width 10 /Height 10", "x");
  // This image and the next both cover 60000 pixels, against 100 for the small one, so the search
  // has to go into the nested form and then settle a tie.
  auto big = b.add_stream("/Type /XObject /Subtype /Image /Width 300 /Height 200", "x");
  auto twin = b.add_stream("/Type /XObject /Subtype /Image /Width 200 /Height 300", "x");
  // Both numbers are reserved before either form is written, because each form names the other.
  auto inner = b.reserve();
  auto outer = b.reserve();
  // The inner form refers back to the outer one: walked once.
  b.set_stream(inner, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im " +
                          std::to_string(big) + " 0 R /Im2 " + std::to_string(twin) + " 0 R /Up " +
                          std::to_string(outer) + " 0 R >> >>",
               "");
  b.set_stream(outer, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im " +
                          std::to_string(small) + " 0 R /Fm " + std::to_string(inner) + " 0 R >> >>",
               "");
  b.add_page("");
  auto doc = quarn_cos::document::Document::open_as(shared(b.build()), 1 << 30).value();
  auto found = quarn_engine::copy_image::picture_in_form(doc, {outer, 0});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->num, big) << "the larger image wins; of equal areas the first found stays";
  // An image is not a form, so starting from one finds nothing.
  EXPECT_FALSE(quarn_engine::copy_image::picture_in_form(doc, {small, 0}));
}

}  // namespace

namespace {

// Writes just enough of a JPEG to give its size: the start marker, the orientation if wanted, and
// a frame header. No picture data follows, so the readers must manage with the headers.
std::vector<std::uint8_t> jpeg_header(std::uint16_t w, std::uint16_t h, std::optional<std::uint16_t> orientation) {
  std::vector<std::uint8_t> b{0xFF, 0xD8};
  if (orientation) {
    // APP1 "Exif\0\0" + big-endian TIFF with one IFD entry (0x0112, SHORT).
    std::vector<std::uint8_t> tiff{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                   static_cast<std::uint8_t>(*orientation >> 8),
                                   static_cast<std::uint8_t>(*orientation), 0, 0, 0, 0, 0, 0};
    // The segment length counts its own two bytes, the six of the Exif mark and the TIFF block,
    // but not the marker: 2 + 6 + 26 = 34.
    std::size_t len = 2 + 6 + tiff.size();
    b.insert(b.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)});
    b.insert(b.end(), {'E', 'x', 'i', 'f', 0, 0});
    b.insert(b.end(), tiff.begin(), tiff.end());
  }
  // Height is written before width, as the JPEG frame header has it; swapping them would turn the
  // expected sizes round.
  b.insert(b.end(), {0xFF, 0xC0, 0, 11, 8, static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h),
                     static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w), 1, 1, 0x11, 0});
  return b;
}

TEST(Pictures, DimensionsFollowTheExifOrientation) {
  using P = std::pair<std::uint32_t, std::uint32_t>;
  // Orientation 6 is a quarter turn, so width and height change places; 3 is a half turn and keeps
  // them.
  EXPECT_EQ(pictures::image_dimensions(jpeg_header(4000, 3000, 6)), (P{3000, 4000}));
  EXPECT_EQ(pictures::image_dimensions(jpeg_header(4000, 3000, 3)), (P{4000, 3000}));
  EXPECT_EQ(pictures::image_dimensions(jpeg_header(4000, 3000, std::nullopt)), (P{4000, 3000}));
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 0x0F, 0xA0, 0, 0, 0x0B, 0xB8};
  EXPECT_EQ(pictures::image_dimensions(png), (P{4000, 3000}));
  // A zero side is refused, so callers never get a size they can't divide by.
  EXPECT_FALSE(pictures::image_dimensions(jpeg_header(0, 3000, std::nullopt)));
  EXPECT_FALSE(pictures::image_dimensions(quarn_testkit::to_bytes("not a picture")));
}

TEST(Pictures, StoredSizeIgnoresTheExifOrientation) {
  using P = std::pair<std::uint32_t, std::uint32_t>;
  // The same bytes that image_dimensions reads as 3000 by 4000 keep their stored order here.
  EXPECT_EQ(pictures::stored_size(jpeg_header(4000, 3000, 6)), (P{4000, 3000}));
  EXPECT_EQ(pictures::stored_size(jpeg_header(4000, 3000, std::nullopt)), (P{4000, 3000}));
  EXPECT_FALSE(pictures::stored_size(jpeg_header(0, 3000, 6)));
  EXPECT_FALSE(pictures::stored_size(quarn_testkit::to_bytes("not a picture")));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
