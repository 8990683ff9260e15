/*
 * Creates a form field on a page: settles its name, builds its widget dictionary, links it into
 * the field tree and the page, and draws it. add_field drives this, taking the keys common to all
 * kinds from widget_dict and those of one kind from add_kind_keys. For most kinds the widget is
 * also the field, while a radio button becomes a child of a group field that holds the shared
 * keys. The page, size and name checks come before ensure_form and the first new object. The
 * redraw comes last because it finds the field by reading the form again.
 */
#include <fmt/format.h>

#include <cmath>

#include "quarn_forms/author/lifecycle.hpp"
#include "quarn_forms/author/tree.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/af/calc.hpp"
#include "quarn_forms/af/script.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/appearances/redraw.hpp"
#include "quarn_forms/values.hpp"
#include "text.hpp"

namespace quarn_forms::author {

using quarn_cos::object::Array;
using quarn_cos::object::Object;

namespace {

// Indexed by the position of the alternative in the NewField variant, so the order here must
// follow the order there, and a new alternative needs an entry at the same place.
constexpr std::string_view kBaseNames[] = {"Text",     "Date",   "Check Box", "Group",    "Dropdown",
                                           "List Box", "Button", "Image",     "Signature"};

}  // namespace

std::string_view base_name(const NewField& field) { return kBaseNames[field.kind.index()]; }

FormError invalid(std::string message) { return FormError::invalid(std::move(message)); }

// The number of members tells the colour space in /MK, so three of them make this RGB.
Object rgb(double r, double g, double b) { return Object(Array{Object::real(r), Object::real(g), Object::real(b)}); }

}  // namespace quarn_forms::author

namespace quarn_forms::author::lifecycle {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

namespace {

constexpr double kMinSide = 4.0;
// Size 0 in a /DA string means that the size is fitted to the widget, so the mark grows with its
// box.
constexpr std::string_view kCheckDa = "/ZaDb 0 Tf 0 g";
constexpr std::string_view kChoiceDa = "/Helv 12 Tf 0 g";
// /Ff bits are numbered from 1 in the PDF standard: Edit is bit 19, so 1 << 18 = 262144.
// MultiSelect is bit 22 and NoToggleToOff bit 15 in the same way.
constexpr std::uint32_t kFlagEdit = 262144;
constexpr std::uint32_t kFlagMultiSelect = 2097152;
constexpr std::uint32_t kFlagNoToggleToOff = 16384;

// For /DA strings and scripts, whose bytes go in as they stand; option texts and captions go
// through PdfString::text instead.
Object literal(std::string_view bytes) { return Object::string(bytes); }

Dict javascript(std::string_view script) {
  Dict action;
  action.set("S", Object::name("JavaScript"));
  action.set("JS", literal(script));
  return action;
}

// An option written as a single string serves as export value and displayed text at once.
Object options_array(const std::vector<std::string>& options) {
  Array out;
  for (const auto& o : options) out.emplace_back(PdfString::text(o));
  return Object(std::move(out));
}

// Sets the keys of one kind of field into the widget dictionary.
std::expected<void, FormError> add_kind_keys(Dict& w, const NewField& kind) {
  // A copy of the /MK that widget_dict made, so that a button keeps the border colour while its
  // other keys change. The copy has to be set back into `w` to count.
  auto mk = [&]() {
    const Object* current = w.get("MK");
    return current && current->as_dict() ? *current->as_dict() : Dict{};
  };
  // The last branch takes every alternative not named before it, so a new kind of field without
  // its own branch would become a signature field.
  return std::visit(
      [&](const auto& k) -> std::expected<void, FormError> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, NewField::Text>) {
          w.set("FT", Object::name("Tx"));
          w.set("DA", literal(kDefaultDa));
          if (k.multiline) w.set("Ff", Object(kFlagMultiline));
        } else if constexpr (std::is_same_v<K, NewField::Date>) {
          w.set("FT", Object::name("Tx"));
          w.set("DA", literal(kDefaultDa));
          Dict aa;
          // The format script and the keystroke script must hold the same date pattern, or typing
          // would be checked against another form than the one shown.
          aa.set("F", Object(javascript("AFDate_FormatEx(\"mm/dd/yyyy\");")));
          aa.set("K", Object(javascript("AFDate_KeystrokeEx(\"mm/dd/yyyy\");")));
          w.set("AA", Object(std::move(aa)));
        } else if constexpr (std::is_same_v<K, NewField::CheckBox>) {
          w.set("FT", Object::name("Btn"));
          w.set("V", Object::name("Off"));
          w.set("AS", Object::name("Off"));
          w.set("DA", literal(kCheckDa));
        } else if constexpr (std::is_same_v<K, NewField::Radio>) {
          // The button gets no /FT, /DA or /V because it inherits them from the group that
          // add_field makes. Off is the reserved name of the unselected state. With
          // off_with_spaces set, " Off " is refused as well; without it, only the exact word.
          auto trimmed = detail::trim(k.export_value);
          if (trimmed.empty() || k.export_value == "Off" || (k.off_with_spaces && trimmed == "Off"))
            return std::unexpected(invalid("a radio button needs an export value other than Off"));
          w.set("AS", Object::name("Off"));
        } else if constexpr (std::is_same_v<K, NewField::Combo>) {
          w.set("FT", Object::name("Ch"));
          w.set("DA", literal(kChoiceDa));
          w.set("Ff", Object(k.editable ? kFlagCombo | kFlagEdit : kFlagCombo));
          w.set("Opt", options_array(k.options));
        } else if constexpr (std::is_same_v<K, NewField::List>) {
          w.set("FT", Object::name("Ch"));
          w.set("DA", literal(kChoiceDa));
          // Without the Combo flag a /Ch field is a list box, so 0 is a complete value here.
          w.set("Ff", Object(k.multi_select ? kFlagMultiSelect : 0u));
          w.set("Opt", options_array(k.options));
        } else if constexpr (std::is_same_v<K, NewField::Button>) {
          w.set("FT", Object::name("Btn"));
          w.set("Ff", Object(kFlagPushButton));
          w.set("DA", literal(kDefaultDa));
          Dict m = mk();
          m.set("BG", rgb(0.86, 0.86, 0.86));
          m.set("CA", Object(PdfString::text(k.caption)));
          w.set("MK", Object(std::move(m)));
        } else if constexpr (std::is_same_v<K, NewField::Image>) {
          w.set("FT", Object::name("Btn"));
          w.set("Ff", Object(kFlagPushButton));
          w.set("DA", literal(kDefaultDa));
          Dict m = mk();
          // The picture stands without frame or fill, so the colours from widget_dict go; /TP 1
          // asks for the icon alone.
          m.remove("BC");
          m.remove("BG");
          m.set("TP", Object(1));
          w.set("MK", Object(std::move(m)));
          w.set("A", Object(javascript("event.target.buttonImportIcon();")));
        } else {
          w.set("FT", Object::name("Sig"));
        }
        return {};
      },
      kind.kind);
}

