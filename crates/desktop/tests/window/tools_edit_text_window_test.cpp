// Editing a paragraph of page text in place: the line editor's style and
// format tables, the layout's source looks and page fonts, opening and
// finishing, the typing memory, and the whole road in the real window on a
// one-paragraph document, checked on disk with pdftotext and qpdf.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/options/state.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/tools/page_layer/page_layer.hpp"
#include "quarn_desktop/tools/edit_text_ui/paragraph_drag.hpp"
#include "quarn_desktop/tools/edit_text_ui/layout.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_desktop/tools/edit_text_ui/overlay.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/os_clipboard.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "window_support.hpp"
#include "../../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace et = quarn_desktop::tools::edit_text_ui;
namespace types = quarn_edit::added::types;
namespace blocks = quarn_edit::text::blocks;

namespace {

// One upright US Letter page, and the document of it alone.
quarn_render::inspect::model::PageInfo letter_page() {
  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 612, 792};
  page.size = {612, 792};
  return page;
}
quarn_desktop::canvas::xform::DocInfo letter_document() {
  quarn_desktop::canvas::xform::DocInfo info;
  info.pages = {letter_page()};
  return info;
}

et::LineEditor editor_of(std::string text) {
  et::LineEditor e;
  e.text = e.applied_text = std::move(text);
  e.look = e.applied_look = et::layout::source_look("Helvetica", 12, {0, 0, 0}, false, false);
  return e;
}

quarn_edit::text::TextLine line(std::string font, double size, std::string resource = "F1") {
  quarn_edit::text::TextLine l;
  l.font = std::move(font);
  l.size = size;
  l.font_resource = std::move(resource);
  return l;
}

// A paragraph of two source lines, "aaa" and "bbb", in the given lines.
et::LineEditor two_lines(quarn_edit::text::TextLine first, quarn_edit::text::TextLine second) {
  et::LineEditor e = editor_of("aaa\nbbb");
  et::Paragraph p;
  p.block.editor_text = "aaa\nbbb";
  p.block.font = first.font;
  p.block.lines = {0, 1};
  p.block.rows = {{0}, {1}};
  p.block.spans = {{0, 3, 0}, {4, 7, 1}};
  p.lines = {std::move(first), std::move(second)};
  e.paragraph = std::move(p);
  return e;
}

std::string run(const std::string& command) { return quarn_testkit::command_output(command); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l != "\f") out.push_back(l);
  return out;
}

}  // namespace

// ---- The record ------------------------------------------------------------------

TEST(EditTextLineEditor, StyleHoldsOnlyWhatDiffersFromTheAppliedState) {
  {
    const et::LineEditor e = editor_of("Hello");
    EXPECT_TRUE(et::empty_style(et::style(e)));
  }
  {
    et::LineEditor e = editor_of("Hello");
    e.text = "Hello there";
    const blocks::BlockStyle s = et::style(e);
    EXPECT_TRUE(s.aligns.empty());
    blocks::BlockStyle expected;
    EXPECT_EQ(s, expected) << "text alone: the (empty) per-line list and nothing else";
  }
  {
    et::LineEditor e = editor_of("Hello");
    e.size_set = true;
    e.selection = std::pair<std::size_t, std::size_t>{1, 3};
    const blocks::BlockStyle s = et::style(e);
    ASSERT_EQ(s.ranges.size(), 1u);
    EXPECT_EQ(s.ranges[0].size, 12.0);
    EXPECT_FALSE(s.size);
  }
  {
    et::LineEditor e = editor_of("Hello");
    e.selection = std::pair<std::size_t, std::size_t>{0, 2};
    e.look.color = {1, 0, 0};
    e.extras.line_spacing = 1.5;
    const blocks::BlockStyle s = et::style(e);
    ASSERT_EQ(s.ranges.size(), 1u);
    EXPECT_EQ(s.ranges[0].range, (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(s.ranges[0].color, (std::array<double, 3>{1, 0, 0}));
    EXPECT_FALSE(s.color);
    EXPECT_EQ(s.line_spacing, 1.5) << "line spacing stays with the paragraph";
  }
  {
    et::LineEditor e = editor_of("a\nb");
    e.applied_look.aligns = {types::Align::Right, std::nullopt};
    e.look.aligns.clear();
    EXPECT_EQ(et::style(e).align, static_cast<std::uint8_t>(types::Align::Left));
  }
  {
    et::LineEditor e = editor_of("Hello");
    e.extras.line_spacing = 0;
    e.applied_extras.line_spacing = 2;
    EXPECT_FALSE(et::style(e).line_spacing) << "automatic spacing is never written";
  }
  {
    et::LineEditor e = editor_of("Hello");
    e.look.bold = true;
    e.text = "Hello!";
    et::applied(e);
    EXPECT_TRUE(et::empty_style(et::style(e)));
    EXPECT_TRUE(e.wants_focus);
  }
}

TEST(EditTextLineEditor, FinishingGivesOneEditOnlyForAChange) {
  et::LineEditor e = editor_of("Hello");
  e.look.size = 14;
  e.look.size = 12;
  EXPECT_FALSE(et::finished_edit(e)) << "a size set back is no change";
  e.text = "Hellox";
  e.text = "Hello";
  EXPECT_FALSE(et::finished_edit(e));
  e.text = "Hello world";
  e.page = 2;
  e.block = 5;
  const auto edit = et::finished_edit(e);
  ASSERT_TRUE(edit);
  const auto* r = std::get_if<quarn_engine::edit::RewriteParagraph>(&edit->value);
  ASSERT_TRUE(r);
  EXPECT_EQ(edit->label().text, "Edit text");
  EXPECT_EQ(r->text, "Hello world");
  EXPECT_EQ(r->page, 2u);
  EXPECT_EQ(r->block, 5u);
}

TEST(EditTextLineEditor, AReopenedEditorTakesOverTheAlignments) {
  et::LineEditor before = editor_of("one\ntwo");
  before.look.align = types::Align::Center;
  before.look.aligns = {std::nullopt, types::Align::Right};
  et::LineEditor opened = editor_of("one\ntwo");
  et::carry_alignments(opened, before);
  EXPECT_EQ(opened.look.align, types::Align::Center);
  EXPECT_EQ(opened.look.aligns, before.look.aligns);
  EXPECT_EQ(opened.applied_look.align, opened.look.align);
  EXPECT_EQ(opened.applied_look.aligns, opened.look.aligns);
  EXPECT_FALSE(et::finished_edit(opened)) << "taking them over is no change";
}

TEST(EditTextLineEditor, SelectionFormattingAndFontNames) {
  {
    et::LineEditor e = two_lines(line("ABCDEF+Garamond", 11.96, "F1"), line("Helvetica", 12.04, "F2"));
    const et::SelectionFormat f = et::selection_formatting(e, {});
    EXPECT_EQ(f.font_label, "Mixed");
    ASSERT_TRUE(f.size);
    EXPECT_DOUBLE_EQ(*f.size, 12.0);
    EXPECT_EQ(f.family, 255) << "Times and Helvetica";
  }
  {
    et::LineEditor e = two_lines(line("ABCDEF+Garamond", 11.96), line("ABCDEF+Garamond", 12.04));
    e.selection = std::pair<std::size_t, std::size_t>{0, 2};
    EXPECT_EQ(et::selection_formatting(e, {}).font_label, "Garamond");
    EXPECT_EQ(et::font_shown(e, {}), "Garamond");
    const std::vector<et::EditorFont> fonts{{"F1", "Garamond Pro"}};
    EXPECT_EQ(et::selection_formatting(e, fonts).font_label, "Garamond Pro") << "the editor font of the line's resource";
    e = two_lines(line("ABCDEF+TimesNewRoman", 10), line("ABCDEF+TimesNewRoman", 10));
    EXPECT_EQ(et::selection_formatting(e, {}).font_label, "Times") << "a standard-looking name shows its family";
  }
  struct Case {
    const char* name;
    const char* shown;
  };
  for (const Case& c : {Case{"ABCDEF+Garamond", "Garamond"}, Case{"ABCDE+Garamond", "ABCDE+Garamond"},
                        Case{"abcdef+Garamond", "abcdef+Garamond"}, Case{"ABCDEF+", ""}})
    EXPECT_EQ(et::strip_subset(c.name), c.shown) << c.name;
}

TEST(EditTextLayout, SourceLooksFromFontNames) {
  struct Case {
    const char* name;
    double size;
    types::Family family;
    bool bold, italic;
    double shown;
  };
  const Case cases[] = {
      {"Times-BoldItalic", 12, types::Family::Times, true, true, 12},
      {"LiberationSans-Regular", 11.96, types::Family::Helvetica, false, false, 12.0},
      {"CourierNew", 10.04, types::Family::Courier, false, false, 10.0},
      {"Arial", 9, types::Family::Helvetica, false, false, 9},
      {"DejaVuSansMono", 9, types::Family::Courier, false, false, 9},
      {"ABCDEF+Garamond-Semibold", 9, types::Family::Times, true, false, 9},
      {"PTSerif-Sans", 9, types::Family::Helvetica, false, false, 9},
  };
  for (const Case& c : cases) {
    const types::AddedText look = et::layout::source_look(c.name, c.size, {0.5, 0, 0}, false, false);
    EXPECT_EQ(look.family, c.family) << c.name;
    EXPECT_EQ(look.bold, c.bold) << c.name;
    EXPECT_EQ(look.italic, c.italic) << c.name;
    EXPECT_DOUBLE_EQ(look.size, c.shown) << c.name;
  }
}

TEST(EditTextOpening, GrabsAndPageBoxes) {
  const std::vector<et::ScreenBox> boxes{{0, 0, 100, 20}, {50, 10, 150, 30}, {300, 0, 312, 20}};
  EXPECT_EQ(et::grab_at(boxes, 60, 15, false)->first, 1u) << "the later box wins";
  EXPECT_EQ(et::grab_at(boxes, -5, 5, true), (std::pair{std::size_t{0}, et::GrabKind::LeftEdge}));
  EXPECT_FALSE(et::grab_at(boxes, -7, 5, true));
  EXPECT_EQ(et::grab_at(boxes, 302, 5, true), (std::pair{std::size_t{2}, et::GrabKind::LeftEdge}));
  EXPECT_EQ(et::grab_at(boxes, 306, 5, true), (std::pair{std::size_t{2}, et::GrabKind::Body}));
  EXPECT_FALSE(et::grab_at(boxes, 50, -4, true)) << "above the box, away from its edges";
  EXPECT_FALSE(et::grab_at(boxes, 200, -4, false));

  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 600, 800};
  page.size = {600, 800};
  const std::vector<quarn_render::inspect::model::PageInfo> pages{page};
  quarn_desktop::canvas::xform::PageXform xf;
  xf.screen = tk::Rect::from_min_size({100, 50}, {300, 400});
  xf.view_size = {600, 800};
  const auto box = et::user_box(xf, pages, 0, {100, 50, 250, 250});
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, (std::array<double, 4>{0, 400, 300, 800}));
  EXPECT_FALSE(et::user_box(xf, pages, 1, {100, 50, 250, 250})) << "a page the document does not have";

  // A page turned a quarter clockwise: its shown top-left is the box's
  // bottom-left corner.
  quarn_render::inspect::model::PageInfo turned = page;
  turned.rotation = 90;
  turned.size = {800, 600};
  const std::vector<quarn_render::inspect::model::PageInfo> turned_pages{turned};
  quarn_desktop::canvas::xform::PageXform txf;
  txf.screen = tk::Rect::from_min_size({0, 0}, {400, 300});
  txf.view_size = {800, 600};
  EXPECT_EQ(et::user_box(txf, turned_pages, 0, {0, 0, 200, 150}), (std::array<double, 4>{0, 0, 300, 400}));
}

