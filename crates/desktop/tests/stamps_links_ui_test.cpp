// Custom-stamp drafts and the link dialog's working copy and edit.

#include <gtest/gtest.h>

#include <string>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/tools/link_ui.hpp"
#include "quarn_desktop/tools/stamps_ui.hpp"

namespace QUARN_TEST_FILE {

namespace su = quarn_desktop::tools::stamps_ui;
namespace lu = quarn_desktop::tools::link_ui;
namespace edit = quarn_engine::edit;

TEST(CustomStamps, DraftsNamesAndCategories) {
  // The cut is at the last dot, so "a.b.pdf" keeps "a.b"; a leading dot counts too, which leaves
  // ".png" with an empty name.
  for (const auto& [file, name] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Logo.PNG", "Logo"}, {"scan", "scan"}, {"a.b.pdf", "a.b"}, {".png", ""}})
    EXPECT_EQ(su::stamp_name(file), name) << file;

  // With no stamps yet there is no category to take over, so the draft falls back to "My stamps".
  std::vector<su::CustomStamp> stamps;
  auto bytes = std::make_shared<const quarn_cos::Contents>(std::vector<std::uint8_t>{1, 2, 3});
  su::StampDraft first = su::draft_for("seal.png", bytes, stamps);
  EXPECT_EQ(first.category, "My stamps");
  first.name = "  Seal  ";
  // U+00A0 is two bytes in UTF-8, so trimming ASCII blanks alone would leave it in front of
  // "Office".
  first.category = "\u00a0Office ";
  const auto made = su::stamp_of(first);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, "Seal");
  EXPECT_EQ(made->category, "Office");
  EXPECT_EQ(made->page, 0u);
  // Comparing shared pointers compares addresses: a copy holding the same 1, 2, 3 would fail here.
  EXPECT_EQ(made->data, bytes) << "the draft's bytes, shared";
  // Categories come out once each in byte order: "b" appears twice but is listed once, and "Zeta"
  // leads because capital Z (0x5A) sorts before "a" (0x61).
  stamps = {{"b", "1", "f", 0, nullptr}, {"a", "2", "f", 0, nullptr}, {"b", "3", "f", 0, nullptr}, {"Zeta", "4", "f", 0, nullptr}};
  EXPECT_EQ(su::categories(stamps), (std::vector<std::string>{"Zeta", "a", "b"}));
  EXPECT_EQ(su::draft_for("x.png", bytes, stamps).category, "Zeta");

  // The copy still has a usable category, so the refusal can only come from the name, which trims
  // to nothing.
  su::StampDraft blank = first;
  blank.name = " \t ";
  EXPECT_FALSE(su::stamp_of(blank));
}

TEST(CustomStamps, ThePaletteGroupsStampsByCategoryInTallRows) {
  weft_ui::testing::Harness h;
  // The two "Zeta" stamps are split by "alpha", so drawing in plain list order would give one,
  // two, three and fail.
  const std::vector<su::CustomStamp> stamps{
      {"Zeta", "one", "f", 0, nullptr}, {"alpha", "two", "f", 0, nullptr}, {"Zeta", "three", "f", 0, nullptr}};
  h.frame([&](weft_ui::tk::Ui& ui) {
    su::palette_section(ui, stamps, quarn_desktop::state::QuickTool{}, weft_ui::tk::Color32::black());
  });
  std::vector<std::string> rows;
  for (const auto& node : h.ctx.access().nodes()) {
    if (node.role != weft_ui::tk::Role::ListBoxOption) continue;
    rows.push_back(node.label);
    EXPECT_GE(node.bounds.height(), 28.0f) << node.label;
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"one", "three", "two"})) << "Zeta before alpha, each group in list order";
}

