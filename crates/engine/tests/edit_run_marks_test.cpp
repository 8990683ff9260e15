/*
 * Tests watermarks, headers and footers, and backgrounds by saving the edited document and reading
 * it with outside programs: pdftotext for the words and pdftoppm for the look of the first page.
 * Marks are applied, undone, removed and previewed through a session, and removal has to bring the
 * pages back as they were. Tests are skipped where the programs or the corpus file they need are
 * missing. Page lists in edits start at 0, but the programs and the error messages count from 1.
 */
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

namespace fs = std::filesystem;

// Gives a test its own scratch folder, so PDFs and rendered pictures of the same name don't meet.
struct Temp : ScratchFolder {
  Temp() : ScratchFolder("quarn_marks_") {}
};

constexpr auto run = &shell_output;
constexpr auto have = &installed;

// The page number starts at 1, and the final dash sends the text to standard output, where run
// picks it up. The path goes in single quotes and so must not contain one.
std::string page_text(const fs::path& pdf, int page) {
  return run("pdftotext -q -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf.string() +
             "' -");
}

// The text without white space: a turned watermark comes out of the text
// extractor letter by letter, each on a line of its own.
std::string squeezed(std::string text) {
  // The parameter is unsigned because isspace is undefined for negative values, which bytes
  // outside ASCII could have as plain char.
  std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
  return text;
}

