#include "quarn_desktop/panels/page_selection_ui.hpp"

#include <algorithm>
#include <utility>

#include "../../prefs/text.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_print/range.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::panels::page_selection_ui {

namespace tk = weft_ui::tk;
using quarn_print::PrintError;

namespace {

using prefs::text::trim;

// One number of an item: ASCII digits only (no '+'), any leading zeros, a
// value that fits in 64 bits, from 1 to the page count. `raw` is the number
// as it stood in its piece, which is what a not-a-page error quotes.
std::expected<std::uint64_t, PrintError> page_number(std::string_view raw, std::size_t page_count) {
  const auto value = quarn_print::range::read_number(trim(raw), false);
  if (!value) return std::unexpected(PrintError::not_a_page(raw));
  if (*value < 1 || *value > page_count) return std::unexpected(PrintError::out_of_range(*value, page_count));
  return *value;
}

// The first `n` characters, each ill-formed byte run counting as one, so a
// quoted beginning never ends inside a character.
std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) pos += quarn_platform::utf8::decode(text, pos).len;
  return text.substr(0, pos);
}

}  // namespace

std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t len = quarn_platform::utf8::decode(text, pos).len;
    if (pos + len > max_bytes) break;
    pos += len;
  }
  return text.substr(0, pos);
}

std::expected<std::vector<std::size_t>, PrintError> parse(std::string_view text, std::size_t page_count) {
  if (text.size() > kMaxTextBytes) return std::unexpected(PrintError::not_a_page(first_chars(text, kQuotedChars)));
  if (trim(text).empty()) return std::vector<std::size_t>{};

  // Inclusive index ranges, merged at the end: a set of a million indices
  // would cost far more than the list it becomes.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  quarn_print::range::Budget budget(kPageBudget);
  quarn_print::range::Items items(text, {.separators = ",;", .trim = trim});
  while (const auto item = items.next()) {
    const std::string_view piece = item->text;
    if (piece.empty()) return std::unexpected(PrintError::not_a_page(piece));
    // Both ends of a range are written; either order selects the same pages.
    auto a = page_number(item->first, page_count);
    if (!a) return std::unexpected(a.error());
    std::uint64_t lo = *a, hi = *a;
    if (item->dashed) {
      auto b = page_number(item->last, page_count);
      if (!b) return std::unexpected(b.error());
      lo = std::min(*a, *b);
      hi = std::max(*a, *b);
    }
    if (!budget.take(hi - lo + 1)) return std::unexpected(PrintError::not_a_page(piece));
    spans.emplace_back(static_cast<std::size_t>(lo - 1), static_cast<std::size_t>(hi - 1));
  }

  std::sort(spans.begin(), spans.end());
  std::vector<std::size_t> out;
  for (const auto& [lo, hi] : spans) {
    std::size_t p = out.empty() || out.back() < lo ? lo : out.back() + 1;
    for (; p <= hi; ++p) out.push_back(p);
  }
  return out;
}

std::string formatted(const std::set<std::size_t>& pages) {
  return quarn_print::range::range_text(pages);
}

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
        .char_limit(kMaxTextBytes)
        .show(row);
    // The field counts characters; the reader takes bytes, so a longer text
    // is shortened to the whole characters that fit.
    if (text.size() > kMaxTextBytes) text = std::string(cut_to_bytes(text, kMaxTextBytes));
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
