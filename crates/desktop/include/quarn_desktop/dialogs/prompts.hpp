#pragma once
// Small questions asked outside the dialog slot before the program acts for
// a document: opening a web or e-mail address, opening a local PDF a link
// points to, entering full screen. Each is a modal of its own; each answers
// this frame's choice (none while the user has not decided) and changes
// nothing itself. Where the prompt protects the user, the refusing answer is
// the primary button, and Escape or a click outside means that answer too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/open/open.hpp"
#include "weft_ui/tk.hpp"

namespace quarn_desktop::dialogs::prompts {

enum class LinkChoice : std::uint8_t { Open, Cancel };
enum class PasswordChoice : std::uint8_t { Open, Cancel };

// A protected file's password being asked for: the file's display name, the
// password typed so far (edited in place, cleared once submitted) and the
// error of the previous attempt.
struct PasswordPrompt {
  std::string name;
  std::string password;
  std::optional<std::string> error;
};

// "Password required": the masked field keeps the keyboard focus; Enter in
// it answers Open, and so does the primary button. Escape, a click outside
// and Cancel answer Cancel.
std::optional<PasswordChoice> password_modal(weft_ui::tk::Context& ctx, PasswordPrompt& prompt);
enum class RemoteLinkChoice : std::uint8_t { Allow, Cancel };
enum class FullScreenChoice : std::uint8_t { FullScreen, NotNow };

// Whether an address is an e-mail address: it begins with "mailto:" in any
// letter case.
bool is_mail_address(std::string_view address);

// "Open this web page?" or "Write this email?", with who asks, the host when
// the address has one (warned about when its letters mix alphabets or come
// from another alphabet), the whole address and a word of caution.
std::optional<LinkChoice> link_prompt(weft_ui::tk::Context& ctx, const open::LinkPrompt& prompt);

// "Open this local PDF?" with the file's path.
std::optional<RemoteLinkChoice> remote_link_prompt(weft_ui::tk::Context& ctx,
                                                   const open::PendingRemoteLink& link);

// "Open in Full Screen mode?"
std::optional<FullScreenChoice> full_screen_prompt(weft_ui::tk::Context& ctx);

}  // namespace quarn_desktop::dialogs::prompts
