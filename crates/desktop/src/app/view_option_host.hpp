#pragma once
// The view options whose effect reaches past the one view they name: the
// application's preferences, the other views of the document, the session.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/app/app.hpp"

namespace quarn_desktop::app {

// Applies one of page-gaps, organize, grid-zoom, comment or layer to `view`
// (a view of the application); none for any other name.
std::optional<std::expected<void, std::string>> apply_app_view_option(QuarnApp& app, canvas::DocView& view,
                                                                      std::string_view name, std::string_view value);

}  // namespace quarn_desktop::app