// The body moves the paragraph as one object; a side rewraps it to the
// block's width changed by what the box's width changed (the box being the
// block grown for the pointer), never closer than 12 points to the other
// side; a release that leaves the box as it was changes nothing.
TEST(EditTextParagraphDrag, TheBodyMovesAndASideRewrapsToTheNewWidth) {
  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 600, 800};
  page.size = {600, 800};
  const std::vector<quarn_render::inspect::model::PageInfo> pages{page};
  quarn_desktop::canvas::xform::PageXform xf;  // two page points a screen point
  xf.screen = tk::Rect::from_min_size({100, 50}, {300, 400});
  xf.view_size = {600, 800};
  et::TextBlock block;
  block.editor_text = "one two\nthree";  // two rows, the first ended because it was full
  block.flow_text = "one two three";
  block.rect = {104, 644, 296, 696};  // 192 wide; its box below is grown by 2 screen points
  const et::ScreenBox box{150, 100, 250, 130};
  using Kind = et::GrabKind;
  namespace edit = quarn_engine::edit;
  struct Case {
    Kind part;
    tk::Vec2 start, to;  // the press, and the pointer at the release
    std::optional<double> width;  // a side: the new width, and the left side's move
    std::optional<double> moved;
    std::optional<std::pair<double, double>> offset;  // the body: the move in user space
  };
  const Case cases[] = {
      {Kind::RightEdge, {250, 115}, {270, 140}, 232, std::nullopt, std::nullopt},  // 20 screen points wider
      {Kind::LeftEdge, {150, 115}, {120, 115}, 252, -60, std::nullopt},            // the left side 30 to the left
      {Kind::LeftEdge, {150, 115}, {400, 115}, 16, 176, std::nullopt},  // past the right edge: stops 12 before it
      {Kind::RightEdge, {250, 115}, {0, 115}, 16, std::nullopt, std::nullopt},
      {Kind::Body, {200, 115}, {230, 95}, std::nullopt, std::nullopt, std::pair{60.0, 40.0}},  // right and up
      {Kind::Body, {200, 115}, {200, 135}, std::nullopt, std::nullopt, std::pair{0.0, -40.0}},
  };
  for (const Case& c : cases) {
    const et::ParagraphDrag drag{0, 3, c.part, box, c.start, 7};
    const auto made = et::paragraph_drag_edit(drag, c.to, block, xf, pages);
    ASSERT_TRUE(made) << c.to.x;
    if (c.offset) {
      const auto* move = std::get_if<edit::MoveObjects>(&made->value);
      ASSERT_TRUE(move);
      EXPECT_EQ(made->label().text, "Move object");
      EXPECT_EQ(move->page, 0u);
      ASSERT_EQ(move->objects.size(), 1u);
      EXPECT_EQ(move->objects[0].kind, quarn_edit::objects::ObjectKind::Text);
      EXPECT_EQ(move->objects[0].index, 3u);
      EXPECT_NEAR(move->offset.x, c.offset->first, 1e-3);
      EXPECT_NEAR(move->offset.y, c.offset->second, 1e-3);
      continue;
    }
    const auto* rewrite = std::get_if<edit::RewriteParagraph>(&made->value);
    ASSERT_TRUE(rewrite);
    EXPECT_EQ(made->label().text, "Edit text");
    EXPECT_EQ(rewrite->text, "one two three") << "the flowing text is rewrapped";
    EXPECT_EQ(rewrite->page, 0u);
    EXPECT_EQ(rewrite->block, 3u);
    ASSERT_TRUE(rewrite->style.width);
    EXPECT_NEAR(*rewrite->style.width, *c.width, 1e-3) << c.to.x;
    EXPECT_EQ(rewrite->style.offset.has_value(), c.moved.has_value()) << c.to.x;
    if (c.moved && rewrite->style.offset) {
      EXPECT_NEAR(rewrite->style.offset->first, *c.moved, 1e-3) << c.to.x;
      EXPECT_EQ(rewrite->style.offset->second, 0.0);
    }
  }
  {
    // On a page turned by 180 degrees the screen's right side is the
    // paragraph's left one: widening there also moves where it starts.
    auto turned = pages;
    turned[0].rotation = 180;
    const et::ParagraphDrag right{0, 3, Kind::RightEdge, box, {250, 115}, 7};
    const auto made = et::paragraph_drag_edit(right, {270, 115}, block, xf, turned);
    ASSERT_TRUE(made);
    const auto* rewrite = std::get_if<edit::RewriteParagraph>(&made->value);
    ASSERT_TRUE(rewrite && rewrite->style.width && rewrite->style.offset);
    EXPECT_NEAR(*rewrite->style.width, 232, 1e-3);
    EXPECT_NEAR(rewrite->style.offset->first, -40, 1e-3);
    EXPECT_EQ(rewrite->style.offset->second, 0.0);
  }
  for (const Kind part : {Kind::Body, Kind::LeftEdge, Kind::RightEdge}) {
    const et::ParagraphDrag still{0, 3, part, box, {200, 115}, 7};
    EXPECT_FALSE(et::paragraph_drag_edit(still, {200, 115}, block, xf, pages)) << "dropped where it started";
  }
  const et::ParagraphDrag side{0, 3, Kind::RightEdge, box, {250, 115}, 7};
  EXPECT_FALSE(et::paragraph_drag_edit(side, {250, 160}, block, xf, pages)) << "a side moves only sideways";
  const et::ParagraphDrag elsewhere{1, 3, Kind::RightEdge, box, {250, 115}, 7};
  EXPECT_FALSE(et::paragraph_drag_edit(elsewhere, {270, 115}, block, xf, pages)) << "a page the document does not have";
  EXPECT_EQ(et::dragged_box(side, {230, 140}), (et::ScreenBox{150, 100, 230, 130}));
  const et::ParagraphDrag body{0, 3, Kind::Body, box, {200, 115}, 7};
  EXPECT_EQ(et::dragged_box(body, {190, 125}), (et::ScreenBox{140, 110, 240, 140}));
  const et::ParagraphDrag left{0, 3, Kind::LeftEdge, box, {150, 115}, 7};
  EXPECT_EQ(et::dragged_box(left, {600, 115}), (et::ScreenBox{238, 100, 250, 130}));
}

// The side grips: 7 points across each edge, centred on the box, half its
// height tall but between 14 and 28 points.
TEST(EditTextParagraphDrag, SideGripsFollowTheParagraphsHeight) {
  struct Case {
    float height, grip;
  };
  for (const Case c : {Case{10, 14}, Case{40, 20}, Case{200, 28}}) {
    const et::ScreenBox box{100, 50, 300, 50 + c.height};
    const auto [left, right] = et::side_grips(box);
    EXPECT_FLOAT_EQ(left[3] - left[1], c.grip) << c.height;
    EXPECT_FLOAT_EQ(right[3] - right[1], c.grip) << c.height;
    EXPECT_FLOAT_EQ((left[1] + left[3]) / 2, 50 + c.height / 2) << c.height;
    EXPECT_EQ(left[0], 96.5f);
    EXPECT_EQ(left[2], 103.5f);
    EXPECT_EQ(right[0], 296.5f);
    EXPECT_EQ(right[2], 303.5f);
    EXPECT_EQ(right[1], left[1]);
  }
}

TEST(EditTextTyping, MemoryAndReselection) {
  et::TypingMemory memory;
  for (int i = 0; i <= 100; ++i) et::remember(memory, "t" + std::to_string(i), {});
  EXPECT_EQ(memory.size(), 100u);
  EXPECT_EQ(memory.front().text, "t1");
  et::remember(memory, "t50", {{types::Align::Center}});
  EXPECT_EQ(memory.back().text, "t50");
  EXPECT_EQ(memory.size(), 100u);

  tk::Context ctx;
  const tk::Id id = tk::Id::from("reselect-test");
  et::reselect(ctx, id, "h\xC3\xA9llo", 1, 3);
  ASSERT_TRUE(tk::TextEditState::load(ctx, id));
  EXPECT_EQ(tk::TextEditState::load(ctx, id)->cursor, (tk::CursorRange{3, 1}));
  et::reselect(ctx, id, "h\xC3\xA9llo", 2, 4);  // inside the é
  et::reselect(ctx, id, "h\xC3\xA9llo", 3, 3);
  EXPECT_EQ(tk::TextEditState::load(ctx, id)->cursor, (tk::CursorRange{3, 1}));

  // Typing after the last line and undoing it brings the alignments back
  // exactly, not a second remapping.
  et::AlignList look{types::Align::Right}, applied{types::Align::Right};
  et::AlignList* lists[] = {&look, &applied};
  et::follow_typing(ctx, id, "abc", "abc\nd", lists);
  const et::AlignList typed = look;
  et::follow_typing(ctx, id, "abc\nd", "abc", lists);
  EXPECT_EQ(look, (et::AlignList{types::Align::Right}));
  et::follow_typing(ctx, id, "abc", "abc\nd", lists);
  EXPECT_EQ(look, typed);
}

TEST(EditTextTyping, TheFieldsHistoryBelongsToOneDocumentAndOneAppliedText) {
  tk::Context ctx;
  const tk::Id id = tk::Id::from("typing-doc-test");
  const quarn_engine::doc_state::DocId first{1}, second{2};
  auto can_undo = [&] { return tk::TextEditState::load(ctx, id)->history.can_undo(); };
  auto memory = [&] { return ctx.memory().get<et::TypingMemory>(id.with("aligns-by-text")); };

  std::optional<std::string> first_base, second_base;
  et::forget_typing_before(ctx, id, first, first_base, "abc");
  EXPECT_EQ(first_base, "abc");
  ASSERT_TRUE(tk::TextEditState::load(ctx, id));
  EXPECT_FALSE(can_undo());
  // Typing in the first document's editor: an undo step and a remembered text.
  tk::TextEditState typed = *tk::TextEditState::load(ctx, id);
  typed.history.record({"abc", tk::CursorRange::at(3)}, 4, tk::UndoHistory::Kind::Typing, 0.0);
  typed.cursor = tk::CursorRange::at(4);
  typed.store(ctx, id);
  et::AlignList look{types::Align::Center};
  et::AlignList* lists[] = {&look};
  et::follow_typing(ctx, id, "abc", "abcd", lists);
  ASSERT_TRUE(memory());
  EXPECT_EQ(memory()->size(), 2u);
  // Same document, same applied text: nothing changes.
  et::forget_typing_before(ctx, id, first, first_base, "abc");
  EXPECT_TRUE(can_undo());
  EXPECT_EQ(tk::TextEditState::load(ctx, id)->cursor, tk::CursorRange::at(4));

  // The second document's editor starts afresh ...
  et::forget_typing_before(ctx, id, second, second_base, "xyz");
  EXPECT_FALSE(can_undo());
  EXPECT_TRUE(memory() && memory()->empty());
  // ... and going back restores the first one's history and memory, not its cursor.
  et::forget_typing_before(ctx, id, first, first_base, "abc");
  EXPECT_TRUE(can_undo());
  EXPECT_EQ(tk::TextEditState::load(ctx, id)->cursor, tk::CursorRange{});
  ASSERT_TRUE(memory());
  EXPECT_EQ(memory()->size(), 2u);

  // Once an edit has changed the applied text, the typing can no longer be undone in the field.
  et::forget_typing_before(ctx, id, first, first_base, "abcd");
  EXPECT_EQ(first_base, "abcd");
  EXPECT_FALSE(can_undo());
  EXPECT_TRUE(memory() && memory()->empty());
  // Nor is it restored when the document comes back with another applied text.
  et::forget_typing_before(ctx, id, second, second_base, "xyz");
  typed = *tk::TextEditState::load(ctx, id);
  typed.history.record({"xyz", tk::CursorRange::at(3)}, 4, tk::UndoHistory::Kind::Typing, 0.0);
  typed.store(ctx, id);
  et::forget_typing_before(ctx, id, first, first_base, "abcd");
  et::forget_typing_before(ctx, id, second, second_base, "xy");
  EXPECT_FALSE(can_undo()) << "the second document's applied text changed while it was put aside";
}

TEST(EditTextLayout, PageFontsOnlyThroughTheFontEngine) {
  tk::Context ctx;
  const fs::path face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(face)) GTEST_SKIP() << "DejaVu Sans is not installed";
  const auto read = quarn_testkit::read_file(face);
  const std::vector<std::uint8_t> dejavu(read.begin(), read.end());
  auto bytes = [](std::vector<std::uint8_t> v) { return std::make_shared<const std::vector<std::uint8_t>>(std::move(v)); };
  std::vector<std::uint8_t> garbage(4096, 0x5A);
  garbage[0] = 0;
  garbage[1] = 1;  // a TrueType version number in front of nonsense
  const std::vector<et::layout::SourceFont> fonts{
      {"F1", "ABCDEF+DejaVuSans", bytes(dejavu)},
      {"F2", "Broken", bytes(garbage)},
      {"F3", "GHIJKL+DejaVuSans", bytes(dejavu)},
  };
  const auto map = et::layout::install_fonts(ctx, fonts);
  EXPECT_EQ(map, (std::map<std::string, std::string>{{"F1", "pdf-source-0"}, {"F3", "pdf-source-2"}}));
  const tk::FontDefinitions& defs = ctx.upcoming_font_definitions();
  EXPECT_FALSE(defs.font_data.contains("pdf-source-1")) << "the refused face never reaches the toolkit";
  const auto& chain = defs.families.at(tk::FontFamily::named("pdf-source-0"));
  ASSERT_GE(chain.size(), 2u);
  EXPECT_EQ(chain[0], "pdf-source-0");
  EXPECT_EQ(chain[1], "pdf-source-2") << "a second subset of the same face comes next";
  EXPECT_TRUE(et::layout::install_fonts(ctx, std::vector<et::layout::SourceFont>{{"F9", "x", bytes(garbage)}}).empty());
  EXPECT_TRUE(ctx.upcoming_font_definitions().font_data.contains("pdf-source-0")) << "nothing usable keeps the earlier ones";
}

// An editor open on a paragraph of two 12-point rows, "aaa" and "bbb", in
// `font`, filling user space 100..130 × 686..712.
std::optional<et::LineEditor> aaa_bbb_paragraph(const char* font) {
  auto source = [&](double bottom) {
    quarn_edit::text::TextLine l = line(font, 12);
    l.rect = {100, bottom, 130, bottom + 12};
    l.start.y = bottom + 3;
    return l;
  };
  std::optional<et::LineEditor> editor = two_lines(source(700), source(686));
  editor->paragraph->lines[0].text = "aaa";
  editor->paragraph->lines[1].text = "bbb";
  editor->paragraph->block.rect = {100, 686, 130, 712};
  editor->paragraph->block.size = 12;
  editor->user_rect = {100, 686, 130, 712};
  return editor;
}

// The page's fonts reach the toolkit in the frame after they are
// registered: in the frame before, the editor draws nothing and asks for
// the next frame, in which it lays the paragraph out in its own font. A
// drag of selected objects marks the open editor for a refresh.
TEST(EditTextOverlay, TheEditorWaitsUnseenForThePagesFonts) {
  const fs::path face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(face)) GTEST_SKIP() << "DejaVu Sans is not installed";
  const auto read = quarn_testkit::read_file(face);
  const std::vector<et::layout::SourceFont> fonts{
      {"F1", "ABCDEF+DejaVuSans", std::make_shared<const std::vector<std::uint8_t>>(read.begin(), read.end())}};
  weft_ui::testing::Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {612, 792});
  const quarn_render::inspect::model::PageInfo page = letter_page();
  const quarn_desktop::canvas::xform::DocInfo info = letter_document();
  const std::vector<std::pair<std::size_t, quarn_desktop::canvas::xform::PageXform>> drawn{
      {0, quarn_desktop::canvas::xform::PageXform::of(h.screen, page, 0)}};
  std::optional<et::LineEditor> editor = aaa_bbb_paragraph("ABCDEF+DejaVuSans");
  std::optional<et::LineEditor> committed;
  std::optional<quarn_engine::edit::Edit> pending;
  std::shared_ptr<void> kept;
  bool moving = false;
  const auto overlay = [&](tk::Ui&) {
    et::overlay::canvas_frame(h.ctx, editor, committed, pending, drawn, &info, h.screen, {1}, kept, false, nullptr,
                              1.0f, moving);
  };
  const auto vertices = [](const tk::FrameOutput& out) { return out.draw_data ? out.draw_data->TotalVtxCount : 0; };

  // The click that opens the editor registers the page's fonts.
  const tk::FrameOutput opened = h.frame([&](tk::Ui& ui) {
    editor->source_fonts = et::layout::install_fonts(h.ctx, fonts);
    overlay(ui);
  });
  ASSERT_EQ(editor->source_fonts, (std::map<std::string, std::string>{{"F1", "pdf-source-0"}}));
  EXPECT_EQ(vertices(opened), 0) << "nothing is drawn while the paragraph's font is not in";
  EXPECT_TRUE(opened.repaint) << "the next frame is asked for";
  ASSERT_TRUE(editor) << "the editor stays open";

  const tk::FrameOutput next = h.frame(overlay);
  EXPECT_GT(vertices(next), 0) << "the editor is drawn once its font is in";
  const tk::LayoutJob job =
      et::layout::editor_job(h.ctx, *editor, editor->text, 1.0f, std::numeric_limits<float>::infinity());
  ASSERT_FALSE(job.sections.empty());
  for (const auto& section : job.sections) {
    const auto glyph = h.ctx.fonts().resolve(section.format.font.family, U'a');
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->face, "pdf-source-0") << "laid out in the paragraph's own font";
  }

  EXPECT_FALSE(editor->refresh);
  moving = true;
  h.frame(overlay);
  EXPECT_TRUE(editor->refresh) << "selected objects dragged under the open editor";
}

