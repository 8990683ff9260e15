// One script assignment reaching every copy of a field's value: the
// AcroForm fields bound to the same data node (as pending values), the data
// tree with its log of operations, and the live form; instance paths split
// for the instance effects; typed dates in a field's other edit patterns.

#include "quarn_xfa/data/values.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "quarn_platform/split.hpp"
#include "quarn_engine/xfa.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/picture.hpp"

namespace quarn_engine::xfa {

namespace jsm = quarn_js::xfa::model;
using quarn_forms::FieldKind;
using quarn_xfa::data::DataNode;
using quarn_xfa::data::DataPath;

namespace {

// The lines of a multiple choice, trimmed, empty ones left out.
std::vector<std::string> choice_lines(std::string_view value) {
  std::vector<std::string> out;
  for (std::string_view piece : quarn_platform::split::pieces(value, '\n'))
    if (auto line = jsm::trim_white(piece); !line.empty()) out.emplace_back(line);
  return out;
}

// Walks down from the root, whose own name is not checked: the first step is looked for among the
// root's children, and an empty path answers the root itself. Null means there is no tree or that
// a step has no match. The pointer leads into `tree`, so it must not be kept across a change to
// the tree.
const DataNode* node_at(const std::optional<DataNode>& tree, const DataPath& path) {
  if (!tree) return nullptr;
  const DataNode* node = &*tree;
  for (const auto& step : path) {
    const DataNode* next = nullptr;
    std::uint32_t seen = 0;
    for (const auto& child : node->children) {
      if (child.name != step.name) continue;
      // A step's index counts from zero among the siblings of the same name only. With children a,
      // b, a, the step a with index 1 passes the first a (seen is 0), skips b and stops at the
      // third child.
      if (seen++ == step.index) {
        next = &child;
        break;
      }
    }
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

// Compares a field's present values with the coming ones by kind: a check box by on or off alone,
// a radio group by its first value, a multiple choice by the whole list in order. The other kinds,
// a single-choice list among them, compare the raw `value`, and there a field without values
// equals an empty text.
bool unchanged(const FieldInfo& info, const std::vector<std::string>& next, std::string_view value) {
  switch (info.kind) {
    case FieldKind::CheckBox:
      return next.empty() == info.values.empty();
    case FieldKind::Radio:
      if (info.values.empty()) return next.empty();
      return !next.empty() && next.front() == info.values.front();
    case FieldKind::List:
      if (info.multi) return next == info.values;
      [[fallthrough]];
    default:
      if (info.values.empty()) return value.empty();
      return info.values.front() == value;
  }
}

}  // namespace

// The fields come first and the data tree second, because the text written to the data is taken
// from the primary field's normalised value. Fields and node are each compared before they are
// written, so one that already holds the value is left alone. An assignment that changes something
// adds one to changes_.values, however many fields it reached.
void Runner::set_value(std::string_view som, std::string_view value) {
  const DataPath path = template_ ? quarn_xfa::data::path::data_path(*template_, som) : DataPath{};
  const auto& index = by_som();
  std::vector<std::string> names;
  if (!path.empty()) {
    if (auto found = path_index_->find(path); found != path_index_->end()) names = found->second;
  }
  // The field listed under the object's own path wins; failing that, the first field bound to the
  // same data node.
  std::optional<std::string> primary;
  if (auto found = index.find(std::string(som)); found != index.end() && !found->second.empty()) {
    primary = found->second;
  } else if (!names.empty()) {
    primary = names.front();
  }
  // A field the layout made for this object but bound to no data still
  // takes the value.
  if (primary && std::find(names.begin(), names.end(), *primary) == names.end())
    names.insert(names.begin(), *primary);

  std::string data_value(value);
  bool field_changed = false;
  for (const auto& name : names) {
    const auto& records = fields();
    auto record = records.find(name);
    if (record == records.end()) continue;
    const FieldInfo& info = record->second;
    std::vector<std::string> next;
    switch (info.kind) {
      case FieldKind::CheckBox:
        // A value that neither counts as on nor equals the box's own on value leaves `next` empty,
        // which clears the box.
        if (quarn_xfa::data::values::is_on(value, info.on) || value == info.on) next.push_back(info.on);
        break;
      case FieldKind::Radio:
        if (auto trimmed = jsm::trim_white(value); !trimmed.empty()) next.emplace_back(trimmed);
        break;
      case FieldKind::List:
        if (info.multi) {
          next = choice_lines(value);
        } else {
          next.emplace_back(value);
        }
        break;
      case FieldKind::Text:
      case FieldKind::Combo:
        next.emplace_back(value);
        break;
      case FieldKind::PushButton:
      case FieldKind::Signature:
        continue;
    }
    const bool same = unchanged(info, next, value);
    // Done even when the field itself is unchanged, since the data node may still differ, and
    // before `next` is moved away below. A multiple choice assigned the lines " a ", "" and "b"
    // gives the data "a" and "b" on two lines.
    if (primary && name == *primary) {
      if (info.kind == FieldKind::CheckBox) {
        data_value = next.empty() ? std::string() : info.on;
      } else {
        data_value = fmt::format("{}", fmt::join(next, "\n"));
      }
    }
    if (!same) {
      FieldInfo updated = info;
      updated.values = next;
      field_index_->insert_or_assign(name, std::move(updated));
      pending_values_.insert_or_assign(name, std::move(next));
      field_changed = true;
    }
  }

  // An object bound to no data has no data node to write.
  if (path.empty()) {
    if (field_changed) changes_.values += 1;
    return;
  }
  const DataNode* node = node_at(data_, path);
  // A node that does not exist yet is written even when the text is empty.
  if (node && node->value == data_value) {
    if (field_changed) changes_.values += 1;
    return;
  }
  // The same operation changes the tree and joins the log, which keeps the two in step. It is
  // applied first because the push moves it.
  quarn_xfa::data::op::SetValue op{path, data_value};
  if (!data_) data_.emplace();
  data_->apply(op);
  data_ops_.push_back(std::move(op));
  if (live_ && template_) {
    auto followed = quarn_xfa::script::refresh_value(live_->root, *template_, &*data_, som);
    // A live form that cannot take the single value is dropped rather than kept with the old one.
    if (followed == quarn_xfa::script::Refresh::NotApplicable) live_.reset();
  }
  changes_.values += 1;
}

// Answers none when the object has no data path. For the steps a, b, c the last is c and the
// parent is a, b. The container is the text before the last dot, so "form.page.row[2]" gives
// "form.page"; without a dot, or with only a leading one, it keeps its default.
std::optional<InstanceSplit> split_instance(const quarn_xfa::model::Template& form, std::string_view som) {
  auto path = quarn_xfa::data::path::data_path(form, som);
  if (path.empty()) return std::nullopt;
  InstanceSplit split;
  split.last = std::move(path.back());
  path.pop_back();
  split.parent = std::move(path);
  const auto dot = som.rfind('.');
  if (dot != std::string_view::npos && dot != 0) split.container = std::string(som.substr(0, dot));
  return split;
}

std::optional<std::string> typed_date(const quarn_cos::document::Document& document,
                                      const quarn_xfa::model::Template* form, std::string_view field_name,
                                      const quarn_forms::FieldValue& value) {
  const auto* text = std::get_if<quarn_forms::FieldValue::Text>(&value.value);
  if (!text) return std::nullopt;
  std::optional<std::string> som;
  for (const auto& [path, name] : quarn_xfa::script::fields_by_som(document)) {
    if (name == field_name) {
      som = path;
      break;
    }
  }
  if (!som) return std::nullopt;
  // Keeps a template read here alive until the return, as `form` is only a raw pointer into it.
  std::shared_ptr<const quarn_xfa::model::Template> read;
  if (!form) {
    auto parsed = quarn_xfa::script::template_of(document);
    if (!parsed) return std::nullopt;
    read = *parsed;
    form = read.get();
  }
  return quarn_xfa::picture::typed_date(*form, *som, text->text);
}

}  // namespace quarn_engine::xfa
