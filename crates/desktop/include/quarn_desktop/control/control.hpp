#pragma once
// The UI-thread end of the control channel. `attach` registers the control
// plug-in with the toolkit and makes the request channel; each frame the
// shell calls `tick` in its logic step and `finish_frame` after drawing.
// Requests wait out start-up, are routed once (`handle`) and answered at
// once or in a later frame: after their synthetic input was applied, after
// a number of frames, or when their screenshot was captured.
//
// The application is reached only through `Host`, so this machinery knows
// nothing of documents or dialogs.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn_desktop/control/transport.hpp"
#include "weft_ui/capture.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/plugin.hpp"

namespace quarn_desktop::control {

namespace tk = weft_ui::tk;

// What the control channel reads and changes of the application.
class Host {
 public:
  virtual ~Host() = default;
  // What synthetic input acts on (document, dialogs, keyboard focus).
  virtual std::uint64_t input_epoch() = 0;
  // What a screenshot shows (document, dialogs).
  virtual std::uint64_t capture_epoch() = 0;
  virtual Answer set(const std::string& key, const std::string& value) = 0;
  virtual Answer open(const std::string& path) = 0;
  // True when the window closes now; false while a confirmation is asked.
  virtual bool quit(tk::Context& ctx) = 0;
  virtual nlohmann::json state() = 0;
  virtual Answer command(const std::string& id) = 0;
  virtual nlohmann::json commands() = 0;
  // "ui.panel" (reset false) and "ui.dock.reset" (reset true).
  virtual Answer side_panel(bool reset, const nlohmann::json& params) = 0;
  // The shell's start-up has finished: requests are dispatched.
  virtual bool started() = 0;
  // Ends every pointer gesture in progress in the document views.
  virtual void cancel_gestures() = 0;
  // Asks the window for a new inner size in points.
  virtual void resize(float width, float height) = 0;
};

// One node of the widget tree as the last frame left it.
struct Node {
  tk::Role role = tk::Role::Unknown;
  std::optional<std::string> label, value, description;
  std::optional<tk::Rect> bounds;
  std::optional<bool> toggled;
  bool toggled_mixed = false;  // neither on nor off
  std::optional<bool> selected;
  // A range control's value, such as a progress bar's percentage.
  std::optional<double> numeric_value, min_value, max_value;
  std::vector<std::uint64_t> children;
  bool disabled = false;
  bool click = false;
  bool focus = false;
};

// One queued input request: its batches go into later frames, one a frame.
struct RequestBatches {
  std::vector<tk::Event> held;  // what would undo what was pressed so far
  std::deque<std::vector<tk::Event>> batches;
  Clock::time_point received;
  std::uint64_t id = 0;
  std::uint64_t epoch = 0;
  bool started = false;
};

// What the plug-in and the control host share (on the UI thread only; the
// mutex is there because the plug-in object must be shareable).
struct Shared {
  std::optional<std::uint64_t> root;
  std::optional<std::uint64_t> focus;
  std::deque<RequestBatches> batches;
  std::vector<std::uint64_t> stale;
  std::vector<std::uint64_t> expired;
  std::vector<tk::Event> events;  // releases left over by expired requests
  std::map<std::uint64_t, Node> nodes;
  std::uint64_t passes = 0;
  std::uint64_t epoch = 0;
  std::uint64_t last_id = 0;
  bool input_hook_ran = false;
  bool cancel_drag = false;
  bool cancel_gestures = false;
};

struct SharedState {
  std::mutex mutex;
  Shared shared;
  std::function<Clock::time_point()> now;
  // Screenshots being encoded away from the UI thread, and their pixels'
  // bytes: they count against the pending limit and the budget until done.
  std::atomic<std::uint32_t> encoding{0};
  std::atomic<std::uint64_t> encoding_bytes{0};
};

inline constexpr std::size_t kMaxQueuedBatches = 512;
inline constexpr std::size_t kMaxDeferred = 32;
inline constexpr auto kRequestAge = std::chrono::milliseconds(5000);

// The input of expired requests goes: keys and modifiers are released by
// events, a held pointer button cancels the drag and the gestures instead.
void expire_input(Shared& shared, Clock::time_point now);

namespace plugin {
class ControlPlugin final : public tk::Plugin {
 public:
  explicit ControlPlugin(std::shared_ptr<SharedState> state) : state_(std::move(state)) {}
  std::string_view name() const override { return "quarn-control"; }
  void on_input(tk::Context& ctx, tk::RawInput& raw) override;
  void on_output(tk::Context& ctx, const tk::FrameOutput& out) override;

