/*
 * Runs the engine's edits against a small bookmarked PDF and checks their effect, their refusals
 * and their undo. The main test is driven by a table: each entry makes an edit and a check, and
 * the check runs on the working document and again on the saved and reopened file before undo must
 * restore the exact bytes. Small readers turn a document into short strings, such as page order or
 * indented bookmark titles, so that expectations stay readable. Later tests cover edits that are
 * refused or read other files, and call a few helpers of the edit runner directly, without a
 * session.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "edit/run_detail.hpp"
#include "helpers.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_forms/tab_order.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_organize/attachments.hpp"
#include "quarn_organize/boxes.hpp"
#include "quarn_organize/labels.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/outline_io.hpp"
#include "quarn_organize/page_ops.hpp"
#include "quarn_organize/view.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using quarn_cos::document::Document;
using session::Session;

namespace {

namespace fs = std::filesystem;

// Three pages, each drawing its own number, with two top-level bookmarks
// (the first with one child) and an information dictionary.
SharedBytes bookmarked_pdf(int pages = 3) {
  // At least two pages are needed, because the second bookmark's destination uses the second
  // page's object number.
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  std::vector<std::uint32_t> page_nums;
  // The one annotation in the file sits on the first page. Its author is what the comment edit
  // later replaces, and the other pages start with none.
  auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /T (Old author) /Contents (Hi) >>");
  for (int i = 0; i < pages; ++i) {
    std::string extra = i == 0 ? "/Annots [" + std::to_string(note) + " 0 R]" : "";
    page_nums.push_back(
        b.add_page("BT /F1 12 Tf 72 720 Td (Page " + std::to_string(i + 1) + ") Tj ET", 612, 792, extra));
  }
  // The bookmarks refer to each other in both directions, so their numbers are reserved first and
  // the bodies filled in afterwards.
  auto outlines = b.reserve();
  auto first = b.reserve();
  auto child = b.reserve();
  auto second = b.reserve();
  auto dest = [&](int i) { return "/Dest [" + std::to_string(page_nums[i]) + " 0 R /Fit]"; };
  auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  // /Count 2 counts the entries visible at the top level. The first bookmark has /Count -1,
  // meaning one child under a closed entry, so that child is not included.
  b.set(outlines, "<< /Type /Outlines /First " + ref(first) + " /Last " + ref(second) + " /Count 2 >>");
  b.set(first, "<< /Title (One) /Parent " + ref(outlines) + " /Next " + ref(second) + " /First " + ref(child) +
                   " /Last " + ref(child) + " /Count -1 " + dest(0) + " >>");
  b.set(child, "<< /Title (One.a) /Parent " + ref(first) + " " + dest(0) + " >>");
  b.set(second, "<< /Title (Two) /Parent " + ref(outlines) + " /Prev " + ref(first) + " " + dest(1) + " >>");
  b.add_catalog_entry("/Outlines " + ref(outlines));
  // The title and the PDF/X key give the information edits something to keep or remove. There is
  // no /Author, so a later author can only come from an edit.
  auto info = b.add("<< /Title (Start) /Producer (testkit) /GTS_PDFXVersion (PDF/X-1:2001) >>");
  return shared(b.build({.trailer_extra = "/Info " + std::to_string(info) + " 0 R"}));
}

// Gives 0 when /Annots is missing or is not an array. A page index past the end throws from at().
std::size_t annotations(const Document& doc, std::size_t page) {
  auto pages = quarn_model::pages(doc);
  const auto* annots = pages.at(page).dict.get("Annots");
  if (!annots) return 0;
  auto array = doc.resolve(*annots);
  return array && array->as_array() ? array->as_array()->size() : 0;
}

// What a page draws: its content stream, decoded.
std::string drawn(const Document& doc, std::size_t page) {
  // Each way of failing returns its own text in angle brackets, so a failed comparison shows which
  // step went wrong instead of crashing the test. An array of content streams counts as not a
  // stream here.
  auto pages = quarn_model::pages(doc);
  if (page >= pages.size()) return "<no page>";
  const auto* contents = pages[page].dict.get("Contents");
  if (!contents) return "<no content>";
  auto stream = doc.resolve(*contents);
  if (!stream || !stream->as_stream()) return "<not a stream>";
  auto data = stream->as_stream()->decoded();
  if (!data) return "<undecodable>";
  return std::string(data->begin(), data->end());
}

// The page numbers the pages draw, in order ("1 3 2").
std::string order(const Document& doc) {
  std::string out;
  auto count = quarn_model::pages(doc).size();
  for (std::size_t i = 0; i < count; ++i) {
    auto text = drawn(doc, i);
    // The marker "(Page " is six characters long, hence the 6 in both places below. In "(Page 3)"
    // the closing bracket is seven past the start, and 7 - 6 leaves the one character "3". A page
    // without the marker gives "?".
    auto at = text.find("(Page ");
    if (!out.empty()) out += ' ';
    out += at == std::string::npos ? "?" : text.substr(at + 6, text.find(')', at) - at - 6);
  }
  return out;
}

// Lists the outline depth first, parent before children, with two spaces of indent for each level:
// "One", then "  One.a", then "Two".
std::vector<std::string> titles(const Document& doc) {
  std::vector<std::string> out;
  auto tree = quarn_organize::outline_io::outline_tree(doc, {});
  if (!tree) return {"<unreadable>"};
  // The type is spelled out because the lambda calls itself through this variable, which auto
  // would not allow.
  std::function<void(const std::vector<quarn_organize::outline_io::OutlineNode>&, std::string)> walk =
      [&](const auto& nodes, std::string indent) {
        for (const auto& n : nodes) {
          out.push_back(indent + n.title);
          walk(n.children, indent + "  ");
        }
      };
  walk(tree->nodes, "");
  return out;
}

// The fallback of -1 is not a multiple of 90, so an unreadable rotation cannot pass for a real
// one.
std::int64_t rotation(const Document& doc, std::size_t page) {
  return quarn_organize::page_rotation(doc, page).value_or(-1);
}

// A file in a fresh folder of its own, removed with the folder.
using quarn_testkit::TempDir;

// One row of the table. The name must equal the engine's own name for the kind. The check must
// hold for any document in the edited state, since it is run on two of them.
struct Served {
  const char* name;
  std::function<edit::Edit()> make;
  std::function<void(const Document&)> check;
};

}  // namespace

// Each served kind: applied as one step, its change is there, survives a
// save and reopen, and undo gives back the document as it was.
TEST(EditRun, EveryServedKindChangesTheDocumentAndUndoesCleanly) {
  // The folder must outlive the loop at the end: the cases that read a source file capture its
  // path, not its bytes.
  TempDir tmp;
  const auto source = tmp.write("Appendix.pdf", *simple_pdf(2)).string();
  using quarn_organize::boxes::BoxChange;
  using quarn_organize::boxes::PageBox;
  const std::vector<Served> cases = {
      {"RotatePages", [] { return edit::RotatePages{{0, 2}, 90}; },
       [](const Document& d) {
         // Pages 0 and 2 are turned. Page 1 between them must stay at 0, so an edit that ignored
         // its page list would fail.
         EXPECT_EQ(rotation(d, 0), 90);
         EXPECT_EQ(rotation(d, 1), 0);
         EXPECT_EQ(rotation(d, 2), 90);
       }},
      {"DeletePages", [] { return edit::DeletePages{{1}}; },
       [](const Document& d) { EXPECT_EQ(order(d), "1 3"); }},
      {"MovePages", [] { return edit::MovePages{{2}, 0}; },
       [](const Document& d) { EXPECT_EQ(order(d), "3 1 2"); }},
      {"ReversePages", [] { return edit::ReversePages{{0, 1, 2}}; },
       [](const Document& d) { EXPECT_EQ(order(d), "3 2 1"); }},
      {"InsertBlankPage", [] { return edit::InsertBlankPage{1, 300, 400}; },
       [](const Document& d) {
         // The blank page draws no number and shows as "?". Its position and the order of its
         // neighbours are checked together.
         EXPECT_EQ(order(d), "1 ? 2 3");
         auto boxes = quarn_organize::boxes::page_boxes(d).value();
         EXPECT_EQ(boxes[1].media.x1 - boxes[1].media.x0, 300);
       }},
      {"DuplicatePages", [] { return edit::DuplicatePages{std::nullopt, {0}}; },
       [](const Document& d) { EXPECT_EQ(order(d), "1 1 2 3"); }},
      {"ReplacePages", [source] { return edit::ReplacePages{{2}, source, nullptr, {0}}; },
       [](const Document& d) {
         // One page is swapped for one, so the count stays at three. The text comes from the
         // source file, as the fixture's own pages draw "Page n".
         EXPECT_EQ(quarn_model::pages(d).size(), 3u);
         EXPECT_NE(drawn(d, 2).find("(Hello)"), std::string::npos) << drawn(d, 2);
       }},
      {"SetPageBox", [] { return edit::SetPageBox{BoxChange{BoxChange::Rect{10, 20, 300, 400}}, {1}, PageBox::Crop}; },
       [](const Document& d) {
         // Only the second page gets the crop box. The first still reports 612, the full page
         // width, which shows that the change did not spread.
         auto boxes = quarn_organize::boxes::page_boxes(d).value();
         EXPECT_EQ(boxes[1].crop.x0, 10);
         EXPECT_EQ(boxes[1].crop.y1, 400);
         EXPECT_EQ(boxes[0].crop.x1, 612);
       }},
      {"SetPageTransitions",
       [] {
         quarn_organize::transition::TransitionSpec spec;
         spec.transition = quarn_organize::transition::Transition{.style = "Dissolve"};
         spec.display_time = 3;
         return edit::SetPageTransitions{{0}, spec};
       },
       [](const Document& d) {
         // The style and the display time are separate page entries, /Trans and /Dur, so both must
         // have been written. The assertion stops the check early if the first is missing.
         auto page = quarn_model::pages(d)[0];
         ASSERT_TRUE(page.dict.get("Trans"));
         EXPECT_TRUE(page.dict.get("Dur"));
       }},
      {"SetDocumentInfo", [] { return edit::SetDocumentInfo{"Author", "Ann"}; },
       [](const Document& d) { EXPECT_EQ(quarn_organize::info(d, "Author"), "Ann"); }},
      {"InsertPagesFromFile", [source] { return edit::InsertPagesFromFile{source, std::nullopt, nullptr, 1, false}; },
       [](const Document& d) {
         // The source has two pages, neither drawing a number, so they appear as two question
         // marks after page 1. The outline is checked only for the survival of an existing
         // bookmark.
         EXPECT_EQ(order(d), "1 ? ? 2 3");
         auto t = titles(d);
         EXPECT_NE(std::find(t.begin(), t.end(), "One"), t.end());
       }},
      {"AddBookmark", [] { return edit::AddBookmark{{}, 1, "Middle", 2, std::nullopt, 500.0}; },
       [](const Document& d) { EXPECT_EQ(titles(d), (std::vector<std::string>{"One", "  One.a", "Middle", "Two"})); }},
      {"RenameBookmark", [] { return edit::RenameBookmark{{1}, "Second"}; },
       [](const Document& d) { EXPECT_EQ(titles(d), (std::vector<std::string>{"One", "  One.a", "Second"})); }},
      {"DeleteBookmark", [] { return edit::DeleteBookmark{{0}}; },
       [](const Document& d) { EXPECT_EQ(titles(d), (std::vector<std::string>{"Two"})); }},
      {"MoveBookmark", [] { return edit::MoveBookmark{{1}, {0}, 0}; },
       [](const Document& d) { EXPECT_EQ(titles(d), (std::vector<std::string>{"One", "  Two", "  One.a"})); }},
      {"SetBookmarkDestination", [] { return edit::SetBookmarkDestination{{1}, 2}; },
       [](const Document& d) {
         // The path {1} names the second top-level bookmark, and asking for the outline at that
         // path gives that bookmark as the first node. Pages count from zero, so 2 is the third
         // page.
         EXPECT_EQ(quarn_organize::outline_io::outline_tree(d, {1}).value().nodes.at(0).page, 2u);
       }},
      {"SetBookmarkColour", [] { return edit::SetBookmarkColour{edit::Colour{1, 0, 0}, {0}}; },
       [](const Document& d) {
         // Exact comparison is fine here, because 1 has an exact floating-point form.
         auto node = quarn_organize::outline_io::outline_tree(d, {0}).value().nodes.at(0);
         ASSERT_TRUE(node.color);
         EXPECT_EQ((*node.color)[0], 1.0f);
       }},
      {"SetBookmarkStyle", [] { return edit::SetBookmarkStyle{{1}, 1, 2}; },
       [](const Document& d) {
         auto node = quarn_organize::outline_io::outline_tree(d, {1}).value().nodes.at(0);
         EXPECT_TRUE(node.bold);
         EXPECT_FALSE(node.italic);
       }},
      {"ImportBookmarks",
       [] {
         // An empty parent path means the top level, and index 0 puts the import ahead of "One"
         // without replacing the existing bookmarks.
         quarn_organize::outline_io::OutlineNode node;
         node.title = "Imported";
         node.page = 2;
         return edit::ImportBookmarks{{}, {node}, 0, false};
       },
       [](const Document& d) {
         EXPECT_EQ(titles(d), (std::vector<std::string>{"Imported", "One", "  One.a", "Two"}));
       }},
      {"BookmarksFromTextStyles",
       [] { return edit::BookmarksFromTextStyles{{{"Helvetica", 12, false, false}}}; },
       [](const Document& d) {
         // Each page's line is set in 12 point Helvetica, so three pages give three entries under
         // one heading: at least four titles. The size is asserted first because the lines after
         // it index into the list.
         auto t = titles(d);
         ASSERT_GE(t.size(), 4u);
         EXPECT_EQ(t[0], "Untitled");
         EXPECT_EQ(t[1], "  Page 1");
       }},
      {"NumberPages", [] { return edit::NumberPages{0, 1, "A-", 5, 0}; },
       [](const Document& d) {
         auto ranges = quarn_organize::labels::checked_ranges(d).value();
         ASSERT_FALSE(ranges.empty());
         EXPECT_EQ(ranges[0].prefix, "A-");
         EXPECT_EQ(ranges[0].first_number, 5u);
       }},
      {"AddMeasurement",
       [] {
         // Placed on the second page, which starts without annotations, so a count of one can only
         // be the new measurement. The first page already holds a note.
         quarn_measure::NewMeasurement m;
         m.points = {{100, 100}, {200, 100}};
         m.scale = quarn_measure::Scale::make(1, "pt", 2).value();
         m.page = 1;
         return edit::AddMeasurement{m};
       },
       [](const Document& d) { EXPECT_EQ(annotations(d, 1), 1u); }},
      {"SetMeasurementScale",
       [] {
         // The fixture's pages have no /VP entry, so finding one on the third page is enough to
         // show that the scale was stored there.
         return edit::SetMeasurementScale{"Plan", quarn_measure::Scale::make(2, "mm", 1).value(), 2, {0, 0, 300, 300}};
       },
       [](const Document& d) { EXPECT_TRUE(quarn_model::pages(d)[2].dict.get("VP")); }},
      {"SetCommentInfo",
       [] { return edit::SetCommentInfo{"New author", std::nullopt, {0, 0}, false}; },
       [](const Document& d) { EXPECT_EQ(quarn_annot::info::props(d, 0, 0).value().author, "New author"); }},
      {"AddAttachment",
       [] {
         return edit::AddAttachment{"notes.txt", shared({'h', 'i'}), std::string("Notes"), std::nullopt};
       },
       [](const Document& d) {
         auto entries = quarn_organize::attachments::entries(d);
         ASSERT_EQ(entries.size(), 1u);
       }},
      {"RemoveStandardId", [] { return edit::RemoveStandardId{1}; },
       [](const Document& d) { EXPECT_FALSE(quarn_organize::info(d, "GTS_PDFXVersion")); }},
      {"SetTabOrder", [] { return edit::SetTabOrder{{0, 1}, quarn_forms::tab_order::TabOrder::Columns}; },
       [](const Document& d) {
         // Two of three pages were named. The third must report no order at all, which is
         // different from reporting some default.
         auto orders = quarn_forms::tab_order::tab_orders(d);
         ASSERT_EQ(orders.size(), 3u);
         EXPECT_EQ(orders[1], quarn_forms::tab_order::TabOrder::Columns);
         EXPECT_EQ(orders[2], std::nullopt);
       }},
      {"SetInitialView",
       [] {
         quarn_organize::view::InitialView view;
         view.layout = quarn_organize::view::Layout::TwoUp;
         view.page = 1;
         return edit::SetInitialView{view};
       },
       [](const Document& d) {
         auto view = quarn_organize::view::initial_view(d);
         EXPECT_EQ(view.layout, quarn_organize::view::Layout::TwoUp);
         EXPECT_EQ(view.page, 1u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session and a new copy of the file for each case, so no case depends on what another
    // did.
    Session s;
    auto id = s.open("a.pdf", std::nullopt, bookmarked_pdf()).value();
    auto before = s.get(id)->current_bytes();
    auto e = c.make();
    // Ties the row to the edit it makes. A row with the wrong name, or a kind that was renamed,
    // fails here.
    EXPECT_EQ(edit::kind_name(e.kind()), c.name);
    auto applied = s.apply(id, e);
    ASSERT_TRUE(applied) << applied.error().message();
    // Guards against an edit that reports success but writes nothing, which the undo comparison at
    // the end could not notice.
    EXPECT_NE(*s.get(id)->current_bytes(), *before);
    c.check(TestHook::editor(*s.get(id))->doc);

    auto saved = s.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    auto reopened = s.open("b.pdf", std::nullopt, *saved);
    ASSERT_TRUE(reopened);
    // The second run reads what was really written to the file, and not the state held in memory.
    c.check(TestHook::editor(*s.get(*reopened))->doc);

    // The undo comes after the save, so this also shows that producing bytes to save does not use
    // up the step.
    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
  }
}

// The kinds whose components this build lacks, each refused by name with
// the document untouched. The list may only shrink.
TEST(EditRun, KindsWithoutTheirComponentAreRefusedByName) {
  // The map is empty, so every kind is expected to be served.
  const std::map<std::size_t, std::string> refused = {
  };
  // Works in both directions: a kind not in the map must give no refusal, and one in the map must
  // give exactly its text. An entry therefore has to be deleted once its kind is served.
  for (std::size_t kind = 0; kind < edit::kKindCount; ++kind) {
    auto what = edit::run::unavailable(kind);
    auto pinned = refused.find(kind);
    if (pinned == refused.end()) {
      EXPECT_EQ(what, std::nullopt) << "kind " << kind << " is served";
    } else {
      EXPECT_EQ(what, pinned->second) << "kind " << kind;
    }
  }
}

// A refused kind in a batch fails the whole step with its sentence and
// leaves the document as it was.
TEST(EditRun, ARefusedKindFailsTheStepAndChangesNothing) {
  edit::Edit::Value value;
  bool found = false;
  // The first refused kind the catalogue can build with an empty payload.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (([&] {
       using K = std::variant_alternative_t<I, edit::Edit::Value>;
       // Kinds that need arguments cannot be built here. A batch is left out because it is itself
       // the wrapper used for the test below.
       if constexpr (std::is_default_constructible_v<K> && !std::is_same_v<K, edit::Batch>) {
         // The fold visits every alternative, and return leaves only the inner lambda. This flag
         // is what keeps the first match from being overwritten by later ones.
         if (found) return;
         edit::Edit e{K{}};
         if (edit::run::unavailable(e.number())) {
           value = K{};
           found = true;
         }
       }
     }()),
     ...);
  }(std::make_index_sequence<std::variant_size_v<edit::Edit::Value>>{});
  // With every kind served there is nothing to refuse, so the test reports a skip instead of
  // passing without having checked anything.
  if (!found) GTEST_SKIP() << "the catalogue holds no refused kind yet";
  // The page rotation is just a starting value to construct the edit with; the payload found above
  // replaces it.
  edit::Edit refused{edit::RotatePages{}};
  refused.value = value;
  Session s;
  auto id = s.open("a.pdf", std::nullopt, bookmarked_pdf()).value();
  auto before = s.get(id)->current_bytes();
  // The first member is a valid rotation that would change the file by itself. Unchanged bytes and
  // no undo step afterwards show that a batch is taken whole or not at all.
  auto r = s.apply(id, edit::Batch{"Two steps", {edit::RotatePages{{0}, 90}, refused}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            std::string(*edit::run::unavailable(refused.number())) + " is not available in this build");
  EXPECT_EQ(*s.get(id)->current_bytes(), *before);
  EXPECT_EQ(s.get(id)->undo_steps(), 0u);
}

TEST(EditRun, SourceFilesAreReadOnlyFromRegularFilesAndNamedWhenTheyFail) {
  TempDir tmp;
  auto good = tmp.write("Source.pdf", *simple_pdf(1));
  auto garbage = tmp.write("junk.pdf", *shared({'n', 'o', 't'}));
  auto link = tmp.path() / "link.pdf";
  // The link points at a valid PDF, so the refusal can only be about the link and not about the
  // content behind it.
  fs::create_symlink(good, link);
  // Each sentence has a gap for the path. The reason for the unreadable file is left open, so that
  // row pins just the opening words.
  const std::pair<std::string, std::string> cases[] = {
      {(tmp.path() / "missing.pdf").string(), "couldn't use {}: the file does not exist"},
      {tmp.path().string(), "couldn't use {}: it is not a regular file"},
      {link.string(), "couldn't use {}: it is a symbolic link"},
      {garbage.string(), "couldn't use {}: "},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    // Inserting and replacing both read a source file, and both must refuse it with the same
    // words.
    for (bool replace : {false, true}) {
      Session s;
      auto id = s.open("a.pdf", std::nullopt, bookmarked_pdf()).value();
      edit::Edit e = replace ? edit::Edit{edit::ReplacePages{{0}, path, nullptr, {0}}}
                             : edit::Edit{edit::InsertPagesFromFile{path, std::nullopt, nullptr, 0, false}};
      auto r = s.apply(id, e);
      ASSERT_FALSE(r);
      // The pattern comes from the table at run time, so fmt's compile-time check of format
      // strings has to be bypassed explicitly.
      auto want = fmt::format(fmt::runtime(expected), path);
      EXPECT_TRUE(r.error().message().starts_with(want)) << r.error().message();
      EXPECT_EQ(r.error().kind(), error::EditError::Kind::CouldntUse);
      // Three pages means that nothing was inserted or dropped before the file was refused.
      EXPECT_EQ(quarn_model::pages(TestHook::editor(*s.get(id))->doc).size(), 3u);
    }
  }
}

TEST(EditRun, InsertingAFileWithoutPagesNamedTakesEveryPageUnderItsStem) {
  TempDir tmp;
  auto path = tmp.write("Appendix B.pdf", *simple_pdf(3)).string();
  Session s;
  auto id = s.open("a.pdf", std::nullopt, bookmarked_pdf()).value();
  // No page list means all pages of the source. Position 3 equals the page count, so the new pages
  // go after the last one.
  ASSERT_TRUE(s.apply(id, edit::InsertPagesFromFile{path, std::nullopt, nullptr, 3, false}));
  const auto& doc = TestHook::editor(*s.get(id))->doc;
  EXPECT_EQ(order(doc), "1 2 3 ? ? ?");
  EXPECT_EQ(*s.get(id)->undo_label(), "Insert pages from " + path);
}

// The two edits are separate steps here. Undo takes back the deletion alone, and the attachment
// returns with the exact bytes held after it was added.
TEST(EditRun, AnAttachmentAddedAndDeletedInOneStepLeavesNone) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, bookmarked_pdf()).value();
  ASSERT_TRUE(s.apply(id, edit::AddAttachment{"notes.txt", shared({'h', 'i'}), std::nullopt, std::nullopt}));
  auto with_one = s.get(id)->current_bytes();
  ASSERT_TRUE(s.apply(id, edit::DeleteAttachment{"notes.txt"}));
  EXPECT_TRUE(quarn_organize::attachments::entries(TestHook::editor(*s.get(id))->doc).empty());
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(*s.get(id)->current_bytes(), *with_one);
  EXPECT_EQ(quarn_organize::attachments::entries(TestHook::editor(*s.get(id))->doc).size(), 1u);
}

TEST(EditRun, TextStyleLevelsMustDifferAndFindText) {
  using Style = text_style_bookmarks::TextStyle;
  // An empty error means that the styles must be accepted.
  struct Case {
    std::vector<Style> styles;
    std::string error;
  };
  // Sizes that are close count as the same style: 12 against 12.25 and 12 against 11.8 clash,
  // while 12 against 12.3 is accepted. Levels in the messages count from 1, and the clashing pair
  // need not include the first level.
  const Case cases[] = {
      {{}, "choose a text style for at least one bookmark level"},
      {{{"Helvetica", 12.0, false, false}, {"Helvetica", 12.25, false, false}},
       "bookmark levels 1 and 2 have the same text style: choose a different one for each level"},
      {{{"Times", 20, true, false}, {"Helvetica", 12.0, false, false}, {"Helvetica", 11.8, false, false}},
       "bookmark levels 2 and 3 have the same text style: choose a different one for each level"},
      {{{"Helvetica", 12.0, false, false}, {"Helvetica", 12.3, false, false}}, ""},
      {{{"Courier", 30, false, false}}, "no text is set in the chosen styles"},
  };
  for (const auto& c : cases) {
    // Each case opens its own copy, since the accepted one changes the document.
    auto doc = Document::open(bookmarked_pdf());
    ASSERT_TRUE(doc);
    auto r = edit::run::bookmarks_from_text_styles(*doc, c.styles);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error().message();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

TEST(EditRun, AnImageWithoutARectIsCentredAndNeverEnlarged) {
  auto doc = Document::open(bookmarked_pdf());
  ASSERT_TRUE(doc);
  // The page is 612 by 792. The picture shrinks to 489.6 wide, which is 0.8 of the page, and to
  // 244.8 high, keeping its 2 to 1 shape. Centred on (306, 396) that gives x from 61.2 to 550.8
  // and y from 273.6 to 518.4.
  auto big = edit::run::centred_placement(*doc, 0, 1000, 500).value();
  EXPECT_NEAR(big.x0, 61.2, 1e-9);
  EXPECT_NEAR(big.y0, 273.6, 1e-9);
  EXPECT_NEAR(big.x1, 550.8, 1e-9);
  EXPECT_NEAR(big.y1, 518.4, 1e-9);
  // A 10 by 10 picture already fits and keeps its size: 306 - 5 is 301 and 396 + 5 is 401.
  auto small = edit::run::centred_placement(*doc, 2, 10, 10).value();
  EXPECT_NEAR(small.x0, 301, 1e-9);
  EXPECT_NEAR(small.y1, 401, 1e-9);
  // A page past the end is named, never indexed.
  auto missing = edit::run::centred_placement(*doc, 3, 10, 10);
  ASSERT_FALSE(missing);
  // The index counts from zero and the message from one, so index 3 is reported as page 4.
  EXPECT_EQ(missing.error().message(), "page 4 does not exist");
}

TEST(EditRun, CommentNamesAreFreshVersionFourIdentifiers) {
  edit::run::EditCtx ctx;
  // A fixed seed is set by hand, so the names do not depend on a session.
  ctx.name_seed = 0x1234;
  auto [first, date] = ctx.meta();
  auto [second, _] = ctx.meta();
  // Two names move the counter from 0 to 4, two steps for each. That advance is what makes the
  // second name differ from the first.
  EXPECT_EQ(ctx.name_counter, 4u);
  EXPECT_NE(first, second);
  EXPECT_EQ(date, std::nullopt);
  for (const auto& name : {first, second}) {
    ASSERT_EQ(name.size(), 36u) << name;
    // The usual UUID layout has groups of 8, 4, 4, 4 and 12 digits, 36 characters with the
    // hyphens. Index 14 opens the third group and holds the version. Index 19 opens the fourth,
    // where the variant bits allow just 8, 9, a or b.
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(name[i], '-') << name;
    EXPECT_EQ(name[14], '4') << name;
    EXPECT_NE(std::string("89ab").find(name[19]), std::string::npos) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef-"), std::string::npos) << name;
  }
}

}  // namespace QUARN_TEST_FILE
