// Form fields (from the field tree and from widgets the tree misses), the
// XFA rendering state and the layers of the default configuration.

#include <algorithm>
#include <array>

#include "inspect/structure_source.hpp"
#include "inspect/text_util.hpp"
#include "quarn_model/optional_content.hpp"
#include "quarn_platform/utf16.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/inspect/resources.hpp"

namespace quarn_render::inspect::core {

namespace {

// The count includes the widget itself, so a chain of 64 objects is accepted and the 65th makes
// the widget be dropped.
constexpr std::size_t kParentClimb = 65;
constexpr std::uint64_t kXfaPacketLimit = 16777216;  // 16 MiB decoded
// Shared by all radio groups together, not granted to each.
constexpr std::size_t kRadioReferences = 4096;

// An XML packet's bytes as text, by its byte-order mark or first character.
std::string packet_text(std::span<const std::uint8_t> b) {
  auto lossy = [](std::span<const std::uint8_t> s) {
    return detail::utf8_lossy(std::string_view(reinterpret_cast<const char*>(s.data()), s.size()));
  };
  // A single byte can hold neither a byte-order mark nor a two-byte character, and the tests below
  // read b[1].
  if (b.size() < 2) return lossy(b);
  using quarn_platform::utf16::Order;
  if (auto order = quarn_platform::utf16::bom(b))
    return quarn_platform::utf16::bytes_to_utf8(b.subspan(2), *order);
  // Without a mark, the packet is taken to begin with "<": 00 3C means big-endian UTF-16 and 3C 00
  // little-endian. Nothing is cut off here, because these bytes are text.
  if (b[0] == 0x00 && b[1] == 0x3C) return quarn_platform::utf16::bytes_to_utf8(b, Order::Big);
  if (b[0] == 0x3C && b[1] == 0x00) return quarn_platform::utf16::bytes_to_utf8(b, Order::Little);
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return lossy(b.subspan(3));
  return lossy(b);
}

}  // namespace

// Works in two passes that share visited_fields_: first down from /Fields, then up from each
// widget to its topmost field, which is read only if the set doesn't hold it yet.
void Inspector::read_fields(const Dict& catalog, DocInfo& info) {
  if (const Dict* form = dict_entry(catalog, "AcroForm"))
    if (const Object* fields = form->get("Fields"))
      if (const auto* arr = resolve(*fields).as_array())
        for (const auto& f : *arr) field(f, nullptr, info.fields, visited_fields_, 0);

  // Widgets whose fields the /Fields array leaves out: those the walk over
  // the annotations met, or every page's widgets found here.
  std::vector<ObjRef> widgets;
  if (field_widgets_) {
    // Taking the list empties the member, so a further call would search the pages itself.
    widgets = std::move(*field_widgets_);
    field_widgets_.reset();
  } else {
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      if (!structure_.page_may_hold(p, quarn_cos::document::page_tree::kAnnots)) continue;
      auto entry = structure_.page_entry(p, pages_[p], "Annots");
      if (!entry || !*entry) continue;
      const Object* annots = *entry;
      const auto* arr = resolve(*annots).as_array();
      if (!arr) continue;
      for (const auto& e : *arr) {
        const auto r = e.as_ref();
        // Only an annotation that is an indirect object can be followed, as the climb and the
        // visited set both work on references.
        if (!r) continue;
        // A glance tells most annotations from a widget of a field without
        // reading them whole.
        const Dict* w = annotation_glance(e);
        if (!w) w = dict(e);
        if (!w || w->name("Subtype") != "Widget") continue;
        // With no field type, name or parent, the widget shows no sign of belonging to a field.
        if (!w->contains("FT") && !w->contains("T") && !w->contains("Parent")) continue;
        widgets.push_back(*r);
      }
    }
  }
  for (const ObjRef r : widgets) {
    // Climbs /Parent to the root of the field. If widget 12 has parent 9 and 9 has parent 4, which
    // has none, the field is read from 4, so that names and values inherited on the way down are
    // not lost.
    ObjRef current = r;
    std::unordered_set<ObjRef> chain{current};
    bool skip = false;
    while (true) {
      const Object current_ref(current);
      const Dict* cd = dict(current_ref);
      // A break anywhere in the chain drops the widget, rather than reading a field from the
      // middle of its tree.
      if (!cd) {
        skip = true;
        break;
      }
      const Object* parent = cd->get("Parent");
      if (!parent || !parent->as_ref()) break;
      // A failed insert means the chain has come back to an object it already holds; without this
      // test the loop would not end.
      if (!chain.insert(*parent->as_ref()).second || chain.size() >= kParentClimb) {
        skip = true;
        break;
      }
      current = *parent->as_ref();
    }
    if (skip || visited_fields_.contains(current)) continue;
    field(Object(current), nullptr, info.fields, visited_fields_, 0);
  }
  // Runs after both passes so that fields found only through widgets count too.
  if (std::any_of(info.fields.begin(), info.fields.end(), [](const model::Field& f) { return f.has_actions; }))
    info.has_javascript = true;
}

