// Dialogs in a real window: opened by their commands, driven through the
// window's own event stream at the bounds the accessibility tree reports,
// and checked against the saved file with poppler's pdfinfo.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/dialogs/info_dialogs.hpp"
#include "quarn_desktop/dialogs/page_boxes_dialog.hpp"
#include "quarn_desktop/dialogs/properties_dialog.hpp"
#include "quarn_desktop/dialogs/word_count_ui.hpp"
#include "quarn_desktop/prefs/theme.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/paths.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace ws = window_support;
namespace tk = weft_ui::tk;
namespace props = quarn_desktop::dialogs::properties;

namespace {

std::string run(const std::string& command) { return quarn_testkit::command_output(command); }

// The stream is a temporary, so it is flushed and closed at the end of the statement. The file is
// complete on disk before a caller has the application open it.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test a temporary folder and, once open() has run, an application window on one
// document. Lookups return pointers into the context's own list of accessibility nodes, not
// copies, so look a node up again after a frame instead of keeping it. A test calls open() or
// fills w_ itself before it uses any other helper, since they all read w_.
class DialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves SetUp at once and the test body does not run, but TearDown still does.
    // That is why TearDown copes with an empty folder path and with no application.
    if (!ws::have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
    dir_ = ws::temp_dir("quarn-dialogs");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // The order matters: the application shuts down first, then the window and application are
    // released, and only then does the folder holding their open document go.
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Opens a copy of the corpus file with this prefix, or of `bytes`.
  bool open(std::string_view corpus_prefix, std::optional<std::vector<std::uint8_t>> bytes = std::nullopt) {
    // The copy has the same name whatever its source. The revision test relies on this when it
    // expects a tab called "document (revision 8).pdf".
    file_ = dir_ / "document.pdf";
    // Given bytes win, and the prefix is then not read. Without them the corpus file is copied, so
    // edits and saves never touch the corpus itself. A corpus file that is absent gives false,
    // which the tests turn into a skip.
    if (bytes) {
      write_file(file_, *bytes);
    } else {
      auto found = ws::corpus_file(corpus_prefix);
      if (!found) return false;
      std::filesystem::copy_file(*found, file_);
    }
    w_ = ws::open_app(dir_, {file_.string()}, {});
    // With no window the result is false and show_page is not called. Otherwise it is true once
    // the first page is shown, so that commands working on a page have one.
    return w_.window && w_.show_page(0);
  }
  // The document of the first view. It stays the one opened at the start even when a test opens a
  // second tab.
  quarn_desktop::DocId doc() const { return w_.app->view_state.views[0].doc; }

  // Returns the first node in tree order that the predicate accepts, or null if none does, so it
  // can also serve to check that something is absent.
  const tk::AccessNode* node(const std::function<bool(const tk::AccessNode&)>& pick) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (pick(n)) return &n;
    return nullptr;
  }
  // The label must match exactly, and where several nodes share the role and label the first one
  // is returned.
  const tk::AccessNode* labelled(tk::Role role, std::string_view label) {
    return node([&](const tk::AccessNode& n) { return n.role == role && n.label == label; });
  }
  // A widget of the open dialog; the modal keeps everything else out of reach.
  const tk::AccessNode* in_dialog(tk::Role role, std::string_view label) { return labelled(role, label); }
  // Lists each node as role number, label and a mark if it is disabled. The tests append it to
  // their failure messages, to show what was on screen when a lookup failed.
  std::string dump() {
    std::string out;
    for (const auto& n : w_.window->ctx().access().nodes())
      out += std::to_string(static_cast<int>(n.role)) + " '" + n.label + "' " + (n.enabled ? "" : "(off) ") + "\n";
    return out;
  }
  // A dialog's title is the label of its Window node, so this is false both before the dialog is
  // drawn and after it has gone.
  bool dialog_shown(std::string_view title) { return labelled(tk::Role::Window, title) != nullptr; }
  // ASSERT_TRUE needs a function returning void, and it leaves only this helper. A null node is
  // recorded as a failure, but the calling test carries on with its next line.
  void click_node(const tk::AccessNode* n) {
    ASSERT_TRUE(n);
    w_.click(n->bounds.center());
  }
  // Clicks a field, replaces its text and takes it with Enter.
  void type_into(const tk::AccessNode* field, const std::string& text) {
    // The node is read only for this click. The steps below draw frames and go to whatever holds
    // the focus, so the pointer is not needed again.
    click_node(field);
    // Selecting everything first makes the typed text replace the old value instead of being added
    // to it.
    w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
    w_.frame_with({tk::event::Text{text}});
    w_.press_key(tk::Key::Enter);
  }
  // Empty while no undo toast is shown, so a wait that compares it with the full text keeps
  // drawing frames until the toast appears.
  std::string undid_toast() {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::Label && n.label.starts_with("Undid ")) return n.label;
    return {};
  }
  // Uses EXPECT because a function that returns a value cannot contain an ASSERT. If the save
  // fails, the path is still returned and the test goes on to its own checks.
  std::filesystem::path save_copy(const std::string& name) {
    const auto saved = dir_ / name;
    EXPECT_TRUE(w_.app->parts().save_flow().save_doc_to(doc(), saved.string(), true));
    return saved;
  }

  std::filesystem::path dir_, file_;
  ws::AppWindow w_;
};

