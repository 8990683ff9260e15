// What the document dialogs make of their drafts: the properties edits and
// the custom-property buttons, the text-style levels, and the word count
// job checked against pdftotext.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/dialogs/bookmark_styles_ui.hpp"
#include "quarn_desktop/dialogs/properties.hpp"
#include "quarn_desktop/dialogs/word_count_ui.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace props = quarn_desktop::dialogs::properties;
namespace styles = quarn_desktop::dialogs::bookmark_styles_ui;
namespace wc = quarn_desktop::dialogs::word_count_ui;
namespace edit = quarn_engine::edit;
using quarn_engine::document::TestHook;

std::shared_ptr<const quarn_cos::Contents> shared(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}

// One page, with an Info dictionary of a title and two custom entries.
std::vector<std::uint8_t> described() {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto info = b.add("<< /Title (Report) /Project (Quarn) /Empty () >>");
  quarn_testkit::BuildOptions options;
  options.trailer_extra = "/Info " + std::to_string(info) + " 0 R";
  return b.build(options);
}

struct Opened {
  quarn_engine::session::Session session;
  quarn_desktop::DocId id;
  const quarn_engine::document::Document* doc = nullptr;
  explicit Opened(std::vector<std::uint8_t> bytes) {
    auto opened = session.open("d.pdf", std::nullopt, shared(std::move(bytes)));
    EXPECT_TRUE(opened.has_value());
    if (opened) id = *opened;
    doc = session.get(id);
  }
};

std::vector<std::pair<std::string, std::string>> info_sets(const std::vector<edit::Edit>& edits) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : edits)
    if (const auto* set = std::get_if<edit::SetDocumentInfo>(&e.value)) out.emplace_back(set->key, set->value);
  return out;
}

}  // namespace

TEST(PropertiesDrafts, OnlyRealDifferencesBecomeEdits) {
  Opened o(described());
  ASSERT_TRUE(o.doc);
  props::Drafts d = props::make_drafts(o.id, o.doc);
  ASSERT_TRUE(d.info && d.view && d.custom);
  EXPECT_EQ(d.info->values[0], "Report");
  // An entry left empty in the file counts as absent.
  EXPECT_EQ(d.custom->entries, (std::vector<std::pair<std::string, std::string>>{{"Project", "Quarn"}}));
  EXPECT_EQ(props::draft_changes(d, o.doc)->size(), 0u);

  // Spaces around an unchanged title are no change; a change of case is.
  d.info->values[0] = "  Report ";
  EXPECT_EQ(props::draft_changes(d, o.doc)->size(), 0u);
  d.info->values[0] = "report";
  EXPECT_EQ(info_sets(*props::draft_changes(d, o.doc)),
            (std::vector<std::pair<std::string, std::string>>{{"Title", "report"}}));

  // Removing an entry empties it; a new one is set; the view follows its own draft.
  d.info->values[0] = "Report";
  d.custom->entries = {{"Reviewer", "Ada"}};
  d.view->view.layout = quarn_organize::view::Layout::TwoUp;
  auto changes = *props::draft_changes(d, o.doc);
  EXPECT_EQ(info_sets(changes),
            (std::vector<std::pair<std::string, std::string>>{{"Project", ""}, {"Reviewer", "Ada"}}));
  EXPECT_EQ(changes.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<edit::SetInitialView>(changes.front().value));

  // Drafts of another document give no view or custom edits.
  d.custom->doc = quarn_desktop::DocId{o.id.value + 1};
  d.view->doc = d.custom->doc;
  EXPECT_EQ(props::draft_changes(d, o.doc)->size(), 0u);
  EXPECT_FALSE(props::draft_changes(d, nullptr));
}

