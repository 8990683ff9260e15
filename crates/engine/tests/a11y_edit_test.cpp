// The accessibility edits as the session carries them out, and the preview
// of automatic tags.
#include <gtest/gtest.h>

#include <string>

#include "helpers.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/session.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine;
using engine_test::shared;

// Text objects of the given sizes, far enough apart to be blocks of their own.
engine_test::SharedBytes sized_text(std::initializer_list<std::pair<int, std::string>> lines) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  std::string content;
  int y = 760;
  for (const auto& [size, text] : lines) {
    content += "BT /F1 " + std::to_string(size) + " Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET ";
    y -= 90;
  }
  b.add_page(content);
  return shared(b.build());
}

TEST(AutotagPreview, HeadingsAreShortLinesWellAboveTheBody) {
  // The body size is the lower middle of the blocks' sizes: 10 for 10, 10,
  // 13 or 14, and 20; a heading is set above 1.35 times it (13.5 points).
  const std::pair<int, std::vector<std::string>> cases[] = {
      {14, {"H1", "P", "P", "H1"}},
      {13, {"H1", "P", "P", "P"}},
  };
  for (const auto& [last, expected] : cases) {
    session::Session s;
    auto id = s.open("a.pdf", std::nullopt,
                     sized_text({{20, "Title"}, {10, "Body one"}, {10, "Body two"}, {last, "Section"}}))
                  .value();
    auto preview = s.get(id)->autotag_preview(0);
    ASSERT_TRUE(preview) << preview.error();
    std::vector<std::string> types;
    for (const auto& c : preview->candidates) types.push_back(c.type);
    EXPECT_EQ(types, expected) << last;
    EXPECT_EQ(preview->candidates[0].reason, "short, single-line text larger than the page body");
    EXPECT_EQ(preview->candidates[1].reason, "visible text block; semantic role needs review");
    EXPECT_FALSE(preview->existing_structure);
    auto outside = s.get(id)->autotag_preview(1);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), "page 2 is outside the document");
  }
}

TEST(AccessibilityEdits, EachIsOneLabelledUndoStep) {
  session::Session s;
  auto id = s.open("a.pdf", std::nullopt, sized_text({{12, "One"}, {12, "Two"}})).value();
  auto before = s.get(id)->current_bytes();
  ASSERT_TRUE(s.apply(id, edit::AutoTagText{}));
  EXPECT_EQ(s.get(id)->undo_label(), "Automatically tag text");
  auto tags = s.get(id)->tags();
  ASSERT_TRUE(tags);
  ASSERT_EQ(tags->size(), 3u);

  edit::SetTagProperty retype;
  retype.element = tags->at(1).reference;
  retype.property = 0;
  retype.value = "H1";
  ASSERT_TRUE(s.apply(id, retype));
  EXPECT_EQ(s.get(id)->undo_label(), "Change tag properties");
  EXPECT_EQ(s.get(id)->tags()->at(1).tag_type, "H1");

  edit::MoveTag move;
  move.element = tags->at(2).reference;
  move.reference = tags->at(1).reference;
  move.placement = 0;
  ASSERT_TRUE(s.apply(id, move));
  EXPECT_EQ(s.get(id)->undo_label(), "Move object");
  EXPECT_EQ(s.get(id)->tags()->at(1).reference, tags->at(2).reference);

  edit::MarkArtifact artifact;
  artifact.element = tags->at(2).reference;
  ASSERT_TRUE(s.apply(id, artifact));
  EXPECT_EQ(s.get(id)->undo_label(), "Mark content as artifact");
  EXPECT_EQ(s.get(id)->tags()->size(), 2u);

  // A refusal carries the library's sentence and adds no step.
  auto steps = s.get(id)->undo_steps();
  auto again = s.apply(id, edit::AutoTagText{});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(),
            "the document already has a structure tree; review its existing tags instead");
  EXPECT_EQ(s.get(id)->undo_steps(), steps);

  auto saved = s.save_bytes(id);
  ASSERT_TRUE(saved);
  if (engine_test::installed("qpdf")) {
    engine_test::ScratchFolder scratch("quarn-a11y-edit-");
    auto path = scratch.write("tagged.pdf", *saved);
    EXPECT_EQ(quarn_testkit::command_run("qpdf --check '" + path.string() + "'").status, 0);
  }

  for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(*s.get(id)->current_bytes(), *before);
}

// Two text pages with what the summary shows besides: information, page
// labels, a bookmark and a layer, the layer written first so that a full
// save gives it another number.
engine_test::SharedBytes text_with_outline_and_layer() {
  quarn_testkit::PdfBuilder b;
  auto layer = b.add("<< /Type /OCG /Name (Notes) >>");
  auto info = b.add("<< /Title (Report) /Author (Ann) >>");
  b.add_font("F1");
  auto first = b.add_page("BT /F1 12 Tf 72 700 Td (One) Tj ET");
  b.add_page("BT /F1 12 Tf 72 700 Td (Two) Tj ET BT /F1 9 Tf 72 600 Td (Three) Tj ET");
  b.add_catalog_entry(engine_test::bookmark_and_layer_entries(b, layer, first) +
                      " /PageLabels << /Nums [0 << /S /r >>] >>");
  quarn_testkit::BuildOptions options;
  options.trailer_extra = "/Info " + std::to_string(info) + " 0 R";
  return shared(b.build(options));
}

// Tagging reads the summary anew from the written file; stepping back past
// a full save, which renumbered the objects, reads it whole too, and every
// state reads as the inspector reads its bytes.
TEST(AccessibilityEdits, TaggingKeepsTheSummaryAFreshReadingGives) {
  session::Session s;
  auto id = s.open("a.pdf", std::nullopt, text_with_outline_and_layer()).value();
  const auto opened = s.get(id)->info().clone();
  ASSERT_EQ(opened.layers.size(), 1u);
  EXPECT_FALSE(opened.tagged);

  ASSERT_TRUE(s.apply(id, edit::AutoTagText{}));
  EXPECT_TRUE(s.get(id)->info().tagged);
  EXPECT_EQ(s.get(id)->info().layers.at(0).id, opened.layers.at(0).id);
  engine_test::expect_summary_read_anew(s, id, "tagged");

  auto full = s.save_full_bytes(id);
  ASSERT_TRUE(full);
  ASSERT_TRUE(s.check_save(id, *full));
  ASSERT_TRUE(s.mark_saved(id, *full, std::nullopt));
  EXPECT_FALSE(s.get(id)->is_signed());
  EXPECT_NE(s.get(id)->info().layers.at(0).id, opened.layers.at(0).id) << "the full save renumbers the layer";
  engine_test::expect_summary_read_anew(s, id, "saved in full");

  ASSERT_TRUE(s.apply(id, engine_test::set_info("Title", "Later")));
  ASSERT_TRUE(s.undo(id));
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(s.get(id)->undo_steps(), 0u);
  EXPECT_FALSE(s.get(id)->info().tagged);
  EXPECT_EQ(s.get(id)->info().layers.at(0).id, opened.layers.at(0).id);
  engine_test::expect_summary_read_anew(s, id, "undone past the save");

  ASSERT_TRUE(s.redo(id));
  EXPECT_TRUE(s.get(id)->info().tagged);
  engine_test::expect_summary_read_anew(s, id, "redone");
  ASSERT_TRUE(s.redo(id));
  EXPECT_EQ(s.get(id)->info().title, "Later");
  engine_test::expect_summary_read_anew(s, id, "redone onto the saved file");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
