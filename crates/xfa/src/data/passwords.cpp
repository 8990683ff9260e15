/*
 * Finds password field values in the XFA datasets that differ from the fields' defaults, and can
 * set them back to those defaults. Candidates come from two walks, first over the XFA template and
 * then over the AcroForm field tree; both feed one list that holds a data path only once, so the
 * template's entry wins. That list is compared with the parsed datasets, and what remains is a set
 * of wants ready for write::rewrite. Clearing runs the same search before and after the write, so
 * its success rests on what the document then holds.
 */
#include "quarn_xfa/data/passwords.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/data/values.hpp"
#include "quarn_xfa/data/write.hpp"
#include "quarn_xfa/data_import.hpp"
#include "quarn_xfa/xfa.hpp"
#include "text.hpp"

namespace quarn_xfa::data::passwords {
namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using values::Want;

// Depth and node limits bound the template walk because repeats multiply: three nested subforms of
// 50 instances each already mean 125,000 visits at the innermost level.
constexpr std::size_t kMaxWalkDepth = 64;
constexpr std::size_t kMaxWalkNodes = 199'999;
constexpr std::size_t kMaxAcroDepth = 32;
// 8192 is 1 << 13, the Password bit in the Ff entry of a PDF text field; it is tested together
// with the Tx type.
constexpr std::int64_t kPasswordFlag = 8192;

std::string path_key(const DataPath& path) {
  std::string out;
  // The length prefix keeps unusual names from colliding: a single step named "a[0]1:b" gives
  // "7:a[0]1:b[0]", while the steps a and b give "1:a[0]1:b[0]".
  for (const DataStep& s : path) out += fmt::format("{}:{}[{}]", s.name.size(), s.name, s.index);
  return out;
}

struct Candidates {
  std::vector<Want> list;
  std::set<std::string> seen;
  // False when the path is empty or already taken.
  bool add(std::string key, DataPath path, std::string value) {
    // The insert both tests and claims the path, so a later find for the same data node is dropped
    // together with its default. The key must be built before `path` is moved into the want.
    if (path.empty() || !seen.insert(path_key(path)).second) return false;
    list.push_back(Want{std::move(key), std::move(path), std::move(value), false});
    return true;
  }
};

// Only rich and plain text values count as a default; any other kind gives an empty string. The
// trimmed text goes through saved_value so that it can be compared with what the datasets store.
std::string default_of(const model::Field& field) {
  std::string text;
  if (const auto* rich = std::get_if<model::value::Rich>(&field.value))
    text = rich->rich.plain();
  else if (const auto* plain = std::get_if<model::value::Text>(&field.value))
    text = plain->text;
  else
    return {};
  return field.saved_value(text::trim(text));
}

// `counter` belongs to the object, not to one call, so the body and all page areas walked with the
// same Walk share one node budget.
struct Walk {
  const model::Template& form;
  const DataNode& data;
  Candidates& found;
  std::size_t counter = 0;

  // An unnamed container adds no step, so its children continue the parent's path. A named one
  // gives "form[0]" at the top and "form[0].row[2]" below it.
  static std::string child_som(std::string_view prefix, const std::optional<std::string>& name,
                               std::uint32_t index) {
    if (!name) return std::string(prefix);
    return prefix.empty() ? fmt::format("{}[{}]", *name, index)
                          : fmt::format("{}.{}[{}]", prefix, *name, index);
  }

