// Image changes on real files: each picture of a few files is moved, turned,
// cropped and uncropped, and the listing and an independent renderer agree.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "images_edit_fixture.hpp"
#include "images_fixture.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/images/change.hpp"
#include "quarn_edit/images/move.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace change = quarn_edit::images::change;
using quarn_edit::images::change_image;
using quarn_edit::images::page_images;
using quarn_edit::images::Rect;

// Folder names inside the corpus, matched whole. Files in other folders are skipped, so the count
// at the end of the test rests on these four.
const std::set<std::string> kFiles = {"003-pdflatex-image", "007-imagemagick-images", "019-grayscale-image",
                                      "023-cmyk-image"};

// A name without a slash comes back whole, because find then gives npos and substr takes
// everything.
std::string folder(const std::string& name) { return name.substr(0, name.find('/')); }

// The tolerance grows with the coordinate: a wanted 500 may be off by about 0.0005, a wanted 0 by
// only 0.000001.
void expect_box(const Rect& got, const Rect& want) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-6 * (1 + std::fabs(want[k])));
}

// Moving, turning and cropping each start from a fresh parse of the same bytes, so one change
// can't hide a mistake in another. Only the removal of the crop carries on with an already changed
// document.
TEST(ChangeImageCorpus, MoveTurnCropAndUncropEveryPicture) {
  // Without the renderer the geometry checks still run; only the pixel comparison is left out.
  const bool can_render = quarn_edit_test::have_tool("pdftoppm");
  std::size_t seen = 0;
  for (const auto& file : quarn_testkit::corpus_files()) {
    if (!kFiles.count(folder(file.name))) continue;
    SCOPED_TRACE(file.name);
    const auto bytes = quarn_testkit::read_file(file.path);
    auto original = quarn_edit_test::open_pdf(bytes);
    auto listed = page_images(original, 0);
    ASSERT_TRUE(listed) << listed.error().message();
    for (std::size_t i = 0; i < listed->size(); ++i) {
      const auto& image = (*listed)[i];
      // Forms can't be cropped, and an image with no visible box gives nothing to take a crop
      // from.
      if (image.is_form || !image.visible) continue;
      SCOPED_TRACE(i);
      ++seen;
      const Rect box = image.bbox;

      auto moved = quarn_edit_test::open_pdf(bytes);
      ASSERT_TRUE(quarn_edit::images::translate_images(moved, 0, {i}, 5, -7));
      // The index i is used again on the changed document, so this also needs the change to leave
      // the listing order alone.
      expect_box((*page_images(moved, 0))[i].bbox, Rect{box.x0 + 5, box.y0 - 7, box.x1 + 5, box.y1 - 7});

      auto turned = quarn_edit_test::open_pdf(bytes);
      // Two quarters about its own centre map a box onto itself. A single quarter would swap width
      // and height.
      ASSERT_TRUE(change_image(turned, 0, i, change::Transform{quarn_edit::images::turn_about_centre(box, 2, false, false)}));
      expect_box((*page_images(turned, 0))[i].bbox, box);

      auto cropped = quarn_edit_test::open_pdf(bytes);
      // The crop is taken from the visible box, not from bbox, because the file's own clips may
      // already hide part of the picture. The middle half is kept on each axis: 0 to 100 becomes
      // 25 to 75.
      const Rect& v = *image.visible;
      const Rect keep{v.x0 + (v.x1 - v.x0) / 4, v.y0 + (v.y1 - v.y0) / 4, v.x1 - (v.x1 - v.x0) / 4,
                      v.y1 - (v.y1 - v.y0) / 4};
      auto crop = change_image(cropped, 0, i, change::Crop{keep});
      ASSERT_TRUE(crop) << crop.error().message();
      auto after = page_images(cropped, 0);
      ASSERT_TRUE(after);
      EXPECT_TRUE((*after)[i].has_editor_crop());
      ASSERT_TRUE((*after)[i].visible);
      expect_box(*(*after)[i].visible, keep);
      auto removed = change_image(cropped, 0, i, change::RemoveCrop{});
      ASSERT_TRUE(removed) << removed.error().message();
      EXPECT_FALSE((*page_images(cropped, 0))[i].has_editor_crop());
      if (can_render) {
        const std::string stem = folder(file.name) + "_" + std::to_string(i);
        auto before = quarn_edit_test::render(original, stem + "_original");
        auto restored = quarn_edit_test::render(cropped, stem + "_uncropped");
        ASSERT_TRUE(before && restored);
        // Compared byte for byte without tolerance: a leftover clip could show as changed edge
        // pixels.
        EXPECT_EQ(restored->rgb, before->rgb);
      }
    }
  }
  // Keeps the test from passing with nothing checked, for instance when the corpus files are not
  // found.
  EXPECT_GE(seen, 4u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
