#pragma once
// Addresses that documents ask to open. Web and e-mail addresses are vetted
// by the engine and confirmed in the link prompt before anything leaves the
// program; links to other PDF files are confirmed in the remote-link prompt
// and then opened through the document-open worker.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/open/open.hpp"

namespace quarn_desktop::links {

// Who asked: 0 a link on the page, 1 a form button, 2 a document script.
inline constexpr std::uint8_t kLink = 0;
inline constexpr std::uint8_t kButton = 1;
inline constexpr std::uint8_t kScript = 2;

// The translated "A link", "A button" or "A script".
std::string who_text(std::uint8_t who);

void request_document_url(open::AppState& app, std::string_view address, std::uint8_t who);

// Opens the address with the system's default program. Before the first
// frame nothing happens.
void open_url(open::AppState& app, std::string_view address);

void resolve_pending_remote_link(open::AppState& app, bool accept);
void open_resolved_remote_link(open::AppState& app, const std::filesystem::path& path,
                               RemoteDestination destination);

}  // namespace quarn_desktop::links