  void walk(const std::vector<model::Node>& nodes, const std::string& prefix, std::size_t depth) {
    if (depth > kMaxWalkDepth || counter > kMaxWalkNodes) return;
    const auto indices = model::SomIndices::of(nodes);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (counter > kMaxWalkNodes) return;
      ++counter;
      const std::uint32_t index = i < indices.indices.size() ? indices.indices[i] : 0;
      const model::Node& node = nodes[i];
      if (const auto* s = std::get_if<model::Box<model::Subform>>(&node)) {
        const model::Subform& sub = **s;
        const auto& name = sub.common.name;
        std::size_t instances = sub.initial;
        std::size_t in_data = 0;
        // A maximum of exactly 1 rules out repeats, so the data is consulted only for other
        // limits; an unset maximum counts as repeatable.
        if (name && sub.max != std::optional<std::uint32_t>(1)) {
          in_data = data.count(path::data_path(form, prefix), *name);
          instances = in_data != 0 ? in_data : sub.initial;
        }
        if (sub.max) instances = std::min<std::size_t>(instances, *sub.max);
        instances = std::clamp<std::size_t>(instances, 1, 50);
        // Instances present in the data are visited even beyond the limits above. With a maximum
        // of 3 and 60 rows in the data, the count goes 60, 3, 3 and back to 60, so no stored row
        // is missed.
        instances = std::max(instances, in_data);
        for (std::size_t k = 0; k < instances; ++k) {
          if (k > 0) {
            if (counter > kMaxWalkNodes) return;
            // The first instance is covered by the count taken for the node itself; each further
            // one is charged here, so even empty repeats use up the budget.
            ++counter;
          }
          walk(sub.children, child_som(prefix, name, index + static_cast<std::uint32_t>(k)), depth + 1);
        }
      } else if (const auto* a = std::get_if<model::Box<model::Area>>(&node)) {
        walk((*a)->children, child_som(prefix, (*a)->common.name, index), depth + 1);
      } else if (const auto* f = std::get_if<model::Box<model::Field>>(&node)) {
        const model::Field& field = **f;
        if (field.ui != model::UiKind::PasswordEdit) continue;
        const std::string name = field.common.name.value_or("field");
        const std::string som = prefix.empty() ? fmt::format("{}[{}]", name, index)
                                               : fmt::format("{}.{}[{}]", prefix, name, index);
        found.add(som, path::data_path(form, som), default_of(field));
      }
    }
  }
};

}  // namespace

namespace acro_password_fields {

// State handed down the field tree. A child starts from a copy of its parent's record and
// overrides only the entries it holds itself.
struct Record {
  std::string full_name;
  std::optional<std::string> type;
  std::int64_t flags = 0;
  std::optional<std::string> default_value;
};

struct Reported {
  std::string key;
  std::string default_value;
};

struct AcroWalk {
  const Document& document;
  std::set<std::pair<std::uint32_t, std::uint16_t>> visited;
  std::vector<Reported> found;

  void walk(const quarn_cos::object::Array& entries, const Record& inherited, std::size_t depth) {
    if (depth > kMaxAcroDepth) return;
    for (const Object& entry : entries) {
      auto ref = entry.as_ref();
      // Direct entries are skipped, and a reference is entered only once for the whole walk, which
      // also ends cycles in /Kids.
      if (!ref || !visited.insert({ref->num, ref->generation}).second) continue;
      auto held = document.get(*ref);
      const Dict* dict = held->dict_or_stream_dict();
      if (!dict) continue;
      Record record = inherited;
      if (auto ft = dict->name("FT")) record.type = std::string(*ft);
      if (auto ff = dict->integer("Ff")) record.flags = *ff;
      if (auto dv = values::text_of(document, *dict, "DV")) record.default_value = *dv;
      if (auto t = values::text_of(document, *dict, "T")) {
        record.full_name = inherited.full_name.empty() ? *t : inherited.full_name + "." + *t;
      }
      std::optional<quarn_cos::object::Array> kids;
      bool child_fields = false;
      if (const Object* k = dict->get("Kids")) {
        auto resolved = document.resolve(*k);
        if (const auto* array = resolved->as_array()) {
          kids = *array;
          for (const Object& kid : *array) {
            auto kid_held = document.resolve(kid);
            const Dict* kd = kid_held->dict_or_stream_dict();
            // One kid with its own /T is enough to treat the node as a parent of fields. It is
            // then not reported itself and only passes its record down.
            if (kd && kd->contains("T")) child_fields = true;
          }
        }
      }
      if (child_fields) {
        walk(*kids, record, depth + 1);
        continue;
      }
      if (record.type == "Tx" && (record.flags & kPasswordFlag) != 0) {
        // TQSom takes precedence over the dotted field name, since the key is later turned into a
        // data path.
        found.push_back({values::text_of(document, *dict, "TQSom").value_or(record.full_name),
                         record.default_value.value_or("")});
      }
      // Kids without /T inherit the type, flags and name, so they may be reported again.
      // Candidates::add drops those that lead to the same path, while a kid with its own TQSom can
      // add another one.
      if (kids) walk(*kids, record, depth + 1);
    }
  }
};

}  // namespace acro_password_fields