// ---- The frame ----

TEST_F(DialogWindow, TheDialogWindowFollowsTheTheme) {
  quarn_testkit::PdfBuilder builder;
  builder.add_page("");
  if (!open("", builder.build())) GTEST_SKIP() << "no window";
  namespace prefs = quarn_desktop::prefs;
  // Starting from a set theme makes the later switch to Dark a real change, whatever preference
  // the application began with.
  prefs::set_theme_preference(w_.app->prefs, prefs::ThemePreference::Light, nullptr);
  // A point of the window far from the dialog, before and under it: the
  // backdrop is black at alpha 100 over the whole window.
  auto corner = [&] {
    // Reads the pixel four rows up from the bottom edge, in column 4. In a picture of 1280 by 800
    // that is row 796, so the index is 796 * 1280 + 4 = 1018884.
    const tk::ColorImage shot = w_.window->read_pixels();
    return shot.pixels[static_cast<std::uint64_t>(shot.height - 4) * shot.width + 4];
  };
  // The light theme gets time to settle before the undimmed colour is taken, otherwise a fade
  // still running would be mistaken for dimming.
  for (int i = 0; i < 30; ++i) w_.frame();
  const tk::Color32 bare = corner();
  ASSERT_TRUE(w_.app->execute("file.word_count"));
  ASSERT_TRUE(w_.frames_until([&] { return dialog_shown("Word count"); }, 60));
  for (int i = 0; i < 5; ++i) w_.frame();
  const tk::Color32 dimmed = corner();
  // Black at alpha 100 leaves 155/255 of each channel: 255 becomes 155, and 200 becomes about
  // 121.6. The tolerance of 1.5 allows for rounding in the blend.
  for (auto [before, after] : {std::pair{bare.r, dimmed.r}, {bare.g, dimmed.g}, {bare.b, dimmed.b}})
    EXPECT_NEAR(after, before * (255 - 100) / 255.0, 1.5) << int(before) << " -> " << int(after);
  // A point in the window's margin, beside the content.
  auto fill = [&] {
    // With no dialog the result is transparent, which equals neither of the opaque colours waited
    // for, so a dialog that vanished makes the wait run out and fail.
    const tk::AccessNode* window = labelled(tk::Role::Window, "Word count");
    if (!window) return tk::Color32::transparent();
    const tk::ColorImage shot = w_.window->read_pixels();
    // Bounds are in points while the picture is in pixels, so positions are scaled by the ratio of
    // the two sizes. In a picture twice the window's size, point 8 falls on pixel 16.
    const float sx = static_cast<float>(shot.width) / static_cast<float>(w_.options.width);
    const float sy = static_cast<float>(shot.height) / static_cast<float>(w_.options.height);
    const float x = window->bounds.min.x + 8.0f, y = window->bounds.center().y;
    return shot.pixels[static_cast<std::uint64_t>(y * sy) * shot.width + static_cast<std::uint64_t>(x * sx)];
  };
  EXPECT_TRUE(w_.frames_until([&] { return fill() == tk::Color32::rgb(0xFF, 0xFF, 0xFF); }, 120));
  // The theme changes while the dialog stays open, so this checks that a dialog already on screen
  // takes the new colours without being reopened.
  prefs::set_theme_preference(w_.app->prefs, prefs::ThemePreference::Dark, nullptr);
  EXPECT_TRUE(w_.frames_until([&] { return fill() == tk::Color32::rgb(0x26, 0x26, 0x2A); }, 240));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "dialogs_word_count_dark.png"));
}

// Each dialog is drawn at its own width, whatever was shown before it: a
// 520-point dialog after a wider one is as wide as it is when shown first.
TEST_F(DialogWindow, EachDialogTakesItsOwnWidth) {
  quarn_testkit::PdfBuilder builder;
  for (int i = 0; i < 4; ++i) builder.add_page("");
  if (!open("", builder.build())) GTEST_SKIP() << "no window";
  struct Step {
    std::string_view command, title;
  };
  // Opens the dialog, measures it and closes it again, so each call starts with no dialog open but
  // with whatever size the previous one left behind. It returns 0 if the window was not found.
  auto width_of = [&](const Step& step) -> float {
    EXPECT_TRUE(w_.app->execute(step.command)) << step.command;
    EXPECT_TRUE(w_.frames_until([&] { return dialog_shown(step.title); }, 120)) << step.command << "\n" << dump();
    // A frame more: the window settles at its size.
    w_.frame();
    w_.frame();
    const tk::AccessNode* window = labelled(tk::Role::Window, step.title);
    const float width = window ? window->bounds.width() : 0.0f;
    w_.press_key(tk::Key::Escape);
    EXPECT_TRUE(w_.frames_until([&] { return !dialog_shown(step.title); }, 60)) << step.command;
    return width;
  };
  const Step split{"page.split", "Split document"};
  // The baseline, measured before any wider dialog has been shown. Every later width is compared
  // with it.
  const float first = width_of(split);
  ASSERT_GT(first, 0.0f);
  // Wider dialogs, each with its content width: their windows are wider by
  // just the difference, so none grows past it (the header and footer's
  // style row wraps inside its 720 points).
  struct Wider {
    Step step;
    float content;
  };
  for (const auto& [wider, content] : {Wider{{"edit.header_footer", "Add Header and Footer"}, 720.0f},
                                       Wider{{"help.about", "QUARN"}, 820.0f}, Wider{{"print.dialog", "Print"}, 820.0f}}) {
    // Comparing differences cancels the frame and margins that the windows share. A content width
    // of 720 must come out 200 points wider than the 520-point dialog, and 820 must come out 300
    // wider.
    EXPECT_FLOAT_EQ(width_of(wider) - first, content - 520.0f) << wider.command;
    EXPECT_EQ(width_of(split), first) << "after " << wider.command;
  }
}

