// The desktop's own file chooser: the desktop portal's FileChooser over the
// session bus (GIO's D-Bus client). A request is a method call that answers
// at once with a request object; the dialog's outcome comes later as that
// object's Response signal, which is subscribed to before the call so it
// cannot be missed. The worker thread that shows the dialog runs its own
// main context until the signal arrives or the portal goes away.

#include <gio/gio.h>

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "quarn_desktop/platform/pickers/pickers.hpp"

namespace quarn_desktop::platform::pickers {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

std::atomic<unsigned> token_counter{0};

std::string error_text(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

struct Wait {
  GMainContext* context = nullptr;
  bool done = false;
  bool vanished = false;
  guint32 response = 2;
  GVariant* results = nullptr;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
  auto* wait = static_cast<Wait*>(data);
  if (wait->done) return;
  g_variant_get(parameters, "(u@a{sv})", &wait->response, &wait->results);
  wait->done = true;
  g_main_context_wakeup(wait->context);
}

void on_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* wait = static_cast<Wait*>(data);
  wait->vanished = true;
  g_main_context_wakeup(wait->context);
}

// The options of a request, as the portal's documentation names them.
GVariant* request_options(const Ask& ask, const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  if (ask.kind == Ask::Kind::Files) g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(TRUE));
  if (ask.kind == Ask::Kind::Folder) g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
  if (!ask.dialog.filters.empty() && ask.kind != Ask::Kind::Folder) {
    GVariantBuilder filters;
    g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
    for (const auto& filter : ask.dialog.filters) {
      GVariantBuilder patterns;
      g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
      for (const auto& ext : filter.extensions)
        g_variant_builder_add(&patterns, "(us)", 0u, (ext == "*" ? std::string("*") : any_case_pattern(ext)).c_str());
      g_variant_builder_add(&filters, "(sa(us))", filter.name.c_str(), &patterns);
    }
    g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
  }
  if (ask.kind == Ask::Kind::Save && ask.dialog.file_name)
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(ask.dialog.file_name->c_str()));
  if (ask.dialog.start_folder && !ask.dialog.start_folder->empty()) {
    // A byte string with its terminating zero.
    const std::string& folder = ask.dialog.start_folder->native();
    g_variant_builder_add(&options, "{sv}", "current_folder",
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, folder.c_str(), folder.size() + 1, 1));
  }
  return g_variant_builder_end(&options);
}

// The request object the portal will create for `token`: the caller's
// unique name without its colon and with its dots as underscores.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return fmt::format("{}/request/{}/{}", kPortalPath, sender, token);
}

class PortalDialogs final : public NativeDialogs {
 public:
  explicit PortalDialogs(std::string address) : address_(std::move(address)) {}

  Shown show(const Ask& ask) override {
    // A context of this thread's own, so the signal is dispatched here.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Shown out = run(ask, context);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return out;
  }

 private:
  Shown run(const Ask& ask, GMainContext* context) {
    GError* error = nullptr;
    std::string address = address_;
    if (address.empty()) {
      // The session's bus as its variable or its runtime folder names it;
      // none is started for the question (that would leave a bus daemon
      // behind for a window that only wanted a file name).
      const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      if (named && *named) {
        address = named;
      } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) {
          gchar* escaped = g_dbus_address_escape_value(socket.c_str());
          address = std::string("unix:path=") + escaped;
          g_free(escaped);
        }
      }
      if (address.empty()) return std::unexpected(NotShown(std::string("no session bus for the desktop portal"), true));
    }
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) return std::unexpected(NotShown("couldn't reach the session bus: " + error_text(error), true));
    std::unique_ptr<GDBusConnection, void (*)(GDBusConnection*)> holder(bus, [](GDBusConnection* c) {
      g_dbus_connection_close_sync(c, nullptr, nullptr);
      g_object_unref(c);
    });

    Wait wait;
    wait.context = context;
    const std::string token = fmt::format("quarn{}_{}", static_cast<long>(getpid()), ++token_counter);
    std::string path = request_path(bus, token);
    guint subscription = g_dbus_connection_signal_subscribe(bus, nullptr, kRequest, "Response", path.c_str(), nullptr,
                                                            G_DBUS_SIGNAL_FLAGS_NONE,
                                                            on_response, &wait, nullptr);
    const char* method = ask.kind == Ask::Kind::Save ? "SaveFile" : "OpenFile";
    const std::string title = ask.dialog.title;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kPortal, kPortalPath, kChooser, method,
        g_variant_new("(ss@a{sv})", "", title.c_str(), request_options(ask, token)), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
    if (!reply) {
      g_dbus_connection_signal_unsubscribe(bus, subscription);
      // No portal on the bus, or one without a file chooser: the dialog
      // never appeared, and the next way of asking may show it.
      return std::unexpected(NotShown("the desktop portal has no file chooser: " + error_text(error), true));
    }
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    if (handle && path != handle) {
      // An older portal names its request objects itself.
      g_dbus_connection_signal_unsubscribe(bus, subscription);
      path = handle;
      subscription = g_dbus_connection_signal_subscribe(bus, nullptr, kRequest, "Response", path.c_str(), nullptr,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, on_response, &wait, nullptr);
    }
    g_variant_unref(reply);
    // The portal leaving the bus ends the wait.
    const guint watch = g_bus_watch_name_on_connection(bus, kPortal, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                       on_vanished, &wait, nullptr);
    while (!wait.done && !wait.vanished && !g_dbus_connection_is_closed(bus)) g_main_context_iteration(context, TRUE);
    g_bus_unwatch_name(watch);
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    // What was dispatched meanwhile (the unwatch's own clean-up) runs now.
    while (g_main_context_iteration(context, FALSE)) {
    }
    if (!wait.done) return std::unexpected(NotShown(std::string("the desktop portal went away during the dialog")));

    std::unique_ptr<GVariant, void (*)(GVariant*)> results(wait.results, [](GVariant* v) {
      if (v) g_variant_unref(v);
    });
    // 0 a choice, 1 cancelled by the user, 2 ended some other way.
    if (wait.response == 1) return Paths{};
    if (wait.response != 0)
      return std::unexpected(NotShown(fmt::format("the desktop portal's file chooser failed (response {})", wait.response)));
    Paths paths;
    GVariant* uris = results ? g_variant_lookup_value(results.get(), "uris", G_VARIANT_TYPE_STRING_ARRAY) : nullptr;
    if (!uris) return paths;
    gsize count = 0;
    const gchar** list = g_variant_get_strv(uris, &count);
    for (gsize i = 0; i < count; ++i) {
      gchar* file = g_filename_from_uri(list[i], nullptr, nullptr);
      if (file) {
        paths.emplace_back(file);
        g_free(file);
      }
      if (ask.kind != Ask::Kind::Files && !paths.empty()) break;
    }
    g_free(list);
    g_variant_unref(uris);
    if (count > 0 && paths.empty())
      return std::unexpected(NotShown(std::string("the desktop portal answered with a place that is not a file")));
    return paths;
  }

  std::string address_;
};

}  // namespace

std::shared_ptr<NativeDialogs> portal_dialogs(std::string bus_address) {
  return std::make_shared<PortalDialogs>(std::move(bus_address));
}

}  // namespace quarn_desktop::platform::pickers
