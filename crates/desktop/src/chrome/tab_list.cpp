/*
 * Lays out the document tabs and the combine tab in a row and turns what the user does to them
 * into intents, which the caller carries out. Clicks, middle clicks, drags and the context menu
 * are gathered while the tabs are drawn, and settled once the whole row has been placed, because a
 * drop needs the rectangles of all of them. Close buttons, middle clicks and menu entries end in a
 * single choice per frame, and a menu entry wins. The output also reports the selected tab's
 * rectangle and the drag position for the surrounding scroll area.
 */
#include "quarn_desktop/chrome/tab_list.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <variant>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/chrome/tab.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/combine_ui/workflow.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::chrome {

namespace {

constexpr float kIndicatorWidth = 2.0f;
constexpr float kIndicatorInset = 4.0f;

// Choices name the document by id, not by position in the row.
struct CloseChoice {
  DocId doc;
};
struct ReopenChoice {};
struct RevealChoice {
  DocId doc;
};
using Choice = std::variant<CloseChoice, ReopenChoice, RevealChoice>;

// The tab's context menu: opened at the pointer by a secondary click, each
// entry closes it when chosen.
void context_menu(tk::Ui& row, const tk::Response& tab, DocId doc, bool can_reopen, bool has_path,
                  std::optional<Choice>& choice) {
  tk::Context& ctx = row.ctx();
  tk::Popup menu;
  menu.id = tab.id.with("context-menu");
  const tk::Id anchor_id = menu.id.with("anchor");
  // The click lasts one frame but the menu stays open over many, and the popup object is rebuilt
  // in each. The pointer position is therefore kept in memory under an id derived from the tab,
  // and read back below as an empty rectangle to anchor to.
  if (tab.secondary_clicked) {
    if (auto pos = ctx.input().pointer_pos) ctx.memory().insert(anchor_id, *pos);
    ctx.open_popup(menu.id);
  }
  if (!menu.is_open(ctx)) return;
  if (auto at = ctx.memory().read<tk::Vec2>(anchor_id)) menu.anchor = tk::Rect::from_min_size(*at, {0.0f, 0.0f});
  menu.close = tk::PopupClose::CloseOnClickOutside;
  menu.show(ctx, [&](tk::Ui& body) {
    auto entry = [&](std::string_view english, bool enabled) {
      bool chosen = false;
      body.scope([&](tk::Ui& item) {
        item.set_enabled(enabled);
        tk::Response r = item.selectable(false, i18n::t(english));
        ctx.access().node(r.id).role = tk::Role::MenuItem;
        // A disabled entry is still listed, but cannot be chosen.
        chosen = enabled && r.clicked;
      });
      return chosen;
    };
    if (entry("Close Tab", true)) choice = CloseChoice{doc};
    if (entry("Reopen Closed Tab", can_reopen)) choice = ReopenChoice{};
    if (entry("Reveal in File Explorer", has_path)) choice = RevealChoice{doc};
  });
  if (choice) ctx.close_popup(menu.id);
}

}  // namespace

// Own and target are positions in the given row, while move_to is a view index; they can differ
// because the row may leave views out. Dragging view 0 of 0, 1, 2 to a point between the centres
// of 1 and 2 gives target 1 and move_to 1, for the order 1, 0, 2. Past the centre of 2 both become
// 2.
std::optional<Drop> drop_at(std::span<const PlacedTab> tabs, std::size_t dragged_view, float x) {
  std::vector<PlacedTab> others;
  std::optional<std::size_t> own;
  for (std::size_t k = 0; k < tabs.size(); ++k) {
    if (tabs[k].view == dragged_view) own = k;
    else others.push_back(tabs[k]);
  }
  // A tab that is not in the row, or is alone in it, has nowhere to go.
  if (!own || others.empty()) return std::nullopt;
  Drop drop;
  drop.own = *own;
  drop.target = static_cast<std::size_t>(
      std::count_if(others.begin(), others.end(), [&](const PlacedTab& t) { return t.rect.center().x < x; }));
  // The view the dragged tab lands before (or after, past the last tab),
  // counted as move_tab counts: after the dragged view was taken out.
  auto after_removal = [&](std::size_t view) { return view > dragged_view ? view - 1 : view; };
  drop.move_to = drop.target < others.size() ? after_removal(others[drop.target].view)
                                             : after_removal(others.back().view) + 1;
  return drop;
}

