#pragma once
// The inspection state behind the tiling-pattern guard, shared by the
// resource walk and the content scan of pattern cells.
//
// Every step answers success or the one problem that ends the whole
// inspection: what can't be read, or can't be read within the budgets, is
// never taken to be harmless.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <unordered_set>

#include "quarn_cos/document.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_redact/error.hpp"

namespace quarn_redact::pattern_guard {

using Verdict = std::expected<void, PatternProblem>;
template <typename T>
using Step = std::expected<T, PatternProblem>;

// Work allowed per guard: objects, resource entries and content operators
// together, and decoded content bytes. Ordinary typeset pages with drawn
// patterns (a page of plots with some hundred pattern forms) take some tens
// of thousands of units, so the bound sits well above them; the byte budget
// keeps the work small whatever the count.
inline constexpr std::uint64_t kObjectBudget = 1 << 20;
inline constexpr std::uint64_t kByteBudget = 8388608;       // 8 MiB
inline constexpr std::uint64_t kStreamByteLimit = 1048576;  // 1 MiB per content stream
// A step at a depth past this fails.
inline constexpr std::uint64_t kMaxDepth = 512;
// `resolved` gives up on the load that would be the 512th of one chain.
inline constexpr std::uint32_t kChainLoads = 512;

// An object is judged once per context: what is harmless on a page may not
// be inside a pattern cell, which is drawn wherever the pattern paints.
struct Key {
  quarn_cos::object::ObjRef ref;
  bool inside = false;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::size_t operator()(const Key& key) const noexcept {
    return std::hash<quarn_cos::object::ObjRef>{}(key.ref) * 2 + (key.inside ? 1 : 0);
  }
};

class Guard {
 public:
  // Both sets empty, both budgets full.
  static Guard fresh() { return Guard(); }

  // A resources value (a dictionary, a stream, a reference to one, or null).
  Verdict resources(const quarn_cos::document::Document& document, const quarn_cos::object::Object* value,
                    bool inside, std::uint64_t depth);
  Verdict walk(const quarn_cos::document::Document& document, const quarn_cos::object::Object& object,
               bool inside, std::uint64_t depth);
  Verdict dictionary(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& dict,
                     bool inside, bool is_stream, std::uint64_t depth);
  // Judges the operators of a pattern cell or of a form drawn inside one.
  Verdict content(const quarn_cos::document::Document& document, const quarn_cos::object::Stream& stream);

  std::unordered_set<Key, KeyHash> visited;
  std::unordered_set<Key, KeyHash> on_path;
  std::uint64_t objects_left = kObjectBudget;
  std::uint64_t bytes_left = kByteBudget;

 private:
  Guard() = default;
  // One unit of the object budget; OverBudget when none is left.
  Verdict spend();
  Verdict resource_entries(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& dict,
                           std::string_view kind, bool inside, std::uint64_t depth);
};

// The value with references followed (null for no value); the result views
// `value` in place when it is direct, so it lives no longer than `value`'s
// holder.
Step<quarn_cos::held::HeldObject> resolved(const quarn_cos::document::Document& document,
                                           const quarn_cos::object::Object* value);

// Only plain form XObjects are judged by their content: a reference XObject
// or a PostScript form would draw something other than its stream.
Verdict readable_form(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& dict);
// A property list that carries text of its own shows it wherever it is used.
Verdict replacement_text(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& dict);

// A copy of the stream (dictionary copied, data shared) with Filter as an
// array of names and DecodeParms as an array of the same length whose
// numbers are direct and within what the decoders accept.
Step<quarn_cos::object::Stream> normalized_stream(const quarn_cos::document::Document& document,
                                                  const quarn_cos::object::Stream& stream);

}  // namespace quarn_redact::pattern_guard
