/*
 * Answers single questions about a document for the checks built on top: its catalog and XMP
 * packet, which device colours it draws with, how many components its PDF/A output profile has,
 * and whether an action chain holds a forbidden type. Colour is found in two passes over the list
 * from objects(), the first collecting the streams known to be content, the second reading them.
 * Walks through nested or linked objects are bounded by limits or by sets of references already
 * seen, so circular files end.
 */
#include "quarn_preflight/probes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

#include "quarn_content/ops.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_preflight {
namespace {

std::string bytes_text(std::string_view bytes) { return quarn_platform::utf8::lossy(bytes); }

namespace held = quarn_cos::held;

// The dictionary of an object the caller holds, a stream's own included.
const Dict* dict_of(const ObjectPtr& object) { return object ? object->dict_or_stream_dict() : nullptr; }

// Colour space dictionaries with defaults set the default flags.
void note_defaults(const held::HeldDict& d, DeviceColour& colour) {
  if (!d) return;
  if (d->contains("DefaultRGB")) colour.default_rgb = true;
  if (d->contains("DefaultCMYK")) colour.default_cmyk = true;
}

// Scans operators and only ever raises flags in colour, so results from many streams add up in one
// DeviceColour. The scan stops as soon as all_devices() holds, as nothing more could be learnt.
void read_content(std::span<const std::uint8_t> data, DeviceColour& colour) {
  quarn_content::Ops ops(data);
  while (!colour.all_devices()) {
    auto op = ops.next();
    if (!op) break;
    const std::string& n = op->name;
    if (n == "G" || n == "g") {
      colour.gray = true;
    } else if (n == "K" || n == "k") {
      colour.cmyk = true;
    } else if (n == "RG" || n == "rg") {
      colour.rgb = true;
    } else if (n == "CS" || n == "cs") {
      if (!op->operands.empty()) {
        // Abbreviations are off because a name such as "G" given to cs is the name of a colour
        // space resource, not DeviceGray.
        if (auto name = op->operands.front().as_name()) colour.mark(*name, false);
      }
    } else if (n == "BI" && op->inline_image) {
      const Dict& image = op->inline_image->first;
      // The short key wins when an inline image has both.
      const Object* space = image.get("CS");
      if (!space) space = image.get("ColorSpace");
      if (!space) continue;
      if (auto name = space->as_name()) {
        colour.mark(*name, true);
      } else if (const auto* list = space->as_array(); list && list->size() >= 2) {
        auto first = (*list)[0].as_name();
        auto base = (*list)[1].as_name();
        // An indexed space counts as its base: [/I /RGB 255 ...] marks rgb. Arrays of other
        // families mark nothing.
        if (first && (*first == "Indexed" || *first == "I") && base) colour.mark(*base, true);
      }
    }
  }
}

}  // namespace

// Returns a copy, so callers may keep pointers into it without holding the object. A missing or
// direct Root gives an empty dictionary, in which later lookups find nothing.
Dict catalog(const Document& document) {
  const Object* root = document.trailer.get("Root");
  if (!root || !root->is_ref()) return {};
  auto object = document.get(*root->as_ref());
  if (const Dict* d = dict_of(object)) return *d;
  return {};
}

