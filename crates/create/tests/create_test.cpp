#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quarn_cos/holding.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_create/pages.hpp"
#include "create_fixtures.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_create/images.hpp"
#include "quarn_create/text.hpp"
#include "quarn_model/page_tree.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using namespace quarn_cos::object;
using quarn_cos::held::dict_of;
using quarn_cos::held::stream_of;
using quarn_create::CreateError;
using quarn_create::Pages;

std::string text_of(const Object& o) {
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(o, out);
  return std::string(out.begin(), out.end());
}

TEST(Blank, SizesAndCountsAtTheLimitsPassOthersFail) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double w, h;
    std::uint32_t count;
    bool ok;
  } cases[] = {{3, 3, 1, true},       {14400, 14400, 10000, true}, {2.99, 100, 1, false}, {100, 14400.01, 1, false},
               {100, 100, 0, false},  {100, 100, 10001, false},    {nan, 100, 1, false},  {100, inf, 1, false}};
  for (const auto& c : cases) {
    auto doc = quarn_create::blank(c.w, c.h, c.count);
    ASSERT_EQ(doc.has_value(), c.ok) << c.w << " x " << c.h << " x " << c.count;
    if (!c.ok) {
      EXPECT_EQ(doc.error().message(), "invalid page size or count");
    }
  }
}

TEST(Blank, PagesAreFlatEmptyAndInOrder) {
  auto doc = quarn_create::blank(612, 792, 3);
  ASSERT_TRUE(doc);
  auto pages = Pages::of(*doc);
  ASSERT_TRUE(pages);
  const auto root = dict_of(doc->get(pages->root));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->integer("Count"), 3);
  ASSERT_EQ(pages->kids.size(), 3u);
  EXPECT_EQ(*root->get("Kids"), Object(pages->kids));
  const auto page = dict_of(doc->get(*pages->kids[0].as_ref()));
  ASSERT_TRUE(page);
  EXPECT_EQ(text_of(Object(*page)), "<</Type /Page/Parent 1 0 R/MediaBox [0 0 612 792]/Resources <<>>>>");
  const Array& box = *page->get("MediaBox")->as_array();
  EXPECT_EQ(box[0].kind(), Object::Kind::Integer);
  EXPECT_EQ(box[2].kind(), Object::Kind::Real);
  EXPECT_FALSE(doc->trailer.contains("Info"));
}

TEST(Pages, AddWritesCompressedContentBeforeThePage) {
  Document doc = Document::new_empty();
  auto pages = Pages::of(doc);
  ASSERT_TRUE(pages);
  std::string content = "0 0 m 10 10 l S\n";
  pages->add(doc, 100, 200, Dict(), std::vector<std::uint8_t>(content.begin(), content.end()));
  ASSERT_TRUE(pages->finish(doc));
  ObjRef page_ref = *pages->kids[0].as_ref();
  const auto page = dict_of(doc.get(page_ref));
  auto contents = page->reference("Contents");
  ASSERT_TRUE(contents);
  EXPECT_LT(contents->num, page_ref.num);
  const auto stream = stream_of(doc.get(*contents));
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->dict.name("Filter"), "FlateDecode");
  auto decoded = stream->decoded();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), content);
}

TEST(Pages, BrokenTreesFail) {
  Document no_root = Document::new_empty();
  no_root.trailer.remove("Root");
  EXPECT_EQ(Pages::of(no_root).error().message(), "the new document has no page tree");

  Document direct = Document::new_empty();
  ObjRef catalog = *direct.trailer.reference("Root");
  Dict cat = *direct.get(catalog)->as_dict();
  cat.set("Pages", Object(Dict()));
  direct.set(catalog.num, catalog.generation, Object(cat));
  EXPECT_EQ(Pages::of(direct).error().message(), "the new document has no page tree");

  Document changed = Document::new_empty();
  auto pages = Pages::of(changed);
  ASSERT_TRUE(pages);
  changed.set(pages->root.num, pages->root.generation, Object(Array{}));
  auto finished = pages->finish(changed);
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().message(),
            quarn_cos::CosError::not_dictionary(pages->root).message());
}

TEST(SetTitle, WritesInfoWithProducerAndUnicodeTitle) {
  auto doc = quarn_create::blank(612, 792, 1);
  ASSERT_TRUE(doc);
  quarn_create::set_title(*doc, "Café");
  auto info_ref = doc->trailer.reference("Info");
  ASSERT_TRUE(info_ref);
  const auto info = dict_of(doc->get(*info_ref));
  ASSERT_TRUE(info);
  ASSERT_EQ(info->entries().size(), 2u);
  EXPECT_EQ(info->entries()[0].first, "Title");
  EXPECT_EQ(info->entries()[1].first, "Producer");
  const PdfString* title = info->get("Title")->as_string();
  ASSERT_TRUE(title);
  EXPECT_EQ(title->bytes.substr(0, 2), std::string("\xFE\xFF"));
  EXPECT_EQ(title->to_text(), "Café");
  EXPECT_EQ(info->get("Producer")->as_string()->bytes, "QUARN");
}

TEST(CreateErrorText, FileErrorsNameTheFile) {
  EXPECT_EQ(CreateError::file("scan.pcx", "a damaged PCX header").message(), "scan.pcx: a damaged PCX header");
  EXPECT_EQ(CreateError("no images").message(), "no images");
}

}  // namespace


namespace {

// Created documents are written in full and read back, as the engine does.
TEST(CreatedDocuments, WriteAndReopenWithTheirPages) {
  struct Case {
    const char* what;
    std::expected<Document, CreateError> doc;
    std::size_t pages;
  };
  std::vector<Case> cases;
  cases.push_back({"blank", quarn_create::blank(595.28, 841.89, 2), 2});
  cases.push_back({"text", quarn_create::from_text("t", "one\ftwo\fthree", 612, 792, 11), 3});
  cases.push_back({"images", quarn_create::from_images({{"a.png", create_fixtures::png(2, 1, 6, {0, 0, 0, 9, 1, 2, 3, 255})},
                                                        {"b.tif", create_fixtures::tiff({{1, 1, 1, 1, 8, {0}}})}}),
                   2});
  cases.push_back({"contents", quarn_create::from_contents({{Dict(), 100, 100, {'q', ' ', 'Q', '\n'}}}), 1});
  for (auto& c : cases) {
    ASSERT_TRUE(c.doc) << c.what;
    auto bytes = quarn_cos::writer::write_full(*c.doc, {});
    ASSERT_TRUE(bytes) << c.what;
    auto reopened = Document::open(std::make_shared<const quarn_cos::Contents>(std::move(*bytes)));
    ASSERT_TRUE(reopened) << c.what;
    EXPECT_EQ(quarn_model::pages(*reopened).size(), c.pages) << c.what;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
