/*
 * Tests moving, cropping, turning, mirroring, replacing, restacking and deleting the pictures of a
 * page. The PageImageChange tests need no session: change_for turns a request into a change,
 * keeps_record says whether an added picture's record can hold it, and kept_picture works out the
 * new record. The edit tests open the PDF from picture_page, apply an edit and read the outcome
 * back from the session's working document. Image indexes follow drawing order: 0 is the page's
 * own image, 1 the form and 2 the added picture, if drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "edit/run_images.hpp"
#include "helpers.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_edit/added/store.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/objects.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using quarn_content::Matrix;
using quarn_content::Rect;
using quarn_edit::added::types::AddedImage;
using session::Session;
using IE = doc_state::ImageEdit;
namespace detail = edit::run::images_detail;
namespace change = quarn_edit::images::change;

namespace {

std::string ref(std::uint32_t n) {
  return std::to_string(n) + " 0 R";
}

// One letter page: an image drawn into 10, 20, 110, 70 by its own stream, a
// form drawn over it into 50, 40, 150, 140, and optionally an added picture (its own tagged
// stream drawing the same image into 200, 500, 300, 550) and an added text
// box at 50, 80.
SharedBytes picture_page(bool added = true) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // Two by three pixels of three bytes each need the 18 bytes of data. The size differs from the 4
  // x 2 JPEG used for replacing, so a swap shows in width and height.
  auto im = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      std::string(18, '\x80'));
  auto fm = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 rg 0 0 10 10 re f");
  b.add_resources_entry("/XObject << /Im1 " + ref(im) + " /Fm1 " + ref(fm) + " >>");
  // The page is first added empty to get its object number. Its dictionary is set at the end, once
  // the numbers of all its content streams are known.
  auto page = b.add_page("");
  // An image fills the unit square, so the matrix 100 0 0 50 10 20 puts it at 10, 20, 110, 70. The
  // form's box is 10 by 10, so a scale of 10 from 50, 40 ends at 150, 140.
  std::string contents =
      ref(b.add_stream("", "q 100 0 0 50 10 20 cm /Im1 Do Q q 10 0 0 10 50 40 cm /Fm1 Do Q"));
  if (added) {
    // The record's /Rect and the drawing matrix have to agree: 100 wide and 50 high from 200, 500
    // ends at 300, 550. The picture shares its image object with the page's own image.
    contents += " " + ref(b.add_stream("/TQMark /Added /TQAdded << /Kind /Image /Image " + ref(im) +
                                           " /Rect [200 500 300 550] >>",
                                       "q 1 0 0 1 0 0 cm q 100 0 0 50 200 500 cm /Im1 Do Q Q"));
    // The text box's /Rect is relative to its own matrix: 0, 0, 100, 20 shifted by 50, 80 lies at
    // 50, 80, 150, 100 on the page.
    contents +=
        " " + ref(b.add_stream("/TQMark /Added /TQAdded << /Kind /Text /Text (Note) /Rect [0 0 100 20] >>",
                               "q 1 0 0 1 50 80 cm BT /F1 12 Tf 0 5 Td (Note) Tj ET Q"));
  }
  b.set(page, "<< /Type /Page /Parent " + ref(b.pages_object()) + " /MediaBox [0 0 612 792] /Contents [" +
                  contents + "] >>");
  return shared(b.build());
}

// Reaches through the test hook to the document being edited, without saving it first. It returns
// a reference into the session, and the id must belong to an open document since nothing here
// checks it.
const quarn_cos::document::Document& working(const Session& s, doc_state::DocId id) {
  return TestHook::editor(*s.get(id))->doc;
}

// Looks at the first page only. It returns a value, so it can't use ASSERT; an unreadable page or
// an index past the end yields an empty Rect, which then fails the caller's comparison.
Rect bbox_of(const quarn_cos::document::Document& doc, std::size_t image) {
  auto images = quarn_edit::images::page_images(doc, 0);
  EXPECT_TRUE(images) << images.error().message();
  if (!images || image >= images->size()) return {};
  return (*images)[image].bbox;
}

// Counts the tagged items of the whole document: two for the full picture_page, the picture and
// the text box. A picture that loses its record lowers the count though it may still be drawn.
std::size_t added_count(const quarn_cos::document::Document& doc) {
  return quarn_edit::added::store::scan_markers(doc).items.size();
}

// The ASSERT leaves just this helper, so a change of another kind is reported once and its matrix
// is not read. The small tolerance absorbs rounding in the computed entries.
void expect_matrix(const quarn_edit::images::ImageChange& c, const Matrix& expected) {
  const auto* t = std::get_if<change::Transform>(&c);
  ASSERT_NE(t, nullptr);
  const Matrix& m = t->matrix;
  const double got[] = {m.a, m.b, m.c, m.d, m.e, m.f};
  const double want[] = {expected.a, expected.b, expected.c, expected.d, expected.e, expected.f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

// The move takes a box 100 x 50 to one 50 x 100, so the scales are 0.5 and 2. The shift then
// brings the old corner to 0, 0: 0 - 0.5 * 10 = -5 and 0 - 2 * 20 = -40.
TEST(PageImageChange, MovesAndFlipsBecomeMatricesOnThePage) {
  const Rect box{10, 20, 110, 70};
  auto moved = detail::change_for(IE{IE::Move{{0, 0, 50, 100}}}, box, box);
  ASSERT_TRUE(moved);
  expect_matrix(*moved, {0.5, 0, 0, 2, -5, -40});

  // The centre comes from the visible part, not the box.
  auto flipped = detail::change_for(IE{IE::Flip{true}}, Rect{0, 0, 200, 50}, Rect{0, 0, 100, 50});
  ASSERT_TRUE(flipped);
  expect_matrix(*flipped, {-1, 0, 0, 1, 100, 0});
  // The box reaches from 20 to 70, with its centre at 45, so y becomes 90 - y.
  auto vertical = detail::change_for(IE{IE::Flip{false}}, box, box);
  ASSERT_TRUE(vertical);
  expect_matrix(*vertical, {1, 0, 0, -1, 0, 90});

  // A target without area is refused: the image would vanish for good.
  for (auto target : {std::array<double, 4>{5, 5, 5, 50}, std::array<double, 4>{5, 5, 50, 5}}) {
    auto flat = detail::change_for(IE{IE::Move{target}}, box, box);
    ASSERT_FALSE(flat);
    EXPECT_EQ(flat.error().message(), "invalid position");
  }
  auto spin = detail::change_for(IE{IE::Rotate{std::numeric_limits<double>::infinity()}}, box, box);
  ASSERT_FALSE(spin);
  EXPECT_EQ(spin.error().message(), "the rotation angle must be a finite number");
}

// Follows one 100 x 50 picture through the record path. An identity page matrix keeps page and
// record coordinates the same, so the expected numbers can be read off directly.
TEST(PageImageChange, AnAddedPictureKeepsItsRecordWhereItCan) {
  const Matrix identity{};
  AddedImage picture;
  picture.rect = {0, 0, 100, 50};
  const Rect box{0, 0, 100, 50};

  // Runs the three steps in the order they depend on each other: the request becomes a change, the
  // change is found to fit the record, and the record is rewritten from both.
  auto turn = [&](std::uint32_t turns) {
    IE edit{IE::Turn{turns}};
    auto c = detail::change_for(edit, box, box);
    EXPECT_TRUE(detail::keeps_record(edit, *c, false));
    return detail::kept_picture(picture, edit, *c, identity);
  };
  auto once = turn(1);
  ASSERT_TRUE(once);
  // Turn counts clockwise and the record counterclockwise, so one turn is stored as three. The
  // centre 50, 25 stays put while the sides swap to 50 x 100, which gives 25, -25, 75, 75.
  EXPECT_EQ(once->quarter_turns, 3);
  EXPECT_EQ(once->rect, (std::array<double, 4>{25, -25, 75, 75}));
  auto four = turn(4);
  ASSERT_TRUE(four);
  // Four turns make a full circle, so the whole record must match, not just the turn count;
  // neither the box nor the flags may drift.
  EXPECT_EQ(*four, picture);

  // A quarter turn as a matrix: one turn more, no mirror.
  IE quarter{IE::Transform{{0, 1, -1, 0, 0, 0}}};
  auto qc = detail::change_for(quarter, box, box);
  ASSERT_TRUE(detail::keeps_record(quarter, *qc, false));
  auto turned = detail::kept_picture(picture, quarter, *qc, identity);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->quarter_turns, 1);
  EXPECT_FALSE(turned->flip_h);
  EXPECT_FALSE(turned->flip_v);

  // Roughly 45 degrees, with a determinant of 0.98, so it is a valid transform but not one that
  // quarter turns and flips can express. kept_picture refuses it too, even when keeps_record was
  // not asked first.
  IE slant{IE::Transform{{0.7, 0.7, -0.7, 0.7, 0, 0}}};
  auto sc = detail::change_for(slant, box, box);
  EXPECT_FALSE(detail::keeps_record(slant, *sc, false));
  auto refused = detail::kept_picture(picture, slant, *sc, identity);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "non-axis-aligned transforms are not supported for added images");

  // A mirror on a picture turned once swaps which flag it toggles.
  AddedImage on_side = picture;
  // After a quarter turn the picture's own vertical axis lies along the page's horizontal one, so
  // a left to right mirror on the page is stored in flip_v.
  on_side.quarter_turns = 1;
  IE flip{IE::Flip{true}};
  auto fc = detail::change_for(flip, box, box);
  auto mirrored = detail::kept_picture(on_side, flip, *fc, identity);
  ASSERT_TRUE(mirrored);
  EXPECT_FALSE(mirrored->flip_h);
  EXPECT_TRUE(mirrored->flip_v);

  // Cropped pictures and kinds the record can't hold go through the page.
  IE crop{IE::Crop{{0, 0, 10, 10}}};
  EXPECT_FALSE(detail::keeps_record(crop, *detail::change_for(crop, box, box), false));
  // A move fits the record by its kind; the last argument, set to true for a cropped picture, is
  // what turns it down here.
  IE move{IE::Move{{0, 0, 10, 10}}};
  EXPECT_FALSE(detail::keeps_record(move, *detail::change_for(move, box, box), true));

  // A page matrix of zeros can't be inverted, so there is no way back from page coordinates to the
  // record's and the change ends in an error.
  auto singular =
      detail::kept_picture(picture, move, *detail::change_for(move, box, box), Matrix{0, 0, 0, 0, 0, 0});
  ASSERT_FALSE(singular);
  EXPECT_EQ(singular.error().message(), "invalid page transform");
}

// A refused request must leave no trace: the bytes stay equal and there is no undo step. Each case
// opens a session of its own so that none can lean on an earlier one.
TEST(PageImageEdit, RequestsAreCheckedBeforeThePageIsTouched) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    IE edit;
    std::size_t image;
    std::string message;
  };
  // The 1e-5 scale has a determinant of 1e-10, which is not zero but still counts as singular.
  // Indexes start at 0 and messages at 1, so index 3 is reported as image 4. Replacing the form
  // fails because it is a form, although the bytes given are no picture either.
  const Case cases[] = {
      {{IE::Move{{0, nan, 10, 10}}}, 0, "invalid position"},
      {{IE::Move{{0, 0, 0, 10}}}, 0, "invalid position"},
      {{IE::Crop{{0, 0, inf, 10}}}, 0, "invalid crop"},
      {{IE::Transform{{1, 0, 0, 0, 0, 0}}}, 0, "the image transform must be finite and nonsingular"},
      {{IE::Transform{{1e-5, 0, 0, 1e-5, 0, 0}}}, 0, "the image transform must be finite and nonsingular"},
      {{IE::Transform{{1, 0, 0, 1, nan, 0}}}, 0, "the image transform must be finite and nonsingular"},
      {{IE::Rotate{nan}}, 0, "the rotation angle must be a finite number"},
      {{IE::Delete{}}, 3, "page 1 has no image 4"},
      {{IE::Replace{shared({'x'}), "a.png"}}, 1, "grouped Form artwork cannot be replaced with a bitmap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Session s;
    auto id = s.open("a.pdf", std::nullopt, picture_page()).value();
    auto before = s.get(id)->current_bytes();
    auto r = s.apply(id, edit::PageImage{c.edit, 0, c.image});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
    EXPECT_EQ(s.get(id)->undo_steps(), 0u);
  }
}

TEST(PageImageEdit, AMoveAppliesSurvivesSavingAndIsUndone) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, picture_page(false)).value();
  ASSERT_EQ(bbox_of(working(s, id), 0), (Rect{10, 20, 110, 70}));
  auto r = s.apply(id, edit::PageImage{{IE::Move{{0, 0, 50, 100}}}, 0, 0});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(bbox_of(working(s, id), 0), (Rect{0, 0, 50, 100}));
  EXPECT_EQ(*s.get(id)->undo_label(), "Move image");

  // The second session knows nothing but the saved bytes, so the box read there proves the move
  // was written to the file and not just held in memory.
  auto saved = s.save_bytes(id);
  ASSERT_TRUE(saved) << saved.error().message();
  Session again;
  auto reopened = again.open("b.pdf", std::nullopt, *saved).value();
  EXPECT_EQ(bbox_of(working(again, reopened), 0), (Rect{0, 0, 50, 100}));

  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(bbox_of(working(s, id), 0), (Rect{10, 20, 110, 70}));
}

TEST(PageImageEdit, AnAddedPictureStopsBeingAddedWhenItsRecordCantHoldTheChange) {
  {
    Session s;
    auto id = s.open("a.pdf", std::nullopt, picture_page()).value();
    ASSERT_EQ(added_count(working(s, id)), 2u);
    // Image 2 is the added picture.
    ASSERT_EQ(bbox_of(working(s, id), 2), (Rect{200, 500, 300, 550}));
    // Keeps the left half of the picture. The full box has no place in the check: the cut shows in
    // the visible part, and the picture is still image 2 after losing its record.
    auto r = s.apply(id, edit::PageImage{{IE::Crop{{200, 500, 250, 550}}}, 0, 2});
    ASSERT_TRUE(r) << r.error().message();
    const auto& doc = working(s, id);
    EXPECT_EQ(added_count(doc), 1u) << "only the text box is still an added item";
    auto images = quarn_edit::images::page_images(doc, 0);
    ASSERT_TRUE(images);
    ASSERT_TRUE((*images)[2].visible);
    EXPECT_EQ(*(*images)[2].visible, (Rect{200, 500, 250, 550}));
    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(added_count(working(s, id)), 2u);
  }
  // A free angle, a deletion and a slanted matrix all take the picture out of the added items,
  // which leaves the text box as the one item counted.
  const IE others[] = {{IE::Rotate{30}}, {IE::Delete{}}, {IE::Transform{{0.7, 0.7, -0.7, 0.7, 0, 0}}}};
  for (const auto& e : others) {
    SCOPED_TRACE(e.value.index());
    Session s;
    auto id = s.open("a.pdf", std::nullopt, picture_page()).value();
    auto r = s.apply(id, edit::PageImage{e, 0, 2});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(added_count(working(s, id)), 1u);
  }
}

// Until the added-items store is part of the build, a change that would
// rewrite an added picture's record is refused whole.
// A move that fits the added picture's record rewrites the item in its own
// stream: it stays an added picture with the new box, and undo restores it.
TEST(PageImageEdit, MovingAnAddedPictureKeepsItsRecord) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, picture_page()).value();
  auto before = s.get(id)->current_bytes();
  auto r = s.apply(id, edit::PageImage{{IE::Move{{0, 0, 50, 25}}}, 0, 2});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(bbox_of(working(s, id), 2), (Rect{0, 0, 50, 25}));
  // The added items have a numbering of their own: the picture is image 2 on the page but item 0
  // here. The drawn box and the record are both checked, since they must not come apart.
  auto items = quarn_edit::added::store::list_added(working(s, id));
  ASSERT_EQ(items.size(), 2u);
  auto* picture = std::get_if<quarn_edit::added::types::AddedImage>(&items[0].content);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->rect, (std::array<double, 4>{0, 0, 50, 25}));
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(*s.get(id)->current_bytes(), *before);
}

// A grey JPEG of 4 x 2 pixels, header only: the picture is passed through
// undecoded.
SharedBytes tiny_jpeg() {
  return shared({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 4, 1, 1, 0x11, 0, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9});
}

TEST(PageImageEdit, ReplaceDrawsTheNewPictureInTheSamePlace) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, picture_page(false)).value();
  auto r = s.apply(id, edit::PageImage{{IE::Replace{tiny_jpeg(), "grey.jpg"}}, 0, 0});
  ASSERT_TRUE(r) << r.error().message();
  auto images = quarn_edit::images::page_images(working(s, id), 0);
  ASSERT_TRUE(images);
  // The new picture has other proportions than the old one, yet it is stretched into the old box
  // rather than fitted inside it.
  EXPECT_EQ((*images)[0].bbox, (Rect{10, 20, 110, 70}));
  EXPECT_EQ((*images)[0].width, 4u);
  EXPECT_EQ((*images)[0].height, 2u);
  EXPECT_EQ(*s.get(id)->undo_label(), "Replace image");

  // Bytes that can't be made into an image give an error of kind Create, whatever the file name
  // says.
  auto broken = s.apply(id, edit::PageImage{{IE::Replace{shared({1, 2, 3}), "x.png"}}, 0, 0});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), error::EditError::Kind::Create);
}

TEST(PageImageEdit, StackingOrderAndDeletion) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, picture_page(false)).value();
  // Bringing the image to the front changes its index from 0 to 1, as the form is now drawn before
  // it. The deletion below relies on that: index 1 would otherwise hit the form.
  ASSERT_TRUE(s.apply(id, edit::PageImage{{IE::Arrange{0}}, 0, 0}));
  EXPECT_EQ(bbox_of(working(s, id), 1), (Rect{10, 20, 110, 70})) << "the image is drawn last";
  ASSERT_TRUE(s.apply(id, edit::PageImage{{IE::Delete{}}, 0, 1}));
  auto images = quarn_edit::images::page_images(working(s, id), 0);
  ASSERT_TRUE(images);
  EXPECT_EQ(images->size(), 1u);
  EXPECT_TRUE((*images)[0].is_form);
}

TEST(MoveObjectsEdit, TextBoxesAndImagesMoveByTheOffset) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, picture_page()).value();
  using quarn_edit::objects::ObjectKind;
  // Finds an object by its kind and its index within that kind, reading the working document
  // afresh at each call. Added 1 is the text box, as Added 0 is the picture.
  auto listed = [&](ObjectKind kind, std::uint64_t index) {
    auto objects = quarn_edit::objects::editable_objects(working(s, id), 0);
    EXPECT_TRUE(objects) << objects.error().message();
    for (const auto& o : *objects)
      if (o.kind == kind && o.index == index) return o.rect;
    ADD_FAILURE() << "not listed";
    return Rect{};
  };
  ASSERT_EQ(listed(ObjectKind::Added, 1), (Rect{50, 80, 150, 100}));
  // Both objects shift by 10, -5 and keep their size: the text box goes from 50, 80 to 60, 75 and
  // the image from 10, 20 to 20, 15.
  auto r = s.apply(id, edit::MoveObjects{{{ObjectKind::Added, 1}, {ObjectKind::Image, 0}}, 0, {10, -5}});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(listed(ObjectKind::Added, 1), (Rect{60, 75, 160, 95}));
  EXPECT_EQ(listed(ObjectKind::Image, 0), (Rect{20, 15, 120, 65}));

  auto saved = s.save_bytes(id);
  ASSERT_TRUE(saved);
  Session again;
  auto reopened = again.open("b.pdf", std::nullopt, *saved).value();
  auto objects = quarn_edit::objects::editable_objects(working(again, reopened), 0);
  ASSERT_TRUE(objects);
  // The added picture was not selected, so it keeps its place and is still listed first after
  // saving.
  EXPECT_EQ(objects->front().rect, (Rect{200, 500, 300, 550}));
  EXPECT_EQ((*objects)[1].rect, (Rect{60, 75, 160, 95}));

  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(listed(ObjectKind::Added, 1), (Rect{50, 80, 150, 100}));

  // One member that can't move stops the group; nothing moved.
  auto before = s.get(id)->current_bytes();
  // The member that can move is named first, so a group applied one by one would leave the image
  // shifted and fail the checks below.
  auto failed = s.apply(id, edit::MoveObjects{{{ObjectKind::Image, 0}, {ObjectKind::Added, 7}}, 0, {10, -5}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "a selected object no longer exists; select the objects again");
  EXPECT_EQ(*s.get(id)->current_bytes(), *before);
  EXPECT_EQ(listed(ObjectKind::Image, 0), (Rect{10, 20, 110, 70}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