// The page dialogs' grids: 12 points from a row's label cell to the control
// it labels, and a row without a label keeps its control in that column.
TEST_F(DialogWindow, GridControlsStandTwelvePointsRightOfTheirLabels) {
  quarn_testkit::PdfBuilder builder;
  for (int i = 0; i < 3; ++i) builder.add_page("");
  if (!open("", builder.build())) GTEST_SKIP() << "no window";
  struct Row {
    std::string_view command, title, label;
    tk::Role control;
    std::string_view below;  // a control of an unlabelled row under it, if any
  };
  const Row rows[] = {
      {"page.rotate_dialog", "Rotate Pages", "Direction:", tk::Role::ComboBox, "Landscape and Portrait Pages"},
      {"page.rotate_dialog", "Rotate Pages", "Rotate:", tk::Role::ComboBox, ""},
      {"page.number", "Number pages", "Style", tk::Role::ComboBox, ""},
      {"page.boxes", "Set Page Boxes", "Top", tk::Role::TextInput, ""},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(w_.app->execute(row.command)) << row.command;
    ASSERT_TRUE(w_.frames_until([&] { return dialog_shown(row.title); }, 120))
        << row.command << "\n" << dump();
    w_.frame();
    const tk::AccessNode* label = labelled(tk::Role::Label, row.label);
    ASSERT_TRUE(label) << row.label << "\n" << dump();
    // The control is found through the id of the label that names it, because a combo box carries
    // its current value as its own label. The check thus also covers the link between label and
    // control.
    const tk::AccessNode* control =
        node([&](const tk::AccessNode& n) { return n.role == row.control && n.labelled_by == label->id; });
    ASSERT_TRUE(control) << row.label << "\n" << dump();
    // Measured from the label's right edge to the control's left edge: a label ending at 160 puts
    // its control at 172.
    EXPECT_FLOAT_EQ(control->bounds.min.x - label->bounds.max.x, 12.0f) << row.label;
    if (!row.below.empty()) {
      // This control has no label in front of it, so it is looked up by its own text and compared
      // with the left edge of the labelled control above.
      const tk::AccessNode* under = labelled(tk::Role::ComboBox, row.below);
      ASSERT_TRUE(under) << row.below;
      EXPECT_FLOAT_EQ(under->bounds.min.x, control->bounds.min.x) << row.below;
    }
    w_.press_key(tk::Key::Escape);
    ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown(row.title); }, 60)) << row.command;
  }
}

// In a window narrower than the Help dialog's 900 points the dialog, its
// guide and its footer shrink to the window: the Close button stays inside.
TEST_F(DialogWindow, HelpShrinksToANarrowWindow) {
  quarn_testkit::PdfBuilder builder;
  builder.add_page("");
  file_ = dir_ / "document.pdf";
  write_file(file_, builder.build());
  // The window is opened here and not through open(), because the test needs its own size: 700
  // points across, less than the dialog's full width.
  w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{700, 800});
  if (!w_.window || !w_.show_page(0)) GTEST_SKIP() << "no window";
  ASSERT_TRUE(w_.app->execute("help.guide"));
  ASSERT_TRUE(w_.frames_until([&] { return in_dialog(tk::Role::Button, "Close") != nullptr; }, 120)) << dump();
  for (int i = 0; i < 4; ++i) w_.frame();
  const tk::AccessNode* close = in_dialog(tk::Role::Button, "Close");
  ASSERT_TRUE(close);
  // The dialog is recognised as the window around the Close button's centre, so the test does not
  // depend on its title.
  const tk::AccessNode* window = node([&](const tk::AccessNode& n) {
    return n.role == tk::Role::Window && n.bounds.contains(close->bounds.center());
  });
  ASSERT_TRUE(window);
  EXPECT_GE(window->bounds.min.x, 0.0f);
  EXPECT_LE(window->bounds.max.x, 700.0f) << "the dialog fits the window";
  EXPECT_GE(close->bounds.min.x, window->bounds.min.x);
  EXPECT_LE(close->bounds.max.x, window->bounds.max.x) << "Close is inside the dialog";
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "dialogs_help_narrow.png"));
}

// ---- Page boxes ----

class PageBoxesWindow : public DialogWindow {
 protected:
  // Goes from the label to the text input that names it as its label. Both steps are needed, since
  // the input is not found by the side's name directly. Null when either is missing.
  const tk::AccessNode* margin_field(std::string_view label) {
    const tk::AccessNode* l = labelled(tk::Role::Label, label);
    if (!l) return nullptr;
    const tk::Id id = l->id;
    return node([&](const tk::AccessNode& n) { return n.role == tk::Role::TextInput && n.labelled_by == id; });
  }
};

