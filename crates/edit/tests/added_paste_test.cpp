// Where a pasted copy of an added item goes, which items count as copies of
// one another, and which crops a picture accepts.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "quarn_edit/added/layout.hpp"
#include "quarn_edit/added/types.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace lay = quarn_edit::added::layout;
using quarn_edit::added::Content;
using quarn_edit::added::types::AddedImage;
using quarn_edit::added::types::AddedText;
using Rect = std::array<double, 4>;

// Used as page sizes, points, rectangle edges, text sizes and crop margins. A NaN is unequal even
// to itself, which both same() and the copy cases have to allow for.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Every box gets the same text, so two boxes from here differ only in place and size, and the copy
// cases can name the one thing that sets them apart.
AddedText text_box(Rect rect, double size = 12) {
  AddedText t;
  t.text = "Note";
  t.rect = rect;
  t.size = size;
  return t;
}

// The crop is not zero, so CopyKey can see that it survives while the rectangle and the image
// reference are cleared.
AddedImage picture(Rect rect, std::uint32_t object = 7) {
  AddedImage p;
  p.rect = rect;
  p.image = {object, 0};
  p.crop = {0.1, 0, 0, 0};
  return p;
}

// Rectangles compared exactly, a NaN matching a NaN.
bool same(const Rect& a, const Rect& b) {
  // Infinities match through ==, but two NaNs need the second test. Without it the case that
  // expects its NaN rectangle back unchanged could not pass.
  for (int k = 0; k < 4; ++k)
    if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])))) return false;
  return true;
}

// Goes into the failure messages, since EXPECT_TRUE(same(...)) prints no numbers by itself.
// std::to_string gives six decimals, so a smaller difference looks equal in the message.
std::string show(const Rect& r) {
  return "(" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ", " + std::to_string(r[2]) + ", " +
         std::to_string(r[3]) + ")";
}

}  // namespace

// A copy step is 18 points right and 18 down: from {100, 600, 200, 650}, step 1 gives 118 and 582.
// The size is kept while the rectangle is moved back onto the page.
TEST(AddedPaste, PasteRect) {
  struct Case {
    const char* what;
    Rect rect;
    double width, height;
    std::uint32_t copy;
    // The top left corner of the pasted rectangle. At (10, 700) a 100 × 50 box spans 10 to 110 and
    // 650 to 700. Without a point the place comes from rect and copy.
    std::optional<std::array<double, 2>> at;
    Rect want;
  };
  // Where both edges can't fit, the left edge or the top wins: 900 high on a 792 page gives a
  // bottom of 792 - 900 = -108. When any number isn't finite, the rectangle comes back as given,
  // without even the step that copy asks for.
  const Case cases[] = {
      {"in place", {100, 600, 200, 650}, 612, 792, 0, std::nullopt, {100, 600, 200, 650}},
      {"first cascade step", {100, 600, 200, 650}, 612, 792, 1, std::nullopt, {118, 582, 218, 632}},
      {"second cascade step", {100, 600, 200, 650}, 612, 792, 2, std::nullopt, {136, 564, 236, 614}},
      {"corners in any order", {200, 650, 100, 600}, 612, 792, 1, std::nullopt, {118, 582, 218, 632}},
      {"at a point", {100, 600, 200, 650}, 612, 792, 0, std::array{10.0, 700.0}, {10, 650, 110, 700}},
      {"the point wins over the copy number", {100, 600, 200, 650}, 612, 792, 3, std::array{10.0, 700.0},
       {10, 650, 110, 700}},
      {"pushed back from the right and the bottom", {100, 600, 200, 650}, 612, 792, 0, std::array{600.0, 20.0},
       {512, 0, 612, 50}},
      {"pushed back from the left and the top", {100, 600, 200, 650}, 612, 792, 0, std::array{-40.0, 900.0},
       {0, 742, 100, 792}},
      {"steps stop at the right edge", {500, 600, 600, 650}, 612, 792, 2, std::nullopt, {512, 564, 612, 614}},
      {"wider than the page goes to the left edge", {-10, 0, 700, 50}, 612, 792, 0, std::nullopt,
       {0, 0, 710, 50}},
      {"taller than the page hangs from the top", {0, 0, 100, 900}, 612, 792, 0, std::nullopt,
       {0, -108, 100, 792}},
      {"a page width that is not finite", {100, 600, 200, 650}, kInf, 792, 1, std::nullopt,
       {100, 600, 200, 650}},
      {"a page height that is not a number", {100, 600, 200, 650}, 612, kNan, 1, std::nullopt,
       {100, 600, 200, 650}},
      {"a point that is not finite", {100, 600, 200, 650}, 612, 792, 0, std::array{kInf, 700.0},
       {100, 600, 200, 650}},
      {"a rectangle that is not finite", {100, 600, kNan, 650}, 612, 792, 1, std::nullopt,
       {100, 600, kNan, 650}},
  };
  for (const auto& c : cases) {
    const Rect got = lay::paste_rect(c.rect, c.width, c.height, c.copy, c.at);
    EXPECT_TRUE(same(got, c.want)) << c.what << ": " << show(got);
  }
}

