#pragma once
// A push button pressed on the canvas: the form interaction leaves the
// button's name and its one activation in the view's button-press slot, and
// the frame requests carry it out after drawing. Nothing here sends form
// data anywhere: a submit only says where it would have gone.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_desktop/notify/notify.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_forms/af/actions.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::canvas::area {

struct ButtonPress {
  std::string field;  // the button's full name
  quarn_forms::af::ButtonAction action;
};

using LayerChanges = std::vector<std::pair<quarn_engine::session::LayerAction, quarn_cos::object::ObjRef>>;

// What carrying out a press needs of the tab, its view and the application.
class ButtonHost {
 public:
  virtual ~ButtonHost() = default;
  // The tab's document; none when it is gone.
  virtual const quarn_engine::document::Document* document() const = 0;
  virtual void close_form_focus() = 0;
  // The view's pending edit; a later one replaces one still waiting.
  virtual void set_pending_edit(quarn_engine::edit::Edit edit) = 0;
  virtual void open_print() = 0;
  virtual void run_command(std::string_view id) = 0;
  virtual void step_page(bool forward) = 0;
  virtual void go_to_page(std::size_t page) = 0;
  // Vets the address and asks before anything opens.
  virtual void request_document_url(const std::string& url) = 0;
  // Whether any layer's visibility changed.
  virtual bool set_layer_state(const LayerChanges& changes, bool preserve_radio) = 0;
  virtual void invalidate_content() = 0;
  // A toast with the text unchanged.
  virtual void notify(std::string text) = 0;
  // A toast of the translated, filled template.
  virtual void notify_fmt(std::string_view english, const notify::Pairs& pairs) = 0;
  // A toast with the text unchanged that is a message of the form's scripts.
  virtual void script_message(std::string text) = 0;
  virtual void choose_field_image(const std::string& field) = 0;
  virtual void run_button_script(const std::string& field, const std::string& script) = 0;
};

// A listed name matches a field whose full name is that name or starts with
// it followed by "." (a parent stands for its descendants).
bool name_matches(std::string_view full_name, std::string_view listed);

void run_button(ButtonHost& host, const ButtonPress& press);
// The press of the tab's view against its document and the application.
void run_button(QuarnApp& app, std::size_t tab, const ButtonPress& press);

}  // namespace quarn_desktop::canvas::area
