#include "quarn_desktop/panels/page_selection_ui.hpp"

#include <algorithm>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::panels::page_selection_ui {

namespace tk = weft_ui::tk;
using options::page_ranges::formatted;
using options::page_ranges::kMaxTextChars;
using options::page_ranges::parse;

void PageSelectionInput::show(tk::Ui& ui, canvas::DocView& view, std::size_t page_count, const MenuBody& menu) {
  tk::Context& ctx = ui.ctx();
  const tk::Id field_id = ui.make_id("organize-page-range");
  const tk::Id focus_key = field_id.with("focused-last-frame");

  // 1: a selection made elsewhere replaces whatever is being typed.
  if (view.selected_pages != shown) {
    shown = view.selected_pages;
    text = formatted(shown);
    error.reset();
  }

  // 2: Escape puts the selection's text back and leaves the field.
  bool escaped = false;
  if (ctx.has_focus(field_id) && ctx.input().consume_key(tk::Modifiers{}, tk::Key::Escape) > 0) {
    text = formatted(view.selected_pages);
    error.reset();
    ctx.surrender_focus(field_id);
    escaped = true;
  }

  // Tab leaves the field as Enter does, so the text is committed below.
  if (!escaped && ctx.has_focus(field_id) &&
      ctx.input().consume_key(tk::Modifiers{}, tk::Key::Tab) + ctx.input().consume_key(tk::Modifiers::SHIFT(), tk::Key::Tab) > 0)
    ctx.surrender_focus(field_id);

  // 3: the field and the menu button.
  std::optional<std::vector<std::size_t>> chosen;
  bool focused_now = false;
  ui.horizontal([&](tk::Ui& row) {
    const float width = std::max(row.available_size().x - 32.0f, 40.0f);
    tk::TextEdit::single_line(text)
        .id(field_id)
        .hint_text(std::to_string(view.current_page + 1))
        .label(i18n::t("Selected pages"))
        .desired_width(width)
        .char_limit(kMaxTextChars)
        .show(row);
    // The field holds characters; a text of more bytes than the reader takes
    // stays as typed, and its commit is refused quoting its beginning.
    focused_now = ctx.has_focus(field_id);

    const tk::Response button = widgets::icons::button(row, "chevron-down", 26.0f, false, i18n::t("Select pages"));
    tk::Popup popup;
    popup.id = field_id.with("menu");
    popup.anchor = button.rect;
    popup.placement = tk::Placement::below_end();
    popup.fallbacks = {tk::Placement::below_start(), tk::Placement::above_end()};
    popup.close = tk::PopupClose::CloseOnClickOutside;
    if (button.clicked) ctx.toggle_popup(popup.id);
    popup.show(ctx, [&](tk::Ui& body) {
      if (auto pages = menu ? menu(body) : std::nullopt) {
        chosen = std::move(pages);
        ctx.close_popup(popup.id);
      }
    });
  });

  // 4: losing the focus commits: Enter, Tab or a click elsewhere. The state
  // of the last frame is ours, so one loss commits once.
  const bool had_focus = ctx.memory().read<bool>(focus_key).value_or(false);
  ctx.memory().insert(focus_key, focused_now);
  const bool commit = had_focus && !focused_now && ui.enabled() && !escaped;

  if (chosen) {
    // 5: a menu choice wins over Escape and over a commit.
    shown = std::set<std::size_t>(chosen->begin(), chosen->end());
    text = formatted(shown);
    error.reset();
    view.select_pages(*chosen);
  } else if (!escaped && commit) {
    // 7: the typed text.
    auto pages = parse(text, page_count);
    if (pages) {
      shown = std::set<std::size_t>(pages->begin(), pages->end());
      text = formatted(shown);
      error.reset();
      view.select_pages(*pages);
    } else {
      error = pages.error().said([](std::string_view english) { return i18n::t(english); });
    }
  }

  // 8: the error under the row.
  if (error) {
    const theme::Tokens tokens = theme::Tokens::get(ctx);
    widgets::wrapped_text(ui, *error, tk::FontId::proportional(12.0f), tokens.text_muted, false);
  }
}

}  // namespace quarn_desktop::panels::page_selection_ui