// A paragraph partly out of the view has its editor moved in, so all of it
// lies inside the viewport; one wholly inside stays on its paragraph.
TEST(EditTextOverlay, TheEditorIsKeptInsideTheViewport) {
  namespace xform = quarn_desktop::canvas::xform;
  const quarn_render::inspect::model::PageInfo page = letter_page();
  const xform::DocInfo info = letter_document();
  // The page area below the toolbars, as in the window.
  const tk::Rect viewport = tk::Rect::from_min_max({40, 86}, {652, 700});
  struct Case {
    const char* what;
    tk::Vec2 page_at;  // the page's top-left corner on screen
    std::optional<tk::Vec2> stays_at;
  };
  // The paragraph (user 100..130 × 686..712) stands 80 pixels below the
  // page's top and 100 right of its left edge.
  const Case cases[] = {
      {"partly above the view", {40, -4}, std::nullopt},
      {"partly left of the view", {-70, 100}, std::nullopt},
      {"inside the view", {40, 100}, tk::Vec2{140, 180}},
  };
  for (const Case& c : cases) {
    weft_ui::testing::Harness h;
    h.screen = tk::Rect::from_min_size({0, 0}, {700, 760});
    const std::vector<std::pair<std::size_t, xform::PageXform>> drawn{
        {0, xform::PageXform::of(tk::Rect::from_min_size(c.page_at, {612, 792}), page, 0)}};
    std::optional<et::LineEditor> editor = aaa_bbb_paragraph("Helvetica");
    std::optional<et::LineEditor> committed;
    std::optional<quarn_engine::edit::Edit> pending;
    std::shared_ptr<void> kept;
    h.frames(3, [&](tk::Ui&) {
      et::overlay::canvas_frame(h.ctx, editor, committed, pending, drawn, &info, viewport, {1}, kept, false, nullptr,
                                1.0f, false);
    });
    ASSERT_TRUE(editor) << c.what;
    const tk::AreaState* area = h.ctx.area_state(tk::Id::from("edit-text-editor").with(1));
    ASSERT_TRUE(area && area->size) << c.what;
    const tk::Rect rect = tk::Rect::from_min_size(area->pos, *area->size);
    EXPECT_GT(rect.height(), 0.0f) << c.what;
    EXPECT_TRUE(viewport.contains(rect.min) && viewport.contains(rect.max)) << c.what << ": " << rect.min.x << ","
                                                                              << rect.min.y << " " << rect.max.x << ","
                                                                              << rect.max.y;
    if (c.stays_at) EXPECT_EQ(rect.min, *c.stays_at) << c.what;
  }
}

// The editor's width: a changed one-line text grows the editor from its
// paragraph's width up to 36 page units short of the page's right edge,
// never below 0.4 of the pixel size; a text with line breaks (no measured
// width) keeps the paragraph's width.
TEST(EditTextOverlay, TheWidthGrowsWithOneLineUpToThePageEdge) {
  namespace ov = et::overlay;
  struct Case {
    const char* what;
    float box, to_edge, scale, pixels;
    std::optional<float> measured;
    float want;
  };
  const Case cases[] = {
      {"several lines keep the paragraph's width", 120, 400, 2, 24, std::nullopt, 120},
      {"an empty paragraph is one pixel wide", 0, 400, 2, 24, std::nullopt, 1},
      {"typed text widens the editor", 120, 400, 2, 24, 200, 200},
      {"it stops 36 units short of the edge", 120, 400, 2, 24, 500, 400 - 72},
      {"at double zoom the margin doubles", 240, 800, 4, 48, 1000, 800 - 144},
      {"the cap is never below the paragraph's width", 120, 130, 2, 24, 500, 120},
      {"a short text is at least 0.4 of the pixel size", 120, 400, 2, 24, 3, 9.6f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(ov::editor_width(c.box, c.to_edge, c.scale, c.pixels, c.measured), c.want) << c.what;
}

// The editor's pixel size follows the zoom within 1..300 and is held to
// half the smallest of the paragraph's own lines at that zoom; a size the
// user chose is not a line of the paragraph and bounds nothing.
TEST(EditTextOverlay, ThePixelSizeFollowsTheZoomAndTheSmallestLine) {
  namespace ov = et::overlay;
  struct Case {
    const char* what;
    double size;
    float scale;
    std::optional<double> smallest;
    float want;
  };
  const Case cases[] = {
      {"no lines: size times scale", 12, 2, std::nullopt, 24},
      {"doubling the zoom doubles it", 12, 4, std::nullopt, 48},
      {"at most 300 pixels", 100, 4, std::nullopt, 300},
      {"below one pixel is one pixel", 0.2, 2, std::nullopt, 1},
      {"half the smallest line at the scale", 12, 2, 10.0, 10},
      {"a smaller size chosen is shown as chosen", 4, 2, 12.0, 8},
      {"a larger size chosen is held to the lines", 24, 2, 12.0, 12},
      {"the line bound is at least one pixel", 12, 2, 0.1, 1},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ov::field_pixel_size(c.size, c.scale, c.smallest), c.want) << c.what;
}

// A one-line paragraph's editor reaches 6 points short of the nearer right
// edge, never narrower than its paragraph; an edge that is not a number is
// passed over.
TEST(EditTextOverlay, AOneLineEditorReachesTheNearerRightEdge) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float box, min_x, area, canvas, want;
  };
  const Case cases[] = {
      {"the drawing area is nearer", 100, 50, 900, 1000, 844},
      {"the canvas is nearer", 100, 50, 1000, 900, 844},
      {"an area edge that is not a number", 100, 50, nan, 900, 844},
      {"a canvas edge that is not a number", 100, 50, 900, nan, 844},
      {"no edge at all keeps the box", 100, 50, nan, nan, 100},
      {"less room than the box keeps the box", 100, 50, 120, 1000, 100},
      {"a box width that is not a number takes the room", nan, 50, 900, 1000, 844},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(et::one_line_width(c.box, c.min_x, c.area, c.canvas), c.want) << c.what;
}

// The blue outline surrounds the paragraph and the laid-out text, 2 pixels
// out; the 8 pixels beyond it, inside the page, move the paragraph.
TEST(EditTextOverlay, TheOutlineAndItsMoveRing) {
  namespace ov = et::overlay;
  const tk::Rect para = tk::Rect::from_min_max({100, 100}, {200, 140});
  EXPECT_EQ(ov::outline_rect(para, {50, 20}), tk::Rect::from_min_max({98, 98}, {202, 142}));
  EXPECT_EQ(ov::outline_rect(para, {300, 60}), tk::Rect::from_min_max({98, 98}, {402, 162})) << "grown text";
  EXPECT_EQ(ov::outline_rect(tk::Rect::from_min_max({100, 100}, {100, 100}), {0, 0}),
            tk::Rect::from_min_max({98, 98}, {103, 103}))
      << "at least one pixel of text";
  const tk::Rect ring = ov::outline_rect(para, {50, 20});
  const tk::Rect page = tk::Rect::from_min_max({0, 0}, {600, 800});
  struct Case {
    const char* what;
    tk::Vec2 at;
    tk::Rect clip;
    bool move;
  };
  const Case cases[] = {
      {"just left of the outline", {94, 120}, page, true},
      {"8 pixels below it", {150, 150}, page, true},
      {"inside the outline", {150, 120}, page, false},
      {"on the paragraph's text", {120, 110}, page, false},
      {"too far out", {80, 120}, page, false},
      {"beside the page", {94, 120}, tk::Rect::from_min_max({96, 0}, {600, 800}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ov::on_move_ring(ring, c.clip, c.at), c.move) << c.what;
}

// Black text is edited on white, white text on the dark grey, a dark
// colour on white and a light one on grey.
TEST(EditTextOverlay, TheBackgroundStandsOutFromTheText) {
  namespace ov = et::overlay;
  const tk::Color32 white = tk::Color32::white(), grey = tk::Color32::rgb(38, 38, 38);
  EXPECT_EQ(ov::contrast_colour(tk::Color32::black()), white);
  EXPECT_EQ(ov::contrast_colour(white), grey);
  EXPECT_EQ(ov::contrast_colour(tk::Color32::rgb(0, 0, 160)), white);
  EXPECT_EQ(ov::contrast_colour(tk::Color32::rgb(255, 230, 0)), grey);
}

// Laying out line by line gives the galley the whole job gives: rows, their
// bytes and glyphs, sections crossing and starting inside lines, an empty
// line, a CRLF, a final line break, leading space, wrapping and none.
TEST(EditTextLayout, LineByLineIsTheWholeLayout) {
  tk::Context ctx;
  const tk::FontId body = tk::FontId::proportional(14.0f);
  const tk::FontId big = tk::FontId::proportional(20.0f);
  const tk::FontId mono = tk::FontId::monospace(13.0f);
  auto section = [](std::size_t a, std::size_t b, tk::FontId font, float spacing = 0, float leading = 0) {
    tk::LayoutSection s;
    s.byte_start = a;
    s.byte_end = b;
    s.leading_space = leading;
    s.format.font = font;
    s.format.letter_spacing = spacing;
    return s;
  };
  struct Case {
    std::string text;
    std::vector<tk::LayoutSection> sections;  // in no particular order
    float width;
  };
  const std::string three = "first line of words\nsecond one, longer than the first\nthird";
  const Case cases[] = {
      {three, {section(0, 19, body, 0.5f), section(20, 53, big), section(54, 59, mono)}, 1e9f},
      {three, {section(20, 53, big), section(0, 19, body, 0.5f), section(54, 59, mono)}, 120.0f},
      {three, {section(0, 30, body), section(30, 59, big, 0, 6)}, 150.0f},  // across a break, then inside a line
      {three, {section(0, 59, body), section(20, 20, big, 0, 4)}, 1e9f},    // empty, at a line's start
      {"one\n\nthree\r\nfour\n", {section(0, 3, big), section(5, 18, body)}, 1e9f},
      {"a long line that wraps into several rows of words\nshort", {section(0, 56, body, 1.0f)}, 90.0f},
  };
  for (const Case& c : cases) {
    tk::LayoutJob job;
    job.text = c.text;
    job.sections = c.sections;
    job.wrap.max_width = c.width;
    job.wrap.max_rows = 0;
    const auto whole = ctx.fonts().layout(job);
    const auto lines = et::layout::lay_out_by_line(ctx, job);
    ASSERT_EQ(lines->rows.size(), whole->rows.size()) << c.text << " at " << c.width;
    EXPECT_EQ(lines->job, whole->job) << "the sections as the toolkit orders them";
    for (std::size_t r = 0; r < whole->rows.size(); ++r) {
      const tk::GalleyRow& a = lines->rows[r];
      const tk::GalleyRow& b = whole->rows[r];
      EXPECT_EQ(a.byte_start, b.byte_start) << c.text << " row " << r;
      EXPECT_EQ(a.byte_end, b.byte_end) << c.text << " row " << r;
      EXPECT_EQ(a.rtl, b.rtl);
      EXPECT_EQ(a.ascent, b.ascent) << c.text << " row " << r;
      EXPECT_EQ(a.rect, b.rect) << c.text << " row " << r;
      ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << c.text << " row " << r;
      for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
        EXPECT_EQ(a.glyphs[i].key, b.glyphs[i].key);
        EXPECT_EQ(a.glyphs[i].x, b.glyphs[i].x) << c.text << " row " << r << " glyph " << i;
        EXPECT_EQ(a.glyphs[i].cluster, b.glyphs[i].cluster);
        EXPECT_EQ(a.glyphs[i].section, b.glyphs[i].section) << c.text << " row " << r << " glyph " << i;
        EXPECT_EQ(a.glyphs[i].advance, b.glyphs[i].advance);
      }
    }
    EXPECT_EQ(lines->rect, whole->rect) << c.text;
    EXPECT_EQ(lines->missing_glyphs, whole->missing_glyphs);
  }
}

// Source lines as wide as their paragraph stay one row each once the text
// changes, at every zoom: laid out to their own width they may come out a
// rounding error wider than the box.
TEST(EditTextLayout, FullWidthLinesDoNotWrapAfterAnEdit) {
  tk::Context ctx;
  const std::vector<std::string> texts = {"Lorem ipsum dolor sit amet, consectetur", "adipiscing elit, sed do eiusmod",
                                          "tempor incididunt ut labore et dolore", "magna aliqua. Ut enim ad minim",
                                          "veniam, quis nostrud exercitation", "ullamco laboris nisi ut aliquip."};
  et::Paragraph p;
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    quarn_edit::text::TextLine l = line("Helvetica", 11);
    l.text = texts[i];
    l.rect = {72, 700.0 - 14.0 * i, 372, 711.0 - 14.0 * i};  // each as wide as the block
    l.start = {72, 702.0 - 14.0 * i};
    p.lines.push_back(l);
    p.block.lines.push_back(i);
    p.block.rows.push_back({i});
    if (i) joined += '\n';
    p.block.spans.push_back({joined.size(), joined.size() + texts[i].size(), i});
    joined += texts[i];
  }
  p.block.editor_text = joined;
  p.block.font = "Helvetica";
  p.block.size = 11;
  p.block.rect = {72, 700.0 - 14.0 * 5, 372, 711};
  et::LineEditor e = editor_of(joined);
  e.look = e.applied_look = et::layout::source_look("Helvetica", 11, {0, 0, 0}, false, false);
  e.paragraph = p;
  const std::string edited = joined.substr(0, joined.size() - 1);  // the last line's full stop taken out
  for (float zoom : {0.75f, 1.0f, 1.3f, 1.6f, 2.25f, 3.1f}) {
    const float box = 300.0f * zoom;
    const auto g = et::layout::editor_galley(ctx, e, edited, zoom, box);
    EXPECT_EQ(g->rows.size(), texts.size()) << "zoom " << zoom;
    for (std::size_t r = 0; r + 1 < g->rows.size(); ++r)
      EXPECT_LE(g->rows[r].rect.width(), box + 0.5f) << "zoom " << zoom << " row " << r;
  }
}

// Italic is the look's: a span in the UI fonts leans when its line or the
// user's change is italic, a span drawn in its own page font never does (the
// face carries its slant), and an editor without a paragraph follows its look.
TEST(EditTextLayout, ItalicSpansLeanUnlessThePageFontDrawsThem) {
  tk::Context ctx;
  auto italics_of = [&](const et::LineEditor& e) {
    std::vector<bool> out;
    for (const auto& s : et::layout::editor_job(ctx, e, e.text, 1.0f, 400.0f).sections) out.push_back(s.format.italics);
    return out;
  };
  et::LineEditor e = two_lines(line("Times-Italic", 12), line("Times-Roman", 12, "F2"));
  EXPECT_EQ(italics_of(e), (std::vector<bool>{true, false})) << "each span in its line's own look";
  e.source_fonts = {{"F1", "pdf-source-0"}};
  EXPECT_EQ(italics_of(e), (std::vector<bool>{false, false})) << "the page's italic face is not slanted again";
  e.look.italic = true;  // the user makes it all italic: a style override, so the UI fonts draw it
  EXPECT_EQ(italics_of(e), (std::vector<bool>{true, true}));
  et::LineEditor bare = editor_of("new text");
  bare.look.italic = true;
  EXPECT_EQ(italics_of(bare), (std::vector<bool>{true}));
}

// ---- The road in the window ------------------------------------------------------------

namespace {

class EditTextWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ws::have_tool("qpdf") || !ws::have_tool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext is missing";
    const auto source = ws::corpus_file("002-");
    if (!source) GTEST_SKIP() << "corpus file 002 is missing";
    dir_ = ws::temp_dir("quarn-edit-text");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ / "para.pdf";
    fs::copy_file(*source, file_);
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);  // the corpus is read-only
    original_ = lines_of(run("pdftotext '" + file_.string() + "' -"));
    ASSERT_GE(original_.size(), 2u);
  }
  void open(std::vector<std::string> files) {
    w_ = ws::open_app(dir_, std::move(files), {}, std::array<int, 2>{1200, 800});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(shown());
    w_.app->switch_mode(quarn_desktop::state::Mode::Edit);
    w_.app->execute("edit.edit_text");
    ASSERT_TRUE(w_.frames_until([&] { return true; }));
  }
  // A page of two paragraphs, one above the other, opened for text editing.
  void open_two_paragraphs() {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 14 Tf 72 700 Td (First paragraph on top) Tj ET\n"
               "BT /F1 14 Tf 72 400 Td (Second paragraph lower down) Tj ET");
    const fs::path two = dir_ / "two.pdf";
    const auto bytes = b.build();
    std::ofstream(two, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    open({two.string()});
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Frames until the active tab shows its first page rendered.
  bool shown() {
    return w_.frames_until([&] {
      if (!w_.app->docs.active || *w_.app->docs.active >= w_.app->view_state.views.size()) return false;
      const auto& v = w_.app->view_state.views[*w_.app->docs.active];
      auto it = v.cache.page_rasters.find(0);
      return !v.pages_on_screen.empty() && it != v.cache.page_rasters.end() && it->second.key == v.scroll.render_key;
    });
  }
  quarn_desktop::canvas::DocView& view() { return w_.app->view_state.views.at(*w_.app->docs.active); }
  const quarn_engine::document::Document& doc() {
    return *w_.app->docs.session.get(w_.app->docs.tabs.at(*w_.app->docs.active).doc);
  }
  // The screen point of the paragraph's middle, from its box on the page.
  tk::Vec2 paragraph_point() {
    auto blocks = doc().text_blocks(0);
    EXPECT_TRUE(blocks && !blocks->empty());
    const auto& r = blocks->front().rect;
    const auto& on = view().pages_on_screen.at(0);
    const auto& page = doc().info().pages.at(0);
    const auto xf = quarn_desktop::canvas::xform::PageXform::of(on.rect, page, on.rotation);
    return xf.user_to_screen(page, (r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
  }
  bool editor_node() {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == "Text editing line" && n.role == tk::Role::TextInput) return true;
    return false;
  }
  void open_editor(int clicks = 1) {
    w_.click(paragraph_point(), clicks);
    ASSERT_TRUE(w_.frames_until([&] { return view().line_editor.has_value() && editor_node(); }));
  }
  void type(const std::string& text) {
    w_.frame_with({tk::event::Text{text}});
    w_.frame();
  }
  void settle() {
    w_.frames_until([&] { return !view().requests.edit_waiting(); }, 200);
  }

  fs::path dir_;
  fs::path file_;
  std::vector<std::string> original_;
  ws::AppWindow w_;
};

}  // namespace