TabListOutput tab_list(tk::Ui& row, const TabListState& state, const theme::Tokens& tokens,
                       const TabListInput& in) {
  tk::Context& ctx = row.ctx();
  TabListOutput out;
  std::optional<std::size_t> close_slot;
  std::optional<Choice> choice;
  std::vector<PlacedTab> placed;
  std::optional<std::pair<std::size_t, bool>> dragged;  // view, drag ended this frame
  const bool pointer_middle_up = ctx.input().released(tk::PointerButton::Middle);
  const std::optional<std::size_t> active = state.docs.active;

  for (std::size_t i = 0; i < state.views.size(); ++i) {
    const canvas::DocView& view = state.views[i];
    // A view without a document or label gets no tab, yet i keeps counting, so the index in the
    // intents and in placed is that of the view.
    const auto* doc = state.docs.session.get(view.doc);
    if (!doc) continue;
    std::optional<std::string> label = canvas::tab_label(state.docs.session, view);
    if (!label) continue;
    std::optional<std::string_view> second;
    // The document's own name is worth a second tooltip line just where the label differs from it.
    if (doc->name() != *label) second = doc->name();
    // The id comes from the document and not from i, so a tab keeps its interaction state when the
    // order changes.
    TabSpec spec{in.width_cap, row.id().with("document-tab").with(view.doc.value), tokens, "file-text", *label,
                 second, i, in.tab_height, doc->is_modified(), active == i, true};
    tk::Response r = tab(row, spec, close_slot);
    placed.push_back({i, r.rect});
    // The frame in which the drag ends counts too, since that is when the move is sent.
    if (r.dragged || r.drag_stopped) dragged = {i, r.drag_stopped};
    if (in.reveal_selected && active == i) out.selected = r.rect;
    context_menu(row, r, view.doc, !state.tabs.closed_paths.empty(), doc->path().has_value(), choice);
    if (r.clicked) out.intents.emplace_back(intent::Select{i});
    // A middle click shares the slot with the close button, so both take the same path to a close
    // intent.
    if (pointer_middle_up && r.contains_pointer) close_slot = i;
  }

  // Dragging: the tabs stay in place until the drop.
  if (dragged && ctx.input().pointer_pos) {
    const float x = ctx.input().pointer_pos->x;
    const float s = row.spacing().item_spacing.x;
    if (auto drop = drop_at(placed, dragged->first, x)) {
      if (dragged->second) {
        // A close or menu choice in the same frame wins over the drop.
        if (!close_slot && !choice) out.intents.emplace_back(intent::Move{dragged->first, drop->move_to});
      } else {
        out.drag_pointer = x;
        ctx.set_cursor(tk::CursorIcon::Grabbing);
        // No line is drawn where letting go would leave the tab in its place.
        if (drop->target != drop->own) {
          std::vector<PlacedTab> others;
          for (const auto& t : placed)
            if (t.view != dragged->first) others.push_back(t);
          // Puts the line half a spacing beside the neighbour, which is the middle of the gap
          // between two tabs: a right edge at 120 with a spacing of 4 gives 122.
          float at = drop->target == 0 ? others.front().rect.min.x - s / 2 : others[drop->target - 1].rect.max.x + s / 2;
          tk::Rect clip = row.clip_rect();
          // std::clamp needs its lower bound not above the upper one. At a width of 2 both bounds
          // meet; anything narrower would turn them round.
          if (clip.width() >= 2.0f) {
            at = std::clamp(at, clip.min.x + 1.0f, clip.max.x - 1.0f);
            tk::Rect first = placed.front().rect;
            row.painter().line_segment({at, first.min.y + kIndicatorInset}, {at, first.max.y - kIndicatorInset},
                                       {kIndicatorWidth, tokens.accent});
          }
        }
      }
    } else if (!dragged->second) {
      // A lone tab has no drop target, but its drag can still scroll the strip.
      out.drag_pointer = x;
    }
  }

  if (close_slot && *close_slot < state.views.size() && !choice) choice = CloseChoice{state.views[*close_slot].doc};

  // The combine tab, always last, never dragged and without a menu.
  if (state.combine.open) {
    std::optional<std::size_t> combine_close;
    // An active document takes precedence over the combine tab's front flag.
    const bool combine_active = !active && state.combine.front;
    std::string label = i18n::t("Combine files");
    // The close value 0 is a mere marker: combine_close is tested for being set, not for its
    // number. The tab is not added to placed either, so it is no drop target.
    TabSpec spec{in.width_cap, row.id().with("combine-tab"), tokens, "files", label, std::nullopt, 0,
                 in.tab_height, false, combine_active, false};
    tk::Response r = tab(row, spec, combine_close);
    if (in.reveal_selected && combine_active) out.selected = r.rect;
    if (r.clicked) out.intents.emplace_back(intent::SelectCombine{});
    if (combine_close || (pointer_middle_up && r.contains_pointer)) out.intents.emplace_back(intent::CloseCombine{});
  }

  if (choice) {
    if (const auto* close = std::get_if<CloseChoice>(&*choice)) {
      out.intents.emplace_back(intent::Close{close->doc});
    } else if (std::holds_alternative<ReopenChoice>(*choice)) {
      out.intents.emplace_back(intent::Reopen{});
    } else if (const auto* reveal = std::get_if<RevealChoice>(&*choice)) {
      out.intents.emplace_back(intent::Reveal{reveal->doc});
    }
  }
  // The intents are returned, not carried out here, so another frame is requested to show their
  // effect.
  if (!out.intents.empty()) ctx.request_repaint();
  return out;
}

}  // namespace quarn_desktop::chrome
