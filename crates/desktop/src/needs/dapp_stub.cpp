// Plain stand-ins until the dialog frame is built: a label and two buttons.

#include "needs/dapp.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::dialogs {

namespace {
// Takes English texts and translates them here, so callers pass them untranslated. Neither click
// returns early, because both buttons must be laid out in the frame of the click as well; None
// means the prompt stays.
prompts::Answer two_buttons(weft_ui::tk::Ui& ui, const char* title, const char* accept, const char* refuse) {
  ui.label(i18n::t(title));
  prompts::Answer answer = prompts::Answer::None;
  if (ui.button(i18n::t(refuse)).clicked) answer = prompts::Answer::Refuse;
  // Tested last, so accepting wins if both buttons report a click in one frame.
  if (ui.button(i18n::t(accept)).clicked) answer = prompts::Answer::Accept;
  return answer;
}
}  // namespace

RecoveryAnswer dialog_recovery(weft_ui::tk::Ui& ui,
                               const std::vector<persist::recovery::RecoveryMeta>& offered, std::uint64_t) {
  ui.label(i18n::t("Recover unsaved documents?"));
  for (const auto& meta : offered) ui.label(meta.name);
  // Starts with no choice and close false, which keeps the dialog up; a click sets both fields
  // together, so a closing answer carries its choice.
  RecoveryAnswer answer;
  if (ui.button(i18n::t("Recover")).clicked) answer = {RecoveryChoice::Recover, true};
  if (ui.button(i18n::t("Discard")).clicked) answer = {RecoveryChoice::Discard, true};
  return answer;
}

namespace prompts {
Answer link_prompt(weft_ui::tk::Ui& ui, const open::LinkPrompt&) {
  return two_buttons(ui, "Open this web page?", "Open link", "Cancel");
}
Answer remote_link_prompt(weft_ui::tk::Ui& ui, const open::PendingRemoteLink&) {
  return two_buttons(ui, "Open this local PDF?", "Allow", "Cancel");
}
Answer full_screen_prompt(weft_ui::tk::Ui& ui) {
  return two_buttons(ui, "Open in Full Screen mode?", "Full Screen", "Not now");
}
}  // namespace prompts

}  // namespace quarn_desktop::dialogs
