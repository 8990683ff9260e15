// The scanned-table screen's rules: the Range text, the page list, the zone
// line, the progress line, the output base and the draft's page ticks;
// dictionary training, which changes the three word files of a language;
// and where the scan screens put their fields, rows and groups.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "layers_pdf.hpp"
#include "quarn_desktop/workflows/tables_ui.hpp"
#include "quarn_desktop/workflows/tables_ui/tables.hpp"
#include "quarn_testkit/temp_dir.hpp"
#include "quarn_engine/ocr_dictionary.hpp"

namespace QUARN_TEST_FILE {

namespace tu = quarn_desktop::workflows::tables_ui;
namespace fs = std::filesystem;

namespace {

std::set<std::size_t> pages(std::initializer_list<std::size_t> one_based) {
  std::set<std::size_t> out;
  for (std::size_t p : one_based) out.insert(p - 1);
  return out;
}

// An invalid text says what is wrong in the range parser's words, quoting
// the part as typed.
TEST(TablesRange, TextsOfATwelvePageDocument) {
  struct Case {
    const char* text;
    std::optional<std::set<std::size_t>> want;
    const char* fault = "";
  };
  const Case cases[] = {
      {"2-4, 7", pages({2, 3, 4, 7})},
      {"5-", pages({5, 6, 7, 8, 9, 10, 11, 12})},
      {" 2 - 4 ", pages({2, 3, 4})},
      {",,5,,", pages({5})},
      {"+3", pages({3})},
      {"10-20", pages({10, 11, 12})},
      {"15-20, 2", pages({2})},
      {"", std::set<std::size_t>{}},
      {"3-1", std::nullopt, "\"3-1\" is not a page number or label"},
      {"0", std::nullopt, "page 0 is out of range (1\u201312)"},
      {"-3", std::nullopt, "\"-3\" is not a page number or label"},
      {"1,x", std::nullopt, "\"x\" is not a page number or label"},
      {"4-y", std::nullopt, "\"y\" is not a page number or label"},
      {" 3 - 1", std::nullopt, "\"3 - 1\" is not a page number or label"},
      {"4- y ,", std::nullopt, "\"y\" is not a page number or label"},
      {"+", std::nullopt, "\"+\" is not a page number or label"},
      {"99999999999999999999", std::nullopt, "\"99999999999999999999\" is not a page number or label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = tu::range_pages(c.text, 12);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got)
      EXPECT_EQ(*got, *c.want);
    else
      EXPECT_EQ(got.error().message(), c.fault);
  }
}

TEST(TablesRange, MarkAddsAllReplacesAndAnInvalidTextChangesNothing) {
  tu::Draft d;
  const tu::DocId doc{1};
  d.remember(doc, 6000);
  d.set_page(doc, 6000, 0, true);
  d.range = "3-4";
  EXPECT_TRUE(d.mark_range(6000));
  EXPECT_EQ(d.pages, pages({1, 3, 4}));
  d.range = "5, x";
  EXPECT_FALSE(d.mark_range(6000));
  EXPECT_EQ(d.pages, pages({1, 3, 4}));
  d.tick_all(6000);
  EXPECT_EQ(d.pages.size(), 5000u);
  EXPECT_EQ(*d.pages.rbegin(), 4999u);
  // Either order of a range ticks the same pages; a tick clears "found".
  d.pages.clear();
  d.found = 3;
  d.add_range(doc, 6000, 9, 6);
  EXPECT_EQ(d.pages, (std::set<std::size_t>{6, 7, 8, 9}));
  EXPECT_FALSE(d.found);
  // Another document resets ticks and outcome but keeps the options.
  d.xlsx = false;
  d.language = "es";
  d.zone = tu::Zone{1, 2, 3, 4};
  d.result = std::string("old");
  d.remember(tu::DocId{2}, 3);
  EXPECT_TRUE(d.pages.empty());
  EXPECT_FALSE(d.zone);
  EXPECT_FALSE(d.result);
  EXPECT_FALSE(d.xlsx);
  EXPECT_EQ(d.language, "es");
  EXPECT_FALSE(d.can_start());
}

TEST(TablesScreen, LinesItShows) {
  EXPECT_EQ(tu::pages_text(pages({1, 2, 3, 7, 9, 10})), "1\u20133, 7, 9\u201310");
  EXPECT_EQ(tu::pages_text({}), "");
  EXPECT_EQ(tu::zone_text({36, 120, 560, 410}, std::nullopt), "Page zone 36, 120 \u2013 560, 410");
  EXPECT_EQ(tu::zone_text({36.6f, 119.4f, 560, 410}, 2), "Page zone 3: 37, 119 \u2013 560, 410");
  EXPECT_EQ(tu::page_of_text(0, 5), "page 1 of 5");
  EXPECT_EQ(tu::page_of_text(7, 5), "page 5 of 5");
  EXPECT_EQ(tu::page_of_text(0, 0), "");
  EXPECT_EQ(tu::stage_text("ocr-2"), "Pass 2 of 3");
  EXPECT_EQ(tu::stage_text("tables"), "Building the sheet");
  EXPECT_EQ(tu::stage_text("something"), "Working\u2026");
  EXPECT_EQ(tu::stage_text(""), "Working\u2026");
}

TEST(TablesScreen, OutputBaseIsNumberedPastEveryWorkbookOfTheName) {
  quarn_testkit::TempDir dir;
  const std::string doc = (dir.path() / "report.pdf").string();
  const fs::path fallback = dir.path() / "private";
  EXPECT_EQ(tu::output_base(doc, "report.pdf", fallback), dir.path() / "report-tables");
  std::ofstream(dir.path() / "report-tables.ods") << "x";
  EXPECT_EQ(tu::output_base(doc, "report.pdf", fallback), dir.path() / "report-tables-2");
  std::ofstream(dir.path() / "report-tables-2.xlsx") << "x";
  EXPECT_EQ(tu::output_base(doc, "report.pdf", fallback), dir.path() / "report-tables-3");
  EXPECT_EQ(tu::output_base(doc, "archive.tar.pdf", fallback), dir.path() / "archive.tar-tables");
  EXPECT_EQ(tu::output_base(std::nullopt, "Untitled", fallback), fallback / "Untitled-tables");
  EXPECT_EQ(tu::output_base(std::nullopt, ".hidden", fallback), fallback / ".hidden-tables");
  // A bare file name has no folder to write beside.
  EXPECT_EQ(tu::output_base("report.pdf", "report.pdf", fallback), fallback / "report-tables");
}

std::string file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<none>";
  return {std::istreambuf_iterator<char>(in), {}};
}


// "Confidence below" is a slider over 50..90 with its value and "%" beside
// it; it moves only while doubtful cells are highlighted and the language
// is not English, and while it cannot move its hover text says why.
TEST(TablesScreen, ConfidenceSliderFollowsTheHighlightAndTheLanguage) {
  using namespace app_test;
  TempDir dir;
  auto app = started(dir, {}, {dir.write("layers.pdf", layers_pdf::bytes()).string()});
  Frames frames;
  frames.screen = {1440, 1600};  // the whole body without scrolling
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 1 && !app->view_state.views.empty(); }));
  ASSERT_TRUE(app->execute("ocr.tables"));
  tu::Draft& draft = app->parts().tables().draft;
  auto slider = [&]() -> const tk::AccessNode* {
    for (const auto& n : frames.ctx.access().nodes())
      if (n.label == "Confidence below" && n.min_value && n.bounds.is_positive()) return &n;
    return nullptr;
  };
  auto shows = [&](tk::Role role, std::string_view label) {
    for (const auto& n : frames.ctx.access().nodes())
      if (n.role == role && n.label == label) return true;
    return false;
  };
  const std::string note = "The built-in engine gives no confidence for English; the dictionary check still works";
  ASSERT_TRUE(frames_until(frames, *app, [&] { return slider() != nullptr; }));
  EXPECT_EQ(slider()->min_value, 50.0);
  EXPECT_EQ(slider()->max_value, 90.0);
  EXPECT_EQ(slider()->numeric_value, 60.0);
  EXPECT_TRUE(shows(tk::Role::Label, "60%"));

  struct Case {
    bool highlight;
    const char* language;
    bool enabled;
  };
  for (const Case c : {Case{false, "ru", false}, Case{true, "en", false}, Case{true, "ru", true},
                       Case{true, "es", true}, Case{true, "EN", true}}) {
    SCOPED_TRACE(std::string(c.language) + (c.highlight ? " highlighted" : " not highlighted"));
    draft.highlight_uncertain = c.highlight;
    draft.language = c.language;
    draft.highlight_below = 60;
    frames.run(*app);
    ASSERT_NE(slider(), nullptr);
    EXPECT_EQ(slider()->enabled, c.enabled);
    // Hovered past the hover-text delay.
    frames.pending.push_back(tk::event::PointerMoved{slider()->bounds.center()});
    for (int i = 0; i < 90; ++i) frames.run(*app);
    EXPECT_EQ(shows(tk::Role::Tooltip, note), !c.enabled);
    // The assistive set-value step, and a press at the track's right end.
    const tk::Id id = slider()->id;
    frames.pending.push_back(tk::event::Access{id, tk::AccessAction::SetValue, 75.4});
    frames.run(*app);
    EXPECT_EQ(draft.highlight_below, c.enabled ? 75.0f : 60.0f);
    frames.run(*app);
    EXPECT_TRUE(shows(tk::Role::Label, c.enabled ? "75%" : "60%"));
    const tk::Rect track = slider()->bounds;
    frames.click(*app, {track.max.x - 1, track.center().y});
    EXPECT_EQ(draft.highlight_below, c.enabled ? 90.0f : 60.0f);
    frames.pending.push_back(tk::event::PointerMoved{{5, 5}});
    frames.run(*app);
  }
}

}  // namespace

