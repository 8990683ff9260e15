// Rewriting the page tree flat and rebuilding a lost one from the page
// objects in the file.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::document::xref::XrefEntry;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_organize::OrganizeError;
using quarn_testkit::compact_text;
using quarn_testkit::from_objects;
using quarn_testkit::PdfBuilder;

std::string text_of(const Document& doc, std::uint32_t num) { return compact_text(*doc.get(ObjRef{num, 0})); }

std::vector<std::uint32_t> page_numbers(const Document& doc) {
  auto pages = quarn_organize::walk(doc);
  EXPECT_TRUE(pages.has_value()) << pages.error().message();
  std::vector<std::uint32_t> out;
  if (pages)
    for (const auto& [ref, attrs] : *pages) out.push_back(ref.num);
  return out;
}

TEST(Rebuild, InheritedAttributesMoveOntoThePagesBeforeTheRootLosesThem) {
  auto doc = from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /MediaBox [0 0 612 792] /Rotate 90 /Parent 9 0 R /Foo 1 /Count 7 >>",
      "<< /Type /Pages /Kids [5 0 R 4 0 R] /Parent 2 0 R /Resources 7 0 R /Count 2 >>",
      "<< /Type /Page /Parent 3 0 R /CropBox [1 1 2 2] >>",
      "<< /Type /Page /Parent 3 0 R /Rotate 0 >>",
      "null",
      "<< /Font << >> >>",
  });
  const std::string node_before = text_of(doc, 3);
  auto pages = quarn_organize::walk(doc);
  ASSERT_TRUE(pages.has_value());
  ASSERT_TRUE(quarn_organize::rebuild(doc, *pages).has_value());

  EXPECT_EQ(text_of(doc, 5), "<</Type/Page/Parent 2 0 R/Rotate 0/Resources 7 0 R/MediaBox[0 0 612 792]>>");
  EXPECT_EQ(text_of(doc, 4),
            "<</Type/Page/Parent 2 0 R/CropBox[1 1 2 2]/Resources 7 0 R/MediaBox[0 0 612 792]/Rotate 90>>");
  EXPECT_EQ(text_of(doc, 2), "<</Type/Pages/Kids[5 0 R 4 0 R]/Foo 1/Count 2>>");
  EXPECT_EQ(text_of(doc, 3), node_before);

  // What each page shows is unchanged.
  auto after = quarn_organize::walk(doc);
  ASSERT_TRUE(after.has_value());
  ASSERT_EQ(after->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*after)[i].first, (*pages)[i].first);
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
      const Object* was = (*pages)[i].second.get(key);
      auto page = doc.get((*after)[i].first);
      const Object* now = page->dict_or_stream_dict()->get(key);
      ASSERT_EQ(was == nullptr, now == nullptr) << key;
      if (was) {
        EXPECT_EQ(*was, *now) << key;
      }
    }
  }
}

TEST(Rebuild, ListOrderCountAndAttributesGivenByTheCaller) {
  PdfBuilder pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page >>");
  pdf.add_stream("/Type /Page", "");
  pdf.set_root(1);
  auto doc = quarn_testkit::open_document(pdf);

  Dict attributes;
  attributes.set("Rotate", Object(180));
  attributes.set("Foo", Object(1));  // only the four inherited keys are copied
  ASSERT_TRUE(quarn_organize::rebuild(doc, {{ObjRef{4, 0}, attributes}, {ObjRef{3, 0}, Dict{}}}).has_value());
  EXPECT_EQ(text_of(doc, 2), "<</Type/Pages/Kids[4 0 R 3 0 R]/Count 2>>");
  EXPECT_EQ(text_of(doc, 3), "<</Type/Page/Parent 2 0 R>>");
  auto stream = doc.get(ObjRef{4, 0});
  ASSERT_TRUE(stream->is_stream());
  EXPECT_EQ(compact_text(Object(stream->as_stream()->dict)), "<</Type/Page/Length 0/Rotate 180/Parent 2 0 R>>");
  EXPECT_EQ(page_numbers(doc), (std::vector<std::uint32_t>{4, 3}));

  ASSERT_TRUE(quarn_organize::rebuild(doc, {}).has_value());
  EXPECT_EQ(text_of(doc, 2), "<</Type/Pages/Kids[]/Count 0>>");
}

