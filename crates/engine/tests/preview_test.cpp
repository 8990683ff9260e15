// Previews: each is made from a copy, so the open document never changes;
// failures come back as texts and "nothing to preview" as none.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_engine/text_edit_layout.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "refresh.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace {

using engine_test::shared;
using engine_test::SharedBytes;
using quarn_engine::document::Document;
using quarn_engine::session::Session;

const std::string kCantRead = "the document can't be read";
const std::string kTooLargeToPreview =
    "This signature image is larger than 4 megapixels (or 4096 pixels per side), so it can't be previewed.";

// Two paragraphs far apart on one page.
SharedBytes two_paragraphs() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 720 Td (First paragraph) Tj ET BT /F1 12 Tf 72 300 Td (Second one) Tj ET");
  return shared(b.build());
}

std::string rect_entry() {
  return " /Rect [100 100 200 150]";
}

// One page with the given annotation dictionaries (each a body without
// "<<" and ">>"); an "AP" marker in a body is replaced by a normal
// appearance stream.
SharedBytes with_annotations(const std::vector<std::string>& bodies) {
  quarn_testkit::PdfBuilder b;
  const auto ap =
      b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50]", "0 0 1 rg 0 0 100 50 re f");
  std::string annots;
  for (auto body : bodies) {
    if (auto at = body.find("AP"); at != std::string::npos && body.find("/AP") == std::string::npos)
      body.replace(at, 2, "/AP << /N " + std::to_string(ap) + " 0 R >>");
    annots += std::to_string(b.add("<< /Type /Annot" + rect_entry() + " " + body + " >>")) + " 0 R ";
  }
  b.add_page("0 g 0 0 612 792 re f", 612, 792, "/Annots [" + annots + "]");
  return shared(b.build());
}

struct Opened {
  Session session;
  quarn_engine::doc_state::DocId id{};
  const Document& doc() const { return *session.get(id); }
  Document& doc_mut() { return *session.get_mut(id); }
};

std::unique_ptr<Opened> open(const SharedBytes& bytes) {
  auto o = std::make_unique<Opened>();
  auto id = o->session.open("t.pdf", std::nullopt, bytes);
  EXPECT_TRUE(id) << (id ? "" : id.error().message());
  if (id) o->id = *id;
  return o;
}

TEST(Preview, TextEditPreviewLeavesTheDocumentUnchanged) {
  auto o = open(two_paragraphs());
  const auto before = o->doc().current_bytes();
  auto blocks = o->doc().text_blocks(0);
  ASSERT_TRUE(blocks);
  ASSERT_EQ(blocks->size(), 2u);

  auto preview = o->doc().text_edit_preview(0, 0);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(preview->page, 0u);
  EXPECT_TRUE(TestHook::editor(o->doc())->doc.modified_objects().empty());
  EXPECT_EQ(o->doc().current_bytes(), before);
  EXPECT_EQ(o->doc().text_blocks(0)->size(), 2u);

  // The copy lacks the paragraph.
  auto shown = open(preview->bytes);
  auto left = shown->doc().text_blocks(0);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_NE((*left)[0].editor_text.find("Second"), std::string::npos);

  auto missing = o->doc().text_edit_preview(3, 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "page 4 does not exist");
}

TEST(Preview, UnreadableDocumentSaysSoAfterTheChecksThatComeFirst) {
  auto o = open(two_paragraphs());
  TestHook::editor(o->doc_mut()).reset();
  const auto& d = o->doc();
  EXPECT_EQ(d.text_edit_preview(0, 0).error(), kCantRead);
  EXPECT_EQ(d.added_content_preview(0, 0).error(), kCantRead);
  EXPECT_EQ(d.added_content_alone(0, 0).error(), kCantRead);
  EXPECT_EQ(d.comment_layer(0, {0}).error(), kCantRead);
  EXPECT_EQ(d.without_comment(0, 0).error(), kCantRead);
  EXPECT_EQ(d.stamp_preview(0, 0).error(), kCantRead);
  EXPECT_EQ(d.image_signature_preview(0, 0).error(), kCantRead);
  auto laid = quarn_engine::document::text_edit_layout(d, 0, 0, std::string_view("x"),
                                                       quarn_edit::text::session::unchanged_style());
  ASSERT_FALSE(laid);
  EXPECT_EQ(laid.error().message(), kCantRead);
  // These look for the thing to preview first: there is none.
  EXPECT_EQ(d.added_text_preview(0, 0).error(), "the selected added item is not text");
  auto marks = d.without_marks(quarn_edit::marks::MarkKind::Watermark);
  ASSERT_TRUE(marks);
  EXPECT_FALSE(*marks);
}

