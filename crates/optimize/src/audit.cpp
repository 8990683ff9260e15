#include "quarn_optimize/audit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "quarn_cos/serialize.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_model/read.hpp"

namespace quarn_optimize::audit {

using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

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

// The categories a resource dictionary feeds.
constexpr std::initializer_list<SpaceCategory> kResources{
    SpaceCategory::Images,      SpaceCategory::XObjectForms, SpaceCategory::Fonts,
    SpaceCategory::ColorSpaces, SpaceCategory::Shadings,     SpaceCategory::Patterns,
    SpaceCategory::ExtGStates};
// The categories reached through pages: what a page the tree can't read
// holds is missing from all of them.
constexpr std::initializer_list<SpaceCategory> kFromPages{
    SpaceCategory::Images,       SpaceCategory::ContentStreams, SpaceCategory::Fonts,
    SpaceCategory::XObjectForms, SpaceCategory::Thumbnails,     SpaceCategory::Comments,
    SpaceCategory::Forms,        SpaceCategory::ColorSpaces,    SpaceCategory::Shadings,
    SpaceCategory::Patterns,     SpaceCategory::ExtGStates};

std::string unreadable(ObjRef ref, const quarn_cos::CosError& error) {
  return fmt::format("object {} {} could not be read: {}", ref.num, ref.generation, error.message());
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
      if (!object) {
        unmeasurable({category}, unreadable(*ref, object.error()));
        continue;
      }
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
  Dict xobjects = this->dict(dict.get("XObject"), {SpaceCategory::Images, SpaceCategory::XObjectForms});
  for (const auto& [name, value] : xobjects) {
    auto ref = value.as_ref();
    if (!ref) continue;
    if (owners.contains(ref->num)) continue;
    auto read = document.try_get_reference(ref->num, ref->generation);
    if (!read) {
      // Image or form: it can't be told which.
      unmeasurable({SpaceCategory::Images, SpaceCategory::XObjectForms}, unreadable(*ref, read.error()));
      continue;
    }
    ObjectPtr object = *read ? *read : quarn_cos::object::null_ptr();
    bool image = is_image(*object);
    if (depth >= kFormDepth || image || !object->is_stream()) {
      claim(value, image ? SpaceCategory::Images : SpaceCategory::XObjectForms);
      continue;
    }
    // A form: recorded first so that a form drawing itself ends here, then
    // its own resources are sorted by kind before the rest of it is claimed.
    if (!owners.emplace(ref->num, SpaceCategory::XObjectForms).second) continue;
    const Dict& form = object->as_stream()->dict;
    resources(this->dict(form.get("Resources"), kResources), depth + 1);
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

std::optional<ObjectPtr> Audit::read(const Object& value, std::initializer_list<SpaceCategory> affected) {
  auto held = quarn_model::read(document, value);
  if (held) return std::move(*held);
  // read() fails only on a reference; the one named is the first link of
  // the chain, which is where the reader was sent.
  if (auto ref = value.as_ref()) unmeasurable(affected, unreadable(*ref, held.error()));
  return std::nullopt;
}

Dict Audit::dict(const Object* value, std::initializer_list<SpaceCategory> affected) {
  if (!value) return {};
  auto held = read(*value, affected);
  if (!held) return {};
  const Dict* found = (*held)->dict_or_stream_dict();
  return found ? *found : Dict{};
}

std::vector<Object> Audit::annotations(const Dict& page) {
  const Object* value = page.get("Annots");
  if (!value) return {};
  auto held = read(*value, {SpaceCategory::Comments, SpaceCategory::Forms});
  if (!held) return {};
  const auto* arr = (*held)->as_array();
  return arr ? *arr : std::vector<Object>{};
}

void Audit::unmeasurable(std::initializer_list<SpaceCategory> affected, const std::string& sentence) {
  for (SpaceCategory category : affected) {
    auto& notes = unmeasured[static_cast<std::size_t>(category)];
    if (std::find(notes.begin(), notes.end(), sentence) == notes.end()) notes.push_back(sentence);
  }
}

std::expected<std::vector<SpaceUse>, OptimizeError> audit_space(const Document& document,
                                                                std::uint64_t file_len) {
  Dict catalog;
  if (auto root = document.trailer.reference("Root")) {
    auto object = document.try_get_reference(root->num, root->generation);
    if (!object) return std::unexpected(OptimizeError::cos(std::move(object.error())));
    if (*object)
      if (const Dict* d = (*object)->dict_or_stream_dict()) catalog = *d;
  }
  Audit audit(document);
  auto walked = quarn_model::checked_pages(document);
  for (const auto& gap : walked.gaps) audit.unmeasurable(kFromPages, gap.message());
  const auto& pages = walked.pages;

  // Resources first: what a page draws counts by kind before any broader
  // walk (annotations, forms) can reach it.
  for (const auto& page : pages) audit.resources(audit.dict(page.dict.get("Resources"), kResources), 0);
  {
    Dict form = audit.dict(catalog.get("AcroForm"), {SpaceCategory::Forms});
    audit.resources(audit.dict(form.get("DR"), kResources), 0);
  }
  for (const auto& page : pages) {
    for (const auto& item : audit.annotations(page.dict)) {
      // An annotation or appearance that can't be read is claimed (and
      // noted) below; here it may hide resources.
      Dict annotation = audit.dict(&item, kResources);
      Dict appearances = audit.dict(annotation.get("AP"), kResources);
      std::vector<ObjectPtr> streams;
      for (const auto& [key, value] : appearances) {
        auto resolved = audit.read(value, kResources);
        if (!resolved) continue;
        if ((*resolved)->is_stream()) {
          streams.push_back(*resolved);
        } else if (const auto* states = (*resolved)->as_dict()) {
          for (const auto& [state, look] : *states) {
            auto stream = audit.read(look, kResources);
            if (stream && (*stream)->is_stream()) streams.push_back(*stream);
          }
        }
      }
      for (const auto& stream : streams)
        audit.resources(audit.dict(stream->as_stream()->dict.get("Resources"), kResources), 1);
    }
  }

  auto claim_annotations = [&](const Dict& page) {
    for (const auto& item : audit.annotations(page)) {
      bool widget = false;
      if (auto ref = item.as_ref()) {
        // Comment or form field: it can't be told which.
        auto object = audit.read(item, {SpaceCategory::Comments, SpaceCategory::Forms});
        if (!object) continue;
        const Dict* d = (*object)->dict_or_stream_dict();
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
  Dict names =
      audit.dict(catalog.get("Names"), {SpaceCategory::NamedDestinations, SpaceCategory::EmbeddedFiles});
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
      ObjRef ref{num, document.generation(num)};
      auto object = document.try_get_reference(ref.num, ref.generation);
      if (!object) {
        audit.unmeasurable({owner->second}, unreadable(ref, object.error()));
        continue;
      }
      out.clear();
      quarn_cos::writer::serialize(**object, out);
      auto& slot = bytes[static_cast<std::size_t>(owner->second)];
      slot = sat_add(slot, sat_add(out.size(), kObjectFraming));
    }
  }

  std::uint64_t sum = 0;
  for (auto b : bytes) sum = sat_add(sum, b);
  // The shares are of the file, except where the categories claim more than
  // the file holds: an object packed in a compressed object stream is measured
  // as written out alone, so its bytes can outweigh its share of the file.
  // Dividing by the file length alone would then give shares past 100 and a
  // negative overhead; the total is the claimed sum instead, overhead is 0,
  // and the rows still add up to the total that the panel's Total row shows.
  std::uint64_t total = std::max(file_len, sum);
  if (total == 0) total = 1;
  bytes[static_cast<std::size_t>(SpaceCategory::Overhead)] = total - sum;

  std::vector<SpaceUse> rows;
  rows.reserve(kCategoryCount);
  for (std::size_t i = 0; i < kCategoryCount; ++i)
    rows.push_back({bytes[i], static_cast<double>(bytes[i]) * 100.0 / static_cast<double>(total),
                    static_cast<SpaceCategory>(i), std::move(audit.unmeasured[i])});
  return rows;
}

}  // namespace quarn_optimize::audit
