#include "quarn_forms/values.hpp"

#include "quarn_cos/object.hpp"
#include "quarn_forms/read.hpp"

namespace quarn_forms::values {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;

std::vector<Field> password_fields(const Document& document) {
  std::vector<Field> out;
  auto fields = read::enumerate(document);
  if (!fields) return out;
  for (auto& f : fields->fields) {
    if (f.password()) out.push_back(std::move(f));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> password_values(const Document& document) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& f : password_fields(document)) {
    if (!f.values.empty()) out.emplace_back(f.name, f.values.front());
  }
  return out;
}

namespace {

// Sets (or removes, when `value` is none) /V on the field's own object.
std::expected<void, FormError> set_value(Document& document, const Field& field,
                                         const std::optional<std::string>& value) {
  auto result =
      document.update_dict(field.object.num, field.object.generation, [&](quarn_cos::object::Dict& d) {
        if (value)
          d.set("V", Object(PdfString::text(*value)));
        else
          d.remove("V");
      });
  if (!result) {
    return std::unexpected(FormError("the value of field " + field.name +
                                     " could not be changed: " + result.error().message()));
  }
  return {};
}

}  // namespace

std::expected<void, FormError> clear_password_values(Document& document) {
  for (const auto& f : password_fields(document)) {
    if (f.values.empty()) continue;
    if (auto r = set_value(document, f, std::nullopt); !r) return r;
  }
  return {};
}

std::expected<void, FormError> restore_password_values(
    Document& document, const std::vector<std::pair<std::string, std::string>>& values) {
  if (values.empty()) return {};
  auto fields = password_fields(document);
  for (const auto& [name, value] : values) {
    for (const auto& f : fields) {
      if (f.name != name) continue;
      if (auto r = set_value(document, f, value); !r) return r;
      break;
    }
  }
  return {};
}

}  // namespace quarn_forms::values