TEST(Preview, AddedTextNeedsATextItem) {
  auto o = open(two_paragraphs());
  EXPECT_EQ(o->doc().added_text_preview(0, 0).error(), "the selected added item is not text");
  EXPECT_EQ(o->doc().added_text_preview(0, 7).error(), "the selected added item is not text");
}

// A page of text with one added text box on top.
SharedBytes page_with_added_text() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto page = b.add_page("");
  auto base = b.add_stream("", "BT /F1 12 Tf 72 720 Td (Base text) Tj ET");
  auto box = b.add_stream("/TQMark /Added /TQAdded << /Kind /Text /Text (Note) /Rect [0 0 100 20] >>",
                          "q 1 0 0 1 50 80 cm BT /F1 12 Tf 0 5 Td (Note) Tj ET Q");
  b.set(page, "<< /Type /Page /Parent " + std::to_string(b.pages_object()) +
                  " 0 R /MediaBox [0 0 612 792] /Contents [" + std::to_string(base) + " 0 R " +
                  std::to_string(box) + " 0 R] >>");
  return shared(b.build());
}

TEST(Preview, AddedItemPreviewsComeFromACopy) {
  auto o = open(page_with_added_text());
  const auto before = o->doc().current_bytes();
  ASSERT_EQ(o->doc().added().items.size(), 1u);

  for (bool text_only : {true, false}) {
    auto without = text_only ? o->doc().added_text_preview(0, 0) : o->doc().added_content_preview(0, 0);
    ASSERT_TRUE(without) << without.error();
    auto shown = open(without->bytes);
    EXPECT_TRUE(shown->doc().added().items.empty());
    auto blocks = shown->doc().text_blocks(0);
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 1u);
    EXPECT_NE((*blocks)[0].editor_text.find("Base"), std::string::npos);
  }

  auto alone = o->doc().added_content_alone(0, 0);
  ASSERT_TRUE(alone) << alone.error();
  auto shown = open(alone->bytes);
  EXPECT_EQ(shown->doc().added().items.size(), 1u);
  auto blocks = shown->doc().text_blocks(0);
  ASSERT_TRUE(blocks);
  std::string page_text;
  for (const auto& block : *blocks) page_text += block.editor_text + "\n";
  EXPECT_NE(page_text.find("Note"), std::string::npos) << page_text;
  EXPECT_EQ(page_text.find("Base"), std::string::npos) << page_text;
  // It is laid over the page without it, so only the item covers anything:
  // away from it (the top-left corner) its page is transparent, while the
  // page without the item stays on opaque paper.
  for (bool item : {true, false}) {
    auto preview = item ? o->doc().added_content_alone(0, 0) : o->doc().added_content_preview(0, 0);
    ASSERT_TRUE(preview) << preview.error();
    auto drawn = preview->render_background(0.25f);
    ASSERT_TRUE(drawn) << drawn.error();
    ASSERT_FALSE(drawn->pixels.bytes().empty());
    EXPECT_EQ(drawn->pixels.bytes()[3], item ? 0 : 255) << (item ? "the item alone" : "the page without it");
  }

  EXPECT_FALSE(o->doc().added_content_preview(0, 4));
  EXPECT_TRUE(TestHook::editor(o->doc())->doc.modified_objects().empty());
  EXPECT_EQ(o->doc().current_bytes(), before);
}

