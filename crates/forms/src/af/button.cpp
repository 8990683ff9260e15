// Recognising the push-button scripts that mean one simple thing.

#include <initializer_list>

#include "af/common.hpp"
#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/af/script.hpp"
#include "text.hpp"

namespace quarn_forms::af {

namespace {

namespace text = quarn_forms::detail;

// The arguments of a call of one of `names` when the script is that call
// and nothing else (trailing white space and semicolons aside). A script
// such as `if (app.alert(m, 2) == 4) this.resetForm();` holds a call but is
// not one, and must stay a script.
std::optional<script::ArgList> sole_call(std::string_view script_text,
                                         std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    auto found = detail::find_call(script_text, name);
    if (!found || found->start != 0) continue;
    for (std::size_t i = found->end; i < script_text.size();) {
      auto [c, len] = text::char_at(script_text, i);
      if (c != U';' && !text::is_white(c)) return std::nullopt;
      i += len;
    }
    return std::move(found->args);
  }
  return std::nullopt;
}

}  // namespace

ButtonAction button_script(std::string_view script_text) {
  const auto trimmed = text::trim(script_text);
  using B = ButtonAction;

  if (sole_call(trimmed, {"this.print", "print"})) return B{B::Named{"Print"}};

  if (auto args = sole_call(trimmed, {"this.resetForm", "resetForm"})) {
    B::ResetForm reset;
    if (!args->empty()) {
      const auto& first = (*args)[0];
      if (auto list = std::get_if<script::ArgList>(&first.value)) {
        for (const auto& element : *list) {
          if (auto name = element.string()) reset.fields.push_back(std::move(*name));
        }
      } else if (auto name = std::get_if<std::string>(&first.value)) {
        reset.fields.push_back(*name);
      }
    }
    return B{std::move(reset)};
  }

  if (auto args = sole_call(trimmed, {"app.alert"}); args && !args->empty()) {
    if (auto message = (*args)[0].string()) return B{B::Alert{std::move(*message)}};
  }
  if (auto args = sole_call(trimmed, {"app.launchURL"}); args && !args->empty()) {
    if (auto uri = (*args)[0].string()) return B{B::Uri{std::move(*uri)}};
  }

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
