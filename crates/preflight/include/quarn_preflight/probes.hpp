#pragma once
// The questions PDF/A checking, conversion and the declared-standards report
// all ask of a document: its catalog and XMP text, every object it holds,
// whether device colour is used, what the PDF/A output intent's profile is,
// and whether an action chain holds an action type PDF/A forbids. They only
// read, and never fail: what cannot be resolved or decoded counts as absent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quarn_cos/document.hpp"

namespace quarn_preflight {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

// Decoding limits: an XMP packet is kilobytes, a profile rarely more than a
// few hundred, content may be large.
inline constexpr std::uint64_t kXmpLimit = std::uint64_t{8} << 20;
inline constexpr std::uint64_t kProfileLimit = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kContentLimit = std::uint64_t{1} << 30;
// Action dictionaries examined in one chain, and elements taken from an
// array reached through a referenced /Next.
inline constexpr std::size_t kChainLimit = 1024;
inline constexpr int kType3Depth = 8;
inline constexpr std::string_view kTooDeeplyChained = "too deeply chained";

// A copy of the catalog dictionary; empty when /Root leads to none.
Dict catalog(const Document& document);
// The XMP packet as text (invalid UTF-8 replaced); none without a readable
// metadata stream.
std::optional<std::string> metadata(const Document& document);

struct Listed {
  ObjRef ref;
  ObjectPtr object;
};
// Every object the document lists, in its order of object numbers.
std::vector<Listed> objects(const Document& document);

struct DeviceColour {
  bool gray = false;
  bool rgb = false;
  bool cmyk = false;
  // Some colour space dictionary has /DefaultRGB or /DefaultCMYK: device
  // colour of that family is then device independent.
  bool default_rgb = false;
  bool default_cmyk = false;

  // Sets the flag `name` stands for; the short names G, RGB and CMYK count
  // only where abbreviations are allowed (inline images).
  void mark(std::string_view name, bool abbreviations);
  bool all_devices() const { return gray && rgb && cmyk; }
  bool operator==(const DeviceColour&) const = default;
};
DeviceColour uses_device_colour(const Document& document, const std::vector<Listed>& objects);

// Adds the glyph procedures of the Type 3 fonts found in `dict` (or nested
// in it down to kType3Depth) to `procs`.
void type3_procs(const Document& document, const Dict& dict, int depth, std::unordered_set<ObjRef>& procs);
void type3_procs_within(const Document& document, const Object& object, int depth,
                        std::unordered_set<ObjRef>& procs);

// The profile of the first GTS_PDFA1 output intent that has one.
struct IntentProfile {
  bool present = false;
  // The profile's colour components, when they can be told.
  std::optional<int> components;
  bool operator==(const IntentProfile&) const = default;
};
IntentProfile pdfa_intent_profile(const Document& document);

// The action types ISO 19005 forbids.
bool forbidden_type(std::string_view type);
// One walk of an action chain from `start`; `counter`, `visited` and
// `pending` are shared by the caller across the walks of one chain.
std::optional<std::string> walk_chain(const Document& document, const Dict& start, std::size_t& counter,
                                      std::unordered_set<ObjRef>& visited, std::vector<Dict>& pending);
// The first forbidden action type in the chain of `action`, or
// kTooDeeplyChained for a chain past kChainLimit dictionaries.
std::optional<std::string> chain_forbidden(const Document& document, const Dict& action);
// Whether an /OpenAction or /A value must go: it resolves to nothing, or to
// an action whose chain holds a forbidden type.
bool forbidden(const Document& document, const Object& value);

}  // namespace quarn_preflight
