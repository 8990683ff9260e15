#include "quarn_optimize/audit.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "quarn_cos/serialize.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_optimize::audit {

using quarn_cos::object::ObjectPtr;

namespace {

struct Names {
  std::string_view panel;
  std::string_view automation;
};

constexpr std::array<Names, kCategoryCount> kNames{{
    {"Images", "Images"},
    {"Content Streams", "Content Streams"},
    {"Fonts", "Fonts"},
    {"X Object Forms", "X Object Forms"},
    {"Structure Info", "Structure Info"},
    {"Bookmarks", "Bookmarks"},
    {"Thumbnails", "Thumbnails"},
    {"Comments", "Comments"},
    {"Forms", "Forms"},
    {"Named Destinations", "Named Destinations"},
    {"Color Spaces", "Color Spaces"},
    {"Shadings", "Shadings"},
    {"Patterns (graphics objects)", "Patterns"},
    {"Extended Graphics States", "Extended Graphics States"},
    {"Embedded Files", "Embedded Files"},
    {"Document Overhead", "Document Overhead"},
}};

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

bool is_image(const Object& object) {
  const auto* stream = object.as_stream();
  return stream && stream->dict.name("Subtype") == "Image";
}

}  // namespace

std::string_view panel_name(SpaceCategory category) {
  auto i = static_cast<std::size_t>(category);
  return i < kNames.size() ? kNames[i].panel : std::string_view{};
}

std::string_view automation_name(SpaceCategory category) {
  auto i = static_cast<std::size_t>(category);
  return i < kNames.size() ? kNames[i].automation : std::string_view{};
}

void Audit::claim(const Object& value, SpaceCategory category) {
  // Fetched objects stay alive here while the stack points into them.
  std::vector<ObjectPtr> held;
  std::vector<const Object*> stack{&value};
  std::unordered_set<std::uint32_t> visited;
  while (!stack.empty()) {
    const Object* current = stack.back();
    stack.pop_back();
    if (const auto* arr = current->as_array()) {
      for (const auto& item : *arr) stack.push_back(&item);
    } else if (const auto* dict = current->as_dict()) {
      // Back links lead to the page and its tree, which belong to no one.
      for (const auto& [key, item] : *dict)
        if (key != "Parent" && key != "P") stack.push_back(&item);
    } else if (const auto* stream = current->as_stream()) {
      for (const auto& [key, item] : stream->dict)
        if (key != "Parent") stack.push_back(&item);
    } else if (auto ref = current->as_ref()) {
      if (!visited.insert(ref->num).second) continue;
      if (owners.contains(ref->num)) continue;
      auto object = document.try_get_reference(ref->num, ref->generation);
      if (!object) continue;
      const Dict* d = (*object)->dict_or_stream_dict();
      if (d) {
        auto type = d->name("Type");
        if (type == "Page" || type == "Pages") continue;
      }
      owners.emplace(ref->num, category);
      held.push_back(*object);
      stack.push_back(held.back().get());
    }
  }
}

void Audit::resources(const Dict& dict, std::size_t depth) {
  Dict xobjects = resolve_dict(document, dict.get("XObject"));
  for (const auto& [name, value] : xobjects) {
    auto ref = value.as_ref();
    if (!ref) continue;
    auto object = document.get(*ref);
    bool image = is_image(*object);
    if (depth >= kFormDepth || image || !object->is_stream()) {
      claim(value, image ? SpaceCategory::Images : SpaceCategory::XObjectForms);
      continue;
    }
    // A form: recorded first so that a form drawing itself ends here, then
    // its own resources are sorted by kind before the rest of it is claimed.
    if (!owners.emplace(ref->num, SpaceCategory::XObjectForms).second) continue;
    const Dict& form = object->as_stream()->dict;
    resources(resolve_dict(document, form.get("Resources")), depth + 1);
    claim(Object(form), SpaceCategory::XObjectForms);
  }
  const std::pair<const char*, SpaceCategory> kinds[] = {
      {"Font", SpaceCategory::Fonts},           {"ColorSpace", SpaceCategory::ColorSpaces},
      {"Shading", SpaceCategory::Shadings},     {"Pattern", SpaceCategory::Patterns},
      {"ExtGState", SpaceCategory::ExtGStates},
  };
  for (const auto& [key, category] : kinds)
    if (const Object* value = dict.get(key)) claim(*value, category);
}

Dict Audit::resolve_dict(const Document& document, const Object* value) {
  if (!value) return {};
  auto held = document.resolve(*value);
  const Dict* dict = held->dict_or_stream_dict();
  return dict ? *dict : Dict{};
}

std::vector<Object> annotations(const Document& document, const Dict& page) {
  const Object* value = page.get("Annots");
  if (!value) return {};
  auto held = document.resolve(*value);
  const auto* arr = held->as_array();
  return arr ? *arr : std::vector<Object>{};
}