TEST(TablesTraining, EachButtonChangesTheWordFilesExactly) {
  quarn_testkit::TempDir dir;
  const std::optional<fs::path> folder = dir.path() / "Dictionary";
  const fs::path taught = *folder / "ocr-dictionary-en.txt", alone = *folder / "ocr-ignored-en.txt",
                 fixes = *folder / "ocr-fixes-en.txt";
  tu::Draft d;
  d.language = "en";
  d.unknown_words = {{"ivanov", 3}, {"zebrra", 1}};
  d.fixed_words = {{"tabel", "table", 2}, {"colr", "color", 1}};

  // Learn: the word (lower-cased) joins the dictionary and leaves the
  // unknown words; the field is cleared.
  d.word = "  Ivanov ";
  d.train(folder, d.word, tu::TrainTarget::Learn);
  EXPECT_EQ(d.message, "Ivanov is in the dictionary now.");
  EXPECT_EQ(file(taught), "ivanov\n");
  EXPECT_EQ(file(alone), "<none>");
  EXPECT_EQ(file(fixes), "<none>");
  ASSERT_EQ(d.unknown_words.size(), 1u);
  EXPECT_EQ(d.unknown_words[0].word, "zebrra");
  EXPECT_TRUE(d.word.empty());

  // Leave alone, then Learn takes it off the ignore list again.
  d.train(folder, "Smith", tu::TrainTarget::LeaveAlone);
  EXPECT_EQ(d.message, "Smith will be left alone now.");
  EXPECT_EQ(file(alone), "smith\n");
  EXPECT_EQ(d.ignored_words(folder), (std::vector<std::string>{"smith"}));
  d.train(folder, "smith", tu::TrainTarget::Learn);
  EXPECT_EQ(file(taught), "ivanov\nsmith\n");
  EXPECT_EQ(file(alone), "");
  d.train(folder, "Jones", tu::TrainTarget::LeaveAlone);
  d.train(folder, "JONES", tu::TrainTarget::BringBack);
  EXPECT_EQ(d.message, "JONES is back to normal treatment.");
  EXPECT_EQ(file(alone), "");
  EXPECT_TRUE(d.ignored_words(folder).empty());

  // Replacement options: words of the built-in list and of the user's
  // dictionary one edit away (else two), in code-point order; a second
  // click closes them.
  const struct {
    std::string word;
    std::vector<std::string> options;
  } offered[] = {
      {"Smiht", {"smit", "smith"}},
      {"bananna", {"banana", "bandanna"}},
      {"ivanpv", {"ivanov"}},  // only the user's word is one edit away
      {"qxzvvq", {}},
  };
  for (const auto& o : offered) {
    SCOPED_TRACE(o.word);
    d.open_fix_options(folder, o.word);
    EXPECT_EQ(d.fix_word, quarn_engine::ocr::dictionary::lower(o.word));
    EXPECT_EQ(d.fix_options, o.options);
  }
  d.open_fix_options(folder, "QXZVVQ");
  EXPECT_FALSE(d.fix_word);
  d.open_fix_options(folder, "zebrra");
  EXPECT_EQ(d.fix_options, (std::vector<std::string>{"zebra"}));
  d.fix_text = "   ";
  d.apply_fix(folder, std::nullopt);
  EXPECT_EQ(d.message, "Type the word to replace it with.");
  EXPECT_EQ(d.fix_word, "zebrra");
  d.fix_text = " Zebra ";
  d.apply_fix(folder, std::nullopt);
  EXPECT_EQ(d.message, "zebrra will be repaired to Zebra from the next export on.");
  EXPECT_EQ(file(fixes), "zebrra -> zebra\n");
  EXPECT_FALSE(d.fix_word);
  EXPECT_TRUE(d.unknown_words.empty());

  // A clicked option goes in at once and the misread word leaves the
  // repairs of the export.
  d.open_fix_options(folder, "tabel");
  d.apply_fix(folder, std::string("table"));
  EXPECT_EQ(file(fixes), "tabel -> table\nzebrra -> zebra\n");
  ASSERT_EQ(d.fixed_words.size(), 1u);
  EXPECT_EQ(d.fixed_words[0].from, "colr");

  // A fix the file refuses keeps the options open.
  d.open_fix_options(folder, "abc");
  d.apply_fix(folder, std::string("ab"));
  EXPECT_EQ(d.message, "a correction needs two different alphabetic words of 3 to 32 letters: \"abc -> ab\"");
  EXPECT_EQ(d.fix_word, "abc");
  EXPECT_EQ(file(fixes), "tabel -> table\nzebrra -> zebra\n");

  // Return: the user's own correction goes; a repair the dictionary made
  // itself is stopped by leaving the word alone.
  tu::return_repair(d, folder, "tabel");
  EXPECT_EQ(file(fixes), "zebrra -> zebra\n");
  tu::return_repair(d, folder, "colr");
  EXPECT_EQ(file(alone), "colr\n");
  EXPECT_EQ(file(fixes), "zebrra -> zebra\n");
  d.remove_fix(folder, "zebrra");
  EXPECT_EQ(file(fixes), "");
  EXPECT_EQ(file(taught), "ivanov\nsmith\n");

  // Refusals change nothing.
  const struct {
    std::optional<fs::path> folder;
    std::string language, word, said;
  } refused[] = {
      {std::nullopt, "en", "word", "The dictionary files are not available here."},
      {folder, "en", " \t ", "Type or pick a word first."},
      {folder, "e1", "word", "invalid OCR dictionary language"},
  };
  for (const auto& r : refused)
    for (auto target : {tu::TrainTarget::Learn, tu::TrainTarget::LeaveAlone, tu::TrainTarget::BringBack}) {
      d.language = r.language;
      d.train(r.folder, r.word, target);
      EXPECT_EQ(d.message, r.said) << r.language << " " << r.word;
    }
  d.language = "en";
  d.fix_word = "word";
  d.fix_text = "ward";
  d.apply_fix(std::nullopt, std::nullopt);
  EXPECT_EQ(d.message, "The dictionary files are not available here.");
  EXPECT_TRUE(d.ignored_words(std::nullopt).empty());
  EXPECT_TRUE(d.word_fixes(std::nullopt).empty());
  EXPECT_EQ(file(taught), "ivanov\nsmith\n");
  EXPECT_EQ(file(alone), "colr\n");
  EXPECT_EQ(file(fixes), "");
}