std::expected<void, FormError> store_dict(Document& document, ObjRef ref, Dict dict) {
  if (auto r = document.set_existing(ref.num, ref.generation, Object(std::move(dict))); !r)
    return std::unexpected(FormError::cos(r.error()));
  return {};
}

}  // namespace

Dict widget_dict(ObjRef page, const std::array<double, 4>& rect) {
  Dict w;
  w.set("Type", Object::name("Annot"));
  w.set("Subtype", Object::name("Widget"));
  w.set("Rect", Object(Array{Object::real(rect[0]), Object::real(rect[1]), Object::real(rect[2]),
                             Object::real(rect[3])}));
  w.set("P", Object(page));
  // 4 is the annotation's Print bit; without it the field would show on screen but be missing on
  // paper.
  w.set("F", Object(4));
  Dict mk;
  mk.set("BC", rgb(0.55, 0.55, 0.55));
  mk.set("BG", rgb(1.0, 1.0, 1.0));
  w.set("MK", Object(std::move(mk)));
  Dict bs;
  bs.set("W", Object(1));
  bs.set("S", Object::name("S"));
  w.set("BS", Object(std::move(bs)));
  return w;
}

// Returns the full name under which the field can be found afterwards, which is the group's name
// for a button that joins an existing group. `page` counts from 0, the error text from 1.
std::expected<std::string, FormError> add_field(Document& document, std::size_t page, std::array<double, 4> rect,
                                                const NewField& kind, std::optional<std::string> name) {
  const auto pages = read::page_refs(document);
  if (page >= pages.size()) return std::unexpected(invalid(fmt::format("page {} does not exist", page + 1)));
  // The corners may come in any order: 200 300 100 280 becomes 100 280 200 300.
  const std::array<double, 4> box{std::min(rect[0], rect[2]), std::min(rect[1], rect[3]),
                                  std::max(rect[0], rect[2]), std::max(rect[1], rect[3])};
  // The finite test is needed beside the size tests, because a comparison with NaN is false and an
  // infinite side is not too small.
  if (!std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); }) ||
      box[2] - box[0] < kMinSide || box[3] - box[1] < kMinSide)
    return std::unexpected(invalid("the field is too small"));

  auto form_read = read::enumerate(document);
  if (!form_read) return std::unexpected(form_read.error());
  const std::vector<Field>& fields = form_read->fields;

  const auto* radio = std::get_if<NewField::Radio>(&kind.kind);
  std::string chosen;
  // A given name wins, without its outer spaces. A radio button without a name takes that of its
  // group. In the other cases, a blank name among them, a free name is made from the base name.
  if (name && !detail::trim(*name).empty()) {
    chosen = std::string(detail::trim(*name));
  } else if (!name && radio && radio->group && !detail::trim(*radio->group).empty()) {
    chosen = std::string(detail::trim(*radio->group));
  } else {
    std::vector<std::string> taken;
    for (const auto& f : fields) taken.push_back(f.name);
    chosen = tree::free_name(base_name(kind), tree::top_names(document), taken);
  }
  auto parts = tree::name_parts(chosen);
  if (!parts) return std::unexpected(parts.error());

  // A button joins only a radio field whose full name equals the group's exactly. The clash check
  // is skipped then, since the name is meant to exist already.
  const Field* group = nullptr;
  if (radio && radio->group) {
    for (const auto& f : fields)
      if (f.kind == FieldKind::Radio && f.name == *radio->group) {
        group = &f;
        break;
      }
  }
  if (!group) {
    for (const auto& f : fields)
      if (auto message = tree::clash(chosen, f.name)) return std::unexpected(invalid(std::move(*message)));
  }

  auto form = tree::ensure_form(document);
  if (!form) return std::unexpected(form.error());
  Dict widget = widget_dict(pages[page], box);
  const std::string reported = group ? *radio->group : chosen;
  if (auto keys = add_kind_keys(widget, kind); !keys) return std::unexpected(keys.error());
  const ObjRef widget_ref = document.add(Object(widget));

  if (!radio) {
    if (auto attached = tree::attach(document, *form, widget_ref, *parts); !attached)
      return std::unexpected(attached.error());
  } else {
    ObjRef group_ref;
    if (group) {
      group_ref = group->object;
    } else {
      Dict g;
      // These keys stand once in the group and are inherited by its buttons; /V Off means that
      // none is selected yet.
      g.set("FT", Object::name("Btn"));
      g.set("Ff", Object(kFlagRadio | kFlagNoToggleToOff));
      g.set("V", Object::name("Off"));
      g.set("DA", literal(kCheckDa));
      g.set("Kids", Object(Array{}));
      group_ref = document.add(Object(std::move(g)));
      if (auto attached = tree::attach(document, *form, group_ref, *parts); !attached)
        return std::unexpected(attached.error());
    }
    widget.set("Parent", Object(group_ref));
    if (auto stored = store_dict(document, widget_ref, widget); !stored) return std::unexpected(stored.error());
    // The group is read from the document only now, so that whatever attach stored in it is kept
    // when /Kids is replaced.
    auto held = document.get(group_ref);
    const Dict* gd = held->dict_or_stream_dict();
    if (!gd) return std::unexpected(FormError::cos(CosError::not_dictionary(group_ref)));
    Dict changed = *gd;
    Array kids = tree::list_of(document, group_ref, "Kids");
    kids.emplace_back(widget_ref);
    changed.set("Kids", Object(std::move(kids)));
    Object copy = *held;
    *copy.dict_or_stream_dict_mut() = std::move(changed);
    if (auto r = document.set_existing(group_ref.num, group_ref.generation, std::move(copy)); !r)
      return std::unexpected(FormError::cos(r.error()));

    // The redraw below names the on state after what it reads from the widget and falls back to
    // Yes. An /AP whose state carries the export value must therefore be stored first, and this
    // hand-made record stands in for a widget not yet read.
    Widget record;
    record.object = widget_ref;
    record.page = page;
    record.rect = box;
    record.on_state = radio->export_value;
    record.state = "Off";
    widget.set("AP", Object(appearance::check_box_states(document, record, FieldKind::Radio, radio->export_value,
                                                          kCheckDa)));
    if (auto stored = store_dict(document, widget_ref, std::move(widget)); !stored)
      return std::unexpected(stored.error());
  }

  if (auto added = tree::add_to_page(document, pages[page], widget_ref.num); !added)
    return std::unexpected(added.error());
  // Redraws the whole field, so the other buttons of a joined group are drawn again too.
  if (auto drawn = look::redraw_widgets(document, reported, std::nullopt); !drawn)
    return std::unexpected(drawn.error());
  return reported;
}

}  // namespace quarn_forms::author::lifecycle
