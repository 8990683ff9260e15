// The Combine tab's grid in the real window: two generated files show two
// cards whose thumbnails are drawn by the background renderer, a damaged
// file's card says what is wrong, and the page preview opens on a page and
// pages through with the arrow keys and its buttons; the page size follows
// its keys, slider, buttons and Ctrl+wheel, every file expands and
// collapses at once, the arrow keys move along the cards, and marked page
// cards go with Delete.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/combine_ui/card.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_desktop/workflows/combine_ui/workflow.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace cg = quarn_desktop::workflows::combine_grid;
using Purpose = quarn_desktop::files::FilePurpose;

namespace {


// A PDF of `pages` pages, each a blue block on white.
fs::path write_pdf(const fs::path& dir, const std::string& name, std::size_t pages) {
  quarn_testkit::PdfBuilder b;
  for (std::size_t i = 0; i < pages; ++i) b.add_page("0 0 1 rg 100 150 412 500 re f", 612, 792);
  const auto bytes = b.build();
  const fs::path path = dir / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// How many pixels inside the rectangle are clearly blue.
std::size_t blue_pixels(const tk::ColorImage& shot, tk::Rect r) {
  std::size_t n = 0;
  for (auto y = static_cast<std::uint64_t>(std::max(0.0f, r.min.y)); y < shot.height && y < r.max.y; ++y)
    for (auto x = static_cast<std::uint64_t>(std::max(0.0f, r.min.x)); x < shot.width && x < r.max.x; ++x) {
      const tk::Color32 c = shot.pixels[y * shot.width + x];
      if (c.b > 180 && c.r < 90 && c.g < 90) ++n;
    }
  return n;
}

bool all_ready(ws::AppWindow& w, std::size_t count) {
  const auto states = w.app->parts().combining().thumbnails();
  std::size_t ready = 0;
  for (const auto& s : states) ready += s.kind == cg::ThumbState::Kind::Ready;
  return ready >= count;
}

}  // namespace

TEST(CombineGridWindow, CardsShowThumbnailsAndThePreviewPagesThrough) {
  const fs::path dir = ws::temp_dir("quarn-combine-grid");
  ASSERT_FALSE(dir.empty());
  const fs::path one = write_pdf(dir, "one.pdf", 1);
  const fs::path three = write_pdf(dir, "three.pdf", 3);
  const fs::path damaged = dir / "damaged.pdf";
  std::ofstream(damaged) << "%PDF-1.7\nthis is not a PDF body\n";
  ws::AppWindow w = ws::open_app(dir, {}, {}, std::array<int, 2>{1400, 900});
  ASSERT_TRUE(w.window) << w.error;
  w.frame();
  ASSERT_TRUE(w.app->execute("page.combine"));
  w.app->parts().file_work().use_paths(Purpose::of(Purpose::Kind::Combine), {one, three});
  ASSERT_EQ(w.app->parts().combining().workflow.files.size(), 2u);

  // The grid: two cards, and their pictures come from the renderer.
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Grid view") != nullptr; }));
  w.click(node_labelled(w, "Grid view")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return w.app->prefs.combine_grid && node_labelled(w, "one.pdf"); }));
  std::size_t most_threads = 0;
  ASSERT_TRUE(w.frames_until([&] {
    most_threads = std::max(most_threads, w.app->parts().combining().thumbs.threads_in_use());
    return all_ready(w, 2);
  })) << w.app->parts().combining().thumbnails()[0].debug_text();
  EXPECT_LE(most_threads, cg::kThreadBudget);
  w.frame();
  const tk::AccessNode* card_one = node_labelled(w, "one.pdf");
  const tk::AccessNode* card_three = node_labelled(w, "three.pdf");
  ASSERT_TRUE(card_one && card_three);
  EXPECT_EQ(card_one->role, tk::Role::ListBoxOption);
  EXPECT_EQ(card_three->description.value_or(""), "3 pages");
  const tk::ColorImage shot = w.window->read_pixels();
  ws::save_png(shot, "combine_grid_cards.png");
  EXPECT_GT(blue_pixels(shot, card_one->bounds), 2000u) << "the first card's thumbnail is blank";
  EXPECT_GT(blue_pixels(shot, card_three->bounds), 2000u) << "the second card's thumbnail is blank";
  const auto ready = w.app->parts().combining().thumbnails()[1];
  EXPECT_EQ(ready.page, 0u);
  // Drawn at the card's size: a Letter page fitted into 132 by 172 points.
  EXPECT_NEAR(ready.width, 132, 1);
  EXPECT_NEAR(ready.height, 171, 1);

  // A damaged file says so on its card, with no picture asked for.
  w.app->parts().file_work().use_paths(Purpose::of(Purpose::Kind::Combine), {damaged});
  ASSERT_EQ(w.app->parts().combining().workflow.files.size(), 3u);
  ASSERT_TRUE(w.app->parts().combining().workflow.files[2].problem.has_value());
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "damaged.pdf") != nullptr; }));
  const std::string said = node_labelled(w, "damaged.pdf")->description.value_or("");
  EXPECT_NE(said.find(*w.app->parts().combining().workflow.files[2].problem), std::string::npos) << said;
  EXPECT_EQ(w.app->parts().combining().thumbnails()[2].kind, cg::ThumbState::Kind::None);
  ws::save_png(w.window->read_pixels(), "combine_grid_damaged.png");

  // The preview: the hover toolbar's Preview opens it on the first page taken.
  w.frame_with({tk::event::PointerMoved{node_labelled(w, "three.pdf")->bounds.center()}});
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Preview") != nullptr; }));
  w.click(node_labelled(w, "Preview")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Page 1 of 3") != nullptr; }));
  ASSERT_TRUE(w.frames_until([&] {
    auto shown = w.app->parts().combining().preview();
    return shown && shown->state.kind == cg::ThumbState::Kind::Ready;
  }));
  EXPECT_EQ(w.app->parts().combining().preview()->name, "three.pdf");
  const tk::ColorImage big = w.window->read_pixels();
  ws::save_png(big, "combine_grid_preview.png");
  EXPECT_GT(blue_pixels(big, tk::Rect::from_min_size({0, 0}, {1400, 900})), 100000u);
  // Left on the first page does nothing; Right steps on, and the button back.
  w.press_key(tk::Key::ArrowLeft);
  w.frame();
  EXPECT_EQ(w.app->parts().combining().preview()->page, 0u);
  w.press_key(tk::Key::ArrowRight);
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Page 2 of 3") != nullptr; }));
  EXPECT_EQ(w.app->parts().combining().preview()->page, 1u);
  w.click(node_labelled(w, "Previous page")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Page 1 of 3") != nullptr; }));
  // Escape closes it.
  w.press_key(tk::Key::Escape);
  ASSERT_TRUE(w.frames_until([&] { return !w.app->parts().combining().workflow.tab.preview; }));

  // Expanded, the file shows a card per page; page 3 dragged before page 1
  // takes that place.
  w.frame_with({tk::event::PointerMoved{node_labelled(w, "three.pdf")->bounds.center()}});
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Expand") != nullptr; }));
  w.click(node_labelled(w, "Expand")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Page 3 \u00B7 three.pdf") != nullptr; }));
  const tk::Rect first_page = node_labelled(w, "Page 1 \u00B7 three.pdf")->bounds;
  w.drag(node_labelled(w, "Page 3 \u00B7 three.pdf")->bounds.center(),
         {first_page.min.x + 10, first_page.center().y});
  w.frame();
  ASSERT_EQ(w.app->parts().combining().workflow.files.size(), 3u);
  EXPECT_EQ(std::get<std::vector<std::size_t>>(w.app->parts().combining().workflow.files[1].pages_taken()),
            (std::vector<std::size_t>{2, 0, 1}));
  ws::save_png(w.window->read_pixels(), "combine_grid_expanded.png");

  // Removing the previewed file closes the preview.
  auto& combine = w.app->parts().combining().workflow;
  combine.apply(quarn_desktop::workflows::combine_ui::action::Preview{combine.files[1].entry_id});
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Page 1 of 3") != nullptr; }));
  combine.apply(quarn_desktop::workflows::combine_ui::action::Remove{combine.files[1].entry_id});
  w.frame();
  w.frame();
  EXPECT_FALSE(w.app->parts().combining().workflow.tab.preview);
  EXPECT_FALSE(node_labelled(w, "Page 1 of 3"));

  // Closing the tab lets every picture and pool go.
  w.app->parts().combining().close_tab();
  w.frame();
  EXPECT_EQ(w.app->parts().combining().thumbs.jobs(), 0u);
  EXPECT_EQ(w.app->parts().combining().thumbs.texture_bytes(), 0u);
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

TEST(CombineGridWindow, PageSizeKeysSliderButtonsAndExpandCollapseAll) {
  const fs::path dir = ws::temp_dir("quarn-combine-zoom");
  ASSERT_FALSE(dir.empty());
  const fs::path three = write_pdf(dir, "three.pdf", 3);
  const fs::path one = write_pdf(dir, "one.pdf", 1);
  ws::AppWindow w = ws::open_app(dir, {}, {}, std::array<int, 2>{1400, 900});
  ASSERT_TRUE(w.window) << w.error;
  w.frame();
  ASSERT_TRUE(w.app->execute("page.combine"));
  w.app->parts().file_work().use_paths(Purpose::of(Purpose::Kind::Combine), {three, one});
  ASSERT_EQ(w.app->parts().combining().workflow.files.size(), 2u);
  // A new installation starts in grid view, at 100 %.
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "three.pdf") && node_labelled(w, "Page size"); }));
  EXPECT_TRUE(w.app->prefs.combine_grid);
  EXPECT_EQ(node_labelled(w, "Reset page size")->value, "100%");
  const float width_at_100 = node_labelled(w, "three.pdf")->bounds.width();
  auto zoom_becomes = [&](float z) {
    return w.frames_until([&] { return std::abs(w.app->prefs.combine_zoom - z) < 1e-4f; }, 60);
  };

  // The keys step through the sizes; Ctrl+0 goes back to 100 %.
  const tk::Modifiers ctrl{.ctrl = true, .command = true};
  w.press_key(tk::Key::Plus, ctrl);
  ASSERT_TRUE(zoom_becomes(1.25f)) << w.app->prefs.combine_zoom;
  EXPECT_EQ(node_labelled(w, "Reset page size")->value, "125%");
  EXPECT_GT(node_labelled(w, "three.pdf")->bounds.width(), width_at_100 * 1.1f) << "the cards did not grow";
  w.press_key(tk::Key::Minus, ctrl);
  w.press_key(tk::Key::Minus, ctrl);
  ASSERT_TRUE(zoom_becomes(0.8f)) << w.app->prefs.combine_zoom;
  w.press_key(tk::Key::Num0, ctrl);
  ASSERT_TRUE(zoom_becomes(1.0f)) << w.app->prefs.combine_zoom;

  // The slider sets a size between the steps: its middle is 280 %. It is
  // a slider to assistive technology, over 60 to 500 %.
  const tk::AccessNode* slider = node_labelled(w, "Page size", {.role = tk::Role::Slider});
  ASSERT_TRUE(slider);
  EXPECT_NEAR(slider->min_value.value_or(0), 60, 0.01);
  EXPECT_NEAR(slider->max_value.value_or(0), 500, 0.01);
  w.click(slider->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return std::abs(w.app->prefs.combine_zoom - 2.8f) < 0.03f; }, 60))
      << w.app->prefs.combine_zoom;
  w.frame();
  EXPECT_NEAR(node_labelled(w, "Page size")->numeric_value.value_or(0), 280, 3);
  ws::save_png(w.window->read_pixels(), "combine_grid_page_size.png");
  // The buttons: a step down to 2.5, back to 100 %, and a step up.
  w.click(node_labelled(w, "Smaller pages")->bounds.center());
  ASSERT_TRUE(zoom_becomes(2.5f)) << w.app->prefs.combine_zoom;
  w.click(node_labelled(w, "Reset page size")->bounds.center());
  ASSERT_TRUE(zoom_becomes(1.0f)) << w.app->prefs.combine_zoom;
  w.click(node_labelled(w, "Larger pages")->bounds.center());
  ASSERT_TRUE(zoom_becomes(1.25f)) << w.app->prefs.combine_zoom;
  // Ctrl+wheel over the cards: a notch is 10 %.
  w.wheel(node_labelled(w, "three.pdf")->bounds.center(), 1, ctrl);
  ASSERT_TRUE(zoom_becomes(1.25f * 1.1f)) << w.app->prefs.combine_zoom;
  w.press_key(tk::Key::Num0, ctrl);
  ASSERT_TRUE(zoom_becomes(1.0f));

  // Expand all shows the three-page file as page cards (the one-page file
  // stays a card); Collapse all folds it again.
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Expand all") != nullptr; }));
  w.click(node_labelled(w, "Expand all")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Page 3 \u00B7 three.pdf") != nullptr; }));
  EXPECT_EQ(w.app->parts().combining().expanded(), (std::vector<std::size_t>{0}));
  EXPECT_TRUE(node_labelled(w, "one.pdf"));
  ws::save_png(w.window->read_pixels(), "combine_grid_expand_all.png");
  w.click(node_labelled(w, "Collapse all")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "three.pdf") != nullptr; }));
  EXPECT_TRUE(w.app->parts().combining().expanded().empty());
  EXPECT_FALSE(node_labelled(w, "Page 3 \u00B7 three.pdf"));

  // The arrows: both cards share a row, so Down goes nowhere, and Right
  // and Left go card by card.
  const tk::Rect three_card = node_labelled(w, "three.pdf")->bounds;
  w.click({three_card.center().x, three_card.max.y - 12});
  ASSERT_TRUE(w.frames_until([&] { return w.app->parts().combining().selection() == std::vector<std::size_t>{0}; }));
  ASSERT_GE(w.app->parts().combining().workflow.tab.grid_columns, 2u);
  w.press_key(tk::Key::ArrowDown);
  w.frame();
  EXPECT_EQ(w.app->parts().combining().selection(), (std::vector<std::size_t>{0})) << "Down moved within the row";
  w.press_key(tk::Key::ArrowRight);
  ASSERT_TRUE(w.frames_until([&] { return w.app->parts().combining().selection() == std::vector<std::size_t>{1}; }));
  EXPECT_EQ(node_labelled(w, "one.pdf")->selected, std::optional<bool>(true));
  w.press_key(tk::Key::ArrowLeft);
  ASSERT_TRUE(w.frames_until([&] { return w.app->parts().combining().selection() == std::vector<std::size_t>{0}; }));

  // Space previews the page card that has the keyboard when it is marked:
  // a click marks page 2, Ctrl+click page 3 as well, and the keyboard is
  // put on page 3's card.
  w.click(node_labelled(w, "Expand all")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Page 3 \u00B7 three.pdf") != nullptr; }));
  const tk::Rect page_two = node_labelled(w, "Page 2 \u00B7 three.pdf")->bounds;
  const tk::Rect page_three = node_labelled(w, "Page 3 \u00B7 three.pdf")->bounds;
  w.click({page_two.center().x, page_two.max.y - 12});
  w.click({page_three.center().x, page_three.max.y - 12}, 1, ctrl);
  ASSERT_TRUE(w.frames_until([&] { return w.app->parts().combining().workflow.tab.marked.size() == 2; }));
  EXPECT_TRUE(w.app->parts().combining().selection().empty()) << "a marked page left its file selected";
  // The click itself gave page 3's card the keyboard.
  ASSERT_TRUE(w.frames_until([&] { return cg::focus_report(w.app->parts().combining().workflow).has_value(); }));
  EXPECT_EQ(cg::focus_report(w.app->parts().combining().workflow)->page_position, 2u);
  w.frame_with({tk::event::Access{node_labelled(w, "Page 3 \u00B7 three.pdf")->id, tk::AccessAction::Focus}});
  ASSERT_TRUE(w.frames_until([&] { return cg::focus_report(w.app->parts().combining().workflow).has_value(); }));
  EXPECT_EQ(cg::focus_report(w.app->parts().combining().workflow)->page_position, 2u);
  EXPECT_TRUE(node_labelled(w, "Page 3 \u00B7 three.pdf")->focused);
  w.press_key(tk::Key::Space);
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Page 3 of 3") != nullptr; }));
  EXPECT_EQ(w.app->parts().combining().preview()->name, "three.pdf");
  ws::save_png(w.window->read_pixels(), "combine_grid_space_preview.png");
  w.press_key(tk::Key::Escape);
  ASSERT_TRUE(w.frames_until([&] { return !w.app->parts().combining().workflow.tab.preview; }));

  // A click on page 1 and Shift+click on page 2 mark both, the keyboard
  // going with the second click; Delete takes them out of the file, and
  // Undo brings them back.
  const tk::Modifiers shift{.shift = true};
  const tk::Rect page_one = node_labelled(w, "Page 1 \u00B7 three.pdf")->bounds;
  w.click({page_one.center().x, page_one.max.y - 12});
  w.click({page_two.center().x, page_two.max.y - 12}, 1, shift);
  ASSERT_TRUE(w.frames_until([&] { return w.app->parts().combining().workflow.tab.marked.size() == 2; }));
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Remove 2 pages") != nullptr; }));
  EXPECT_EQ(cg::focus_report(w.app->parts().combining().workflow)->page_position, 1u);
  ws::save_png(w.window->read_pixels(), "combine_grid_shift_marks.png");
  w.press_key(tk::Key::Delete);
  ASSERT_TRUE(w.frames_until([&] { return w.app->parts().combining().workflow.files[0].range == "3"; }))
      << w.app->parts().combining().workflow.files[0].range;
  EXPECT_EQ(w.app->parts().combining().workflow.files.size(), 2u);
  EXPECT_TRUE(w.app->parts().combining().workflow.tab.marked.empty());
  ASSERT_TRUE(w.app->execute("edit.undo"));
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Page 3 \u00B7 three.pdf") != nullptr; }));
  EXPECT_EQ(w.app->parts().combining().workflow.files[0].range, "");
  w.click(node_labelled(w, "Collapse all")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "three.pdf") != nullptr; }));

  // The view is a preference: the list stays after the tab closes.
  w.click(node_labelled(w, "List view")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return !w.app->prefs.combine_grid; }));
  EXPECT_FALSE(node_labelled(w, "Page size"));
  w.app->parts().combining().close_tab();
  ASSERT_TRUE(w.app->execute("page.combine"));
  w.app->parts().file_work().use_paths(Purpose::of(Purpose::Kind::Combine), {one});
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Pages of one.pdf") != nullptr; }));
  EXPECT_NE(w.app->persist().find(R"("combine_view":"list")"), std::string::npos);
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

}  // namespace QUARN_TEST_FILE