TEST_F(EditTextWindow, AClickOpensTheEditorOverAnUnchangedPage) {
  open({file_.string()});
  const auto& pages = view().pages_on_screen;
  ASSERT_FALSE(pages.empty());
  const tk::Rect page = pages.front().rect;
  const tk::ColorImage before = w_.window->read_pixels();
  open_editor();
  const auto& e = *view().line_editor;
  EXPECT_EQ(e.page, 0u);
  EXPECT_TRUE(e.multiline);
  EXPECT_FALSE(e.source_fonts.empty()) << "the embedded DejaVu subset is registered";
  for (int i = 0; i < 5; ++i) w_.frame();
  const tk::ColorImage after = w_.window->read_pixels();
  ASSERT_EQ(before.width, after.width);
  // The paragraph's own pixels: the caret aside, the page shows through.
  // (Pixels only partly inside take the blue outline's antialiased edge.)
  const auto& r = e.screen_rect;
  std::uint64_t differing = 0, total = 0;
  for (int y = static_cast<int>(std::ceil(std::max(r[1], page.min.y))); y < static_cast<int>(std::min(r[3], page.max.y)); ++y)
    for (int x = static_cast<int>(std::ceil(r[0])); x < static_cast<int>(r[2]); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * after.width + static_cast<std::size_t>(x);
      ++total;
      differing += !(before.pixels[i] == after.pixels[i]);
    }
  ASSERT_GT(total, 1000u);
  EXPECT_LT(differing, total / 200) << differing << " of " << total << " pixels changed";
  EXPECT_TRUE(ws::save_png(after, "edit_text_open.png"));

  // Laid out unwrapped, each row on its source line's baseline and as wide
  // as that line on the page.
  const auto& para = *e.paragraph;
  const float zoom = (r[2] - r[0]) / (e.user_rect[2] - e.user_rect[0]);
  const auto g = et::layout::editor_galley(w_.window->ctx(), e, e.text, zoom, e.width);
  ASSERT_EQ(g->rows.size(), para.block.rows.size());
  for (std::size_t k = 0; k < g->rows.size(); ++k) {
    const auto& l = para.lines.at(para.block.rows[k].front());
    EXPECT_NEAR(g->rows[k].rect.width(), (l.rect[2] - l.rect[0]) * zoom, 1.0) << "row " << k;
    EXPECT_NEAR(g->rows[k].rect.min.y + g->rows[k].ascent, (para.block.rect[3] - l.start.y) * zoom, 1.0) << "row " << k;
    EXPECT_NEAR(g->rows[k].rect.min.x, (l.rect[0] - para.block.rect[0]) * zoom, 1.0) << "row " << k;
  }
}

// The open editor is outlined in blue; the pointer just outside the outline
// shows the move cursor, inside it does not. The paragraph has several
// lines: typing keeps the editor as wide as the paragraph.
TEST_F(EditTextWindow, TheEditorIsOutlinedAndItsRingMovesTheParagraph) {
  open({file_.string()});
  open_editor();
  for (int i = 0; i < 3; ++i) w_.frame();
  const auto& r = view().line_editor->screen_rect;
  const tk::Rect box = tk::Rect::from_min_max({r[0], r[1]}, {r[2], r[3]});
  const auto cursor_over = [&](tk::Vec2 p) {
    w_.inject({tk::event::PointerMoved{p}});
    w_.frame();
    quarn_desktop::app::WindowRequests out;
    return w_.window->frame([&](tk::Ui& ui) { w_.app->frame(ui, out); }).cursor;
  };
  const tk::Vec2 left{box.min.x - 6.0f, box.center().y};
  EXPECT_EQ(cursor_over(left), tk::CursorIcon::Move) << "just outside the outline";
  EXPECT_NE(cursor_over(box.center()), tk::CursorIcon::Move) << "inside it";

  const tk::ColorImage shot = w_.window->read_pixels();
  const float ppp = static_cast<float>(shot.width) / w_.window->ctx().screen_rect().width();
  bool blue = false;
  const int y = static_cast<int>(box.center().y * ppp);
  for (int x = static_cast<int>((box.min.x - 3.5f) * ppp); x <= static_cast<int>((box.min.x - 0.5f) * ppp); ++x) {
    const auto& px = shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)];
    blue |= px.b > 180 && px.r < 120 && px.g < 170;
  }
  EXPECT_TRUE(blue) << "the outline left of the paragraph";

  ASSERT_TRUE(view().line_editor->multiline);
  type("x");
  for (int i = 0; i < 3; ++i) w_.frame();
  ASSERT_TRUE(view().line_editor.has_value());
  EXPECT_FALSE(view().line_editor->unchanged());
  EXPECT_FLOAT_EQ(view().line_editor->width, box.width()) << "a paragraph of several lines keeps its width";
  EXPECT_EQ(cursor_over(left), tk::CursorIcon::Move) << "the ring of a changed paragraph";
}

// Retyped as one line, the paragraph's editor is as wide as its text and
// grows with it, stopping 36 page units short of the page's right edge.
TEST_F(EditTextWindow, AOneLineEditorGrowsWithItsTextUpToThePageEdge) {
  open({file_.string()});
  open_editor();
  const auto& r = view().line_editor->screen_rect;
  const tk::Rect box = tk::Rect::from_min_max({r[0], r[1]}, {r[2], r[3]});
  const float scale = box.width() / std::abs(view().line_editor->user_rect[2] - view().line_editor->user_rect[0]);
  EXPECT_FLOAT_EQ(view().line_editor->width, box.width()) << "an unchanged paragraph keeps its width";
  w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
  type("Hi");
  w_.frame();
  ASSERT_EQ(view().line_editor->text, "Hi");
  const float short_width = view().line_editor->width;
  EXPECT_GT(short_width, 0.0f);
  EXPECT_LT(short_width, box.width() / 4) << "as wide as its text";
  type(" there");
  w_.frame();
  EXPECT_GT(view().line_editor->width, short_width) << "it grows as the text does";
  type(std::string(200, 'm'));
  w_.frame();
  const float page_right = view().pages_on_screen.at(0).rect.max.x;
  EXPECT_NEAR(view().line_editor->width, page_right - box.min.x - 36.0f * scale, 0.5f) << "it stops short of the edge";
}

// A paragraph of one line, left as it is, keeps its own width on screen;
// typed long, it grows up to 36 units short of the page's right edge and no
// further, however much room the canvas has beyond the page.
TEST_F(EditTextWindow, AOneLineParagraphsEditorStopsShortOfThePageEdge) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page("BT /F1 14 Tf 72 700 Td (Hello world) Tj ET\n");
  const auto bytes = b.build();
  const fs::path line = dir_ / "line.pdf";
  std::ofstream(line, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  open({line.string()});
  open_editor();
  ASSERT_FALSE(view().line_editor->multiline);
  for (int i = 0; i < 3; ++i) w_.frame();
  const auto r = view().line_editor->screen_rect;
  const float scale = (r[2] - r[0]) / std::abs(view().line_editor->user_rect[2] - view().line_editor->user_rect[0]);
  EXPECT_FLOAT_EQ(view().line_editor->width, r[2] - r[0]) << "an unchanged paragraph keeps its width";
  const float page_right = view().pages_on_screen.at(0).rect.max.x;
  ASSERT_GT(view().viewport.max.x - 6.0f, page_right - 36.0f * scale) << "the test wants the canvas beyond the page";

  w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
  type(std::string(200, 'm'));
  w_.frame();
  const float stop = page_right - r[0] - 36.0f * scale;
  EXPECT_NEAR(view().line_editor->width, stop, 0.5f) << "it stops short of the page's edge";
  bool field = false;
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.label == "Text editing line" && n.role == tk::Role::TextInput) {
      field = true;
      EXPECT_LT(n.bounds.max.x, page_right - 30.0f * scale) << "the field ends inside the page";
    }
  EXPECT_TRUE(field);
}

