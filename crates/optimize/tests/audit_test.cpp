/*
 * Builds small PDF files in memory, audits them and compares each category's bytes and percentage
 * with sizes computed here by serializing the objects. The expected result is a map from object
 * number to category; expected_bytes turns it into sums and expect_rows derives the overhead row
 * and the percentages from them. Other tests damage one object before opening the file, to check
 * which rows report it, or pack objects so that the claims exceed the file length. The last test
 * runs the audit over the corpus files and checks only totals that hold for any file.
 */
#include "quarn_optimize/audit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "quarn_cos/serialize.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_optimize::audit;
using quarn_cos::document::Document;
using quarn_testkit::PdfBuilder;
using Cat = SpaceCategory;
using quarn_testkit::open_document;

std::string ref(std::uint32_t num) {
  return std::to_string(num) + " 0 R";
}

// The rows of an audit that must succeed with everything measured.
std::vector<SpaceUse> audited(const Document& doc, std::uint64_t file_len) {
  auto rows = audit_space(doc, file_len);
  // The message is evaluated only when the check fails, so error() isn't called on a result that
  // holds rows.
  EXPECT_TRUE(rows.has_value()) << rows.error().message();
  // Expectations don't leave the function, so this return keeps the code below from reading a
  // missing value. The empty list then fails the size check in expect_rows.
  if (!rows) return {};
  for (const auto& row : *rows) EXPECT_TRUE(row.unmeasured.empty()) << panel_name(row.category);
  return std::move(*rows);
}

// The bytes each category should receive when exactly the listed objects
// are attributed as given.
std::array<std::uint64_t, kCategoryCount> expected_bytes(const Document& doc,
                                                         const std::map<std::uint32_t, Cat>& owners) {
  std::array<std::uint64_t, kCategoryCount> bytes{};
  for (const auto& [num, cat] : owners) {
    quarn_cos::Buffer out;
    // An object's size is its length when serialized alone plus a fixed framing amount, not the
    // room it takes in the file. Objects are looked up with generation 0.
    quarn_cos::writer::serialize(*doc.get(num, 0), out);
    bytes[static_cast<std::size_t>(cat)] += out.size() + kObjectFraming;
  }
  return bytes;
}

// add_page returns the page's number, not that of its content stream, so the tests read the latter
// back from the opened document. Each page must hold Contents as a reference.
std::vector<std::uint32_t> contents_of(const Document& doc) {
  std::vector<std::uint32_t> out;
  for (const auto& page : quarn_model::pages(doc)) out.push_back(page.dict.reference("Contents")->num);
  return out;
}

void expect_rows(const std::vector<SpaceUse>& rows, const std::array<std::uint64_t, kCategoryCount>& claimed,
                 std::uint64_t file_len) {
  // A failed assertion leaves only this helper; the calling test carries on.
  ASSERT_EQ(rows.size(), kCategoryCount);
  std::uint64_t sum = 0;
  // Stops before the last category, which is overhead: its value in claimed is ignored and derived
  // below.
  for (std::size_t i = 0; i + 1 < kCategoryCount; ++i) sum += claimed[i];
  // With 700 bytes claimed, a 1000-byte file gives a total of 1000 and an overhead of 300, while a
  // length of 10 gives a total of 700 and an overhead of 0. The floor of 1 keeps the division
  // defined when both are zero.
  std::uint64_t total = std::max<std::uint64_t>(std::max(file_len, sum), 1);
  double percent = 0;
  for (std::size_t i = 0; i < kCategoryCount; ++i) {
    EXPECT_EQ(rows[i].category, static_cast<Cat>(i));
    std::uint64_t want = i + 1 == kCategoryCount ? total - sum : claimed[i];
    EXPECT_EQ(rows[i].bytes, want) << panel_name(static_cast<Cat>(i));
    EXPECT_DOUBLE_EQ(rows[i].percent, static_cast<double>(want) * 100.0 / static_cast<double>(total));
    percent += rows[i].percent;
  }
  // Adding rounded shares can miss 100 by a tiny amount, hence the tolerance.
  EXPECT_NEAR(percent, 100.0, 1e-9);
}

