// The desktop portal's file chooser, asked on a private session bus where
// the test itself answers as the portal.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "quarn_desktop/platform/pickers/pickers.hpp"

// Outside the shared test units: GLib's macros (MIN, MAX, TRUE) stay out
// of the other test files.
namespace pickers_portal_test {

namespace pk = quarn_desktop::platform::pickers;
namespace fs = std::filesystem;

namespace {

// GDBus checks incoming calls against this description, and on_call unpacks the same two strings
// and option dictionary, so the signature and the unpacking must change together.
constexpr const char* kChooserXml =
    "<node><interface name='org.freedesktop.portal.FileChooser'>"
    "<method name='OpenFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='SaveFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "</interface></node>";

// A session bus of the test's own, ended (and waited for) with the test.
struct Bus {
  // Stays empty when the pipe, the fork or the daemon's start fails; the test checks this before
  // using the bus.
  std::string address;
  pid_t pid = -1;
  Bus() {
    int out[2];
    if (::pipe(out) != 0) return;
    pid = ::fork();
    // The child's standard output becomes the pipe, where the daemon prints its address. --nofork
    // keeps the daemon under the pid that fork() gave, the one the destructor ends. If it cannot
    // be started, _exit leaves without running the exit handlers copied from the test process.
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
      ::close(out[0]);
      return;
    }
    // Reads byte by byte up to the line's end. The parent has closed its own write end by now, so
    // a daemon that dies early gives end of file here instead of a read that blocks for good.
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(out[0]);
  }
  ~Bus() {
    // kill() with 0 or -1 would signal a whole group of processes, so nothing is sent unless a
    // child was really started.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

// Answers as the portal: each request is recorded, answered with its
// request object, and ended at once with `response` and `uris`.
struct FakePortal {
  // The test sets `response` and `uris` before each show() and on_call reads them on the portal's
  // thread. They must stay as they are while a request is under way, as the mutex covers only the
  // strings recorded below.
  guint32 response = 0;
  std::vector<std::string> uris;
  std::mutex mutex;
  std::string method, title, options;

  // A context of its own keeps the portal's calls off the default one. It is declared before the
  // loop because the loop is built from it.
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  GDBusConnection* bus = nullptr;
  std::thread thread;

  // Gives false when the connection, the object or the name request fails, and then no thread is
  // started. The object is registered before the name is asked for, so whoever finds the name
  // finds the object too.
  bool start(const std::string& address) {
    // GDBus delivers calls in the context that was the thread's default when the object was
    // registered. Without this push, on_call would not run in the loop started below.
    g_main_context_push_thread_default(context);
    bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool ok = bus != nullptr;
    if (ok) {
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kChooserXml, nullptr);
      static const GDBusInterfaceVTable vtable = {&FakePortal::on_call, nullptr, nullptr, {}};
      ok = g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable,
                                             this, nullptr, nullptr) > 0;
      // The registration holds its own reference to the interface, so the parsed description can
      // go.
      g_dbus_node_info_unref(info);
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      ok = ok && owned;
      if (owned) g_variant_unref(owned);
    }
    // Undone on this thread whether or not the start worked; the loop's thread pushes the context
    // again for itself.
    g_main_context_pop_thread_default(context);
    if (ok)
      thread = std::thread([this] {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
      });
    return ok;
  }
  ~FakePortal() {
    // The loop is stopped and joined first, so no call can reach this object while its members go.
    // The thread is joinable only after a start that worked.
    if (thread.joinable()) {
      g_main_loop_quit(loop);
      thread.join();
    }
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // A plain C callback, run on the portal's thread; `data` is the FakePortal given at
  // registration. The call is answered with the request's path, and the outcome follows as a
  // Response signal.
  static void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    const gchar* parent = nullptr;
    const gchar* title = nullptr;
    GVariant* options = nullptr;
    // The & strings point into `parameters` and are not freed; the options come with a reference
    // of their own, dropped below once the token has been used.
    g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
    const gchar* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    // The path is built from the caller's bus name without its colon and with dots turned into
    // underscores: ":1.5" and token "abc" end in "1_5/abc". A caller can thus work it out and
    // listen before the reply comes.
    std::string who = sender + 1;
    for (char& c : who)
      if (c == '.') c = '_';
    const std::string handle = std::string("/org/freedesktop/portal/desktop/request/") + who + "/" + token;
    {
      std::lock_guard lock(self->mutex);
      self->method = method;
      self->title = title;
      // Printed without type annotations, which is the form the test's expected pieces are written
      // in.
      gchar* printed = g_variant_print(options, FALSE);
      self->options = printed;
      g_free(printed);
    }
    g_variant_unref(options);
    // The reply goes out before the signal on the same connection, so the caller learns the path
    // before the outcome. The call uses up `invocation`, which must not be touched afterwards.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // With no files the key is left out altogether, as in the cancelled and failed cases.
    if (!self->uris.empty()) {
      std::vector<const gchar*> list;
      for (const auto& u : self->uris) list.push_back(u.c_str());
      g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(list.data(), static_cast<gssize>(list.size())));
    }
    // Sent to the caller alone and not to everyone on the bus.
    g_dbus_connection_emit_signal(bus, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", self->response, g_variant_builder_end(&results)),
                                  nullptr);
  }
};

}  // namespace