TEST_F(EditTextWindow, AChangedParagraphLiesOverThePageWithoutItsOldGlyphs) {
  open({file_.string()});
  const tk::ColorImage before = w_.window->read_pixels();
  open_editor();
  const auto r = view().line_editor->screen_rect;
  const tk::Rect page = view().pages_on_screen.front().rect;
  // Dark pixels of the paragraph's box below its first row, where the
  // short replacement text never reaches.
  const float first_row = (r[3] - r[1]) / static_cast<float>(std::max<std::size_t>(
                              view().line_editor->paragraph->block.rows.size(), 1));
  auto dark_below_first_row = [&](const tk::ColorImage& img) {
    std::uint64_t dark = 0;
    for (int y = static_cast<int>(r[1] + first_row + 2); y < static_cast<int>(std::min(r[3], page.max.y)); ++y)
      for (int x = static_cast<int>(r[0]); x < static_cast<int>(r[2]); ++x) {
        const auto& p = img.pixels[static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)];
        dark += (p.r + p.g + p.b) < 3 * 128;
      }
    return dark;
  };
  ASSERT_GT(dark_below_first_row(before), 50u) << "the paragraph has more than one printed row";

  w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
  type("x");
  ASSERT_EQ(view().line_editor->text, "x");
  ASSERT_TRUE(w_.frames_until([&] {
    const auto* bg = et::overlay::editor_background(view().edit_text_background);
    return bg && bg->render.texture && bg->render.received_key == bg->render.requested_key;
  }, 300)) << "the page without the paragraph is rendered";
  const auto* bg = et::overlay::editor_background(view().edit_text_background);
  EXPECT_FALSE(bg->render.failure) << *bg->render.failure;
  for (int i = 0; i < 3; ++i) w_.frame();
  const tk::ColorImage typed = w_.window->read_pixels();
  EXPECT_TRUE(ws::save_png(typed, "edit_text_background.png"));
  EXPECT_EQ(dark_below_first_row(typed), 0u) << "no old glyph shows under the changed text";
  // Outside the paragraph the page is as it was.
  std::uint64_t moved = 0, total = 0;
  for (int y = static_cast<int>(std::max(r[3] + 4, page.min.y)); y < static_cast<int>(std::min(r[3] + 60, page.max.y)); ++y)
    for (int x = static_cast<int>(page.min.x); x < static_cast<int>(page.max.x); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * typed.width + static_cast<std::size_t>(x);
      ++total;
      moved += !(before.pixels[i] == typed.pixels[i]);
    }
  EXPECT_LT(moved, total / 100 + 1) << moved << " of " << total;

  // Escape closes the editor and lets the picture go.
  w_.press_key(tk::Key::Escape);
  settle();
  w_.frame();
  EXPECT_FALSE(view().line_editor);
  bg = et::overlay::editor_background(view().edit_text_background);
  ASSERT_TRUE(bg);
  EXPECT_FALSE(bg->render.texture);
  EXPECT_FALSE(bg->target);

  // Committed, the new text stays over the picture until the page itself
  // is drawn again, and the page then shows the same. The paragraph is
  // selected as an object since Escape: a double click opens it again.
  open_editor(2);
  w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
  type("x");
  ASSERT_TRUE(w_.frames_until([&] {
    const auto* b = et::overlay::editor_background(view().edit_text_background);
    return b && b->render.texture && b->render.received_key == b->render.requested_key;
  }, 300));
  w_.frame();
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  bg = et::overlay::editor_background(view().edit_text_background);
  ASSERT_TRUE(bg);
  // Under load the page's fresh rendering can already be back by now; then
  // the picture must be gone with the waiting text, never left without it.
  EXPECT_TRUE(bg->waiting_galley ? bg->waiting_page == 0u : !bg->render.texture)
      << "the typed text waits for the page";
  settle();
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));
  ASSERT_TRUE(w_.frames_until([&] {
    const auto* b = et::overlay::editor_background(view().edit_text_background);
    return b && !b->waiting_galley && !b->render.texture;
  }, 600)) << "the page's fresh rendering replaces the picture";
  ASSERT_TRUE(shown());
  for (int i = 0; i < 3; ++i) w_.frame();
  EXPECT_EQ(dark_below_first_row(w_.window->read_pixels()), 0u) << "the page now holds only the new text";
}

// The page without the paragraph belongs to the tab: closing it lets the
// picture's state go.
// Back to all tools from the Edit panel while a paragraph is open: the
// typing goes in as one "Edit text" step in the frame of the click, before
// the tool is switched off; an editor with nothing typed makes no step.
TEST_F(EditTextWindow, BackToAllToolsPutsTheOpenParagraphInFirst) {
  open_two_paragraphs();
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "typed" : "unchanged");
    w_.app->tools.quick_tool = quarn_desktop::state::tool::EditText{};
    w_.app->tools.mode = quarn_desktop::state::Mode::AllTools;
    w_.app->tools.active_tool = std::string("edit");
    w_.app->tools.left_panel_open = true;
    open_editor();
    if (typed) {
      w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
      type("x");
    }
    const std::size_t steps = doc().undo_steps();
    std::optional<tk::Rect> back;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::Button && n.label == "Back to all tools") back = n.bounds;
    ASSERT_TRUE(back);
    w_.click(back->center());
    EXPECT_FALSE(view().line_editor) << "taken out of the view";
    EXPECT_EQ(doc().undo_steps(), steps + (typed ? 1u : 0u));
    if (typed) EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));
    EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Select>(w_.app->tools.quick_tool));
    EXPECT_EQ(w_.app->tools.mode, quarn_desktop::state::Mode::AllTools);
    EXPECT_FALSE(w_.app->tools.active_tool);
    settle();
  }
}

TEST_F(EditTextWindow, ClosingTheTabLetsThePageWithoutTheParagraphGo) {
  open({file_.string()});
  open_editor();
  w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
  type("x");
  ASSERT_TRUE(w_.frames_until([&] {
    const auto* bg = et::overlay::editor_background(view().edit_text_background);
    return bg && bg->render.texture && bg->render.received_key == bg->render.requested_key;
  }, 300)) << "the page without the paragraph is rendered";
  const std::weak_ptr<void> picture = view().edit_text_background;
  w_.press_key(tk::Key::Escape);
  settle();
  ASSERT_FALSE(picture.expired()) << "the closed editor's state stays with the view";
  w_.press_key(tk::Key::W, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.tabs.empty(); }, 200));
  EXPECT_TRUE(picture.expired());
}

// The page without the paragraph is part of the page's own drawing: the
// page's text highlights lie over it, and only the editor above them.
TEST_F(EditTextWindow, ThePageWithoutTheParagraphLiesUnderThePagesHighlights) {
  open({file_.string()});
  open_editor();
  const auto r = view().line_editor->screen_rect;
  const float first_row = (r[3] - r[1]) / static_cast<float>(std::max<std::size_t>(
                              view().line_editor->paragraph->block.rows.size(), 1));
  w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
  type("x");
  ASSERT_TRUE(w_.frames_until([&] {
    const auto* bg = et::overlay::editor_background(view().edit_text_background);
    return bg && bg->render.texture && bg->render.received_key == bg->render.requested_key;
  }, 300)) << "the page without the paragraph is rendered";
  view().selection.all_pages_selected = true;
  for (int i = 0; i < 3; ++i) w_.frame();
  ASSERT_TRUE(view().selection.all_pages_selected);
  const tk::ColorImage shot = w_.window->read_pixels();
  // Below the first row, where the short new text never reaches, the old
  // rows' selection shade (a translucent blue) shows over the picture.
  // No old glyph shows there: the picture is under the shade.
  std::uint64_t shaded = 0, dark = 0, seen = 0;
  for (int y = static_cast<int>(r[1] + first_row + 2); y < static_cast<int>(r[1] + 2 * first_row - 2); ++y)
    for (int x = static_cast<int>(r[0]) + 2; x < static_cast<int>(r[2]) - 2; ++x) {
      const auto& p = shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)];
      ++seen;
      shaded += p.b > p.r + 30;
      dark += (p.r + p.g + p.b) < 3 * 128;
    }
  EXPECT_GT(shaded, seen / 2) << shaded << " of " << seen << " pixels shaded";
  EXPECT_EQ(dark, 0u) << "an old glyph shows under the shade";
}

TEST(EditTextBackground, APictureWaitsOnlyForItsOwnPage) {
  et::background::TextBackground bg;
  bg.waiting_galley = std::make_shared<const tk::Galley>();
  bg.waiting_page = 3;
  bg.target = et::background::Target{1, 3, 0, 0};
  bg.page_received(4);
  EXPECT_TRUE(bg.waiting_galley) << "another page's rendering changes nothing";
  bg.page_received(3);
  EXPECT_FALSE(bg.waiting_galley);
  EXPECT_FALSE(bg.target);
}

// The page without the paragraph is painted only for the document as it
// stands; the text left over it after a commit only while the page lies at
// the width (within half a point) and the turn it was laid out at, so a
// zoom or a resized window never shows it at the old size.
TEST(EditTextBackground, ShownOnlyForTheDocumentAndThePageAsTheyAre) {
  namespace xform = quarn_desktop::canvas::xform;
  const quarn_render::inspect::model::PageInfo page = letter_page();
  const xform::DocInfo info = letter_document();
  const auto at = [&](float width, std::uint16_t rotation) {
    return xform::PageXform::of(tk::Rect::from_min_size({0, 0}, {width, 792}), page, rotation);
  };
  weft_ui::testing::Harness h;
  // How many vertices the page drawing paints for the picture and its text.
  const auto painted = [&](const std::shared_ptr<void>& kept, const std::optional<et::LineEditor>& editor,
                           const xform::PageXform& xf, std::uint64_t generation) {
    const tk::FrameOutput out = h.frame([&](tk::Ui& ui) {
      et::overlay::paint_page_background(h.ctx, ui.painter(), kept, editor, 0, xf, info, generation);
    });
    return out.draw_data ? out.draw_data->TotalVtxCount : 0;
  };
  const auto picture = [](std::uint64_t generation) {
    auto bg = std::make_shared<et::background::TextBackground>();
    bg->target = et::background::Target{generation, 0, 0, 0};
    bg->render.texture = 1;
    bg->render.requested_key = bg->render.received_key = 1000;
    return bg;
  };

  struct Case {
    const char* what;
    float width;
    std::uint16_t rotation;
    bool shown;
  };
  const Case cases[] = {
      {"as laid out", 612, 0, true},
      {"0.4 wider", 612.4f, 0, true},
      {"0.5 wider", 612.5f, 0, false},
      {"0.5 narrower", 611.5f, 0, false},
      {"zoomed in", 900, 0, false},
      {"the view turned", 612, 90, false},
  };
  for (const Case& c : cases) {
    auto bg = picture(3);
    bg->waiting_galley = h.ctx.fonts().layout(
        tk::LayoutJob::simple("typed", tk::TextFormat{tk::FontId::proportional(14), tk::Color32::black()}));
    bg->waiting_page = 0;
    bg->waiting_rect = {100, 600, 300, 630};
    bg->waiting_at = et::background::LaidAt::of(at(612, 0));
    const int vertices = painted(bg, std::nullopt, at(c.width, c.rotation), 4);
    if (c.shown) EXPECT_GT(vertices, 4) << c.what << ": the picture and the text";
    else EXPECT_EQ(vertices, 0) << c.what;
  }

  // Behind the open editor: a picture made at generation 3 is not the
  // page while the document is at generation 4.
  std::optional<et::LineEditor> editor = aaa_bbb_paragraph("Helvetica");
  editor->page = 0;
  editor->text = "aaa ccc";
  ASSERT_FALSE(editor->unchanged());
  EXPECT_GT(painted(picture(3), editor, at(612, 0), 3), 0) << "the picture of the document as it is";
  EXPECT_EQ(painted(picture(3), editor, at(612, 0), 4), 0) << "a picture of an older state";
}

TEST_F(EditTextWindow, DraggingAParagraphsRightEdgeRewrapsItInOneStep) {
  open({file_.string()});
  auto blocks = doc().text_blocks(0);
  ASSERT_TRUE(blocks && !blocks->empty());
  const auto& r = blocks->front().rect;
  const std::size_t rows_before = blocks->front().rows.size();
  const auto& on = view().pages_on_screen.at(0);
  const auto& page = doc().info().pages.at(0);
  const auto xf = quarn_desktop::canvas::xform::PageXform::of(on.rect, page, on.rotation);
  const tk::Vec2 right = xf.user_to_screen(page, r[2], (r[1] + r[3]) / 2);
  const tk::Vec2 top_right = xf.user_to_screen(page, r[2], r[3]);
  const tk::Vec2 bottom_left = xf.user_to_screen(page, r[0], r[1]);
  const float width = std::abs(top_right.x - bottom_left.x);
  ASSERT_GT(width, 100.0f);

  w_.drag(right - tk::Vec2{1, 0}, right - tk::Vec2{width / 2, 0});
  settle();
  EXPECT_FALSE(view().line_editor) << "a drag is not a click";
  ASSERT_EQ(doc().undo_steps(), 1u);
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));
  auto after = doc().text_blocks(0);
  ASSERT_TRUE(after && !after->empty());
  // The page reads the narrower text as paragraphs of its own: together
  // they have more rows, all within the new width, from the same left side.
  std::size_t rows_after = 0;
  for (const auto& b : *after) {
    rows_after += b.rows.size();
    EXPECT_NEAR(b.rect[0], r[0], 1.0) << b.editor_text;
    EXPECT_LT(b.rect[2], r[2] - (r[2] - r[0]) / 3) << b.editor_text;
  }
  EXPECT_GT(rows_after, rows_before) << "half as wide, more rows";

  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 500));
  EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
  // The same words in the same order, over more lines.
  auto words = [](const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
      std::istringstream in(l);
      for (std::string w; in >> w;) out.push_back(w);
    }
    return out;
  };
  const auto now = lines_of(run("pdftotext '" + file_.string() + "' -"));
  EXPECT_EQ(words(now), words(original_));
  EXPECT_GT(now.size(), original_.size());
}

