#include "quarn_edit/text/fallback.hpp"

#include <set>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_edit::text::fallback {

namespace private_keys = quarn_cos::private_keys;

bool is_type3_fallback(const quarn_cos::object::Dict& font) {
  if (font.name("Subtype") != std::optional<std::string_view>("Type3")) return false;
  auto name = font.name("Name");
  return name && (*name == private_keys::kFallbackLatin || *name == private_keys::kFallbackHebrew || *name == private_keys::kFallbackJapanese);
}

namespace {
std::string_view untagged(std::string_view name) {
  if (name.size() > 6 && name[6] == '+') {
    for (std::size_t i = 0; i < 6; ++i)
      if (name[i] < 'A' || name[i] > 'Z') return name;
    return name.substr(7);
  }
  return name;
}
}  // namespace

bool same_base_font(std::string_view a, std::string_view b) {
  auto x = untagged(a), y = untagged(b);
  return !x.empty() && x == y;
}

}  // namespace quarn_edit::text::fallback

namespace quarn_edit::text::rewrite {

using quarn_cos::object::Object;

std::expected<bool, EditError> vertical_encoding(const quarn_cos::document::Document& document,
                                                 const quarn_cos::object::Dict& font) {
  if (font.name("Subtype") != std::optional<std::string_view>("Type0")) return false;
  const Object* first = font.get("Encoding");
  if (!first) return false;
  Object current = *first;
  std::set<quarn_cos::object::ObjRef> followed;
  for (int examined = 1;; ++examined) {
    quarn_cos::object::ObjectPtr held;
    const Object* value = &current;
    if (auto ref = current.as_ref()) {
      if (!followed.insert(*ref).second) return std::unexpected(EditError("the text encoding is cyclic"));
      held = document.resolve(current);
      value = held.get();
    }
    if (auto name = value->as_name()) return name->size() >= 2 && name->ends_with("-V");
    const auto* stream = value->as_stream();
    if (!stream) return std::unexpected(EditError("the text encoding is invalid"));
    if (const Object* wmode = stream->dict.get("WMode")) {
      auto mode = wmode->as_int();
      if (mode == 1) return true;
      if (mode != 0) return std::unexpected(EditError("the text writing mode is invalid"));
    }
    auto budget = quarn_cos::budget::DecodeBudget::new_(8388608, 1);
    auto data = budget.decode(*stream);
    if (!data) return std::unexpected(EditError("the text encoding cannot be decoded within its size limit"));
    auto parsed = quarn_content::parse(*data);
    const quarn_content::Op* usecmap = nullptr;
    for (auto it = parsed.ops.rbegin(); it != parsed.ops.rend(); ++it) {
      if (it->name == "def" && !it->operands.empty() && it->operands[0].as_name() == std::optional<std::string_view>("WMode")) {
        if (it->operands.size() < 2) return std::unexpected(EditError("the text writing mode is invalid"));
        auto v = it->operands[1].as_f64();
        if (v == 0.0) return false;
        if (v == 1.0) return true;
        return std::unexpected(EditError("the text writing mode is invalid"));
      }
      if (!usecmap && it->name == "usecmap") usecmap = &*it;
    }
    if (const Object* next = stream->dict.get("UseCMap")) {
      Object copy = *next;
      current = std::move(copy);
    } else if (usecmap && !usecmap->operands.empty()) {
      Object copy = usecmap->operands[0];
      current = std::move(copy);
    } else {
      return false;
    }
    if (examined >= 8) return std::unexpected(EditError("the text encoding is nested too deeply"));
  }
}

}  // namespace quarn_edit::text::rewrite
