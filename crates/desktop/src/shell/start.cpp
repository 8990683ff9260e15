#include "quarn_desktop/shell/start.hpp"

#include <unistd.h>

#include <algorithm>
#include <future>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/app/control_host.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/instance/control_file.hpp"
#include "quarn_desktop/theme/fonts.hpp"
#include "quarn_desktop/tools/over_pages/over_pages.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/os_clipboard.hpp"

namespace quarn_desktop::shell {

namespace {

// The application object as the loop sees it.
class AppLoop final : public LoopApp {
 public:
  explicit AppLoop(QuarnApp& app) : app_(app) {}
  void frame(weft_ui::tk::Ui& ui, FrameRequests& out) override {
    const weft_ui::shell::FrameInput& input = weft_ui::shell::frame_input(ui.ctx());
    app::WindowInfo info;
    info.minimised = input.minimised;
    info.maximised = input.maximised;
    if (input.inner_size[0] > 0 && input.inner_size[1] > 0)
      info.inner = persist::window_state::Size{static_cast<float>(input.inner_size[0]),
                                               static_cast<float>(input.inner_size[1])};
    if (input.monitor_work_area)
      info.monitor = persist::window_state::Size{input.monitor_work_area->width(), input.monitor_work_area->height()};
    app_.set_window_info(std::move(info));
    app::WindowRequests requests;
    receive_shown_renders(ui.ctx());
    // A page raster that exists as the frame starts is drawn by it.
    const bool page_drawn =
        !first_page_drawn_ && std::any_of(app_.view_state.views.begin(), app_.view_state.views.end(),
                                          [](const auto& v) { return !v.cache.page_rasters.empty(); });
    app_.frame(ui, requests);
    if (page_drawn) {
      first_page_drawn_ = true;
      quarn_platform::log::info("quarn::shell", "first page drawn");
    }
    wake_for_first_page(ui.ctx());
    out = frame_requests(std::move(requests));
  }
  // The rasters the shown view's pool finished since the last frame are
  // taken before this frame is laid out, so that it draws them: taken only
  // at the frame's end, after drawing, they would wait for another frame.
  void receive_shown_renders(weft_ui::tk::Context& ctx) {
    const auto& docs = app_.docs;
    if (!docs.active || *docs.active >= docs.tabs.size()) return;
    const auto& shown = docs.tabs[*docs.active].doc;
    for (auto& view : app_.view_state.views) {
      if (view.doc != shown) continue;
      auto* doc = app_.docs.session.get_mut(view.doc);
      if (!doc) continue;
      tools::over_pages::pages_received(ctx, view, canvas::cache::receive(view, ctx, doc->render_pool()));
    }
  }
  // Until the first page is on screen, the shown document's render pool
  // wakes the window as soon as a page is finished, so the page shows in
  // the next frame rather than at the page area's next poll, up to 30 ms
  // later; from then on the poll gathers finished pages into fewer frames.
  void wake_for_first_page(weft_ui::tk::Context& ctx) {
    const auto& docs = app_.docs;
    std::optional<quarn_engine::doc_state::DocId> shown;
    if (!first_page_drawn_ && docs.active && *docs.active < docs.tabs.size()) shown = docs.tabs[*docs.active].doc;
    if (shown == woken_by_) return;
    if (woken_by_)
      if (auto* doc = app_.docs.session.get_mut(*woken_by_)) doc->render_pool().set_waker({});
    woken_by_.reset();
    if (!shown) return;
    if (auto* doc = app_.docs.session.get_mut(*shown)) {
      doc->render_pool().set_waker([signal = std::weak_ptr<weft_ui::tk::RepaintSignal>(ctx.repaint_signal())] {
        if (auto s = signal.lock()) s->request();
      });
      woken_by_ = shown;
    }
  }
  void save() override { app_.save(); }
  bool close_requested() override { return app_.close_requested(); }
  bool wants_frames() const override { return app_.wants_frames(); }
  void shutdown() override { app_.shutdown(); }