// Follows one crop all the way: typed in the dialog, held in the draft, applied, saved, read back
// by pdfinfo, undone, and then looked at again in a reopened dialog. Each stage relies on the
// state the one before it left.
TEST_F(PageBoxesWindow, CropMarginsOnARangeMatchPdfinfoAndUndoAsOneStep) {
  if (!open("004-")) GTEST_SKIP() << "the corpus is not present";
  ASSERT_TRUE(w_.app->execute("page.boxes"));
  ASSERT_TRUE(w_.frames_until([&] { return dialog_shown("Set Page Boxes"); }, 60));
  // A page whose crop box is its media box loads four zero margins.
  for (const char* side : {"Top", "Bottom", "Left", "Right"}) {
    const tk::AccessNode* f = margin_field(side);
    ASSERT_TRUE(f) << side;
    EXPECT_EQ(f->numeric_value, 0.0) << side;
  }

  // Points, so that 36 is typed as it is stored.
  const tk::AccessNode* units = node([](const tk::AccessNode& n) {
    return n.role == tk::Role::ComboBox && (n.label == "mm" || n.label == "in" || n.label == "cm" || n.label == "pt");
  });
  click_node(units);
  ASSERT_TRUE(w_.frames_until([&] { return labelled(tk::Role::ListBoxOption, "pt") != nullptr; }, 30));
  click_node(labelled(tk::Role::ListBoxOption, "pt"));
  ASSERT_TRUE(dialog_shown("Set Page Boxes")) << dump();
  // The draft must have taken the new unit before any margin is typed, or 36 would be read in the
  // old one.
  ASSERT_TRUE(
      w_.frames_until([&] { return w_.app->parts().page_boxes().draft.unit == quarn_desktop::prefs::Unit::Points; }, 30));

  for (const char* side : {"Top", "Bottom", "Left", "Right"}) {
    // Each field is looked up afresh, since typing into the one before it drew new frames.
    ASSERT_TRUE(margin_field(side)) << side << "\n" << dump();
    type_into(margin_field(side), "36");
  }
  EXPECT_EQ(w_.app->parts().page_boxes().draft.margins, (std::array<double, 4>{36, 36, 36, 36}));

  // Pages 2 to 4: the two page fields follow "From" in the row; typed in
  // the wrong order they still make the range 2..4.
  std::vector<tk::Id> pages;
  // The page fields are the text inputs whose maximum is the page count, 4, and that no label
  // names, which leaves the margin fields out. Their ids are kept instead of pointers, because
  // typing in the first one draws frames before the second is used.
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.role == tk::Role::TextInput && n.max_value == 4.0 && !n.labelled_by) pages.push_back(n.id);
  ASSERT_EQ(pages.size(), 2u);
  type_into(node([&](const tk::AccessNode& n) { return n.id == pages[0]; }), "4");
  type_into(node([&](const tk::AccessNode& n) { return n.id == pages[1]; }), "2");
  using Kind = quarn_desktop::dialogs::pageboxes::BoxPages::Kind;
  EXPECT_EQ(w_.app->parts().page_boxes().draft.pages.kind, Kind::Range);
  // The fields count pages from 1 and selected() gives indices from 0, so 4 and 2 become the range
  // 2..4 and then 1, 2, 3.
  EXPECT_EQ(w_.app->parts().page_boxes().draft.selected(0, 4), (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "dialogs_pageboxes.png"));

  click_node(in_dialog(tk::Role::Button, "OK"));
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Set Page Boxes"); }, 60));
  ASSERT_TRUE(w_.app->docs.session.get(doc())->is_modified());

  const auto saved = save_copy("cropped.pdf");
  // Asks for the boxes of all four pages, the first included, so that the page outside the range
  // is checked as well.
  std::istringstream lines(run("pdfinfo -box -f 1 -l 4 '" + saved.string() + "'"));
  std::string line;
  int crops = 0;
  while (std::getline(lines, line)) {
    int page = 0;
    double x0, y0, x1, y1;
    // Only a CropBox line fills all five values. Lines for other boxes and other facts stop the
    // scan early and are passed over.
    if (std::sscanf(line.c_str(), "Page %d CropBox: %lf %lf %lf %lf", &page, &x0, &y0, &x1, &y1) != 5) continue;
    ++crops;
    // Page 1 is outside the range and keeps its full size. On pages 2 to 4 the 36 points come off
    // every side, so the upper corner is at 559.28, 805.89.
    const double inset = page == 1 ? 0.0 : 36.0;
    EXPECT_NEAR(x0, inset, 0.01) << line;
    EXPECT_NEAR(y0, inset, 0.01) << line;
    EXPECT_NEAR(x1, 595.28 - inset, 0.01) << line;
    EXPECT_NEAR(y1, 841.89 - inset, 0.01) << line;
  }
  // Without this count, output in which no line matched would pass, since the checks in the loop
  // would never run.
  EXPECT_EQ(crops, 4);

  // The three pages were one step.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  EXPECT_TRUE(w_.frames_until([&] { return undid_toast() == "Undid Crop pages"; }, 600)) << undid_toast();

  // Opening again loads the page's margins anew in the unit preference's
  // unit and keeps the pages and the box chosen last; Escape leaves it
  // unchanged.
  ASSERT_TRUE(w_.app->execute("page.boxes"));
  ASSERT_TRUE(w_.frames_until([&] { return dialog_shown("Set Page Boxes"); }, 60));
  // The margins are zero because the undo put the crop back to the media box. The unit, too, is
  // the preference's again and not the points picked in the first opening.
  EXPECT_EQ(w_.app->parts().page_boxes().draft.margins, (std::array<double, 4>{}));
  EXPECT_EQ(w_.app->parts().page_boxes().draft.pages.kind, Kind::Range);
  EXPECT_EQ(w_.app->parts().page_boxes().draft.selected(0, 4), (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(w_.app->parts().page_boxes().draft.page_box, quarn_desktop::dialogs::pageboxes::PageBox::Crop);
  EXPECT_EQ(w_.app->parts().page_boxes().draft.unit, w_.app->prefs.units);
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Set Page Boxes"); }, 60));
  // Escape applied nothing: the undone crop stays undone.
  const auto boxes = w_.app->docs.session.get(doc())->page_boxes();
  ASSERT_TRUE(boxes);
  // Index 1 is page 2, one of the three pages that had been cropped.
  EXPECT_EQ((*boxes)[1].crop, (*boxes)[1].media);
}

TEST(PageBoxesDraft, PagesAndMarginsAsTheDialogTakesThem) {
  namespace pb = quarn_desktop::dialogs::pageboxes;
  pb::BoxesDraft d;
  using Kind = pb::BoxPages::Kind;
  // Each case gives the choice, the current page's index, the page count and the indices wanted.
  // Index 9 of 6 pages is held to the last, 5; with no pages the current choice still gives 0; a
  // range of 4..99 stops at page 6; and 7..9 lies past the end and selects nothing.
  const struct {
    pb::BoxPages pages;
    std::size_t current, count;
    std::vector<std::size_t> want;
  } cases[] = {
      {{Kind::All, 1, 1}, 0, 3, {0, 1, 2}},
      {{Kind::Current, 1, 1}, 2, 6, {2}},
      {{Kind::Current, 1, 1}, 9, 6, {5}},
      {{Kind::Current, 1, 1}, 0, 0, {0}},
      {{Kind::Range, 2, 5}, 0, 6, {1, 2, 3, 4}},
      {{Kind::Range, 4, 99}, 0, 6, {3, 4, 5}},
      {{Kind::Range, 7, 9}, 0, 6, {}},
  };
  for (const auto& c : cases) {
    d.pages = c.pages;
    EXPECT_EQ(d.selected(c.current, c.count), c.want) << c.pages.from << ".." << c.pages.to;
  }

  // A crop box partly outside the media box insets by 0 where it sticks out.
  pb::EffectiveBoxes boxes;
  boxes.media = {0, 0, 600, 800};
  boxes.crop = {-10, 12.3456, 590, 900};
  boxes.bleed = boxes.trim = boxes.art = boxes.media;
  // The left edge at -10 and the top at 900 lie outside the media box, so both give 0. The bottom,
  // 12.3456, is rounded to 12.35, and the right is 600 - 590 = 10.
  EXPECT_EQ(pb::margins_of(boxes, pb::PageBox::Crop), (std::array<double, 4>{0, 12.35, 10, 0}));
  EXPECT_EQ(pb::margins_of(boxes, pb::PageBox::Media), (std::array<double, 4>{}));

  // Loading takes the preference only on an opening; a page change reloads.
  pb::BoxesDraft fresh;
  pb::load(fresh, &boxes, 0, quarn_desktop::prefs::Unit::Inches);
  EXPECT_EQ(fresh.unit, quarn_desktop::prefs::Unit::Inches);
  fresh.unit = quarn_desktop::prefs::Unit::Points;
  fresh.margins = {1, 1, 1, 1};
  // A second load for the same page changes nothing, so what the user typed and the unit they
  // picked survive it even though the preference still says inches.
  pb::load(fresh, &boxes, 0, quarn_desktop::prefs::Unit::Inches);
  EXPECT_EQ(fresh.unit, quarn_desktop::prefs::Unit::Points);
  EXPECT_EQ(fresh.margins, (std::array<double, 4>{1, 1, 1, 1}));
  // Page index 1 differs from the page loaded before, so the margins are read from the boxes again
  // and the typed ones are replaced.
  pb::load(fresh, &boxes, 1, quarn_desktop::prefs::Unit::Inches);
  EXPECT_EQ(fresh.margins, (std::array<double, 4>{0, 12.35, 10, 0}));

  // Four zero margins take a box other than the media box off.
  fresh.margins = {};
  // The edit is kept in a variable because get_if returns a pointer into it.
  auto removal = pb::edit_for(fresh, 0, 2);
  const auto* set = std::get_if<quarn_engine::edit::SetPageBox>(&removal.value);
  ASSERT_TRUE(set);
  EXPECT_TRUE(std::holds_alternative<quarn_organize::boxes::BoxChange::Remove>(set->geometry.value));
  fresh.page_box = pb::PageBox::Media;
  // The new edit overwrites the old one, so the pointer is taken again from the new value. For the
  // media box, zero margins stay margins, since a PDF page cannot do without that box.
  set = std::get_if<quarn_engine::edit::SetPageBox>(&(removal = pb::edit_for(fresh, 0, 2)).value);
  ASSERT_TRUE(set);
  EXPECT_TRUE(std::holds_alternative<quarn_organize::boxes::BoxChange::Margins>(set->geometry.value));
}

// ---- Document Properties ----

class PropertiesWindow : public DialogWindow {
 protected:
  void open_dialog() {
    ASSERT_TRUE(w_.app->execute("file.properties"));
    ASSERT_TRUE(w_.frames_until([&] { return dialog_shown("Document Properties"); }, 60));
  }
  // The tabs appear as radio buttons in the accessibility tree. Waiting for the selection means
  // that later lookups see the new tab's fields.
  void choose_tab(std::string_view tab) {
    click_node(in_dialog(tk::Role::RadioButton, tab));
    ASSERT_TRUE(w_.frames_until(
        [&] {
          const auto* t = in_dialog(tk::Role::RadioButton, tab);
          return t && t->selected == true;
        },
        30));
  }
  void add_custom(const std::string& name, const std::string& value) {
    type_into(in_dialog(tk::Role::TextInput, "Name:"), name);
    type_into(in_dialog(tk::Role::TextInput, "Value:"), value);
    // The button is looked up only after both fields are filled, because which buttons are offered
    // and enabled depends on the name: one already in the list brings up Update.
    click_node(in_dialog(tk::Role::Button, "Add"));
  }
};

TEST_F(PropertiesWindow, TitleAndTwoCustomEntriesAreOneStep) {
  if (!open("001-")) GTEST_SKIP() << "the corpus is not present";
  open_dialog();
  // Nothing changed yet: the footer only closes.
  EXPECT_TRUE(in_dialog(tk::Role::Button, "Close"));
  EXPECT_FALSE(in_dialog(tk::Role::Button, "OK"));

  // Typed on the first tab and left uncommitted while the Custom tab is edited, so the title and
  // both entries reach the document together through OK.
  type_into(in_dialog(tk::Role::TextInput, "Title"), "Field notes");
  choose_tab("Custom");
  add_custom("Project", "Quarn");
  add_custom("Reviewer", "Ada");
  ASSERT_TRUE(w_.app->parts().properties().drafts.custom);
  EXPECT_EQ(w_.app->parts().properties().drafts.custom->entries.size(), 3u);  // the file's own entry and two new ones
  // Another dialog put in its place keeps the drafts: they go only once no
  // dialog is open.
  const auto properties = *w_.app->dialog_state.dialog;
  w_.app->dialog_state.dialog = quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::PageBoxes);
  ASSERT_TRUE(w_.frames_until([&] { return dialog_shown("Set Page Boxes"); }, 60));
  w_.app->dialog_state.dialog = properties;
  ASSERT_TRUE(w_.frames_until([&] { return dialog_shown("Document Properties"); }, 60));
  ASSERT_TRUE(w_.app->parts().properties().drafts.custom);
  EXPECT_EQ(w_.app->parts().properties().drafts.custom->entries.size(), 3u);
  // The draft survived the tab change and now differs from the file.
  ASSERT_TRUE(w_.frames_until([&] { return in_dialog(tk::Role::Button, "OK") != nullptr; }, 30));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "dialogs_properties_custom.png"));
  click_node(in_dialog(tk::Role::Button, "OK"));
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Document Properties"); }, 60));
  EXPECT_FALSE(w_.app->parts().properties().drafts.info);  // dropped with the dialog

  const std::string info = run("pdfinfo -custom '" + save_copy("described.pdf").string() + "'");
  // The runs of spaces are pdfinfo's own column padding, so these strings have to match its layout
  // exactly. The last check makes sure the file's own entry outlived the edit.
  EXPECT_NE(info.find("Title:           Field notes"), std::string::npos) << info;
  EXPECT_NE(info.find("Project:         Quarn"), std::string::npos) << info;
  EXPECT_NE(info.find("Reviewer:        Ada"), std::string::npos) << info;
  EXPECT_NE(info.find("PTEX.Fullbanner:"), std::string::npos) << info;

  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  EXPECT_TRUE(w_.frames_until([&] { return undid_toast() == "Undid Change document properties"; }, 600))
      << undid_toast();
  const auto* d = w_.app->docs.session.get(doc());
  ASSERT_TRUE(d);
  // The file came without a title, so undoing must leave none at all and not an empty one.
  EXPECT_FALSE(d->info_value("Title").has_value());
}