TEST(PropertiesDrafts, CustomButtonsFollowTheNameAndTheLimit) {
  Opened o(described());
  props::CustomDraft c{o.id, {{"Project", "Quarn"}}, {}, {}};
  struct Case {
    const char* name;
    const char* value;
    bool add, update, remove, reason;
  };
  const Case cases[] = {
      {"", "", false, false, false, false},
      {"Client", "Acme", true, false, false, false},
      {"Client", "", false, false, false, false},
      {"Project", "Quarn", false, false, true, false},
      {"Project", "Other", false, true, true, false},
      {"Title", "x", false, false, false, true},  // a standard entry, never a custom one
      {"Bad Name", "x", false, false, false, true},
      {"Bad\xEF\xBF\xBD", "x", false, false, false, false},  // a name that was not readable
  };
  for (const Case& k : cases) {
    c.name = k.name;
    c.value = k.value;
    const props::CustomButtons b = props::custom_buttons(c, o.doc);
    EXPECT_EQ(b.add, k.add) << k.name;
    EXPECT_EQ(b.update, k.update) << k.name;
    EXPECT_EQ(b.remove, k.remove) << k.name;
    EXPECT_EQ(b.reason.has_value(), k.reason) << k.name;
  }
  // Nothing can be added to 256 entries; the listed ones still change.
  for (std::size_t i = c.entries.size(); i < props::kMaxCustomEntries; ++i)
    c.entries.emplace_back("K" + std::to_string(i), "v");
  c.name = "Client";
  c.value = "Acme";
  EXPECT_FALSE(props::custom_buttons(c, o.doc).add);
  c.name = "K9";
  EXPECT_TRUE(props::custom_buttons(c, o.doc).update);
  EXPECT_TRUE(props::custom_buttons(c, o.doc).remove);
  // Without the loaded document nothing is enabled.
  EXPECT_FALSE(props::custom_buttons(c, nullptr).remove);
}

TEST(PropertiesText, SizesAndPageSizes) {
  EXPECT_EQ(props::file_size_text(1023), "1023 bytes (1023 bytes)");
  EXPECT_EQ(props::file_size_text(1024), "1.0 KB (1024 bytes)");
  EXPECT_EQ(props::file_size_text(3u << 20), "3.0 MB (3145728 bytes)");
  EXPECT_EQ(props::page_size_text(quarn_desktop::prefs::Unit::Inches, 612, 792), "8.50 \u00d7 11.00 in");
  EXPECT_EQ(props::page_size_text(quarn_desktop::prefs::Unit::Points, 595.28, 841.89), "595.3 \u00d7 841.9 pt");
}

// The dialog body drawn headless: what the Advanced and Custom tabs show and
// what their controls change.
struct PropsBody {
  weft_ui::testing::Harness h;
  props::Drafts drafts;
  props::Facts facts;
  quarn_desktop::dialogs::Pending pending;
  props::PropsTab tab = props::PropsTab::Advanced;
  explicit PropsBody(const Opened& o) : drafts(props::make_drafts(o.id, o.doc)), facts{o.id, "d.pdf", {}, o.doc} {
    h.screen = weft_ui::tk::Rect::from_min_size({0, 0}, {800, 4000});
  }
  void frame() {
    pending = {};
    h.frame([&](weft_ui::tk::Ui& ui) { props::dialog_properties(ui, drafts, facts, tab, pending); });
  }
  std::vector<std::string> labels(weft_ui::tk::Role role, std::string_view starting) const {
    std::vector<std::string> out;
    for (const auto& n : h.ctx.access().nodes())
      if (n.role == role && n.label.starts_with(starting)) out.push_back(n.label);
    return out;
  }
  bool shows(std::string_view text) const {
    for (const auto& n : h.ctx.access().nodes())
      if (n.label == text) return true;
    return false;
  }
  void act(weft_ui::tk::Role role, std::string_view label, weft_ui::tk::AccessAction action) {
    for (const auto& n : h.ctx.access().nodes())
      if (n.role == role && n.label == label) {
        h.pending.push_back(weft_ui::tk::event::Access{n.id, action, std::nullopt});
        frame();
        return;
      }
    ADD_FAILURE() << "no " << label;
  }
  // Focuses the field, selects what it shows and types `text` over it.
  void retype(std::string_view label, std::string_view text) {
    act(weft_ui::tk::Role::TextInput, label, weft_ui::tk::AccessAction::Focus);
    weft_ui::tk::Modifiers all;
    all.ctrl = all.command = true;
    h.key(weft_ui::tk::Key::A, all);
    frame();
    h.pending.push_back(weft_ui::tk::event::Text{std::string(text)});
    frame();
  }
};

