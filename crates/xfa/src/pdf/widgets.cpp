// Field widgets of written pages. The page writer starts each widget's
// annotation (what every widget shares); the kind then adds its field type,
// flags, values, appearance states and actions, and decides where the
// widget sits in the field tree: a top-level field of its own, a kid of a
// radio group's field, or a kid of the parents rebuilt from a dotted
// signature name. The private TQ… keys lead the rest of the program from a
// field back to the form's node.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "../text.hpp"
#include "quarn_platform/split.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_xfa/data/values.hpp"
#include "quarn_xfa/pdf/common.hpp"
#include "quarn_xfa/pdf/emitter.hpp"

namespace quarn_xfa::pdf {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;
namespace items = layout::items;
using Kind = items::WidgetKind;

namespace {

namespace flag {
// These are the bits of the PDF Ff entry. Each is a single bit, so adding two different flags
// equals combining them, as in 32768 + 16384 = 49152 for a radio group; adding one twice would set
// another bit.
constexpr std::uint32_t kReadOnly = 1;
constexpr std::uint32_t kMultiline = 4096;
constexpr std::uint32_t kPassword = 8192;
constexpr std::uint32_t kNoToggleToOff = 16384;
constexpr std::uint32_t kRadio = 32768;
constexpr std::uint32_t kPushButton = 65536;
constexpr std::uint32_t kCombo = 131072;
constexpr std::uint32_t kEdit = 262144;
constexpr std::uint32_t kMultiSelect = 2097152;
constexpr std::uint32_t kDoNotScroll = 8388608;
}  // namespace flag

constexpr std::uint32_t kMaxLen = 100000;
constexpr std::size_t kMaxNameSegments = 32;

Object text_string(std::string_view s) {
  return Object(PdfString::text(s));
}

// NaN and out-of-range values both land inside [lo, hi].
double clamped(double v, double lo, double hi) {
  // std::clamp hands NaN back unchanged because comparisons with it are false, so it is caught
  // first. With limits 0.1 and 12, a value of 20 becomes 12 and NaN becomes 0.1.
  return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

Array colour(const items::Rgb& c) {
  return Array{Object::real(clamped(c[0], 0, 1)), Object::real(clamped(c[1], 0, 1)),
               Object::real(clamped(c[2], 0, 1))};
}


// The lines of a multi-select value that are not empty (a carriage return
// before a line feed is dropped).
std::vector<std::string_view> lines_of(std::string_view value) {
  return quarn_platform::split::non_empty(quarn_platform::split::lines(value));
}

// A multi-select value holds one choice per line. A single line is written as a plain string,
// several as an array, and a value with no filled line as an empty array.
Object choice_value(std::string_view value, bool multi_select) {
  if (!multi_select) return text_string(value);
  const auto lines = lines_of(value);
  if (lines.size() == 1) return text_string(lines[0]);
  Array out;
  for (std::string_view line : lines) out.push_back(text_string(line));
  return Object(std::move(out));
}

// A date picture as a script string literal: quotes and backslashes
// escaped, controls, line separators and everything beyond ASCII as \u
// escapes in lower-case hexadecimal. The action's script is stored as bytes
// that a viewer reads as PDF text, which would misread UTF-8.
std::string picture_literal(std::string_view picture) {
  std::string out = "\"";
  auto unit = [&](std::uint32_t u) { out += fmt::format("\\u{:04x}", u); };
  for (std::size_t pos = 0; pos < picture.size();) {
    // The decoder moves pos forward itself, which is why the loop has no increment.
    const char32_t c = quarn_platform::utf8::next_lossy(picture, pos);
    if (c == U'"' || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  out += '"';
  return out;
}

std::vector<std::string_view> split_dots(std::string_view som) { return quarn_platform::split::pieces(som, '.'); }

// Left alignment writes nothing, as 0 is the PDF default for Q.
void alignment(Dict& dict, items::Align align) {
  if (align == items::Align::Center) dict.set("Q", Object(1));
  if (align == items::Align::Right) dict.set("Q", Object(2));
}

// Both states get an empty form of the widget's size. The key under N is what gives the on state
// its name, so AS and V must use that same string or Off.
Dict on_off_appearance(quarn_cos::document::Document& doc, const items::Widget& w, const std::string& state) {
  Dict normal;
  normal.set(state, Object(common::empty_form(doc, w.width, w.height)));
  normal.set("Off", Object(common::empty_form(doc, w.width, w.height)));
  Dict ap;
  ap.set("N", Object(std::move(normal)));
  return ap;
}

}  // namespace

// Builds the default appearance string: font resource name, size, then fill colour. A viewer looks
// the font name up in the AcroForm's DR, which write_form fills.
std::string Emitter::da(const items::TextStyle& style) {
  return fmt::format("/{} {} Tf {} rg", font_of(style.family, style.bold, style.italic).first,
                     common::n(style.size), common::rgb(style.colour));
}

// Gives a name that no other field holds. A reserved name is already in names, so the first insert
// fails and erasing the reservation lets exactly one caller have it. With "Total" reserved, three
// calls return "Total", "Total_1" and "Total_2".
std::string Emitter::unique_name(std::string_view name) {
  std::string base(name);
  if (names.insert(base).second || reserved.erase(base) > 0) return base;
  // The counter is kept per base name, so a later call goes on from the last suffix instead of
  // trying them all again.
  std::uint32_t& next = name_counters.try_emplace(base, 1).first->second;
  for (;; ++next) {
    std::string candidate = fmt::format("{}_{}", base, next);
    if (names.insert(candidate).second) {
      ++next;
      return candidate;
    }
  }
}

namespace {

// The entries of one kind of widget, with what the kind needs of the
// emitter (parents made once, names taken, selected radio states).
struct KindWriter {
  // The members only refer to the caller's objects, so a writer must not outlive the std::visit
  // call it is made for. The widget's kind picks the overload; a kind without one does not
  // compile.
  Emitter& e;
  const items::Widget& w;
  Dict& dict;
  Dict& mk;
  WidgetPlace& place;

  // Shared by text, password and date fields. Setting is_field leaves the naming and the
  // registration to Emitter::widget.
  void text_like(bool password) {
    dict.set("FT", Object::name("Tx"));
    if (w.multiline) place.flags += flag::kMultiline;
    if (password) place.flags += flag::kPassword;
    if (w.do_not_scroll) place.flags += flag::kDoNotScroll;
    // A limit of 250000 characters would be written as 100000.
    if (w.max_chars) dict.set("MaxLen", Object(std::min(*w.max_chars, kMaxLen)));
    alignment(dict, w.align);
    if (w.value) dict.set("V", text_string(*w.value));
    if (w.default_value) dict.set("DV", text_string(*w.default_value));
    place.is_field = true;
  }

  void operator()(const Kind::TextField&) { text_like(false); }
  void operator()(const Kind::PasswordField&) { text_like(true); }

  void operator()(const Kind::DateField& date) {
    text_like(false);
    const std::string picture = picture_literal(date.picture);
    Dict aa;
    // AFDate_FormatEx and AFDate_KeystrokeEx are built-in viewer functions: F runs when the value
    // is shown, K on each change. The picture goes in as a finished literal, so a quote inside it
    // cannot end the string.
    aa.set("F", common::js_action("AFDate_FormatEx(" + picture + ");"));
    aa.set("K", common::js_action("AFDate_KeystrokeEx(" + picture + ");"));
    dict.set("AA", Object(std::move(aa)));
  }

  void operator()(const Kind::ChoiceList& choice) {
    dict.set("FT", Object::name("Ch"));
    // The edit flag has a meaning only on a combo box, so it is added only together with kCombo;
    // an editable one gets 131072 + 262144 = 393216.
    if (!choice.list_box) place.flags += flag::kCombo + (choice.editable ? flag::kEdit : 0);
    if (choice.multi_select) place.flags += flag::kMultiSelect;
    Array opt;
    for (const auto& [exported, shown] : choice.options) {
      // An option whose exported and shown texts agree is a single string, otherwise a pair with
      // the exported text first.
      if (exported == shown)
        opt.push_back(text_string(exported));
      else
        opt.push_back(Object(Array{text_string(exported), text_string(shown)}));
    }
    dict.set("Opt", Object(std::move(opt)));
    alignment(dict, w.align);
    if (w.value) {
      dict.set("V", choice_value(*w.value, choice.multi_select));
      const std::vector<std::string_view> selected =
          choice.multi_select ? lines_of(*w.value) : std::vector<std::string_view>{*w.value};
      std::vector<std::size_t> indexes;
      for (std::string_view value : selected) {
        const auto it = std::ranges::find_if(choice.options, [&](const auto& o) { return o.first == value; });
        if (it != choice.options.end())
          indexes.push_back(static_cast<std::size_t>(it - choice.options.begin()));
      }
      std::ranges::sort(indexes);
      indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
      if (!indexes.empty()) {
        Array i;
        for (std::size_t index : indexes) i.emplace_back(index);
        dict.set("I", Object(std::move(i)));
      }
    }
    if (w.default_value) dict.set("DV", choice_value(*w.default_value, choice.multi_select));
    place.is_field = true;
  }

  void operator()(const Kind::SignatureField&) {
    dict.set("FT", Object::name("Sig"));
    // walk_fields gathered these before the pages were written. The signature value and its
    // appearance are put back under the same SOM, and the field becomes read-only whatever the
    // layout said.
    if (auto it = e.signed_values.find(w.som); it != e.signed_values.end()) {
      dict.set("V", it->second.value);
      if (it->second.appearance) dict.set("AP", *it->second.appearance);
      place.flags = flag::kReadOnly;
    }
    place.is_field = true;
    // A dotted name is rebuilt as a hierarchy of parent fields, unless it
    // cannot be: too many segments, an empty one, or a clash with a name
    // already taken.
    if (w.som.find('.') == std::string::npos) return;
    // Each early return from here on leaves is_field set, so the widget falls back to a top-level
    // field under its layout name.
    const auto segments = split_dots(w.som);
    if (segments.size() > kMaxNameSegments ||
        std::ranges::any_of(segments, [](std::string_view part) { return part.empty(); }))
      return;
    std::string prefix;
    // This pass only checks, so a clash is found before any parent object has been added. For
    // a.b.c it tests a, a.b and a.b.c. Parents made earlier are in names as well, so they must be
    // recognised as groups first or they would count as clashes.
    for (std::size_t k = 0; k < segments.size(); ++k) {
      if (k) prefix += '.';
      prefix += segments[k];
      if (k + 1 < segments.size() && e.groups.contains(prefix)) continue;
      if (e.names.contains(prefix)) return;
    }
    std::string full;
    std::optional<ObjRef> parent;
    // The second pass goes over the parents only, reusing those that exist and making the rest
    // from the top down. The path in above was found or made in the previous round, so its group
    // entry exists.
    for (std::size_t k = 0; k + 1 < segments.size(); ++k) {
      const std::string above = full;
      if (k) full += '.';
      full += segments[k];
      if (auto it = e.groups.find(full); it != e.groups.end()) {
        parent = it->second.first;
        continue;
      }
      Dict node;
      node.set("T", text_string(segments[k]));
      // Stays empty for now: the kids collect in the group's list, and write_form stores them once
      // all pages are written.
      node.set("Kids", Object(Array{}));
      // The mark lets walk_fields pass through this node on a later layout without counting its
      // name as one of the document's own.
      node.set(std::string(quarn_cos::private_keys::kXfaNode), Object(true));
      if (parent) node.set("Parent", Object(*parent));
      const ObjRef ref = e.doc.add(Object(std::move(node)));
      if (parent)
        e.groups[above].second.push_back(ref);
      else
        e.fields.push_back(ref);
      e.groups[full] = {ref, {}};
      e.names.insert(full);
      parent = ref;
    }
    // At least one dot means at least one parent, so parent is set here. The widget takes only its
    // last segment as T, and full holds the parent's path, a.b for a.b.c.
    dict.set("T", text_string(segments.back()));
    dict.set("Parent", Object(*parent));
    place.is_field = false;
    place.parent_path = full;
  }

  void operator()(const Kind::ImageField&) {
    dict.set("FT", Object::name("Btn"));
    // An image field is written as a push button; this key is what tells it apart from a real one.
    dict.set(std::string(quarn_cos::private_keys::kXfaImage), Object(true));
    place.flags += flag::kPushButton;
    place.is_field = true;
  }

  void operator()(const Kind::CheckBox& box) {
    dict.set("FT", Object::name("Btn"));
    const std::string state = common::state_name(box.on);
    // A value being present means the box is on. V and AS have to agree, and both name a state
    // that the appearance below defines.
    const Object shown = Object::name(w.value ? state : "Off");
    dict.set("V", shown);
    dict.set("AS", shown);
    if (w.default_value && data::values::is_on(*w.default_value, state)) dict.set("DV", Object::name(state));
    dict.set("AP", Object(on_off_appearance(e.doc, w, state)));
    Array values;
    for (const std::string& item : w.items) values.push_back(text_string(item));
    dict.set(std::string(quarn_cos::private_keys::kXfaItems), Object(std::move(values)));
    place.is_field = true;
  }

  void operator()(const Kind::RadioButton& radio) {
    // Buttons of one group name share one field, on whatever page they are.
    auto group = e.radio_groups.find(radio.group);
    // Only the first button of a group makes the parent field. Its V and Kids are placeholders
    // that write_form replaces, since later pages may add buttons or the selected one.
    if (group == e.radio_groups.end()) {
      const std::string_view som = w.som;
      Dict parent;
      parent.set("FT", Object::name("Btn"));
      parent.set("Ff", Object(flag::kRadio + flag::kNoToggleToOff));
      // Under a name a field of the document's own holds, the group would be read as that same field.
      parent.set("T", text_string(e.unique_name(radio.group)));
      parent.set("V", Object::name("Off"));
      parent.set("DA", Object::string(Emitter::da(w.style)));
      parent.set("Kids", Object(Array{}));
      // The group's SOM is the button's without its last part, so form.size.small gives form.size;
      // a SOM without a dot is kept whole.
      parent.set("TQSom", text_string(som.substr(0, som.rfind('.'))));
      const ObjRef ref = e.doc.add(Object(std::move(parent)));
      group = e.radio_groups.emplace(radio.group, std::pair{ref, std::vector<ObjRef>{}}).first;
      e.fields.push_back(ref);
      // The whole group counts as one field; Emitter::widget does not count its buttons.
      ++e.field_count;
    }
    dict.set("Parent", Object(group->second.first));
    dict.set(std::string(quarn_cos::private_keys::kXfaOn), text_string(radio.on));
    const std::string state = common::state_name(radio.on);
    dict.set("AS", Object::name(w.value ? state : "Off"));
    // Should several buttons of a group be on, the one written last decides the group's value.
    if (w.value) e.states[radio.group] = state;
    dict.set("AP", Object(on_off_appearance(e.doc, w, state)));
    // The button inherits this from the parent field, which got it from the group's first button.
    dict.remove("DA");
  }

  void operator()(const Kind::PushButton& button) {
    dict.set("FT", Object::name("Btn"));
    place.flags += flag::kPushButton;
    mk.set("CA", text_string(button.caption));
    place.is_field = true;
    if (!w.action) return;
    Dict a;
    const auto& action = w.action->value;
    if (std::holds_alternative<items::Action::Reset>(action)) {
      a.set("S", Object::name("ResetForm"));
    } else if (std::holds_alternative<items::Action::Print>(action)) {
      a.set("S", Object::name("Named"));
      a.set("N", Object::name("Print"));
    } else if (std::holds_alternative<items::Action::SaveAs>(action)) {
      a.set("S", Object::name("Named"));
      a.set("N", Object::name("SaveAs"));
    } else if (const auto* url = std::get_if<items::Action::Url>(&action)) {
      // A button opens only what a link in the form's text may open.
      if (!usable_link(url->address)) {
        // An unusable address leaves the button without an action. The note's text up to its colon
        // serves as the key under which it is reported once.
        e.note_once(kLinkNote.substr(0, kLinkNote.find(':')), std::string(kLinkNote));
        return;
      }
      a.set("S", Object::name("URI"));
      a.set("URI", Object::string(text::trim(url->address)));
    } else {
      // The remaining actions have no PDF counterpart here, so the button is only marked and gets
      // no A entry.
      dict.set(std::string(quarn_cos::private_keys::kXfaClick), Object(true));
      return;
    }
    dict.set("A", Object(std::move(a)));
  }
};

}  // namespace

// Fills dict and mk for the widget's kind and returns its flags and place in the field tree. The
// read-only flag is set first because the writers add to it.
WidgetPlace Emitter::populate_widget_kind(const items::Widget& w, Dict& dict, Dict& mk) {
  WidgetPlace place;
  place.flags = w.read_only ? flag::kReadOnly : 0;
  std::visit(KindWriter{*this, w, dict, mk, place}, w.kind.value);
  return place;
}

// Writes one widget: the shared entries, then those of its kind, then its links. MK and Ff wait
// until the kind is done, because the kind may add a caption or flags.
void Emitter::widget(PageState& s, const items::Widget& w) {
  Dict dict;
  dict.set("Type", Object::name("Annot"));
  dict.set("Subtype", Object::name("Widget"));
  // The print flag: without it the widget would show on screen but be missing on paper.
  dict.set("F", Object(4));
  dict.set("P", Object(s.page));
  // The layout measures down from the top of the page, PDF up from the bottom. On a page 792 high,
  // a widget at y 100 with height 20 spans 672 to 692.
  dict.set("Rect", Object(Array{Object::real(w.x), Object::real(s.height - (w.y + w.height)),
                                Object::real(w.x + w.width), Object::real(s.height - w.y)}));
  dict.set("DA", Object::string(da(w.style)));
  if (w.tooltip) dict.set("TU", text_string(*w.tooltip));
  dict.set("TQSom", text_string(w.som));
  const bool bordered = w.border_style != 0;
  Dict bs;
  // Width 0 stands for no border, so a bordered widget gets at least 0.1.
  bs.set("W", Object::real(bordered ? clamped(w.border_width, 0.1, 12) : 0));
  bs.set("S", Object::name(w.border_style == 2 ? "U" : "S"));
  dict.set("BS", Object(std::move(bs)));
  const auto* box = std::get_if<items::WidgetKind::CheckBox>(&w.kind.value);
  const auto* radio = std::get_if<items::WidgetKind::RadioButton>(&w.kind.value);
  if ((box && box->round) || (radio && radio->round)) dict.set(std::string(quarn_cos::private_keys::kXfaRound), Object(true));
  Dict mk;
  if (w.border_color && bordered) mk.set("BC", Object(colour(*w.border_color)));
  if (w.background) mk.set("BG", Object(colour(*w.background)));

  const WidgetPlace place = populate_widget_kind(w, dict, mk);
  if (!mk.empty()) dict.set("MK", Object(std::move(mk)));
  if (place.flags != 0) dict.set("Ff", Object(place.flags));
  // A field of the document's own, or one written earlier, may already
  // hold the layout's name.
  if (place.is_field) dict.set("T", text_string(unique_name(w.name)));
  const ObjRef ref = doc.add(Object(std::move(dict)));

  // A widget with a name of its own becomes a top-level field, a dotted signature joins its
  // parent's list, and a radio button joins its group's list. The lists of the last two are
  // written out by write_form.
  if (place.is_field) {
    fields.push_back(ref);
    ++field_count;
  } else if (place.parent_path) {
    if (auto it = groups.find(*place.parent_path); it != groups.end()) it->second.second.push_back(ref);
    // Holds the signature's full dotted name, so that no later field or parent takes it.
    names.insert(w.som);
    ++field_count;
  } else if (radio) {
    if (auto it = radio_groups.find(radio->group); it != radio_groups.end()) it->second.second.push_back(ref);
  }
  // The page lists each widget, wherever it sits in the field tree; otherwise it would belong to
  // the form but not be drawn.
  s.annotations.push_back(ref);
}

}  // namespace quarn_xfa::pdf