// The first page drawn small, as PPM bytes.
std::string rendered(const fs::path& pdf, const fs::path& prefix) {
  // With -singlefile the picture lands in exactly prefix.ppm, without a page number. If drawing
  // fails there is no file and the result is empty; a prefix used twice could return the older
  // picture instead.
  run("pdftoppm -q -r 20 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + prefix.string() + "'");
  std::ifstream in(prefix.string() + ".ppm", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

SharedBytes four_pages() {
  const auto path = quarn_testkit::corpus_dir() / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  // A null result stands for a missing corpus file, and the caller skips its test on it.
  if (!fs::exists(path)) return nullptr;
  return shared(quarn_testkit::read_file(path));
}

// Page indexes from 0 to n - 1, so every(3) gives 0, 1, 2.
edit::Pages every(int n) {
  edit::Pages pages;
  for (int i = 0; i < n; ++i) pages.push_back(static_cast<std::size_t>(i));
  return pages;
}

// A watermark on every page of a real file is read back on every page,
// renders, survives saving, and goes again with its removal; each change is
// one undo step.
TEST(EditRunMarks, WatermarkOnARealFileAndItsRemoval) {
  const auto base = four_pages();
  if (!base) GTEST_SKIP() << "corpus file not present";
  if (!have("pdftotext") || !have("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  Temp temp;
  const auto original = temp.write("original.pdf", base);

  Session s;
  auto id = s.open("four.pdf", std::nullopt, base).value();
  const auto before = s.get(id)->current_bytes();
  edit::SetWatermark mark;
  mark.pages = every(4);
  mark.settings.text = "DRAFT";
  auto applied = s.apply(id, mark);
  ASSERT_TRUE(applied) << applied.error().message();
  // Undoing must bring back the exact bytes. The mark is then applied again for the rest of the
  // test.
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(*s.get(id)->current_bytes(), *before);
  ASSERT_TRUE(s.apply(id, mark));

  auto saved = s.save_bytes(id);
  ASSERT_TRUE(saved) << saved.error().message();
  const auto marked = temp.write("marked.pdf", *saved);
  for (int page = 1; page <= 4; ++page) {
    EXPECT_NE(squeezed(page_text(marked, page)).find("DRAFT"), std::string::npos) << "page " << page;
    // The page's own text is still there.
    EXPECT_NE(page_text(original, page).substr(0, 20), "");
    EXPECT_NE(page_text(marked, page).find(page_text(original, page).substr(0, 20)), std::string::npos);
  }
  const auto plain = rendered(original, temp.dir / "original");
  // Two failed drawings would both be empty and compare as equal further down, so the first must
  // hold something.
  ASSERT_FALSE(plain.empty());
  EXPECT_NE(rendered(marked, temp.dir / "marked"), plain);

  // Opening the saved bytes as a new document means the removal has to recognise the watermark
  // from the file itself, with no help from the edit that made it.
  auto reopened = s.open("marked.pdf", std::nullopt, *saved);
  ASSERT_TRUE(reopened);
  const auto marked_bytes = s.get(*reopened)->current_bytes();
  // Kinds of mark are given by number: 1 takes off the watermark here, and the next test uses 0
  // for header and footer and 2 for the background.
  auto removed = s.apply(*reopened, edit::RemoveMarks{1});
  ASSERT_TRUE(removed) << removed.error().message();
  const auto cleaned = temp.write("cleaned.pdf", s.save_bytes(*reopened).value());
  for (int page = 1; page <= 4; ++page) EXPECT_EQ(page_text(cleaned, page), page_text(original, page));
  EXPECT_EQ(rendered(cleaned, temp.dir / "cleaned"), plain);
  // The page's content list is its own again.
  const auto& doc = TestHook::editor(*s.get(*reopened))->doc;
  for (const auto& page : quarn_model::pages(doc)) {
    // contents asks for a document that is not const, while the hook hands out a const one, hence
    // the cast. No stream in the page's list may still carry a tag.
    auto list = quarn_edit::place::contents(const_cast<quarn_cos::document::Document&>(doc), page.id);
    ASSERT_TRUE(list);
    for (const auto& item : *list) EXPECT_FALSE(quarn_edit::place::stream_tag(doc, item));
  }
  ASSERT_TRUE(s.undo(*reopened));
  EXPECT_EQ(*s.get(*reopened)->current_bytes(), *marked_bytes);
}

TEST(EditRunMarks, BatesFooterAndBackgroundsAndNothingToRemove) {
  if (!have("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  Temp temp;
  Session s;
  auto id = s.open("three.pdf", std::nullopt, simple_pdf(3)).value();
  edit::SetHeaderFooter footer;
  footer.pages = every(3);
  // The 6 shows up as the number of digits and the 1 as the first number, so page 1 gets 000001
  // and page 3 gets 000003. In the header, n becomes the page count.
  footer.settings.footer_right = "<<Bates Number#6#1##>>";
  footer.settings.header_left = "<<Page 1 of n>>";
  ASSERT_TRUE(s.apply(id, footer));
  const auto saved = temp.write("bates.pdf", s.save_bytes(id).value());
  EXPECT_NE(page_text(saved, 1).find("000001"), std::string::npos) << page_text(saved, 1);
  EXPECT_NE(page_text(saved, 1).find("Page 1 of 3"), std::string::npos);
  EXPECT_NE(page_text(saved, 3).find("000003"), std::string::npos);

  // The preview of the pages without their header and footer.
  auto unmarked = s.get(id)->without_marks(quarn_edit::marks::MarkKind::HeaderFooter);
  ASSERT_TRUE(unmarked) << unmarked.error();
  ASSERT_TRUE(*unmarked);
  const auto preview = temp.write("preview.pdf", (*unmarked)->bytes);
  EXPECT_EQ(page_text(preview, 1).find("000001"), std::string::npos);
  EXPECT_NE(page_text(preview, 1).find("Hello"), std::string::npos);
  auto none = s.get(id)->without_marks(quarn_edit::marks::MarkKind::Watermark);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // The commands that update or remove a kind of mark follow the marks the
  // document holds.
  auto enabled = [&](std::string_view command) { return commands::is_enabled(*commands::command(command), s, id); };
  EXPECT_TRUE(enabled("edit.header_footer.remove"));
  EXPECT_FALSE(enabled("edit.background.remove"));

  // No background has been set yet, so this is an error rather than a silent success, even though
  // the document does hold a footer.
  auto nothing = s.apply(id, edit::RemoveMarks{2});
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().message(), "there is nothing to remove");
  EXPECT_EQ(nothing.error().kind(), error::EditError::Kind::Edit);

  edit::SetBackground background;
  background.pages = {1};
  background.settings.color = {1, 1, 0};
  ASSERT_TRUE(s.apply(id, background));
  EXPECT_TRUE(enabled("edit.background.update"));
  // The background and the footer are removed separately, each by its own number, after which the
  // commands for both are disabled.
  ASSERT_TRUE(s.apply(id, edit::RemoveMarks{2}));
  ASSERT_TRUE(s.apply(id, edit::RemoveMarks{0}));
  EXPECT_FALSE(enabled("edit.background.remove"));
  EXPECT_FALSE(enabled("edit.header_footer.update"));
  const auto cleaned = temp.write("cleaned.pdf", s.save_bytes(id).value());
  EXPECT_EQ(page_text(cleaned, 1).find("000001"), std::string::npos);

  edit::SetWatermark refused;
  // Index 3 is one past the last of three pages, and the message names it as page 4.
  refused.pages = {3};
  refused.settings.text = "x";
  auto r = s.apply(id, refused);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "page 4 does not exist");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