// Gives one want per password value to reset, its `value` being the default. Without an indirect
// datasets stream or a readable packet the result is empty, so callers see no difference between
// "nothing stored" and "nothing readable".
std::vector<Want> password_dataset_wants(const Document& document) {
  if (!write::datasets_stream_ref(document)) return {};
  auto packet = import::datasets_packet(document);
  if (!packet || !*packet) return {};
  auto data = path::parse_datasets(**packet);
  if (!data) return {};
  std::shared_ptr<const model::Template> form;
  // A missing or unreadable template is not fatal: `form` stays null and only the AcroForm walk
  // supplies candidates.
  if (auto t = script::template_of(document)) form = *t;

  Candidates found;
  if (form) {
    Walk walk{*form, *data, found};
    // The root is wrapped in a one-element list so that it passes through the same subform branch,
    // and gets its own path step, like any nested subform.
    walk.walk(std::vector<model::Node>{model::Node(model::Box<model::Subform>(form->root))}, "", 0);
    if (form->root.page_set) {
      const auto& areas = form->root.page_set->page_areas;
      for (std::size_t i = 0; i < areas.size(); ++i) {
        // A named page area gets index 0, an unnamed one its position in the list, as in
        // "#pageArea[1]" for the second.
        const std::string prefix = areas[i].name && !areas[i].name->empty()
                                       ? fmt::format("{}[0]", *areas[i].name)
                                       : fmt::format("#pageArea[{}]", i);
        walk.walk(areas[i].nodes, prefix, 1);
      }
    }
  }

  const Object* root = document.trailer.get("Root");
  if (root && root->as_ref()) {
    auto catalog = document.get(*root->as_ref());
    const Dict* catalog_dict = catalog->dict_or_stream_dict();
    const Object* acro_entry = catalog_dict ? catalog_dict->get("AcroForm") : nullptr;
    if (acro_entry) {
      auto acro = document.resolve(*acro_entry);
      const Dict* acro_dict = acro->dict_or_stream_dict();
      const Object* fields = acro_dict ? acro_dict->get("Fields") : nullptr;
      if (fields) {
        auto array = document.resolve(*fields);
        if (const auto* list = array->as_array()) {
          acro_password_fields::AcroWalk walk{document, {}, {}};
          walk.walk(*list, {}, 0);
          for (auto& [key, value] : walk.found) {
            DataPath p = form ? path::data_path(*form, key) : path::som_to_path(key);
            found.add(key, std::move(p), value);
          }
        }
      }
    }
  }

  std::vector<Want> out;
  for (Want& want : found.list) {
    auto value = data->value_at(want.path);
    // Absent and empty values are left alone, even when the default is not empty. With an empty
    // default, "abc" yields a want; with the default "abc" it does not.
    if (value && !value->empty() && *value != want.value) out.push_back(std::move(want));
  }
  return out;
}

bool has_password_values(const Document& document) {
  return !password_dataset_wants(document).empty();
}

// Returns how many values were reset, 0 when there was nothing to do. A write that changes
// nothing, or leaves a differing value behind, is an error carrying the first warning if there is
// one.
std::expected<std::size_t, XfaError> clear_password_values(Document& document) {
  auto wants = password_dataset_wants(document);
  if (wants.empty()) return 0;
  // Taken now because `wants` is moved into the change batch below.
  const std::size_t count = wants.size();
  // Passing the datasets stream's own reference as the hint makes put_stream replace that object,
  // rather than add a new one beside the old content.
  auto written =
      write::rewrite(document, {change::Values{std::move(wants)}}, write::datasets_stream_ref(document));
  if (!written) return std::unexpected(written.error());
  if (written->changed && password_dataset_wants(document).empty()) return count;
  return std::unexpected(XfaError(written->warnings.empty()
                                      ? std::string("the XFA datasets password values could not be cleared")
                                      : written->warnings.front()));
}

}  // namespace quarn_xfa::data::passwords
