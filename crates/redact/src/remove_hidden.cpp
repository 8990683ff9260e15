// Removing the chosen kinds of hidden information. The scan decides which
// steps have anything to do; a kind the scan could not check completely is
// treated as present, so its step runs and meets whatever could not be read
// rather than reporting it removed.

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "hidden_content.hpp"
#include "quarn_edit/flatten.hpp"
#include "quarn_forms/appearances/redraw.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/apply.hpp"
#include "quarn_redact/sanitize.hpp"
#include "quarn_redact/tags.hpp"

namespace quarn_redact::sanitize {

namespace {

using quarn_cos::object::Array;

// The text of an annotation's Subtype name; empty when missing or no name.
std::string subtype_of(const Dict& annotation) {
  return std::string(annotation.name("Subtype").value_or(std::string_view{}));
}

// A go-to within the document and nothing after it: the one action that
// runs no code and opens nothing, so it may stay.
bool plain_goto(const Document& document, const Object* action) {
  if (!action) return false;
  auto held = document.resolve(*action);
  const Dict* d = held->dict_or_stream_dict();
  return d && d->name("S") == "GoTo" && !d->contains("Next");
}

// Takes actions off a kept annotation or bookmark: AA always, A unless it is
// a plain go-to (a widget's A always, since pressing it is what runs it).
// True when the dictionary changed.
bool strip_actions(const Document& document, Dict& dict, bool widget) {
  bool always = dict.contains("AA") || (widget && dict.contains("A"));
  if (always) {
    dict.remove("AA");
    dict.remove("A");
    return true;
  }
  if (dict.contains("A") && !plain_goto(document, dict.get("A"))) {
    dict.remove("A");
    return true;
  }
  return false;
}

std::expected<void, RedactError> store_dict(Document& document, ObjRef ref, const std::function<void(Dict&)>& edit) {
  auto object = document.try_get_reference(ref.num, ref.generation);
  if (!object) return std::unexpected(RedactError::cos(object.error()));
  if (!(*object)->dict_or_stream_dict())
    return std::unexpected(RedactError::cos(quarn_cos::CosError::not_dictionary(ref)));
  Object copy = **object;
  edit(*copy.dict_or_stream_dict_mut());
  if (auto stored = document.set_existing(ref.num, ref.generation, std::move(copy)); !stored)
    return std::unexpected(RedactError::cos(stored.error()));
  return {};
}

// ---- Bookmarks' actions ----

// Takes code-running actions off every bookmark the outline keeps.
std::expected<void, RedactError> strip_outline_actions(Document& document, const Dict& catalog_dict) {
  auto outlines = sub(document, catalog_dict, "Outlines");
  if (!outlines) return {};
  std::vector<std::pair<Object, std::size_t>> stack;
  if (const Object* first = outlines->get("First")) stack.emplace_back(*first, 0);
  std::unordered_set<ObjRef> seen;
  while (!stack.empty()) {
    auto [item, depth] = std::move(stack.back());
    stack.pop_back();
    if (depth > kOutlineDepth || seen.size() > kOutlineItems) continue;
    auto ref = item.as_ref();
    if (ref && !seen.insert(*ref).second) continue;
    auto held = document.resolve(item);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) continue;
    if (const Object* next = d->get("Next")) stack.emplace_back(*next, depth);
    if (const Object* first = d->get("First")) stack.emplace_back(*first, depth + 1);
    Dict copy = *d;
    if (!strip_actions(document, copy, false)) continue;
    // A bookmark written in place in its parent can't be changed alone.
    if (!ref)
      return std::unexpected(RedactError(
          "a bookmark written inside another object carries an action that can't be removed on its own; the "
          "operation was refused"));
    auto done = store_dict(document, *ref, [&](Dict& e) {
      e.remove("AA");
      if (!copy.contains("A")) e.remove("A");
    });
    if (!done) return done;
  }
  return {};
}

}  // namespace