std::vector<SpaceUse> audit_space(const Document& document, std::uint64_t file_len) {
  Dict catalog;
  if (auto root = document.trailer.reference("Root")) {
    auto object = document.get(*root);
    if (const Dict* d = object->dict_or_stream_dict()) catalog = *d;
  }
  auto pages = quarn_model::pages(document);
  Audit audit(document);

  // Resources first: what a page draws counts by kind before any broader
  // walk (annotations, forms) can reach it.
  for (const auto& page : pages)
    audit.resources(Audit::resolve_dict(document, page.dict.get("Resources")), 0);
  {
    Dict form = Audit::resolve_dict(document, catalog.get("AcroForm"));
    audit.resources(Audit::resolve_dict(document, form.get("DR")), 0);
  }
  for (const auto& page : pages) {
    for (const auto& item : annotations(document, page.dict)) {
      Dict annotation = Audit::resolve_dict(document, &item);
      Dict appearances = Audit::resolve_dict(document, annotation.get("AP"));
      std::vector<ObjectPtr> streams;
      for (const auto& [key, value] : appearances) {
        auto resolved = document.resolve(value);
        if (resolved->is_stream()) {
          streams.push_back(resolved);
        } else if (const auto* states = resolved->as_dict()) {
          for (const auto& [state, look] : *states) {
            auto stream = document.resolve(look);
            if (stream->is_stream()) streams.push_back(stream);
          }
        }
      }
      for (const auto& stream : streams)
        audit.resources(Audit::resolve_dict(document, stream->as_stream()->dict.get("Resources")), 1);
    }
  }

  auto claim_annotations = [&](const Dict& page) {
    for (const auto& item : annotations(document, page)) {
      bool widget = false;
      if (auto ref = item.as_ref()) {
        auto object = document.get(*ref);
        const Dict* d = object->dict_or_stream_dict();
        widget = d && d->name("Subtype") == "Widget";
      }
      audit.claim(item, widget ? SpaceCategory::Forms : SpaceCategory::Comments);
    }
  };
  // Annotations go before the structure tree, so that an annotation the
  // tree refers to still counts as what it is.
  if (const Object* tree = catalog.get("StructTreeRoot")) {
    for (const auto& page : pages) claim_annotations(page.dict);
    audit.claim(*tree, SpaceCategory::StructureInfo);
  }
  if (const Object* form = catalog.get("AcroForm")) audit.claim(*form, SpaceCategory::Forms);
  for (const auto& page : pages) {
    claim_annotations(page.dict);
    if (const Object* contents = page.dict.get("Contents"))
      audit.claim(*contents, SpaceCategory::ContentStreams);
    if (const Object* thumb = page.dict.get("Thumb")) audit.claim(*thumb, SpaceCategory::Thumbnails);
  }
  if (const Object* outlines = catalog.get("Outlines")) audit.claim(*outlines, SpaceCategory::Bookmarks);
  Dict names = Audit::resolve_dict(document, catalog.get("Names"));
  if (const Object* dests = names.get("Dests"))
    audit.claim(*dests, SpaceCategory::NamedDestinations);
  else if (const Object* old_dests = catalog.get("Dests"))
    audit.claim(*old_dests, SpaceCategory::NamedDestinations);
  if (const Object* files = names.get("EmbeddedFiles")) audit.claim(*files, SpaceCategory::EmbeddedFiles);

  std::array<std::uint64_t, kCategoryCount> bytes{};
  if (!audit.owners.empty()) {
    quarn_cos::Buffer out;
    for (std::uint32_t num : document.object_numbers()) {
      auto owner = audit.owners.find(num);
      if (owner == audit.owners.end()) continue;
      auto object = document.get(num, document.generation(num));
      out.clear();
      quarn_cos::writer::serialize(*object, out);
      auto& slot = bytes[static_cast<std::size_t>(owner->second)];
      slot = sat_add(slot, sat_add(out.size(), kObjectFraming));
    }
  }

  std::uint64_t sum = 0;
  for (auto b : bytes) sum = sat_add(sum, b);
  std::uint64_t total = std::max(file_len, sum);
  if (total == 0) total = 1;
  bytes[static_cast<std::size_t>(SpaceCategory::Overhead)] = total - sum;

  std::vector<SpaceUse> rows;
  rows.reserve(kCategoryCount);
  for (std::size_t i = 0; i < kCategoryCount; ++i)
    rows.push_back({bytes[i], static_cast<double>(bytes[i]) * 100.0 / static_cast<double>(total),
                    static_cast<SpaceCategory>(i)});
  return rows;
}

}  // namespace quarn_optimize::audit
