// The form tools for button and image-field pictures (form_set_image).
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;

// The picture is read as every input file is: confined to the allowed
// folders, a regular file, within the input limit. The engine judges the
// rest: the picture's format, whether the form has the field and whether
// it is a button or image field, each with its own sentence.
Output form_set_image(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  Args in(args);
  auto path_arg = in.str("path");
  if (!path_arg) return std::unexpected(path_arg.error());
  auto path = a.resolve_for(*path_arg, false, false);
  if (!path) return std::unexpected(path.error());
  auto bytes = a.read_input(*path);
  if (!bytes) return std::unexpected(bytes.error());
  auto name = in.str("field");
  if (!name) return std::unexpected(name.error());
  auto picture = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
  auto out = a.apply(args, quarn_engine::edit::SetButtonImage{std::string(*name), std::move(picture)});
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

}  // namespace

void add_form_image(Table& t) { t.insert({"form_set_image", form_set_image}); }

}  // namespace quarn_automation::families
