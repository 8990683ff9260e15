// New appearance streams for text and choice fields after their values
// changed, merged into the widgets' /AP.

#include <algorithm>

#include "quarn_forms/read.hpp"
#include "quarn_forms/appearances.hpp"
#include "common.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_fonts/undrawn.hpp"
#include "quarn_forms/appearances.hpp"
#include "quarn_forms/values.hpp"

namespace quarn_forms::values {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Object;
using namespace detail;

namespace {

// Where a password field's new stream goes: over the stream this document
// itself added for an earlier value, so that the appearance of a typed
// password does not stay behind as an unreferenced object.
std::optional<ObjRef> reusable_stream(const Document& document, ObjRef widget) {
  auto held = document.get(widget);
  const Dict* dict = held->dict_or_stream_dict();
  if (!dict) return std::nullopt;
  const Object* ap = dict->get("AP");
  if (!ap) return std::nullopt;
  auto ap_held = document.resolve(*ap);
  const Dict* ap_dict = ap_held->dict_or_stream_dict();
  if (!ap_dict) return std::nullopt;
  // Only an indirect /N can be written over in place. A direct dictionary of states gives no
  // reference and ends the search.
  auto n = ap_dict->reference("N");
  if (!n || !document.is_edited(n->num)) return std::nullopt;
  // The reference may also lead to a dictionary of states, which must not be replaced by a stream.
  if (!document.get(*n)->is_stream()) return std::nullopt;
  return n;
}

}  // namespace

// Callers store /V first; this only brings the widgets in line with it. Widgets are handled one by
// one, so a failure leaves the earlier ones already redrawn.
std::expected<void, FormError> redraw(Document& document, const Field& field, const std::vector<std::string>& values,
                                      const scripting::Scripts& scripts) {
  const auto& format_script = field.actions.format_script;
  std::optional<std::string> display;
  // A format script needs exactly one value. A cleared text field passes one empty string and is
  // still formatted, while a cleared combo box passes no values and is not.
  if (values.size() == 1 && (field.kind == FieldKind::Text || field.kind == FieldKind::Combo) && format_script) {
    // Read afresh so that the script sees the value just stored, not the list the caller may hold.
    const auto fields = read::fields(document);
    display = scripts.run(scripting::FieldEvent::Format, *format_script, field, values.front(), fields).value;
  }
  const bool password = field.kind == FieldKind::Text && (field.flags & kFlagPassword);

  // Asked for at most once per call; the answer serves every widget.
  std::optional<std::optional<std::string>> english;
  bool undrawn = false;
  for (const Widget& widget : field.widgets) {
    appearance::FittedAppearance fit;
    if (!display) {
      fit = appearance::field_appearance_fit(document, field, widget, values, true);
    } else {
      fit = appearance::field_appearance_fit(document, field, widget, {*display}, false);
      if (fit.missing) {
        // The outer optional tells whether the script was rerun, the inner one whether that gave
        // an answer. A rerun without an answer is thus not repeated for the next widget.
        if (!english) {
          english.emplace();
          const auto fields = read::fields(document);
          auto again = scripts.rerun_with_english_dates(scripting::FieldEvent::Format, *format_script, field,
                                                        values.front(), fields);
          if (again) english->emplace(std::move(again->value));
        }
        if (*english) {
          auto retry = appearance::field_appearance_fit(document, field, widget, {**english}, false);
          // The English text replaces the first result only if it can be drawn in full. Otherwise
          // the first result stays, along with its record of what is missing.
          if (!retry.missing) fit = std::move(retry);
        }
      }
    }

    ObjRef stream_ref;
    if (auto reuse = password ? reusable_stream(document, widget.object) : std::nullopt) {
      stream_ref = *reuse;
      document.set(reuse->num, reuse->generation, Object(std::move(fit.stream)));
    } else {
      stream_ref = document.add(Object(std::move(fit.stream)));
    }
    Dict fresh;
    fresh.set("N", Object(stream_ref));
    Dict merged = merged_appearance(document, widget.object, fresh);
    const auto missing = fit.missing;
    auto r = update(document, widget.object, [&](Dict& d) {
      d.set("AP", Object(std::move(merged)));
      // /N is now a single stream. /AS names an entry in a dictionary of states, so it has nothing
      // left to select.
      d.remove("AS");
      quarn_fonts::set_undrawn_mark(d, missing);
    });
    if (!r) return r;
    undrawn = undrawn || missing.has_value();
  }
  // One widget with undrawn text is enough, since the request is made for the form as a whole.
  if (undrawn) return ask_viewers_to_redraw(document);
  return {};
}

// Starts from the widget's present /AP and lays the fresh entries over it. Old /D and /R would
// show the former look when pressed or hovered over, so they survive only for states that the
// fresh /N also has. With a fresh /N of Yes and Off and an old /D of Yes and On, /D keeps just
// Yes.
Dict merged_appearance(const Document& document, ObjRef widget, const Dict& fresh) {
  Dict out;
  {
    auto held = document.get(widget);
    if (const Dict* dict = held->dict_or_stream_dict()) {
      if (const Object* ap = dict->get("AP")) {
        auto ap_held = document.resolve(*ap);
        if (const Dict* current = ap_held->dict_or_stream_dict()) out = *current;
      }
    }
  }

  std::optional<std::vector<std::string>> states;
  if (const Object* n = fresh.get("N")) {
    auto n_held = document.resolve(*n);
    // Only a plain dictionary lists states. When /N is a stream, as it is from redraw, the list
    // stays unset and the old /D and /R are dropped.
    if (const Dict* set = n_held->as_dict()) {
      states.emplace();
      for (const auto& entry : *set) states->push_back(entry.first);
    }
  }

  for (std::string_view key : {"D", "R"}) {
    if (fresh.contains(key)) continue;
    std::optional<Dict> kept;
    if (states) {
      if (const Object* old = out.get(key)) {
        auto old_held = document.resolve(*old);
        if (const Dict* old_states = old_held->as_dict()) {
          kept.emplace();
          for (const auto& [state, value] : *old_states) {
            if (std::find(states->begin(), states->end(), state) != states->end()) kept->set(state, value);
          }
        }
      }
    }
    // An entry with no state left is removed, not stored as an empty dictionary. What is kept goes
    // inline, so a dictionary that /D or /R referred to is not itself edited.
    if (kept && !kept->empty())
      out.set(std::string(key), Object(std::move(*kept)));
    else
      out.remove(key);
  }
  for (const auto& [key, value] : fresh) out.set(key, value);
  return out;
}

std::expected<void, FormError> ask_viewers_to_redraw(Document& document) {
  // Nothing to do when the flag is already set. PDF/A does not allow the flag to be true, so such
  // a document is left without it.
  if (appearances::need_appearances(document) || appearances::declares_pdfa(document)) return {};
  auto root = document.root();
  if (!root) return {};
  std::optional<ObjRef> form_ref;
  bool inline_form = false;
  {
    auto catalog = document.get(*root);
    const Dict* dict = catalog->dict_or_stream_dict();
    if (!dict) return {};
    const Object* form = dict->get("AcroForm");
    if (!form) return {};
    // /AcroForm may sit inside the catalog or be an object of its own, and the update has to go to
    // whichever object holds it.
    if (form->as_dict())
      inline_form = true;
    else
      form_ref = form->as_ref();
  }
  if (inline_form) {
    return update(document, *root, [](Dict& catalog) {
      if (Object* form = catalog.get_mut("AcroForm")) {
        if (Dict* d = form->as_dict_mut()) d->set("NeedAppearances", Object(true));
      }
    });
  }
  if (form_ref) return update(document, *form_ref, [](Dict& d) { d.set("NeedAppearances", Object(true)); });
  return {};
}

}  // namespace quarn_forms::values
