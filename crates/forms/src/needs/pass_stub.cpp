// Stand-ins for generators and value helpers built elsewhere in this
// library: the simplest streams that keep callers working.

#include <string>

#include "needs/pass.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/appearances.hpp"
#include "quarn_forms/read.hpp"

namespace quarn_forms::appearance {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

namespace {
// Builds a compressed form XObject whose box is width by height. The content must not name fonts
// or other resources, since /Resources is left empty.
Stream simple_form(double width, double height, const std::string& content) {
  Dict dict;
  dict.set("Type", Object::name("XObject"));
  dict.set("Subtype", Object::name("Form"));
  set_form_box(dict, FormBox{false, {}, width, height});
  dict.set("Resources", Object(Dict()));
  return Stream::flate(std::move(dict),
                       std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}
}  // namespace

// A width of 100 and a height of 20 give the /BBox [0 0 100 20]. Without has_matrix a /Matrix
// already in the dictionary stays as it is.
void set_form_box(Dict& form, const FormBox& box) {
  form.set("BBox", Object(Array{Object(0.0), Object(0.0), Object(box.width), Object(box.height)}));
  if (box.has_matrix) {
    Array m;
    for (double v : box.matrix) m.emplace_back(v);
    form.set("Matrix", Object(std::move(m)));
  }
}

// There are no drawing operators for background or border, but the inset is the widget's real
// border width, so callers still lay out their content inside it.
std::pair<std::string, double> frame(const Document& document, const Dict& widget, double, double) {
  return {std::string(), border_width(document, widget)};
}

ButtonCaption button_caption(const Document&, std::string_view, std::string_view caption, double, double,
                             double fallback_size) {
  // The name after the slash in the ops and the returned font name must stay the same, or the
  // caller would register helvetica() under a name the ops never use. The box size plays no part:
  // the text is set at fallback_size.
  return {"BT /Helv " + n(fallback_size) + " Tf 0 g (" + std::string(caption) + ") Tj ET\n", "Helv",
          Object(helvetica()), std::nullopt};
}

FittedAppearance field_appearance_fit(const Document&, const Field&, const Widget& widget,
                                      const std::vector<std::string>& values, bool) {
  // A percent sign starts a comment in a content stream, so this line paints nothing. The values
  // "a" and "b" give "% value a b".
  std::string content = "% value";
  for (const auto& v : values) content += " " + v;
  content += "\n";
  const FontText helvetica_text{FontText::WinAnsi{}};
  // The subtraction relies on rect holding the lower left corner first. The first value alone is
  // checked for characters outside WinAnsi, and the empty test has to come before front().
  return {simple_form(widget.rect[2] - widget.rect[0], widget.rect[3] - widget.rect[1], content),
          values.empty() ? std::nullopt : helvetica_text.first_unencodable(values.front())};
}

// Gives /AP with a /N dictionary of two states, each a form of the widget's size that paints
// nothing. The streams are added first because the states refer to them by reference.
Dict check_box_states(Document& document, const Widget& widget, FieldKind, std::string_view on_state,
                      std::string_view) {
  const double w = widget.rect[2] - widget.rect[0];
  const double h = widget.rect[3] - widget.rect[1];
  auto on = document.add(Object(simple_form(w, h, "% on\n")));
  auto off = document.add(Object(simple_form(w, h, "% off\n")));
  Dict states;
  states.set(name_bytes(on_state), Object(on));
  states.set("Off", Object(off));
  Dict ap;
  ap.set("N", Object(std::move(states)));
  return ap;
}

}  // namespace quarn_forms::appearance

namespace quarn_forms::values {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Starts from a copy of the widget's present /AP, trims its /D and /R to the new states, then lays
// the new entries over it. A widget without /AP starts from an empty dictionary.
Dict merged_appearance(const Document& document, ObjRef widget, const Dict& appearance) {
  Dict out;
  auto object = document.get(widget);
  if (const Dict* w = object->dict_or_stream_dict()) {
    if (const Object* ap = w->get("AP")) {
      auto resolved = document.resolve(*ap);
      if (const Dict* d = resolved->dict_or_stream_dict()) out = *d;
    }
  }
  // Stays empty when the new /N is a single stream. The old /D and /R are then dropped, as there
  // are no state names to match them against.
  std::optional<Dict> states;
  if (const Object* n = appearance.get("N")) {
    auto resolved = document.resolve(*n);
    if (const Dict* d = resolved->as_dict()) states = *d;
  }
  for (std::string_view key : {std::string_view("D"), std::string_view("R")}) {
    // The new appearance brings its own entry, which replaces the old one in the last loop.
    if (appearance.contains(key)) continue;
    std::optional<Dict> kept;
    if (states) {
      if (const Object* old = out.get(key)) {
        auto resolved = document.resolve(*old);
        if (const Dict* d = resolved->as_dict()) {
          kept.emplace();
          for (const auto& [k, v] : *d) {
            // With new states Yes and Off, an old /D holding Yes, Off and 1 keeps Yes and Off. A
            // state that /N no longer has could not be selected.
            if (states->contains(k)) kept->set(k, v);
          }
        }
      }
    }
    if (kept && !kept->empty()) {
      out.set(std::string(key), Object(std::move(*kept)));
    } else {
      // Reached also when no old state matched, so an empty /D or /R dictionary is never left
      // behind.
      out.remove(key);
    }
  }
  for (const auto& [k, v] : appearance) out.set(k, v);
  return out;
}

// Sets /NeedAppearances so that viewers rebuild the appearances. Nothing is written if it is
// already set, if the document has no form, or if it declares PDF/A, which does not allow the flag
// to be true.
std::expected<void, FormError> ask_viewers_to_redraw(Document& document) {
  if (appearances::need_appearances(document) || appearances::declares_pdfa(document)) return {};
  auto root = document.root();
  if (!root) return {};
  auto catalog = document.get(*root);
  const Dict* cd = catalog->dict_or_stream_dict();
  if (!cd) return std::unexpected(FormError::cos(quarn_cos::CosError::not_dictionary(*root)));
  const Object* form = cd->get("AcroForm");
  if (!form) return {};
  // A form held by reference is changed in its own object. One written directly in the catalog has
  // no object of its own, so the catalog is updated below instead.
  if (auto ref = form->as_ref()) {
    auto done = document.update_dict(ref->num, ref->generation,
                                     [](Dict& d) { d.set("NeedAppearances", Object(true)); });
    if (!done) return std::unexpected(FormError::cos(done.error()));
    return {};
  }
  if (!form->as_dict()) return {};
  auto done = document.update_dict(root->num, root->generation, [](Dict& d) {
    // The form is looked up again because the update works on the dictionary passed in, not on the
    // one read above.
    if (auto* f = d.get_mut("AcroForm"); f && f->as_dict_mut()) f->as_dict_mut()->set("NeedAppearances", Object(true));
  });
  if (!done) return std::unexpected(FormError::cos(done.error()));
  return {};
}

}  // namespace quarn_forms::values