TEST(Preview, CommentLayerKeepsOnlyListedCommentsWithAppearances) {
  auto o = open(
      with_annotations({"/Subtype /Square AP", "/Subtype /Square AP", "/Subtype /Sound", "/Subtype /Text"}));
  const auto& d = o->doc();
  EXPECT_FALSE(*d.comment_layer(0, {}));
  EXPECT_FALSE(*d.comment_layer(0, {9}));
  EXPECT_FALSE(*d.comment_layer(1, {0}));
  EXPECT_FALSE(*d.comment_layer(0, {2}));  // no appearance, and none can be drawn
  EXPECT_TRUE(*d.comment_layer(0, {3}));   // no appearance, one is drawn for it

  auto layer = d.comment_layer(0, {1, 2});
  ASSERT_TRUE(layer) << layer.error();
  ASSERT_TRUE(*layer);
  EXPECT_TRUE(TestHook::editor(d)->doc.modified_objects().empty());
  auto shown = open((*layer)->bytes);
  ASSERT_EQ(shown->doc().info().annotations.size(), 1u);
  EXPECT_EQ(shown->doc().info().annotations[0].subtype, "Square");
}

// What a moved comment leaves behind: the page without it, the others kept
// with their appearances; a comment the page does not have is an error.
TEST(Preview, WithoutACommentThePageKeepsTheOthers) {
  auto o = open(with_annotations({"/Subtype /Square AP", "/Subtype /Text"}));
  const auto& d = o->doc();
  auto without = d.without_comment(0, 0);
  ASSERT_TRUE(without) << without.error();
  EXPECT_EQ(without->page, 0u);
  EXPECT_TRUE(TestHook::editor(d)->doc.modified_objects().empty());
  auto shown = open(without->bytes);
  ASSERT_EQ(shown->doc().info().annotations.size(), 1u);
  EXPECT_EQ(shown->doc().info().annotations[0].subtype, "Text");
  EXPECT_FALSE(d.without_comment(0, 9));
}

