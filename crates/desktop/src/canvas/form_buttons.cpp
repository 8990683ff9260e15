/*
 * Carries out the action of a pressed form button by turning it into calls on the host. run_button
 * picks the Run overload for the action's type; that overload sets a pending edit, moves to a
 * page, changes layers, hands over a script or shows a message. Reset and hide actions name fields
 * by full name or by a parent's name, and both go through name_matches. The document is only read
 * here: changes to fields are passed to the host as edits.
 */
#include "quarn_desktop/canvas/form_buttons.hpp"

#include <algorithm>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas::area {

namespace {

namespace af = quarn_forms::af;
namespace edit = quarn_engine::edit;

// An empty list matches no name.
bool matches_any(std::string_view name, const std::vector<std::string>& listed) {
  return std::any_of(listed.begin(), listed.end(),
                     [&](const std::string& l) { return name_matches(name, l); });
}

// The document's field names in document order, each once.
std::vector<std::string> field_names(const quarn_engine::document::Document& doc) {
  std::vector<std::string> names;
  if (!doc.fields()) return names;
  for (const auto& field : *doc.fields())
    if (std::find(names.begin(), names.end(), field.name) == names.end()) names.push_back(field.name);
  return names;
}

// A document without pages gives 0, as the subtraction would wrap around.
std::size_t last_page(const quarn_engine::document::Document& doc) {
  return doc.info().pages.empty() ? 0 : doc.info().pages.size() - 1;
}

quarn_engine::session::LayerAction layer_action(af::LayerOp op) {
  switch (op) {
    case af::LayerOp::On:
      return quarn_engine::session::LayerAction::On;
    case af::LayerOp::Off:
      return quarn_engine::session::LayerAction::Off;
    case af::LayerOp::Toggle:
      break;
  }
  return quarn_engine::session::LayerAction::Toggle;
}

// std::visit needs an overload for each alternative of the action, so a new kind of action does
// not compile until it is handled here. The references are used only during that one call.
struct Run {
  ButtonHost& host;
  const quarn_engine::document::Document& doc;
  const std::string& field;

  void operator()(const af::ButtonAction::ResetForm& reset) {
    host.close_form_focus();
    // No list at all means every field, which the edit expresses as nullopt.
    if (!reset.fields) {
      host.set_pending_edit(edit::ClearForm{std::nullopt});
      return;
    }
    std::vector<std::string> kept;
    // The list names either the fields to clear or, with exclude set, the ones to spare. With
    // fields a, a.b and c and the list {a}, a and a.b are cleared; with exclude set, only c is.
    for (auto& name : field_names(doc))
      if (matches_any(name, *reset.fields) != reset.exclude) kept.push_back(std::move(name));
    // An empty list clears nothing: it is not the "every field" of no list.
    host.set_pending_edit(edit::ClearForm{std::move(kept)});
  }

  void operator()(const af::ButtonAction::Named& named) {
    const std::string& n = named.name;
    if (n == "Print")
      host.open_print();
    else if (n == "SaveAs")
      host.run_command("file.save_as");
    else if (n == "NextPage" || n == "PrevPage")
      host.step_page(n == "NextPage");
    else if (n == "FirstPage")
      host.go_to_page(0);
    else if (n == "LastPage")
      host.go_to_page(last_page(doc));
    else
      host.notify_fmt("{name}: the {other} action isn't supported yet", {{"name", field}, {"other", n}});
  }

  void operator()(const af::ButtonAction::Uri& uri) { host.request_document_url(uri.uri); }

  void operator()(const af::ButtonAction::GoToPage& go) {
    // A target past the end lands on the last page: page 9 of a 4-page document becomes index 3.
    host.go_to_page(std::min(go.page, last_page(doc)));
  }

  // Gathers every matching field into one batch, so a press that affects several fields sets a
  // single pending edit.
  void operator()(const af::ButtonAction::Hide& hide) {
    std::vector<quarn_forms::scripting::FieldChange> changes;
    for (auto& name : field_names(doc)) {
      if (!matches_any(name, hide.fields)) continue;
      quarn_forms::scripting::FieldChange change;
      change.name = std::move(name);
      change.display = hide.hide ? quarn_forms::scripting::FieldDisplay::Hidden
                                 : quarn_forms::scripting::FieldDisplay::Visible;
      changes.push_back(std::move(change));
    }
    // When no field matches, no edit is set, so an empty batch never reaches the host.
    if (changes.empty()) return;
    edit::Batch batch;
    batch.label = hide.hide ? "Hide a field" : "Show a field";
    batch.edits.push_back(edit::ApplyScriptChanges{std::move(changes)});
    host.set_pending_edit(std::move(batch));
  }

  void operator()(const af::ButtonAction::SetLayers& layers) {
    LayerChanges changes;
    for (const auto& [op, ref] : layers.layers) changes.emplace_back(layer_action(op), ref);
    // The page content is redrawn only when the host reports true for the layer change.
    if (host.set_layer_state(changes, layers.preserve_radio)) host.invalidate_content();
  }

  // The button's script said it, as a script run through the engine would:
  // a toast that replaces it before it is read counts it as left out.
  void operator()(const af::ButtonAction::Alert& alert) { host.script_message(alert.message); }

  void operator()(const af::ButtonAction::Submit& submit) {
    host.notify_fmt(
        "{name} submits the form to {url}; QUARN doesn't send form data. Save the document to keep your "
        "entries.",
        {{"name", field}, {"url", submit.url}});
  }

  void operator()(const af::ButtonAction::ImportIcon&) { host.choose_field_image(field); }

  void operator()(const af::ButtonAction::Script& script) { host.run_button_script(field, script.text); }
};

}  // namespace

// A listed name also covers the fields below it: "address" matches "address.city" but not
// "address2", because a dot must follow the prefix. The size test comes first so that the index is
// in range.
bool name_matches(std::string_view full_name, std::string_view listed) {
  if (full_name == listed) return true;
  return full_name.size() > listed.size() && full_name.starts_with(listed) && full_name[listed.size()] == '.';
}

// Without a document the press does nothing, so the overloads can rely on having one.
void run_button(ButtonHost& host, const ButtonPress& press) {
  const quarn_engine::document::Document* doc = host.document();
  if (!doc) return;
  std::visit(Run{host, *doc, press.field}, press.action.value);
}

}  // namespace quarn_desktop::canvas::area
