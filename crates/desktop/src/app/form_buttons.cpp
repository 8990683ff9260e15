// A form button pressed on a tab's page, carried out on the application:
// the tab's view and document, the print and web-address services and the
// application's toasts.

#include "canvas_services.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/form_buttons.hpp"

namespace quarn_desktop::canvas::area {

namespace {

namespace edit = quarn_engine::edit;
namespace services = app::canvas_services;

// The application, the tab's view and its document.
class AppButtonHost final : public ButtonHost {
 public:
  AppButtonHost(QuarnApp& app, DocView& view) : app_(app), view_(view) {}

  // Looked up by id on each call instead of being kept, so a caller gets what the session holds at
  // that moment, and null once the session has no such document.
  const quarn_engine::document::Document* document() const override {
    return app_.docs.session.get(view_.doc);
  }
  void close_form_focus() override { view_.form_toggle_focus.reset(); }
  // Only queues the edit on the view's requests; code that runs later in the same press can't
  // count on the document already having it.
  void set_pending_edit(edit::Edit e) override { view_.requests.queue_edit(std::move(e)); }
  void open_print() override { services::open_print(app_); }
  void run_command(std::string_view id) override { app_.run_command(id); }
  void step_page(bool forward) override { view_.step_page(forward); }
  void go_to_page(std::size_t page) override { view_.go_to_page(page); }
  void request_document_url(const std::string& url) override { services::request_button_url(app_, url); }
  // The change goes to the session under the document's id, not to the view, whose content is
  // refreshed separately through invalidate_content.
  bool set_layer_state(const LayerChanges& changes, bool preserve) override {
    return app_.docs.session.set_layer_state(view_.doc, changes, preserve);
  }
  void invalidate_content() override { cache::invalidate_content(view_); }
  void notify(std::string text) override { app_.notify(std::move(text)); }
  void notify_fmt(std::string_view english, const notify::Pairs& pairs) override {
    app_.notify_fmt(english, pairs);
  }
  void script_message(std::string text) override { app_.docs.notices.notify_script(std::move(text)); }
  void choose_field_image(const std::string& field) override { services::choose_field_image(app_, field); }
  void run_button_script(const std::string& field, const std::string& script) override {
    services::run_button_script(app_, view_.doc, field, script);
  }

 private:
  QuarnApp& app_;
  // Refers to the element inside view_state.views, so that element must stay in place until the
  // press has been carried out.
  DocView& view_;
};

}  // namespace

void run_button(QuarnApp& app, std::size_t tab, const ButtonPress& press) {
  // An index past the views drops the press silently: with two views, tab 2 returns here.
  if (tab >= app.view_state.views.size()) return;
  AppButtonHost host(app, app.view_state.views[tab]);
  // Two arguments pick the ButtonHost overload, so this is no recursion; the host lives only for
  // this call.
  run_button(host, press);
}

}  // namespace quarn_desktop::canvas::area