TEST(PropertiesBody, RevisionButtonsCountDownFromTheNewestAndStopAtTwelve) {
  using weft_ui::tk::Role;
  {
    Opened one(described());
    PropsBody body(one);
    body.frame();
    EXPECT_FALSE(body.shows("Revisions"));
    EXPECT_TRUE(body.labels(Role::Button, "View revision").empty());
  }
  quarn_testkit::Bytes bytes = described();
  // Each update rewrites the Info dictionary.
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t at = text.find("<< /Title (Report)");
  ASSERT_NE(at, std::string::npos);
  const std::size_t line = text.rfind('\n', text.rfind(" 0 obj", at)) + 1;
  const auto info = static_cast<std::uint32_t>(std::stoul(text.substr(line)));
  for (int i = 1; i < 20; ++i) {
    quarn_testkit::Update update;
    update.objects[info] = "<< /Title (Report " + std::to_string(i) + ") >>";
    bytes = quarn_testkit::append_update(bytes, update);
  }
  Opened twenty(bytes);
  ASSERT_TRUE(twenty.doc);
  ASSERT_EQ(twenty.doc->revision_ends()->size(), 20u);
  PropsBody body(twenty);
  body.frame();
  EXPECT_TRUE(body.shows("Revisions"));
  EXPECT_TRUE(body.shows("20"));
  std::vector<std::string> wanted;
  for (int n = 19; n >= 8; --n) wanted.push_back("View revision " + std::to_string(n));
  EXPECT_EQ(body.labels(Role::Button, "View revision"), wanted);
  body.act(Role::Button, "View revision 12", weft_ui::tk::AccessAction::Click);
  EXPECT_EQ(body.pending.revision_request, 12u);
}

TEST(PropertiesBody, DeletingEveryCustomEntryLeavesNoneAndRemovesThemOnOk) {
  using weft_ui::tk::Role;
  Opened o(described());
  PropsBody body(o);
  body.tab = props::PropsTab::Custom;
  body.frame();
  body.drafts.custom->name = "Project";
  body.frame();
  body.act(Role::Button, "Delete", weft_ui::tk::AccessAction::Click);
  EXPECT_TRUE(body.drafts.custom->entries.empty());
  body.frame();
  EXPECT_TRUE(body.shows("None"));
  EXPECT_EQ(info_sets(*props::draft_changes(body.drafts, o.doc)),
            (std::vector<std::pair<std::string, std::string>>{{"Project", ""}}));
}

TEST(PropertiesBody, ClearingTheLanguageLeavesNone) {
  Opened o(described());
  PropsBody body(o);
  body.drafts.view->view.lang = "en-US";
  body.frame();
  body.retype("Language", "  ");
  EXPECT_FALSE(body.drafts.view->view.lang);
  body.retype("Language", " de-CH ");
  EXPECT_EQ(body.drafts.view->view.lang, "de-CH");
}