TEST(Rebuild, RefusalsNameTheObject) {
  struct Case {
    const char* what;
    std::vector<std::string> objects;
    std::vector<std::uint32_t> pages;
    quarn_organize::OrganizeErrorKind kind;
    const char* message;
  };
  const std::vector<Case> cases{
      {"page is not a dictionary",
       {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>", "[1 2]"},
       {3},
       quarn_organize::OrganizeErrorKind::Cos,
       "object 3 0 R is not a dictionary"},
      {"page is missing",
       {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>"},
       {8},
       quarn_organize::OrganizeErrorKind::Cos,
       "object 8 0 R is not a dictionary"},
      {"root is missing",
       {"<< /Pages 9 0 R >>", "<< /Type /Page >>"},
       {2},
       quarn_organize::OrganizeErrorKind::Cos,
       "object 9 0 R is not a dictionary"},
      {"direct root",
       {"<< /Pages << /Type /Pages /Kids [] >> >>", "<< /Type /Page >>"},
       {2},
       quarn_organize::OrganizeErrorKind::NoPageTree,
       "the document has no page tree"},
  };
  for (const auto& c : cases) {
    auto doc = from_objects(c.objects);
    std::vector<std::pair<ObjRef, Dict>> pages;
    for (auto n : c.pages) pages.emplace_back(ObjRef{n, 0}, Dict{});
    auto result = quarn_organize::rebuild(doc, pages);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().kind(), c.kind) << c.what;
    EXPECT_EQ(result.error().message(), c.message) << c.what;
  }
}

TEST(Rebuild, RootThatIsItsOwnPageGetsANewRootInsteadOfLosingThePage) {
  auto doc = from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /MediaBox [0 0 10 10] /Contents 3 0 R >>",
                           "<< >>"});
  auto pages = quarn_organize::walk(doc);
  ASSERT_TRUE(pages.has_value());
  ASSERT_EQ(pages->size(), 1u);
  ASSERT_TRUE(quarn_organize::rebuild(doc, *pages).has_value());

  auto root = quarn_organize::pages_root(doc);
  ASSERT_TRUE(root.has_value());
  EXPECT_NE(root->num, 2u);
  EXPECT_EQ(compact_text(*doc.get(*root)), "<</Type/Pages/Kids[2 0 R]/Count 1>>");
  EXPECT_EQ(text_of(doc, 2), "<</MediaBox[0 0 10 10]/Contents 3 0 R/Parent " + quarn_testkit::r(*root) + ">>");
  EXPECT_EQ(page_numbers(doc), (std::vector<std::uint32_t>{2}));
}

// Pages found by scanning come in file order: a page stream written before
// the object stream, the two pages inside it by index, a page added by a
// later update, then a page made in memory. A /Pages node and an untyped
// dictionary are not pages.
TEST(RecoverPageTree, PagesFoundByScanningInFileOrder) {
  PdfBuilder pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.add("<< /Type /Page /Parent 5 0 R /MediaBox [0 0 5 5] >>");
  pdf.add("<< /Type /Page >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] >>");
  pdf.add("<< /MediaBox [0 0 1 1] >>");
  pdf.add_stream("/Type /Page", "");
  pdf.set_root(1);
  quarn_testkit::BuildOptions options;
  options.object_streams = true;
  quarn_testkit::Update update;
  update.objects[10] = "<< /Type /Page >>";  // 8 and 9 are the object and xref streams
  update.xref = quarn_testkit::XrefKind::Stream;
  auto doc = quarn_testkit::open_document(quarn_testkit::append_update(pdf.build(options), update));
  Dict memory_page;
  memory_page.set("Type", Object::name("Page"));
  const ObjRef made = doc.add(Object(memory_page));

  // The fixture lies as described.
  auto e3 = doc.xref_entry(3), e4 = doc.xref_entry(4), e7 = doc.xref_entry(7), e10 = doc.xref_entry(10);
  ASSERT_TRUE(e3 && e4 && e7 && e10);
  ASSERT_EQ(e3->kind, XrefEntry::Kind::Compressed);
  ASSERT_EQ(e4->kind, XrefEntry::Kind::Compressed);
  ASSERT_EQ(e3->stream, e4->stream);
  ASSERT_LT(e3->index, e4->index);
  ASSERT_EQ(e7->kind, XrefEntry::Kind::InUse);
  ASSERT_EQ(e10->kind, XrefEntry::Kind::InUse);
  ASSERT_EQ(page_numbers(doc), std::vector<std::uint32_t>{});

  auto found = quarn_organize::recover_page_tree(doc);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_EQ(*found, 5u);
  EXPECT_EQ(page_numbers(doc), (std::vector<std::uint32_t>{7, 3, 4, 10, made.num}));

  auto root = quarn_organize::pages_root(doc);
  ASSERT_TRUE(root.has_value());
  EXPECT_NE(root->num, 2u);
  EXPECT_EQ(compact_text(*doc.get(*root)),
            "<</Type/Pages/Kids[7 0 R 3 0 R 4 0 R 10 0 R " + quarn_testkit::r(made) + "]/Count 5>>");
  // Found pages keep only their own keys; /Parent now names the new root.
  EXPECT_EQ(text_of(doc, 3), "<</Type/Page/Parent " + quarn_testkit::r(*root) + "/MediaBox[0 0 5 5]>>");
  EXPECT_EQ(text_of(doc, 2), "<</Type/Pages/Kids[]/Count 0>>");
}

