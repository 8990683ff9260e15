// JBIG2 images keep symbols in a shared JBIG2Globals stream. Once a redaction
// removed or replaced an image that used one, that stream still holds the
// image's symbols for as long as another image refers to it, so every image
// that shares it is decoded and stored again, under its own number, without
// shared data.

#include <unordered_set>
#include <vector>

#include "quarn_cos/decode_parms.hpp"
#include "quarn_redact/image.hpp"
#include "samples.hpp"

namespace quarn_redact {

using quarn_cos::budget::ImageBudget;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

namespace {

// The walk from the removed objects visits no more than this many.
constexpr std::size_t kMaxFollowed = 100000;

using RefSet = std::unordered_set<ObjRef>;

const Dict* resolved_dict(const Document& document, const Object* value,
                          quarn_cos::object::ObjectPtr& holder) {
  if (!value) return nullptr;
  holder = document.resolve(*value);
  return holder->dict_or_stream_dict();
}

// The shared dictionaries that the removed objects used, themselves or
// through the images of a removed form or a removed image's soft mask.
RefSet shared_globals(const Document& document, std::span<const ObjRef> removed) {
  RefSet examined, globals;
  std::vector<ObjRef> stack(removed.begin(), removed.end());
  while (!stack.empty()) {
    const ObjRef ref = stack.back();
    stack.pop_back();
    if (!examined.insert(ref).second || examined.size() > kMaxFollowed) continue;
    auto object = document.try_get_reference(ref.num, ref.generation);
    if (!object) continue;
    const Stream* stream = (*object)->as_stream();
    if (!stream) continue;
    if (auto g = quarn_cos::document::jbig2_globals_ref(document, *stream)) globals.insert(*g);
    quarn_cos::object::ObjectPtr resources_holder, xobjects_holder;
    if (const Dict* resources = resolved_dict(document, stream->dict.get("Resources"), resources_holder))
      if (const Dict* xobjects = resolved_dict(document, resources->get("XObject"), xobjects_holder))
        for (const auto& [name, value] : *xobjects)
          if (auto r = value.as_ref()) stack.push_back(*r);
    if (auto smask = stream->dict.reference("SMask")) stack.push_back(*smask);
  }
  return globals;
}

// The image decoded and stored without shared data; false when it can't be.
bool restore(Document& document, ObjRef ref, const Stream& image, ImageBudget& budget) {
  namespace detail = image::detail;
  const Dict& dict = image.dict;
  const auto size = detail::size_of(dict);
  if (!size) return false;
  const Object* mask = dict.get("ImageMask");
  if (!(mask && mask->as_bool() == true)) {
    if (image::components(document, dict) != 1u || dict.integer("BitsPerComponent") != 1) return false;
  }
  const auto layout = detail::layout(size->first, size->second, 1, 1);
  if (!layout) return false;
  const auto limit = detail::decode_limit(*layout);
  if (!limit) return false;
  auto data = budget.decode(document, image, *limit);
  if (!data || data->empty() || data->size() < layout->total) return false;
  data->resize(layout->total);
  Dict copy = dict;
  for (const char* key : {"Length", "DecodeParms", "Alternates"}) copy.remove(key);
  Stream stored =
      image::smallest(std::move(copy), std::move(*data), static_cast<std::uint32_t>(layout->width),
                      static_cast<std::uint32_t>(layout->height), true, true, 1, 1);
  document.set(ref.num, ref.generation, Object(std::move(stored)));
  return true;
}

}  // namespace

std::expected<std::size_t, RedactError> restore_shared_jbig2(Document& document,
                                                             std::span<const ObjRef> removed,
                                                             ImageBudget& budget) {
  const RefSet globals = shared_globals(document, removed);
  if (globals.empty()) return 0;

  // Every image that uses one of them, the removed ones among them, read
  // once each in the order of their numbers.
  std::vector<ObjRef> sharers;
  auto scan = document.scan_objects();
  while (auto next = scan.next()) {
    const Stream* stream = next->second->as_stream();
    if (!stream) continue;
    if (auto g = quarn_cos::document::jbig2_globals_ref(document, *stream); g && globals.contains(*g))
      sharers.push_back(next->first);
  }

  const RefSet inputs(removed.begin(), removed.end());
  std::size_t restored = 0, failed = 0;
  bool refused = false;
  for (const ObjRef& ref : sharers) {
    auto object = document.try_get_reference(ref.num, ref.generation);
    if (!object || !(*object)->as_stream()) continue;
    // Held while the image is read, since storing it replaces the object.
    const quarn_cos::object::ObjectPtr held = *object;
    const std::uint64_t refusals = budget.refused;
    const bool input = inputs.contains(ref);
    if (restore(document, ref, *held->as_stream(), budget)) {
      if (!input) ++restored;
      continue;
    }
    if (input) continue;
    if (budget.refused > refusals)
      refused = true;
    else
      ++failed;
  }
  if (refused) return std::unexpected(RedactError::image_budget_exceeded());
  if (failed > 0) return std::unexpected(RedactError::shared_jbig2(failed));
  return restored;
}

}  // namespace quarn_redact