TEST(TextStyleDraft, LevelsStopAtTheFirstUnsetOne) {
  std::vector<styles::TextStyleUse> found(3);
  for (std::size_t i = 0; i < found.size(); ++i) found[i].style = {"Font" + std::to_string(i), 20.0 - i, i == 0, false};
  // One style alone: nothing is chosen for the user.
  EXPECT_FALSE(styles::TextStyleDraft::of({}, {found[0]}).levels[0]);
  styles::TextStyleDraft d = styles::TextStyleDraft::of({}, found);
  ASSERT_EQ(d.levels[0], 0u);
  d.levels[1] = 1;
  d.levels[2] = 2;
  EXPECT_EQ(d.chosen().size(), 3u);
  d.levels[1].reset();
  EXPECT_EQ(d.chosen().size(), 1u);
  d.clear_below_unset();
  EXPECT_FALSE(d.levels[2]);
  d.levels[1] = 7;  // out of range ends the list too
  EXPECT_EQ(d.chosen(), (std::vector<styles::TextStyle>{found[0].style}));
  found[0].lines = 1;
  found[0].sample = "Intro";
  EXPECT_EQ(styles::style_label(found[0]), "Font0, 20 pt, bold \u00b7 \u201cIntro\u201d (1 line)");
  // Forty characters stand whole; a forty-first is cut with an ellipsis.
  found[1].style.italic = true;
  found[1].style.bold = true;
  found[1].style.size = 10.5;
  found[1].sample = std::string(39, 'a') + "\u00e9";
  EXPECT_EQ(styles::style_label(found[1]),
            "Font1, 10.5 pt, bold, italic \u00b7 \u201c" + found[1].sample + "\u201d (0 lines)");
  found[1].sample += "b";
  EXPECT_EQ(styles::style_label(found[1]), "Font1, 10.5 pt, bold, italic \u00b7 \u201c" + std::string(39, 'a') +
                                               "\u00e9\u2026\u201d (0 lines)");
  // The size is written in its shortest exact form, not cut to six digits.
  found[1].style.size = 10.1234567;
  found[1].style.bold = found[1].style.italic = false;
  found[1].lines = 3;
  EXPECT_TRUE(styles::style_label(found[1]).starts_with("Font1, 10.1234567 pt \u00b7 "));
  EXPECT_TRUE(styles::style_label(found[1]).ends_with("\u201d (3 lines)"));
}

// The footer reads "Create", then "Cancel", left to right; "Create" asks for
// the bookmarks and closes, "Cancel" only closes.
TEST(TextStyleBody, FooterIsCreateThenCancel) {
  std::vector<styles::TextStyleUse> found(2);
  for (std::size_t i = 0; i < found.size(); ++i) found[i].style = {"Font" + std::to_string(i), 20.0 - i, false, false};
  struct Case {
    std::string press;
    bool create;
  };
  for (const Case& c : std::vector<Case>{{"Create", true}, {"Cancel", false}}) {
    SCOPED_TRACE(c.press);
    styles::TextStyleDraft draft = styles::TextStyleDraft::of({}, found);
    weft_ui::testing::Harness h;
    styles::BodyResult result;
    auto draw = [&](weft_ui::tk::Ui& ui) { result = styles::body(ui, draft); };
    h.frames(2, draw);
    std::vector<std::pair<float, std::string>> shown;
    for (const auto& n : h.ctx.access().nodes())
      if (n.role == weft_ui::tk::Role::Button && (n.label == "Create" || n.label == "Cancel"))
        shown.emplace_back(n.bounds.min.x, n.label);
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> order;
    for (const auto& [x, label] : shown) order.push_back(label);
    EXPECT_EQ(order, (std::vector<std::string>{"Create", "Cancel"}));

    const weft_ui::tk::AccessNode* button = nullptr;
    for (const auto& n : h.ctx.access().nodes())
      if (n.role == weft_ui::tk::Role::Button && n.label == c.press) button = &n;
    ASSERT_NE(button, nullptr);
    h.pending.push_back(weft_ui::tk::event::Access{button->id, weft_ui::tk::AccessAction::Click, std::nullopt});
    h.frame(draw);
    EXPECT_TRUE(result.close);
    EXPECT_EQ(result.create, c.create);
  }
}

TEST(WordCountJob, CountsEachPageOnceAndStopsWhenAsked) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 700 Td (one two three) Tj ET");
  b.add_page("");
  const Opened opened(b.build());
  ASSERT_TRUE(opened.doc);
  const auto& doc = *opened.doc;

  wc::Shared shared_state;
  wc::run_job(wc::JobInput::of(doc, {0, 1, 0}, {}), shared_state);
  ASSERT_TRUE(shared_state.result && *shared_state.result) << shared_state.result->error();
  const wc::Report& r = **shared_state.result;
  EXPECT_EQ(r.words, 3u);
  EXPECT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(r.blank_pages, 1u);
  EXPECT_EQ(shared_state.pages_read.load(), 2u);

  wc::Shared out_of_range;
  wc::run_job(wc::JobInput::of(doc, {2}, {}), out_of_range);
  EXPECT_EQ(out_of_range.result->error(), "the word-count page range is out of bounds");

  wc::Shared cancelled;
  cancelled.cancel = true;
  wc::run_job(wc::JobInput::of(doc, {0, 1}, {}), cancelled);
  EXPECT_EQ(cancelled.result->error(), "word count cancelled");
}

