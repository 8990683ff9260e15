/*
 * Runs the image, background and backdrop readers over the unencrypted corpus files. On each page,
 * listed images must resolve to streams of the matching subtype, and the reading list must hold no
 * forms. A failed ASSERT ends the whole test, leaving later files unread, while a failed EXPECT
 * lets it go on.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "images_fixture.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_edit/background.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

// Files whose pages draw one picture by Do, checked with an outside tool.
const std::set<std::string> kWithPicture = {
    "003-pdflatex-image/pdflatex-image.pdf", "011-google-doc-document/google-doc-document.pdf",
    "018-base64-image/base64image.pdf", "019-grayscale-image/grayscale-image.pdf",
    "023-cmyk-image/cmyk-image.pdf"};

TEST(PageImagesCorpus, EveryPageReadsAndKnownPicturesAreFound) {
  for (const auto& file : quarn_testkit::corpus_files()) {
    if (file.encrypted) continue;
    SCOPED_TRACE(file.name);
    auto doc = quarn_edit_test::open_pdf(quarn_testkit::read_file(file.path));
    auto pages = quarn_model::pages(doc).size();
    std::size_t pictures = 0;
    std::vector<std::size_t> all;
    for (std::size_t p = 0; p < pages; ++p) {
      all.push_back(p);
      auto images = quarn_edit::images::page_images(doc, p);
      ASSERT_TRUE(images) << images.error().message();
      for (const auto& image : *images) {
        ASSERT_TRUE(image.object);
        const auto stream = quarn_cos::held::stream_of(doc.get(*image.object));
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->dict.name("Subtype"), image.is_form ? "Form" : "Image");
        // A form is listed whole, so a picture drawn only inside one adds nothing here; a name in
        // kWithPicture needs a page that draws its picture directly.
        if (!image.is_form) ++pictures;
      }
      auto read = quarn_edit::images::reading_images(doc, p);
      ASSERT_TRUE(read) << read.error().message();
      for (const auto& image : *read) EXPECT_FALSE(image.is_form);
      EXPECT_TRUE(quarn_edit::background::page_background(doc, p));
    }
    // One call takes the indexes of all pages, 0, 1, 2 for three pages, and must return one entry
    // for each.
    EXPECT_EQ(quarn_edit::backdrop::page_backdrops(doc, all).size(), pages);
    if (kWithPicture.count(file.name)) {
      EXPECT_GE(pictures, 1u);
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
