// The Preferences window and its settings search, driven through headless
// frames of the application: matching, highlighting, the count the header
// shows a frame late, and the controls that write preferences at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include <imgui.h>

#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/home/pinned/pinned.hpp"
#include "app_harness.hpp"
#include "../src/app/hosts.hpp"
#include "quarn_desktop/i18n/language.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/dialogs/info_dialogs.hpp"
#include "quarn_desktop/prefs_window/search.hpp"
#include "quarn_desktop/prefs_window/window.hpp"
#include "quarn_engine/catalog.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/scroll_area.hpp"
#include "weft_ui/icons.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace qd = quarn_desktop;
namespace search = quarn_desktop::prefs_window::search;
namespace window = quarn_desktop::prefs_window;

namespace {

using Ranges = std::vector<search::Range>;

const tk::AccessNode* node_labelled(const Frames& frames, std::string_view label,
                                    std::optional<tk::Role> role = std::nullopt) {
  for (const auto& n : frames.ctx.access().nodes())
    if (n.label == label && (!role || n.role == *role)) return &n;
  return nullptr;
}

bool shows_label_starting(const Frames& frames, std::string_view prefix) {
  for (const auto& n : frames.ctx.access().nodes())
    if (n.role == tk::Role::Label && n.label.starts_with(prefix)) return true;
  return false;
}

void access_click(Frames& frames, QuarnApp& app, const tk::AccessNode* node) {
  ASSERT_NE(node, nullptr);
  frames.pending.push_back(tk::event::Access{node->id, tk::AccessAction::Click});
  frames.run(app);
}

// Replaces a focused text field's text with `text`.
void type_over(Frames& frames, QuarnApp& app, const std::string& text) {
  tk::Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  frames.key(tk::Key::A, ctrl);
  frames.run(app);
  frames.pending.push_back(tk::event::Text{text});
  frames.run(app);
}

std::unique_ptr<QuarnApp> with_preferences(const TempDir& dir, Frames& frames) {
  auto app = started(dir);
  frames.run(*app);
  EXPECT_TRUE(app->execute("app.preferences"));
  frames.run(*app);
  frames.run(*app);
  return app;
}

}  // namespace

