// Recognising the push-button scripts that mean one simple thing.

#include "af/common.hpp"
#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/af/script.hpp"
#include "text.hpp"

namespace quarn_forms::af {

namespace {

namespace text = quarn_forms::detail;

}  // namespace

// Tries the known meanings in a fixed order and returns the first that fits, so a script that both
// prints and resets counts as a print. There is no failure result: whatever is not recognised
// comes back as a Script holding the trimmed text.
ButtonAction button_script(std::string_view script_text) {
  const auto trimmed = text::trim(script_text);
  using B = ButtonAction;

  if (trimmed.starts_with("this.print(") || trimmed.starts_with("print(") ||
      trimmed.find(";this.print(") != std::string_view::npos ||
      trimmed.find("; this.print(") != std::string_view::npos)
    return B{B::Named{"Print"}};

  auto reset_args = script::call(trimmed, "this.resetForm");
  if (!reset_args) reset_args = script::call(trimmed, "resetForm");
  if (reset_args) {
    // A script that names no field resets them all, whatever it passed.
    std::vector<std::string> names;
    const auto& args = *reset_args;
    if (!args.empty()) {
      const auto& first = args[0];
      // The first argument may be a list of names or one name; list elements that are not strings
      // are skipped.
      if (auto list = std::get_if<script::ArgList>(&first.value)) {
        for (const auto& element : *list) {
          if (auto name = element.string()) names.push_back(std::move(*name));
        }
      } else if (auto name = std::get_if<std::string>(&first.value)) {
        names.push_back(*name);
      }
    }
    B::ResetForm reset;
    // The fields stay unset when there are no names, which is how a reset of the whole form is
    // expressed; an empty list would mean something else to button_of's callers.
    if (!names.empty()) reset.fields = std::move(names);
    return B{std::move(reset)};
  }

  if (auto args = script::call(trimmed, "app.alert"); args && !args->empty()) {
    // An argument that is not a string does not end the search; the later checks still run.
    if (auto message = (*args)[0].string()) return B{B::Alert{std::move(*message)}};
  }
  if (auto args = script::call(trimmed, "app.launchURL"); args && !args->empty()) {
    if (auto uri = (*args)[0].string()) return B{B::Uri{std::move(*uri)}};
  }

  // All white space is dropped for comparison alone, so "this.pageNum = 0 ;" compares as
  // "this.pageNum=0" once the trailing semicolon is gone. The Script result keeps its spacing.
  std::string compact;
  for (std::size_t i = 0; i < trimmed.size();) {
    auto [c, len] = text::char_at(trimmed, i);
    if (!text::is_white(c)) compact.append(trimmed.substr(i, len));
    i += len;
  }
  while (!compact.empty() && compact.back() == ';') compact.pop_back();
  if (compact == "event.target.buttonImportIcon()") return B{B::ImportIcon{}};
  if (compact == "this.pageNum++" || compact == "pageNum++") return B{B::Named{"NextPage"}};
  if (compact == "this.pageNum--" || compact == "pageNum--") return B{B::Named{"PrevPage"}};
  if (compact == "this.pageNum=0") return B{B::Named{"FirstPage"}};
  return B{B::Script{std::string(trimmed)}};
}

}  // namespace quarn_forms::af