// The window asks for both lists every frame; a file is read again only
// when it is another file than last time.
TEST(TablesTraining, WordFilesAreReadOnlyWhenTheyChange) {
  quarn_testkit::TempDir dir;
  const std::optional<fs::path> folder = dir.path();
  tu::Draft d;
  d.language = "en";
  for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(d.ignored_words(folder).empty());
  EXPECT_EQ(d.ignored_file.reads, 0u);  // no file, nothing read
  d.train(folder, "alpha", tu::TrainTarget::LeaveAlone);
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(d.ignored_words(folder), (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(d.ignored_file.reads, 1u);
  // Rewritten in place by another program: still seen.
  { std::ofstream(dir.path() / "ocr-ignored-en.txt", std::ios::binary | std::ios::trunc) << "gamma\nbeta\n"; }
  EXPECT_EQ(d.ignored_words(folder), (std::vector<std::string>{"beta", "gamma"}));
  EXPECT_EQ(d.ignored_file.reads, 2u);
  d.language = "es";  // another language is another file
  EXPECT_TRUE(d.ignored_words(folder).empty());

  d.language = "en";
  d.fix_word = "teh";
  d.apply_fix(folder, std::string("the"));
  for (int frame = 0; frame < 3; ++frame)
    EXPECT_EQ(d.word_fixes(folder), (std::vector<std::pair<std::string, std::string>>{{"teh", "the"}}));
  EXPECT_EQ(d.fixes_file.reads, 1u);
  d.remove_fix(folder, "teh");
  EXPECT_TRUE(d.word_fixes(folder).empty());
  EXPECT_TRUE(d.word_fixes(folder).empty());
  EXPECT_EQ(d.fixes_file.reads, 2u);
}

// Where the scan screens put things, as assistive tools see them: one-line
// fields are at least 30 points tall; a word's line shares its row with its
// buttons; the dictionary's suggestions follow their label in its row; the
// Enhance dialog's sections are framed under their headings.
TEST(ScanScreens, FieldsRowsAndGroupsKeepTheirPlaces) {
  using namespace app_test;
  TempDir dir;
  auto app = started(dir, {}, {dir.write("layers.pdf", layers_pdf::bytes()).string()});
  Frames frames;
  frames.screen = {1440, 1600};
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 1 && !app->view_state.views.empty(); }));
  ASSERT_TRUE(app->execute("ocr.tables"));
  auto find = [&](tk::Role role, std::string_view label) -> const tk::AccessNode* {
    for (const auto& n : frames.ctx.access().nodes())
      if (n.role == role && n.label == label && n.bounds.is_positive()) return &n;
    return nullptr;
  };
  // The screen binds the draft to the document first.
  ASSERT_TRUE(frames_until(frames, *app, [&] { return find(tk::Role::Button, "Recognize") != nullptr; }));
  tu::Draft& draft = app->parts().tables().draft;
  draft.unknown_words = {{"ivanov", 2}};
  draft.fixed_words = {{"colr", "color", 1}};
  draft.result = tu::TableExportReport{};
  draft.training = true;
  draft.fix_word = "zebrra";
  draft.fix_options = {"zebra", "debra"};
  ASSERT_TRUE(frames_until(frames, *app, [&] { return find(tk::Role::Label, "ivanov \u00d72") != nullptr; }));
  frames.run(*app);

  for (const char* field : {"Range", "Word", "Correct to\u2026"}) {
    const tk::AccessNode* n = find(tk::Role::TextInput, field);
    ASSERT_NE(n, nullptr) << field;
    EXPECT_GE(n->bounds.height(), 30.0f) << field;
  }

  // The second item stands right of the first, centred on the same line.
  const struct {
    const char* first;
    tk::Role role;
    const char* second;
  } beside[] = {
      {"ivanov \u00d72", tk::Role::Button, "Learn"},
      {"ivanov \u00d72", tk::Role::Button, "Leave alone"},
      {"colr \u2192 color \u00d71", tk::Role::Button, "Return"},
      {"colr \u2192 color \u00d71", tk::Role::Button, "Correct to\u2026"},
      {"Closest words from the dictionary:", tk::Role::Button, "zebra"},
      {"Correct to\u2026", tk::Role::TextInput, "Correct to\u2026"},
  };
  for (const auto& c : beside) {
    SCOPED_TRACE(std::string(c.first) + " | " + c.second);
    const tk::AccessNode* first = find(tk::Role::Label, c.first);
    ASSERT_NE(first, nullptr);
    bool found = false;
    for (const auto& n : frames.ctx.access().nodes())
      found = found || (n.role == c.role && n.label == c.second && n.bounds.min.x >= first->bounds.max.x &&
                        std::abs(n.bounds.center().y - first->bounds.center().y) < 2.0f);
    EXPECT_TRUE(found);
  }
  // With nothing close, the note takes the suggestions' place in the row.
  draft.fix_options.clear();
  frames.run(*app);
  const tk::AccessNode* label = find(tk::Role::Label, "Closest words from the dictionary:");
  const tk::AccessNode* note = find(tk::Role::Label, "Nothing close enough \u2014 type the replacement.");
  ASSERT_TRUE(label && note);
  EXPECT_TRUE(note->bounds.min.x >= label->bounds.max.x || note->bounds.min.y >= label->bounds.max.y);
  EXPECT_LT(note->bounds.min.y, find(tk::Role::TextInput, "Correct to\u2026")->bounds.min.y);

  draft.training = false;
  ASSERT_TRUE(app->execute("ocr.enhance"));
  ASSERT_TRUE(frames_until(frames, *app, [&] { return find(tk::Role::Group, "Filters") != nullptr; }));
  const struct {
    const char* group;
    std::vector<std::pair<tk::Role, const char*>> members;
  } groups[] = {
      {"Pages",
       {{tk::Role::RadioButton, "All pages"}, {tk::Role::RadioButton, "Current page"}, {tk::Role::RadioButton, "From"}}},
      {"Filters", {{tk::Role::CheckBox, "Edge shadow removal"}, {tk::Role::CheckBox, "Despeckle"}}},
  };
  for (const auto& g : groups) {
    SCOPED_TRACE(g.group);
    const tk::AccessNode* frame = find(tk::Role::Group, g.group);
    const tk::AccessNode* heading = find(tk::Role::Label, g.group);
    ASSERT_TRUE(frame && heading);
    EXPECT_LE(heading->bounds.max.y, frame->bounds.min.y);
    EXPECT_LE(frame->bounds.min.y - heading->bounds.max.y, 8.0f) << "the heading stands over its frame";
    for (const auto& [role, member] : g.members) {
      const tk::AccessNode* m = find(role, member);
      ASSERT_NE(m, nullptr) << member;
      const tk::Rect inside = frame->bounds.shrink(1.0f);
      EXPECT_TRUE(inside.contains(m->bounds.min) && inside.contains(m->bounds.max)) << member;
    }
  }
  EXPECT_LT(find(tk::Role::Group, "Pages")->bounds.max.y, find(tk::Role::Label, "Filters")->bounds.min.y);
}