TEST_F(PropertiesWindow, ALongCustomValueWrapsInsideTheValueColumn) {
  quarn_testkit::PdfBuilder builder;
  builder.add_page("");
  if (!open("", builder.build())) GTEST_SKIP() << "no window";
  open_dialog();
  choose_tab("Custom");
  const std::string value =
      "A value long enough to need more than one line in a column four hundred and twenty points wide";
  // The entry goes straight into the draft, which exists once the Custom tab has been shown. The
  // test is about layout, so it does without the typing.
  w_.app->parts().properties().drafts.custom->entries.emplace_back("Banner", value);
  ASSERT_TRUE(w_.frames_until([&] { return in_dialog(tk::Role::Label, value) != nullptr; }, 30));
  const auto* shown = in_dialog(tk::Role::Label, value);
  // The extra half point allows for rounding at the column's edge.
  EXPECT_LE(shown->bounds.width(), 420.5f);
  EXPECT_GT(shown->bounds.height(), 24.0f);  // more than one line
}

TEST_F(PropertiesWindow, ADisabledButtonShowsTheNamesFaultOnHover) {
  quarn_testkit::PdfBuilder builder;
  builder.add_page("");
  if (!open("", builder.build())) GTEST_SKIP() << "no window";
  open_dialog();
  choose_tab("Custom");
  type_into(in_dialog(tk::Role::TextInput, "Name:"), "My Key");
  type_into(in_dialog(tk::Role::TextInput, "Value:"), "x");
  const auto* add = in_dialog(tk::Role::Button, "Add");
  ASSERT_TRUE(add);
  EXPECT_FALSE(add->enabled);
  // Moves the pointer without pressing. The button is disabled, so hovering is how the reason is
  // shown, and the wait leaves time for the tooltip to appear.
  w_.frame_with({tk::event::PointerMoved{add->bounds.center()}});
  EXPECT_TRUE(w_.frames_until(
      [&] { return labelled(tk::Role::Tooltip, "a custom property name can't contain ' '") != nullptr; }, 120))
      << dump();
}

