// Judging the content of a pattern cell (or of a form drawn inside one)
// operator by operator: it is decoded within the guard's byte budget, after
// its filter parameters are made plain and checked, and every operator is
// known to be harmless, known to show text or an image, or refused as
// unknown. Which operators occur is all that matters here, so no graphics
// state is followed.

#include <algorithm>
#include <string_view>
#include <utility>

#include "guard.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_filters/decode.hpp"

namespace quarn_redact::pattern_guard {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

namespace {

// More filters than any real stream uses; the decoder refuses long chains
// anyway, this bounds the work of reading them.
constexpr std::size_t kMaxFilters = 16;

std::unexpected<PatternProblem> fail(PatternProblem problem) { return std::unexpected(problem); }

enum class OpClass { Shows, Harmless, Properties, Unknown };

// Text showing and inline images show glyphs or sample data; BDC and DP
// carry property lists. Every other operator the interpreter knows is
// harmless: paths, colours, state, text positioning without showing, marked
// content without property lists, and the painting of resources that the
// resource walk judges on its own (Do, sh, patterns selected by scn). The
// interpreter knows the whole operator set of page content, so whatever it
// does not know is refused.
OpClass classify(std::string_view name) {
  using quarn_content::OpCode;
  const OpCode code = quarn_content::op_code(name);
  if (code == OpCode::Other) return OpClass::Unknown;
  if (quarn_content::is_text_showing(code) || code == OpCode::BI) return OpClass::Shows;
  if (code == OpCode::BDC || code == OpCode::DP) return OpClass::Properties;
  return OpClass::Harmless;
}

// An inline property list may carry replacement text; one named by a
// resource name is judged with the Properties resources.
Verdict property_operands(const Document& document, const quarn_content::Op& op) {
  for (const auto& operand : op.operands) {
    auto held = resolved(document, &operand);
    if (!held) return fail(held.error());
    if (const Dict* dict = (*held)->dict_or_stream_dict())
      if (auto ok = replacement_text(document, *dict); !ok) return ok;
  }
  return {};
}

// The decoder's parameters, each a direct whole number within its range.
Step<Object> plain_parameters(const Document& document, const Object& value) {
  auto held = resolved(document, &value);
  if (!held) return fail(held.error());
  if ((*held)->is_null()) return Object();
  const Dict* source = (*held)->as_dict();
  if (!source) return fail(PatternProblem::Unreadable);
  Dict parameters = *source;
  struct Rule {
    std::string_view key;
    bool (*valid)(std::int64_t);
  };
  static constexpr Rule kRules[] = {
      {"Predictor", [](std::int64_t v) { return v == 1 || v == 2 || (v >= 10 && v <= 15); }},
      {"Colors", [](std::int64_t v) { return v > 0; }},
      {"BitsPerComponent", [](std::int64_t v) { return v == 1 || v == 2 || v == 4 || v == 8 || v == 16; }},
      {"Columns", [](std::int64_t v) { return v > 0; }},
      {"EarlyChange", [](std::int64_t v) { return v == 0 || v == 1; }},
  };
  for (const auto& rule : kRules) {
    const Object* entry = source->get(rule.key);
    if (!entry) continue;
    auto number = resolved(document, entry);
    if (!number) return fail(number.error());
    auto whole = (*number)->as_int();
    if (!whole || !rule.valid(*whole)) return fail(PatternProblem::Unreadable);
    parameters.set(std::string(rule.key), Object(*whole));
  }
  return Object(std::move(parameters));
}

}  // namespace

Step<Stream> normalized_stream(const Document& document, const Stream& stream) {
  Stream copy = stream;

  auto filter = resolved(document, stream.dict.get("Filter"));
  if (!filter) return fail(filter.error());
  Array names;
  const Object& filter_value = **filter;
  if (filter_value.is_null()) {
    // no filters
  } else if (filter_value.as_name()) {
    names.push_back(filter_value);
  } else if (const Array* list = filter_value.as_array()) {
    if (list->size() > kMaxFilters) return fail(PatternProblem::Unreadable);
    for (const auto& element : *list) {
      auto name = resolved(document, &element);
      if (!name) return fail(name.error());
      if (!(*name)->as_name()) return fail(PatternProblem::Unreadable);
      names.push_back(**name);
    }
  } else {
    return fail(PatternProblem::Unreadable);
  }

  auto parms = resolved(document, stream.dict.get("DecodeParms"));
  if (!parms) return fail(parms.error());
  const Object& parms_value = **parms;
  Array parameters;
  if (parms_value.is_null()) {
    parameters.resize(names.size());
  } else if (const Array* list = parms_value.as_array()) {
    if (list->size() != names.size()) return fail(PatternProblem::Unreadable);
    for (const auto& element : *list) {
      auto plain = plain_parameters(document, element);
      if (!plain) return fail(plain.error());
      parameters.push_back(std::move(*plain));
    }
  } else if (parms_value.is_dict() && names.size() == 1) {
    auto plain = plain_parameters(document, parms_value);
    if (!plain) return fail(plain.error());
    parameters.push_back(std::move(*plain));
  } else {
    return fail(PatternProblem::Unreadable);
  }

  copy.dict.set("Filter", Object(std::move(names)));
  copy.dict.set("DecodeParms", Object(std::move(parameters)));
  return copy;
}

Verdict Guard::content(const Document& document, const Stream& stream) {
  // Data in an external file, or parameters under a name the decoders
  // don't read, could make the cell draw something other than what is
  // judged here.
  for (std::string_view key : {"F", "FFilter", "FDecodeParms", "DP"})
    if (stream.dict.contains(key)) return fail(PatternProblem::Unreadable);
  auto copy = normalized_stream(document, stream);
  if (!copy) return fail(copy.error());
  const auto chain = copy->filters();
  const std::uint64_t limit = std::min(bytes_left, kStreamByteLimit);

  // Decoded only up to the limit: a small stream that inflates hugely stops
  // as soon as it passes it.
  std::vector<std::uint8_t> decoded;
  std::span<const std::uint8_t> bytes = copy->data.span();
  if (chain.empty()) {
    if (bytes.size() > limit) return fail(PatternProblem::OverBudget);
  } else {
    auto result = quarn_filters::decode(chain, bytes, limit);
    if (!result)
      return fail(result.error().kind() == quarn_filters::FilterError::Kind::TooLarge ? PatternProblem::OverBudget
                                                                                       : PatternProblem::Unreadable);
    decoded = std::move(*result);
    bytes = decoded;
  }
  if (bytes.size() > bytes_left) return fail(PatternProblem::OverBudget);
  bytes_left -= bytes.size();

  // Operators are read one at a time and not kept. The first operator that
  // is not harmless decides the verdict, but only once the reader has run
  // to the end: content that can't be read completely is refused as such
  // whatever it showed before, since what the reader dropped is unknown.
  // Skipped bytes count too: an inline image whose dictionary can't be read
  // is dropped by the reader and shows only there.
  quarn_content::Ops reader(bytes);
  Verdict verdict;
  while (auto op = reader.next()) {
    if (!verdict) continue;
    if (objects_left == 0) {
      verdict = fail(PatternProblem::OverBudget);
      continue;
    }
    --objects_left;
    switch (classify(op->name)) {
      case OpClass::Shows:
        verdict = fail(PatternProblem::UnsafeContent);
        break;
      case OpClass::Harmless:
        break;
      case OpClass::Properties:
        verdict = property_operands(document, *op);
        break;
      case OpClass::Unknown:
        verdict = fail(PatternProblem::Unreadable);
        break;
    }
  }
  if (reader.skipped() != 0 || reader.searched_images() != 0) return fail(PatternProblem::Unreadable);
  return verdict;
}

}  // namespace quarn_redact::pattern_guard