TEST(RecoverPageTree, LeavesTheDocumentAloneOrRefuses) {
  // The tree lists pages: 0 and nothing changed.
  PdfBuilder listed;
  listed.add_page("");
  auto doc = quarn_testkit::open_document(listed);
  auto found = quarn_organize::recover_page_tree(doc);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, 0u);
  EXPECT_TRUE(doc.modified_objects().empty());

  // No /Type /Page object anywhere: 0 and nothing changed.
  doc = from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>",
                      "<< /Type /Pages /Kids [4 0 R] >>", "<< /MediaBox [0 0 1 1] >>"});
  found = quarn_organize::recover_page_tree(doc);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, 0u);
  EXPECT_TRUE(doc.modified_objects().empty());

  // A tree that cannot be walked at all is replaced just the same.
  doc = from_objects({"<< /Type /Catalog /Pages << /Kids [2 0 R] >> >>", "<< /Type /Page >>"});
  found = quarn_organize::recover_page_tree(doc);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_EQ(*found, 1u);
  EXPECT_EQ(page_numbers(doc), std::vector<std::uint32_t>{2});

  // Without /Root in the trailer nothing is found, even with pages present.
  doc = from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>", "<< /Type /Page >>"});
  doc.trailer.remove("Root");
  found = quarn_organize::recover_page_tree(doc);
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error().kind(), quarn_organize::OrganizeErrorKind::NoPageTree);
  EXPECT_EQ(found.error().message(), "the document has no page tree");
  EXPECT_TRUE(doc.modified_objects().empty());

  // A catalog that is not a dictionary is refused by name.
  doc = from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Page >>"});
  doc.set(1, 0, Object(quarn_cos::object::Array{Object(1)}));
  found = quarn_organize::recover_page_tree(doc);
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error().message(), "object 1 0 R is not a dictionary");
}

}  // namespace

TEST(PageCount, CountsWhatThePageWalkFinds) {
  // The count taken from the opening's list of pages is the number of pages
  // the walk gives, for sound and damaged trees, with and without values
  // the pages inherit, as opened and after an edit.
  const std::vector<std::vector<std::string>> trees = {
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
       "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>"},
      {"<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 9 /Resources << /Font << >> >> /MediaBox [0 0 10 10] /Rotate 90 >>",
       "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R /Rotate 0 >>"},
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
       "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 4 0 R >>"},
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R 5 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R >>", "7", "<< /Type /Pages /Count 3 >>"},
  };
  for (std::size_t i = 0; i < trees.size(); ++i) {
    SCOPED_TRACE(i);
    for (bool edited : {false, true}) {
      Document doc = from_objects(trees[i]);
      if (edited) doc.add(Object(Dict{}));
      auto count = quarn_organize::page_count(doc);
      ASSERT_TRUE(count.has_value());
      EXPECT_EQ(*count, quarn_model::pages(doc).size());
    }
  }
  // A tree that leads to no page, in a file that still holds page objects:
  // readers show the pages found among the objects, but the tree every edit
  // walks lists none, so the count is an error and not those pages.
  const std::vector<std::vector<std::string>> lost = {
      {"<< /Type /Catalog /Pages 4 0 R >>", "<< /Type /Page >>", "<< /Type /Page >>", "null"},
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 2 >>", "<< /Type /Page >>",
       "<< /Type /Page >>"},
  };
  for (std::size_t i = 0; i < lost.size(); ++i) {
    SCOPED_TRACE(i);
    Document doc = from_objects(lost[i]);
    ASSERT_EQ(quarn_model::pages(doc).size(), 2u);
    ASSERT_TRUE(quarn_organize::walk(doc).value().empty());
    auto count = quarn_organize::page_count(doc);
    ASSERT_FALSE(count.has_value()) << *count;
    EXPECT_EQ(count.error().message(), "the document's page tree lists no pages: the file is damaged");
  }
  // A root that counts pages it does not list, with no page object to be
  // found: a damaged tree, not an empty document.
  const auto claimed = quarn_organize::page_count(
      from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 4 >>"}));
  ASSERT_FALSE(claimed.has_value()) << *claimed;
  EXPECT_EQ(claimed.error().message(), "the document's page tree lists no pages: the file is damaged");
  EXPECT_EQ(quarn_organize::page_count(
                from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"})),
            std::size_t{0});
}

}  // namespace QUARN_TEST_FILE