// The left edge dragged in by a third: the same words broken anew into
// more rows, each starting at the new left side and ending within the old
// right one; saved, pdftotext reads exactly those rows as its lines.
TEST_F(EditTextWindow, DraggingAParagraphsLeftEdgeRewrapsItFromTheNewLeftSide) {
  open({file_.string()});
  auto blocks = doc().text_blocks(0);
  ASSERT_TRUE(blocks && !blocks->empty());
  const std::array<double, 4> r = blocks->front().rect;
  const std::size_t rows_before = blocks->front().rows.size();
  const auto& on = view().pages_on_screen.at(0);
  const auto& page = doc().info().pages.at(0);
  const auto xf = quarn_desktop::canvas::xform::PageXform::of(on.rect, page, on.rotation);
  const tk::Vec2 left = xf.user_to_screen(page, r[0], (r[1] + r[3]) / 2);
  const float width = std::abs(xf.user_to_screen(page, r[2], r[3]).x - left.x);
  ASSERT_GT(width, 100.0f);
  const float zoom = width / static_cast<float>(r[2] - r[0]);

  const tk::Vec2 from = left + tk::Vec2{1, 0};
  const tk::Vec2 to = left + tk::Vec2{width / 3, 0};
  w_.drag(from, to);
  settle();
  EXPECT_FALSE(view().line_editor) << "a drag is not a click";
  ASSERT_EQ(doc().undo_steps(), 1u);
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));
  const double new_left = r[0] + (to.x - from.x) / zoom;
  auto after = doc().text_blocks(0);
  ASSERT_TRUE(after && !after->empty());
  std::size_t rows_after = 0;
  for (const auto& b : *after) {
    rows_after += b.rows.size();
    EXPECT_NEAR(b.rect[0], new_left, 1.5) << b.editor_text;
    EXPECT_LE(b.rect[2], r[2] + 1.0) << b.editor_text;
  }
  EXPECT_GT(rows_after, rows_before) << "two thirds as wide, more rows";

  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 500));
  EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
  auto words = [](const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
      std::istringstream in(l);
      for (std::string w; in >> w;) out.push_back(w);
    }
    return out;
  };
  const auto now = lines_of(run("pdftotext '" + file_.string() + "' -"));
  EXPECT_EQ(words(now), words(original_));
  EXPECT_EQ(now.size(), rows_after) << "the saved lines are the rows the page shows";
  // Poppler's own line boxes: every line starts at the new left side.
  const std::string layout = run("pdftotext -bbox-layout '" + file_.string() + "' -");
  std::size_t lines = 0;
  for (std::size_t at = layout.find("<line "); at != std::string::npos; at = layout.find("<line ", at + 1)) {
    ++lines;
    const double x_min = std::stod(layout.substr(layout.find("xMin=\"", at) + 6));
    const double x_max = std::stod(layout.substr(layout.find("xMax=\"", at) + 6));
    EXPECT_NEAR(x_min, new_left, 1.5) << "line " << lines;
    EXPECT_LE(x_max, r[2] + 1.0) << "line " << lines;
  }
  EXPECT_EQ(lines, now.size());
}

// The paragraph under the pointer is outlined in the accent above its box
// (a faint outline marks it otherwise); its body dragged away and back
// queues nothing, nor does a drag the document changed under; dragged down
// and to the right it moves there in one "Move object" step with its words
// unchanged.
TEST_F(EditTextWindow, DraggingAParagraphsBodyMovesItAsOneObject) {
  open({file_.string()});
  auto blocks = doc().text_blocks(0);
  ASSERT_TRUE(blocks && !blocks->empty());
  const std::array<double, 4> r = blocks->front().rect;
  const std::string text = blocks->front().editor_text;
  const auto& on = view().pages_on_screen.at(0);
  const auto& page = doc().info().pages.at(0);
  const auto xf = quarn_desktop::canvas::xform::PageXform::of(on.rect, page, on.rotation);
  const tk::Vec2 top_left = xf.user_to_screen(page, r[0], r[3]);
  const tk::Vec2 bottom_right = xf.user_to_screen(page, r[2], r[1]);
  const float zoom = (bottom_right.x - top_left.x) / static_cast<float>(r[2] - r[0]);
  ASSERT_GT(zoom, 0.0f);
  const tk::Vec2 from = paragraph_point();

  // The strongest accent just above the top of the box grown by 2.
  auto accent_above = [&] {
    const tk::ColorImage shot = w_.window->read_pixels();
    int most = 0;
    const auto x = static_cast<std::uint64_t>((top_left.x + bottom_right.x) / 2);
    for (int y = static_cast<int>(top_left.y - 5); y <= static_cast<int>(top_left.y - 1); ++y) {
      const tk::Color32 c = shot.pixels.at(static_cast<std::uint64_t>(y) * shot.width + x);
      most = std::max(most, int{c.b} - int{c.r});
    }
    return most;
  };
  w_.frame_with({tk::event::PointerMoved{{on.rect.min.x + 2, on.rect.min.y + 2}}});
  for (int i = 0; i < 3; ++i) w_.frame();
  const int faint = accent_above();
  w_.frame_with({tk::event::PointerMoved{from}});
  for (int i = 0; i < 3; ++i) w_.frame();
  const int hovered = accent_above();
  EXPECT_GT(faint, 20) << "every paragraph shows where it lies";
  EXPECT_GT(hovered, faint + 60) << "the one under the pointer stands out";

  // Away and back to where it started: the box is where it was.
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  for (int i = 1; i <= 4; ++i) w_.frame_with({tk::event::PointerMoved{from + tk::Vec2{15.0f * i, 10.0f * i}}});
  for (int i = 3; i >= 0; --i) w_.frame_with({tk::event::PointerMoved{from + tk::Vec2{15.0f * i, 10.0f * i}}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, false, {}}});
  settle();
  EXPECT_EQ(doc().undo_steps(), 0u) << "dropped where it started";
  EXPECT_FALSE(view().line_editor) << "a drag is not a click";

  // The document changing under a drag: the paragraph's number may name
  // another one now, and the release does nothing.
  const tk::Vec2 travel{40, 30};
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  for (int i = 1; i <= 4; ++i) w_.frame_with({tk::event::PointerMoved{from + travel * (0.25f * i)}});
  quarn_edit::added::types::AddedText box;
  box.text = "Hello";
  box.rect = {20, 20, 120, 40};
  ASSERT_TRUE(w_.app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  w_.frame_with({tk::event::PointerMoved{from + travel * 1.5f}});
  w_.frame_with({tk::event::PointerButton{from + travel * 1.5f, tk::PointerButton::Primary, false, {}}});
  settle();
  ASSERT_EQ(doc().undo_steps(), 1u);
  EXPECT_NE(doc().undo_label(), std::optional<std::string>("Move object")) << "a stale drag is dropped";
  auto before = doc().text_blocks(0);
  ASSERT_TRUE(before);
  const auto unmoved = std::find_if(before->begin(), before->end(), [&](const auto& b) { return b.editor_text == text; });
  ASSERT_NE(unmoved, before->end());
  EXPECT_NEAR(unmoved->rect[0], r[0], 0.5) << "left where it was";
  const std::size_t count = before->size();

  w_.drag(from, from + travel);
  settle();
  EXPECT_FALSE(view().line_editor) << "a drag is not a click";
  ASSERT_EQ(doc().undo_steps(), 2u);
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Move object"));
  auto after = doc().text_blocks(0);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size(), count);
  const auto moved = std::find_if(after->begin(), after->end(), [&](const auto& b) { return b.editor_text == text; });
  ASSERT_NE(moved, after->end()) << "the paragraph keeps its text";
  EXPECT_NEAR(moved->rect[0], r[0] + travel.x / zoom, 1.0);
  EXPECT_NEAR(moved->rect[3], r[3] - travel.y / zoom, 1.0);
  EXPECT_NEAR(moved->rect[2] - moved->rect[0], r[2] - r[0], 1.0) << "moved, not rewrapped";
}

// With the Add text tool the page's own text is edited as under Edit text:
// a click on a paragraph opens its editor and starts no text box; a click
// on empty page space still starts one.
TEST_F(EditTextWindow, AddTextOpensTheParagraphUnderAClick) {
  open({file_.string()});
  w_.app->execute("edit.text");
  ASSERT_TRUE(w_.frames_until([&] {
    return std::holds_alternative<quarn_desktop::state::tool::AddText>(w_.app->tools.quick_tool);
  }));
  open_editor();
  EXPECT_FALSE(view().content.draft) << "no new box over the page's text";
  for (int i = 0; i < 5; ++i) w_.frame();
  EXPECT_TRUE(view().line_editor) << "the editor stays open under this tool";

  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return !view().line_editor; }));
  const auto& page = view().pages_on_screen.at(0).rect;
  w_.click({page.min.x + 12, page.min.y + 12});
  ASSERT_TRUE(w_.frames_until([&] { return view().content.draft.has_value(); }));
  EXPECT_FALSE(view().line_editor);
}

TEST_F(EditTextWindow, AWordAndCtrlEnterIsOneEditTextStepThatSaves) {
  open({file_.string()});
  open_editor();
  type("Zebra ");
  ASSERT_EQ(view().line_editor->text.rfind("Zebra ", 0), 0u);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "edit_text_typed.png"));
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  settle();
  EXPECT_FALSE(view().line_editor);
  EXPECT_EQ(doc().undo_steps(), 1u);
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));

  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 500))
      << (w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : std::string("no toast"));
  EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
  // The saved rows are the editor's: the paragraph may be rewrapped out to
  // the page's margin, so the first row, longer by the word, still holds
  // all its words, and the rows that follow stay as they were.
  const auto now = lines_of(run("pdftotext '" + file_.string() + "' -"));
  ASSERT_EQ(now.size(), original_.size()) << run("pdftotext '" + file_.string() + "' -");
  EXPECT_EQ(now[0], "Zebra " + original_[0]);
  for (std::size_t i = 1; i < original_.size(); ++i) EXPECT_EQ(now[i], original_[i]) << "line " << i;
}

// While the paragraph is edited, its layout as the edit would make it is
// kept with the text and style it was made from, and made again only when
// the text changes.
TEST_F(EditTextWindow, TheOpenParagraphsLayoutFollowsItsText) {
  open({file_.string()});
  open_editor();
  auto kept = [&]() -> std::optional<et::background::ParagraphLayout>& {
    auto* bg = quarn_desktop::canvas::held<et::background::TextBackground>(view().edit_text_background);
    static std::optional<et::background::ParagraphLayout> none;
    return bg ? bg->layout : none;
  };
  ASSERT_TRUE(w_.frames_until([&] { return kept().has_value(); }));
  EXPECT_EQ(kept()->text, view().line_editor->text);
  EXPECT_EQ(kept()->style, et::style(*view().line_editor));
  ASSERT_TRUE(kept()->laid) << "the unchanged paragraph lays out";
  EXPECT_TRUE(kept()->laid->laid_bounds);

  // The same text is not laid out again: a marked layout stays as it is.
  kept()->laid.reset();
  w_.frame();
  w_.frame();
  EXPECT_FALSE(kept()->laid);

  type("Zebra ");
  ASSERT_EQ(view().line_editor->text.rfind("Zebra ", 0), 0u);
  ASSERT_TRUE(kept());
  EXPECT_EQ(kept()->text, view().line_editor->text);
  ASSERT_TRUE(kept()->laid) << "the changed text is laid out anew";
  EXPECT_TRUE(kept()->laid->laid_bounds);
}

// Undo from the menu takes back the paragraph's typing step by step while
// the document stays as it is, and only then the document's own step.
TEST_F(EditTextWindow, MenuUndoStepsBackThroughTypingBeforeTheDocument) {
  open({file_.string()});
  open_editor();
  type("Zebra ");
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  settle();
  ASSERT_FALSE(view().line_editor);
  ASSERT_EQ(doc().undo_steps(), 1u);

  open_editor();
  const std::string opened = view().line_editor->text;
  ASSERT_EQ(opened.rfind("Zebra ", 0), 0u);
  // Two typing steps: the whole text replaced, then a letter typed away
  // from where the first one ended.
  w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
  type("x");
  w_.press_key(tk::Key::ArrowLeft);
  type("y");
  ASSERT_EQ(view().line_editor->text, "yx");
  EXPECT_TRUE(w_.app->command_enabled("edit.undo"));

  auto menu_undo = [&] {
    w_.app->ask_menu("edit.undo");
    w_.frame();
    w_.frame();
  };
  menu_undo();
  ASSERT_TRUE(view().line_editor);
  EXPECT_EQ(view().line_editor->text, "x");
  menu_undo();
  ASSERT_TRUE(view().line_editor);
  EXPECT_EQ(view().line_editor->text, opened);
  EXPECT_EQ(doc().undo_steps(), 1u) << "typing steps leave the document alone";
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));

  // Redo brings the typing back, one step: the document has nothing to
  // redo, so the command runs only because the field has.
  w_.app->ask_menu("edit.redo");
  w_.frame();
  w_.frame();
  ASSERT_TRUE(view().line_editor);
  EXPECT_EQ(view().line_editor->text, "x");
  menu_undo();
  ASSERT_EQ(view().line_editor->text, opened);

  // With the typing gone, the next undo is the document's.
  menu_undo();
  settle();
  EXPECT_FALSE(view().line_editor);
  EXPECT_EQ(doc().undo_steps(), 0u);
  ASSERT_TRUE(w_.app->docs.notices.toast);
  EXPECT_EQ(w_.app->docs.notices.toast->text, "Undid Edit text");
}