// The first page a pool finishes, waiting at most a few seconds.
std::optional<quarn_render::raster::RenderedPage> first_page(quarn_render::raster::pool::RenderPool pool) {
  pool.set_queue({quarn_render::raster::RenderRequest{}});
  for (int i = 0; i < 600; ++i) {
    if (auto page = pool.try_recv()) return page;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

TEST(Preview, CommentLayersDrawOnATransparentBackground) {
  auto o = open(with_annotations({"/Subtype /Square AP"}));
  auto layer = o->doc().comment_layer(0, {0});
  ASSERT_TRUE(layer && *layer);
  auto drawn = first_page((*layer)->renderer());
  ASSERT_TRUE(drawn);
  ASSERT_FALSE(drawn->error) << *drawn->error;
  EXPECT_EQ(drawn->pixels.bytes()[3], 0);  // top left corner, outside the comment

  auto text = open(two_paragraphs());
  auto page = text->doc().text_edit_preview(0, 0);
  ASSERT_TRUE(page) << page.error();
  auto plain = first_page(page->renderer());
  ASSERT_TRUE(plain && !plain->error);
  EXPECT_EQ(plain->pixels.bytes()[3], 255);
}

TEST(Preview, StampPreviewOnlyForStampsWithAnAppearance) {
  auto o = open(with_annotations({"/Subtype /FreeText AP", "/Subtype /Stamp", "/Subtype /Stamp AP"}));
  const auto& d = o->doc();
  EXPECT_FALSE(*d.stamp_preview(0, 0));
  EXPECT_FALSE(*d.stamp_preview(0, 1));
  EXPECT_FALSE(*d.stamp_preview(0, 5));
  // The stamp alone, over its page without it.
  auto preview = d.stamp_preview(0, 2);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_TRUE(*preview);
}

// A signature picture stamp whose picture object has this dictionary and data.
SharedBytes signature_stamp(const std::string& picture_dict, const std::string& data, bool stream = true,
                            const std::string& stamp_entries = "") {
  quarn_testkit::PdfBuilder b;
  const auto picture = stream ? b.add_stream(picture_dict, data) : b.add("<< " + picture_dict + " >>");
  const auto stamp = b.add(
      "<< /Type /Annot /Subtype /Stamp /Name /TQCustomSignature /Rect [100 100 250 130]"
      " /TQPictureImage true /TQPicture " +
      std::to_string(picture) + " 0 R" + stamp_entries + " >>");
  const auto plain = b.add("<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [100 300 250 330] >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(stamp) + " 0 R " + std::to_string(plain) + " 0 R]");
  return shared(b.build());
}

std::string image_dict(const std::string& width, const std::string& height) {
  std::string d = "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8";
  if (!width.empty()) d += " /Width " + width;
  if (!height.empty()) d += " /Height " + height;
  return d;
}

TEST(Preview, SignaturePicturesAreCheckedBeforeTheyAreDecoded) {
  struct Case {
    std::string width, height;
    bool too_large;
  };
  const Case cases[] = {
      {"4096", "1024", false}, {"4096", "1025", true}, {"4097", "1", true},  {"2.5", "10", true},
      {"10", "", true},        {"0", "10", true},      {"10.0", "2", false},
  };
  for (const auto& c : cases) {
    auto o = open(signature_stamp(image_dict(c.width, c.height), "\x10\x20\x30\x40"));
    auto r = o->doc().image_signature_preview(0, 0);
    ASSERT_FALSE(r) << c.width << "x" << c.height;
    if (c.too_large)
      EXPECT_EQ(r.error(), kTooLargeToPreview) << c.width << "x" << c.height;
    else
      EXPECT_NE(r.error(), kTooLargeToPreview) << c.width << "x" << c.height;
  }

  auto damaged = open(signature_stamp(image_dict("2", "2"), "", false));
  EXPECT_EQ(damaged->doc().image_signature_preview(0, 0).error(), "the signature image is damaged");

  auto fine = open(signature_stamp(image_dict("2", "2"), std::string("\x00\x40\x80\xff", 4)));
  EXPECT_FALSE(*fine->doc().image_signature_preview(0, 1));  // a stamp, but not a signature picture
  auto shown = fine->doc().image_signature_preview(0, 0);
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_TRUE(*shown);
}

// The stamp's opacity as the picture is drawn while dragged: kept within
// 0 to 1, and full when the stamp gives none.
TEST(Preview, SignaturePictureOpacityIsClamped) {
  const std::pair<std::string, float> cases[] = {{"", 1.0f}, {" /CA 0.5", 0.5f}, {" /CA 1.7", 1.0f}, {" /CA -0.2", 0.0f}};
  for (const auto& [entries, opacity] : cases) {
    auto o = open(signature_stamp(image_dict("2", "2"), std::string("\x00\x40\x80\xff", 4), true, entries));
    auto shown = o->doc().image_signature_preview(0, 0);
    ASSERT_TRUE(shown && *shown) << entries;
    EXPECT_EQ((*shown)->opacity, opacity) << entries;
    EXPECT_EQ((*shown)->page, 0u);
    EXPECT_EQ((*shown)->image.width, 2u);
  }
}

TEST(Preview, UnmarkedPagesRenderOnlyAtAUsableScale) {
  quarn_engine::text_preview::UnmarkedPages pages;
  pages.bytes = two_paragraphs();
  const float bad[] = {0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};
  for (float scale : bad) {
    auto r = pages.render_page(0, scale);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "preview scale must be finite and positive");
    EXPECT_FALSE(pages.page_renderer);
  }
  auto drawn = pages.render_page(0, 0.25f);
  ASSERT_TRUE(drawn) << drawn.error();
  EXPECT_GT(drawn->pixels.width(), 0u);
  EXPECT_TRUE(pages.page_renderer);
  // A page the bytes do not have: the renderer's text, and it stays.
  EXPECT_FALSE(pages.render_page(5, 1.0f));
  EXPECT_TRUE(pages.page_renderer);

  quarn_engine::text_preview::UnmarkedPages broken;
  broken.bytes = shared({'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'});
  for (int i = 0; i < 2; ++i) {
    auto r = broken.render_page(0, 1.0f);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the document could not be parsed");
    EXPECT_FALSE(broken.page_renderer);
  }
}

// The one-shot background renders of the two previews: the scale is checked
// before anything is drawn, each call draws afresh, and a renderer's failure
// is its own message.
TEST(Preview, BackgroundRendersCheckTheScaleAndDrawAfresh) {
  auto text = open(two_paragraphs());
  auto edit = text->doc().text_edit_preview(0, 0);
  ASSERT_TRUE(edit) << edit.error();
  auto sig = open(signature_stamp(image_dict("2", "2"), std::string("\x00\x40\x80\xff", 4)));
  auto placed = sig->doc().image_signature_preview(0, 0);
  ASSERT_TRUE(placed && *placed);
  const auto& signature = **placed;

  const float bad[] = {0.0f, -0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (float scale : bad) {
    for (const auto& r : {edit->render_background(scale), signature.render_background(scale)}) {
      ASSERT_FALSE(r) << scale;
      EXPECT_EQ(r.error(), "preview scale must be finite and positive") << scale;
    }
  }
  // A tiny scale is the renderer's to size, never the scale message.
  for (const auto& r : {edit->render_background(0.0001f), signature.render_background(0.0001f)})
    if (!r) {
      EXPECT_NE(r.error(), "preview scale must be finite and positive");
    }

  const auto bytes_before = edit->bytes;
  auto first = edit->render_background(0.5f);
  auto second = edit->render_background(0.5f);
  ASSERT_TRUE(first && second);
  EXPECT_GT(first->pixels.width(), 0u);
  EXPECT_EQ(first->pixels.width(), second->pixels.width());
  EXPECT_NE(first->pixels.bytes().data(), second->pixels.bytes().data());
  EXPECT_EQ(edit->bytes, bytes_before);
  EXPECT_EQ(edit->page, 0u);
  auto behind = signature.render_background(0.5f);
  ASSERT_TRUE(behind) << behind.error();
  EXPECT_GT(behind->pixels.height(), 0u);

  // Bytes the renderer cannot parse: its own text, every time.
  auto broken = *edit;
  broken.bytes = shared({'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'});
  auto once = broken.render_background(1.0f), again = broken.render_background(1.0f);
  ASSERT_FALSE(once);
  ASSERT_FALSE(again);
  EXPECT_FALSE(once.error().empty());
  EXPECT_EQ(once.error(), again.error());
  auto missing_page = *edit;
  missing_page.page = 7;
  EXPECT_FALSE(missing_page.render_background(1.0f));
}

}  // namespace

namespace {

// The content of the normal appearance that the display bytes give the
// first annotation of page 1.
std::string shown_appearance(const Document& d) {
  auto shown = quarn_cos::document::Document::open(d.display_bytes());
  if (!shown) return "(unreadable)";
  auto pages = quarn_annot::lookup::page_refs(*shown);
  if (!pages || pages->empty()) return "(no pages)";
  auto entries = quarn_annot::lookup::annots(*shown, pages->front());
  if (entries.empty() || !entries.front().as_ref()) return "(no comment)";
  auto annotation = quarn_annot::lookup::annot_dict(*shown, *entries.front().as_ref());
  const auto* ap = annotation.get("AP");
  auto ap_object = ap ? shown->resolve(*ap) : quarn_cos::object::null_ptr();
  const auto* ap_dict = ap_object->dict_or_stream_dict();
  const auto* normal = ap_dict ? ap_dict->get("N") : nullptr;
  auto stream = normal ? shown->resolve(*normal) : quarn_cos::object::null_ptr();
  if (!stream->as_stream()) return "(no appearance)";
  auto data = stream->as_stream()->decoded();
  return data ? std::string(data->begin(), data->end()) : "(undecodable)";
}

TEST(Preview, RefreshRedrawsAChangedCommentWithoutAppearance) {
  auto o = open(with_annotations({"/Subtype /Stamp /Name /Custom"}));
  EXPECT_NE(shown_appearance(o->doc()).find("100.5 100.5 99 49 re"), std::string::npos)
      << shown_appearance(o->doc());

  // The comment changes without getting an appearance of its own; each
  // kind of refresh must draw it anew rather than serve the cached drawing.
  auto& d = o->doc_mut();
  auto pages = quarn_annot::lookup::page_refs(TestHook::editor(d)->doc);
  ASSERT_TRUE(pages);
  const auto ref = *quarn_annot::lookup::annots(TestHook::editor(d)->doc, pages->front()).front().as_ref();
  auto move_to = [&](int x) {
    auto annotation = quarn_annot::lookup::annot_dict(TestHook::editor(d)->doc, ref);
    annotation.set("Rect", quarn_cos::object::Object(quarn_cos::object::Array{
                               quarn_cos::object::Object(x), quarn_cos::object::Object(0),
                               quarn_cos::object::Object(x + 30), quarn_cos::object::Object(30)}));
    TestHook::editor(d)->doc.set(ref.num, ref.generation, quarn_cos::object::Object(std::move(annotation)));
  };
  move_to(0);
  ASSERT_TRUE(quarn_engine::session::refresh_content(d, nullptr));
  EXPECT_NE(shown_appearance(d).find("0.5 0.5 29 29 re"), std::string::npos) << shown_appearance(d);
  move_to(40);
  ASSERT_TRUE(quarn_engine::session::refresh_scoped(d, quarn_engine::history::Scope::Comments));
  EXPECT_NE(shown_appearance(d).find("40.5 0.5 29 29 re"), std::string::npos) << shown_appearance(d);
}


// Which lazily built lists a content edit invalidates: added units are
// rescanned after edits that can add, remove or move them, page dressing
// after header, watermark and background edits, and a batch ORs its edits.
TEST(Preview, ContentEditsChooseTheListsToRescan) {
  using quarn_edit::objects::ObjectKind;
  using quarn_edit::objects::ObjectTarget;
  namespace edit = quarn_engine::edit;
  const auto move = [](std::vector<ObjectTarget> targets) {
    return edit::Edit{edit::MoveObjects{std::move(targets), 0, {}}};
  };
  struct Case {
    const char* what;
    edit::Edit edit;
    std::pair<bool, bool> lists;
  } cases[] = {
      {"add text", edit::Edit{edit::AddText{}}, {true, false}},
      {"edit text", edit::Edit{edit::ReplaceLine{}}, {false, false}},
      {"watermark", edit::Edit{edit::SetWatermark{}}, {false, true}},
      {"move text blocks only", move({{ObjectKind::Text, 0}, {ObjectKind::Text, 1}}), {false, false}},
      {"move an added unit among them", move({{ObjectKind::Text, 0}, {ObjectKind::Added, 0}}), {true, false}},
      {"move in the tag tree", edit::Edit{edit::MoveTag{}}, {false, false}},
      {"batch ORs its edits",
       edit::Edit{edit::Batch{"b", {edit::Edit{edit::ReplaceLine{}}, edit::Edit{edit::SetWatermark{}},
                                    edit::Edit{edit::Batch{"inner", {edit::Edit{edit::AddText{}}}}}}}},
       {true, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(quarn_engine::session::content_refresh_lists(c.edit), c.lists) << c.what;
}

// A form that could not be read is no form without fields: a refresh keeps
// the list it had and says why in the log; a form that reads gives its list.
TEST(Preview, FieldsThatCannotBeReadKeepTheListBefore) {
  namespace session = quarn_engine::session;
  namespace log = quarn_platform::log;
  const auto cos = quarn_testkit::open_document(*engine_test::password_form("1234"));
  quarn_forms::Field before;
  before.name = "before";
  const auto previous = std::make_shared<const std::vector<quarn_forms::Field>>(std::vector{before});

  std::vector<std::string> warned;
  log::set_sink([&](const log::Record& r) {
    if (r.level == log::Level::Warn) warned.emplace_back(r.message);
  });
  auto kept = session::fields_after(cos, std::unexpected(quarn_forms::FormError::invalid("the form is damaged")),
                                    previous);
  log::set_sink({});
  EXPECT_EQ(kept, previous);
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_NE(warned[0].find("the form is damaged"), std::string::npos) << warned[0];

  auto read = session::fields_after(cos, quarn_forms::read::enumerate(cos), previous);
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ(read->front().name, "pin");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
