// Which image object holds a given picture file, the picture file of an
// image object, and merging the form values of several files.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_engine/copy_image.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/pictures.hpp"

namespace QUARN_TEST_FILE {

namespace {

using engine_test::shared;
using quarn_engine::copy_image::added_picture;
using quarn_engine::copy_image::is_picture;
using quarn_engine::copy_image::picture_file;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The first bytes of a PNG file: signature and an IHDR of the given size.
std::vector<std::uint8_t> png_header(std::uint32_t w, std::uint32_t h) {
  // The eight signature bytes come first, then the chunk length 13 as a big-endian 32-bit number
  // and the chunk name. The 13 bytes it announces are the two sizes (8 bytes) and the five bytes
  // appended last.
  std::vector<std::uint8_t> b{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // PNG numbers are big-endian, so the highest byte goes out first: a width of 5 becomes 0, 0, 0,
  // 5.
  for (auto v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods 0. The data
  // ends here, with no checksum and no pixel data, so a reader learns the size but can't decode a
  // picture.
  b.insert(b.end(), {8, 2, 0, 0, 0});
  return b;
}

// The length 12 has to be given: the literal starts with zero bytes, and a string built from the
// bare pointer would end at the first of them. The text after the signature box is no real
// codestream, so tests using it can only expect the bytes back unchanged, not decoded pixels.
const std::string kJpxData = std::string("\x00\x00\x00\x0cjP  \r\n\x87\n", 12) + "-codestream";

struct Fixture {
  // Object numbers in doc, all of generation 0. The return in fixture() fills the members by
  // position, so their order matters there.
  std::uint32_t jpx = 0, png = 0, form = 0, plain = 0;
  quarn_cos::document::Document doc;
};

Fixture fixture() {
  quarn_testkit::PdfBuilder b;
  auto jpx = b.add_stream("/Type /XObject /Subtype /Image /Width 4 /Height 3 /Filter /JPXDecode", kJpxData);
  // Unfiltered samples: 4 x 3 pixels of 3 bytes each make the 36 bytes of data.
  auto png = b.add_stream("/Type /XObject /Subtype /Image /Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
                          std::string(36, '\x7f'));
  auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
  // It has the subtype and size of an image but is a bare dictionary, so there is no data a
  // picture could come from.
  auto plain = b.add("<< /Subtype /Image /Width 4 /Height 3 >>");
  b.add_page("");
  return Fixture{jpx, png, form, plain, quarn_cos::document::Document::open_as(shared(b.build()), 1 << 30).value()};
}

TEST(CopyImage, JpegTwoThousandImageIsItsOwnStreamData) {
  auto f = fixture();
  auto file = picture_file(f.doc, {f.jpx, 0});
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->extension, "jp2");
  EXPECT_EQ(file->bytes, bytes_of(kJpxData));

  EXPECT_TRUE(is_picture(f.doc, {f.jpx, 0}, bytes_of(kJpxData)));
  auto other = bytes_of(kJpxData);
  // One flipped bit in the last byte keeps the length and everything before it, so only a
  // comparison that runs to the end tells the two files apart.
  other.back() ^= 1;
  EXPECT_FALSE(is_picture(f.doc, {f.jpx, 0}, other));
  EXPECT_FALSE(is_picture(f.doc, {f.jpx, 0}, {}));
}

TEST(CopyImage, ObjectsThatHoldNoPictureAreNotThePicture) {
  auto f = fixture();
  auto jpx = bytes_of(kJpxData);
  struct Case {
    const char* what;
    quarn_cos::object::ObjRef ref;
  };
  // Each reference fails for a different reason, yet all must give the same error. The last one
  // uses the number of a real image, so a lookup that ignored the generation would wrongly find
  // it.
  const std::array cases{
      Case{"a form, not an image", {f.form, 0}},
      Case{"an image dictionary without a stream", {f.plain, 0}},
      Case{"a number that names no object", {9999, 0}},
      Case{"the image under another generation", {f.jpx, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(is_picture(f.doc, c.ref, jpx)) << c.what;
    auto file = picture_file(f.doc, c.ref);
    ASSERT_FALSE(file) << c.what;
    EXPECT_EQ(file.error(), "the image has no object") << c.what;
  }
}

TEST(CopyImage, RasterImagesAreTheirExtractedPictureFile) {
  auto f = fixture();
  // The stored samples are raw RGB, so unlike the JPEG 2000 image this one has to be encoded as a
  // PNG file first. Extracting it and comparing the result with the same object must agree.
  auto file = picture_file(f.doc, {f.png, 0});
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->extension, "png");
  EXPECT_TRUE(is_picture(f.doc, {f.png, 0}, file->bytes));
  // Another picture of the same size, one of another size and a file that
  // is no picture are not this image.
  auto changed = file->bytes;
  // The length stays the same, so a match can't be decided by file size.
  changed[changed.size() / 2] ^= 1;
  EXPECT_FALSE(is_picture(f.doc, {f.png, 0}, changed));
  EXPECT_FALSE(is_picture(f.doc, {f.png, 0}, png_header(5, 3)));
  EXPECT_FALSE(is_picture(f.doc, {f.png, 0}, bytes_of("not a picture")));
}

TEST(CopyImage, DocumentWithoutAddedPicturesHasNoneToReuse) {
  auto f = fixture();
  // The document does hold an image with exactly these bytes, but it came with the opened file.
  // Only pictures added since then count for reuse.
  EXPECT_EQ(added_picture(f.doc, bytes_of(kJpxData)), std::nullopt);
}

TEST(MergeDataFiles, OneRowPerFileOrTheFirstUnreadableFileNamed) {
  auto form = [](const std::string& value) {
    quarn_testkit::PdfBuilder b;
    // The page's annotation list has to name the field before the field is written, so its number
    // is reserved first. The one object serves as both the widget on the page and the form field.
    auto field = b.reserve();
    b.add_page("", 612, 792, "/Annots [" + std::to_string(field) + " 0 R]");
    b.set(field, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 700 200 720] /V (" + value + ") >>");
    b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] >>");
    return shared(b.build())->copy();
  };
  auto ann = form("Ann");
  auto bob = form("Bob");
  auto damaged = bytes_of("%PDF-1.7\ngarbage");
  const std::vector<quarn_engine::doc_state::DataFile> good{{"a.pdf", ann}, {"b.pdf", bob}};
  auto merged = quarn_engine::doc_state::merge_data_files(good);
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_NE(merged->find("name"), std::string::npos);
  // The rows keep the order in which the files were given.
  EXPECT_LT(merged->find("Ann"), merged->find("Bob"));

  // Two files are damaged so that the test shows which one is reported: the first in the list,
  // even though a readable file comes before it.
  const std::vector<quarn_engine::doc_state::DataFile> files{
      {"first.pdf", ann}, {"broken.pdf", damaged}, {"also-broken.pdf", damaged}};
  auto failed = quarn_engine::doc_state::merge_data_files(files);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("broken.pdf: ")) << failed.error();
}

// A real PNG file of w × h pixels, made by the extractor from an image
// object of that size.
std::vector<std::uint8_t> png_file(std::uint32_t w, std::uint32_t h) {
  quarn_testkit::PdfBuilder b;
  // One grey byte a pixel, so the data is w * h bytes long. The width is widened to size_t first,
  // so that the product isn't computed in 32 bits.
  auto img = b.add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                              std::to_string(h) + " /BitsPerComponent 8 /ColorSpace /DeviceGray",
                          std::string(std::size_t{w} * h, '\x40'));
  b.add_page("");
  auto doc = quarn_cos::document::Document::open_as(shared(b.build()), 1 << 30).value();
  return picture_file(doc, {img, 0}).value().bytes;
}

TEST(MarkSource, PicturesAndPdfPagesBecomeObjectsOfTheDocument) {
  using quarn_engine::pictures::MarkFile;
  auto f = fixture();
  auto pdf = engine_test::simple_pdf(2);
  // A few bytes of junk before the header still make a PDF file.
  std::vector<std::uint8_t> prefixed(100, ' ');
  prefixed.insert(prefixed.end(), pdf->begin(), pdf->end());

  // The page number counts from zero, so 1 is the second of the two pages.
  auto page = quarn_engine::pictures::mark_source(f.doc, MarkFile{"in.pdf", shared(prefixed), 1});
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_FALSE(page->is_image);
  EXPECT_EQ(page->width, 612);
  EXPECT_EQ(page->height, 792);
  // A PDF page is turned into a form XObject, which can be drawn like an image.
  EXPECT_EQ(f.doc.get(page->object)->as_stream()->dict.name("Subtype"), "Form");

  auto picture = quarn_engine::pictures::mark_source(f.doc, MarkFile{"in.png", shared(png_file(6, 4)), 0});
  ASSERT_TRUE(picture) << picture.error().message();
  EXPECT_TRUE(picture->is_image);
  EXPECT_EQ(f.doc.get(picture->object)->as_stream()->dict.integer("Width"), 6);
  // Only the proportion is checked, 6 / 4 = 1.5, not the unit of the placed size.
  EXPECT_DOUBLE_EQ(picture->width / picture->height, 1.5);

  auto poster = quarn_engine::pictures::model_poster(f.doc, {0, 0, 100, 100}, MarkFile{"in.png", shared(png_file(6, 4)), 0});
  ASSERT_TRUE(poster);
  // The picture fills the width of 100, so its height is 100 / 1.5 = 66.67. Centred on 50, it
  // reaches 33.33 to each side, from 16.67 to 83.33.
  EXPECT_EQ(poster->fitted, (quarn_engine::pictures::Rect{0, 50 - 100.0 / 3, 100, 50 + 100.0 / 3}));
}

TEST(MarkSource, FilesThatCantBePlacedAreRefusedWithTheirReason) {
  using quarn_engine::error::EditError;
  using quarn_engine::pictures::MarkFile;
  auto f = fixture();
  // Taken before any attempt, to show at the end that refused files leave no objects behind.
  const auto before = f.doc.modified_objects();
  auto pdf = engine_test::simple_pdf();
  // 1100 spaces push the header beyond the first 1024 bytes, where the 100 spaces of the previous
  // test did not.
  std::vector<std::uint8_t> late(1100, ' ');
  late.insert(late.end(), pdf->begin(), pdf->end());
  // The header after five bytes of junk is still found, so this counts as a PDF file and fails
  // later, in parsing.
  auto broken = bytes_of("junk\n%PDF-1.7\nnothing else");
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t page;
    EditError::Kind kind;
    std::string starts;
  };
  // The kind tells how far a file got: Organize for a readable PDF without that page, CouldntUse
  // for a recognised PDF that can't be parsed, and Create for bytes that yield no picture. The
  // page index 1 is reported as page 2, since messages count from one.
  const std::vector<Case> cases{
      {"a page past the end", {pdf->begin(), pdf->end()}, 1, EditError::Kind::Organize, "page 2 does not exist"},
      {"a PDF file that can't be parsed", broken, 0, EditError::Kind::CouldntUse, "couldn't use in.file: "},
      {"a header past the first 1024 bytes is no PDF", late, 0, EditError::Kind::Create, "in.file: "},
      {"a truncated picture", png_header(4, 3), 0, EditError::Kind::Create, "in.file: "},
  };
  for (const auto& c : cases) {
    MarkFile file{"in.file", shared(c.bytes), c.page};
    auto source = quarn_engine::pictures::mark_source(f.doc, file);
    ASSERT_FALSE(source) << c.what;
    EXPECT_EQ(source.error().kind(), c.kind) << c.what;
    EXPECT_TRUE(source.error().message().starts_with(c.starts)) << c.what << ": " << source.error().message();
    auto poster = quarn_engine::pictures::model_poster(f.doc, {0, 0, 100, 100}, file);
    ASSERT_FALSE(poster) << c.what;
    // Both entry points must refuse a file with the same error, kind and text alike.
    EXPECT_EQ(poster.error(), source.error()) << c.what;
  }
  EXPECT_EQ(f.doc.modified_objects(), before) << "nothing was added to the document";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