// A click on another paragraph moves the editor there: at once while
// nothing was changed, and after one "Edit text" step when something was.
TEST_F(EditTextWindow, AClickOnAnotherParagraphMovesTheEditorThere) {
  open_two_paragraphs();
  // The screen middle of the block whose text starts with `start`, and its index.
  auto block = [&](std::string_view start) -> std::pair<std::size_t, tk::Vec2> {
    auto blocks = doc().text_blocks(0);
    EXPECT_TRUE(blocks);
    if (!blocks) return {0, {}};
    for (std::size_t i = 0; i < blocks->size(); ++i) {
      if (!(*blocks)[i].text.starts_with(start)) continue;
      const auto& r = (*blocks)[i].rect;
      const auto& on = view().pages_on_screen.at(0);
      const auto& page = doc().info().pages.at(0);
      const auto xf = quarn_desktop::canvas::xform::PageXform::of(on.rect, page, on.rotation);
      return {i, xf.user_to_screen(page, (r[0] + r[2]) / 2, (r[1] + r[3]) / 2)};
    }
    ADD_FAILURE() << "no block starting with " << start;
    return {0, {}};
  };
  auto editing = [&](std::size_t index) {
    return w_.frames_until([&] {
      return !view().requests.edit_waiting() && view().line_editor && view().line_editor->block == index && editor_node();
    }, 300);
  };
  const auto [first, first_at] = block("First");
  const auto [second, second_at] = block("Second");
  ASSERT_NE(first, second);
  w_.click(first_at);
  ASSERT_TRUE(editing(first));
  w_.click(second_at);
  ASSERT_TRUE(editing(second)) << "an unchanged editor moves at once";
  EXPECT_EQ(doc().undo_steps(), 0u);

  type("Zebra ");
  w_.click(block("First").second);
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 1u; }, 300));
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));
  ASSERT_TRUE(editing(block("First").first)) << "the clicked paragraph opens once the page shows the edit";
  EXPECT_TRUE(view().line_editor->text.starts_with("First")) << view().line_editor->text;

  // Pressed and let go within one frame, while the changed editor is still
  // open: the edit is queued and the clicked paragraph, found again by its
  // text and box, opens after it.
  type("Yak ");
  const auto [again, again_at] = block("Zebra Second");
  w_.frame_with({tk::event::PointerMoved{again_at},
                 tk::event::PointerButton{again_at, tk::PointerButton::Primary, true, {}},
                 tk::event::PointerButton{again_at, tk::PointerButton::Primary, false, {}}});
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 2u; }, 300));
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));
  ASSERT_TRUE(editing(block("Zebra Second").first)) << "the clicked paragraph opens once the page shows the edit";
  EXPECT_TRUE(view().line_editor->text.starts_with("Zebra Second")) << view().line_editor->text;
  auto blocks = doc().text_blocks(0);
  ASSERT_TRUE(blocks);
  EXPECT_TRUE(std::any_of(blocks->begin(), blocks->end(),
                          [](const auto& b) { return b.text.find("Yak") != std::string::npos; }))
      << "the first paragraph keeps what was typed";
}

// While an editor is open on the page, a drag that starts on another
// paragraph leaves that paragraph where it is, even though the press takes
// the keyboard from the editor.
TEST_F(EditTextWindow, ADragOnAnotherParagraphWhileEditingMovesNothing) {
  open_two_paragraphs();
  auto blocks = doc().text_blocks(0);
  ASSERT_TRUE(blocks && blocks->size() == 2);
  const auto& on = view().pages_on_screen.at(0);
  const auto& page = doc().info().pages.at(0);
  const auto xf = quarn_desktop::canvas::xform::PageXform::of(on.rect, page, on.rotation);
  const auto middle = [&](const std::array<double, 4>& r) {
    return xf.user_to_screen(page, (r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
  };
  const std::array<double, 4> first = (*blocks)[0].rect;
  w_.click(middle((*blocks)[1].rect));
  ASSERT_TRUE(w_.frames_until([&] { return view().line_editor && view().line_editor->block == 1u && editor_node(); }));

  w_.drag(middle(first), middle(first) + tk::Vec2{60, 80});
  settle();
  EXPECT_EQ(doc().undo_steps(), 0u) << doc().undo_label().value_or("");
  auto after = doc().text_blocks(0);
  ASSERT_TRUE(after && after->size() == 2);
  const auto top = std::find_if(after->begin(), after->end(), [](const auto& b) { return b.text.starts_with("First"); });
  ASSERT_NE(top, after->end());
  EXPECT_NEAR(top->rect[0], first[0], 0.5);
  EXPECT_NEAR(top->rect[3], first[3], 0.5);
}

// A paragraph under the pointer offers itself to the page router: its body
// moves it and its sides widen it while no editor is open on the page;
// the paragraph being edited answers above every handle, with the text
// cursor, and only Edit text (or Add text over text) sees paragraphs.
TEST_F(EditTextWindow, AParagraphIsAHitTargetByItsBodyAndSides) {
  namespace pi = quarn_desktop::canvas::page_input;
  namespace pl = quarn_desktop::tools::page_layer;
  namespace pr = quarn_desktop::canvas::page_router;
  namespace tool = quarn_desktop::state::tool;
  open({file_.string()});
  auto blocks = doc().text_blocks(0);
  ASSERT_TRUE(blocks && !blocks->empty());
  const auto& r = blocks->front().rect;
  const auto& on = view().pages_on_screen.at(0);
  const auto& page = doc().info().pages.at(0);
  const auto xf = quarn_desktop::canvas::xform::PageXform::of(on.rect, page, on.rotation);
  const tk::Vec2 middle = xf.user_to_screen(page, (r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
  const tk::Vec2 right = xf.user_to_screen(page, r[2], (r[1] + r[3]) / 2);
  auto hits = [&](quarn_desktop::state::QuickTool t, tk::Vec2 at, bool edit_enabled = true) {
    pi::PageToolCx cx;
    cx.tool = std::move(t);
    cx.document = &doc();
    cx.edit_enabled = edit_enabled;
    pl::PageHits h = pl::PageHits::of(cx, {0, xf});
    h.blocks = quarn_desktop::canvas::cached_text_blocks(view().text_blocks, doc(), 0);
    return h.hits(view(), at, false);
  };
  struct Case {
    const char* what;
    std::size_t n;
    pr::ParagraphPart part;
    std::uint8_t priority;
    pr::Cursor cursor;
  };
  auto check = [&](const std::vector<pr::Hit>& found, const Case& c) {
    ASSERT_EQ(found.size(), c.n) << c.what;
    if (c.n == 0) return;
    const auto* p = std::get_if<pr::Owner::Paragraph>(&found[0].owner.value);
    ASSERT_TRUE(p) << c.what;
    EXPECT_EQ(p->block, 0u) << c.what;
    EXPECT_EQ(p->part, c.part) << c.what;
    EXPECT_EQ(found[0].priority, c.priority) << c.what;
    EXPECT_EQ(found[0].cursor, c.cursor) << c.what;
  };
  using P = pr::ParagraphPart;
  check(hits(tool::EditText{}, middle), {"the body", 1, P::Body, 1, pr::Cursor::Move});
  check(hits(tool::EditText{}, right), {"the right side", 1, P::Right, 6, pr::Cursor::ResizeHorizontal});
  check(hits(tool::AddText{}, middle), {"Add text over text", 1, P::Body, 1, pr::Cursor::Move});
  check(hits(tool::Select{}, middle), {"not under Select", 0, P::Body, 0, pr::Cursor::Default});
  check(hits(tool::EditText{}, middle, false), {"not without editing", 0, P::Body, 0, pr::Cursor::Default});
  check(hits(tool::EditText{}, on.rect.min - tk::Vec2{5, 5}), {"not off the page", 0, P::Body, 0, pr::Cursor::Default});
  open_editor();
  check(hits(tool::EditText{}, middle), {"the edited paragraph", 1, P::Body, 7, pr::Cursor::Text});
  check(hits(tool::EditText{}, right), {"no side while editing", 1, P::Body, 7, pr::Cursor::Text});
}

// A command finishes the open paragraph before it runs: a save keeps what
// was typed, and an undo (from the menu; Ctrl+Z belongs to the field) takes
// back that very edit instead of stepping past the open editor.
TEST_F(EditTextWindow, ACommandFinishesTheOpenParagraphFirst) {
  open({file_.string()});
  open_editor();
  type("Zebra ");
  ASSERT_TRUE(w_.app->execute("file.save"));
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 500));
  EXPECT_FALSE(view().line_editor);
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));
  EXPECT_EQ(lines_of(run("pdftotext '" + file_.string() + "' -")).at(0).rfind("Zebra ", 0), 0u);

  open_editor();
  type("Yak ");
  ASSERT_TRUE(w_.app->execute("edit.undo"));
  settle();
  w_.frame();
  EXPECT_FALSE(view().line_editor);
  ASSERT_TRUE(w_.app->docs.notices.toast);
  EXPECT_EQ(w_.app->docs.notices.toast->text, "Undid Edit text");
  EXPECT_EQ(doc().undo_steps(), 1u);
  auto blocks = doc().text_blocks(0);
  ASSERT_TRUE(blocks && !blocks->empty());
  EXPECT_EQ(blocks->front().text.rfind("Zebra ", 0), 0u) << blocks->front().text;

  // A redo while there is typing leaves the typing and the step to redo.
  open_editor();
  type("Moose ");
  ASSERT_TRUE(w_.app->execute("edit.redo"));
  w_.frame();
  ASSERT_TRUE(view().line_editor);
  EXPECT_EQ(view().line_editor->text.rfind("Moose ", 0), 0u);
  EXPECT_EQ(doc().undo_steps(), 1u);
  w_.press_key(tk::Key::Escape);
  settle();
  ASSERT_TRUE(w_.app->execute("edit.redo"));
  settle();
  EXPECT_EQ(doc().undo_steps(), 2u);
}

TEST_F(EditTextWindow, AClickElsewhereOnThePageCommits) {
  open({file_.string()});
  open_editor();
  type("Zebra ");
  const tk::Rect page = view().pages_on_screen.at(0).rect;
  const float below = std::min(page.max.y, view().viewport.max.y) - 40.0f;
  ASSERT_GT(below, view().line_editor->screen_rect[3] + 20.0f) << "room on the page under the paragraph";
  w_.click({page.center().x, below});
  settle();
  EXPECT_FALSE(view().line_editor);
  EXPECT_EQ(doc().undo_steps(), 1u);
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));
}

// A double click on a word of a paragraph not yet open opens the editor
// with that word selected, so what is typed replaces the word whole
// instead of landing inside it.
TEST_F(EditTextWindow, ADoubleClickSelectsTheWordAndTypingReplacesIt) {
  open({file_.string()});
  const tk::Vec2 at = paragraph_point();
  // The first click opens the editor, which shows in the frame it then asks
  // for, once the paragraph's fonts are in; a double click's second click,
  // however quick, comes after that frame and lands on it.
  w_.click(at);
  w_.frame();
  w_.press(at, {}, true);
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}}});
  ASSERT_TRUE(w_.frames_until([&] { return view().line_editor.has_value() && editor_node(); }));
  ASSERT_TRUE(view().line_editor->selection) << "the word is selected";
  const std::string text = view().line_editor->text;
  const auto [from, to] = *view().line_editor->selection;
  ASSERT_LT(from, to);
  const std::string word = text.substr(from, to - from);
  EXPECT_EQ(word.find_first_of(" \n"), std::string::npos) << word;
  EXPECT_TRUE(from == 0 || text[from - 1] == ' ' || text[from - 1] == '\n') << text << " from " << from;
  EXPECT_TRUE(to == text.size() || text[to] == ' ' || text[to] == '\n') << text << " to " << to;
  type("Howdy");
  EXPECT_EQ(view().line_editor->text, text.substr(0, from) + "Howdy" + text.substr(to));
}

// A paragraph set in an embedded Type 1 font (pdfLaTeX's Computer Modern)
// has no page font the editor offers, so it is drawn in the interface fonts,
// each line spaced out to its width on the page: an unchanged paragraph
// keeps its rows, and every row stays as wide as the line it stands for.
TEST_F(EditTextWindow, AType1ParagraphIsEditedInTheInterfaceFontsFittedToItsLines) {
  const auto latex = ws::corpus_file("004-");
  if (!latex) GTEST_SKIP() << "corpus file 004 is missing";
  open({latex->string()});
  open_editor();
  const auto& e = *view().line_editor;
  EXPECT_TRUE(e.source_fonts.empty()) << "a Type 1 font is not one the editor offers";
  ASSERT_TRUE(e.paragraph);
  const auto& r = e.screen_rect;
  const float zoom = (r[2] - r[0]) / (e.user_rect[2] - e.user_rect[0]);
  const tk::LayoutJob job =
      et::layout::editor_job(w_.window->ctx(), e, e.text, zoom, std::numeric_limits<float>::infinity());
  ASSERT_FALSE(job.sections.empty());
  for (const auto& section : job.sections)
    EXPECT_FALSE(section.format.font.family.name.starts_with("pdf-source-")) << section.format.font.family.name;
  const auto g = et::layout::editor_galley(w_.window->ctx(), e, e.text, zoom, e.width);
  const auto& p = *e.paragraph;
  ASSERT_EQ(g->rows.size(), p.block.rows.size()) << "the unchanged paragraph keeps its rows";
  for (std::size_t k = 0; k < g->rows.size(); ++k) {
    double left = std::numeric_limits<double>::infinity(), right = -left;
    for (std::size_t i : p.block.rows[k]) {
      left = std::min(left, p.lines.at(i).rect[0]);
      right = std::max(right, p.lines.at(i).rect[2]);
    }
    EXPECT_NEAR(g->rows[k].rect.width(), (right - left) * zoom, 2.0) << "row " << k;
  }
}

TEST_F(EditTextWindow, TheFormatPanelRestylesTheOpenParagraphInOneStep) {
  open({file_.string()});
  open_editor();
  std::optional<tk::Rect> bold;
  ASSERT_TRUE(w_.frames_until([&] {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == "Bold" && n.role == tk::Role::Button && n.bounds.is_positive()) bold = n.bounds;
    return bold.has_value();
  }, 100)) << "the Edit panel offers the paragraph's format";
  // The format follows the panel's rows: turn the pane's wheel until its
  // buttons are in sight.
  for (int turn = 0; turn < 20 && bold->max.y > 790.0f; ++turn) {
    w_.wheel({bold->center().x, 400.0f}, -3);
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == "Bold" && n.role == tk::Role::Button) bold = n.bounds;
  }
  ASSERT_LE(bold->max.y, 790.0f) << "the format section scrolls into sight";
  // A word selected in the editor: the format applies, and the editor,
  // never closed, shows the rewritten paragraph without a selection.
  view().line_editor->selection = std::pair<std::size_t, std::size_t>{0, 5};
  view().line_editor->wants_focus = true;
  w_.frame();
  const std::size_t rows = doc().text_blocks(0)->front().rows.size();
  w_.click(bold->center());
  bool closed = false;
  ASSERT_TRUE(w_.frames_until([&] {
    closed |= !view().line_editor.has_value();
    return doc().undo_steps() == 1u;
  }, 300));
  EXPECT_FALSE(closed) << "the editor stays open across the apply";
  ASSERT_TRUE(view().line_editor.has_value());
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));
  EXPECT_TRUE(view().line_editor->applied_look.bold) << "the editor holds the restyled paragraph";
  EXPECT_FALSE(view().line_editor->selection) << "no selection after the apply";
  EXPECT_EQ(view().line_editor->text, view().line_editor->applied_text);
  EXPECT_EQ(view().line_editor->text, doc().text_blocks(0)->front().editor_text) << "the text as the page now reads";
  EXPECT_EQ(view().line_editor->multiline, doc().text_blocks(0)->front().rows.size() > 1) << rows;
}

