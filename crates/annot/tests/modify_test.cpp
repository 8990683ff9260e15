/*
 * Edits comments in small documents built in memory and checks the stored dictionaries afterwards:
 * moving, resizing, restyling, text boxes, replies, deletion and erasing. A test usually builds a
 * document, calls one modify function with a page and comment index, then reads the comment again,
 * since the readers return copies that don't follow later edits. Refusals are compared by their
 * message, and several tests also compare the whole written file to show that a refused edit left
 * nothing behind. Indices start at 0 throughout, while the messages count pages and comments from
 * 1.
 */
#include "quarn_annot/modify.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_annot/rect.hpp"
#include "quarn_cos/writer.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace modify = quarn_annot::modify;
namespace lookup = quarn_annot::lookup;
namespace types = quarn_annot::types;
using quarn_annot::AnnotError;
using quarn_annot::AnnotErrorKind;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_geom::Point;
using quarn_geom::Rect;
using quarn_testkit::PdfBuilder;

// The fixed date lets tests compare /M exactly; a test that expects no change looks for a missing
// /M instead.
const types::Meta kMeta{"", "D:20260101000000Z"};

// A failed lookup is recorded as a test failure and gives an empty reference, so the optional is
// not dereferenced when it holds nothing.
ObjRef ref_at(Document& doc, std::size_t page, std::size_t index) {
  auto place = lookup::annot_ref(doc, page, index);
  EXPECT_TRUE(place.has_value());
  return place ? place->second : ObjRef{};
}

// Returns a copy, so a dictionary taken before an edit keeps the old values and can serve as the
// reference for a comparison. Call it again after the edit to see the result.
Dict at(Document& doc, std::size_t index, std::size_t page = 0) {
  return lookup::annot_dict(doc, ref_at(doc, page, index));
}

// The numbers of an array entry; NaN stands for anything else.
std::vector<double> nums(const Dict& d, std::string_view key) {
  // A missing key or a value that is no array gives an empty list, which then fails the size check
  // in expect_near. NaN keeps the place of a non-numeric entry, so the positions of the others
  // stay right, and no comparison by tolerance accepts it.
  std::vector<double> out;
  const Object* value = d.get(key);
  if (!value || !value->as_array()) return out;
  for (const auto& e : *value->as_array()) {
    auto v =
        (e.kind() == Object::Kind::Integer || e.kind() == Object::Kind::Real) ? e.as_f64() : std::nullopt;
    out.push_back(v.value_or(NAN));
  }
  return out;
}

// The sizes are asserted first, so that the loop can't index past the end of want. The ASSERT
// leaves just this helper; the calling test goes on, which is why tests that index a list
// themselves assert its size again.
void expect_near(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.01) << what << " at " << i;
}

// A missing key and a value that isn't an integer both give nullopt, so comparing the result with
// a plain number fails in either case without a crash.
std::optional<std::int64_t> int_key(const Dict& d, std::string_view key) {
  const Object* value = d.get(key);
  return value ? value->as_int() : std::nullopt;
}

std::optional<double> real_key(const Dict& d, std::string_view key) {
  const Object* value = d.get(key);
  return value ? value->as_f64() : std::nullopt;
}

// The name is copied into a string of its own, because callers pass temporaries, as in
// name_key(at(doc, 1), "LE"), and a view into the dictionary would end with it.
std::optional<std::string> name_key(const Dict& d, std::string_view key) {
  auto name = d.name(key);
  return name ? std::optional<std::string>(std::string(*name)) : std::nullopt;
}

std::string text(const Dict& d, std::string_view key) {
  const Object* value = d.get(key);
  return value && value->as_string() ? value->as_string()->to_text() : std::string("<none>");
}

// Writes the whole document, so that two results compare equal just when nothing in the file
// changed. A failed write returns an empty list but is also recorded as a failure, so two failed
// writes can't pass for an unchanged file.
std::vector<std::uint8_t> saved(const Document& doc) {
  auto bytes = quarn_cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes.has_value());
  return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
}

// Success maps to a text of its own, so an edit that should have been refused shows up as a plain
// mismatch with the expected message.
template <typename T>
std::string error_of(const std::expected<T, AnnotError>& result) {
  return result ? std::string("<success>") : result.error().message();
}

// ---- Shared rules ----

TEST(ModifyRules, NumberFormat) {
  const std::vector<std::pair<double, std::string>> cases = {
      {12, "12"},      {0.5, "0.5"}, {1.23456, "1.235"}, {0.0004, "0"},  {-0.0001, "0"},
      {3.1000, "3.1"}, {100, "100"}, {2.9996, "3"},      {-2.5, "-2.5"}, {NAN, "0"}};
  for (const auto& [value, want] : cases) EXPECT_EQ(modify::n(value), want) << value;
}

// The keys start out present so that the first call proves they are removed, not just left
// unwritten: at full opacity nothing is stored. In the second call /ca is dropped because it
// equals /CA at 0.5, and a reader gets the same value without it. The text opacity of 1 differs
// from that 0.5, so it has to be written although 1 is otherwise the default.
TEST(ModifyRules, PartKeysStoreOnlyWhatReadersCannotInfer) {
  Dict d = annot_test::dict("<< /CA 0.2 /ca 0.3 /TQTextOpacity 0.4 >>");
  modify::set_part_keys(d, 1, 1, 1);
  EXPECT_FALSE(d.contains("CA") || d.contains("ca") || d.contains("TQTextOpacity"));
  modify::set_part_keys(d, 0.5, 0.5, 1);
  EXPECT_EQ(d.get("CA")->as_f64(), 0.5);
  EXPECT_FALSE(d.contains("ca"));
  EXPECT_EQ(d.get("TQTextOpacity")->as_f64(), 1.0);
}

TEST(ModifyRules, FlagsTouchAndPairPoints) {
  // A flags value stored as a real counts when it is whole, so 132.0 reads as 132. With a
  // fraction, as in 132.5, it reads as no flags at all, and 1e30 is held at the largest 64-bit
  // integer, since converting it directly would overflow.
  auto doc = annot_test::doc_with({{"<< /Subtype /Square /F 132.0 >>", "<< /Subtype /Square /F 132.5 >>",
                                    "<< /Subtype /Square /F 1e30 >>"}});
  EXPECT_EQ(modify::flags(doc, ref_at(doc, 0, 0)), 132);
  EXPECT_EQ(modify::flags(doc, ref_at(doc, 0, 1)), 0);
  EXPECT_EQ(modify::flags(doc, ref_at(doc, 0, 2)), std::numeric_limits<std::int64_t>::max());

  // Without a date, touch leaves the old /M alone. The name /X in /L is skipped before pairing, so
  // 1 2 /X 3 4 still gives (1,2) and (3,4), whereas the three numbers of /V leave one without a
  // partner and give no points.
  Dict d = annot_test::dict("<< /M (old) /L [1 2 /X 3 4] /V [1 2 3] >>");
  modify::touch(d, types::Meta{});
  EXPECT_EQ(text(d, "M"), "old");
  modify::touch(d, kMeta);
  EXPECT_EQ(text(d, "M"), *kMeta.date);
  auto points = modify::pair_points(d, "L");
  ASSERT_TRUE(points.has_value());
  EXPECT_EQ(*points, (std::vector<Point>{{1, 2}, {3, 4}}));
  EXPECT_FALSE(modify::pair_points(d, "V").has_value());
}

// The contents are UTF-16 with a byte order mark and hold one character that the standard fonts
// lack. Without an appearance there is nothing to lose, so redrawing is allowed. An existing /AP
// may show the character properly, and replacing it would turn it into a question mark, hence the
// refusal. When /TQUndrawn holds the same text as /Contents, the existing appearance is accepted
// as replaceable.
TEST(ModifyRules, ForeignTextInAnExistingAppearanceIsProtected) {
  auto doc = annot_test::doc_with({{}});
  const std::string note = "/Subtype /FreeText /Rect [0 0 20 20] /DA (0 g /Helv 12 Tf) /Contents <FEFF65E5>";
  Dict bare = annot_test::dict("<< " + note + " >>");
  EXPECT_TRUE(modify::refuse_foreign_text(doc, bare).has_value());
  Dict drawn = annot_test::dict("<< " + note + " /AP << /N 1 0 R >> >>");
  auto refused = modify::refuse_foreign_text(doc, drawn);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), AnnotErrorKind::CannotRedraw);
  EXPECT_EQ(
      refused.error().message(),
      "QUARN can't redraw this comment: the standard fonts can't draw \"\u65E5\" (U+65E5) in the comment's "
      "text, which would then show as ? (the comment was left as it is)");
  Dict generated = annot_test::dict("<< " + note + " /AP << /N 1 0 R >> /TQUndrawn <FEFF65E5> >>");
  EXPECT_TRUE(modify::refuse_foreign_text(doc, generated).has_value());
}

