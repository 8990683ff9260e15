/*
 * Renames a form field and keeps the calculation scripts that mention it in step. rename_field
 * works out the full new name and then takes one of three paths: it hands back a radio group for
 * the caller to join, rewrites the field's own T in place, or moves the field elsewhere in the
 * tree. After the last two, rename_in_calculations updates the scripts, provided no other field
 * had the old name. The fields list is a snapshot from before the edit, so its names stay the old
 * ones throughout, while dictionaries are read afresh from the document.
 */
#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "quarn_forms/author/edit.hpp"
#include "quarn_forms/author/lifecycle.hpp"
#include "quarn_forms/author/tree.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_forms/af/calc.hpp"
#include "quarn_forms/af/script.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/appearances/redraw.hpp"
#include "quarn_forms/values.hpp"
#include "text.hpp"

namespace quarn_forms::author::edit {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

namespace {

FormError cos(CosError e) { return FormError::cos(std::move(e)); }

std::expected<void, FormError> store_object(Document& document, ObjRef ref, Object object) {
  if (auto r = document.set_existing(ref.num, ref.generation, std::move(object)); !r) return std::unexpected(cos(r.error()));
  return {};
}

bool has_opt(const Document& document, ObjRef ref) {
  auto held = document.get(ref);
  const Dict* d = held->dict_or_stream_dict();
  return d && d->contains("Opt");
}

// JS may be a text string or a stream. A stream is decoded against the caller's budget; if that
// fails or the bytes aren't valid UTF-8, the result is nullopt and the caller leaves the script as
// it is.
std::optional<std::string> script_text(const Document& document, const Dict& action,
                                       quarn_cos::budget::DecodeBudget& budget) {
  const Object* js = action.get("JS");
  if (!js) return std::nullopt;
  auto value = document.resolve(*js);
  if (auto s = value->as_string()) return s->to_text();
  if (auto stream = value->as_stream()) {
    auto bytes = budget.decode(*stream);
    if (!bytes) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!quarn_platform::utf8::valid(text)) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

// The check that a radio group may join or receive buttons.
std::expected<void, FormError> movable(const Document& document, const Field& group) {
  // Opt pairs its entries with the buttons by position, so adding or taking away a button would
  // shift the pairing.
  if (has_opt(document, group.object))
    return std::unexpected(invalid(
        fmt::format("{} lists its export values in /Opt, so its buttons can't move between groups", group.name)));
  if (group.widgets.empty()) return std::unexpected(invalid(fmt::format("{} has no button", group.name)));
  return {};
}

}  // namespace

// Goes through the calculate action (C in AA) of each field and replaces the old name in its
// script. Fields without such an action, or whose script can't be read or needs no rewrite, are
// skipped without an error.
std::expected<void, FormError> rename_in_calculations(Document& document, const std::vector<Field>& fields,
                                                      std::string_view old_name, std::string_view new_name) {
  // One allowance covers the whole pass, so the streams of all the fields draw on the same budget.
  auto budget = read::script_allowance();
  std::unordered_set<ObjRef> visited;
  for (const auto& f : fields) {
    auto aa_of = [&](ObjRef owner) -> std::optional<Dict> {
      auto held = document.get(owner);
      const Dict* d = held->dict_or_stream_dict();
      const Object* entry = d ? d->get("AA") : nullptr;
      if (!entry) return std::nullopt;
      auto aa = document.resolve(*entry);
      if (const Dict* ad = aa->dict_or_stream_dict()) return *ad;
      return std::nullopt;
    };
    ObjRef owner = f.object;
    auto aa = aa_of(owner);
    // The field's own AA wins. Only a field with exactly one widget falls back to the widget's,
    // and owner then follows, so that a changed AA is written back where it was found.
    if (!aa && f.widgets.size() == 1) {
      owner = f.widgets.front().object;
      aa = aa_of(owner);
    }
    if (!aa) continue;
    const Object* c = aa->get("C");
    if (!c) continue;
    auto c_ref = c->as_ref();
    // Several fields can refer to the same action object; it is handled once, at the first of
    // them.
    if (c_ref) {
      if (visited.contains(*c_ref)) continue;
      visited.insert(*c_ref);
    }
    auto resolved = document.resolve(*c);
    const Dict* action_dict = resolved->dict_or_stream_dict();
    if (!action_dict) continue;
    Dict action = *action_dict;
    auto script = script_text(document, action, budget);
    if (!script) continue;
    auto rewritten = af::calc::rename_in_calculation(*script, old_name, new_name);
    if (!rewritten) continue;
    // The script is stored as a text string even if it came from a stream. That stream object
    // isn't edited, so anything else that refers to it is unaffected.
    action.set("JS", Object(PdfString::text(*rewritten)));
    // An action with its own object is updated there, and every field that refers to it sees the
    // change. A direct action lives inside AA, so the whole AA is set on the owner again, as a
    // direct dictionary even if it was a reference before.
    if (c_ref) {
      auto again = document.get(*c_ref);
      if (!again->dict_or_stream_dict()) return std::unexpected(cos(CosError::not_dictionary(*c_ref)));
      Object copy = *again;
      *copy.dict_or_stream_dict_mut() = std::move(action);
      if (auto r = store_object(document, *c_ref, std::move(copy)); !r) return r;
    } else {
      aa->set("C", Object(std::move(action)));
      auto held = document.get(owner);
      if (!held->dict_or_stream_dict()) return std::unexpected(cos(CosError::not_dictionary(owner)));
      Object copy = *held;
      copy.dict_or_stream_dict_mut()->set("AA", Object(std::move(*aa)));
      if (auto r = store_object(document, owner, std::move(copy)); !r) return r;
    }
  }
  return {};
}

// Returns the field's resulting name and, if that name belongs to another radio group, the group
// to join. In that case nothing has been changed yet and the join is left to the caller. With no
// name requested, or one equal to the current name once trimmed, the name passed in comes back and
// the document is untouched.
std::expected<std::pair<std::string, std::optional<Field>>, FormError> rename_field(
    Document& document, const std::vector<Field>& fields, const Field& field, std::string_view name,
    const FieldProps& props) {
  using Result = std::pair<std::string, std::optional<Field>>;
  if (!props.name) return Result{std::string(name), std::nullopt};
  const std::string requested(detail::trim(*props.name));
  const std::string& current = field.name;
  if (requested == current) return Result{std::string(name), std::nullopt};

  // A request under the same parent, or one without a dot, changes only the last part. From a.b,
  // both a.c and c give the partial name c and the full name a.c. A request for x.c has another
  // parent, so partial stays x.c, in_place is false and the field moves.
  const auto new_dot = requested.rfind('.');
  const auto cur_dot = current.rfind('.');
  std::string partial = requested;
  if (new_dot != std::string::npos && cur_dot != std::string::npos &&
      std::string_view(requested).substr(0, new_dot) == std::string_view(current).substr(0, cur_dot))
    partial = requested.substr(new_dot + 1);
  const bool in_place = partial.find('.') == std::string::npos;
  std::string full = in_place && cur_dot != std::string::npos ? current.substr(0, cur_dot) + "." + partial : partial;

  // Taking the name of another radio group means joining it, but only if this field is a radio
  // group too. Any other kind leaves the loop and meets the clash checks below. This runs before
  // them because they would treat the shared name as a conflict.
  for (const auto& other : fields) {
    if (other.object == field.object || other.kind != FieldKind::Radio || other.name != full) continue;
    if (field.kind != FieldKind::Radio) break;
    if (auto ok = movable(document, field); !ok) return std::unexpected(ok.error());
    if (auto ok = movable(document, other); !ok) return std::unexpected(ok.error());
    if (other.locked())
      return std::unexpected(invalid(fmt::format("{} is locked: unlock it first", other.name)));
    return Result{full, other};
  }
  if (partial.empty()) return std::unexpected(invalid("field names can't be empty"));

  auto clashes = [&]() -> std::expected<void, FormError> {
    for (const auto& other : fields) {
      if (other.object == field.object) continue;
      if (auto message = tree::clash(full, other.name)) return std::unexpected(invalid(std::move(*message)));
    }
    return {};
  };

  if (in_place) {
    if (auto ok = clashes(); !ok) return std::unexpected(ok.error());
    auto form = tree::ensure_form(document);
    if (!form) return std::unexpected(form.error());
    auto held = document.get(field.object);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) return std::unexpected(cos(CosError::not_dictionary(field.object)));
    // Looks among the siblings in the document itself, beyond the names in the fields list.
    // Finding the field itself is no conflict.
    auto found = tree::child_named(document, *form, d->reference("Parent"), partial);
    if (found && *found != field.object)
      return std::unexpected(invalid(fmt::format("a field named {} already exists", quoted(full))));
    Object copy = *held;
    copy.dict_or_stream_dict_mut()->set("T", Object(PdfString::text(partial)));
    if (auto r = store_object(document, field.object, std::move(copy)); !r) return std::unexpected(r.error());
  } else {
    auto parts = tree::name_parts(full);
    if (!parts) return std::unexpected(parts.error());
    if (auto ok = clashes(); !ok) return std::unexpected(ok.error());
    auto form = tree::ensure_form(document);
    if (!form) return std::unexpected(form.error());
    // Gathered while the field still hangs under its old parent, since these values come from its
    // ancestors. They are written onto the field before the detach, or it would lose them with the
    // move.
    Dict entries = tree::inherited(document, field.object);
    tree::Entries extra(entries.begin(), entries.end());
    // Tested before the field is altered, so a refused place leaves it where it was.
    if (auto ok = tree::check_place(document, *form, field.object, *parts, extra); !ok)
      return std::unexpected(ok.error());
    if (auto ok = tree::own_inherited(document, field.object, entries); !ok) return std::unexpected(ok.error());
    // Saved now because the detach and attach below change the field's place, and the pruning
    // needs the old parent.
    std::optional<ObjRef> left;
    {
      auto held = document.get(field.object);
      if (const Dict* d = held->dict_or_stream_dict()) left = d->reference("Parent");
    }
    // Moving a.b to a.c.b can leave a empty between these two calls, so pruning has to wait until
    // the attach is done.
    if (auto ok = tree::detach(document, field.object); !ok) return std::unexpected(ok.error());
    if (auto ok = tree::attach(document, *form, field.object, *parts); !ok) return std::unexpected(ok.error());
    // The parents the field left, once empty, would read as fields of their
    // own; those it joined again keep it.
    if (auto ok = lifecycle::drop_emptied_parents(document, left); !ok) return std::unexpected(ok.error());
  }

  // The count includes the field itself, so 1 means nobody else had the old name. If another field
  // still holds it, scripts that use the name keep referring to that field and aren't rewritten.
  const auto holders = std::count_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == current; });
  if (holders == 1)
    if (auto ok = rename_in_calculations(document, fields, current, full); !ok) return std::unexpected(ok.error());
  return Result{full, std::nullopt};
}

}  // namespace quarn_forms::author::edit