// The two label sets differ: the panel text for Patterns carries a qualifier that the automation
// name lacks.
TEST(SpaceAudit, CategoryNames) {
  EXPECT_EQ(panel_name(Cat::Patterns), "Patterns (graphics objects)");
  EXPECT_EQ(automation_name(Cat::Patterns), "Patterns");
  EXPECT_EQ(panel_name(Cat::XObjectForms), "X Object Forms");
  EXPECT_EQ(automation_name(Cat::ExtGStates), "Extended Graphics States");
  EXPECT_EQ(panel_name(Cat::Overhead), "Document Overhead");
}

TEST(SpaceAudit, NothingClaimedIsAllOverhead) {
  auto doc = Document::new_empty();
  // A length of 0 exercises the floor on the total: overhead is then reported as 1 byte and 100
  // percent.
  for (std::uint64_t file_len : {0ull, 1234ull}) {
    auto rows = audited(doc, file_len);
    expect_rows(rows, {}, file_len);
    EXPECT_EQ(rows.back().bytes, file_len == 0 ? 1u : file_len);
    EXPECT_DOUBLE_EQ(rows.back().percent, 100.0);
  }
}

// Several objects here can be reached along more than one route, and the owners map below fixes
// which category wins.
TEST(SpaceAudit, EachObjectGoesToTheFirstWalkThatReachesIt) {
  PdfBuilder b;
  // Both the image and the separate color space array refer to this profile; it is expected under
  // Images.
  auto icc = b.add_stream("/N 3", "icc");
  // Reached from the page resources and from inside the form, yet its size must be counted once.
  auto image = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased " +
          ref(icc) + "]",
      "abc");
  auto form = b.add_stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /I " + ref(image) + " >> >>",
      "/I Do");
  auto cs = b.add("[/ICCBased " + ref(icc) + "]");
  auto gs = b.add("<< /Type /ExtGState /CA 1 >>");
  auto shading = b.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] >>");
  auto pattern =
      b.add_stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1", "");
  // Only the comment's appearance stream uses this font, but it belongs to Fonts rather than to
  // Comments.
  auto ap_font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  auto ap = b.add_stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /C " + ref(ap_font) + " >> >>",
      "");
  auto comment = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /AP << /N " + ref(ap) + " >> >>");
  auto link = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>");
  // The widget sits in the page's Annots and in the form's Fields; it is expected under Forms,
  // unlike the two other annotations.
  auto widget = b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [0 0 1 1] >>");
  auto form_dict = b.add("<< /Fields [" + ref(widget) + "] >>");
  auto thumb = b.add_stream("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "t");
  auto item = b.add("<< /Title (x) >>");
  auto outlines = b.add("<< /Type /Outlines /First " + ref(item) + " >>");
  auto name_dests = b.add("<< /Names [(d) [0 /Fit]] >>");
  auto old_dests = b.add("<< /d [0 /Fit] >>");
  auto file = b.add_stream("/Type /EmbeddedFile", "payload");
  // The file specification is written inline, so its bytes are part of this name tree object; the
  // payload stream is an object of its own.
  auto files = b.add("<< /Names [(f) << /EF << /F " + ref(file) + " >> >>] >>");
  auto info = b.add("<< /Title (t) >>");
  auto annots = b.add("[" + ref(comment) + " " + ref(link) + " " + ref(widget) + "]");
  b.add_resources_entry("/XObject << /Fm " + ref(form) + " /Im " + ref(image) + " >> /ColorSpace << /C " +
                        ref(cs) + " >> /ExtGState << /G " + ref(gs) + " >> /Shading << /S " + ref(shading) +
                        " >> /Pattern << /Pt " + ref(pattern) + " >>");
  auto font = b.add_font("F1");
  b.add_page("/Im Do", 612, 792, "/Annots " + ref(annots) + " /Thumb " + ref(thumb));
  b.add_page("/Fm Do");
  b.add_catalog_entry("/AcroForm " + ref(form_dict) + " /Outlines " + ref(outlines) + " /Dests " +
                      ref(old_dests) + " /Names << /Dests " + ref(name_dests) + " /EmbeddedFiles " +
                      ref(files) + " >>");
  auto bytes = b.build({.trailer_extra = "/Info " + ref(info)});
  auto doc = open_document(bytes);

  auto contents = contents_of(doc);
  // Must stop the test here, since both elements are indexed in the map below.
  ASSERT_EQ(contents.size(), 2u);
  std::map<std::uint32_t, Cat> owners{
      {image, Cat::Images},
      {icc, Cat::Images},
      {form, Cat::XObjectForms},
      {cs, Cat::ColorSpaces},
      {gs, Cat::ExtGStates},
      {shading, Cat::Shadings},
      {pattern, Cat::Patterns},
      {ap_font, Cat::Fonts},
      {font, Cat::Fonts},
      {ap, Cat::Comments},
      {comment, Cat::Comments},
      {link, Cat::Comments},
      {widget, Cat::Forms},
      {form_dict, Cat::Forms},
      {thumb, Cat::Thumbnails},
      {item, Cat::Bookmarks},
      {outlines, Cat::Bookmarks},
      {name_dests, Cat::NamedDestinations},
      {file, Cat::EmbeddedFiles},
      {files, Cat::EmbeddedFiles},
      {contents[0], Cat::ContentStreams},
      {contents[1], Cat::ContentStreams},
  };
  // Left to overhead: info, the Annots array object, the catalog's own
  // Dests (the Names tree's wins), pages and the catalog.
  (void)annots;
  auto rows = audited(doc, bytes.size());
  expect_rows(rows, expected_bytes(doc, owners), bytes.size());

  // Measured in their written form, objects can add up to more than the
  // file holds (object streams are compressed): overhead is then 0.
  rows = audited(doc, 10);
  expect_rows(rows, expected_bytes(doc, owners), 10);
  EXPECT_EQ(rows.back().bytes, 0u);
}