TEST(PickersPortal, TheDesktopsFileChooserAnswersThroughThePortal) {
  if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "dbus-daemon is not installed";
  Bus bus;
  ASSERT_FALSE(bus.address.empty());
  // The same object is asked before and after the portal appears, so a first failure must not
  // stick to it.
  auto dialogs = pk::portal_dialogs(bus.address);

  // Before anything answers as the portal, the dialog cannot be shown and
  // the next way of asking is to be tried.
  {
    auto none = dialogs->show({pk::Ask::Kind::File, {}});
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().none_started) << none.error().text;
  }
  EXPECT_TRUE(pk::portal_dialogs("unix:path=/nonexistent/bus")->show({pk::Ask::Kind::File, {}}).error().none_started);

  // Declared after the bus and so destroyed before it: the portal closes its connection while the
  // daemon still runs.
  FakePortal portal;
  ASSERT_TRUE(portal.start(bus.address));

  struct Case {
    pk::Ask::Kind kind;
    guint32 response;
    std::vector<std::string> uris;
    pk::Shown expected;
    const char* method;
    std::vector<std::string> options;  // text each printed option set holds
  };
  // The filter should arrive as a pattern that takes either case of each letter, and the folder as
  // a byte string, printed with a leading b.
  pk::Dialog save{"Save as", {}, fs::path("/home/u"), std::string("a b.pdf")};
  pk::add_filter_any_case(save, "PDF files", {"pdf"});
  // Response 0 gives the files, with %20 in an address turned back into a space; 1 is a cancel and
  // gives no paths; 2 is an error that names the number.
  const std::vector<Case> cases = {
      {pk::Ask::Kind::Save, 0, {"file:///tmp/x%20y.pdf"}, pk::Paths{"/tmp/x y.pdf"}, "SaveFile",
       {"'current_name': <'a b.pdf'>", "'filters': <[('PDF files', [(uint32 0, '*.[pP][dD][fF]')])]>",
        "'current_folder': <b'/home/u'>"}},
      {pk::Ask::Kind::Files, 0, {"file:///a.pdf", "file:///b.pdf"}, pk::Paths{"/a.pdf", "/b.pdf"}, "OpenFile",
       {"'multiple': <true>"}},
      {pk::Ask::Kind::Folder, 0, {"file:///d"}, pk::Paths{"/d"}, "OpenFile", {"'directory': <true>"}},
      {pk::Ask::Kind::File, 1, {}, pk::Paths{}, "OpenFile", {}},  // cancelled
      {pk::Ask::Kind::File, 2, {}, std::unexpected(pk::NotShown("the desktop portal's file chooser failed (response 2)")),
       "OpenFile", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 10 + static_cast<int>(c.response));
    portal.response = c.response;
    portal.uris = c.uris;
    pk::Ask ask{c.kind, c.kind == pk::Ask::Kind::Save ? save : pk::Dialog{"Open", {}, {}, {}}};
    EXPECT_EQ(dialogs->show(ask), c.expected);
    // Locked only after show() has returned. Held during show(), it would stop on_call from
    // recording the request, and neither side would get on.
    std::lock_guard lock(portal.mutex);
    EXPECT_EQ(portal.method, c.method);
    EXPECT_EQ(portal.title, ask.dialog.title);
    // Looked for as pieces of the printed text, so other options in the set do not matter.
    for (const auto& option : c.options) EXPECT_NE(portal.options.find(option), std::string::npos) << portal.options;
  }
}

}  // namespace pickers_portal_test
