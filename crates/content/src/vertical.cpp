/*
 * Decides whether a Type0 font writes vertically by following its Encoding through CMap streams
 * until a name or a writing mode settles it. In a CMap the dictionary's WMode is looked at first,
 * then the content, read with the content stream parser, then the CMap it builds on. Cycles, long
 * chains and bad values end in an error.
 */
#include <set>

#include "quarn_content/interpret.hpp"

namespace quarn_content {

using quarn_cos::object::Object;

std::expected<bool, std::string> vertical_writing(const quarn_cos::document::Document& document,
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
      if (!followed.insert(*ref).second) return std::unexpected("the text encoding is cyclic");
      // Keeps the resolved object alive while value and stream point into it.
      held = document.resolve(current);
      value = held.get();
    }
    // A name ends the chain: Identity-V is vertical, Identity-H is not.
    if (auto name = value->as_name()) return name->size() >= 2 && name->ends_with("-V");
    const auto* stream = value->as_stream();
    if (!stream) return std::unexpected("the text encoding is invalid");
    if (const Object* wmode = stream->dict.get("WMode")) {
      auto mode = wmode->as_int();
      if (mode == 1) return true;
      // A zero here doesn't settle the matter; the content may still define the mode.
      if (mode != 0) return std::unexpected("the text writing mode is invalid");
    }
    // An encoding CMap is small; a larger one is not read.
    auto budget = quarn_cos::budget::DecodeBudget::new_(8388608, 1);
    auto data = budget.decode(*stream);
    if (!data) return std::unexpected("the text encoding cannot be decoded within its size limit");
    auto parsed = parse(*data);
    const Op* usecmap = nullptr;
    // Read backwards, so the last definition of WMode wins, and likewise the last usecmap.
    for (auto it = parsed.ops.rbegin(); it != parsed.ops.rend(); ++it) {
      if (it->name == "def" && !it->operands.empty() &&
          it->operands[0].as_name() == std::optional<std::string_view>("WMode")) {
        if (it->operands.size() < 2) return std::unexpected("the text writing mode is invalid");
        auto v = it->operands[1].as_f64();
        if (v == 0.0) return false;
        if (v == 1.0) return true;
        return std::unexpected("the text writing mode is invalid");
      }
      if (!usecmap && it->name == "usecmap") usecmap = &*it;
    }
    if (const Object* next = stream->dict.get("UseCMap")) {
      // The copy comes before the assignment because next may point into current itself.
      Object copy = *next;
      current = std::move(copy);
    } else if (usecmap && !usecmap->operands.empty()) {
      Object copy = usecmap->operands[0];
      current = std::move(copy);
    } else {
      return false;
    }
    // An eighth CMap is still read, but may not lead to a ninth.
    if (examined >= 8) return std::unexpected("the text encoding is nested too deeply");
  }
}

}  // namespace quarn_content
