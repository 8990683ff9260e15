/*
 * Turns attachment names into file names through the shared safe_file_name, and supplies the
 * system's fonts without making the UI wait. Font callers get nullopt until a background discovery
 * has filled the one Discovery record, whose mutex guards both the list and the waiting repaint
 * signals.
 */
#include "quarn_desktop/workflows/files.hpp"

#include <memory>
#include <mutex>
#include <thread>

#include "quarn_platform/thread.hpp"
#include "quarn_render/inspect/resources.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::workflows::files {

std::string attachment_file_name(std::string_view name) { return quarn_render::inspect::resources::safe_file_name(name); }

namespace {

struct Discovery {
  std::mutex mutex;
  std::optional<std::vector<quarn_engine::text_fonts::FontFile>> files;
  std::vector<std::shared_ptr<weft_ui::tk::RepaintSignal>> waiting;
  std::jthread worker;
};

// Never destroyed: a discovery still running at exit must not find its
// record gone.
Discovery& discovery() {
  static Discovery* d = new Discovery;
  return *d;
}

}  // namespace

std::optional<std::vector<quarn_engine::text_fonts::FontFile>> installed_font_files(weft_ui::tk::Context& ctx) {
  Discovery& d = discovery();
  std::lock_guard lock(d.mutex);
  if (d.files) return d.files;
  d.waiting.push_back(ctx.repaint_signal());
  if (!d.worker.joinable()) {
    d.worker = quarn_platform::thread::spawn("quarn-fonts", [&d] {
      // Scans without the lock, so callers meanwhile get nullopt at once.
      auto found = quarn_engine::text_fonts::discover_system();
      std::lock_guard lock(d.mutex);
      // Stored before the signals go out, so the repaint they cause finds the list.
      d.files = std::move(found);
      for (auto& s : d.waiting) s->request();
      d.waiting.clear();
    });
    d.worker.detach();
  }
  return std::nullopt;
}

}  // namespace quarn_desktop::workflows::files