TEST_F(PropertiesWindow, TheEntryLimitDisablesAddButNotUpdateOrDelete) {
  quarn_testkit::PdfBuilder builder;
  builder.add_page("");
  if (!open("", builder.build())) GTEST_SKIP() << "no window";
  open_dialog();
  choose_tab("Custom");
  // A reference into the dialog's draft, valid only while the dialog is open: drafts are dropped
  // when it closes, so it is not used after the Escape below.
  auto& custom = *w_.app->parts().properties().drafts.custom;
  for (std::size_t i = 0; i < props::kMaxCustomEntries; ++i)
    custom.entries.emplace_back("Key" + std::to_string(i), "v");
  type_into(in_dialog(tk::Role::TextInput, "Name:"), "Another");
  type_into(in_dialog(tk::Role::TextInput, "Value:"), "x");
  const auto* add = in_dialog(tk::Role::Button, "Add");
  ASSERT_TRUE(add);
  EXPECT_FALSE(add->enabled);
  // This name is already among the entries added above, so Update replaces a value without raising
  // the count, and the limit does not stand in its way.
  type_into(in_dialog(tk::Role::TextInput, "Name:"), "Key7");
  EXPECT_TRUE(in_dialog(tk::Role::Button, "Update")->enabled);
  click_node(in_dialog(tk::Role::Button, "Delete"));
  EXPECT_EQ(custom.entries.size(), props::kMaxCustomEntries - 1);
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Document Properties"); }, 60));
  // The deletion was made in the draft only, so closing with Escape leaves the document
  // unmodified.
  EXPECT_FALSE(w_.app->docs.session.get(doc())->is_modified());
}