TEST(SpaceAudit, StructureTreeDoesNotTakeAnnotations) {
  PdfBuilder b;
  auto comment = b.add("<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>");
  // The OBJR entry gives the structure tree a path to the annotation, which must still be counted
  // under Comments.
  auto elem = b.add("<< /S /Annot /K << /Type /OBJR /Obj " + ref(comment) + " >> >>");
  auto tree = b.add("<< /Type /StructTreeRoot /K " + ref(elem) + " >>");
  b.add_page("", 612, 792, "/Annots [" + ref(comment) + "]");
  b.add_catalog_entry("/StructTreeRoot " + ref(tree));
  auto doc = open_document(b.build());
  auto want = expected_bytes(doc, {{comment, Cat::Comments},
                                   {elem, Cat::StructureInfo},
                                   {tree, Cat::StructureInfo},
                                   {contents_of(doc).at(0), Cat::ContentStreams}});
  // With a file length of 0 the claimed bytes are the whole total.
  auto rows = audited(doc, 0);
  expect_rows(rows, want, 0);
  EXPECT_EQ(rows.back().bytes, 0u);
}

TEST(SpaceAudit, DeeplyNestedFormsAreClaimedWhole) {
  for (int levels : {3, 70}) {
    PdfBuilder b;
    auto font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    std::string inner = "/Font << /T " + ref(font) + " >>";
    std::uint32_t last = 0;
    // Each round wraps the previous form in a new one, so the font lies in the innermost form, and
    // the page resources name only the outermost. The two depths lie on either side of the limit
    // of 64.
    for (int i = 0; i < levels; ++i) {
      last = b.add_stream("/Subtype /Form /BBox [0 0 1 1] /Resources << " + inner + " >>", "");
      inner = "/XObject << /X " + ref(last) + " >>";
    }
    b.add_resources_entry(inner);
    b.add_page("/X Do");
    auto doc = open_document(b.build());
    // audited also demands that no row has an unmeasured entry, so stopping at the depth limit
    // must not be reported as a read failure.
    auto rows = audited(doc, 0);
    quarn_cos::Buffer out;
    quarn_cos::writer::serialize(*doc.get(font, 0), out);
    auto font_bytes = out.size() + kObjectFraming;
    // Past 64 levels the font goes with the form that holds it.
    EXPECT_EQ(rows[static_cast<std::size_t>(Cat::Fonts)].bytes, levels == 3 ? font_bytes : 0u) << levels;
  }
}