 private:
  std::shared_ptr<SharedState> state_;
};
}  // namespace plugin

namespace screenshot {
// The window measured at one moment.
struct Geometry {
  float width = 0, height = 0;
  std::uint64_t epoch = 0;
  float pixels_per_point = 1.0f;
  friend bool operator==(const Geometry& a, const Geometry& b) {
    return a.epoch == b.epoch && a.width == b.width && a.height == b.height && a.pixels_per_point == b.pixels_per_point;
  }
  static Geometry current(const tk::Context& ctx, std::uint64_t epoch);
};
// The captured image (premultiplied RGBA) as the "ui.screenshot" result:
// cropped to the region, straight alpha, PNG in base64.
Answer screenshot_png(const tk::ColorImage& image, const Geometry& planned, const std::optional<tk::Rect>& region);
}  // namespace screenshot

namespace pending {
struct PendingCapture {
  Reply reply;
  Clock::time_point received;
  weft_ui::capture::CaptureSlot slot;
  tk::ScreenshotCallback request;  // until issued
  screenshot::Geometry planned;
  std::optional<tk::Rect> region;
  std::uint64_t planned_bytes = 0;
  bool replanned = false;
  bool issued = false;
};
}  // namespace pending

struct AnswerWait {
  Reply reply;
  std::vector<std::uint64_t> ids;
  Clock::time_point received;
  Answer answer;
  std::uint64_t target = 0;
};
using Pending = std::variant<AnswerWait, pending::PendingCapture>;

// What the router makes of one request.
namespace outcome {
struct Now {
  Answer answer;
};
struct AfterFrames {
  nlohmann::json answer;
  std::uint64_t frames = 0;
};
struct AfterInput {
  std::vector<std::uint64_t> ids;
  nlohmann::json answer;
  std::uint64_t batches = 0;
};
struct Screenshot {
  std::optional<tk::Rect> region;
};
struct Error {
  std::string text;
};
}  // namespace outcome
using Outcome = std::variant<outcome::Now, outcome::AfterFrames, outcome::AfterInput, outcome::Screenshot,
                             outcome::Error>;

class Control {
 public:
  Control(quarn_platform::channel::Receiver<ControlRequest> requests, std::shared_ptr<SharedState> state);

  void tick(tk::Context& ctx, Host& host);
  void dispatch(tk::Context& ctx, Host& host, ControlRequest request);
  void finish_frame(tk::Context& ctx, Host& host);
  std::uint64_t passes() const;
  void set_epoch(std::uint64_t epoch);

  // The request router: one request's method and params.
  Outcome handle(const std::string& method, const nlohmann::json& params, Host& host, tk::Context& ctx,
                 Clock::time_point received);
  // Queues input batches for later frames.
  std::expected<outcome::AfterInput, std::string> after_input(std::vector<std::vector<tk::Event>> batches,
                                                              nlohmann::json answer, Clock::time_point received);

  std::size_t pending_count() const { return pending_.size(); }
  std::size_t deferred_count() const { return deferred_.size(); }
  const std::shared_ptr<SharedState>& shared() const { return state_; }
  Clock::time_point now() const { return state_->now(); }

 private:
  void plan_capture(tk::Context& ctx, Host& host, Reply reply, Clock::time_point received,
                    std::optional<tk::Rect> region);
  void keep_painting(tk::Context& ctx, bool repaint);

  quarn_platform::channel::Receiver<ControlRequest> requests_;
  std::vector<Pending> pending_;
  std::deque<ControlRequest> deferred_;
  std::shared_ptr<SharedState> state_;
};

// Registers the plug-in, switches on the widget tree and makes the request
// channel: the Control for the UI thread, the client for `serve`. `now`
// replaces the steady clock in tests.
std::pair<Control, ControlClient> attach(tk::Context& ctx, std::function<Clock::time_point()> now = {});

}  // namespace quarn_desktop::control