TEST(WordCountJob, ReadsTheDocumentsPageTextAndAnUnreadablePageIsAnError) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 700 Td (one two three) Tj ET");
  // Page 2 can be counted whole, not without its tables: the replacement
  // text spans a table and the text around it.
  b.add_page("/Span << /ActualText (four five) >> BDC BT /F1 12 Tf 72 700 Td (four) Tj ET "
             "/Table BMC BT /F1 12 Tf 120 700 Td (five) Tj ET EMC EMC");
  Opened opened(b.build());
  ASSERT_TRUE(opened.doc);
  auto* doc = opened.session.get_mut(opened.id);
  auto count = [&](wc::Options options) {
    wc::Shared state;
    wc::run_job(wc::JobInput::of(*doc, {0, 1}, options), state);
    return *state.result;
  };
  // Whole pages are the document's own text, kept for its other readers.
  const auto whole = count({});
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->words, 5u);
  EXPECT_EQ(doc->page_text_reader().kept(), 2u);
  const auto tables = count({.exclude_tables = true});
  ASSERT_FALSE(tables);
  EXPECT_EQ(tables.error(),
            "page 2: a replacement text span mixes included and excluded content; disable the exclusions to count "
            "this page");

  // The bytes the document is shown from hold one page: its second page
  // cannot be read, which is no page without words.
  quarn_testkit::PdfBuilder one;
  one.add_font("F1");
  one.add_page("BT /F1 12 Tf 72 700 Td (one two three) Tj ET");
  TestHook::display_bytes(*doc) = shared(one.build());
  for (const wc::Options& options : {wc::Options{}, wc::Options{.exclude_code = true}}) {
    const auto unread = count(options);
    ASSERT_FALSE(unread) << unread->words;
    EXPECT_TRUE(unread.error().starts_with("page 2: ")) << unread.error();
  }
}

TEST(WordCountJob, CorpusCountIsCloseToPdftotextsWords) {
  const auto& files = quarn_testkit::corpus_files();
  auto found = std::find_if(files.begin(), files.end(), [](const auto& f) { return f.name.starts_with("009-"); });
  if (found == files.end()) GTEST_SKIP() << "the corpus is not present";
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  // A word holds a letter or a digit: the many tokens of this book's
  // formulas that are a lone "=" or "+" are no words, though wc counts them.
  std::string out;
  const std::string words =
      "pdftotext '" + found->path.string() + "' - | tr -s ' \\t\\n\\f' '\\n' | LC_ALL=C.UTF-8 grep -c '[[:alnum:]]'";
  if (FILE* p = popen(words.c_str(), "r")) {
    char buf[64];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  const double expected = std::stod(out);
  ASSERT_GT(expected, 100);
  const Opened opened(quarn_testkit::read_file(found->path));
  ASSERT_TRUE(opened.doc);
  std::vector<std::size_t> pages;
  for (int i = 0; i < found->pages; ++i) pages.push_back(static_cast<std::size_t>(i));
  wc::Shared state;
  wc::run_job(wc::JobInput::of(*opened.doc, std::move(pages), {}), state);
  ASSERT_TRUE(state.result && *state.result) << state.result->error();
  EXPECT_NEAR(static_cast<double>((*state.result)->words), expected, expected * 0.05);
}

TEST(WordCountBody, AChangeOfPageOrOptionCountsAgainAndNothingElseDoes) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 700 Td (one two three) Tj ET");
  b.add_page("BT /F1 12 Tf 72 700 Td (four five) Tj ET");
  const Opened opened(b.build());
  ASSERT_TRUE(opened.doc);
  wc::Counted counted{opened.id, 0, opened.doc, 0, true};
  wc::Draft draft;
  weft_ui::testing::Harness h;
  auto frame = [&] {
    bool close = false;
    h.frame([&](weft_ui::tk::Ui& ui) { close = wc::body(ui, draft, counted); });
    return close;
  };
  auto words = [&] { return draft.result && *draft.result ? (*draft.result)->words : ~0ull; };
  EXPECT_FALSE(frame());
  EXPECT_EQ(words(), 5u);
  // Another page shown counts nothing new while the whole document is counted.
  counted.current_page = 1;
  frame();
  EXPECT_EQ(words(), 5u);
  draft.options.current_page_only = true;
  frame();
  EXPECT_EQ(words(), 2u);
  counted.current_page = 0;
  frame();
  EXPECT_EQ(words(), 3u);
  // An edit is a new state of the document: counted again.
  counted.changes = 1;
  frame();
  ASSERT_TRUE(draft.key);
  EXPECT_EQ(draft.key->changes, 1u);
  EXPECT_EQ(words(), 3u);
  // Without a document the dialog closes.
  h.frame([&](weft_ui::tk::Ui& ui) { EXPECT_TRUE(wc::body(ui, draft, std::nullopt)); });
}