// A packet that decoded_within doesn't deliver is treated like an absent one, which verify()
// reports as no XMP metadata.
std::optional<std::string> metadata(const Document& document) {
  const Dict cat = catalog(document);
  auto stream = held::stream_entry(document, cat, "Metadata");
  if (!stream) return std::nullopt;
  auto data = stream->decoded_within(kXmpLimit);
  if (!data) return std::nullopt;
  return bytes_text(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

std::vector<Listed> objects(const Document& document) {
  std::vector<Listed> out;
  const auto numbers = document.object_numbers();
  out.reserve(numbers.size());
  for (std::uint32_t num : numbers) {
    const ObjRef ref{num, document.generation(num)};
    out.push_back({ref, document.get(ref)});
  }
  return out;
}

void DeviceColour::mark(std::string_view name, bool abbreviations) {
  if (name == "DeviceGray" || (abbreviations && name == "G")) {
    gray = true;
  } else if (name == "DeviceRGB" || (abbreviations && name == "RGB")) {
    rgb = true;
  } else if (name == "DeviceCMYK" || (abbreviations && name == "CMYK")) {
    cmyk = true;
  }
}

// The content set must be complete before the second loop, which meets the streams in object order
// and has to know then whether each one draws. Glyph procedures are added to the set because
// nothing in their own dictionaries need show that they are content.
DeviceColour uses_device_colour(const Document& document, const std::vector<Listed>& objects) {
  DeviceColour colour;
  std::unordered_set<ObjRef> content;
  for (const ObjRef& page : quarn_model::page_refs(document).pages) {
    auto d = held::dict_of(document.get(page));
    const Object* contents = d ? d->get("Contents") : nullptr;
    if (!contents) continue;
    auto add_refs = [&](const quarn_cos::object::Array& list) {
      for (const auto& item : list)
        if (item.is_ref()) content.insert(*item.as_ref());
    };
    if (const auto* list = contents->as_array()) {
      add_refs(*list);
    } else if (contents->is_ref()) {
      // Contents by reference may lead to an array of streams or to one stream; when it isn't an
      // array, the reference itself is the content.
      if (auto list = held::array_in_place(document, *contents)) {
        add_refs(*list);
      } else {
        content.insert(*contents->as_ref());
      }
    }
  }
  for (const auto& listed : objects) {
    if (const Dict* d = dict_of(listed.object)) type3_procs(document, *d, 0, content);
  }

  for (const auto& listed : objects) {
    const Dict* d = dict_of(listed.object);
    if (!d) continue;
    auto resources = held::dict_entry(document, *d, "Resources");
    auto own_space = held::entry(document, *d, "ColorSpace");
    note_defaults(held::dict_entry(document, *d, "ColorSpace"), colour);
    if (resources) note_defaults(held::dict_entry(document, *resources, "ColorSpace"), colour);
    if (own_space) {
      if (auto name = own_space->as_name()) {
        if (*name == "DeviceRGB") colour.rgb = true;
        if (*name == "DeviceGray") colour.gray = true;
        if (*name == "DeviceCMYK") colour.cmyk = true;
      }
    }
    const auto* stream = listed.object->as_stream();
    // The loop goes on instead of ending, since later objects can still set the default flags;
    // only the costly decoding is skipped.
    if (!stream || colour.all_devices()) continue;
    const auto subtype = d->name("Subtype");
    // Besides known content, forms draw, and so do tiling patterns, which have a BBox but no
    // Subtype. ShadingType rules out shadings, which may have a BBox too.
    const bool can_draw = content.contains(listed.ref) || (subtype && *subtype == "Form") ||
                          (!subtype && d->contains("BBox") && !d->contains("ShadingType"));
    if (!can_draw) continue;
    auto data = stream->decoded_within(kContentLimit);
    if (data) read_content(*data, colour);
  }
  return colour;
}

// Shares one depth count with type3_procs(), each calling the other. References aren't followed,
// because the caller starts afresh from every listed object; the depth limit therefore only bounds
// nesting written in place.
void type3_procs_within(const Document& document, const Object& object, int depth,
                        std::unordered_set<ObjRef>& procs) {
  if (depth > kType3Depth) return;
  if (const auto* list = object.as_array()) {
    for (const auto& item : *list) type3_procs_within(document, item, depth + 1, procs);
  } else if (const auto* d = object.as_dict()) {
    type3_procs(document, *d, depth, procs);
  }
}

void type3_procs(const Document& document, const Dict& dict, int depth, std::unordered_set<ObjRef>& procs) {
  const auto subtype = dict.name("Subtype");
  if (subtype && *subtype == "Type3" && dict.contains("CharProcs")) {
    if (auto glyphs = held::dict_entry(document, dict, "CharProcs")) {
      for (const auto& [key, value] : *glyphs)
        if (value.is_ref()) procs.insert(*value.as_ref());
    }
  }
  for (const auto& [key, value] : dict) type3_procs_within(document, value, depth + 1, procs);
}

// The first GTS_PDFA1 intent with a DestOutputProfile decides, and later ones aren't looked at. An
// unknown component count comes back as present with no number, which verify() treats as matching
// neither RGB nor CMYK.
IntentProfile pdfa_intent_profile(const Document& document) {
  const Dict cat = catalog(document);
  auto list = held::array_entry(document, cat, "OutputIntents");
  if (!list) return {};
  for (const auto& item : *list) {
    auto intent = held::dict_in_place(document, item);
    if (!intent) continue;
    const auto s = intent->name("S");
    if (!s || *s != "GTS_PDFA1" || !intent->contains("DestOutputProfile")) continue;
    auto stream = held::stream_entry(document, *intent, "DestOutputProfile");
    if (!stream) return {true, std::nullopt};
    // A count past what an int holds saturates, so that it never wraps
    // round to a count of 3 or 4.
    auto count = [](double v) { return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0)); };
    if (const Object* n = stream->dict.get("N")) {
      if (n->kind() == Object::Kind::Integer) return {true, count(static_cast<double>(*n->as_int()))};
      if (n->kind() == Object::Kind::Real) {
        const double v = *n->as_f64();
        // N given as 3.0 counts as 3, while 3.5 falls through to the profile's own header.
        if (std::isfinite(v) && v == std::trunc(v)) return {true, count(v)};
      }
    }
    auto data = stream->decoded_within(kProfileLimit);
    // The colour space signature is in bytes 16 to 19, so at least 20 bytes are needed.
    if (!data || data->size() < 20) return {true, std::nullopt};
    const std::string_view space(reinterpret_cast<const char*>(data->data()) + 16, 4);
    if (space == "GRAY") return {true, 1};
    if (space == "RGB ") return {true, 3};
    if (space == "CMYK") return {true, 4};
    return {true, std::nullopt};
  }
  return {};
}