TEST(PrefsSearch, MatchesFoldCaseAndNeverOverlap) {
  struct Case {
    const char* text;
    const char* query;
    Ranges ranges;
  };
  const Case cases[] = {
      {"Dark theme", "  dark ", {{0, 4}}},
      {"Dark", "   ", {}},
      {"", "a", {}},
      {"aaaa", "aa", {{0, 2}, {2, 4}}},
      {"aaa", "aa", {{0, 2}}},
      {"I \u0130 \u0131", "i", {{0, 1}, {2, 4}, {5, 7}}},
      {"i I", "\u0130", {{0, 1}, {2, 3}}},
      {"\u03A3 \u03C2", "\u03C3", {{0, 2}, {3, 5}}},
      {"stra\u00DFe", "ss", {}},
      // Bytes, not characters: "é" takes two.
      {"\u00E9t\u00E9 theme", "theme", {{6, 11}}},
      {"Short", "a much longer query", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(search::find_match_ranges(c.text, c.query), c.ranges) << c.text;
}

TEST(PrefsSearch, HighlightedPiecesAreTheMatches) {
  const tk::FontId font = tk::FontId::proportional(13);
  const tk::Color32 ink = tk::Color32::rgb(34, 34, 38);
  auto [job, n] = search::highlight_widget_text("Light theme and Dark theme", "THEME", font, ink);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(job.sections.size(), 4u);
  EXPECT_EQ(job.text, "Light theme and Dark theme");
  EXPECT_EQ(job.text.substr(job.sections[1].byte_start, job.sections[1].byte_end - job.sections[1].byte_start),
            "theme");
  EXPECT_EQ(job.sections[1].format.background, search::kHighlightBack);
  EXPECT_EQ(job.sections[1].format.color, tk::Color32::rgb(0, 0, 0));
  EXPECT_EQ(job.sections[0].format.background, std::nullopt);
  EXPECT_EQ(job.sections[0].format.color, ink);
  // Nothing matched: one plain piece.
  auto [plain, none] = search::highlight_widget_text("Units", "zoom", font, ink);
  EXPECT_EQ(none, 0u);
  ASSERT_EQ(plain.sections.size(), 1u);
  EXPECT_EQ(plain.sections[0].format.background, std::nullopt);
  // A range off a character boundary is left out, never cut in two.
  auto [cut, count] = search::create_highlight_job("\u00E9a", {{1, 3}}, font, ink);
  EXPECT_EQ(count, 1u);
  for (const auto& s : cut.sections) EXPECT_NE(s.byte_start, 1u);
}

TEST(PrefsSearch, PickerNamesAreDrawableOnlyWithAGlyphForEachCharacter) {
  tk::Context ctx;
  EXPECT_TRUE(search::picker_text_is_drawable(ctx, ""));
  EXPECT_TRUE(search::picker_text_is_drawable(ctx, "Espa\u00F1ol \u0420\u0443\u0441\u0441\u043A\u0438\u0439"));
  // A private-use character no interface face carries.
  EXPECT_FALSE(search::picker_text_is_drawable(ctx, "Name \U0010FFFD"));
}

TEST(PrefsWindow, ScrollHeightFollowsTheWindow) {
  EXPECT_EQ(window::scroll_height(250), 60.0f);
  EXPECT_EQ(window::scroll_height(900), 688.0f);
}

// The roles the window paints with, from the light palette: the strong
// accent of the match count and focus rings is the palette's own, not a
// shade worked out from the accent.
TEST(PrefsWindow, ColoursComeFromThePalette) {
  tk::Context ctx;
  const window::Colours c = window::Colours::of(ctx);
  EXPECT_EQ(c.text, tk::Color32::rgb(34, 34, 38));
  EXPECT_EQ(c.muted, tk::Color32::rgb(94, 94, 102));
  EXPECT_EQ(c.border, tk::Color32::rgb(218, 218, 222));
  EXPECT_EQ(c.accent, tk::Color32::rgb(27, 99, 224));
  EXPECT_EQ(c.strong, tk::Color32::rgb(23, 85, 196));
  EXPECT_EQ(c.hover, tk::Color32::rgb(240, 240, 243));
  EXPECT_EQ(c.pressed, tk::Color32::rgb(228, 228, 233));
  EXPECT_FALSE(c.dark);
}

TEST(PrefsWindow, OpensWithEightCardsAndOkCloses) {
  TempDir dir;
  Frames frames;
  auto app = with_preferences(dir, frames);
  ASSERT_TRUE(app->dialog_state.dialog);
  EXPECT_EQ(app->dialog_state.dialog->kind, qd::state::DialogKind::Preferences);
  for (const char* title : {"General & Interface", "Appearance", "Documents and view", "Comment", "Fill & Sign",
                            "JavaScript", "Editing", "Diagnostics"})
    EXPECT_NE(node_labelled(frames, title, tk::Role::Label), nullptr) << title;
  EXPECT_NE(node_labelled(frames, "Search settings…"), nullptr);
  // Each card's icon is one the program carries, not the stand-in square.
  const auto carried = weft_ui::icons::program_icon_names();
  for (std::string_view icon : {"settings", "sun", "file-text", "message-square-text", "pen-tool", "code-xml",
                                "pen-line", "activity"})
    EXPECT_NE(std::find(carried.begin(), carried.end(), icon), carried.end()) << icon;
  // OK is the shared primary pill: 28 points tall, its label and 26 wide.
  const tk::AccessNode* ok = node_labelled(frames, "OK", tk::Role::Button);
  ASSERT_NE(ok, nullptr);
  EXPECT_NEAR(ok->bounds.height(), 28.0f, 0.5f);
  EXPECT_LT(ok->bounds.width(), 64.0f);
  access_click(frames, *app, ok);
  frames.run(*app);
  EXPECT_FALSE(app->dialog_state.dialog);
  app->shutdown();
}

TEST(PrefsWindow, TheSearchFieldDrawsNoFrameInsideItsBoxAndCentresItsText) {
  TempDir dir;
  Frames frames;
  auto app = with_preferences(dir, frames);
  const window::Colours colours = window::Colours::of(frames.ctx);
  const std::uint32_t focus_ring = frames.ctx.style().visuals.selection_stroke.color.to_imgui();
  // Over the field: whether the toolkit's focus ring is drawn, and the
  // vertical middle of the ink (the hint or the caret: opaque, neither the
  // box's fill nor its border).
  struct Drawn {
    std::optional<float> middle;
    bool ring = false;
  };
  auto drawn = [&](const tk::AccessNode& field) {
    const tk::Rect at = field.bounds.expand(1.0f);
    Drawn out;
    const auto layer = frames.ctx.layer_at(at.center());
    if (!layer) return out;
    float top = at.max.y, bottom = at.min.y;
    for (const ImDrawVert& v : frames.ctx.draw_list(*layer)->VtxBuffer) {
      if (!at.contains({v.pos.x, v.pos.y})) continue;
      if (v.col == focus_ring) out.ring = true;
      if ((v.col >> 24) == 0xFF && v.col != colours.field.to_imgui() && v.col != colours.border.to_imgui() &&
          v.col != focus_ring) {
        top = std::min(top, v.pos.y), bottom = std::max(bottom, v.pos.y);
        out.middle = (top + bottom) / 2;
      }
    }
    return out;
  };
  const tk::AccessNode* field = node_labelled(frames, "Search settings…", tk::Role::TextInput);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->bounds.height(), 30.0f) << "the field fills the 30-point header row";
  for (const bool focused : {false, true}) {
    SCOPED_TRACE(focused);
    if (focused) {
      frames.ctx.request_focus(field->id);
      frames.run(*app);
      frames.run(*app);
      field = node_labelled(frames, "Search settings…", tk::Role::TextInput);
      ASSERT_NE(field, nullptr);
      ASSERT_TRUE(field->focused);
    }
    const Drawn d = drawn(*field);
    EXPECT_FALSE(d.ring) << "the box alone frames the field";
    ASSERT_TRUE(d.middle);
    EXPECT_NEAR(*d.middle, field->bounds.center().y, 1.5f) << "the text sits on the box's middle";
  }
  app->shutdown();
}

// The cards scroll beside a solid bar 14 points wide, vertically only.
TEST(PrefsWindow, CardsScrollUnderASolidBarFourteenPointsWide) {
  TempDir dir;
  Frames frames;
  frames.screen = {1000, 500};  // the cards overflow the area
  auto app = with_preferences(dir, frames);
  for (int i = 0; i < 3; ++i) frames.run(*app);
  const tk::WidgetRecord* thumb = frames.ctx.widget(window::scroll_id().with("vbar"));
  ASSERT_NE(thumb, nullptr);
  EXPECT_FLOAT_EQ(thumb->rect.width(), 14.0f);
  // Kept out of the bar's track, the cards never scroll sideways.
  EXPECT_EQ(frames.ctx.widget(window::scroll_id().with("hbar")), nullptr);
  // The overflowing cards fill the limit: the window's 500 points less 212,
  // the bars above the document taking nothing from it.
  // The thumb at the top and at the end spans the area's height.
  const tk::Id offset = window::scroll_id().with("scroll-offset");
  frames.ctx.memory().insert(offset, tk::Vec2{0, 0});
  frames.run(*app);
  const float top = frames.ctx.widget(window::scroll_id().with("vbar"))->rect.min.y;
  frames.ctx.memory().insert(offset, tk::Vec2{0, 1e6f});
  frames.run(*app);
  const float bottom = frames.ctx.widget(window::scroll_id().with("vbar"))->rect.max.y;
  EXPECT_NEAR(bottom - top, 288.0f, 0.5f);
  app->shutdown();
}

TEST(PrefsWindow, SearchCountsAFrameLaterAndScrollsOncePerQuery) {
  TempDir dir;
  Frames frames;
  frames.screen = {1000, 500};  // the theme cards start below the fold
  auto app = with_preferences(dir, frames);
  const auto offset_before = tk::scroll_area_offset(frames.ctx, window::scroll_id());

  window::set_search_text(frames.ctx, "theme");
  frames.run(*app);
  // The header drew before the body counted: it still says the old count.
  EXPECT_TRUE(shows_label_starting(frames, "0 matches"));
  EXPECT_EQ(window::published_count(frames.ctx), 2u);  // "Light theme" and "Dark theme"
  frames.run(*app);
  EXPECT_NE(node_labelled(frames, "2 matches", tk::Role::Label), nullptr);
  EXPECT_NE(node_labelled(frames, "Light theme", tk::Role::Button), nullptr);
  EXPECT_NE(node_labelled(frames, "Dark theme", tk::Role::Button), nullptr);
  for (int i = 0; i < 30; ++i) frames.run(*app);
  const auto offset = tk::scroll_area_offset(frames.ctx, window::scroll_id());
  ASSERT_TRUE(offset);
  EXPECT_GT(offset->y, offset_before.value_or(tk::Vec2{}).y) << "the first theme card was brought into view";

  // A query without matches counts 0, everything stays drawn.
  window::set_search_text(frames.ctx, "zzzz");
  frames.run(*app);
  frames.run(*app);
  EXPECT_NE(node_labelled(frames, "0 matches", tk::Role::Label), nullptr);
  EXPECT_NE(node_labelled(frames, "Diagnostics", tk::Role::Label), nullptr);

  // The clear control empties the search; only spaces show no count.
  window::set_search_text(frames.ctx, "   ");
  frames.run(*app);
  frames.run(*app);
  EXPECT_FALSE(shows_label_starting(frames, "0 match"));
  access_click(frames, *app, node_labelled(frames, "Clear search", tk::Role::Button));
  frames.run(*app);
  EXPECT_EQ(window::search_text(frames.ctx), "");

  // The search survives closing and reopening the window.
  window::set_search_text(frames.ctx, "gaps");
  frames.run(*app);
  app->dialog_state.dialog.reset();
  frames.run(*app);
  ASSERT_TRUE(app->execute("app.preferences"));
  frames.run(*app);
  EXPECT_EQ(window::search_text(frames.ctx), "gaps");
  EXPECT_NE(node_labelled(frames, "2 matches", tk::Role::Label), nullptr);
  app->shutdown();
}

TEST(PrefsWindow, ReadingColoursReachEveryOpenTab) {
  TempDir dir;
  Frames frames;
  auto app = started(dir);
  std::vector<qd::DocId> docs;
  for (const char* name : {"a.pdf", "b.pdf"}) {
    auto shared = std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(2));
    auto doc = qd::open::try_open(app->docs, name, std::nullopt, shared, true);
    ASSERT_TRUE(doc) << doc.error();
    docs.push_back(*doc);
  }
  frames.run(*app);
  ASSERT_TRUE(app->execute("app.preferences"));
  frames.run(*app);
  frames.run(*app);
  // Off is the current swatch and the preview says so.
  const tk::AccessNode* off = node_labelled(frames, "Off", tk::Role::Button);
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->selected, true);
  EXPECT_NE(node_labelled(frames, "Original", tk::Role::Label), nullptr);

  access_click(frames, *app, node_labelled(frames, "White on black", tk::Role::Button));
  ASSERT_TRUE(app->prefs.reading_colors);
  EXPECT_EQ(app->prefs.reading_colors->text, (std::array<std::uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(app->prefs.reading_colors->background, (std::array<std::uint8_t, 3>{0, 0, 0}));
  for (qd::DocId doc : docs) {
    const auto colours = app->docs.session.reading_colors(doc);
    ASSERT_TRUE(colours && colours->params);
    EXPECT_EQ(colours->mode_name(), "white-on-black");
  }
  frames.run(*app);
  EXPECT_EQ(node_labelled(frames, "White on black", tk::Role::Button)->selected, true);
  // The stored form is the preset's.
  EXPECT_NE(app->persist().find("\"reading_colors\":{\"params\":{\"background\":[0,0,0]"), std::string::npos);

  // A document opened now takes the colours in force.
  {
    auto shared = std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(1));
    auto later = qd::open::try_open(app->docs, "c.pdf", std::nullopt, shared, true);
    ASSERT_TRUE(later) << later.error();
    frames.run(*app);
    const auto colours = app->docs.session.reading_colors(*later);
    ASSERT_TRUE(colours && colours->params);
    EXPECT_EQ(colours->mode_name(), "white-on-black");
    docs.push_back(*later);
  }

  access_click(frames, *app, node_labelled(frames, "Off", tk::Role::Button));
  EXPECT_FALSE(app->prefs.reading_colors);
  for (qd::DocId doc : docs) {
    const auto colours = app->docs.session.reading_colors(doc);
    EXPECT_TRUE(!colours || !colours->params);
  }
  app->shutdown();
}