TEST(SpaceAudit, MissingReferencesAndCyclesAddNothing) {
  PdfBuilder b;
  // The number is reserved first because the object's own text has to refer to it.
  auto loop = b.reserve();
  b.set(loop, "<< /Self " + ref(loop) + " /Gone 999 0 R >>");
  // Objects 998 and 999 don't exist in this small file. Such dangling references must add no
  // bytes, and audited checks that they leave no row marked as unmeasured.
  b.add_page("", 612, 792, "/Thumb 998 0 R /PieceInfo " + ref(loop));
  b.add_catalog_entry("/Outlines " + ref(loop));
  auto doc = open_document(b.build());
  auto rows = audited(doc, 100000);
  // The looping object is reachable from the page's PieceInfo and from Outlines; it is counted
  // once, as bookmarks.
  auto want = expected_bytes(doc, {{loop, Cat::Bookmarks}, {contents_of(doc).at(0), Cat::ContentStreams}});
  expect_rows(rows, want, 100000);
  EXPECT_EQ(rows[static_cast<std::size_t>(Cat::Thumbnails)].bytes, 0u);
}

// The file with the header of object `num` damaged ("obj" no longer
// follows its number), so the object layer lists it but can't read it.
Document damaged(quarn_testkit::Bytes bytes, std::uint32_t num) {
  std::string text = quarn_testkit::to_string(bytes);
  // The leading newline makes the whole number match: a search for object 4 must not stop at "14 0
  // obj".
  auto at = text.find("\n" + std::to_string(num) + " 0 obj");
  EXPECT_NE(at, std::string::npos) << num;
  // Replaces a single character, "4 0 obj" becoming "4 0 xbj", so the file length and the offsets
  // of all other objects stay as they were.
  if (at != std::string::npos) text[text.find("obj", at)] = 'x';
  return open_document(quarn_testkit::to_bytes(text));
}