// The page does not say how its lines were aligned: the paragraph opened
// again after an alignment change shows the alignment chosen.
TEST_F(EditTextWindow, AnAlignmentChosenInThePanelStaysWithTheReopenedParagraph) {
  open({file_.string()});
  open_editor();
  auto button = [&](std::string_view label) {
    std::optional<tk::Rect> found;
    w_.frames_until([&] {
      for (const auto& n : w_.window->ctx().access().nodes())
        if (n.label == label && n.role == tk::Role::Button && n.bounds.is_positive()) found = n.bounds;
      return found.has_value();
    }, 100);
    return found;
  };
  const auto alignment = button("Alignment");
  ASSERT_TRUE(alignment) << "the Edit panel offers the paragraph's alignment";
  w_.click(alignment->center());
  const auto centre = button("Centre");
  ASSERT_TRUE(centre) << "the alignment menu opened";
  w_.click(centre->center());
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 1u && view().line_editor.has_value(); }, 300));
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));
  const auto& e = *view().line_editor;
  EXPECT_EQ(e.look.align, types::Align::Center);
  EXPECT_EQ(e.applied_look.align, types::Align::Center);
  EXPECT_FALSE(view().committed_editor) << "nothing is kept once the editor is open again";
  EXPECT_FALSE(et::finished_edit(e).has_value()) << "the reopened editor holds no change of its own";
}

// An installed face chosen in the panel's font drop-down is embedded as
// one step, and the open paragraph is rewritten in it as the next.
TEST_F(EditTextWindow, AnInstalledFontFromThePanelIsEmbeddedAndTheParagraphSwitchesToIt) {
  const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  if (!fs::exists(serif)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  ::setenv("QUARN_FONT_DIRS", serif.parent_path().c_str(), 0);
  open({file_.string()});
  open_editor();
  auto node = [&](const std::string& label, tk::Role role) -> std::optional<tk::AccessNode> {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && n.role == role && n.bounds.is_positive()) return n;
    return std::nullopt;
  };
  auto entry = [&](const std::string& label) -> std::optional<tk::AccessNode> {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && n.bounds.is_positive()) return n;
    return std::nullopt;
  };
  ASSERT_TRUE(w_.frames_until([&] { return node("Font", tk::Role::ComboBox).has_value(); }, 100));
  // The installed fonts are found on a worker; the open list fills in when
  // they are.
  for (int tries = 0; tries < 20 && !entry("DejaVuSerif"); ++tries) {
    if (!entry("Installed fonts…")) w_.click(node("Font", tk::Role::ComboBox)->bounds.center());
    w_.frames_until([&] { return entry("DejaVuSerif").has_value(); }, 50);
  }
  ASSERT_TRUE(entry("DejaVuSerif")) << "the drop-down lists the installed DejaVu Serif";
  // Scrolled into the open list's view before it is clicked.
  auto list = [&]() -> std::optional<tk::AccessNode> {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::ListBox && n.bounds.is_positive()) return n;
    return std::nullopt;
  };
  ASSERT_TRUE(list());
  auto in_view = [&] {
    return entry("DejaVuSerif") && list() && list()->bounds.shrink(4).contains(entry("DejaVuSerif")->bounds.center());
  };
  for (int k = 0; k < 400 && entry("DejaVuSerif") && list() && !in_view(); ++k) {
    const bool above = entry("DejaVuSerif")->bounds.center().y < list()->bounds.min.y;
    const tk::event::Wheel wheel{{0, above ? 1.0f : -1.0f}, {}, tk::WheelUnit::Line, tk::WheelPhase::Move,
                                 tk::wheel_source_mouse};
    w_.frame_with({tk::event::PointerMoved{list()->bounds.center()}, wheel});
    // A smooth scroll comes to rest before the next look.
    for (int rest = 0; rest < 8; ++rest) w_.frame();
  }
  ASSERT_TRUE(entry("DejaVuSerif") && list()->bounds.shrink(4).contains(entry("DejaVuSerif")->bounds.center()));
  w_.click(entry("DejaVuSerif")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 2u && view().line_editor.has_value(); }, 300))
      << doc().undo_steps() << " steps, "
      << (w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : std::string("no notice"));
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Edit text"));
  const auto& toast = w_.app->docs.notices.toast;
  EXPECT_FALSE(toast && toast->text == "That font was added to the document, but this paragraph couldn't switch to it.");
  ASSERT_FALSE(w_.app->prefs.recent_fonts.empty());
  EXPECT_EQ(w_.app->prefs.recent_fonts.front().family, "DejaVu Serif");
  // The page's paragraph now draws in the embedded serif face.
  w_.press_key(tk::Key::Escape);
  settle();
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 500));
  const std::string fonts = run("pdffonts '" + file_.string() + "' 2>/dev/null");
  EXPECT_NE(fonts.find("DejaVuSerif"), std::string::npos) << fonts;
}

// "Installed fonts…" opens the picker of the faces found when the program
// first looked (once per process: a face installed later is not offered);
// the face picked there is embedded and the paragraph switches to it, as
// with a face from the drop-down.
TEST_F(EditTextWindow, InstalledFontsOpensThePickerThatAnswersTheParagraph) {
  const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  if (!fs::exists(serif)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const fs::path fonts = dir_ / "fonts";
  fs::create_directories(fonts);
  const char* before = std::getenv("QUARN_FONT_DIRS");
  const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("QUARN_FONT_DIRS", fonts.c_str(), 1);
  fs::copy_file(serif, fonts / "DejaVuSerif.ttf");
  // What earlier tests of this process found is not this folder's.
  quarn_desktop::files::testing::forget_installed_fonts();
  open({file_.string()});
  open_editor();
  auto entry = [&](const std::string& label, std::optional<tk::Role> role = {}) -> std::optional<tk::AccessNode> {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && (!role || n.role == *role) && n.bounds.is_positive()) return n;
    return std::nullopt;
  };
  ASSERT_TRUE(w_.frames_until([&] { return entry("Font", tk::Role::ComboBox).has_value(); }, 100));
  ASSERT_TRUE(w_.frames_until(
      [&] { return quarn_desktop::files::installed_font_files(w_.window->ctx()).has_value(); }, 300));
  // A face installed after that first look stays unknown.
  const fs::path sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (fs::exists(sans)) fs::copy_file(sans, fonts / "DejaVuSans.ttf");
  for (int tries = 0; tries < 5 && !entry("Installed fonts…"); ++tries) {
    w_.click(entry("Font", tk::Role::ComboBox)->bounds.center());
    w_.frames_until([&] { return entry("Installed fonts…").has_value(); }, 50);
  }
  ASSERT_TRUE(entry("Installed fonts…"));
  w_.click(entry("Installed fonts…")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().file_work().font_picker.has_value(); }, 50))
      << "the picker opens";
  ASSERT_TRUE(w_.frames_until([&] { return entry("Installed fonts", tk::Role::Label).has_value(); }, 50))
      << "the picker is drawn";
  ASSERT_TRUE(w_.frames_until([&] { return entry("DejaVuSerif", tk::Role::ListBoxOption).has_value(); }, 300))
      << "the face found at the first look is offered";
  EXPECT_FALSE(entry("DejaVuSans", tk::Role::ListBoxOption).has_value()) << "the program looked once";
  w_.click(entry("DejaVuSerif", tk::Role::ListBoxOption)->bounds.center());
  EXPECT_TRUE(w_.frames_until([&] { return !entry("Installed fonts", tk::Role::Label).has_value(); }, 20))
      << "choosing a face closes the picker";
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 2u && view().line_editor.has_value(); }, 300))
      << doc().undo_steps() << " steps, "
      << (w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : std::string("no notice"));
  ASSERT_FALSE(w_.app->prefs.recent_fonts.empty());
  EXPECT_EQ(w_.app->prefs.recent_fonts.front().family, "DejaVu Serif");
  if (kept)
    ::setenv("QUARN_FONT_DIRS", kept->c_str(), 1);
  else
    ::unsetenv("QUARN_FONT_DIRS");
  quarn_desktop::files::testing::forget_installed_fonts();
}

TEST_F(EditTextWindow, TheFieldsMenuPastesAtTheEndAndCopiesOnlyASelection) {
  open({file_.string()});
  open_editor();
  quarn_platform::os_clipboard::set_text_reader([] { return std::optional<std::string>(" XYZ"); });
  const std::string before = view().line_editor->text;
  const auto& r = view().line_editor->screen_rect;
  const tk::Vec2 at{(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
  w_.frame_with({tk::event::PointerMoved{at}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}}});
  auto node = [&](const std::string& label) -> std::optional<tk::AccessNode> {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && n.bounds.is_positive()) return n;
    return std::nullopt;
  };
  ASSERT_TRUE(w_.frames_until([&] { return node("Paste text").has_value(); }, 50));
  ASSERT_TRUE(node("Copy"));
  EXPECT_FALSE(node("Copy")->enabled) << "nothing is selected";
  EXPECT_TRUE(node("Copy style"));
  w_.click(node("Paste text")->bounds.center());
  w_.frames_until([&] { return !node("Paste text"); }, 50);
  quarn_platform::os_clipboard::set_text_reader({});
  ASSERT_TRUE(view().line_editor);
  EXPECT_EQ(view().line_editor->text, before + " XYZ") << "appended at the end, not at the caret";
  EXPECT_EQ(view().line_editor->selection, (std::pair<std::size_t, std::size_t>{before.size(), before.size() + 4}));
}

TEST_F(EditTextWindow, EscapeDropsTheTypingWithoutAnEdit) {
  open({file_.string()});
  open_editor();
  ASSERT_TRUE(view().line_editor);
  const std::size_t page = view().line_editor->page, block = view().line_editor->block;
  type("Zebra ");
  w_.press_key(tk::Key::Escape);
  settle();
  EXPECT_FALSE(view().line_editor);
  EXPECT_EQ(doc().undo_steps(), 0u);
  EXPECT_FALSE(doc().is_modified());
  // The paragraph stays selected as an object.
  auto selected_alone = [&] {
    return view().objects.page == std::optional<std::size_t>(page) && view().objects.objects.size() == 1u &&
           view().objects.objects[0].kind == quarn_edit::objects::ObjectKind::Text &&
           view().objects.objects[0].index == block;
  };
  EXPECT_TRUE(selected_alone());
  // A plain click on it is a press on the selection, which starts a move:
  // let go where it began, the paragraph stays selected and no editor
  // opens. A double click goes on to the paragraph and opens its editor.
  w_.click(paragraph_point());
  for (int i = 0; i < 5; ++i) w_.frame();
  EXPECT_FALSE(view().line_editor) << "a click on the selected paragraph keeps it an object";
  EXPECT_TRUE(selected_alone());
  EXPECT_EQ(doc().undo_steps(), 0u) << "a move that went nowhere queues nothing";
  open_editor(2);
  EXPECT_EQ(view().line_editor->block, block);
  EXPECT_TRUE(view().objects.objects.empty()) << "the editor takes over from the object selection";
  // The double click selects the word it is on, as it does in an open
  // editor, so that typing replaces it.
  for (int i = 0; i < 3; ++i) w_.frame();
  ASSERT_TRUE(view().line_editor);
  const auto& e = *view().line_editor;
  ASSERT_TRUE(e.selection) << "no word selected";
  const std::string word = e.text.substr(e.selection->first, e.selection->second - e.selection->first);
  EXPECT_FALSE(word.empty());
  EXPECT_EQ(word.find(' '), std::string::npos) << word;
}

TEST_F(EditTextWindow, AFailedApplyPutsTheEditorBack) {
  open({file_.string()});
  open_editor();
  type("Zebra ");
  view().line_editor->block = 999;  // a paragraph the page does not have: the rewrite fails
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  settle();
  ASSERT_TRUE(view().line_editor) << "the typing is not lost";
  EXPECT_EQ(view().line_editor->text.rfind("Zebra ", 0), 0u);
  EXPECT_EQ(doc().undo_steps(), 0u);
  w_.frame();
  EXPECT_TRUE(w_.window->ctx().has_focus(et::field_id()) || view().line_editor->wants_focus);
}

TEST_F(EditTextWindow, ATabSwitchKeepsTheFieldsUndo) {
  const fs::path second = dir_ / "second.pdf";
  fs::copy_file(file_, second);
  open({file_.string(), second.string()});
  ASSERT_EQ(w_.app->docs.tabs.size(), 2u);
  if (w_.app->docs.active != 0u) w_.app->execute("view.next_tab");
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.active == 0u; }));
  ASSERT_TRUE(shown());
  open_editor();
  type("Zebra ");
  const std::string applied = view().line_editor->applied_text;

  w_.app->execute("view.next_tab");
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.active == 1u; }));
  ASSERT_TRUE(shown());
  open_editor();
  type("Yak ");

  w_.app->execute("view.previous_tab");
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.active == 0u && view().line_editor.has_value(); }));
  for (int i = 0; i < 3; ++i) w_.frame();
  ASSERT_TRUE(view().line_editor) << "coming back is not a commit";
  EXPECT_EQ(view().line_editor->text.rfind("Zebra ", 0), 0u);
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(view().line_editor);
  EXPECT_EQ(view().line_editor->text, applied) << "the first tab's typing undoes in its field";
  EXPECT_EQ(doc().undo_steps(), 0u);
}

}  // namespace QUARN_TEST_FILE
