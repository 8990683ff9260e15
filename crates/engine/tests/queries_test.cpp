#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_organize/organize.hpp"

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

SharedBytes titled(const std::string& title, bool show_title) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  if (show_title) b.add_catalog_entry("/ViewerPreferences << /DisplayDocTitle true >>");
  auto info = b.add("<< /Title (" + title + ") >>");
  return shared(b.build({.trailer_extra = "/Info " + std::to_string(info) + " 0 R"}));
}

TEST(Queries, TabNameUsesAnAcceptableTitleOnlyWhenAskedTo) {
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"  Annual Report ", true, "Annual Report"},
      {"  Untitled  ", true, "file.pdf"},
      {"about:blank", true, "file.pdf"},
      {"about: the plan", true, "about: the plan"},
      {"data:xyz", true, "file.pdf"},
      {"Annual Report", false, "file.pdf"},
  };
  for (const auto& [title, show, expected] : cases) {
    Session s;
    auto id = s.open("file.pdf", std::nullopt, titled(title, show)).value();
    EXPECT_EQ(s.get(id)->display_name(), expected) << title;
  }
}

TEST(Queries, TextBlocksAreReadAgainOnlyAfterAChange) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf(2)).value();
  const auto& editor = *s.get(id)->editor;
  auto first = editor.text_blocks(0).value();
  EXPECT_EQ(editor.text_blocks(0).value(), first) << "the cached list itself";
  auto other = editor.text_blocks(1).value();
  EXPECT_NE(editor.text_blocks(0).value(), first) << "one page is cached at a time";
  auto again = editor.text_blocks(0).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "x")));
  EXPECT_NE(s.get(id)->editor->text_blocks(0).value(), again) << "an edit changes the read state";
}

// A page with a signed signature field.
SharedBytes signed_pdf() {
  quarn_testkit::PdfBuilder b;
  auto field = b.reserve();
  auto sig = b.add("<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <00> >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(field) + " 0 R]");
  b.set(field, "<< /FT /Sig /T (sig) /V " + std::to_string(sig) + " 0 R /Subtype /Widget /Rect [0 0 1 1] >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] /SigFlags 3 >>");
  return shared(b.build());
}

TEST(Queries, SignedDocumentsAreNeverRewritten) {
  Session s;
  auto id = s.open("signed.pdf", std::nullopt, signed_pdf()).value();
  ASSERT_TRUE(s.get(id)->is_signed);
  EXPECT_EQ(s.save_full_bytes(id).error().kind(), error::EditError::Kind::Signed);
  // An appended change keeps the signed bytes intact.
  ASSERT_TRUE(s.apply(id, set_info("Title", "Signed copy")));
  auto saved = s.save_bytes(id).value();
  auto opened = s.get(id)->editor->saved_bytes;
  EXPECT_EQ(text_of(saved).substr(0, opened->size()), text_of(opened));
  EXPECT_TRUE(s.get(id)->is_signed);
  EXPECT_FALSE(doc_state::cos_has_signatures(
      quarn_cos::document::Document::open_as(simple_pdf(), open::kDecodeLimit).value()));
}

}  // namespace

namespace {

TEST(Queries, OptimisedCopyIsRefusedWithItsReasonAndLeavesTheDocumentAlone) {
  Session s;
  auto plain = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  ASSERT_TRUE(s.apply(plain, set_info("Title", "edited")));
  auto signed_id = s.open("signed.pdf", std::nullopt, signed_pdf()).value();
  auto read_only = s.open("b.pdf", std::nullopt, simple_pdf()).value();
  s.get_mut(read_only)->editor.reset();
  s.get_mut(read_only)->read_only_reason = "the cross-reference data is damaged";

  const std::tuple<doc_state::DocId, error::EditError::Kind, const char*> cases[] = {
      {plain, error::EditError::Kind::Optimize, "optimisation is not available in this build"},
      {signed_id, error::EditError::Kind::Signed,
       "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)"},
      {read_only, error::EditError::Kind::ReadOnly,
       "this document can't be edited: the cross-reference data is damaged"},
      {doc_state::DocId{9999}, error::EditError::Kind::NoSuchDocument, "no such document"},
  };
  for (const auto& [id, kind, message] : cases) {
    auto optimised = s.optimized_bytes(id, {}, "standard");
    ASSERT_FALSE(optimised) << message;
    EXPECT_EQ(optimised.error().kind(), kind);
    EXPECT_EQ(optimised.error().message(), message);
  }
  const auto* doc = s.get(plain);
  EXPECT_TRUE(doc->modified);
  EXPECT_EQ(doc->editor->undo.size(), 1u);
  EXPECT_EQ(quarn_organize::info(doc->editor->doc, "Title"), "edited");
}

}  // namespace

namespace {

TEST(Queries, PageImagesThatCantBeListedAreNeverPickedOrClaimedAbsent) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  auto read_only = s.open("b.pdf", std::nullopt, simple_pdf()).value();
  s.get_mut(read_only)->editor.reset();
  const auto* doc = s.get(id);
  EXPECT_TRUE(doc->page_images(0).empty());
  EXPECT_EQ(doc->page_image_at(0, 100, 100), std::nullopt);
  for (auto file : {doc->page_image_file(0, 2), doc->page_image_copy_file(0, 2)}) {
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "finding the images on a page is not available in this build");
  }
  const auto* ro = s.get(read_only);
  EXPECT_TRUE(ro->page_images(0).empty());
  EXPECT_EQ(ro->page_image_at(0, 100, 100), std::nullopt);
  EXPECT_EQ(ro->page_image_file(0, 0).error(), "the document can't be read");
  EXPECT_EQ(ro->page_image_copy_file(0, 0).error(), "the document can't be read");
}

TEST(Queries, PageImageAreaHoldsItsEdgesWhicheverWayItIsGiven) {
  quarn_edit::images::PageImage image;
  const std::tuple<std::array<double, 4>, double, double, bool> cases[] = {
      {{10, 20, 110, 220}, 10, 20, true},   {{10, 20, 110, 220}, 110, 220, true},
      {{110, 220, 10, 20}, 60, 120, true},  {{10, 20, 110, 220}, 9.99, 100, false},
      {{10, 20, 110, 220}, 50, 220.01, false},
  };
  for (const auto& [area, x, y, inside] : cases) {
    image.area = area;
    EXPECT_EQ(image.contains(x, y), inside) << x << "," << y;
  }
}

}  // namespace