// What can't be read is named on every row it may leave short, and its
// bytes stay in the file's overhead: never a row that reads as complete.
TEST(SpaceAudit, WhatCantBeReadIsNamedOnTheRowsItLeavesShort) {
  // An unreadable resource dictionary might have named any of these kinds, so each of the rows has
  // to mention it.
  const std::vector<Cat> resources{Cat::Images,   Cat::XObjectForms, Cat::Fonts,     Cat::ColorSpaces,
                                   Cat::Shadings, Cat::Patterns,     Cat::ExtGStates};
  // Takes the list by value, so the shared resources list isn't changed by the cases that extend
  // it.
  auto with = [](std::vector<Cat> a, std::initializer_list<Cat> more) {
    a.insert(a.end(), more);
    return a;
  };
  struct Case {
    const char* name;
    // Builds the file; returns the number of the object to damage.
    std::function<std::uint32_t(PdfBuilder&)> build;
    // Exactly these rows must carry the sentence; each remaining row must have none.
    std::vector<Cat> rows;
    // The sentence's opening, before the object number.
    std::string opening = "object ";
  } cases[] = {
      {"a font",
       [](PdfBuilder& b) {
         auto font = b.add_font("F1");
         b.add_page("BT /F1 12 Tf (x) Tj ET");
         return font;
       },
       {Cat::Fonts}},
      {"a page's resources",
       [](PdfBuilder& b) {
         auto res = b.add("<< /Font << >> >>");
         b.add_page("", 612, 792, "/Resources " + ref(res));
         return res;
       },
       resources},
      {"an object the page draws",
       [](PdfBuilder& b) {
         // The audit can't see the subtype of a damaged XObject, so it may have been an image or a
         // form and both rows are affected.
         auto x = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8", "a");
         b.add_resources_entry("/XObject << /X " + ref(x) + " >>");
         b.add_page("/X Do");
         return x;
       },
       {Cat::Images, Cat::XObjectForms}},
      {"a page's annotation list",
       [](PdfBuilder& b) {
         // A lost list may have held comments as well as widgets, hence both rows.
         auto annots = b.add("[]");
         b.add_page("", 612, 792, "/Annots " + ref(annots));
         return annots;
       },
       {Cat::Comments, Cat::Forms}},
      {"an annotation",
       [](PdfBuilder& b) {
         // Here the resource rows are affected too, since an annotation's appearance can bring
         // fonts, images and the like.
         auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>");
         b.add_page("", 612, 792, "/Annots [" + ref(note) + "]");
         return note;
       },
       with(resources, {Cat::Comments, Cat::Forms})},
      {"the bookmarks",
       [](PdfBuilder& b) {
         auto outlines = b.add("<< /Type /Outlines >>");
         b.add_catalog_entry("/Outlines " + ref(outlines));
         b.add_page("");
         return outlines;
       },
       {Cat::Bookmarks}},
      {"a page",
       [](PdfBuilder& b) {
         b.add_page("");
         // The second page is the one damaged; the first stays readable. The report opens with
         // "page tree object" in this case.
         return b.add_page("");
       },
       with(resources, {Cat::ContentStreams, Cat::Thumbnails, Cat::Comments, Cat::Forms}),
       "page tree object "},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    auto lost = c.build(b);
    auto bytes = b.build();
    auto doc = damaged(bytes, lost);
    auto audit = audit_space(doc, bytes.size());
    ASSERT_TRUE(audit) << c.name << ": " << audit.error().message();
    // For object 4 with the default opening this reads "object 4 0 could not be read: object 4 is
    // missing".
    const std::string sentence = c.opening + std::to_string(lost) + " 0 could not be read: object " +
                                 std::to_string(lost) + " is missing";
    std::uint64_t sum = 0;
    for (const auto& row : *audit) {
      bool named = std::find(c.rows.begin(), c.rows.end(), row.category) != c.rows.end();
      // Compares whole lists, so a sentence repeated on the same row fails as well.
      EXPECT_EQ(row.unmeasured, named ? std::vector<std::string>{sentence} : std::vector<std::string>{})
          << c.name << ": " << panel_name(row.category);
      sum += row.bytes;
    }
    // The claims in these files stay below the file length, so the sum equals it only if the lost
    // object's bytes were left in overhead.
    EXPECT_EQ(sum, bytes.size()) << c.name;
  }
}

// Without its catalog nothing can be attributed: the audit fails with the
// object layer's reason rather than calling the whole file overhead.
TEST(SpaceAudit, UnreadableCatalogIsAFailure) {
  PdfBuilder b;
  // Added before anything else, so it becomes object 1, the number the message at the end expects.
  auto lost = b.add("<< /Type /Catalog >>");
  b.add_page("");
  auto doc = damaged(b.build(), lost);
  // Root is redirected in memory after opening, so the file is opened with the builder's own
  // catalog and only the audit meets the damaged one.
  doc.trailer.set("Root", quarn_cos::object::Object(quarn_cos::object::ObjRef{lost, 0}));
  auto audit = audit_space(doc, 1000);
  ASSERT_FALSE(audit);
  EXPECT_EQ(audit.error().kind(), quarn_optimize::OptimizeError::Kind::Cos);
  // Has to hold before the next line dereferences the underlying error.
  ASSERT_TRUE(audit.error().cos_error());
  EXPECT_EQ(audit.error().cos_error()->kind(), quarn_cos::CosError::Kind::Missing);
  EXPECT_EQ(audit.error().message(), "object 1 is missing");
}

}  // namespace