// Every geometry and style change, erasing and deleting refuse a locked
// comment and leave the file exactly as it was.
TEST(ModifyRules, LockedCommentsRefuseAndLeaveTheFileAlone) {
  // Flags 132 are 128 (locked) plus 4 (print). The order matters, as the operations below address
  // these by index: 0 square, 1 ink, 2 line, 3 text box. Each operation gets a kind that it
  // supports, so that a refusal comes from the lock and not from the kind.
  const std::vector<std::string> bodies = {
      "<< /Type /Annot /Subtype /Square /F 132 /Rect [0 0 10 10] >>",
      "<< /Type /Annot /Subtype /Ink /F 132 /Rect [0 0 10 10] /InkList [[0 0 10 10]] >>",
      "<< /Type /Annot /Subtype /Line /F 132 /Rect [0 0 10 10] /L [0 0 10 10] >>",
      "<< /Type /Annot /Subtype /FreeText /F 132 /Rect [0 0 50 50] /DA (0 g /Helv 12 Tf) /Contents (a) >>",
  };
  using Op = std::function<std::expected<void, AnnotError>(Document&)>;
  const std::vector<std::pair<std::string, Op>> ops = {
      {"move", [](Document& d) { return modify::move_annotation(d, 0, 0, 1, 1, kMeta); }},
      {"resize",
       [](Document& d) {
         return modify::set_rect(d, 0, 0, {0, 0, 20, 20}, kMeta);
       }},
      {"points",
       [](Document& d) {
         return modify::set_points(d, 0, 2, std::vector<Point>{{0, 0}, {5, 5}}, kMeta);
       }},
      {"style",
       [](Document& d) {
         return modify::set_style(d, 0, 0, types::Colour{1, 0, 0}, {}, {}, {}, kMeta);
       }},
      {"fill",
       [](Document& d) {
         return modify::set_fill(d, 0, 0, types::Colour{1, 0, 0}, kMeta);
       }},
      {"opacity", [](Document& d) { return modify::set_part_opacity(d, 0, 0, 0.5, {}, kMeta); }},
      {"font size", [](Document& d) { return modify::set_font_size(d, 0, 3, 20, kMeta); }},
      {"border colour", [](Document& d) { return modify::set_border_color(d, 0, 3, std::nullopt, kMeta); }},
      {"border shape",
       [](Document& d) { return modify::set_border_shape(d, 0, 3, types::BorderShape::Oval, kMeta); }},
      {"erase",
       [](Document& d) -> std::expected<void, AnnotError> {
         // erase_ink returns whether anything was erased, so its result is reduced to success or
         // error to fit the common signature.
         auto r = modify::erase_ink(d, 0, 1, std::vector<Point>{{5, 5}}, 2, kMeta);
         if (!r) return std::unexpected(r.error());
         return {};
       }},
      {"delete", [](Document& d) { return modify::delete_annotation(d, 0, 0); }},
  };
  // Each operation gets a fresh document, so a change made by one can't hide in the starting state
  // of the next.
  for (const auto& [what, op] : ops) {
    auto doc = annot_test::doc_with({bodies});
    auto before = saved(doc);
    EXPECT_EQ(error_of(op(doc)), "the comment is locked") << what;
    EXPECT_EQ(saved(doc), before) << what;
  }
}

TEST(ModifyRules, LockedCommentsStillTakeTextRepliesAndUnlocking) {
  auto doc =
      annot_test::doc_with({{"<< /Type /Annot /Subtype /Text /F 132 /Rect [0 0 20 20] /Contents (old) /RC "
                             "(x) /C [1 0 0] /Name /Note >>"}});
  Dict before = at(doc, 0);
  // The text change must drop /RC, since the rich text would still hold the old wording.
  ASSERT_TRUE(modify::set_contents(doc, 0, 0, "new", kMeta).has_value());
  Dict after = at(doc, 0);
  EXPECT_EQ(text(after, "Contents"), "new");
  EXPECT_EQ(text(after, "M"), *kMeta.date);
  EXPECT_FALSE(after.contains("RC"));
  for (const char* key : {"Rect", "F", "C", "Name", "Subtype"})
    EXPECT_EQ(*after.get(key), *before.get(key)) << key;
  // /RC went and /M came, so the count is the same. Together with the four spelled-out keys this
  // shows that no other entry was added, an appearance included.
  EXPECT_EQ(after.size(), before.size());

  EXPECT_TRUE(modify::add_reply(doc, 0, 0, "ok", "me", kMeta).has_value());
  // Unlocking clears bit 128 and keeps the rest: 132 becomes 4, and locking again gives 132. This
  // is the one change that has to work on a locked comment, or a lock could not be undone.
  ASSERT_TRUE(modify::set_locked(doc, 0, 0, false).has_value());
  EXPECT_EQ(int_key(at(doc, 0), "F"), 4);
  ASSERT_TRUE(modify::set_locked(doc, 0, 0, true).has_value());
  EXPECT_EQ(int_key(at(doc, 0), "F"), 132);
}

// ---- Moving and resizing ----

TEST(ModifyMove, ShiftsGeometryKeysAndThePopup) {
  // The comment and its pop-up refer to each other, so the pop-up's number is reserved before its
  // body can be written.
  PdfBuilder b;
  auto quads = b.add("[0 0 10 0 0 10 10 10]");
  auto popup = b.reserve();
  auto highlight = b.add(
      "<< /Type /Annot /Subtype /Highlight /Rect [0 /X 10 10 99] /QuadPoints [0 0 10 0 0 10 10 10] "
      "/Popup " +
      std::to_string(popup) + " 0 R >>");
  b.set(popup, "<< /Type /Annot /Subtype /Popup /Parent " + std::to_string(highlight) +
                   " 0 R /Rect [100 100 200 200] >>");
  auto indirect = b.add("<< /Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints " +
                        std::to_string(quads) + " 0 R >>");
  auto ink = b.add(
      "<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [0 0 10 10] /InkList [[0 0 5 5] 7 0 R] /L [1 1 2 2 3] "
      ">>");
  b.add_page("", 612, 792,
             "/Annots [" + std::to_string(highlight) + " 0 R " + std::to_string(popup) + " 0 R " +
                 std::to_string(indirect) + " 0 R " + std::to_string(ink) + " 0 R]");
  auto doc = annot_test::open(b);

  // The move adds 5 to x and 7 to y. In the odd /Rect [0 /X 10 10 99] position decides the axis: 0
  // becomes 5, the name stays, 10 becomes 15 as an x and 17 as a y, and the fifth entry lies
  // beyond the rectangle and is left alone.
  ASSERT_TRUE(modify::move_annotation(doc, 0, 0, 5, 7, kMeta).has_value());
  Dict moved = at(doc, 0);
  expect_near(nums(moved, "QuadPoints"), {5, 7, 15, 7, 5, 17, 15, 17}, "quads");
  auto rect = nums(moved, "Rect");
  ASSERT_EQ(rect.size(), 5u);
  EXPECT_EQ(rect[0], 5);
  EXPECT_TRUE(std::isnan(rect[1]));  // the name stays in place
  EXPECT_EQ(rect[2], 15);
  EXPECT_EQ(rect[3], 17);
  EXPECT_EQ(rect[4], 99);
  EXPECT_EQ(text(moved, "M"), *kMeta.date);
  // The pop-up moves along by the same offset, although the call named just the comment. Its /M
  // isn't set, because the edit belongs to the comment.
  Dict moved_popup = at(doc, 1);
  expect_near(nums(moved_popup, "Rect"), {105, 107, 205, 207}, "popup");
  EXPECT_FALSE(moved_popup.contains("M"));

  // /QuadPoints stored as an object of its own must still be a reference after the move, not an
  // array copied into the comment.
  ASSERT_TRUE(modify::move_annotation(doc, 0, 2, 5, 7, kMeta).has_value());
  Dict indirect_moved = at(doc, 2);
  EXPECT_TRUE(indirect_moved.get("QuadPoints")->is_ref());

  // The reference inside /InkList stays a reference, while the inline stroke shifts: its third
  // number, an x of 5, becomes 6. In /L the fifth number has no partner and so no axis to move
  // along, and it keeps its value 3.
  ASSERT_TRUE(modify::move_annotation(doc, 0, 3, 1, 2, kMeta).has_value());
  Dict ink_moved = at(doc, 3);
  const auto& strokes = *ink_moved.get("InkList")->as_array();
  EXPECT_TRUE(strokes[1].is_ref());
  EXPECT_EQ((*strokes[0].as_array())[2].as_f64(), 6);
  expect_near(nums(ink_moved, "L"), {2, 3, 3, 4, 3}, "line");
}

