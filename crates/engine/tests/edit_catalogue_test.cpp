#include "quarn_engine/edit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarn_engine;
using edit::Edit;
using edit::Kind;

namespace {

struct Case {
  Edit edit;
  Kind kind;
  std::string_view name;
  std::string_view text;
  std::string_view key;
};

edit::Pages pages(std::size_t n) {
  edit::Pages out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(i);
  return out;
}

std::vector<Case> cases() {
  using quarn_organize::boxes::PageBox;
  std::vector<Case> out;
  auto add = [&](Edit e, Kind k, std::string_view name, std::string_view text, std::string_view key = {}) {
    out.push_back(Case{std::move(e), k, name, text, key.empty() ? text : key});
  };
  // Page organisation.
  add(edit::RotatePages{pages(0), 90}, Kind::RotatePages, "RotatePages", "Rotate pages");
  add(edit::RotatePages{pages(1), 90}, Kind::RotatePages, "RotatePages", "Rotate page");
  add(edit::RotatePages{pages(2), -90}, Kind::RotatePages, "RotatePages", "Rotate pages");
  add(edit::DeletePages{pages(0)}, Kind::DeletePages, "DeletePages", "Delete pages");
  add(edit::DeletePages{pages(1)}, Kind::DeletePages, "DeletePages", "Delete page");
  add(edit::DeletePages{pages(2)}, Kind::DeletePages, "DeletePages", "Delete pages");
  add(edit::MovePages{pages(0), 0}, Kind::MovePages, "MovePages", "Move pages");
  add(edit::MovePages{pages(1), 3}, Kind::MovePages, "MovePages", "Move page");
  add(edit::MovePages{pages(2), 3}, Kind::MovePages, "MovePages", "Move pages");
  add(edit::ReversePages{pages(1)}, Kind::ReversePages, "ReversePages", "Reverse pages");
  add(edit::InsertBlankPage{0, 612, 792}, Kind::InsertBlankPage, "InsertBlankPage", "Insert blank page");
  add(edit::DuplicatePages{std::nullopt, pages(0)}, Kind::DuplicatePages, "DuplicatePages", "Duplicate pages");
  add(edit::DuplicatePages{2, pages(1)}, Kind::DuplicatePages, "DuplicatePages", "Duplicate page");
  add(edit::DuplicatePages{2, pages(2)}, Kind::DuplicatePages, "DuplicatePages", "Duplicate pages");
  add(edit::ReplacePages{pages(0), "a.pdf", nullptr, {}}, Kind::ReplacePages, "ReplacePages", "Replace pages");
  add(edit::ReplacePages{pages(1), "a.pdf", nullptr, pages(3)}, Kind::ReplacePages, "ReplacePages",
      "Replace page");
  add(edit::ReplacePages{pages(2), "a.pdf", nullptr, pages(1)}, Kind::ReplacePages, "ReplacePages",
      "Replace pages");
  add(edit::SetPageBox{{}, pages(1), PageBox::Crop}, Kind::SetPageBox, "SetPageBox", "Crop page");
  add(edit::SetPageBox{{}, pages(3), PageBox::Crop}, Kind::SetPageBox, "SetPageBox", "Crop pages");
  add(edit::SetPageBox{{}, pages(0), PageBox::Crop}, Kind::SetPageBox, "SetPageBox", "Crop pages");
  add(edit::SetPageBox{{}, pages(1), PageBox::Media}, Kind::SetPageBox, "SetPageBox", "Set page boxes");
  add(edit::SetPageBox{{}, pages(3), PageBox::Trim}, Kind::SetPageBox, "SetPageBox", "Set page boxes");
  add(edit::SetPageTransitions{pages(2), {}}, Kind::SetPageTransitions, "SetPageTransitions",
      "Set page transitions");
  add(edit::SetDocumentInfo{"Title", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change Title");
  add(edit::SetDocumentInfo{"Author", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change Author");
  add(edit::SetDocumentInfo{"Subject", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change Subject");
  add(edit::SetDocumentInfo{"Keywords", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change Keywords");
  add(edit::SetDocumentInfo{"title", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change title",
      "Change {key}");
  add(edit::SetDocumentInfo{"Creator", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change Creator",
      "Change {key}");
  add(edit::InsertPagesFromFile{"in/scan {1}.pdf", std::nullopt, nullptr, 0, false}, Kind::InsertPagesFromFile,
      "InsertPagesFromFile", "Insert pages from in/scan {1}.pdf", "Insert pages from {name}");
  // Bookmarks.
  add(edit::AddBookmark{{}, 0, "Intro", 0, std::nullopt, 700.0}, Kind::AddBookmark, "AddBookmark",
      "Add bookmark");
  add(edit::RenameBookmark{{0}, "x"}, Kind::RenameBookmark, "RenameBookmark", "Rename bookmark");
  add(edit::DeleteBookmark{{0, 1}}, Kind::DeleteBookmark, "DeleteBookmark", "Delete bookmark");
  add(edit::MoveBookmark{{0}, {1}, 0}, Kind::MoveBookmark, "MoveBookmark", "Move bookmark");
  add(edit::SetBookmarkDestination{{0}, 3}, Kind::SetBookmarkDestination, "SetBookmarkDestination",
      "Set bookmark destination");
  add(edit::SetBookmarkColour{edit::Colour{1, 0, 0}, {0}}, Kind::SetBookmarkColour, "SetBookmarkColour", "Colour");
  add(edit::SetBookmarkStyle{{0}, 1, 2}, Kind::SetBookmarkStyle, "SetBookmarkStyle", "Style");
  add(edit::ImportBookmarks{{}, {}, 0, false}, Kind::ImportBookmarks, "ImportBookmarks", "Import bookmarks");
  add(edit::BookmarksFromStructure{}, Kind::BookmarksFromStructure, "BookmarksFromStructure",
      "New bookmarks from structure");
  add(edit::BookmarksFromTextStyles{{{"Helvetica-Bold", 18, true, false}}}, Kind::BookmarksFromTextStyles,
      "BookmarksFromTextStyles", "New bookmarks from text styles");
  add(edit::NumberPages{0, 3, "A-", 1, 0}, Kind::NumberPages, "NumberPages", "Number pages");
  // Forms and the document.
  add(edit::SetTabOrder{pages(1), quarn_forms::tab_order::TabOrder::Rows}, Kind::SetTabOrder, "SetTabOrder",
      "Set tab order");
  add(edit::SetInitialView{{}}, Kind::SetInitialView, "SetInitialView", "Change initial view");
  add(edit::Batch{"Add initials", {}}, Kind::Batch, "Batch", "Add initials", "{batch}");
  return out;
}

TEST(EditCatalogue, EveryKindHasItsNumberNameAndLabel) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(std::string(c.name) + " → " + std::string(c.text));
    EXPECT_EQ(c.edit.kind(), c.kind);
    EXPECT_EQ(edit::kind_name(c.edit.kind()), c.name);
    auto label = c.edit.label();
    EXPECT_EQ(label.text, c.text);
    EXPECT_EQ(label.key, c.key);
    EXPECT_EQ(c.edit.key(), c.key);
  }
}

TEST(EditCatalogue, KindNumbersFollowTheCatalogueOrder) {
  const std::pair<Kind, std::size_t> numbers[] = {
      {Kind::RotatePages, 0},     {Kind::SetDocumentInfo, 9}, {Kind::InsertPagesFromFile, 10},
      {Kind::AddBookmark, 11},    {Kind::NumberPages, 21},    {Kind::AddMeasurement, 22},
      {Kind::AddComment, 24},     {Kind::FillField, 45},      {Kind::SetTabOrder, 53},
      {Kind::SetInitialView, 54}, {Kind::PageImage, 73},      {Kind::AddText, 83},
      {Kind::ApplyRedactions, 89}, {Kind::Flatten, 101},      {Kind::Batch, 103},
  };
  for (auto [kind, number] : numbers) EXPECT_EQ(static_cast<std::size_t>(kind), number) << edit::kind_name(kind);
  EXPECT_EQ(static_cast<std::size_t>(Kind::Batch) + 1, edit::kKindCount);
}

TEST(EditCatalogue, PluralPicksTheSingularOnlyForOne) {
  EXPECT_EQ(edit::labels::plural("Create link", "Create links", 0).text, "Create links");
  EXPECT_EQ(edit::labels::plural("Create link", "Create links", 1).text, "Create link");
  EXPECT_EQ(edit::labels::plural("Create link", "Create links", 2).text, "Create links");
  EXPECT_FALSE(edit::labels::plural("Create link", "Create links", 1).detail.has_value());
}

TEST(EditCatalogue, CopiesAreDeepAndShareBytes) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'%', 'P'});
  Edit inner = edit::InsertPagesFromFile{"a.pdf", edit::Pages{0}, bytes, 1, true};
  Edit outer = edit::Batch{"Both", {inner, edit::SetDocumentInfo{"Title", "T"}}};
  Edit copy = outer.clone();
  auto& copied = std::get<edit::Batch>(copy.value);
  std::get<edit::SetDocumentInfo>(copied.edits[1].value).value = "changed";
  copied.edits.push_back(edit::ReversePages{});
  const auto& original = std::get<edit::Batch>(outer.value);
  EXPECT_EQ(original.edits.size(), 2u);
  EXPECT_EQ(std::get<edit::SetDocumentInfo>(original.edits[1].value).value, "T");
  EXPECT_EQ(std::get<edit::InsertPagesFromFile>(copied.edits[0].value).bytes.get(), bytes.get());
}

}  // namespace
