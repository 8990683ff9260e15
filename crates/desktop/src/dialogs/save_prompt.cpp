#include "quarn_desktop/dialogs/save_prompt.hpp"

#include <array>
#include <utility>
#include <vector>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::dialogs::prompts {

namespace tk = weft_ui::tk;

namespace {

constexpr float kPromptWidth = 420.0f;
constexpr float kTitleSize = 16.0f;
constexpr float kBodySize = 13.0f;
constexpr std::size_t kLongName = 80;
constexpr std::size_t kHead = 59;
constexpr std::size_t kTail = 20;
constexpr float kButtonGap = 8.0f;
constexpr float kApart = 24.0f;  // between "Cancel" and "Don't save"
// Right to left, each with the keyboard choice that selects it.
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 3> kButtons{
    {{2, "Save"}, {1, "Cancel"}, {0, "Don't save"}}};

SaveAnswer answer_of(std::uint8_t choice) {
  return choice == 0 ? SaveAnswer::DontSave : choice == 1 ? SaveAnswer::Cancel : SaveAnswer::Save;
}

}  // namespace

std::string shown_name(std::string_view name) {
  const std::string text = quarn_platform::utf8::lossy(name);
  // Character boundaries, so no character is ever split.
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size(); at += quarn_platform::utf8::decode(text, at).len)
    starts.push_back(at);
  if (starts.size() <= kLongName) return text;
  return text.substr(0, starts[kHead]) + "\u2026" + text.substr(starts[starts.size() - kTail]);
}

std::optional<SaveAnswer> save_prompt_keys(tk::InputState& input, std::uint8_t& choice) {
  std::optional<SaveAnswer> answer;
  auto taken = [&](tk::Modifiers mods, tk::Key key) { return input.consume_key(mods, key) > 0; };
  // Every key of the table is taken, also after an answer, so none of them
  // reaches the page or a button underneath.
  const bool dont_save = taken(tk::Modifiers::CTRL(), tk::Key::D) | taken(tk::Modifiers::ALT(), tk::Key::D) |
                         taken(tk::Modifiers::ALT(), tk::Key::N);
  const bool cancel = taken({}, tk::Key::Escape);
  const bool press = taken({}, tk::Key::Enter) | taken({}, tk::Key::Space);
  for (int n = input.consume_key({}, tk::Key::Tab); n > 0; --n) choice = choice >= 2 ? 0 : choice + 1;
  for (int n = input.consume_key(tk::Modifiers::SHIFT(), tk::Key::Tab); n > 0; --n)
    choice = choice == 0 ? 2 : choice - 1;
  for (tk::Key key : {tk::Key::ArrowLeft, tk::Key::ArrowUp})
    for (int n = input.consume_key({}, key); n > 0; --n) choice = choice == 0 ? 0 : choice - 1;
  for (tk::Key key : {tk::Key::ArrowRight, tk::Key::ArrowDown})
    for (int n = input.consume_key({}, key); n > 0; --n) choice = choice >= 2 ? 2 : choice + 1;
  if (dont_save)
    answer = SaveAnswer::DontSave;
  else if (cancel)
    answer = SaveAnswer::Cancel;
  else if (press)
    answer = answer_of(choice);
  return answer;
}

std::optional<SaveAnswer> save_prompt(tk::Context& ctx, std::string_view name, std::uint8_t choice) {
  std::optional<std::string_view> pressed;
  const std::string shown = shown_name(name);
  const bool closed = show_modal(ctx, modal("save_prompt"), kPromptWidth, [&](tk::Ui& ui) {
    const tk::Vec2 top = ui.cursor();
    title_row(ui, "save",
              i18n::fmt(i18n::t("Save changes to \u201c{name}\u201d before closing?"), {{"name", shown}}),
              kTitleSize);
    if (shown != name) {
      // The whole name on hover, since the title shows it cut.
      const tk::Rect row = tk::Rect::from_min_max(top, {ui.available_rect().max.x, ui.cursor().y});
      widgets::hover_text(ui, ui.interact(row, ui.make_id("full-name"), tk::Sense::hover()), name);
    }
    ui.add_space(6.0f);
    wrapped_text(ui, i18n::t("Your changes will be lost if you don't save them."),
                 family_font(ctx, "proportional", kBodySize), Tokens::get(ctx).text);
    ui.add_space(14.0f);
    // Laid out from the right edge: "Save" (the primary), "Cancel", then
    // "Don't save" apart from them. The button holding the keyboard choice
    // keeps the focus and its ring.
    ui.right_to_left([&](tk::Ui& row) {
      row.style_mut().spacing.item_spacing.x = kButtonGap;
      for (const auto& [index, english] : kButtons) {
        if (index == 0) row.add_space(kApart);
        if (widgets::pill_button_marked(row, i18n::t(english), index == 2, choice == index).clicked && !pressed)
          pressed = english;
      }
    });
  });
  if (pressed == "Save") return SaveAnswer::Save;
  if (pressed == "Don't save") return SaveAnswer::DontSave;
  if (pressed == "Cancel" || closed) return SaveAnswer::Cancel;
  return std::nullopt;
}

}  // namespace quarn_desktop::dialogs::prompts
