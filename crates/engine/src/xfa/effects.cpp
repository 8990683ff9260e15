// What a script's outcome asks for, applied to the runner: values,
// presence and access, repeated instances, alerts, resets, host requests
// (recorded for the host program, never carried out here) and re-layout.

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "quarn_platform/split.hpp"
#include "quarn_engine/xfa.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_xfa/data/datasets.hpp"

namespace quarn_engine::xfa {

namespace jsm = quarn_js::xfa::model;
namespace eff = quarn_js::xfa::model::effect;
namespace req = quarn_js::model::request;
using quarn_xfa::script::FormNode;
using quarn_xfa::script::FormNodeKind;

namespace {

// The parts are views into `text`, which must outlive them. Empty pieces are dropped, so "a..b"
// gives "a" and "b".
std::vector<std::string_view> parts_of(std::string_view text) {
  return quarn_platform::split::non_empty(quarn_platform::split::pieces(text, '.'));
}

// Whether the listed expression names the entry's object or one of its
// containers: its parts occur in a row among the entry's.
bool matches(std::string_view entry_som, std::string_view listed) {
  // Both sides lose their indices first, and the listed one also a leading "xfa.form." or
  // "$form.". For the entry "form[0].page[0].total[0]", "page.total" and "page" match, but
  // "form.total" does not, as its parts are not adjacent.
  const std::string a = plain_som(entry_som);
  std::string b = plain_som(jsm::trim_white(listed));
  std::string_view bv = b;
  if (bv.size() > 8 && bv.starts_with("xfa.form.")) {
    bv.remove_prefix(9);
  } else if (bv.size() >= 6 && bv.starts_with("$form.")) {
    bv.remove_prefix(6);
  }
  const auto pa = parts_of(a);
  const auto pb = parts_of(bv);
  // An expression with no parts left must not match: std::search finds an empty sequence
  // everywhere, and one blank name would then reset the whole form.
  if (pb.empty() || pb.size() > pa.size()) return false;
  return std::search(pa.begin(), pa.end(), pb.begin(), pb.end()) != pa.end();
}

// The numbers are positions in the XfaEffect variant. Moving its alternatives changes these texts
// without a compile error.
std::string_view wording(const jsm::XfaEffect& effect) {
  switch (effect.index()) {
    case 7:
      return "show a side panel";
    case 8:
      return "print";
    case 9:
      return "save";
    case 10:
      return "open a link";
    default:
      return "move the focus";
  }
}

}  // namespace

// Removes every bracketed index: "a[0].b[12].c" becomes "a.b.c". An opening bracket that is never
// closed drops the rest of the text, and a stray closing one is left out.
std::string plain_som(std::string_view som) {
  std::string out;
  out.reserve(som.size());
  bool inside = false;
  for (char c : som) {
    if (inside) {
      if (c == ']') inside = false;
      continue;
    }
    if (c == '[') {
      inside = true;
      continue;
    }
    if (c == ']') continue;
    out.push_back(c);
  }
  return out;
}

// Returns the first match in document order, parents before children. Fields are passed over even
// if their SOM expression is equal, and the depth limit bounds the recursion. The result points
// into the tree and is lost once live_ is reset.
const FormNode* find_container(const FormNode& node, std::string_view som, std::size_t parent_depth) {
  const std::size_t depth = parent_depth + 1;
  if (depth > kMaxContainerDepth) return nullptr;
  if (node.som == som && node.kind != FormNodeKind::Field) return &node;
  for (const auto& child : node.children) {
    if (const auto* found = find_container(child, som, depth)) return found;
  }
  return nullptr;
}

// Only a click may ask something of the host. From other events the request becomes a console line
// naming the script.
void Runner::host_request(const ScriptEvent& event, const jsm::XfaEffect& effect) {
  if (event.activity != "click") {
    const std::vector<std::string> line{
        fmt::format("{} ({}): a script may only {} when a button is clicked; ignored", event.som,
                    event.activity, wording(effect))};
    console(line);
    return;
  }
  auto& requests = context_->output.requests;
  if (const auto* panel = std::get_if<eff::ShowPanel>(&effect)) {
    // Panel numbers above 4 are lowered to 4 before the cast, so 9 is requested as 4.
    requests.push_back(req::ShowPanel{static_cast<req::Panel>(std::min<std::uint8_t>(panel->panel, 4))});
  } else if (std::holds_alternative<eff::Print>(effect)) {
    requests.push_back(req::Print{});
  } else if (std::holds_alternative<eff::Save>(effect)) {
    requests.push_back(req::SaveAs{});
  } else if (const auto* link = std::get_if<eff::GotoUrl>(&effect)) {
    requests.push_back(req::LaunchUrl{link->url});
  } else if (const auto* focus = std::get_if<eff::SetFocus>(&effect)) {
    // Scripts name a field by SOM expression while the request needs its form name; a path without
    // a field is ignored.
    const auto& index = by_som();
    if (auto found = index.find(focus->path); found != index.end())
      requests.push_back(req::FocusField{found->second});
  }
}

// Counts instances first, then applies the effects in the order the script made them, and lays the
// form out at most once at the end. Three hidden objects therefore cost one re-layout, not three.
std::expected<void, std::string> Runner::apply_effects(const ScriptEvent& event,
                                                       const std::vector<jsm::XfaEffect>& effects) {
  // Instances each container holds before the outcome, followed through
  // the outcome's own additions and removals.
  std::map<std::pair<std::string, std::string>, std::uint64_t> counts;
  for (const auto& effect : effects) {
    const std::string* som = nullptr;
    if (const auto* add = std::get_if<eff::AddInstance>(&effect)) som = &add->path;
    if (const auto* remove = std::get_if<eff::RemoveInstance>(&effect)) som = &remove->path;
    if (!som || !template_) continue;
    auto split = split_instance(*template_, *som);
    if (!split) continue;
    auto key = std::pair{split->container, split->last.name};
    // Several effects on the same container and name share one count, taken before any of them is
    // applied.
    if (counts.contains(key)) continue;
    // Must come before live_ is read, since an earlier change may have reset it.
    live();
    const FormNode& root = live_->root;
    const FormNode* container = nullptr;
    // An empty container path means the root itself. Its children are searched only when the root
    // does not match.
    if (split->container.empty() || (split->container == root.som && root.kind != FormNodeKind::Field)) {
      container = &root;
    } else {
      for (const auto& child : root.children) {
        if ((container = find_container(child, split->container, 1))) break;
      }
    }
    std::uint64_t n = 0;
    if (container) {
      n = static_cast<std::uint64_t>(
          std::count_if(container->children.begin(), container->children.end(),
                        [&](const FormNode& c) { return c.name == split->last.name; }));
    }
    counts.emplace(std::move(key), n);
  }

  bool relayout_wanted = false;
  auto override_map = [&](std::map<std::string, std::string>& map, const std::string& som,
                          const std::string& text) {
    // Setting what is already set is no change: hiding an object twice adds one to the tally and
    // asks for one re-layout. A real change drops live_, so the next script sees the new state.
    auto found = map.find(som);
    if (found != map.end() && found->second == text) return;
    map.insert_or_assign(som, text);
    overrides_dirty_ = true;
    changes_.objects += 1;
    live_.reset();
    relayout_wanted = true;
  };
  auto instance = [&](const std::string& som, bool add) {
    if (!template_) return;
    auto split = split_instance(*template_, som);
    if (!split) return;
    // A reference, so the next effect on the same container sees the count as this one leaves it.
    auto& n = counts[{split->container, split->last.name}];
    const std::uint64_t before = n;
    quarn_xfa::data::op::EnsureInstances ensure{split->parent, split->last.name, 0};
    if (add) {
      n = before + 1;
      // Asks for one instance more than are held, and for enough to reach the index named in the
      // path. With 1 held and index 0, a first add asks for 2 and a second for 3. The sums are
      // made in 64 bits so that the largest index cannot wrap, then capped for the 32-bit count.
      const std::uint64_t m = std::max<std::uint64_t>(std::uint64_t{split->last.index} + 1, before + 1);
      ensure.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(m, UINT32_MAX));
      data_op(ensure);
    } else {
      // The count stops at 0, as an unsigned value would wrap below it.
      n = before == 0 ? 0 : before - 1;
      // The data is first asked to hold all instances counted before the removal, because the next
      // operation names one by its position. With 3 counted, it asks for 3, then removes the one
      // named.
      ensure.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(before, UINT32_MAX));
      data_op(ensure);
      auto path = split->parent;
      path.push_back(split->last);
      data_op(quarn_xfa::data::op::RemoveInstance{std::move(path)});
    }
    changes_.rows += 1;
    relayout_wanted = true;
  };

  for (const auto& effect : effects) {
    if (const auto* set = std::get_if<eff::SetValue>(&effect)) {
      set_value(set->path, set->value);
    } else if (const auto* presence = std::get_if<eff::SetPresence>(&effect)) {
      override_map(overrides_.presence, presence->path, presence->presence);
    } else if (const auto* access = std::get_if<eff::SetAccess>(&effect)) {
      override_map(overrides_.access, access->path, access->access);
    } else if (const auto* add = std::get_if<eff::AddInstance>(&effect)) {
      instance(add->path, true);
    } else if (const auto* remove = std::get_if<eff::RemoveInstance>(&effect)) {
      instance(remove->path, false);
    } else if (const auto* shown = std::get_if<eff::Message>(&effect)) {
      alert(*shown);
    } else if (const auto* reset_data = std::get_if<eff::ResetData>(&effect)) {
      // A failed reset returns at once: effects after it are not applied, and a re-layout asked
      // for earlier in the outcome does not run.
      if (auto done = reset(reset_data->names); !done) return done;
    } else if (std::holds_alternative<eff::Beep>(effect)) {
      context_->output.requests.push_back(req::Beep{});
    } else if (std::holds_alternative<eff::Recalculate>(effect)) {
      // The batch's calculations run after its events anyway.
    } else if (std::holds_alternative<eff::Relayout>(effect)) {
      relayout_wanted = true;
    } else {
      host_request(event, effect);
    }
  }
  if (relayout_wanted) return relayout();
  return {};
}