// The limit is exclusive: an offset of 10,000,000 is refused and 9,999,999 still works. NaN is
// refused as well. The file comparison comes before the successful move, as that one changes the
// document. The last two messages show the shift to counting from 1: index 5 is comment 6, and
// page index 3 is page 4.
TEST(ModifyMove, OffsetLimit) {
  auto doc = annot_test::doc_with({{"<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"}});
  auto before = saved(doc);
  EXPECT_EQ(error_of(modify::move_annotation(doc, 0, 0, 10'000'000, 0, kMeta)), "invalid offset");
  EXPECT_EQ(error_of(modify::move_annotation(doc, 0, 0, 0, NAN, kMeta)), "invalid offset");
  EXPECT_EQ(saved(doc), before);
  EXPECT_TRUE(modify::move_annotation(doc, 0, 0, 9'999'999, 0, kMeta).has_value());
  EXPECT_EQ(error_of(modify::move_annotation(doc, 0, 5, 1, 1, kMeta)), "there is no comment 6 on page 1");
  EXPECT_EQ(error_of(modify::move_annotation(doc, 3, 0, 1, 1, kMeta)), "page 4 does not exist");
}

// The first drawing spans 10 to 50 by 10 to 30 inside a rectangle that leaves 2 units on each
// side. That margin is kept, so in the new 100 to 200 by 100 to 150 the strokes span 102 to 198 by
// 102 to 148, and the middle point (30, 20) lands on (150, 125). The corners are passed in reverse
// and must be sorted first.
TEST(ModifyResize, InkKeepsItsMarginsAndFlatStrokesStayCentred) {
  auto doc = annot_test::doc_with(
      {{"<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [8 8 52 32] /InkList [[10 10 30 20 50 30]] >>",
        "<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [9 9 51 11] /InkList [[10 10 50 10]] >>",
        "<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [0 0 10 10] /InkList [[]] >>"}});
  ASSERT_TRUE(modify::set_rect(doc, 0, 0, {200, 150, 100, 100}, kMeta).has_value());
  Dict ink = at(doc, 0);
  expect_near(nums(ink, "Rect"), {100, 100, 200, 150}, "rect");
  const auto& strokes = *ink.get("InkList")->as_array();
  std::vector<double> got;
  for (const auto& v : *strokes[0].as_array()) got.push_back(*v.as_f64());
  expect_near(got, {102, 102, 150, 125, 198, 148}, "ink");

  // The stroke has no height, so there is no vertical scale to compute; dividing by its height
  // would be a division by zero. It goes to the middle of the new box instead, y = 25, while x is
  // scaled inside the margin of 1, from 1 to 99.
  ASSERT_TRUE(modify::set_rect(doc, 0, 1, {0, 0, 100, 50}, kMeta).has_value());
  got.clear();
  Dict flat = at(doc, 1);
  for (const auto& v : *(*flat.get("InkList")->as_array())[0].as_array()) got.push_back(*v.as_f64());
  expect_near(got, {1, 25, 99, 25}, "flat");

  // An empty stroke gives no extent to scale from, so the resize is refused. A box 0.5 wide is
  // refused as too small.
  EXPECT_EQ(error_of(modify::set_rect(doc, 0, 2, {0, 0, 100, 50}, kMeta)), "the drawing has no strokes");
  EXPECT_EQ(error_of(modify::set_rect(doc, 0, 0, {0, 0, 0.5, 50}, kMeta)), "invalid rectangle (too small)");
}

TEST(ModifyResize, StampsAndKindsThatCannotBeResized) {
  auto doc = annot_test::doc_with({{"<< /Type /Annot /Subtype /Stamp /Rect [0 0 10 10] /Name /Approved >>",
                                    "<< /Type /Annot /Subtype /Highlight /Rect [0 0 10 10] >>"}});
  // The corners may come in any order and are stored with the lower left one first. Sorting
  // doesn't rescue a box without width, such as 10 to 10 below.
  ASSERT_TRUE(modify::set_rect(doc, 0, 0, {50, 40, 10, 20}, kMeta).has_value());
  expect_near(nums(at(doc, 0), "Rect"), {10, 20, 50, 40}, "stamp");
  EXPECT_EQ(error_of(modify::set_rect(doc, 0, 0, {10, 20, 10, 40}, kMeta)), "invalid rectangle (too small)");
  EXPECT_EQ(error_of(modify::set_rect(doc, 0, 1, {0, 0, 20, 20}, kMeta)),
            "Highlight comments can't be resized");
}