TEST_F(PropertiesWindow, ASavedRevisionOpensInATabOfItsOwn) {
  quarn_testkit::PdfBuilder builder;
  builder.add_page("");
  std::vector<std::uint8_t> bytes = builder.build();
  const std::uint32_t info = 100;
  // The built file is revision 1 and each pass appends one more, up to 20. Every update rewrites
  // the same object with its own number in the title, so an opened revision can be told by its
  // title.
  for (int revision = 2; revision <= 20; ++revision) {
    quarn_testkit::Update update;
    update.objects[info] = "<< /Title (Revision " + std::to_string(revision) + ") >>";
    // The size is one more than the highest object number, as the PDF trailer requires: object 100
    // gives 101.
    update.trailer_extra = "/Info 100 0 R /Size 101";
    bytes = quarn_testkit::append_update(bytes, update);
  }
  if (!open("", bytes)) GTEST_SKIP() << "no window";
  open_dialog();
  choose_tab("Advanced");
  // The revisions follow the document's facts, further down the tab.
  const tk::AccessNode* window = labelled(tk::Role::Window, "Document Properties");
  ASSERT_TRUE(window);
  const tk::Vec2 middle = window->bounds.center();
  for (int i = 0; i < 6; ++i) w_.wheel(middle, -5);
  ASSERT_TRUE(w_.frames_until([&] { return in_dialog(tk::Role::Button, "View revision 8") != nullptr; }, 60)) << dump();
  // Twelve buttons at most, newest first: 19 down to 8.
  EXPECT_TRUE(in_dialog(tk::Role::Button, "View revision 19"));
  EXPECT_TRUE(in_dialog(tk::Role::Button, "View revision 8"));
  EXPECT_FALSE(in_dialog(tk::Role::Button, "View revision 7"));
  // Revision 20 is the file as it stands, so it gets no button. From 19 down to 8 makes the
  // twelve, which leaves 7 out.
  EXPECT_FALSE(in_dialog(tk::Role::Button, "View revision 20"));
  click_node(in_dialog(tk::Role::Button, "View revision 8"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.tabs.size() == 2 && !dialog_shown("Document Properties"); }, 120));
  EXPECT_EQ(w_.app->docs.tabs[1].name, "document (revision 8).pdf");
  const auto* opened = w_.app->docs.session.get(w_.app->docs.tabs[1].doc);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->info_value("Title"), "Revision 8");
  // The opened revision has no path, so its tab is not tied to the file on disk.
  EXPECT_FALSE(opened->path().has_value());
}