// The body's rows: the items of a row stand side by side, centred on one
// another, "Merge similar tables" and "One table per sheet" included once the
// panel is wide enough for both; on a narrower panel the second goes on below.
TEST(TablesScreen, RowItemsStandSideBySideCentredOnEachOther) {
  using namespace app_test;
  TempDir dir;
  auto app = started(dir, {}, {dir.write("layers.pdf", layers_pdf::bytes()).string()});
  Frames frames;
  frames.screen = {1440, 1600};
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 1 && !app->view_state.views.empty(); }));
  ASSERT_TRUE(app->execute("ocr.tables"));
  auto find = [&](tk::Role role, std::string_view label) -> const tk::AccessNode* {
    for (const auto& n : frames.ctx.access().nodes())
      if (n.role == role && n.label == label && n.bounds.is_positive()) return &n;
    return nullptr;
  };
  ASSERT_TRUE(frames_until(frames, *app, [&] { return find(tk::Role::Button, "Recognize") != nullptr; }));
  app->parts().tables().draft.found = 3;
  auto& layout = app->parts().side_panes().layout;
  for (const float width : {272.0f, 420.0f}) {
    SCOPED_TRACE(width);
    layout.tools_width = width;
    for (int i = 0; i < 4; ++i) frames.run(*app);
    const struct {
      tk::Role first_role;
      const char* first;
      tk::Role role;
      const char* second;
    } beside[] = {
        {tk::Role::Button, "Find pages", tk::Role::Label, "Found 3 page(s)"},
        {tk::Role::Label, "Language", tk::Role::ComboBox, "Russian"},
        {tk::Role::Label, "Confidence below", tk::Role::Slider, "Confidence below"},
        {tk::Role::Slider, "Confidence below", tk::Role::Label, "60%"},
    };
    for (const auto& c : beside) {
      SCOPED_TRACE(std::string(c.first) + " | " + c.second);
      const tk::AccessNode* first = find(c.first_role, c.first);
      const tk::AccessNode* second = find(c.role, c.second);
      ASSERT_TRUE(first && second);
      EXPECT_GE(second->bounds.min.x, first->bounds.max.x);
      EXPECT_NEAR(second->bounds.center().y, first->bounds.center().y, 0.5f);
    }
    const tk::AccessNode* merge = find(tk::Role::CheckBox, "Merge similar tables");
    const tk::AccessNode* one = find(tk::Role::CheckBox, "One table per sheet");
    ASSERT_TRUE(merge && one);
    if (merge->bounds.width() + one->bounds.width() + 8 <= width - 28) {
      EXPECT_GE(one->bounds.min.x, merge->bounds.max.x);
      EXPECT_NEAR(one->bounds.center().y, merge->bounds.center().y, 0.5f);
    } else {
      EXPECT_GE(one->bounds.min.y, merge->bounds.max.y);
    }
  }
  EXPECT_GE(find(tk::Role::CheckBox, "One table per sheet")->bounds.min.x,
            find(tk::Role::CheckBox, "Merge similar tables")->bounds.max.x)
      << "a panel of 420 points holds both boxes in one row";
}

