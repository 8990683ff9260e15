/*
 * Draws the modal questions asked before a protected file is opened, a link is followed, a local
 * PDF is opened or the screen is filled. Each call draws one window and returns an empty optional
 * while the user has not decided, so it is meant to be called again until a choice comes back.
 * Buttons are recognised by their English text while the screen shows translations, so the labels
 * in the arrays and the later comparisons must stay the same. Dismissing a window counts as
 * refusing. Nothing is opened here; the functions only report the choice.
 */
#include "quarn_desktop/dialogs/prompts.hpp"

#include <array>
#include <string>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/links/links.hpp"
#include "quarn_engine/links.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_ui/tk/masked_field.hpp"

namespace quarn_desktop::dialogs::prompts {

namespace tk = weft_ui::tk;

namespace {

constexpr float kPromptWidth = 460.0f;
constexpr float kTitleSize = 16.0f;
constexpr float kBodySize = 13.0f;

// Title, 6 points, the body, 14 points, the buttons: the layout every prompt
// shares. Answers the English text of the button pressed, or of the cautious
// button when the user closed the prompt.
std::optional<std::string_view> prompt_window(tk::Context& ctx, std::string_view id, std::string_view icon,
                                              std::string_view title, std::span<const RowButton> buttons,
                                              const std::function<void(tk::Ui&)>& body) {
  // Stays empty while the window is open and no button was pressed, which callers pass on as "not
  // decided yet". It is filled with a view of the label, not a copy, so the labels must outlive
  // the call; string literals do.
  std::optional<std::string_view> answer;
  bool closed = show_modal(ctx, modal(id), kPromptWidth, [&](tk::Ui& ui) {
    title_row(ui, icon, i18n::t(title), kTitleSize);
    ui.add_space(6.0f);
    body(ui);
    ui.add_space(14.0f);
    answer = button_row(ui, buttons);
  });
  // The primary button of these prompts is always the refusing one.
  if (!answer && closed) answer = buttons.front().english;
  return answer;
}

tk::FontId body_font(const tk::Context& ctx) {
  return family_font(ctx, "proportional", kBodySize);
}

}  // namespace

// Compares the first seven characters without regard to case, so "MAILTO:a" matches while "mail"
// is too short and does not. Only the scheme is tested: "mailto:" with nothing after it also
// counts.
bool is_mail_address(std::string_view address) {
  constexpr std::string_view scheme = "mailto:";
  return address.size() >= scheme.size() && quarn_platform::ascii::equal_fold(address.substr(0, scheme.size()), scheme);
}

// Does not go through prompt_window because it differs in three ways: it holds an input field, the
// Enter key can answer it, and its primary button is the accepting one. Closing it must therefore
// name "Cancel" explicitly instead of taking the first button. The typed text goes straight into
// the caller's prompt, so it survives from one call to the next.
std::optional<PasswordChoice> password_modal(tk::Context& ctx, PasswordPrompt& prompt) {
  constexpr float kPasswordWidth = 400.0f;
  const std::array<RowButton, 2> buttons{RowButton{"Open", true}, RowButton{"Cancel"}};
  const Tokens tokens = Tokens::get(ctx);
  std::optional<std::string_view> answer;
  // Derived from the modal's own id, not from the layout, so the field keeps its identity when the
  // text around it changes, such as when an error line appears.
  const tk::Id field_id = modal("password").id.with("field");
  const bool closed = show_modal(ctx, modal("password"), kPasswordWidth, [&](tk::Ui& ui) {
    title_row(ui, "lock", i18n::t("Password required"), 17.0f);
    ui.add_space(6.0f);
    wrapped_text(
        ui,
        i18n::fmt(i18n::t("“{name}” is protected. Enter a password to open it."), {{"name", prompt.name}}),
        body_font(ctx), tokens.text);
    ui.add_space(8.0f);
    // The field keeps the keyboard, so typing always goes there.
    const tk::MaskedFieldOutput out = tk::MaskedField(prompt.password, field_id)
                                          .hint_text(i18n::t("Password"))
                                          .desired_width(ui.available_rect().width())
                                          .margin({10.0f, 6.0f})
                                          .min_height(30.0f)
                                          .keep_focus(true)
                                          .show(ui);
    // Submitting the field counts as pressing Open. The button row is drawn later and overwrites
    // this, so a Cancel pressed in the same frame wins.
    if (out.submitted) answer = "Open";
    if (prompt.error) {
      ui.add_space(4.0f);
      wrapped_text(ui, i18n::t(*prompt.error), body_font(ctx), kWarningRed);
    }
    ui.add_space(12.0f);
    if (auto pressed = button_row(ui, buttons)) answer = pressed;
  });
  // An answer already given takes precedence; closing the window only matters when there is none.
  if (!answer && closed) answer = "Cancel";
  if (!answer) return std::nullopt;
  return *answer == "Open" ? PasswordChoice::Open : PasswordChoice::Cancel;
}

std::optional<LinkChoice> link_prompt(tk::Context& ctx, const open::LinkPrompt& prompt) {
  // One flag picks the title, the sentence and the accepting button, so the three cannot disagree
  // about where the address leads.
  const bool mail = is_mail_address(prompt.address);
  const std::string_view action = mail ? "Open email app" : "Open link";
  const std::array<RowButton, 2> buttons{RowButton{"Cancel", true}, RowButton{action}};
  const Tokens tokens = Tokens::get(ctx);
  auto answer = prompt_window(
      ctx, "link_prompt", "external-link", mail ? "Write this email?" : "Open this web page?", buttons,
      [&](tk::Ui& ui) {
        std::string line =
            i18n::fmt(mail ? i18n::t("{who} in this document wants to open your email app with this address:")
                           : i18n::t("{who} in this document wants to open this address in your browser:"),
                      {{"who", links::who_text(prompt.who)}});
        wrapped_text(ui, line, body_font(ctx), tokens.text);
        ui.add_space(6.0f);
        // The host gets its own bold line so that it stands out from the full address below.
        // Addresses without a displayable host skip this block, warnings included. The
        // mixed-alphabet warning is tested first because it is the stronger one; a host flagged
        // both ways shows only that.
        if (auto host = quarn_engine::links::display_host(prompt.address)) {
          wrapped_text(ui, host->host, family_font(ctx, "semibold", 14.0f), tokens.text);
          if (host->mixed)
            wrapped_text(ui,
                         i18n::t("This web address mixes letters from different alphabets, a common way to "
                                 "imitate another site's name."),
                         body_font(ctx), kWarningRed);
          else if (host->international)
            wrapped_text(ui,
                         i18n::t("This web address uses letters from another alphabet, which can look like "
                                 "familiar ones."),
                         body_font(ctx), tokens.secondary_text);
        }
        // A long address scrolls within 120 points, so it cannot push the advice and the buttons
        // out of the window. The lossy conversion gives drawable text even when the bytes are not
        // valid UTF-8.
        tk::vertical_scroll(ui, ui.make_id("address"), 120.0f, std::nullopt, [&](tk::Ui& inner) {
          wrapped_text(inner, quarn_platform::utf8::lossy(prompt.address), body_font(ctx),
                       tokens.secondary_text, true);
        });
        ui.add_space(8.0f);
        wrapped_text(
            ui,
            i18n::t("Only continue if you trust this document. An address can carry information from "
                    "the document, such as what you typed into its form."),
            body_font(ctx), tokens.text);
      });
  if (!answer) return std::nullopt;
  // Compared with "Cancel" because the other label varies between "Open email app" and "Open
  // link". Renaming the cancel button without changing this line would turn a refusal into Open.
  return *answer == "Cancel" ? LinkChoice::Cancel : LinkChoice::Open;
}

std::optional<RemoteLinkChoice> remote_link_prompt(tk::Context& ctx, const open::PendingRemoteLink& link) {
  const std::array<RowButton, 2> buttons{RowButton{"Cancel", true}, RowButton{"Allow"}};
  const Tokens tokens = Tokens::get(ctx);
  auto answer =
      prompt_window(ctx, "remote_link_prompt", "", "Open this local PDF?", buttons, [&](tk::Ui& ui) {
        wrapped_text(ui, i18n::t("This document is trying to open a local file:"), body_font(ctx),
                     tokens.text);
        tk::vertical_scroll(ui, ui.make_id("path"), 160.0f, std::nullopt, [&](tk::Ui& inner) {
          wrapped_text(inner, quarn_platform::utf8::lossy(link.path.native()),
                       family_font(ctx, "monospace", 13.0f), tokens.text, true);
        });
        ui.add_space(8.0f);
        wrapped_text(ui, i18n::t("Only allow this if you trust the source document."), body_font(ctx),
                     tokens.text);
      });
  if (!answer) return std::nullopt;
  // Only an exact "Allow" lets the file open; whatever else comes back is a refusal, including the
  // "Cancel" that prompt_window supplies when the window is closed.
  return *answer == "Allow" ? RemoteLinkChoice::Allow : RemoteLinkChoice::Cancel;
}

std::optional<FullScreenChoice> full_screen_prompt(tk::Context& ctx) {
  // The refusing button stands first because prompt_window answers with the first one when the
  // window is closed.
  const std::array<RowButton, 2> buttons{RowButton{"Not now", true}, RowButton{"Full Screen"}};
  const Tokens tokens = Tokens::get(ctx);
  auto answer = prompt_window(
      ctx, "full_screen_prompt", "maximize", "Open in Full Screen mode?", buttons, [&](tk::Ui& ui) {
        wrapped_text(ui,
                     i18n::t("This document asks to open in Full Screen mode: the page fills the screen and "
                             "nothing else shows. Press Esc at any time to leave it."),
                     body_font(ctx), tokens.text);
      });
  if (!answer) return std::nullopt;
  return *answer == "Full Screen" ? FullScreenChoice::FullScreen : FullScreenChoice::NotNow;
}

}  // namespace quarn_desktop::dialogs::prompts