// ---- Word count ----

TEST_F(DialogWindow, WordCountRestartsForTheCurrentPageAndNeverShowsAStaleCount) {
  if (!open("009-")) GTEST_SKIP() << "the corpus is not present";
  ASSERT_TRUE(w_.app->execute("file.word_count"));
  ASSERT_TRUE(w_.frames_until([&] { return dialog_shown("Word count"); }, 60));
  // The draft belongs to the word count part and not to the open dialog, so this reference can
  // still be read after the dialog has closed.
  auto& draft = w_.app->parts().word_count().draft();
  // The result is absent while the count runs, and then holds either the count or an error. That
  // is why it is tested in two steps, with a generous number of frames for a long document.
  ASSERT_TRUE(w_.frames_until([&] { return draft.result.has_value(); }, 6000));
  ASSERT_TRUE(*draft.result) << draft.result->error();
  EXPECT_EQ((*draft.result)->pages.size(), 117u);
  EXPECT_TRUE(in_dialog(tk::Role::Label, "Words"));
  EXPECT_TRUE(in_dialog(tk::Role::Label, std::to_string((*draft.result)->words)));
  EXPECT_TRUE(in_dialog(tk::Role::Button, "Close"));

  click_node(in_dialog(tk::Role::CheckBox, "Current page only"));
  // The size is part of the condition so that the earlier count of 117 pages cannot end the wait.
  ASSERT_TRUE(w_.frames_until([&] { return draft.result && *draft.result && (*draft.result)->pages.size() == 1; }, 600));
  EXPECT_EQ((*draft.result)->pages[0].first, 0u);

  // Another page shown: the count of the first page goes at once.
  w_.app->view_state.views[0].scroll_to = quarn_desktop::canvas::ScrollTo{4, 0.0f};
  bool stale = false;
  ASSERT_TRUE(w_.frames_until(
      [&] {
        // Until the view itself reports the new page, the old count is still right. From that
        // frame on, a result for any other page is remembered as stale, even if a later frame
        // replaces it.
        if (w_.app->view_state.views[0].current_page != 4) return false;
        stale = stale || (draft.result && *draft.result && (*draft.result)->pages[0].first != 4);
        return draft.result && *draft.result && (*draft.result)->pages[0].first == 4;
      },
      600));
  EXPECT_FALSE(stale);

  // Another dialog put in its place ends the count as closing does, and
  // coming back counts afresh.
  click_node(in_dialog(tk::Role::CheckBox, "Current page only"));
  w_.app->dialog_state.dialog = quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::PageBoxes);
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Word count"); }, 60));
  EXPECT_FALSE(draft.result);
  EXPECT_FALSE(draft.job);
  w_.app->dialog_state.dialog = quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::WordCount);
  ASSERT_TRUE(w_.frames_until([&] { return draft.result.has_value(); }, 6000));
  ASSERT_TRUE(*draft.result) << draft.result->error();
  EXPECT_EQ((*draft.result)->pages.size(), 117u);

  // Closing stops the count and forgets it.
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Word count"); }, 60));
  EXPECT_FALSE(draft.result);
  EXPECT_FALSE(draft.job);
}

// ---- Help ----

// Every `quarn-cli` command the built-in guide names is one the program's
// own usage text lists.
TEST(HelpGuide, NamesOnlyCommandsTheCliHas) {
  const quarn_testkit::CommandRun help =
      quarn_testkit::command_run(std::string("'") + quarn_testkit::paths::cli_exe() + "' --help");
  ASSERT_EQ(help.status, 0);
  std::set<std::string> known;
  std::istringstream lines(help.out);
  // The offset 10 is the length of "quarn-cli ". In "quarn-cli merge a.pdf" the next space is at
  // 15, so 5 characters are taken, giving "merge". A line with no further space gives everything
  // up to its end.
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("quarn-cli ")) known.insert(line.substr(10, line.find(' ', 10) - 10));
  // A command known to exist shows that the usage text was parsed at all, before the guide is
  // judged by the result.
  ASSERT_TRUE(known.contains("ocr-tables")) << help.out;
  const std::string_view guide = quarn_desktop::dialogs::help_guide();
  std::vector<std::string> named;
  for (std::size_t at = guide.find("quarn-cli "); at != std::string_view::npos; at = guide.find("quarn-cli ", at + 1)) {
    // The name runs over letters, digits and hyphens, so punctuation after a command in the
    // guide's prose is not taken into it. The cast is needed because isalnum must not be given a
    // negative value, which a char outside ASCII can be.
    std::size_t end = at + 10;
    while (end < guide.size() && (std::isalnum(static_cast<unsigned char>(guide[end])) || guide[end] == '-')) ++end;
    named.emplace_back(guide.substr(at + 10, end - at - 10));
  }
  // If the guide named no command, the loop below would check nothing and pass.
  ASSERT_FALSE(named.empty());
  for (const std::string& command : named) EXPECT_TRUE(known.contains(command)) << "quarn-cli " << command;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