// The key is the item with its place cleared, and for a picture its image object too. Two items
// are copies when their keys are equal, so every other field checked here has to stay as it was.
TEST(AddedPaste, CopyKey) {
  const Content text = text_box({1, 2, 3, 4});
  const Content key = lay::copy_key(text);
  EXPECT_EQ(std::get<AddedText>(key).rect, (Rect{0, 0, 0, 0}));
  EXPECT_EQ(std::get<AddedText>(key).text, "Note");

  const Content image = picture({1, 2, 3, 4});
  // The key needs a variable of its own because image_key refers into it. std::get on the
  // temporary would leave that reference dangling.
  const Content image_copy = lay::copy_key(image);
  const auto& image_key = std::get<AddedImage>(image_copy);
  EXPECT_EQ(image_key.rect, (Rect{0, 0, 0, 0}));
  EXPECT_EQ(image_key.image, (quarn_cos::object::ObjRef{0, 0}));
  EXPECT_EQ(image_key.crop, (Rect{0.1, 0, 0, 0}));

  struct Case {
    const char* what;
    Content a, b;
    bool copies;
  };
  AddedImage turned = picture({1, 2, 3, 4});
  turned.quarter_turns = 1;
  // Equality is that of the fields, so a box whose size is NaN is not even a copy of itself.
  // Objects 7 and 9 don't tell pictures apart, but a quarter turn does.
  const Case cases[] = {
      {"text boxes apart only in place", text_box({0, 0, 10, 10}), text_box({50, 50, 60, 60}), true},
      {"text boxes of other sizes", text_box({0, 0, 10, 10}), text_box({0, 0, 10, 10}, 14), false},
      {"a size that is not a number", text_box({0, 0, 10, 10}, kNan), text_box({0, 0, 10, 10}, kNan), false},
      {"pictures apart in place and image object", picture({0, 0, 10, 10}, 7), picture({5, 5, 9, 9}, 9), true},
      {"pictures turned differently", picture({0, 0, 10, 10}), turned, false},
      {"a text box and a picture", text_box({0, 0, 10, 10}), picture({0, 0, 10, 10}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(lay::copy_key(c.a) == lay::copy_key(c.b), c.copies) << c.what;
}

// The pasted item takes the first step, counted from its own rectangle, where no copy of it lies
// already. Items that aren't copies never block a place.
TEST(AddedPaste, PastePlace) {
  const Rect own{100, 600, 200, 650};  // 100 × 50, well inside the page
  // Expected places come from paste_rect, whose numbers PasteRect checks by themselves. Step 0 is
  // the item's own place.
  auto step = [&](std::uint32_t n) { return lay::paste_rect(own, 612, 792, n); };
  // Fills steps 0 to count - 1. The object numbers run from 20, so none is the pasted picture's 7
  // and the pictures must still count as its copies.
  auto cascade = [&](std::uint32_t count) {
    std::vector<Content> out;
    for (std::uint32_t n = 0; n < count; ++n) out.push_back(picture(step(n), 20 + n));
    return out;
  };
  struct Case {
    const char* what;
    std::vector<Content> on_page;
    Content pasted;
    Rect want;
  };
  // A shift of 0.5 leaves the place free and one of 0.4 takes it. With 64 copies steps 0 to 63 are
  // used. Step 64 would move 1152 points, so it is held at {512, 0, 612, 50}.
  const Case cases[] = {
      {"an empty page", {}, picture(own), own},
      {"onto the page it came from", {picture(own)}, picture(own), step(1)},
      {"again, with the first copy there", {picture(own), picture(step(1))}, picture(own), step(2)},
      {"copies listed in any order", {picture(step(1)), picture(own)}, picture(own), step(2)},
      {"a copy half a point away is elsewhere", {picture({100.5, 600, 200.5, 650})}, picture(own), own},
      {"a copy under half a point away is there", {picture({100.4, 600, 200.4, 650})}, picture(own), step(1)},
      {"a box given with its corners swapped", {picture({200, 650, 100, 600})}, picture(own), step(1)},
      {"a text box apart only in place", {text_box(own)}, text_box({300, 100, 400, 150}), {300, 100, 400, 150}},
      {"a text box equal but for its place", {text_box({300, 100, 400, 150})}, text_box({300, 100, 400, 150}),
       lay::paste_rect({300, 100, 400, 150}, 612, 792, 1)},
      {"a text box of another size", {text_box(own, 14)}, text_box(own), own},
      {"a picture under a text box", {text_box(own)}, picture(own), own},
      {"the last free step", cascade(64), picture(own), step(64)},
      {"every step taken gives the 64th", cascade(65), picture(own), step(64)},
      {"kept on the page before it is compared", {}, picture({580, 600, 680, 650}), {512, 600, 612, 650}},
  };
  for (const auto& c : cases) {
    const Rect got = lay::paste_place(c.on_page, c.pasted, 612, 792);
    EXPECT_TRUE(same(got, c.want)) << c.what << ": " << show(got);
  }
}

// The first and third margins share the width, the second and fourth the height, and each pair may
// take up to 0.95: 0.5 + 0.45 passes, 0.5 + 0.46 does not.
TEST(AddedPaste, CropValid) {
  struct Case {
    Rect crop;
    bool valid;
  };
  // The tolerance lies between 9e-10, which is let through, and 2e-9, which is not. Negative zero
  // counts as zero.
  const Case cases[] = {
      {{0, 0, 0, 0}, true},
      {{0.5, 0, 0.45, 0}, true},
      {{0, 0.95, 0, 0}, true},
      {{0, 0.5, 0, 0.4500000009}, true},  // within the tolerance of 0.95
      {{-0.0, 0, 0, 0}, true},
      {{0.5, 0, 0.46, 0}, false},
      {{0, 0.5, 0, 0.450000002}, false},
      {{0.96, 0, 0, 0}, false},  // under 1 alone, too much of the width
      {{1, 0, 0, 0}, false},
      {{-0.1, 0, 0, 0}, false},
      {{kNan, 0, 0, 0}, false},
      {{0, 0, 0, kInf}, false},
      {{0, -kInf, 0, 0}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AddedImage::crop_valid(c.crop), c.valid)
        << c.crop[0] << " " << c.crop[1] << " " << c.crop[2] << " " << c.crop[3];
}

}  // namespace QUARN_TEST_FILE