// Each refusal uses a comment that meets the other conditions, apart from the measured line: it
// gets three points, which a plain line refuses for their number, and still reports the
// measurement. That check therefore has to come before the count of ends.
TEST(ModifyPoints, RefusalsAndRewrite) {
  auto doc = annot_test::doc_with(
      {{"<< /Type /Annot /Subtype /Line /C [1 0 0] /Rect [0 -1 100 1] /L [0 0 100 0] >>",
        "<< /Type /Annot /Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 10 0 5 10] >>",
        "<< /Type /Annot /Subtype /Line /Rect [0 0 10 10] /L [0 0 10 10] /Measure << >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"}});
  std::vector<Point> three{{0, 0}, {50, 0}, {50, 50}};
  EXPECT_EQ(error_of(modify::set_points(doc, 0, 0, three, kMeta)), "a line has two ends");
  EXPECT_EQ(error_of(modify::set_points(doc, 0, 0, std::vector<Point>{{0, 0}, {0.5, 0}}, kMeta)),
            "invalid line (too short)");
  EXPECT_EQ(error_of(modify::set_points(doc, 0, 1, std::vector<Point>(100'001, Point{1, 1}), kMeta)),
            "at most 100000 points");
  EXPECT_EQ(error_of(modify::set_points(doc, 0, 2, three, kMeta)),
            "a measurement's points are where it measured");
  EXPECT_EQ(error_of(modify::set_points(doc, 0, 3, three, kMeta)), "Square comments have no points to move");

  // The message after << is evaluated when the assertion fails, so on success the edit runs once.
  ASSERT_TRUE(modify::set_points(doc, 0, 1, three, kMeta).has_value())
      << error_of(modify::set_points(doc, 0, 1, three, kMeta));
  Dict polygon = at(doc, 1);
  expect_near(nums(polygon, "Vertices"), {0, 0, 50, 0, 50, 50}, "vertices");
  auto rect = nums(polygon, "Rect");
  ASSERT_EQ(rect.size(), 4u);
  // The rectangle has to enclose the new points, but the margin around them isn't pinned down
  // here, hence the one-sided comparisons.
  EXPECT_LE(rect[0], 0);
  EXPECT_GE(rect[2], 50);
}

// ---- Style ----

TEST(ModifyStyle, ColourOpacityAndLimits) {
  auto doc =
      annot_test::doc_with({{"<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /C [0 0 1] /ca 0.3 >>",
                             "<< /Type /Annot /Subtype /Screen /Rect [0 0 10 10] >>"}});
  // Colour components and opacity are clamped to 0 to 1, so 2.5, -1, 0 becomes pure red and 1.5
  // becomes 1. Full opacity is the default, so /CA isn't written, and the old /ca of 0.3 has to go
  // too, or the fill would stay faint.
  ASSERT_TRUE(modify::set_style(doc, 0, 0, types::Colour{2.5, -1, 0}, 1.5, {}, {}, kMeta).has_value());
  Dict square = at(doc, 0);
  expect_near(nums(square, "C"), {1, 0, 0}, "colour");
  EXPECT_FALSE(square.contains("CA") || square.contains("ca"));
  // Clamped from below, -1 gives 0, which has to be stored because a missing /CA would mean fully
  // opaque.
  ASSERT_TRUE(modify::set_style(doc, 0, 0, {}, -1, {}, {}, kMeta).has_value());
  EXPECT_EQ(real_key(at(doc, 0), "CA"), 0.0);

  // Clamping has its limits: a component of 1e7 and an infinite width are refused outright. Line
  // endings on a square and any restyling of a /Screen comment fail with messages of their own.
  EXPECT_EQ(error_of(modify::set_style(doc, 0, 0, types::Colour{1e7, 0, 0}, {}, {}, {}, kMeta)),
            "invalid style");
  EXPECT_EQ(error_of(modify::set_style(doc, 0, 0, {}, {}, INFINITY, {}, kMeta)), "invalid style");
  EXPECT_EQ(error_of(modify::set_style(doc, 0, 0, {}, {}, {}, std::vector{types::LineEnding::Square}, kMeta)),
            "this comment has no line endings to change");
  EXPECT_EQ(error_of(modify::set_style(doc, 0, 1, types::Colour{1, 0, 0}, {}, {}, {}, kMeta)),
            "Screen comments can't be restyled yet (their appearance can't be regenerated)");
}

// A new width keeps the border's other entries, its dashes among them, even
// from a style stored as its own object; that object, which other comments
// may share, stays as it was.
TEST(ModifyStyle, WidthKeepsABorderStyleStoredAsItsOwnObject) {
  PdfBuilder b;
  const auto style = b.add("<< /W 1 /S /D /D [3 2] >>");
  const auto square = b.add("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /C [0 0 1] /BS " +
                            std::to_string(style) + " 0 R >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(square) + " 0 R]");
  auto doc = annot_test::open(b);
  ASSERT_TRUE(modify::set_style(doc, 0, 0, {}, {}, 2.0, {}, kMeta).has_value());
  const Dict changed = at(doc, 0);
  // The changed style is now a dictionary inside the comment; if /BS were still a reference, the
  // width would have been written into the shared object.
  const Dict* bs = changed.get("BS") ? changed.get("BS")->as_dict() : nullptr;
  ASSERT_NE(bs, nullptr);
  EXPECT_EQ(real_key(*bs, "W"), 2.0);
  EXPECT_EQ(name_key(*bs, "S"), "D");
  expect_near(nums(*bs, "D"), {3, 2}, "dashes");
  // Reads the original object by its number to show that it still has width 1.
  const auto shared = doc.get(style, 0);
  ASSERT_TRUE(shared && shared->as_dict());
  EXPECT_EQ(real_key(*shared->as_dict(), "W"), 1.0);
}

TEST(ModifyStyle, LineEndingsAndTheRoomTheyNeed) {
  auto doc = annot_test::doc_with(
      {{"<< /Type /Annot /Subtype /Line /C [1 0 0] /Rect [0 -1 100 1] /L [0 0 100 0] >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 100] /CL [0 0 20 20 50 50] /RD [40 40 0 0] "
        "/DA (0 g /Helv 12 Tf) /Contents (a) >>"}});
  using E = types::LineEnding;
  // Without endings the rectangle needs no extra room and keeps its margin of 1.
  ASSERT_TRUE(modify::set_style(doc, 0, 0, {}, {}, {}, std::vector{E::None, E::None}, kMeta).has_value());
  expect_near(nums(at(doc, 0), "Rect"), {0, -1, 100, 1}, "no endings");
  ASSERT_TRUE(
      modify::set_style(doc, 0, 0, {}, {}, {}, std::vector{E::None, E::OpenArrow}, kMeta).has_value());
  // Width 1: 1 * 3 + 6 + 0.5 + 1 around both ends.
  expect_near(nums(at(doc, 0), "Rect"), {-10.5, -10.5, 110.5, 10.5}, "arrow");

  EXPECT_EQ(error_of(modify::set_style(doc, 0, 1, {}, {}, {}, std::vector{E::None, E::Square}, kMeta)),
            "this comment has no line endings to change");
  // A callout has one free end, so it takes exactly one ending, stored as a single name; the list
  // of two above is refused even though its first entry is None.
  ASSERT_TRUE(modify::set_style(doc, 0, 1, {}, {}, {}, std::vector{E::OpenArrow}, kMeta).has_value());
  EXPECT_EQ(name_key(at(doc, 1), "LE"), "OpenArrow");
}

TEST(ModifyStyle, WidthKeepsInkMarginsAndGrowsOutlinedTextBoxes) {
  auto doc =
      annot_test::doc_with({{"<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [7 7 53 33] /BS << /W 1 /S /D "
                             "/D [2] >> /Border [0 0 1] "
                             "/InkList [[10 10 50 30]] >>",
                             "<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] /BS << /W 1 >> /DA (0 g "
                             "/Helv 12 Tf) /Contents (a) >>"}});
  // The old margin is 10 - 7 = 3 around the strokes. Going from width 1 to 5 adds half the
  // difference, 2, on each side, so the rectangle's left edge must move from 7 to 5.
  ASSERT_TRUE(modify::set_style(doc, 0, 0, {}, {}, 5, {}, kMeta).has_value());
  Dict ink = at(doc, 0);
  const Dict* bs = ink.get("BS")->as_dict();
  EXPECT_EQ(bs->get("W")->as_f64(), 5.0);
  EXPECT_EQ(bs->name("S"), std::optional<std::string_view>("D"));
  // /Border is the older way to state a width. It is removed once /BS carries the new one, so that
  // the two can't disagree.
  EXPECT_FALSE(ink.contains("Border"));
  auto bounds = quarn_annot::create::ink_bounds({{{10, 10}, {50, 30}}});
  ASSERT_TRUE(bounds.has_value());
  auto rect = nums(ink, "Rect");
  ASSERT_EQ(rect.size(), 4u);
  // Each side moves out by the change of half the width.
  EXPECT_NEAR(bounds->x0 - rect[0], (bounds->x0 - 7) + 2, 1e-9);

  // A rectangular text box draws its border inside /Rect, so a thicker line leaves the rectangle
  // as it is.
  ASSERT_TRUE(modify::set_style(doc, 0, 1, {}, {}, 3, {}, kMeta).has_value());
  expect_near(nums(at(doc, 1), "Rect"), {0, 0, 100, 50}, "plain text box");
}

// An oval text box keeps its text's room inside a thicker border: the text
// box moves out by the change and the oval is drawn again around it, unless
// the moved box would leave the coordinate bound.
TEST(ModifyStyle, WidthGrowsAnOvalTextBox) {
  // /RD takes 10 off the sides and 5 off top and bottom, which leaves a text box of 10 to 90 by 5
  // to 45. Going from width 1 to 3 moves each edge out by 2, to 8 to 92 by 3 to 47.
  const std::string oval =
      "<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] /RD [10 5 10 5] /TQBorderShape /Oval /BS << /W 1 >> "
      "/DA (0 g /Helv 12 Tf) /Contents (a) >>";
  auto doc = annot_test::doc_with({{oval, oval}});
  const Dict shaped = at(doc, 0);
  auto before = modify::text_box_of(at(doc, 0));
  ASSERT_TRUE(before.has_value());

  ASSERT_TRUE(modify::set_style(doc, 0, 0, {}, {}, 3, {}, kMeta).has_value());
  Dict grown = at(doc, 0);
  auto after = modify::text_box_of(grown);
  ASSERT_TRUE(after.has_value());
  expect_near({after->x0, after->y0, after->x1, after->y1},
              {before->x0 - 2, before->y0 - 2, before->x1 + 2, before->y1 + 2}, "grown text box");
  // The expected outline is computed from the untouched dictionary with the grown text box and the
  // new width, so this checks that the style change goes through the same shaping rule as a direct
  // call.
  Dict expected = shaped;
  modify::shape_text_box(expected, *after, types::BorderShape::Oval, 3);
  expect_near(nums(grown, "Rect"), nums(expected, "Rect"), "oval around it");

  // The edit itself succeeds with a width of 3e7; just the growth is left out, and the rectangle
  // keeps its old values.
  ASSERT_TRUE(modify::set_style(doc, 0, 1, {}, {}, 3e7, {}, kMeta).has_value());
  expect_near(nums(at(doc, 1), "Rect"), nums(shaped, "Rect"), "out of bounds: no growth");
}

// A border style stored as an object of its own, or as a stream's
// dictionary, keeps its other entries through a width change too.
TEST(ModifyStyle, WidthKeepsAnIndirectBorderStyle) {
  quarn_testkit::PdfBuilder builder;
  auto plain = builder.add("<< /W 1 /S /D /D [3] >>");
  auto stream = builder.add_stream("/W 1 /S /B", "");
  annot_test::page_with(builder, {"<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /BS " + std::to_string(plain) +
                                      " 0 R /Border [0 0 1] >>",
                                  "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /BS " +
                                      std::to_string(stream) + " 0 R >>"});
  auto doc = annot_test::open(builder);
  // The first comment's style comes from a plain object with /S /D, the second's from a stream's
  // dictionary with /S /B. Both must end up as a dictionary inside the comment that kept its own
  // style name.
  for (std::size_t i : {0u, 1u}) {
    ASSERT_TRUE(modify::set_style(doc, 0, i, {}, {}, 4, {}, kMeta).has_value()) << i;
    Dict square = at(doc, i);
    const Dict* bs = square.get("BS")->as_dict();
    ASSERT_NE(bs, nullptr) << i;
    EXPECT_EQ(bs->get("W")->as_f64(), 4.0) << i;
    EXPECT_EQ(bs->name("S"), std::optional<std::string_view>(i == 0 ? "D" : "B")) << i;
    EXPECT_FALSE(square.contains("Border")) << i;
  }
}

TEST(ModifyStyle, FillPartOpacityAndLock) {
  auto doc = annot_test::doc_with(
      {{"<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /IC [1 0 0] /F 4 >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] /C [1 1 0] /DA (0 g /Helv 12 Tf) /Contents "
        "(a) >>",
        "<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [0 0 10 10] /InkList [[0 0 10 10]] >>"}});
  // A square keeps its fill in /IC, but in a text box /C is the background, so removing the fill
  // has to drop a different key for each. Ink has no fill, and NaN is refused as a component.
  ASSERT_TRUE(modify::set_fill(doc, 0, 0, std::nullopt, kMeta).has_value());
  EXPECT_FALSE(at(doc, 0).contains("IC"));
  ASSERT_TRUE(modify::set_fill(doc, 0, 1, std::nullopt, kMeta).has_value());
  EXPECT_FALSE(at(doc, 1).contains("C"));
  EXPECT_EQ(error_of(modify::set_fill(doc, 0, 2, types::Colour{1, 0, 0}, kMeta)),
            "only rectangles, ovals, polygons and text boxes can be filled");
  EXPECT_EQ(error_of(modify::set_fill(doc, 0, 0, types::Colour{0, NAN, 0}, kMeta)), "invalid fill colour");

  // The first number is the fill's opacity, the second the text's. The 2.0 is clamped to 1 and
  // still written out, next to a fill of 0.5.
  ASSERT_TRUE(modify::set_part_opacity(doc, 0, 1, 0.5, 2.0, kMeta).has_value());
  Dict box = at(doc, 1);
  EXPECT_EQ(box.get("ca")->as_f64(), 0.5);
  EXPECT_EQ(box.get("TQTextOpacity")->as_f64(), 1.0);
  // The two parts are checked apart from each other: ink has neither, whereas a square has a fill
  // but no text. A NaN is refused and not clamped, as it has no nearest valid value.
  EXPECT_EQ(error_of(modify::set_part_opacity(doc, 0, 2, 0.5, {}, kMeta)),
            "only rectangles, ovals, polygons and text boxes have a fill of their own");
  EXPECT_EQ(error_of(modify::set_part_opacity(doc, 0, 0, {}, 0.5, kMeta)),
            "only text boxes, typewriter text and callouts have text of their own");
  EXPECT_EQ(error_of(modify::set_part_opacity(doc, 0, 0, NAN, {}, kMeta)), "invalid opacity");

  // The snapshot is taken before locking. Setting the flags in the locked copy back to 4 makes it
  // comparable as a whole.
  auto drawn = at(doc, 0);
  ASSERT_TRUE(modify::set_locked(doc, 0, 0, true).has_value());
  Dict locked = at(doc, 0);
  EXPECT_EQ(locked.get("F")->as_int(), 132);
  locked.set("F", Object(4));
  EXPECT_EQ(locked, drawn);  // neither /M nor the appearance changes
  ASSERT_TRUE(modify::set_locked(doc, 0, 0, false).has_value());
  EXPECT_EQ(int_key(at(doc, 0), "F"), 4);
}

// ---- Text boxes ----

TEST(ModifyTextBox, DefaultAppearanceAndRichText) {
  // The text colour is written with rg and the optional border colour with RG, ahead of the font.
  // The blue component of 1.5 is clamped to 1.
  EXPECT_EQ(modify::free_text_da({1, 0, 0}, std::nullopt, 12), "1 0 0 rg /Helv 12 Tf");
  EXPECT_EQ(modify::free_text_da({1, 0, 0}, types::Colour{0, 0, 1.5}, 12), "1 0 0 rg 0 0 1 RG /Helv 12 Tf");

  // The doubled backslashes leave PDF escapes in the string, which the parser then decodes. A
  // carriage return with a line feed counts as one break, the control character 1 is dropped, the
  // tab is kept, and the markup characters are escaped. The line feed at the end opens an empty
  // last paragraph, so a trailing blank line isn't lost. The colour 0.5 0 1.2 gives 80, 00 and,
  // after clamping, FF.
  Dict d =
      annot_test::dict("<< /Contents (a<b\\r\\nx\\001\\ty&\"\\n) /DA (0.5 0 1.2 rg /Helv 10.5 Tf) /Q 1 >>");
  modify::rich_text(d);
  EXPECT_EQ(text(d, "DS"), "font: Helvetica 10.5pt; text-align:center; color:#8000FF");
  EXPECT_EQ(text(d, "RC"),
            "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
            "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:spec=\"2.0.2\" "
            "style=\"font-size:10.5pt;text-align:center;color:#8000FF;font-weight:normal;font-style:normal;"
            "font-family:Helvetica;font-stretch:normal\">"
            "<p dir=\"ltr\">a&lt;b</p><p dir=\"ltr\">x\ty&amp;&quot;</p><p dir=\"ltr\"></p></body>");
}

TEST(ModifyTextBox, Geometry) {
  // Tiny negative insets count as rounding noise: -0.0005 is taken as 0. At -0.002 the inset would
  // put the text box outside the rectangle, and no box is returned.
  Dict oval = annot_test::dict(
      "<< /Subtype /FreeText /Rect [0 0 100 50] /TQBorderShape /Oval /RD [-0.0005 0 0 0] >>");
  auto box = modify::text_box_of(oval);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->x0, 0);
  oval.set("RD", Object(quarn_cos::object::Array{Object(-0.002), Object(0), Object(0), Object(0)}));
  EXPECT_FALSE(modify::text_box_of(oval).has_value());

  Dict shaped = annot_test::dict("<< /Subtype /FreeText /Rect [0 0 1 1] >>");
  // An ellipse around a box that touches its corners needs half axes √2 times the box's. For 100
  // by 50 that is 50 × 1.4142 + 1 = 71.71 from the centre at 50, hence -21.71 to 121.71, and 25 ×
  // 1.4142 + 1 = 36.36 from 25 vertically. /RD stores the way back to the text box, so reading the
  // shape again gives 0 to 100 by 0 to 50.
  modify::shape_text_box(shaped, {0, 0, 100, 50}, types::BorderShape::Oval, 0);
  expect_near(nums(shaped, "Rect"), {-21.71, -11.36, 121.71, 61.36}, "oval");
  expect_near(nums(shaped, "RD"), {21.71, 11.36, 21.71, 11.36}, "insets");
  EXPECT_EQ(shaped.name("TQBorderShape"), std::optional<std::string_view>("Oval"));
  modify::shape_text_box(shaped, {0, 0, 100, 50}, types::BorderShape::Circle, 0);
  auto circle = nums(shaped, "Rect");
  EXPECT_LE(circle[0], 0);
  EXPECT_GE(circle[2], 100);

  auto doc =
      annot_test::doc_with({{"<< /Type /Annot /Subtype /FreeText /Rect [100 100 100.5 200] /BS << /W 1 >> "
                             "/DA (0 g /Helv 12 Tf) >>"}});
  // The top edge stays put and the box grows downwards. One line at 12 needs 12 × 1.2 + (1 + 2) ×
  // 2 + 2 = 22.4, so the bottom is at 200 - 22.4 = 177.6. The stored width of 0.5 can't hold the
  // word, and the box comes back 40 wide.
  auto fitted = modify::fitted_box(doc, ref_at(doc, 0, 0), "Hello");
  ASSERT_TRUE(fitted.has_value());
  expect_near({fitted->x0, fitted->y0, fitted->x1, fitted->y1}, {100, 177.6, 140, 200}, "fitted");
  // Two hundred letters without a space can't widen the box past 300, so they wrap inside the
  // word. A bottom more than 12 below the one-line case shows that further lines were counted.
  auto wide = modify::fitted_box(doc, ref_at(doc, 0, 0), std::string(200, 'W'));
  ASSERT_TRUE(wide.has_value());
  EXPECT_NEAR(wide->x1 - wide->x0, 300, 1e-9);
  EXPECT_LT(wide->y0, 177.6 - 12);
}

TEST(ModifyTextBox, ApplyingABoxToACallout) {
  auto doc = annot_test::doc_with(
      {{"<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /CL [1 2 3 4 5] /RD [1 1 1 1] /TQBorderShape "
        "/Oval "
        "/DA (0 g /Helv 12 Tf) /Contents (a) >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /CL [0 0 150 300 0 0] /DA (0 g /Helv 12 Tf) "
        "/Contents (a) >>"}});
  // A five-number /CL makes a plain text box, which the appearance
  // generator will not draw: the edit fails and the comment is as it was.
  Dict before = at(doc, 0);
  auto applied = modify::apply_text_box(doc, ref_at(doc, 0, 0), {100, 100, 200, 150}, kMeta, false);
  EXPECT_EQ(error_of(applied),
            "FreeText comments can't be restyled yet (their appearance can't be regenerated)");
  EXPECT_EQ(at(doc, 0), before);

  // The knee straight above the box's middle: the line meets the top side.
  ASSERT_TRUE(modify::apply_text_box(doc, ref_at(doc, 0, 1), {100, 100, 200, 150}, kMeta, false).has_value());
  Dict callout = at(doc, 1);
  auto cl = nums(callout, "CL");
  ASSERT_EQ(cl.size(), 6u);
  EXPECT_EQ(cl[4], 150);
  EXPECT_EQ(cl[5], 150);
  // Room kept around the callout line for its ending, here 10.5 at line width 1. The rectangle
  // covers the box and the line from (0, 0) up to y = 300 with that room. The insets come out as
  // left, bottom, right, top: 100 + q below the box and 310.5 - 150 = 150 + q above it, with 0 on
  // the right where the box itself sets the edge.
  double q = 1 * 3 + 6 + 0.5 + 1;
  expect_near(nums(callout, "Rect"), {-q, -q, 200, 300 + q}, "callout rect");
  expect_near(nums(callout, "RD"), {100 + q, 100 + q, 0, 150 + q}, "callout insets");
}

TEST(ModifyTextBox, EditRefusals) {
  auto doc = annot_test::doc_with(
      {{"<< /Type /Annot /Subtype /FreeText /Rect [100 100 200 150] /DA (0 g /Helv 12 Tf) /Contents (Hi) >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /CL [0 0 1 1 2 2] /DA (0 g /Helv 12 Tf) >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"}});
  // Both ends of the range are tested just outside it. NaN fails too, although comparing it with
  // either limit is false, so a check written as below 1 or above 400 would let it through.
  for (double size : {400.5, 0.5, double(NAN)}) {
    EXPECT_EQ(error_of(modify::set_font_size(doc, 0, 0, size, kMeta)), "font size must be 1–400 pt") << size;
  }
  EXPECT_EQ(error_of(modify::set_font_size(doc, 0, 2, 12, kMeta)),
            "only text boxes, typewriter text and callouts have a font size");
  EXPECT_EQ(error_of(modify::set_border_color(doc, 0, 2, std::nullopt, kMeta)),
            "only text boxes, typewriter text and callouts have a border colour");
  EXPECT_EQ(error_of(modify::set_border_color(doc, 0, 0, types::Colour{1e7, 0, 0}, kMeta)), "invalid colour");
  // Six numbers in /CL make this text box a callout, which has a font size and a border colour but
  // no border shape.
  EXPECT_EQ(error_of(modify::set_border_shape(doc, 0, 1, types::BorderShape::Oval, kMeta)),
            "only text boxes and typewriter text have a border shape");

  // 400 is still allowed. The text no longer fits, so the box grows downwards past its old bottom
  // at 100.
  ASSERT_TRUE(modify::set_font_size(doc, 0, 0, 400, kMeta).has_value())
      << error_of(modify::set_font_size(doc, 0, 0, 400, kMeta));
  Dict grown = at(doc, 0);
  // The gray colour 0 g is rewritten as 0 0 0 rg. The border colour is then inserted without
  // disturbing the text colour or the size, which shows that the string is read back and rebuilt
  // with each change.
  EXPECT_EQ(text(grown, "DA"), "0 0 0 rg /Helv 400 Tf");
  EXPECT_LT(nums(grown, "Rect")[1], 100);
  ASSERT_TRUE(modify::set_border_color(doc, 0, 0, types::Colour{0, 0, 1}, kMeta).has_value());
  EXPECT_EQ(text(at(doc, 0), "DA"), "0 0 0 rg 0 0 1 RG /Helv 400 Tf");
}

TEST(ModifyTextBox, TextAndSizeChangesRefitTheBox) {
  auto doc = annot_test::doc_with(
      {{"<< /Type /Annot /Subtype /FreeText /Rect [100 100 300 300] /DA (0 g /Helv 12 Tf) /Contents (long) "
        ">>",
        "<< /Type /Annot /Subtype /FreeText /Rect [0 0 200 200] /RD [50 50 50 50] /TQBorderShape /Circle "
        "/DA (0 g /Helv 12 Tf) /Contents (Hello there) >>",
        "<< /Type /Annot /Subtype /FreeText /IT /FreeTextTypeWriter /Rect [100 100 200 200] /DA (0 g /Helv "
        "12 Tf) "
        "/Contents (a) >>"}});
  // The rich text must be rebuilt with the new wording as well, since a viewer may prefer it to
  // /Contents.
  ASSERT_TRUE(modify::set_contents(doc, 0, 0, "Hi", kMeta).has_value());
  Dict plain = at(doc, 0);
  // Width 200 kept, one line: 12 x 1.2 + (1 + 2) x 2 + 2 below the top.
  expect_near(nums(plain, "Rect"), {100, 277.6, 300, 300}, "shrunk");
  EXPECT_NE(text(plain, "RC").find("<p dir=\"ltr\">Hi</p>"), std::string::npos);

  ASSERT_TRUE(modify::set_contents(doc, 0, 1, "Hi", kMeta).has_value());
  auto circle = modify::text_box_of(at(doc, 1));
  ASSERT_TRUE(circle.has_value());
  EXPECT_NEAR(circle->y0, 50, 0.01);  // a circle does not shrink while typing

  // Halving the size would let a normal text box shrink, but typewriter text keeps its rectangle
  // of 100 by 100.
  ASSERT_TRUE(modify::set_font_size(doc, 0, 2, 6, kMeta).has_value());
  expect_near(nums(at(doc, 2), "Rect"), {100, 100, 200, 200}, "typewriter keeps its height");
}

TEST(ModifyTextBox, RefittedCyrillicTextShowsEveryLine) {
  // Letters outside WinAnsi are drawn in the built-in face, wider than the
  // "?" Helvetica would stand in for: the refitted box must hold every line
  // the appearance draws.
  auto doc = annot_test::doc_with(
      {{"<< /Type /Annot /Subtype /FreeText /Rect [100 100 200 130] /DA (0 g /Helv 12 Tf) /Contents (x) >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [100 100 200 130] /CL [50 50 60 60 100 115] /RD [0 0 0 0] "
        "/DA (0 g /Helv 12 Tf) /Contents (x) >>"}});
  // Eight words of four letters with seven spaces between them, too long for one line in a box 100
  // wide.
  const std::string cyrillic = "ЖЖЖЖ ЩЩЩЩ ШШШШ ЮЮЮЮ ЖЖЖЖ ЩЩЩЩ ШШШШ ЮЮЮЮ";
  const std::size_t letters = 39;  // 32 letters and 7 spaces
  for (std::size_t index : {0u, 1u}) {
    ASSERT_TRUE(modify::set_contents(doc, 0, index, cyrillic, kMeta).has_value()) << index;
    Dict d = at(doc, index);
    auto ap = doc.resolve(*d.get("AP"));
    ASSERT_TRUE(ap && ap->as_dict()) << index;
    auto normal = doc.resolve(*ap->as_dict()->get("N"));
    ASSERT_TRUE(normal && normal->as_stream()) << index;
    auto bbox = nums(normal->as_stream()->dict, "BBox");
    ASSERT_EQ(bbox.size(), 4u);
    std::istringstream ops(annot_test::content(*normal->as_stream()));
    // Splitting on white space is enough here, because a hex string has no blanks inside. After Tm
    // comes the text it places, and just before it the y of the baseline.
    std::vector<std::string> tokens{std::istream_iterator<std::string>(ops), {}};
    std::size_t lines = 0, glyphs = 0;
    for (std::size_t i = 2; i + 1 < tokens.size(); ++i) {
      if (tokens[i] != "Tm") continue;
      ++lines;
      // The baseline with room for the descenders below it.
      EXPECT_GE(std::stod(tokens[i - 1]) - 0.25 * 12, bbox[1]) << index << " line " << lines;
      // Each glyph is written as four hex digits between angle brackets, so a token of 18
      // characters holds (18 - 2) / 4 = 4 glyphs.
      glyphs += (tokens[i + 1].size() - 2) / 4;
    }
    // Each break takes the one space it falls on.
    EXPECT_EQ(glyphs + (lines - 1), letters) << index;
  }
}

TEST(ModifyTextBox, BorderShapesAndResizingBoxes) {
  auto doc = annot_test::doc_with(
      {{"<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] /DA (0 g /Helv 12 Tf) /Contents (a) >>",
        "<< /Type /Annot /Subtype /Square /C [1 0 0] /Rect [0 0 10 10] /RD [1 1 1 1] >>"}});
  ASSERT_TRUE(modify::set_border_shape(doc, 0, 0, types::BorderShape::Oval, kMeta).has_value());
  Dict oval = at(doc, 0);
  EXPECT_EQ(name_key(oval, "TQBorderShape"), "Oval");
  // Half the oval's width: √2 times half the text box, plus 1 for the border's default width and 1
  // of clearance, about 72.7. The text box itself must come back unchanged from the insets.
  double h = 50 * 1.4142135623730951 + 1 + 1;
  expect_near(nums(oval, "Rect"),
              {50 - h, 25 - (25 * 1.4142135623730951 + 2), 50 + h, 25 + 25 * 1.4142135623730951 + 2}, "oval");
  auto inner = modify::text_box_of(oval);
  ASSERT_TRUE(inner.has_value());
  expect_near({inner->x0, inner->y0, inner->x1, inner->y1}, {0, 0, 100, 50}, "text box kept");

  // Resizing an oval keeps the text inside the new outline.
  ASSERT_TRUE(modify::set_rect(doc, 0, 0, {0, 0, 200, 100}, kMeta).has_value());
  expect_near(nums(at(doc, 0), "Rect"), {0, 0, 200, 100}, "oval resized");

  // A rectangle has no outline outside its text box, so both keys that describe one are removed,
  // not set to neutral values.
  ASSERT_TRUE(modify::set_border_shape(doc, 0, 0, types::BorderShape::Rectangle, kMeta).has_value());
  Dict rectangle = at(doc, 0);
  EXPECT_FALSE(rectangle.contains("RD") || rectangle.contains("TQBorderShape"));

  // The corners are sorted. The old insets were measured for the old size, so /RD is dropped with
  // the resize.
  ASSERT_TRUE(modify::set_rect(doc, 0, 1, {20, 20, 0, 0}, kMeta).has_value());
  Dict square = at(doc, 1);
  expect_near(nums(square, "Rect"), {0, 0, 20, 20}, "square");
  EXPECT_FALSE(square.contains("RD"));
}

// ---- Replies, states and deletion ----

TEST(ModifyThread, RepliesAndStates) {
  auto doc = annot_test::doc_with({{"<< /Type /Annot /Subtype /Square /Rect [10 20 5 1] /C [0 1 0] >>",
                                    "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] >>"}});
  // A state is stored as a reply of its own, added to the end of the page's list: after the square
  // at 0 and the pop-up at 1 it gets index 2. An empty author reads as "unknown" in the text, but
  // no /T is written for it.
  auto accepted = modify::set_review_state(doc, 0, 0, types::ReviewState::Accepted, "", kMeta);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(*accepted, 2u);
  Dict state = at(doc, 2);
  EXPECT_EQ(text(state, "Contents"), "Accepted set by unknown");
  EXPECT_EQ(text(state, "State"), "Accepted");
  EXPECT_EQ(text(state, "StateModel"), "Review");
  EXPECT_EQ(text(state, "Subj"), "Status");
  EXPECT_FALSE(state.contains("T"));
  // 28 is print (4), no zoom (8) and no rotate (16).
  EXPECT_EQ(state.get("F")->as_int(), 28);
  EXPECT_EQ(*state.get("IRT"), Object(ref_at(doc, 0, 0)));
  // The parent's rectangle is copied with its corners unsorted, exactly as stored, and the
  // parent's colour comes along.
  expect_near(nums(state, "Rect"), {10, 20, 5, 1}, "as stored");
  expect_near(nums(state, "C"), {0, 1, 0}, "parent colour");
  // The appearance is an empty stream: there is one, but it draws nothing.
  auto ap = doc.resolve(*state.get("AP"));
  auto normal = doc.resolve(*ap->as_dict()->get("N"));
  ASSERT_TRUE(normal->as_stream());
  EXPECT_TRUE(normal->as_stream()->data.empty());

  auto marked = modify::set_marked(doc, 0, 0, true, "Ann", kMeta);
  ASSERT_TRUE(marked.has_value());
  Dict mark = at(doc, *marked);
  EXPECT_EQ(text(mark, "Contents"), "Marked set by Ann");
  EXPECT_EQ(text(mark, "T"), "Ann");
  // 30 adds the hidden flag (2) to the 28 of a review state. A mark carries no appearance, icon or
  // colour.
  EXPECT_EQ(mark.get("F")->as_int(), 30);
  EXPECT_EQ(text(mark, "StateModel"), "Marked");
  EXPECT_FALSE(mark.contains("AP") || mark.contains("Name") || mark.contains("C"));

  EXPECT_EQ(error_of(modify::add_reply(doc, 0, 1, "x", "", kMeta)), "pop-ups can't be replied to");
  EXPECT_EQ(error_of(modify::set_marked(doc, 0, 1, true, "", kMeta)), "pop-ups can't be marked");
}

// A comment, its pop-up, two replies and a reply to a reply, then an
// unrelated comment.
Document thread_doc(const std::string& reply_flags = "") {
  // The comment's number is reserved because the pop-up names it as its parent before the
  // comment's body exists.
  PdfBuilder b;
  auto comment = b.reserve();
  auto popup = b.add("<< /Type /Annot /Subtype /Popup /Parent " + std::to_string(comment) + " 0 R >>");
  b.set(comment,
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /Popup " + std::to_string(popup) + " 0 R >>");
  // The extra flags go to the first reply alone, so a test can lock one member deep in the thread.
  auto r1 =
      b.add("<< /Type /Annot /Subtype /Text /IRT " + std::to_string(comment) + " 0 R " + reply_flags + " >>");
  auto r2 = b.add("<< /Type /Annot /Subtype /Text /IRT " + std::to_string(comment) + " 0 R >>");
  auto r3 = b.add("<< /Type /Annot /Subtype /Text /IRT " + std::to_string(r1) + " 0 R >>");
  auto other = b.add("<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] >>");
  std::string list;
  // This order fixes the indices the tests use: 0 comment, 1 pop-up, 2 and 3 replies, 4 the reply
  // to the first reply, 5 the unrelated one.
  for (auto num : {comment, popup, r1, r2, r3, other}) list += std::to_string(num) + " 0 R ";
  b.add_page("", 612, 792, "/Annots [" + list + "]");
  return annot_test::open(b);
}

TEST(ModifyThread, DeletingRemovesTheWholeThread) {
  auto doc = thread_doc();
  auto pages = lookup::page_refs(doc);
  auto entries = lookup::annots(doc, (*pages)[0]);
  // The set holds the comment, its pop-up and three replies. The third hangs on the first reply
  // and not on the comment, so the search has to follow replies of replies.
  auto thread = modify::with_replies_and_popups(doc, entries, entries[0].as_ref());
  EXPECT_EQ(thread.size(), 5u);
  EXPECT_FALSE(thread.contains(*entries[5].as_ref()));

  ASSERT_TRUE(modify::delete_annotation(doc, 0, 0).has_value());
  auto left = lookup::annots(doc, (*pages)[0]);
  ASSERT_EQ(left.size(), 1u);
  // The survivor must be the entry that was last before, which shows that the unrelated comment
  // was kept and not replaced.
  EXPECT_EQ(left[0], entries[5]);

  // One locked reply blocks deleting the parent, as the whole thread would go with it. Deleting
  // that reply directly gives the other message, because there the lock is on the comment itself.
  auto locked = thread_doc("/F 128");
  auto before = saved(locked);
  EXPECT_EQ(error_of(modify::delete_annotation(locked, 0, 0)), "a reply to it is locked");
  EXPECT_EQ(error_of(modify::delete_annotation(locked, 0, 2)), "the comment is locked");
  EXPECT_EQ(saved(locked), before);
}

TEST(ModifyThread, DeletingTheLastDirectAnnotationRemovesAnnots) {
  // The direct: prefix puts the annotation straight into the /Annots array instead of giving it an
  // object of its own. Once the last entry is gone, the key itself is removed from the page and no
  // empty array stays behind.
  auto doc = annot_test::doc_with({{"direct:<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>"}});
  ASSERT_TRUE(modify::delete_annotation(doc, 0, 0).has_value());
  auto pages = lookup::page_refs(doc);
  EXPECT_FALSE(lookup::annot_dict(doc, (*pages)[0]).contains("Annots"));

  // A locked annotation written inline in /Annots is as locked as one with
  // an object of its own: the check comes before anything is lifted.
  auto locked = annot_test::doc_with({{"direct:<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /F 128 >>"}});
  auto before = saved(locked);
  EXPECT_EQ(error_of(modify::deletable(locked, 0, 0)), "the comment is locked");
  EXPECT_EQ(error_of(modify::delete_annotation(locked, 0, 0)), "the comment is locked");
  EXPECT_EQ(saved(locked), before);
}

TEST(ModifyThread, ReplaceTextPlacesTheCaretAtTheEnd) {
  struct Case {
    double bottom, top, size;
  };
  // The caret is 0.6 of the line's height, held between 4 and 24: 12 high gives 7.2, 50 high would
  // give 30 and is cut to 24, and 2 high would give 1.2 and is raised to 4.
  for (const Case& c : {Case{100, 112, 7.2}, Case{100, 150, 24}, Case{100, 102, 4}}) {
    auto doc = annot_test::doc_with({{}});
    std::vector<modify::Quad> quads{{200, c.top, 300, c.top, 200, c.bottom, 300, c.bottom}};
    auto strike = modify::add_text_replacement(doc, 0, quads, "new", "Ann", types::Style{}, types::Style{},
                                               kMeta, kMeta);
    ASSERT_TRUE(strike.has_value()) << error_of(strike);
    Dict strike_dict = at(doc, *strike);
    EXPECT_EQ(strike_dict.name("IT"), std::optional<std::string_view>("StrikeOutTextEdit"));
    auto pages = lookup::page_refs(doc);
    std::optional<Dict> caret;
    // The call returns the index of the strikeout, so the caret that goes with it has to be
    // searched for by its subtype.
    for (const auto& e : lookup::annots(doc, (*pages)[0])) {
      Dict d = lookup::annot_dict(doc, *e.as_ref());
      if (d.name("Subtype") == std::optional<std::string_view>("Caret")) caret = d;
    }
    ASSERT_TRUE(caret.has_value());
    // The caret hangs on the strikeout as part of a group, so viewers treat the two as one comment
    // and not as a remark with a reply.
    EXPECT_EQ(*caret->get("IRT"), Object(ref_at(doc, 0, *strike)));
    EXPECT_EQ(caret->name("RT"), std::optional<std::string_view>("Group"));
    EXPECT_EQ(text(*caret, "Subj"), "Replace Text");
    EXPECT_EQ(text(*caret, "Contents"), "new");
    // The caret is centred on the right end of the text, x = 300, with 0.6 of its size below the
    // bottom edge. For size 7.2 that is 296.4 to 303.6 by 95.68 to 102.88.
    expect_near(nums(*caret, "Rect"),
                {300 - c.size / 2, c.bottom - 0.6 * c.size, 300 + c.size / 2, c.bottom + 0.4 * c.size},
                "caret");
  }
  auto doc = annot_test::doc_with({{}});
  EXPECT_EQ(error_of(modify::add_text_replacement(doc, 0, {}, "x", "", {}, {}, kMeta, kMeta)),
            "select the text to replace first");
}

// ---- Erasing ----

std::vector<std::vector<double>> strokes_of(const Dict& ink) {
  std::vector<std::vector<double>> out;
  for (const auto& stroke : *ink.get("InkList")->as_array()) {
    out.emplace_back();
    for (const auto& v : *stroke.as_array()) out.back().push_back(*v.as_f64());
  }
  return out;
}

TEST(ModifyErase, CutsOnlyWhereTheEraserReaches) {
  auto doc = annot_test::doc_with(
      {{"<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [-2 -2 12 2] /InkList [[0 0 10 0] [0 50 4 50 8 50]] "
        ">>",
        "<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [0 0 1e6 1] /InkList [[0 0 1000000 0]] >>"}});
  // The eraser at y = 20 is well away from the strokes at 0 and 50. That is a success with the
  // answer false, and the comment isn't stamped with a new date.
  auto untouched = modify::erase_ink(doc, 0, 0, std::vector<Point>{{5, 20}}, 1, kMeta);
  ASSERT_TRUE(untouched.has_value());
  EXPECT_FALSE(*untouched);
  EXPECT_FALSE(at(doc, 0).contains("M"));

  // With radius 1 the strokes are first filled in with points 0.5 apart. Around x = 5 the points
  // from 4 to 6 go, so the first stroke ends at 3.5 and a new one starts at 6.5.
  auto erased = modify::erase_ink(doc, 0, 0, std::vector<Point>{{5, 0}}, 1, kMeta);
  ASSERT_TRUE(erased.has_value()) << error_of(erased);
  EXPECT_TRUE(*erased);
  Dict ink = at(doc, 0);
  // Points exactly the radius away (4 and 6) are erased; what is left is
  // made of the dense points, half the radius apart, the untouched stroke
  // too.
  auto dense = [](double from, double to, double y) {
    std::vector<double> out;
    for (double x = from; x <= to + 1e-9; x += 0.5) out.insert(out.end(), {x, y});
    return out;
  };
  const auto left = strokes_of(ink);
  ASSERT_EQ(left.size(), 3u);
  expect_near(left[0], dense(0, 3.5, 0), "before the cut");
  expect_near(left[1], dense(6.5, 10, 0), "after the cut");
  expect_near(left[2], dense(0, 8, 50), "the untouched stroke");
  expect_near(nums(ink, "Rect"), {-1.5, -1.5, 11.5, 51.5}, "rect");
  EXPECT_EQ(text(ink, "M"), *kMeta.date);

  // 2000 pieces of 500, not 2,000,000 of 0.5.
  ASSERT_TRUE(modify::erase_ink(doc, 0, 1, std::vector<Point>{{500000, 0}}, 1, kMeta).has_value());
  auto long_strokes = strokes_of(at(doc, 1));
  ASSERT_EQ(long_strokes.size(), 2u);
  // The point at 500000 is erased, which leaves 1000 points on each side with two numbers apiece.
  // Index 1998 is therefore the x of the last point.
  ASSERT_EQ(long_strokes[0].size(), 2000u);  // 0, 500, ..., 499500
  ASSERT_EQ(long_strokes[1].size(), 2000u);  // 500500, ..., 1000000
  expect_near({long_strokes[0][0], long_strokes[0][2], long_strokes[0][1998]}, {0, 500, 499500}, "before the cut");
  expect_near({long_strokes[1][0], long_strokes[1][1998]}, {500500, 1000000}, "after the cut");
}

TEST(ModifyErase, ErasingEverythingDeletesTheThread) {
  PdfBuilder b;
  auto ink = b.reserve();
  auto popup = b.add("<< /Type /Annot /Subtype /Popup /Parent " + std::to_string(ink) + " 0 R >>");
  b.set(ink, "<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [0 0 10 1] /InkList [[0 0 10 0]] /Popup " +
                 std::to_string(popup) + " 0 R >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(ink) + " 0 R " + std::to_string(popup) + " 0 R]");
  auto doc = annot_test::open(b);
  // The eraser covers the stretch between its two points, not just the points: the stroke's middle
  // lies 5 away from either, far beyond the radius of 1, and still has to go. With nothing left to
  // draw, the comment is deleted together with its pop-up, and the answer is still true.
  auto erased = modify::erase_ink(doc, 0, 0, std::vector<Point>{{0, 0}, {10, 0}}, 1, kMeta);
  ASSERT_TRUE(erased.has_value());
  EXPECT_TRUE(*erased);
  EXPECT_TRUE(lookup::annots(doc, (*lookup::page_refs(doc))[0]).empty());
}

TEST(ModifyErase, Refusals) {
  std::string many = "[";
  // One point more than the limit, in a single stroke.
  for (int i = 0; i < 100'001; ++i) many += "1 2 ";
  many += "]";
  auto doc = annot_test::doc_with(
      {{"<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [0 0 10 10] /InkList [[0 0 10 0]] >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>",
        "<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [0 0 10 10] /InkList [" + many + "] >>"}});
  auto before = saved(doc);
  struct Case {
    std::vector<Point> path;
    double radius;
  };
  // In turn: radius zero, negative radius, no path, a coordinate out of bounds and a radius of
  // NaN. They use the drawing that could otherwise be erased, so the path or radius has to be what
  // is refused.
  for (const Case& c : {Case{{{1, 1}}, 0}, Case{{{1, 1}}, -1}, Case{{}, 1}, Case{{{1e7, 0}}, 1},
                        Case{{{1, 1}}, double(NAN)}}) {
    EXPECT_EQ(error_of(modify::erase_ink(doc, 0, 0, c.path, c.radius, kMeta)), "invalid eraser path");
  }
  EXPECT_EQ(error_of(modify::erase_ink(doc, 0, 1, std::vector<Point>{{1, 1}}, 1, kMeta)),
            "only drawings can be erased");
  // The eraser sits right on the repeated point (1, 2), yet the size check refuses the drawing
  // before anything is removed.
  EXPECT_EQ(error_of(modify::erase_ink(doc, 0, 2, std::vector<Point>{{1, 2}}, 1, kMeta)),
            "the drawing has more than 100000 points to erase");
  EXPECT_EQ(saved(doc), before);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