bool forbidden_type(std::string_view type) {
  static constexpr std::array<std::string_view, 11> kForbidden{
      "Launch",   "Sound",     "Movie", "ResetForm",  "ImportData", "Hide",
      "SetOCGState", "Rendition", "Trans", "GoTo3DView", "JavaScript"};
  for (auto f : kForbidden)
    if (f == type) return true;
  return false;
}

// Walks one action and its Next actions with an explicit stack, and returns the first forbidden
// type found. Dictionaries are copied, as the object fetched for a reference is released before
// its action is handled. The counter and visited set belong to the caller and carry over between
// calls; entries of a referenced Next array go to pending instead of the stack.
std::optional<std::string> walk_chain(const Document& document, const Dict& start, std::size_t& counter,
                                      std::unordered_set<ObjRef>& visited, std::vector<Dict>& pending) {
  std::vector<Dict> stack{start};
  // A following action given by reference is walked like one written in
  // place: a GoTo that hands over to a referenced script is as forbidden as
  // the script. Each reference is fetched once, so cycles end.
  auto follow = [&](const Object& item, std::vector<Dict>& into) {
    if (const Dict* d = item.dict_or_stream_dict()) {
      into.push_back(*d);
    } else if (item.is_ref() && visited.insert(*item.as_ref()).second) {
      auto target = document.get(*item.as_ref());
      if (const Dict* d = target ? target->dict_or_stream_dict() : nullptr) into.push_back(*d);
    }
  };
  while (!stack.empty()) {
    Dict action = std::move(stack.back());
    stack.pop_back();
    // Running past the limit returns a text like a forbidden type does, so a chain too long to
    // examine is refused, not passed.
    if (++counter > kChainLimit) return std::string(kTooDeeplyChained);
    if (const Object* s = action.get("S")) {
      if (auto type = s->as_name(); type && forbidden_type(*type)) return bytes_text(*type);
    }
    const Object* next = action.get("Next");
    if (!next) continue;
    if (const auto* list = next->as_array()) {
      for (const auto& item : *list) follow(item, stack);
    } else if (next->is_ref()) {
      const ObjRef ref = *next->as_ref();
      if (!visited.insert(ref).second) continue;
      auto target = document.get(ref);
      if (!target) continue;
      if (const auto* list = target->as_array()) {
        // Bounds how many copies a single referenced array can add to pending.
        std::size_t taken = 0;
        for (const auto& item : *list) {
          if (taken++ == kChainLimit) break;
          follow(item, pending);
        }
      } else if (const Dict* d = target->dict_or_stream_dict()) {
        stack.push_back(*d);
      }
    } else {
      follow(*next, stack);
    }
  }
  return std::nullopt;
}

// One counter and one visited set serve the whole tree, so splitting a chain over many arrays
// doesn't win it a fresh limit. A walk may add to pending again, hence the loop until it is empty.
std::optional<std::string> chain_forbidden(const Document& document, const Dict& action) {
  std::size_t counter = 0;
  std::unordered_set<ObjRef> visited;
  std::vector<Dict> pending;
  if (auto found = walk_chain(document, action, counter, visited, pending)) return found;
  while (!pending.empty()) {
    Dict next = std::move(pending.back());
    pending.pop_back();
    if (auto found = walk_chain(document, next, counter, visited, pending)) return found;
  }
  return std::nullopt;
}

// A value that resolves to nothing or to null counts as forbidden. A value that isn't a
// dictionary, such as a destination array, is no action and passes.
bool forbidden(const Document& document, const Object& value) {
  auto object = document.resolve(value);
  if (!object || object->is_null()) return true;
  if (const auto* d = object->as_dict()) return chain_forbidden(document, *d).has_value();
  return false;
}

}  // namespace quarn_preflight