// Resets the listed fields, or all fields if no names are given, and then brings the XFA data in
// line with the values the document now holds.
std::expected<void, std::string> Runner::reset(const std::vector<std::string>& names) {
  // Queued changes go into the document first. Left in the queue, older values would be written
  // over the reset ones by a later flush.
  if (auto flushed = flush(); !flushed) return flushed;
  const auto index = by_som();
  std::optional<std::vector<std::string>> targets;
  if (!names.empty()) {
    std::vector<std::string> matched;
    for (const auto& [som, name] : index) {
      if (std::any_of(names.begin(), names.end(),
                      [&](const std::string& listed) { return matches(som, listed); })) {
        matched.push_back(name);
      }
    }
    // Names that match nothing reset nothing. Without this return, an empty list of targets would
    // go on to the reset call.
    if (matched.empty()) return {};
    targets = std::move(matched);
  }
  if (auto done = quarn_forms::values::reset(*document_, targets); !done) {
    return std::unexpected(done.error().message());
  }
  // The cached records still hold the values from before the reset, so they have to go before
  // fields() is read.
  field_index_.reset();
  const auto& records = fields();
  for (const auto& [som, name] : index) {
    if (targets && std::find(targets->begin(), targets->end(), name) == targets->end()) continue;
    auto record = records.find(name);
    if (record == records.end()) continue;
    const auto& info = record->second;
    if (info.kind == quarn_forms::FieldKind::PushButton || info.kind == quarn_forms::FieldKind::Signature)
      continue;
    std::string value;
    // A check box writes its on state if it has a value and empty text if not. Other kinds write
    // their values joined by line breaks, so a list with "a" and "b" selected gives two lines.
    if (info.kind == quarn_forms::FieldKind::CheckBox) {
      value = info.values.empty() ? std::string() : info.on;
    } else {
      value = fmt::format("{}", fmt::join(info.values, "\n"));
    }
    if (!template_) continue;
    auto path = quarn_xfa::data::path::data_path(*template_, som);
    // A field bound to no data has no data node to bring in line.
    if (path.empty()) continue;
    // A missing data node reads as empty text, so a field reset to empty queues no operation for
    // it.
    std::string current;
    if (data_) {
      if (auto text = data_->text_at(path)) current = std::string(*text);
    }
    if (current != value) {
      data_op(quarn_xfa::data::op::SetValue{std::move(path), std::move(value)});
      changes_.values += 1;
    }
  }
  live_.reset();
  return {};
}

}  // namespace quarn_engine::xfa