TEST(WordCountBody, ACountUnderWayIsCancelledAndTheNextStartsOnlyOnceItHasReported) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 700 Td (one two three) Tj ET");
  b.add_page("BT /F1 12 Tf 72 700 Td (four five) Tj ET");
  const Opened opened(b.build());
  ASSERT_TRUE(opened.doc);
  wc::Counted counted{opened.id, 0, opened.doc, 1, true};
  wc::Draft draft;
  weft_ui::testing::Harness h;
  auto frame = [&] { h.frame([&](weft_ui::tk::Ui& ui) { wc::body(ui, draft, counted); }); };
  // A whole-document count running on a worker of its own.
  auto running = std::make_shared<wc::Shared>();
  const wc::Key whole{opened.id, 0, std::nullopt, {}};
  draft.key = whole;
  draft.job.emplace(whole, running);
  frame();
  EXPECT_FALSE(draft.result);
  // "Current page only": the running count is told to stop and kept; no
  // second count starts beside it.
  draft.options.current_page_only = true;
  frame();
  EXPECT_TRUE(running->cancel.load());
  ASSERT_TRUE(draft.job);
  EXPECT_EQ(draft.job->key, whole);
  EXPECT_FALSE(draft.result);
  // Its late result is not shown; the one-page count runs once it has ended.
  {
    std::lock_guard lock(running->mutex);
    running->result = wc::Report{.words = 99};
  }
  running->finished = true;
  frame();
  EXPECT_FALSE(draft.job);
  ASSERT_TRUE(draft.result && *draft.result);
  EXPECT_EQ((*draft.result)->words, 2u);

  // Options changed and changed back while a count runs: the count that
  // was told to stop is not shown, a new one runs.
  auto stopped = std::make_shared<wc::Shared>();
  draft.result.reset();
  draft.job.emplace(*draft.key, stopped);
  draft.options.current_page_only = false;
  frame();
  draft.options.current_page_only = true;
  frame();
  EXPECT_TRUE(stopped->cancel.load());
  {
    std::lock_guard lock(stopped->mutex);
    stopped->result = wc::Result(std::unexpected(std::string("word count cancelled")));
  }
  stopped->finished = true;
  frame();
  ASSERT_TRUE(draft.result && *draft.result);
  EXPECT_EQ((*draft.result)->words, 2u);

  // A worker that ends without a result, for the count still wanted.
  auto gone = std::make_shared<wc::Shared>();
  draft.result.reset();
  draft.job.emplace(*draft.key, gone);
  gone->finished = true;
  frame();
  ASSERT_TRUE(draft.result && !*draft.result);
  EXPECT_EQ(draft.result->error(), "Word counting stopped unexpectedly.");
}

}  // namespace QUARN_TEST_FILE
