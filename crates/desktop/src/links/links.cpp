/*
 * Handles what links, buttons and scripts in a document ask to open: web and mail addresses, and
 * links to other PDFs. An address is vetted first and then parked in app.link_prompt, so the call
 * that receives it launches nothing; open_url, a separate step, checks the scheme again and hands
 * the address to the host's default program. A link to another PDF waits in app.remote_link until
 * resolve_pending_remote_link brings the answer, and acceptance turns it into a scheduled open.
 * The two pending slots are shared state: while either is filled, a further address request is
 * dropped.
 */
#include "quarn_desktop/links/links.hpp"

#include <algorithm>
#include <optional>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/links.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop::links {

namespace {
constexpr const char* kTarget = "quarn::links";

// The scheme an address begins with, in small letters, or none when it
// begins with no letters and colon.
std::optional<std::string> scheme_of(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (char c : address.substr(0, colon)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // Digits, '+', '-' and '.' count only after a first letter: "h2:x" gives "h2", while "2h:x"
    // and "a/b:c" give none.
    if (!letter && !(other && !scheme.empty())) return std::nullopt;
    // Lowering here lets open_url compare with small-letter names only, so "HTTPS" passes as
    // "https".
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return scheme;
}
}  // namespace

std::string who_text(std::uint8_t who) {
  switch (who) {
    case kButton:
      return i18n::t("A button");
    case kScript:
      return i18n::t("A script");
    default:
      return i18n::t("A link");
  }
}

void request_document_url(open::AppState& app, std::string_view address, std::uint8_t who) {
  auto vetted = quarn_engine::links::document_url(address);
  if (!vetted) {
    using Kind = quarn_engine::links::BlockedLinkKind;
    // The hint about the schemes that do open would mislead for a mail
    // address that was refused for what it carries.
    bool mail_content = vetted.error().kind() == Kind::AttachesFile || vetted.error().kind() == Kind::EncodedText;
    const char* english =
        mail_content ? "{who} in this document tried to open an address QUARN won't open: {e}."
                     : "{who} in this document tried to open an address QUARN won't open: {e}. Only web (http, "
                       "https) and email (mailto) links open from documents.";
    app.notices.notify_fmt(english, {{"who", who_text(who)}, {"e", vetted.error().message()}});
    return;
  }
  // One question at a time: the address already waiting is kept and the newcomer is dropped
  // without a notice, so a script that asks repeatedly cannot swap it.
  if (app.link_prompt || app.remote_link) return;
  app.link_prompt = open::LinkPrompt{std::move(*vetted), who};
}

void open_url(open::AppState& app, std::string_view address) {
  if (!app.gui) return;
  // Only vetted addresses get here, and those begin with their scheme; an
  // address the opener could take for an option is refused all the same.
  if (address.empty() || address.front() == '-') {
    quarn_platform::log::warn(kTarget, "refused to hand an address that begins with '-' to the opener");
    return;
  }
  // The opener would hand any other scheme to whatever program claims it.
  const std::optional<std::string> scheme = scheme_of(address);
  if (!scheme || (*scheme != "http" && *scheme != "https" && *scheme != "mailto")) {
    // Without a scheme there is no name to show, so the start of the address stands in, cut to 40
    // bytes to keep the log line and notice short.
    const std::string shown = scheme ? *scheme : std::string(address.substr(0, std::min<std::size_t>(address.size(), 40)));
    quarn_platform::log::warn(kTarget, "refused to open an address of the scheme {}", shown);
    app.notices.notify_fmt("QUARN opens only web (http, https) and email (mailto) addresses, not {scheme}.",
                           {{"scheme", shown}});
    return;
  }
  auto launched = app.host->launch_default_program(std::string(address));
  if (!launched) {
    quarn_platform::log::warn(kTarget, "{}", launched.error());
    app.notices.notify_fmt("Couldn't open {name}: {e}", {{"name", std::string(address)}, {"e", launched.error()}});
  }
}

void resolve_pending_remote_link(open::AppState& app, bool accept) {
  if (!app.remote_link) return;
  auto link = std::move(*app.remote_link);
  // The slot is emptied whichever way the answer went, so a declined link cannot be accepted later
  // and new requests are no longer blocked by it.
  app.remote_link.reset();
  // The document that held the link may have closed while the question waited; the link is then
  // dropped even if accepted.
  if (accept && app.session.get(link.source)) open_resolved_remote_link(app, link.path, std::move(link.destination));
}

void open_resolved_remote_link(open::AppState& app, const std::filesystem::path& path,
                               RemoteDestination destination) {
  std::string name = open::file_display_name(path);
  std::error_code ec;
  // symlink_status does not follow a symbolic link, so a link, a missing file or a folder goes on
  // without a stamp; the open is still scheduled.
  auto status = std::filesystem::symlink_status(path, ec);
  std::optional<FileStamp> stamp;
  if (!ec && std::filesystem::is_regular_file(status)) stamp = FileStamp::at(path);
  app.user_engaged = true;
  namespace ow = open::open_worker;
  OpenRequest request{name,  path.string(), std::nullopt, ow::Input{ow::Input::LinkedDocument{path}},
                      stamp, std::move(destination), std::nullopt, true};
  auto job = open::schedule_open(app, std::move(request));
  if (!job) app.notices.notify_fmt("Couldn't follow linked PDF: {reason}", {{"reason", job.error()}});
}

}  // namespace quarn_desktop::links