 private:
  QuarnApp& app_;
  bool first_page_drawn_ = false;
  std::optional<quarn_engine::doc_state::DocId> woken_by_;  // the document whose pool wakes the window
};

}  // namespace

FrameRequests frame_requests(app::WindowRequests requests) {
  FrameRequests out;
  out.restore_and_focus = requests.restore_and_focus;
  out.title = std::move(requests.title);
  out.close = requests.close;
  out.minimise = requests.minimise;
  out.attention = requests.attention;
  out.attention_reset = requests.attention_reset;
  out.full_screen = requests.full_screen;
  out.controls = std::move(requests.controls);
  if (requests.geometry)
    out.inner_size = std::array<int, 2>{static_cast<int>(requests.geometry->width),
                                        static_cast<int>(requests.geometry->height)};
  return out;
}

std::expected<int, std::string> open_and_run(StartRequest request) {
  auto renderer = startable_renderer(renderer_from_environment());
  if (!renderer) return std::unexpected(renderer.error());

  entry::Launch& launch = request.arguments.launch;
  // The arguments go to the application below; the control file is read after.
  const std::optional<std::string> control_file = launch.control_file;
  // The application starts before the window opens: its files go to the
  // open worker, which reads them while the window and its drawing context
  // are made, and the window joins the hand-over once it exists.
  auto hand_over = std::make_shared<HandOverWindow>();
  // Paths handed over wake the idle loop at once; the listener thread may
  // outlive the window, so it holds the window's side only weakly.
  if (request.inbox)
    request.inbox->set_waker([weak = std::weak_ptr<HandOverWindow>(hand_over)] {
      if (auto w = weak.lock()) w->request_repaint();
    });
  launch.app_created->store(true);
  app::StartOptions start;
  start.arguments = std::move(request.arguments);
  start.inbox = request.inbox;
  start.window_requests = hand_over;
  start.clock = request.run.clock;
  std::unique_ptr<QuarnApp> app = app::start(std::move(start));
  if (!app) return std::unexpected(i18n::t("the application could not start"));

  // The interface's fallback faces are read from the installed fonts when
  // the first frame builds its fonts; read on a thread of their own while
  // the window and its drawing context are made, they are ready by then
  // (the caches they fill make a frame that asks first wait for them; the
  // variant does not change which faces are read). Joined when this
  // function returns.
  auto fallbacks = std::async(std::launch::async,
                              [] { theme::installed_font_definitions(theme::ChineseVariant::None); });
  weft_ui::shell::WindowOptions options = native_options(false);
  options.visible = false;  // shown once the application has placed it
  auto opened = weft_ui::shell::Window::open(options);
  if (!opened) return std::unexpected(opened.error());
  weft_ui::shell::Window& window = **opened;
  hand_over->attach(window);

  // The control channel: served before the first frame, so that requests
  // wait out the start-up; the file tells clients where it is. On a failure
  // the application goes before the window, as below.
  if (control_file) {
    auto fail = [&](std::string message) {
      quarn_platform::log::error("quarn", "{}", message);
      hand_over->detach();
      app.reset();
      return std::unexpected(std::move(message));
    };
    auto [attached, client] = control::attach(window.ctx());
    auto served = control::transport::serve(std::move(client));
    if (!served) return fail(instance::control_failure_message(*control_file, served.error().message()));
    const std::string text =
        instance::control_file_text(static_cast<std::uint32_t>(::getpid()), served->port, served->token);
    if (auto written = instance::write_control_file(*control_file, text); !written)
      return fail(instance::control_failure_message(*control_file, written.error()));
    quarn_platform::log::info("quarn", "UI control channel on 127.0.0.1:{} (connection details in {})", served->port,
                              *control_file);
    app->control_channel.emplace(std::move(attached));
  }
  // The renderer is named once the control channel is settled: a start the
  // channel failed drew nothing.
  quarn_platform::log::info("quarn", "drawing with the OpenGL renderer");

  apply_window_options(window, app::window_options(*app));
  // The clipboard text the program reads is the window's; the reader goes
  // with the window.
  quarn_platform::os_clipboard::set_text_reader([&window] { return window.clipboard_text(); });
  AppLoop loop(*app);
  const int status = run(window, loop, request.run);
  quarn_platform::os_clipboard::set_text_reader({});
  hand_over->detach();
  // The application goes before the window, as when it was made after it:
  // what it holds may belong to the window's drawing context.
  app.reset();
  return status;
}

}  // namespace quarn_desktop::shell