TEST(LinkDialog, ValidityAndTheEditItMakes) {
  lu::LinkDraft d = lu::LinkDraft::create(1, {10, 20, 110, 40});
  EXPECT_FALSE(d.visible);
  EXPECT_EQ(d.highlight, quarn_annot::links::LinkHighlight::Invert);
  // A scheme with nothing after it is refused even with blanks around it, and the part after the
  // last dot needs more than one letter: "a.b" fails, "a.bc" passes.
  for (const auto& [address, valid] : std::initializer_list<std::pair<const char*, bool>>{
           {"https://", false}, {" https:// ", false}, {"a.b", false}, {"a.bc", true}, {"https://x.org", true}})
  {
    d.address = address;
    EXPECT_EQ(d.valid(), valid) << address;
  }
  d.web = false;
  EXPECT_TRUE(d.valid());
  // page_number counts from 1 and the edit's pages from 0, so 2 becomes destination page 1. The
  // link's own page is also 1, but that comes from create(1) above.
  d.page_number = 2;
  // The edit needs a name of its own because get_if returns a pointer into it.
  const edit::Edit add = lu::edit_for(d);
  const auto* a = std::get_if<edit::AddLink>(&add.value);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->page, 1u);
  const auto* go = std::get_if<quarn_render::inspect::model::LinkTarget::GoTo>(&a->target.value);
  ASSERT_TRUE(go);
  EXPECT_EQ(go->dest.page, 1u);

  // A link with an action of another kind keeps it; only the look changes.
  quarn_annot::links::LinkItem item;
  item.page = 0;
  item.index = 3;
  item.action = quarn_annot::links::Other{"JavaScript"};
  const lu::LinkDraft kept = lu::LinkDraft::of(item);
  // preserve is what leaves the edit's target empty below, and an empty target means the existing
  // action stays.
  EXPECT_TRUE(kept.preserve);
  const edit::Edit change = lu::edit_for(kept);
  const auto* c = std::get_if<edit::EditLink>(&change.value);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->index, 3u);
  EXPECT_FALSE(c->target);
  EXPECT_FALSE(c->rect);  // the dialog doesn't move the link
  item.action = quarn_annot::links::Page{4};
  EXPECT_EQ(lu::LinkDraft::of(item).page_number, 5u);
}

// A thickness picked in the dialog sets its width, also when it is the one
// already shown for a width between the three; a link whose thickness is
// left alone keeps its own width.
TEST(LinkDialog, APickedThicknessSetsItsWidth) {
  namespace tk = weft_ui::tk;
  // Widths halfway between two choices show the thicker one: 1.5 shows Medium (2.0) and 2.5 shows
  // Thick (3.0).
  const struct {
    double width;
    const char* shown;
    const char* pick;
    double want;
  } cases[] = {
      {1.5, "Medium", "Medium", 2.0}, {1.5, "Medium", "Thin", 1.0}, {2.5, "Thick", "Thick", 3.0},
      {0.5, "Thin", "Thin", 1.0},     {1.0, "Thin", "Thick", 3.0},
  };
  for (const auto& c : cases) {
    // A fresh harness for each case keeps an open list or a pointer position from reaching the
    // next one.
    weft_ui::testing::Harness h;
    lu::LinkDraft d = lu::LinkDraft::create(0, {10, 20, 110, 40});
    d.visible = true;
    d.width = c.width;
    const auto draw = [&](tk::Ui& ui) { lu::body(ui, d, 3, tk::Color32::black()); };
    // Returns a copy of the bounds, not a pointer to the node, so the result outlives the frames
    // drawn after it.
    const auto node = [&](tk::Role role, std::string_view label) -> std::optional<tk::Rect> {
      for (const auto& n : h.ctx.access().nodes())
        if (n.role == role && n.label == label) return n.bounds;
      return std::nullopt;
    };
    // Drawing without input must not write the shown choice back, or 1.5 would turn into 2.0 here.
    h.frames(2, draw);
    EXPECT_EQ(d.width, c.width) << "left alone, the link keeps its width";
    // The combo box is labelled with its current choice, so finding it also checks which thickness
    // is shown.
    const auto box = node(tk::Role::ComboBox, c.shown);
    ASSERT_TRUE(box) << c.width << " shows " << c.shown;
    h.click(box->center(), draw);
    h.frame(draw);
    const auto option = node(tk::Role::ListBoxOption, c.pick);
    ASSERT_TRUE(option) << c.pick;
    h.click(option->center(), draw);
    EXPECT_EQ(d.width, c.want) << c.width << " picked " << c.pick;
  }
}

}  // namespace QUARN_TEST_FILE