void strip_owned(Object& object, Held state, std::span<const std::string_view> keys, std::size_t depth) {
  if (depth > kMaxNesting) return;
  Dict* dict = nullptr;
  if (object.as_stream()) {
    dict = object.dict_or_stream_dict_mut();
    state = Held::Plain;
  } else if (object.as_dict()) {
    dict = object.dict_or_stream_dict_mut();
  } else if (auto* arr = object.as_array_mut()) {
    for (auto& e : *arr) strip_owned(e, Held::Plain, keys, depth + 1);
    return;
  }
  if (!dict) return;
  if (state != Held::NameMap)
    for (auto key : keys) dict->remove(key);
  std::vector<std::string> names;
  for (const auto& entry : *dict) names.push_back(entry.first);
  for (const auto& key : names) {
    Object* value = dict->get_mut(key);
    if (value && (value->as_array() || value->as_dict())) strip_owned(*value, child(state, key), keys, depth + 1);
  }
}

std::expected<RemovalReport, RedactError> remove_hidden(Document& document, std::span<const Hidden> kinds) {
  auto chosen = [&](Hidden k) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); };
  // 1. The counts before anything changes.
  const ScanReport scanned = scan(document);
  auto count = [&](Hidden k) { return scanned.of(k).count; };
  auto present = [&](Hidden k) { return count(k) > 0 || !scanned.of(k).checked(); };

  // 2. Pending marks are applied: leaving them would leave what they mark.
  // Marks without an area mark nothing; they go with the annotations below
  // rather than blocking the removal.
  const bool drop_marks = chosen(Hidden::RedactionMarks) && present(Hidden::RedactionMarks);
  if (drop_marks && !marks(document).empty()) {
    auto images = quarn_cos::budget::ImageBudget::new_(document);
    auto applied = apply_within(document, std::nullopt, images, true);
    if (!applied) return std::unexpected(applied.error());
  }

  // 3. The catalog, and what the pages list before the removal.
  auto cat = catalog(document);
  if (!cat) return std::unexpected(RedactError::no_marks());
  const ObjRef root = cat->first;
  const auto listed_before = listed_annotations(document);
  const bool had_form = cat->second.contains("AcroForm");

  // 4. Form fields are flattened into the pages.
  bool flattened = false;
  if (chosen(Hidden::FormFields) && (present(Hidden::FormFields) || had_form)) {
    flattened = true;
    auto form = quarn_forms::read::enumerate(document);
    if (!form) return std::unexpected(RedactError::form(form.error()));
    // Flattened without an appearance, a field's value would vanish from
    // the page: such a field's widgets are drawn first.
    for (const auto& field : form->fields) {
      const bool drawn = std::all_of(field.widgets.begin(), field.widgets.end(), [&](const auto& widget) {
        auto object = document.get(widget.object);
        const Dict* d = object->dict_or_stream_dict();
        return d && d->contains("AP");
      });
      if (drawn) continue;
      if (auto redrawn = quarn_forms::author::look::redraw_widgets(document, field, std::nullopt); !redrawn)
        return std::unexpected(RedactError::form(redrawn.error()));
    }
    std::vector<std::size_t> all(quarn_model::pages(document).size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    auto flat = quarn_edit::flatten::flatten_which(document, all, quarn_edit::flatten::kNoComments, true);
    if (!flat) return std::unexpected(RedactError::edit(flat.error()));
    if (auto done = store_dict(document, root, [](Dict& c) { c.remove("AcroForm"); }); !done)
      return std::unexpected(done.error());
  }

  // 5. Hidden content; flattened fields brought content the scan never saw.
  PassResult content;
  const bool text = chosen(Hidden::HiddenText), layers = chosen(Hidden::HiddenLayers);
  if ((text && (flattened || present(Hidden::HiddenText))) || (layers && (flattened || present(Hidden::HiddenLayers)))) {
    auto removed = content_pass(document, text, layers, true);
    if (!removed) return std::unexpected(removed.error());
    content = std::move(*removed);
  }

  // 6. The annotations that go.
  const bool links = chosen(Hidden::LinksActionsScripts);
  auto removable = [&](const Dict& annotation) {
    auto kind = subtype_of(annotation);
    return (chosen(Hidden::Comments) && is_comment(kind)) || (kind == "Widget" && flattened) ||
           (chosen(Hidden::Attachments) && kind == "FileAttachment") || (links && kind == "Link") ||
           (drop_marks && kind == "Redact");
  };
  std::unordered_set<ObjRef> removal;
  for (const auto& page : quarn_model::pages(document))
    for (const auto& entry : annots_of(document, page))
      if (auto ref = entry.as_ref()) {
        auto object = document.get(*ref);
        if (const Dict* d = object->dict_or_stream_dict(); d && removable(*d)) removal.insert(*ref);
      }

  // 7. Every page's annotation list, rebuilt.
  for (const auto& page : quarn_model::pages(document)) {
    Array kept;
    for (const auto& entry : annots_of(document, page)) {
      if (auto ref = entry.as_ref()) {
        auto object = document.get(*ref);
        const Dict* found = object->dict_or_stream_dict();
        Dict annotation = found ? *found : Dict{};
        if (removal.contains(*ref)) continue;
        auto parent = annotation.reference("Parent");
        if (subtype_of(annotation) == "Popup" && parent && removal.contains(*parent)) continue;
        kept.push_back(entry);
        if (links && strip_actions(document, annotation, subtype_of(annotation) == "Widget")) {
          auto done = store_dict(document, *ref, [&](Dict& a) {
            a.remove("AA");
            if (!annotation.contains("A")) a.remove("A");
          });
          if (!done) return std::unexpected(done.error());
        }
        continue;
      }
      auto held = document.resolve(entry);
      const Dict* d = held->dict_or_stream_dict();
      if (d && removable(*d)) continue;
      // A kept annotation written in place loses its actions in place.
      if (d && links && !held->as_stream()) {
        Dict annotation = *d;
        if (strip_actions(document, annotation, subtype_of(annotation) == "Widget")) {
          kept.push_back(Object(std::move(annotation)));
          continue;
        }
      }
      kept.push_back(entry);
    }
    auto done = store_dict(document, page.id, [&](Dict& p) {
      if (kept.empty())
        p.remove("Annots");
      else
        p.set("Annots", Object(std::move(kept)));
    });
    if (!done) return std::unexpected(done.error());
  }

  // 8. The structure tree's references to what left the pages.
  {
    auto listed_after = listed_annotations(document);
    std::unordered_set<ObjRef> gone;
    for (const auto& ref : listed_before)
      if (!listed_after.contains(ref)) gone.insert(ref);
    if (auto dropped = tags::drop_object_refs(document, gone); !dropped) return std::unexpected(dropped.error());
  }

  // 9–11. The catalog and trailer entries of the chosen kinds.
  const auto hidden = hidden_layers(document);
  auto catalog_object = document.get(root);
  Dict cat_copy = catalog_object->dict_or_stream_dict() ? *catalog_object->dict_or_stream_dict() : Dict{};
  auto names = sub(document, cat_copy, "Names");
  RemovalReport report;
  for (Hidden kind : kinds) {
    switch (kind) {
      case Hidden::Metadata:
        document.trailer.remove("Info");
        break;
      case Hidden::Attachments:
        if (names) names->remove("EmbeddedFiles");
        break;
      case Hidden::FormFields:
        cat_copy.remove("AcroForm");
        if (flattened) {
          report.emplace_back(kind, std::max<std::uint64_t>(count(kind), 1));
          continue;
        }
        break;
      case Hidden::HiddenLayers: {
        if (hidden.empty()) break;
        auto properties = sub(document, cat_copy, "OCProperties");
        if (!properties) break;
        auto filter = [&](const Object* value) -> std::optional<Object> {
          if (!value) return std::nullopt;
          auto held = document.resolve(*value);
          const auto* arr = held->as_array();
          if (!arr) return std::nullopt;
          Array out;
          for (const auto& e : *arr) {
            auto r = e.as_ref();
            bool drop = r && std::find(hidden.begin(), hidden.end(), *r) != hidden.end() &&
                        !content.kept_layers.contains(*r);
            if (!drop) out.push_back(e);
          }
          return Object(std::move(out));
        };
        if (auto groups = filter(properties->get("OCGs"))) properties->set("OCGs", std::move(*groups));
        if (auto config = sub(document, *properties, "D")) {
          for (std::string_view key : {"ON", "OFF", "Order", "Locked"})
            if (auto list = filter(config->get(key))) config->set(std::string(key), std::move(*list));
          properties->set("D", Object(std::move(*config)));
        }
        cat_copy.set("OCProperties", Object(std::move(*properties)));
        break;
      }
      case Hidden::Bookmarks:
        cat_copy.remove("Outlines");
        if (cat_copy.name("PageMode") == "UseOutlines") cat_copy.remove("PageMode");
        break;
      case Hidden::LinksActionsScripts:
        if (const Object* open = cat_copy.get("OpenAction")) {
          auto held = document.resolve(*open);
          if (held->dict_or_stream_dict()) cat_copy.remove("OpenAction");
        }
        if (names) names->remove("JavaScript");
        break;
      case Hidden::Comments:
      case Hidden::RedactionMarks:
      case Hidden::HiddenText:
      case Hidden::PrivateData:
        break;
    }
    if (count(kind) > 0) report.emplace_back(kind, count(kind));
  }
  if (names) cat_copy.set("Names", Object(std::move(*names)));
  // Bookmarks that stay lose the actions that run code or open things.
  if (links && !chosen(Hidden::Bookmarks))
    if (auto done = strip_outline_actions(document, cat_copy); !done) return std::unexpected(done.error());
  if (catalog_object->as_stream()) {
    Object stream = *catalog_object;
    *stream.dict_or_stream_dict_mut() = std::move(cat_copy);
    document.set(root.num, root.generation, std::move(stream));
  } else {
    document.set(root.num, root.generation, Object(std::move(cat_copy)));
  }

  // 12. Watched keys wherever they stand.
  static constexpr std::array<std::pair<Hidden, std::string_view>, 4> kStripping{{
      {Hidden::Metadata, "Metadata"},
      {Hidden::PrivateData, "PieceInfo"},
      {Hidden::Attachments, "AF"},
      {Hidden::LinksActionsScripts, "AA"},
  }};
  std::vector<std::string_view> keys;
  for (const auto& [kind, key] : kStripping)
    if (chosen(kind)) keys.push_back(key);
  if (!keys.empty()) {
    auto found = owners(document, keys);
    if (!found) return std::unexpected(found.error());
    // An object that can't be read can't be shown to have lost its keys.
    if (!found->unreadable.empty())
      return std::unexpected(RedactError(fmt::format(
          "{}, so hidden information can't be removed from it; the operation was refused", found->unreadable.front())));
    for (const auto& [ref, state] : found->owners) {
      Object object = *document.get(ref);
      strip_owned(object, state, keys, 0);
      document.set(ref.num, ref.generation, std::move(object));
    }
  }

  // 13.
  if (report.empty()) return std::unexpected(RedactError::no_marks());
  document.needs_full_save = true;
  document.renew_id = true;
  return report;
}

std::expected<RemovalReport, RedactError> sanitize(Document& document) {
  auto removed = remove_hidden(document, kHiddenKinds);
  if (!removed && removed.error().kind() == RedactError::Kind::NoMarks) {
    document.needs_full_save = true;
    document.renew_id = true;
    return RemovalReport{};
  }
  return removed;
}

}  // namespace quarn_redact::sanitize