TEST(PrefsWindow, EditingACustomColourTurnsReadingColoursOn) {
  TempDir dir;
  Frames frames;
  auto app = with_preferences(dir, frames);
  ASSERT_FALSE(app->prefs.reading_colors);
  auto labelled_by = [&](const tk::AccessNode* label) -> const tk::AccessNode* {
    if (!label) return nullptr;
    for (const auto& n : frames.ctx.access().nodes())
      if (n.labelled_by == label->id) return &n;
    return nullptr;
  };
  // Closed while the colours are not custom.
  EXPECT_EQ(node_labelled(frames, "Text", tk::Role::Label), nullptr);
  access_click(frames, *app, node_labelled(frames, "Custom", tk::Role::Button));
  frames.run(*app);
  const tk::AccessNode* button = labelled_by(node_labelled(frames, "Text", tk::Role::Label));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->value, "#000000");
  access_click(frames, *app, button);
  frames.run(*app);
  access_click(frames, *app, labelled_by(node_labelled(frames, "R", tk::Role::Label)));
  type_over(frames, *app, "255");
  frames.key(tk::Key::Enter, {});
  frames.run(*app);
  frames.run(*app);
  ASSERT_TRUE(app->prefs.reading_colors);
  EXPECT_EQ(app->prefs.reading_colors->text, (std::array<std::uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(app->prefs.reading_colors->background, (std::array<std::uint8_t, 3>{255, 255, 255}));
  EXPECT_FALSE(app->prefs.reading_colors->only_black);
  EXPECT_TRUE(app->prefs.reading_colors->line_art);
  app->shutdown();
}

TEST(PrefsWindow, DatePatternKeepsTheLastValidOneAndSaysWhy) {
  TempDir dir;
  Frames frames;
  auto app = with_preferences(dir, frames);
  const tk::AccessNode* field = node_labelled(frames, "Pattern", tk::Role::TextInput);
  ASSERT_NE(field, nullptr);
  frames.pending.push_back(tk::event::Access{field->id, tk::AccessAction::Focus});
  frames.run(*app);
  type_over(frames, *app, "dd.mm.yy");
  type_over(frames, *app, "dd.mm.yyy");
  frames.run(*app);
  EXPECT_EQ(app->docs.session.date_format, "dd.mm.yy");
  EXPECT_EQ(app->prefs.date_format, "dd.mm.yy");
  EXPECT_EQ(app->pending_date_pattern, "dd.mm.yyy");
  EXPECT_TRUE(shows_label_starting(frames, "`yyy` is not a date code; use yy or yyyy"));
  // Leaving the field keeps the invalid text and its message.
  frames.ctx.clear_focus();
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(app->pending_date_pattern, "dd.mm.yyy");
  EXPECT_TRUE(shows_label_starting(frames, "`yyy` is not a date code; use yy or yyyy"));

  // A fixed pattern picked from the list replaces it.
  frames.pending.push_back(tk::event::Access{field->id, tk::AccessAction::Focus});
  frames.run(*app);
  type_over(frames, *app, "m/d/yyyy");
  frames.ctx.clear_focus();
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(app->docs.session.date_format, std::nullopt);  // the default is stored as none
  EXPECT_FALSE(app->pending_date_pattern);
  app->shutdown();
}

TEST(PrefsWindow, RecentFilesToKeepStopsAtFifty) {
  TempDir dir;
  Frames frames;
  auto app = with_preferences(dir, frames);
  const tk::AccessNode* label = node_labelled(frames, "Recent files to keep", tk::Role::Label);
  ASSERT_NE(label, nullptr);
  const tk::AccessNode* field = nullptr;
  for (const auto& n : frames.ctx.access().nodes())
    if (n.labelled_by == label->id) field = &n;
  ASSERT_NE(field, nullptr);
  access_click(frames, *app, field);
  type_over(frames, *app, "99");
  frames.key(tk::Key::Enter, {});
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(app->docs.recent_limit, 50u);
  EXPECT_NE(app->persist().find("\"recent_limit\":50"), std::string::npos);
  app->shutdown();
}

TEST(PrefsWindow, InterfaceLanguageListsEnglishThenTheOthersByTheirShownName) {
  TempDir dir;
  Frames frames;
  auto app = with_preferences(dir, frames);
  const tk::AccessNode* label = node_labelled(frames, "Interface language", tk::Role::Label);
  ASSERT_NE(label, nullptr);
  const tk::AccessNode* box = nullptr;
  for (const auto& n : frames.ctx.access().nodes())
    if (n.labelled_by == label->id && n.role == tk::Role::ComboBox) box = &n;
  access_click(frames, *app, box);
  frames.run(*app);
  std::vector<std::string> entries;
  for (const auto& n : frames.ctx.access().nodes())
    if (n.role == tk::Role::ListBoxOption) entries.push_back(n.label);
  // Russian is shown by its own name only when the fonts have Cyrillic;
  // either way it sorts after Spanish's own name.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], "Auto");
  EXPECT_EQ(entries[1], "English");
  EXPECT_EQ(entries[2], "Español");
  EXPECT_TRUE(entries[3] == "Русский" || entries[3] == "Russian") << entries[3];
  app->shutdown();
}

namespace {

// The combo box a row label names, and the entries of its list once opened.
const tk::AccessNode* box_of(const Frames& frames, std::string_view label_text) {
  const tk::AccessNode* label = node_labelled(frames, label_text, tk::Role::Label);
  if (!label) return nullptr;
  for (const auto& n : frames.ctx.access().nodes())
    if (n.labelled_by == label->id && n.role == tk::Role::ComboBox) return &n;
  return nullptr;
}
std::vector<std::string> marked_entries(const Frames& frames) {
  std::vector<std::string> out;
  for (const auto& n : frames.ctx.access().nodes())
    if (n.role == tk::Role::ListBoxOption && n.selected == true) out.push_back(n.label);
  return out;
}

}  // namespace

// The language box names the language the stored code stands for (Auto
// when none does) and marks only the entry whose code is the stored text.
TEST(PrefsWindow, InterfaceLanguageBoxShowsTheStoredCodeAndMarksOnlyItsOwnEntry) {
  struct Case {
    const char* stored;
    const char* shown;  // "" for the translation of Auto
    std::vector<std::string> marked;
  };
  const Case cases[] = {
      {"auto", "", {""}},
      {"es", "Español", {"Español"}},
      {"ES", "Español", {}},  // accepted, but no entry's code is this text
      {"de", "", {}},         // refused: shown as Auto, nothing marked
      {"english", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TempDir dir;
    Frames frames;
    auto app = with_preferences(dir, frames);
    app->prefs.language = c.stored;
    frames.run(*app);
    const std::string automatic = qd::i18n::t("Auto");
    const tk::AccessNode* box = box_of(frames, qd::i18n::t("Interface language"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->label, *c.shown ? std::string(c.shown) : automatic);
    access_click(frames, *app, box);
    frames.run(*app);
    std::vector<std::string> marked;
    for (const std::string& m : c.marked) marked.push_back(m.empty() ? automatic : m);
    EXPECT_EQ(marked_entries(frames), marked);
    EXPECT_EQ(app->prefs.language, c.stored);  // showing never rewrites it
    app->shutdown();
  }
  qd::i18n::apply_pref("auto");
}

// Picking Auto while the interface is in Russian switches to the system's
// language in that same frame: what the card draws after the language row
// is already in it.
TEST(PrefsWindow, ALanguagePickedTakesEffectInTheSameFrame) {
  TempDir dir;
  Frames frames;
  auto app = with_preferences(dir, frames);
  app->prefs.language = "ru";
  frames.run(*app);
  ASSERT_EQ(qd::i18n::current().code(), "ru");
  const std::string russian_size = qd::i18n::t("Interface size");
  const std::string russian_side = qd::i18n::t("Tools panel side");
  access_click(frames, *app, box_of(frames, qd::i18n::t("Interface language")));
  frames.run(*app);
  const tk::AccessNode* automatic = nullptr;
  for (const auto& n : frames.ctx.access().nodes())
    if (n.role == tk::Role::ListBoxOption && n.label == qd::i18n::t("Auto")) automatic = &n;
  access_click(frames, *app, automatic);  // one frame: the pick and the rest of the card
  EXPECT_EQ(app->prefs.language, "auto");
  EXPECT_EQ(qd::i18n::current(), qd::i18n::system_lang());
  // The language changes at the end of the row: the row's own size label
  // was drawn before it, the next row's after.
  const std::string system_side = qd::i18n::t("Tools panel side");
  ASSERT_NE(system_side, russian_side);
  EXPECT_NE(node_labelled(frames, russian_size, tk::Role::Label), nullptr);
  EXPECT_NE(node_labelled(frames, system_side, tk::Role::Label), nullptr);
  EXPECT_EQ(node_labelled(frames, russian_side, tk::Role::Label), nullptr);
  app->shutdown();
  qd::i18n::apply_pref("auto");
}

// A stored size shows as its percentage; only one of the fixed sizes is
// marked, and picking Auto forgets the stored size.
TEST(PrefsWindow, InterfaceSizeShowsTheStoredPercentage) {
  struct Case {
    std::optional<float> stored;
    std::string shown;
    std::vector<std::string> marked;
  };
  const Case cases[] = {
      {1.1f, "110%", {}},
      {1.25f, "125%", {"125%"}},
      {0.75f, "75%", {"75%"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TempDir dir;
    Frames frames;
    auto app = with_preferences(dir, frames);
    app->prefs.ui_scale = c.stored;
    frames.run(*app);
    frames.run(*app);
    const tk::AccessNode* box = box_of(frames, "Interface size");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->label, c.shown);
    access_click(frames, *app, box);
    frames.run(*app);
    EXPECT_EQ(marked_entries(frames), c.marked);
    const tk::AccessNode* automatic = nullptr;
    for (const auto& n : frames.ctx.access().nodes())
      if (n.role == tk::Role::ListBoxOption && n.label.starts_with("Auto (")) automatic = &n;
    access_click(frames, *app, automatic);
    EXPECT_FALSE(app->prefs.ui_scale);
    app->shutdown();
  }
}

// The system title bar is offered only where the shell holds the desktop's
// title-bar settings; without them the card ends with the recent-files help.
TEST(PrefsWindow, SystemTitleBarIsOfferedOnlyWithTheDesktopsSettings) {
  const std::string hover =
      "Show a basic title bar for the window buttons instead of the tab strip. GNOME doesn't draw title bars for "
      "apps, so this one doesn't follow its theme.";
  for (const bool settings : {false, true}) {
    SCOPED_TRACE(settings);
    TempDir dir;
    Frames frames;
    auto app = with_preferences(dir, frames);
    if (settings)
      app->hosts().steps.title_bar_settings = qd::platform::window_controls::TitleBarSettings{"close:", "Adwaita"};
    frames.run(*app);
    const tk::AccessNode* check = node_labelled(frames, "Use system title bar", tk::Role::CheckBox);
    const tk::AccessNode* help =
        node_labelled(frames, "Lowering this forgets the oldest files. At 0 there is no list.", tk::Role::Label);
    ASSERT_NE(help, nullptr);
    // Nothing of the General card lies between the help line and the next card.
    const tk::AccessNode* next = node_labelled(frames, "Appearance", tk::Role::Label);
    ASSERT_NE(next, nullptr);
    std::size_t between = 0;
    for (const auto& n : frames.ctx.access().nodes())
      if ((n.role == tk::Role::CheckBox || n.role == tk::Role::Label) && n.bounds.min.y > help->bounds.max.y &&
          n.bounds.max.y < next->bounds.min.y)
        ++between;
    if (!settings) {
      EXPECT_EQ(check, nullptr);
      EXPECT_EQ(between, 0u);
      app->shutdown();
      continue;
    }
    ASSERT_NE(check, nullptr);
    EXPECT_GE(check->bounds.min.y, help->bounds.max.y);
    EXPECT_EQ(check->description, hover);
    EXPECT_EQ(check->toggled, std::optional(false));
    access_click(frames, *app, check);
    EXPECT_TRUE(app->prefs.system_title_bar);
    frames.run(*app);
    EXPECT_EQ(node_labelled(frames, "Use system title bar", tk::Role::CheckBox)->toggled, std::optional(true));
    app->shutdown();
  }
}

TEST(PrefsWindow, ChecksAndPillsWriteAtOnce) {
  TempDir dir;
  Frames frames;
  auto app = with_preferences(dir, frames);
  ASSERT_TRUE(app->prefs.default_page_gaps);
  access_click(frames, *app, node_labelled(frames, "Show gaps between pages", tk::Role::CheckBox));
  EXPECT_FALSE(app->prefs.default_page_gaps);
  access_click(frames, *app, node_labelled(frames, "pt", tk::Role::RadioButton));
  EXPECT_EQ(app->prefs.units, qd::prefs::Unit::Points);
  // The continuous switch sits in the page display's row, beside its pills.
  auto in_display_row = [&](std::string_view label, tk::Role role) -> const tk::AccessNode* {
    const tk::AccessNode* pill = node_labelled(frames, "Two-page view", tk::Role::RadioButton);
    if (!pill) return nullptr;
    for (const auto& n : frames.ctx.access().nodes())
      if (n.label == label && n.role == role && std::abs(n.bounds.center().y - pill->bounds.center().y) < 2.0f)
        return &n;
    return nullptr;
  };
  const tk::AccessNode* continuous = in_display_row("Continuous scrolling", tk::Role::CheckBox);
  ASSERT_TRUE(continuous);
  EXPECT_EQ(continuous->toggled, std::optional(true));
  EXPECT_GT(continuous->bounds.min.x, node_labelled(frames, "Two-page view", tk::Role::RadioButton)->bounds.max.x);
  access_click(frames, *app, node_labelled(frames, "Two-page view", tk::Role::RadioButton));
  access_click(frames, *app, in_display_row("Continuous scrolling", tk::Role::CheckBox));
  EXPECT_TRUE(app->prefs.default_layout.two_page);
  EXPECT_FALSE(app->prefs.default_layout.continuous);
  ASSERT_TRUE(in_display_row("Continuous scrolling", tk::Role::CheckBox));
  EXPECT_EQ(in_display_row("Continuous scrolling", tk::Role::CheckBox)->toggled, std::optional(false));
  access_click(frames, *app, node_labelled(frames, "Enable JavaScript", tk::Role::CheckBox));
  EXPECT_FALSE(app->prefs.javascript);
  EXPECT_TRUE(app->docs.session.scripts_off);
  // The theme card runs its command once the frame has drawn.
  access_click(frames, *app, node_labelled(frames, "Dark theme", tk::Role::Button));
  frames.run(*app);
  EXPECT_EQ(app->prefs.theme, qd::prefs::ThemePreference::Dark);
  app->shutdown();
}

// A primary press and release on a node's centre.
void press_on(Frames& frames, QuarnApp& app, const tk::AccessNode* node) {
  ASSERT_NE(node, nullptr);
  frames.click(app, node->bounds.center());
}

// A theme card keeps the keyboard once pressed or focused, so Enter or Space
// choose it again, even while its theme is already the one in force.
TEST(PrefsWindow, ThemeCardsTakeTheKeyboard) {
  TempDir dir;
  Frames frames;
  auto app = with_preferences(dir, frames);
  const tk::AccessNode* light = node_labelled(frames, "Light theme", tk::Role::Button);
  ASSERT_NE(light, nullptr);
  EXPECT_TRUE(light->focusable);
  press_on(frames, *app, light);
  EXPECT_EQ(app->prefs.theme, qd::prefs::ThemePreference::Light);
  light = node_labelled(frames, "Light theme", tk::Role::Button);
  ASSERT_NE(light, nullptr);
  EXPECT_TRUE(light->focused) << "the pressed card holds the keyboard";

  ASSERT_TRUE(app->execute("view.theme.dark"));
  frames.run(*app);
  frames.key(tk::Key::Space, {});
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(app->prefs.theme, qd::prefs::ThemePreference::Light) << "Space chose the focused card";

  // Focus given by the accessibility layer: Enter chooses the dark card.
  const tk::AccessNode* dark = node_labelled(frames, "Dark theme", tk::Role::Button);
  ASSERT_NE(dark, nullptr);
  frames.pending.push_back(tk::event::Access{dark->id, tk::AccessAction::Focus});
  frames.run(*app);
  frames.key(tk::Key::Enter, {});
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(app->prefs.theme, qd::prefs::ThemePreference::Dark);
  app->shutdown();
}

// Two pill rows in one row of the card are told apart: choosing the rail's
// side leaves the tools pane's side alone, and each row's pills are listed
// under their own names.
TEST(PrefsWindow, PillRowsSharingARowAreApart) {
  TempDir dir;
  Frames frames;
  auto app = with_preferences(dir, frames);
  namespace sp = qd::panels::side_panels;
  ASSERT_EQ(app->parts().side_panes().layout.tools_side, sp::ToolsSide::Left);
  EXPECT_NE(node_labelled(frames, "Right", tk::Role::RadioButton), nullptr);
  access_click(frames, *app, node_labelled(frames, "Navigation rail side: Left", tk::Role::RadioButton));
  frames.run(*app);
  access_click(frames, *app, node_labelled(frames, "Navigation rail side: Right", tk::Role::RadioButton));
  frames.run(*app);
  EXPECT_EQ(app->parts().side_panes().layout.rail_side, sp::ToolsSide::Right);
  EXPECT_EQ(app->parts().side_panes().layout.tools_side, sp::ToolsSide::Left);
  app->shutdown();
}

// A pressed pill holds the keyboard: Space then chooses it again.
TEST(PrefsWindow, APressedPillTakesTheKeyboard) {
  TempDir dir;
  Frames frames;
  auto app = with_preferences(dir, frames);
  namespace sp = qd::panels::side_panels;
  ASSERT_EQ(app->parts().side_panes().layout.tools_side, sp::ToolsSide::Left);
  press_on(frames, *app, node_labelled(frames, "Right", tk::Role::RadioButton));
  EXPECT_EQ(app->parts().side_panes().layout.tools_side, sp::ToolsSide::Right);
  const tk::AccessNode* right = node_labelled(frames, "Right", tk::Role::RadioButton);
  ASSERT_NE(right, nullptr);
  EXPECT_TRUE(right->focused);
  app->parts().side_panes().layout.tools_side = sp::ToolsSide::Left;
  frames.run(*app);
  frames.key(tk::Key::Space, {});
  frames.run(*app);
  EXPECT_EQ(app->parts().side_panes().layout.tools_side, sp::ToolsSide::Right);
  app->shutdown();
}

TEST(InfoDialogs, ShortcutsListTheCommandsThenTheFixedKeys) {
  tk::Context ctx;
  const auto rows = qd::dialogs::shortcut_rows(ctx);
  std::size_t with_keys = 0;
  for (const auto& spec : quarn_engine::commands::COMMANDS) with_keys += spec.shortcut ? 1 : 0;
  EXPECT_EQ(with_keys, 28u);
  ASSERT_EQ(rows.size(), 28u + 16u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Ctrl+O", "Open"}));
  EXPECT_EQ(rows[27].second, "Help and user guide");
  EXPECT_EQ(rows[28], (std::pair<std::string, std::string>{"Ctrl+G / Ctrl+Shift+G", "Next / previous match"}));
  EXPECT_EQ(rows[36].first, "Ctrl+Shift++ / Ctrl+Shift+\u2212");
  EXPECT_EQ(rows.back(), (std::pair<std::string, std::string>{"Ctrl+A", "Select all pages (Organize)"}));
  for (const auto& [keys, action] : rows) EXPECT_FALSE(action.ends_with("\u2026")) << action;
}

// On a window too short for every row the table scrolls; the title and the
// footer's Close button stay on screen.
TEST(InfoDialogs, ShortcutsFitAShortWindow) {
  TempDir dir;
  Frames frames;
  frames.screen = {900, 420};
  auto app = started(dir);
  frames.run(*app);
  ASSERT_TRUE(app->execute("help.shortcuts"));
  for (int i = 0; i < 6; ++i) frames.run(*app);
  const tk::AccessNode* title = node_labelled(frames, "Keyboard shortcuts", tk::Role::Label);
  const tk::AccessNode* close = node_labelled(frames, "Close", tk::Role::Button);
  ASSERT_NE(title, nullptr);
  ASSERT_NE(close, nullptr);
  EXPECT_GE(title->bounds.min.y, 0.0f);
  EXPECT_LE(close->bounds.max.y, 420.0f) << "Close is at " << close->bounds.min.y;
  EXPECT_NE(node_labelled(frames, "Open", tk::Role::Label), nullptr) << "the first rows show";
  app->shutdown();
}

TEST(InfoDialogs, HelpLinesAndPinToolQueries) {
  using K = qd::dialogs::HelpLine::Kind;
  struct Case {
    const char* line;
    K kind;
    const char* text;
  };
  const Case cases[] = {
      {"# Title", K::Title, "Title"},      {"#Title", K::Text, "#Title"},     {"### Deep", K::Text, "### Deep"},
      {"## Part \r", K::Heading, "Part"},  {"- item", K::Bullet, "item"},     {"   ", K::Space, ""},
      {"![Cap](a.png))", K::Image, "Cap"}, {"**bold**", K::Text, "**bold**"},
      // Unicode white space trims as spaces and tabs do.
      {"\u00a0- item\u3000", K::Bullet, "item"}, {"\u2003\r", K::Space, ""},
      {"## Part\u00a0\r", K::Heading, "Part"},   {"\u200a\u2009plain\u202f", K::Text, "plain"},
  };
  for (const Case& c : cases) {
    const auto got = qd::dialogs::parse_help_line(c.line);
    EXPECT_EQ(got.kind, c.kind) << c.line;
    EXPECT_EQ(got.text, c.text) << c.line;
  }
  EXPECT_EQ(qd::dialogs::parse_help_line("![Cap](a.png))").path, "a.png");

  EXPECT_EQ(qd::dialogs::pin_tool_matches("  ").size(), quarn_engine::catalog::TOOL_GROUPS.size());
  const auto ocr = qd::dialogs::pin_tool_matches("OCR");
  EXPECT_NE(std::ranges::find(ocr, "scan"), ocr.end());
  EXPECT_EQ(qd::dialogs::pin_tool_matches("fill_sign"), std::vector<std::string>{"fill_sign"});
  EXPECT_TRUE(qd::dialogs::pin_tool_matches("no such tool at all").empty());
}

// The built-in guide keeps its outline: the title, then the quick start,
// the main tools, the keys and the examples, each main tool an item of its
// own in its place, and the four screenshots under the examples.
TEST(InfoDialogs, HelpGuideFollowsItsOutline) {
  using K = qd::dialogs::HelpLine::Kind;
  std::vector<std::string> headings;
  std::map<std::string, std::vector<std::string>> items;  // bullets and images by heading
  std::vector<std::string> intro;
  std::string last;
  bool first = true;
  const std::string_view guide = qd::dialogs::help_guide();
  for (std::size_t at = 0; at <= guide.size();) {
    const std::size_t end = std::min(guide.find('\n', at), guide.size());
    const auto line = qd::dialogs::parse_help_line(guide.substr(at, end - at));
    at = end + 1;
    if (line.kind == K::Space) continue;
    if (first) EXPECT_EQ(line.kind, K::Title) << line.text;
    first = false;
    last = line.text;
    if (line.kind == K::Heading) headings.push_back(line.text);
    else if (headings.empty() && line.kind != K::Title) intro.push_back(line.text);
    else if (line.kind == K::Bullet) items[headings.back()].push_back(line.text);
    else if (line.kind == K::Image) items[headings.back()].push_back(line.path);
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"Быстрый старт", "Основные инструменты", "Клавиши", "Примеры"}));
  std::string about;
  for (const auto& l : intro) about += l + "\n";
  EXPECT_NE(about.find("без сети"), std::string::npos) << about;
  EXPECT_NE(about.find("версию"), std::string::npos) << about;
  EXPECT_NE(last.find("quarn-guide.pdf"), std::string::npos) << last;
  // Each section's items in order, by a word each must hold.
  const std::pair<const char*, std::vector<std::string>> sections[] = {
      {"Быстрый старт", {"Ctrl+O", "Ctrl+колесо", "Ctrl+F", "Ctrl+S"}},
      {"Основные инструменты",
       {"Заполнить и подписать", "Редактирование текста и изображений", "Стирание",
        "Комментарии", "Страницы: упорядочить", "Скрытие данных", "редактором OCR", "OCR таблиц", "Подготовка форм",
        "Экспорт"}},
      {"Клавиши", {"Ctrl+K", "Ctrl+,", "F1"}},
      {"Примеры",
       {"screenshots/ocr-editor.png", "screenshots/ocr-verify.png", "screenshots/redaction.png",
        "screenshots/fill-sign.png"}},
  };
  for (const auto& [heading, words] : sections) {
    const auto& got = items[heading];
    ASSERT_EQ(got.size(), words.size()) << heading;
    for (std::size_t i = 0; i < words.size(); ++i)
      EXPECT_NE(got[i].find(words[i]), std::string::npos) << heading << " item " << i << ": " << got[i];
  }
  // The erasing item names the eraser as the Russian tools list shows it.
  const auto ru = qd::i18n::Lang::from_code("ru");
  ASSERT_TRUE(ru);
  qd::i18n::set_current(*ru);
  const std::string eraser = "«" + qd::i18n::t("Eraser") + "»";
  qd::i18n::set_current({});
  EXPECT_NE(items["Основные инструменты"][2].find(eraser), std::string::npos) << eraser;
}

TEST(InfoDialogs, HelpShortcutsAboutAndPinToolsOpen) {
  TempDir dir;
  Frames frames;
  auto app = started(dir);
  frames.run(*app);
  const std::pair<const char*, qd::state::DialogKind> cases[] = {
      {"help.guide", qd::state::DialogKind::Help},
      {"help.shortcuts", qd::state::DialogKind::Shortcuts},
      {"help.about", qd::state::DialogKind::About},
  };
  for (const auto& [id, kind] : cases) {
    EXPECT_TRUE(app->execute(id)) << id;
    frames.run(*app);
    frames.run(*app);
    ASSERT_TRUE(app->dialog_state.dialog) << id;
    EXPECT_EQ(app->dialog_state.dialog->kind, kind) << id;
    app->dialog_state.dialog.reset();
    frames.run(*app);
  }
  // Pin tools: a row's button pins at once, again unpins.
  app->prefs.pinned_tools.clear();
  app->dialog_state.dialog = qd::state::Dialog::of(qd::state::DialogKind::PinTool);
  frames.run(*app);
  frames.run(*app);
  const tk::AccessNode* pin = nullptr;
  for (const auto& n : frames.ctx.access().nodes())
    if (n.role == tk::Role::Button && n.label == "Pin" && !pin) pin = &n;
  ASSERT_NE(pin, nullptr);
  // Each row's button is 78 by 26 points, whatever its label.
  EXPECT_FLOAT_EQ(pin->bounds.width(), 78.0f);
  EXPECT_FLOAT_EQ(pin->bounds.height(), 26.0f);
  // The header's "Close" and, once something is typed, "Clear search" are
  // ghost buttons of the common 30-point height.
  const tk::AccessNode* search = node_labelled(frames, "Search tools\u2026", tk::Role::TextInput);
  ASSERT_NE(search, nullptr);
  frames.pending.push_back(tk::event::Access{search->id, tk::AccessAction::Focus, std::nullopt});
  frames.run(*app);
  frames.pending.push_back(tk::event::Text{"zz"});
  frames.run(*app);
  frames.run(*app);
  for (const char* ghost : {"Close", "Clear search"}) {
    const tk::AccessNode* b = node_labelled(frames, ghost, tk::Role::Button);
    ASSERT_NE(b, nullptr) << ghost;
    EXPECT_FLOAT_EQ(b->bounds.height(), 30.0f) << ghost;
  }
  access_click(frames, *app, node_labelled(frames, "Clear search", tk::Role::Button));
  frames.run(*app);
  pin = nullptr;
  for (const auto& n : frames.ctx.access().nodes())
    if (n.role == tk::Role::Button && n.label == "Pin" && !pin) pin = &n;
  ASSERT_NE(pin, nullptr);
  access_click(frames, *app, pin);
  ASSERT_EQ(app->prefs.pinned_tools.size(), 1u);
  EXPECT_EQ(app->prefs.pinned_tools[0], quarn_engine::catalog::TOOL_GROUPS[0].id);
  frames.run(*app);
  access_click(frames, *app, node_labelled(frames, "Pinned", tk::Role::Button));
  EXPECT_TRUE(app->prefs.pinned_tools.empty());
  app->shutdown();
}

namespace {

struct FixedFolder : qd::platform::pickers::NativeDialogs {
  std::filesystem::path folder;
  qd::platform::pickers::Shown show(const qd::platform::pickers::Ask&) override {
    return qd::platform::pickers::Paths{folder};
  }
};

}  // namespace

TEST(InfoDialogs, PinFolderCommandPinsThePickedFolderOnHome) {
  TempDir dir;
  Frames frames;
  auto app = started(dir);
  const auto folder = dir.path() / "papers";
  std::filesystem::create_directories(folder);
  auto picker = std::make_shared<FixedFolder>();
  picker->folder = folder;
  app->pickers.dialogs = picker;
  frames.run(*app);
  ASSERT_TRUE(QuarnApp::has_action("file.pin_folder"));
  EXPECT_TRUE(app->execute("file.pin_folder"));
  ASSERT_TRUE(frames_until(frames, *app, [&] { return !app->parts().pinned().folders.pinned.empty(); }));
  EXPECT_EQ(std::filesystem::path(app->parts().pinned().folders.pinned[0]), folder);
  app->shutdown();
}

}  // namespace QUARN_TEST_FILE