namespace {

// Objects packed in a compressed object stream are measured as written out
// alone, so the categories may claim more than the file holds: the total is
// then their sum and nothing is overhead.
TEST(SpaceAudit, PackedObjectsCanClaimMoreThanTheFile) {
  PdfBuilder b;
  std::string annots;
  // A run of one letter compresses to almost nothing, while each annotation still serializes to
  // over 2000 bytes.
  const std::string padding(2000, 'a');
  for (int i = 0; i < 20; ++i)
    annots += ref(b.add("<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /Contents (" + padding + ") >>")) + " ";
  b.add_page("", 612, 792, "/Annots [" + annots + "]");
  auto plain = open_document(b.build());
  // The document is first built and opened in plain form, then written again with object streams,
  // and that second file is audited.
  quarn_cos::writer::WriteOptions options;
  options.object_streams = true;
  auto packed = quarn_cos::writer::write_full(plain, options);
  ASSERT_TRUE(packed.has_value());
  auto doc = open_document(*packed);
  auto rows = audited(doc, packed->size());
  ASSERT_EQ(rows.size(), kCategoryCount);
  std::uint64_t claimed = 0;
  double percent = 0;
  for (std::size_t i = 0; i < kCategoryCount; ++i) {
    // Overhead is left out of the claimed sum, but the percentages take in every row.
    if (i + 1 < kCategoryCount) claimed += rows[i].bytes;
    percent += rows[i].percent;
  }
  EXPECT_GT(claimed, packed->size());
  // The padding alone makes 20 * 2000 = 40000 bytes, and the dictionaries around it push the row
  // above that.
  EXPECT_GT(rows[static_cast<std::size_t>(Cat::Comments)].bytes, 40000u);
  EXPECT_EQ(rows.back().bytes, 0u);
  EXPECT_NEAR(percent, 100.0, 1e-9);

  // Every share is of the claimed sum here, and of the file again once the
  // file is the larger.
  std::array<std::uint64_t, kCategoryCount> by_category{};
  // The expectation comes from the audit's own rows, so the two checks below test how totals and
  // shares relate, not the sizes themselves.
  for (std::size_t i = 0; i + 1 < kCategoryCount; ++i) by_category[i] = rows[i].bytes;
  expect_rows(rows, by_category, packed->size());
  // At twice the claimed sum, overhead equals that sum and takes 50 percent, and the other shares
  // halve.
  expect_rows(audited(doc, 2 * claimed), by_category, 2 * claimed);
}

TEST(SpaceAudit, RealFilesAddUpToTheirLength) {
  for (const auto& file : quarn_testkit::corpus_files()) {
    if (file.encrypted) continue;
    auto bytes = quarn_testkit::read_file(file.path);
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
    // Corpus files that can't be opened are passed over; this test is about those that can.
    if (!doc) continue;
    // Damaged files may leave parts unmeasured; the rows still add up.
    auto audit = audit_space(*doc, bytes.size());
    ASSERT_TRUE(audit) << file.name << ": " << audit.error().message();
    const auto& rows = *audit;
    ASSERT_EQ(rows.size(), kCategoryCount) << file.name;
    std::uint64_t sum = 0;
    double percent = 0;
    for (const auto& row : rows) {
      sum += row.bytes;
      percent += row.percent;
    }
    // Not an equality, because claims measured in serialized form can exceed the file's length.
    EXPECT_GE(sum, bytes.size()) << file.name;
    EXPECT_NEAR(percent, 100.0, 1e-6) << file.name;
    // Files without pages have no content streams to demand.
    if (file.pages > 0) {
      EXPECT_GT(rows[static_cast<std::size_t>(Cat::ContentStreams)].bytes, 0u) << file.name;
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
