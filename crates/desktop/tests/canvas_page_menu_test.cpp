/*
 * Checks the page context menu at three levels: the pure functions that turn document state into
 * flags and flags into entries, the choice of the page and point an entry acts on, and a real
 * popup drawn and clicked in a UI harness. An entry's state comes from two sources, the flags and
 * the host's answer to whether a command is enabled, so the tests hold one source fully on while
 * varying the other. Entries are looked up by their visible text, which makes the exact labels
 * part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/canvas/page_menu.hpp"

namespace QUARN_TEST_FILE {

namespace canvas = quarn_desktop::canvas;
namespace pm = quarn_desktop::canvas::page_menu;
namespace tk = weft_ui::tk;
using canvas::PageMenuKind;
using Shape = pm::Entry::Shape;

namespace {

// Stands in for the application: a command is enabled exactly when its id is in the set. A default
// Host therefore refuses all commands. The transparent std::less<> lets contains take a
// string_view without building a string.
struct Host : canvas::RequestHost {
  std::set<std::string, std::less<>> enabled;
  bool command_enabled(std::string_view id) const override { return enabled.contains(id); }
};

// Every command of the menu enabled: only the flags decide.
Host everything() {
  Host h;
  // Relies on the kinds being numbered from 0 to kPageMenuKinds - 1 without gaps, since the
  // counter is cast straight to the enum.
  for (std::size_t k = 0; k < canvas::kPageMenuKinds; ++k)
    h.enabled.insert(std::string(canvas::page_menu_command(static_cast<PageMenuKind>(k))));
  return h;
}

// Returns the first entry with this text, or null when the menu leaves it out; tests use null to
// tell a hidden entry from a dimmed one.
const pm::Entry* find(const std::vector<pm::Entry>& entries, std::string_view text) {
  for (const auto& e : entries)
    if (e.text == text) return &e;
  return nullptr;
}
// The entry points into the list: the list must outlive it.
const pm::Entry* find(std::vector<pm::Entry>&& entries, std::string_view text) = delete;

// Flattens the menu to labels, writing "--" for a separator, so that one comparison covers order,
// grouping and missing or extra entries.
std::vector<std::string> texts(const std::vector<pm::Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.shape == Shape::Separator ? "--" : e.text);
  return out;
}

TEST(PageMenu, EntriesInOrder) {
  canvas::PageMenuFlags f;
  f.show_paste_comments = true;
  f.has_comments = true;
  const auto entries = pm::default_entries(f, {}, everything());
  EXPECT_EQ(texts(entries),
            (std::vector<std::string>{"Rotate view counterclockwise", "Print", "Select Tool", "Hand Tool", "Marquee Zoom",
                                      "--", "Copy", "Paste", "Paste comments", "--", "Add comment",
                                      "Flatten comments", "Add bookmark", "Take a snapshot", "--", "Edit this PDF",
                                      "Add text", "Add image", "Delete page", "Export this PDF", "--",
                                      "Find text or tools", "Rotate view clockwise", "Document properties…"}));
  // The label list does not show shapes, so icons are counted separately.
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.shape == Shape::Icon; }), 5);
  EXPECT_EQ(find(entries, "Copy")->shortcut, "Ctrl+C");
  EXPECT_EQ(find(entries, "Paste")->shortcut, "Ctrl+V");
  EXPECT_TRUE(find(entries, "Edit this PDF")->strong);

  // With default flags these two entries disappear instead of being dimmed.
  const auto plain = pm::default_entries({}, {}, everything());
  EXPECT_EQ(find(plain, "Paste comments"), nullptr);
  EXPECT_EQ(find(plain, "Flatten comments"), nullptr);
}

TEST(PageMenu, EnabledTable) {
  struct Case {
    std::string entry;
    bool canvas::PageMenuFlags::*flag;  // none: always enabled
  };
  // Pairs an entry with the one flag that must dim it when cleared. A null flag marks an entry
  // checked just for being enabled.
  const std::vector<Case> cases = {
      {"Print", &canvas::PageMenuFlags::can_print},         {"Copy", &canvas::PageMenuFlags::can_copy},
      {"Paste", &canvas::PageMenuFlags::can_paste},         {"Add comment", &canvas::PageMenuFlags::can_comment},
      {"Flatten comments", &canvas::PageMenuFlags::editable}, {"Add bookmark", &canvas::PageMenuFlags::readable},
      {"Take a snapshot", &canvas::PageMenuFlags::can_export}, {"Edit this PDF", &canvas::PageMenuFlags::editable},
      {"Add text", &canvas::PageMenuFlags::editable},       {"Add image", &canvas::PageMenuFlags::editable},
      {"Delete page", &canvas::PageMenuFlags::readable},    {"Export this PDF", &canvas::PageMenuFlags::can_export},
      {"Select Tool", nullptr},                             {"Hand Tool", nullptr},
      {"Find text or tools", nullptr},                      {"Rotate view clockwise", nullptr},
      {"Document properties…", nullptr},
  };
  const Host host = everything();
  canvas::PageMenuFlags all{true, true, true, true, true, true, true, false, true};
  for (const Case& c : cases) {
    const auto with_all = pm::default_entries(all, {}, host);
    const pm::Entry* on = find(with_all, c.entry);
    // Stops the test here on a missing entry, because the pointer is dereferenced below.
    ASSERT_NE(on, nullptr) << c.entry;
    // Pasting and notes have no tool in this build: dimmed either way.
    if (c.entry != "Paste" && c.entry != "Add comment") {
      EXPECT_TRUE(on->enabled) << c.entry;
    }
    if (!c.flag) continue;
    // Starts again from the full set for each row, so exactly one flag differs. For "Print",
    // can_print alone is cleared: the entry must still be found, but disabled and with a reason.
    canvas::PageMenuFlags off = all;
    off.*c.flag = false;
    const auto with_off = pm::default_entries(off, {}, host);
    const pm::Entry* dimmed = find(with_off, c.entry);
    ASSERT_NE(dimmed, nullptr) << c.entry << " is dimmed, not hidden";
    EXPECT_FALSE(dimmed->enabled) << c.entry;
    EXPECT_FALSE(dimmed->reason.empty()) << c.entry;
  }
}

TEST(PageMenu, ToolsNotBuiltAreDimmedWithTheirReason) {
  canvas::PageMenuFlags all{true, true, true, true, true, true, true, true, true};
  // The reverse of the table above: all flags are on and the empty Host refuses every command, so
  // any dimming here comes from the host.
  const auto entries = pm::default_entries(all, {}, Host{});
  struct Case {
    std::string entry;
    std::string reason;  // empty: enabled
  };
  const std::vector<Case> cases = {
      {"Paste", ""},
      // Offered in every state: never dimmed, refused when chosen.
      {"Paste comments", ""},
      {"Select Tool", ""},
      {"Marquee Zoom", ""},
      {"Find text or tools", ""},
      {"Document properties…", ""},
      {"Add comment", "\u201cAdd a sticky note\u201d is not available yet"},
      {"Edit this PDF", "\u201cEdit text & images\u201d is not available yet"},
      {"Print", "\u201cPrint\u201d is not available yet"},
      {"Delete page", ""},
      {"Flatten comments", ""},
      {"Export this PDF", ""},
  };
  for (const Case& c : cases) {
    const pm::Entry* e = find(entries, c.entry);
    ASSERT_NE(e, nullptr) << c.entry;
    // The empty reason doubles as the expected state: "Delete page" must be enabled with no
    // reason, while "Print" must be disabled with exactly the listed text.
    EXPECT_EQ(e->enabled, c.reason.empty()) << c.entry;
    EXPECT_EQ(e->reason, c.reason) << c.entry;
  }
  // The picture's two copy entries are always enabled too.
  const auto offered = pm::image_copy_entries(0, 1, Host{});
  // Must hold before the list is indexed.
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0].text, "Copy Image");
  EXPECT_EQ(offered[1].text, "Copy Image in Original Format");
  EXPECT_TRUE(offered[0].enabled && offered[1].enabled);
}

// The inputs build up from step to step, so the order of the lines matters: each expectation sees
// all the changes made before it.
TEST(PageMenu, Flags) {
  pm::FlagInputs in;
  in.editable = in.readable = in.comments_allowed = true;
  EXPECT_FALSE(pm::flags_for(in).can_copy);
  in.has_selected_text = true;
  EXPECT_TRUE(pm::flags_for(in).can_copy);
  // Selected text is still set, so this shows that copying needs both a selection and export
  // permission. It stays false to the end, where printing is still allowed.
  in.export_allowed = false;
  EXPECT_FALSE(pm::flags_for(in).can_copy);
  EXPECT_FALSE(pm::flags_for(in).can_paste);
  in.paste_available = true;
  EXPECT_TRUE(pm::flags_for(in).can_paste);
  EXPECT_FALSE(pm::flags_for(in).show_paste_comments);
  in.comments_copied = true;
  EXPECT_TRUE(pm::flags_for(in).show_paste_comments);
  EXPECT_TRUE(pm::flags_for(in).can_print);
}

TEST(PageMenu, PositionedKindsUseTheRightClickOrTheCurrentPage) {
  canvas::ViewRequests view;
  view.context_point = canvas::PagePoint{2, 100, 200};
  canvas::PageMenuFlags f;
  f.can_paste = true;
  const auto at_click = pm::default_entries(f, pm::menu_target(view, 5), everything());
  const pm::Entry* paste = find(at_click, "Paste");
  EXPECT_EQ(paste->action, (canvas::PageMenuAction{PageMenuKind::PasteImage, 2, 100, 200}));
  // Without a clicked point the target falls back to the current page, 5, at 0, 0, instead of page
  // 2 at 100, 200.
  view.context_point.reset();
  const auto at_page = pm::default_entries(f, pm::menu_target(view, 5), everything());
  paste = find(at_page, "Paste");
  EXPECT_EQ(paste->action, (canvas::PageMenuAction{PageMenuKind::PasteImage, 5, 0, 0}));
  // Deleting concerns a whole page, so the action keeps page 3 and drops the point 7, 8.
  const auto at_point = pm::default_entries(f, {3, 7, 8}, everything());
  const pm::Entry* del = find(at_point, "Delete page");
  EXPECT_EQ(del->action, (canvas::PageMenuAction{PageMenuKind::DeletePage, 3, 0, 0}));
}

TEST(PageMenu, RightClickCountsOnTheEdgeForOnePage) {
  const tk::Rect first{{0, 0}, {100, 100}};
  const tk::Rect second{{100, 0}, {200, 100}};
  bool taken = false;
  // x = 100 lies on the border shared by both rectangles. The first page claims the click, and
  // taken carries that to the next call, so the second page gets nothing.
  EXPECT_EQ(pm::right_click_on(tk::Vec2{100, 50}, true, taken, first), (tk::Vec2{100, 50}));
  EXPECT_FALSE(pm::right_click_on(tk::Vec2{100, 50}, true, taken, second));
  bool fresh = false;
  // A NaN coordinate, no position at all and a false second argument must each yield no click,
  // even though the last point is well inside the page.
  EXPECT_FALSE(pm::right_click_on(tk::Vec2{std::nanf(""), 50}, true, fresh, first));
  EXPECT_FALSE(pm::right_click_on(std::nullopt, true, fresh, first));
  EXPECT_FALSE(pm::right_click_on(tk::Vec2{50, 50}, false, fresh, first));
  // Refused clicks must leave the marker unset, or a later page could not claim a real one.
  EXPECT_FALSE(fresh);
}

TEST(PageMenu, AClickRecordsTheEntryAndClosesTheMenu) {
  weft_ui::testing::Harness h;
  const tk::Id popup = tk::Id::from("page-menu-test");
  h.ctx.open_popup(popup);
  const Host host = everything();
  canvas::ViewRequests view;
  view.context_point = canvas::PagePoint{1, 10, 20};
  pm::MenuInputs in;
  in.popup = popup;
  // Held by pointer, so host has to outlive the draws below.
  in.host = &host;
  // The host allows everything and readable is the one flag set here, so "Delete page" can be
  // clicked while "Add text" is dimmed for the document's sake.
  in.flags.readable = true;
  pm::MenuOutput out;
  auto draw = [&](tk::Ui& ui) { pm::page_context_menu(ui, view, in, out); };
  // Draws the popup first, so that the accessibility nodes read below carry its labels and bounds.
  h.frames(2, draw);
  std::optional<tk::Rect> del;
  std::optional<std::string> dimmed_reason;
  for (const auto& n : h.ctx.access().nodes()) {
    if (n.label == "Delete page") del = n.bounds;
    if (n.label == "Add text") dimmed_reason = n.description;
  }
  ASSERT_TRUE(del);
  EXPECT_EQ(dimmed_reason, "This document can't be changed.");
  // Clicks where the entry was really laid out, using the same draw function, so the choice lands
  // in out. The recorded action has page 1 but not the point 10, 20.
  h.click(del->center(), draw);
  EXPECT_EQ(out.page_menu, (canvas::PageMenuAction{PageMenuKind::DeletePage, 1, 0, 0}));
  EXPECT_FALSE(h.ctx.is_popup_open(popup));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