// Has to run after read_fields, because the verdict depends on whether info.fields is empty.
// Without an /XFA entry, xfa_dynamic is left as it was.
void Inspector::read_xfa(const Dict& catalog, DocInfo& info) const {
  bool needs = false;
  if (const Object* nr = catalog.get("NeedsRendering")) needs = resolve(*nr).as_bool().value_or(false);
  const Dict* form = dict_entry(catalog, "AcroForm");
  if (!form) return;
  const Object* xfa = form->get("XFA");
  if (!xfa) return;

  const Object* packet = nullptr;
  const Object& x = resolve(*xfa);
  if (const auto* arr = x.as_array()) {
    // The array alternates packet names and packets, so ["template" s1 "config" s2] yields s2.
    // Only the first "config" is considered, and if nothing follows it there is no packet.
    for (std::size_t i = 0; i < arr->size(); ++i) {
      const auto* s = resolve((*arr)[i]).as_string();
      if (s && s->bytes == "config") {
        if (i + 1 < arr->size()) packet = &resolve((*arr)[i + 1]);
        break;
      }
    }
  } else if (x.is_stream()) {
    packet = &x;
  }
  bool forbidden = false;
  if (packet && packet->is_stream()) {
    const auto& stream = *packet->as_stream();
    std::optional<std::vector<std::uint8_t>> bytes;
    // If decoding fails or passes the limit, bytes stays empty and the configuration counts as not
    // forbidding anything.
    if (stream.dict.contains("Filter")) {
      if (auto decoded = stream.decoded_within(kXfaPacketLimit)) bytes = std::move(*decoded);
    } else {
      const auto raw = stream.data.span();
      bytes.emplace(raw.begin(), raw.end());
    }
    if (bytes) {
      const std::string text = packet_text(*bytes);
      static constexpr std::array<std::string_view, 5> kPath{"xdp", "config", "acrobat", "acrobat7",
                                                             "dynamicRender"};
      auto value = resources::xml_path_text(text, kPath);
      // The packet may be the whole xdp document or start at its config element, so the path is
      // tried again without its first step.
      if (!value) value = resources::xml_path_text(text, std::span(kPath).subspan(1));
      forbidden = value == "forbidden";
    }
  }
  // /NeedsRendering decides alone when true, even against "forbidden". Otherwise the form is
  // dynamic only if it has no ordinary fields and its configuration doesn't forbid it.
  info.xfa_dynamic = needs || (info.fields.empty() && !forbidden);
}

void Inspector::read_layers(const Dict& catalog, DocInfo& info) const {
  const Dict* props = dict_entry(catalog, "OCProperties");
  if (!props) return;
  const StructureSource source(structure_);
  const auto view = quarn_model::optional_content::read_configuration(source, *props);
  std::vector<model::Layer> layers;
  for (const ObjRef r : view.groups) {
    const Object group(r);
    const Dict* g = dict(group);
    if (!g) continue;
    const bool shown = view.shown(r);
    // Both visibility members start from the state the default configuration gives, and a group
    // without a readable name is called "Layer".
    layers.push_back({text(*g, "Name").value_or("Layer"), r, shown, shown});
  }
  info.layers = std::move(layers);

  std::vector<std::vector<model::Ref>> groups;
  const Dict* config = nullptr;
  if (const Object* d = props->get("D")) config = resolve(*d).as_dict();
  if (config)
    if (const Object* rb = config->get("RBGroups"))
      if (const auto* arr = resolve(*rb).as_array()) {
        // Counts references across groups: after a group of 4000, only 96 of the next group's are
        // taken and the reading stops there.
        std::size_t budget = kRadioReferences;
        for (const auto& e : *arr) {
          const auto* group = resolve(e).as_array();
          if (!group || group->empty()) continue;
          if (budget == 0) break;
          std::vector<model::Ref> taken;
          for (const auto& m : *group) {
            if (taken.size() >= budget) break;
            if (auto r = m.as_ref()) taken.push_back(*r);
          }
          // Charged before the size test, so groups that are dropped use up the budget as well.
          budget -= taken.size();
          // Fewer than two members leave nothing to switch between.
          if (taken.size() >= 2) groups.push_back(std::move(taken));
          if (budget == 0) break;
        }
      }
  info.layer_radio_groups = std::move(groups);
}

}  // namespace quarn_render::inspect::core