// A document without a path writes its workbook into a folder of the
// user's own, under the per-user data folder, open to the user alone.
TEST(TablesScreen, PathlessDocumentsWriteIntoAPrivateFolder) {
  quarn_testkit::TempDir dir;
  const char* before = std::getenv("LOCALAPPDATA");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("LOCALAPPDATA", dir.path().c_str(), 1);
  const auto folder = tu::private_folder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, dir.path() / "QUARN" / "Tables");
  struct stat st{};
  ASSERT_EQ(::stat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Opened up by someone: closed again; replaced by a link: refused.
  ::chmod(folder->c_str(), 0755);
  ASSERT_TRUE(tu::private_folder());
  ASSERT_EQ(::stat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove(*folder);
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", *folder);
  EXPECT_FALSE(tu::private_folder());
  if (saved)
    ::setenv("LOCALAPPDATA", saved->c_str(), 1);
  else
    ::unsetenv("LOCALAPPDATA");
}

// With the scanned-table screen open, a click on a page chooses it or lets
// it go; a press on a page that becomes a drag is no click and changes
// nothing, wherever it ends.
TEST(TablesCanvas, AClickOnAPageTogglesItAndADragDoesNot) {
  using namespace app_test;
  TempDir dir;
  auto app = started(dir);
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 3; ++i) b.add_page("0 0 m 100 100 l S", 600, 150);  // several show at once
  ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, "three.pdf", std::nullopt, b.build(), true));
  app->docs.active = 0;
  Frames frames;
  frames.settle(*app);
  ASSERT_TRUE(app->execute("ocr.tables"));
  for (int i = 0; i < 3; ++i) frames.run(*app);
  const auto& view = app->view_state.views.at(0);
  ASSERT_FALSE(view.pages_on_screen.empty());
  const tk::Rect page = view.pages_on_screen.front().rect.intersect(view.viewport);
  ASSERT_GT(page.height(), 40.0f);
  tu::Draft& draft = app->parts().tables().draft;
  draft.pages.clear();
  const tk::Vec2 at = page.center();

  frames.click(*app, at);
  EXPECT_EQ(draft.pages, (std::set<std::size_t>{view.pages_on_screen.front().page}));
  const auto chosen = draft.pages;
  struct Case {
    const char* name;
    tk::Vec2 to;
  };
  for (const Case& c : {Case{"away", at + tk::Vec2{0, 120}}, Case{"and back", at}}) {
    frames.pending.push_back(tk::event::PointerMoved{at});
    frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    frames.run(*app);
    for (int step = 1; step <= 6; ++step) {
      frames.pending.push_back(tk::event::PointerMoved{at + tk::Vec2{40.0f * step, 10.0f * step}});
      frames.run(*app);
    }
    frames.pending.push_back(tk::event::PointerMoved{c.to});
    frames.pending.push_back(tk::event::PointerButton{c.to, tk::PointerButton::Primary, false, {}});
    frames.run(*app);
    frames.run(*app);
    EXPECT_EQ(draft.pages, chosen) << c.name;
  }
  frames.click(*app, at);
  EXPECT_TRUE(draft.pages.empty());

  // Shift on another page: the range from the page current before the
  // press, which the press itself makes current.
  ASSERT_GE(view.pages_on_screen.size(), 2u);
  const std::size_t current = view.current_page;
  const auto other = std::find_if(view.pages_on_screen.begin(), view.pages_on_screen.end(),
                                  [&](const auto& p) { return p.page != current; });
  ASSERT_NE(other, view.pages_on_screen.end());
  const tk::Rect shown = other->rect.intersect(view.viewport);
  ASSERT_GT(shown.height(), 10.0f);
  const tk::Modifiers shift{.shift = true};
  frames.pending.push_back(tk::event::Key{tk::Key::ShiftLeft, true, false, shift});
  frames.pending.push_back(tk::event::PointerMoved{shown.center()});
  frames.pending.push_back(tk::event::PointerButton{shown.center(), tk::PointerButton::Primary, true, shift});
  frames.run(*app);
  frames.pending.push_back(tk::event::PointerButton{shown.center(), tk::PointerButton::Primary, false, shift});
  frames.run(*app);
  std::set<std::size_t> range;
  for (std::size_t p = std::min(current, other->page); p <= std::max(current, other->page); ++p) range.insert(p);
  EXPECT_EQ(draft.pages, range);
}

}  // namespace QUARN_TEST_FILE
