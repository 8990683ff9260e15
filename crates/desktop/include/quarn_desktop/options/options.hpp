#pragma once
// View-setting options: one named option with a text value applied to the
// running application, from the command line at start-up or from a remote
// request. Names are matched exactly; every refusal is one sentence and
// leaves the application as it was, except where an option gives an
// unrecognised value a default.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/options/state.hpp"

namespace quarn_desktop::options {

// What options ask of the parts of the program that own the effect. A
// service left empty makes its option answer "{name} is not available in
// this build", except where its comment names a fallback.
struct Services {
  // The engine session's date settings; the error is its refusal text.
  std::function<std::expected<void, std::string>(std::string_view format)> set_date_format;
  // None clears the session's date language.
  std::function<std::expected<void, std::string>(std::optional<std::string_view> language)> set_date_language;
  // Whether the command table has the id.
  std::function<bool(std::string_view id)> is_command;
  // The hotbar made consistent. Fallback: repeated tools dropped.
  std::function<void(prefs::Hotbar&)> normalize_hotbar;
  // A page-selection text read against the page count: pages from 0, or
  // the reader's message. Fallback: the page-range field's reader.
  std::function<std::expected<std::vector<std::size_t>, std::string>(std::string_view text, std::size_t pages)>
      parse_page_selection;
  // Shows or hides the first optional-content layer named exactly `name`
  // in the view's document: whether that changed anything, or none when
  // the document or the layer is not found.
  std::function<std::optional<bool>(const ViewState& view, std::string_view name, bool visible)> set_layer_visible;
  // Runs a command of the command table; it may open a dialog.
  std::function<void(AppState& app, std::string_view command)> execute;
  // Opens the all-tools screen in its full form. Fallback: the mode becomes
  // AllTools, the screen opens and remembers the active tab to return to.
  std::function<void(AppState& app)> expand_all_tools;
};

// Applies one option. The name has no leading dashes.
std::expected<void, std::string> set_option(AppState& app, const Services& services, std::string_view name,
                                            std::string_view value);

// Every option name, in the order of the tables.
std::span<const std::string_view> option_names();
bool is_option(std::string_view name);
// Whether the option acts on the document on screen.
bool needs_view(std::string_view name);

}  // namespace quarn_desktop::options
