/*
 * Answers control requests from a channel: it feeds synthetic input into frames, takes window
 * screenshots and keeps a snapshot of the widget tree. `tick` settles waiting answers and then
 * takes new requests; `finish_frame` sends planned captures to the toolkit. The plugin's
 * `on_input` delivers one batch per pass, and `on_output` counts the pass and publishes the tree.
 * Both sides meet in a mutex-guarded state, where pass numbers tell when input has been handled
 * and epochs tell when the document, dialog or focus has moved on.
 */
#include "quarn_desktop/control/control.hpp"

#include <algorithm>

#include "quarn_platform/thread.hpp"
#include "weft_ui/dnd.hpp"
#include "weft_ui/shell.hpp"

namespace quarn_desktop::control {

using nlohmann::json;

namespace {

constexpr const char* kInputLate =
    "handling the input did not happen within 5 s: the window is not being drawn (it may be hidden, minimized or "
    "covered); bring it to the front and retry";
constexpr const char* kShotLate =
    "the screenshot did not happen within 5 s: the window is not being drawn (it may be hidden, minimized or "
    "covered); bring it to the front and retry";
constexpr const char* kInputStale = "the document, dialog or focus changed before the input could be applied; nothing was done";
constexpr const char* kFinishedLate =
    "the app finished starting after this control request's 5 s deadline; the request was not applied, retry now "
    "that the window is drawn";
constexpr const char* kStillStarting =
    "the app was still starting after 5 s; the control request was not applied, retry when the window is drawn";
constexpr const char* kTooManyDeferred = "the app is still starting; too many control requests queued";

// Both limits count raw pixels at four bytes each, not the size of the PNG. A window of 3840 x
// 2160 pixels needs 33,177,600 bytes and fits; one of 8000 x 5000 needs 160,000,000 and does not.
constexpr std::uint64_t kImageLimit = 134217728;
constexpr std::uint64_t kAggregateLimit = 268435456;
constexpr std::size_t kMaxCaptures = 4;

bool older(Clock::time_point now, Clock::time_point received) {
  // The first test makes a request stamped later than `now` count as fresh. A request exactly
  // kRequestAge old is still in time.
  return now > received && now - received > kRequestAge;
}

bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Pixels of the whole window, or none when it has no capturable size.
std::optional<std::uint64_t> planned_bytes(const screenshot::Geometry& g) {
  // Sizes are in points and round up to whole pixels: 801 x 600 points at a scale of 1.5 gives
  // 1202 x 900 pixels, or 4,327,200 bytes.
  const float w = std::ceil(g.width * g.pixels_per_point);
  const float h = std::ceil(g.height * g.pixels_per_point);
  if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return std::nullopt;
  // Converting a float beyond the integer's range is undefined, so huge sizes are refused before
  // the casts.
  if (w > 4.0e18f || h > 4.0e18f) return std::nullopt;
  const auto pw = static_cast<std::uint64_t>(w), ph = static_cast<std::uint64_t>(h);
  std::uint64_t count = 0;
  // A count below 2^62 guarantees that the multiplication by four below can't wrap.
  if (__builtin_mul_overflow(pw, ph, &count) || count >= (std::uint64_t{1} << 62)) return std::nullopt;
  return count * 4;
}

// No region means the whole window. The region is measured in points like the window size; it may
// touch the window's edges but must have a positive width and height. Non-finite coordinates are
// refused.
bool region_inside(const std::optional<tk::Rect>& r, const screenshot::Geometry& g) {
  if (!r) return true;
  for (float v : {r->min.x, r->min.y, r->max.x, r->max.y})
    if (!std::isfinite(v)) return false;
  return 0 <= r->min.x && r->min.x < r->max.x && r->max.x <= g.width && 0 <= r->min.y && r->min.y < r->max.y &&
         r->max.y <= g.height;
}

// A captured window is encoded on a thread of its own: a full-HD PNG takes
// longer than several frames, which the UI thread keeps drawing meanwhile.
// The answer goes straight to the waiting connection.
void encode_elsewhere(const std::shared_ptr<SharedState>& state, Reply reply, weft_ui::capture::Image image,
                      screenshot::Geometry planned, std::optional<tk::Rect> region, std::uint64_t bytes) {
  // Counted before the thread starts, so a screenshot request handled later in the same tick
  // already sees this job in its limits.
  state->encoding += 1;
  state->encoding_bytes += bytes;
  auto encode = [state, reply, image = std::move(image), planned, region, bytes]() mutable {
    Answer answer = screenshot::screenshot_png(*image, planned, region);
    image.reset();
    // Freed before the answer, so the client's next screenshot finds room.
    state->encoding_bytes -= bytes;
    state->encoding -= 1;
    reply.send(std::move(answer));
  };
  try {
    // Passed as an lvalue, so this copy keeps its image and reply for the catch block. Moving it
    // in would leave the fallback with nothing to encode.
    quarn_platform::thread::spawn("quarn-control-png", encode).detach();
  } catch (const std::system_error&) {
    encode();  // no thread to be had: here, then
  }
}

bool window_shown(const tk::Context& ctx) {
  const auto& input = weft_ui::shell::frame_input(ctx);
  return !input.minimised;
}

}  // namespace

// Control and the plugin hold the same state, while the client gets the sending end and the
// repaint signal. An empty `now` falls back to the real clock; a caller can supply its own to
// control when requests expire.
std::pair<Control, ControlClient> attach(tk::Context& ctx, std::function<Clock::time_point()> now) {
  auto state = std::make_shared<SharedState>();
  state->now = now ? std::move(now) : [] { return Clock::now(); };
  (void)ctx.add_plugin(std::make_shared<plugin::ControlPlugin>(state));
  auto [sender, receiver] = quarn_platform::channel::unbounded<ControlRequest>();
  return {Control(std::move(receiver), state), ControlClient(std::move(sender), ctx.repaint_signal())};
}

Control::Control(quarn_platform::channel::Receiver<ControlRequest> requests, std::shared_ptr<SharedState> state)
    : requests_(std::move(requests)), state_(std::move(state)) {}

// Locks the mutex itself, so callers must not already hold it; `tick` calls it after its locked
// block has ended.
std::uint64_t Control::passes() const {
  std::lock_guard lock(state_->mutex);
  return state_->shared.passes;
}

// after_input copies this value into each request, and on_input compares it again before the
// request's first batch goes in.
void Control::set_epoch(std::uint64_t epoch) {
  std::lock_guard lock(state_->mutex);
  state_->shared.epoch = epoch;
}

void Control::keep_painting(tk::Context& ctx, bool repaint) {
  if (repaint) ctx.request_repaint();
  // The shell draws frames whether the window shows or not, so nothing more
  // is needed for a hidden window than the repaint.
  (void)window_shown(ctx);
}

std::expected<outcome::AfterInput, std::string> Control::after_input(std::vector<std::vector<tk::Event>> batches,
                                                                     json answer, Clock::time_point received) {
  std::lock_guard lock(state_->mutex);
  Shared& s = state_->shared;
  // The limit covers the whole queue, not one request: with 510 batches waiting, 3 more make 513
  // and are refused. The check comes before anything is stored, so a refusal leaves the queue and
  // the ids unchanged.
  std::size_t queued = batches.size();
  for (const RequestBatches& r : s.batches) queued += r.batches.size();
  if (queued > kMaxQueuedBatches) return std::unexpected(std::string("too many synthetic input batches are already queued (limit 512)"));
  const std::uint64_t id = ++s.last_id;
  RequestBatches request;
  request.received = received;
  request.id = id;
  request.epoch = s.epoch;
  const std::uint64_t count = batches.size();
  for (auto& b : batches) request.batches.push_back(std::move(b));
  s.batches.push_back(std::move(request));
  return outcome::AfterInput{{id}, std::move(answer), count};
}

// Immediate results and errors are answered here. Waits for frames or input are parked in
// `pending_` for `tick` to settle, and a screenshot is either parked or refused by plan_capture.
void Control::dispatch(tk::Context& ctx, Host& host, ControlRequest request) {
  Outcome routed = handle(request.method, request.params, host, ctx, request.received);
  if (auto* now = std::get_if<outcome::Now>(&routed)) {
    request.reply.send(std::move(now->answer));
  } else if (auto* error = std::get_if<outcome::Error>(&routed)) {
    request.reply.send(std::unexpected(std::move(error->text)));
  } else if (auto* frames = std::get_if<outcome::AfterFrames>(&routed)) {
    pending_.push_back(AnswerWait{request.reply, {}, request.received, std::move(frames->answer), passes() + frames->frames});
  } else if (auto* input = std::get_if<outcome::AfterInput>(&routed)) {
    // One pass takes one batch, and the extra pass covers the one under way, whose on_input may
    // already have run. At pass 10 with 3 batches the target is 14: passes 12 to 14 can carry the
    // input, and the answer follows the last of them.
    pending_.push_back(AnswerWait{request.reply, std::move(input->ids), request.received, std::move(input->answer),
                                  passes() + input->batches + 1});
  } else if (auto* shot = std::get_if<outcome::Screenshot>(&routed)) {
    plan_capture(ctx, host, request.reply, request.received, shot->region);
  }
}

void Control::plan_capture(tk::Context& ctx, Host& host, Reply reply, Clock::time_point received,
                           std::optional<tk::Rect> region) {
  // Images still being encoded hold memory too, so they count along with the captures waiting in
  // `pending_`.
  std::size_t captures = state_->encoding;
  std::uint64_t others = state_->encoding_bytes;
  for (const Pending& p : pending_)
    if (auto* c = std::get_if<pending::PendingCapture>(&p)) {
      ++captures;
      others += c->planned_bytes;
    }
  if (captures >= kMaxCaptures) return reply.send(std::unexpected(std::string("too many screenshots are already pending (limit 4)")));
  const screenshot::Geometry g = screenshot::Geometry::current(ctx, host.capture_epoch());
  const auto bytes = planned_bytes(g);
  if (!bytes) return reply.send(std::unexpected(std::string("the window has no capturable size")));
  if (!region_inside(region, g)) return reply.send(std::unexpected(std::string("the region must lie inside the window")));
  if (*bytes > kImageLimit)
    return reply.send(std::unexpected(
        fmt::format("the screenshot would use {} bytes, over the 134217728-byte image limit", *bytes)));
  // Reaching the budget exactly is allowed. Two captures of 128,000,000 bytes fit together; a
  // third would bring the sum to 384,000,000 and is refused.
  if (*bytes + others > kAggregateLimit)
    return reply.send(std::unexpected(std::string("the screenshot would exceed the 268435456-byte aggregate screenshot budget")));
  auto [slot, request] = weft_ui::capture::CaptureSlot::create(ctx, ctx.viewport_id(), kImageLimit);
  // Only queued at this point. The toolkit gets the request from finish_frame, which first checks
  // that the window still matches this plan.
  pending_.push_back(pending::PendingCapture{std::move(reply), received, std::move(slot), std::move(request), g, region,
                                             *bytes, false, false});
}

namespace {

// Plans a capture again for the window as it is now; false (with the slot
// closed and the answer sent) when it no longer can be.
bool replan(pending::PendingCapture& c, tk::Context& ctx, const screenshot::Geometry& now, std::uint64_t others,
            bool prepared) {
  // Every failure closes the slot and answers the client, so a caller that gets false has only to
  // drop the entry and correct its byte total.
  auto fail = [&](std::string text) {
    c.slot.cancel();
    c.reply.send(std::unexpected(std::move(text)));
    return false;
  };
  // One new plan per capture: a window that keeps changing size would otherwise restart it until
  // it expired. `prepared` affects nothing but the wording.
  if (c.replanned)
    return fail(prepared ? "the window geometry changed while the screenshot was being prepared; it was not saved"
                         : "the window geometry changed while the screenshot was being captured; it was not saved");
  if (!region_inside(c.region, now)) return fail("the region must lie inside the window");
  const auto bytes = planned_bytes(now);
  if (!bytes) return fail("the window has no capturable size");
  if (*bytes > kImageLimit || *bytes + others > kAggregateLimit) return fail("the screenshot no longer fits the screenshot budget");
  c.slot.cancel();
  auto [slot, request] = weft_ui::capture::CaptureSlot::create(ctx, ctx.viewport_id(), kImageLimit);
  c.slot = std::move(slot);
  c.request = std::move(request);
  // The new request has not gone out yet, so finish_frame must treat this entry as unsent again.
  c.issued = false;
  c.planned = now;
  c.planned_bytes = *bytes;
  c.replanned = true;
  return true;
}

}  // namespace

void Control::tick(tk::Context& ctx, Host& host) {
  // Set before any request is dispatched, so input queued in this tick carries the current epoch.
  set_epoch(host.input_epoch());
  const Clock::time_point now = state_->now();
  std::vector<std::uint64_t> stale, expired;
  bool hook_ran = true;
  bool cancel = false;
  {
    std::lock_guard lock(state_->mutex);
    Shared& s = state_->shared;
    // Normally on_input expires old input. When it has not run since the last output, this call
    // does so, and hidden or stalled windows still get their late requests answered.
    if (!s.input_hook_ran) expire_input(s, now);
    cancel = std::exchange(s.cancel_gestures, false);
    // The lists are taken out under the lock and used after it, so calling the host and sending
    // replies don't hold up the mutex.
    stale = std::exchange(s.stale, {});
    expired = std::exchange(s.expired, {});
    hook_ran = s.input_hook_ran;
  }
  if (cancel) host.cancel_gestures();
  // Expiry may have queued key releases, which only on_input can deliver, so another pass is
  // needed.
  if (!expired.empty()) ctx.request_repaint();

  const std::uint64_t done = passes();
  const std::uint64_t epoch = host.capture_epoch();
  const screenshot::Geometry geometry = screenshot::Geometry::current(ctx, epoch);
  // A running total of the captures still pending. Each branch below that drops a capture
  // subtracts its share, so a later replan is measured against what is really left.
  std::uint64_t capture_bytes = 0;
  for (const Pending& p : pending_)
    if (auto* c = std::get_if<pending::PendingCapture>(&p)) capture_bytes += c->planned_bytes;

  std::vector<Pending> kept;
  for (Pending& p : pending_) {
    if (auto* wait = std::get_if<AnswerWait>(&p)) {
      // The order of these tests matters: input that expired or was dropped as stale gets its
      // error even when the target pass has been reached, so it is never reported as done.
      const bool late = std::any_of(wait->ids.begin(), wait->ids.end(), [&](auto id) { return contains(expired, id); });
      const bool gone = std::any_of(wait->ids.begin(), wait->ids.end(), [&](auto id) { return contains(stale, id); });
      if (late) wait->reply.send(std::unexpected(std::string(kInputLate)));
      else if (gone) wait->reply.send(std::unexpected(std::string(kInputStale)));
      else if (done >= wait->target) wait->reply.send(std::move(wait->answer));
      else if (!hook_ran && older(now, wait->received)) wait->reply.send(std::unexpected(std::string(kInputLate)));
      else kept.push_back(std::move(p));
      continue;
    }
    auto& c = std::get<pending::PendingCapture>(p);
    if (older(now, c.received)) {
      c.slot.cancel();
      c.reply.send(std::unexpected(std::string(kShotLate)));
      capture_bytes -= c.planned_bytes;
      continue;
    }
    // There are two levels of result: an empty one means the image has not arrived and the entry
    // stays, while one holding an error means the capture itself failed.
    std::optional<weft_ui::capture::Outcome> taken = c.slot.take();
    if (!taken) {
      kept.push_back(std::move(p));
      continue;
    }
    if (!*taken) {
      c.reply.send(std::unexpected("the screenshot could not be captured: " + taken->error().message()));
      capture_bytes -= c.planned_bytes;
      continue;
    }
    if (geometry.epoch != c.planned.epoch) {
      c.reply.send(std::unexpected(std::string("the document or dialog changed while the screenshot was being captured; it was not saved")));
      capture_bytes -= c.planned_bytes;
      continue;
    }
    // The bytes move from this total to the encoding counters, so the image stays within the
    // limits of plan_capture until its PNG is done.
    if (geometry == c.planned) {
      encode_elsewhere(state_, std::move(c.reply), std::move(**taken), c.planned, c.region, c.planned_bytes);
      capture_bytes -= c.planned_bytes;
      continue;
    }
    // Leaves this capture out, since its old size is about to be replaced. With a total of 100 and
    // a share of 40, the others hold 60; a new size of 50 makes the total 110.
    const std::uint64_t others = capture_bytes - c.planned_bytes;
    if (replan(c, ctx, geometry, others, false)) {
      capture_bytes = others + c.planned_bytes;
      kept.push_back(std::move(p));
    } else {
      capture_bytes = others;
    }
  }
  // Must come before any dispatch below: dispatch appends to `pending_`, and assigning the kept
  // list afterwards would throw those new waits away.
  pending_ = std::move(kept);

  const bool started = host.started();
  if (started) {
    // Requests held back during startup go first, which keeps them ahead of those still in the
    // channel. Ones that grew too old meanwhile get an error instead of running late.
    std::deque<ControlRequest> waiting = std::move(deferred_);
    deferred_.clear();
    for (ControlRequest& r : waiting) {
      if (older(now, r.received)) r.reply.send(std::unexpected(std::string(kFinishedLate)));
      else dispatch(ctx, host, std::move(r));
    }
  } else {
    // Requests are queued in order of arrival, so looking at the front is enough; the loop stops
    // at the first one still in time.
    while (!deferred_.empty() && older(now, deferred_.front().received)) {
      deferred_.front().reply.send(std::unexpected(std::string(kStillStarting)));
      deferred_.pop_front();
    }
  }
  while (std::optional<ControlRequest> r = requests_.try_recv()) {
    if (older(now, r->received)) r->reply.send(std::unexpected(std::string(started ? kFinishedLate : kStillStarting)));
    else if (started) dispatch(ctx, host, std::move(*r));
    else if (deferred_.size() < kMaxDeferred) deferred_.push_back(std::move(*r));
    else r->reply.send(std::unexpected(std::string(kTooManyDeferred)));
  }
  // Waiting entries make progress only when frames run, so a repaint is requested for as long as
  // there are any.
  if (!deferred_.empty() || !pending_.empty()) keep_painting(ctx, true);
}

void Control::finish_frame(tk::Context& ctx, Host& host) {
  if (!host.started()) return;
  const screenshot::Geometry geometry = screenshot::Geometry::current(ctx, host.capture_epoch());
  const Clock::time_point now = state_->now();
  std::uint64_t capture_bytes = 0;
  for (const Pending& p : pending_)
    if (auto* c = std::get_if<pending::PendingCapture>(&p)) capture_bytes += c->planned_bytes;
  std::vector<Pending> kept;
  for (Pending& p : pending_) {
    auto* c = std::get_if<pending::PendingCapture>(&p);
    // Input waits and captures already sent are settled by `tick`; this pass only carries them
    // over.
    if (!c || c->issued) {
      kept.push_back(std::move(p));
      continue;
    }
    if (older(now, c->received)) {
      c->slot.cancel();
      c->reply.send(std::unexpected(std::string(kShotLate)));
      capture_bytes -= c->planned_bytes;
      continue;
    }
    if (geometry.epoch != c->planned.epoch) {
      c->slot.cancel();
      c->reply.send(std::unexpected(std::string("the document or dialog changed before the screenshot could be issued; it was not saved")));
      capture_bytes -= c->planned_bytes;
      continue;
    }
    // Same document and dialog but another size or scale: the capture is planned again and, if
    // that works, sent in this same call with its new request.
    if (!(geometry == c->planned)) {
      const std::uint64_t others = capture_bytes - c->planned_bytes;
      if (!replan(*c, ctx, geometry, others, true)) {
        capture_bytes = others;
        continue;
      }
      capture_bytes = others + c->planned_bytes;
    }
    // The request is handed over once. `issued` then keeps later frames from sending the entry
    // again while its slot waits for the image.
    ctx.send_command(tk::command::Screenshot{std::exchange(c->request, nullptr)});
    c->issued = true;
    kept.push_back(std::move(p));
  }
  pending_ = std::move(kept);
  if (!pending_.empty()) keep_painting(ctx, false);
}

// The caller must hold the mutex. Dropping a request that has already started would leave its keys
// pressed, so the releases collected in `held` are queued for the next on_input. If a request
// pressed Shift and expired before its next batch, its release still goes out.
void expire_input(Shared& s, Clock::time_point now) {
  std::deque<RequestBatches> kept;
  for (RequestBatches& r : s.batches) {
    if (!older(now, r.received)) {
      kept.push_back(std::move(r));
      continue;
    }
    s.expired.push_back(r.id);
    for (tk::Event& e : r.held) {
      // A button release would complete a click or drop at that spot, so the press is cancelled
      // through two flags instead: on_input clears the toolkit's pointer and drag, and `tick`
      // tells the host.
      if (std::holds_alternative<tk::event::PointerButton>(e)) {
        s.cancel_drag = true;
        s.cancel_gestures = true;
      } else {
        s.events.push_back(std::move(e));
      }
    }
  }
  s.batches = std::move(kept);
}

namespace plugin {

namespace {

bool same_key_release(const tk::Event& e, tk::Key key) {
  auto* k = std::get_if<tk::event::Key>(&e);
  return k && k->key == key && !k->pressed;
}

// Keeps `held` the list of events that would undo what `e` left pressed.
void note_held(std::vector<tk::Event>& held, const tk::Event& e) {
  if (auto* k = std::get_if<tk::event::Key>(&e)) {
    if (k->pressed) {
      // Repeated presses of one key need a single release, so the list holds at most one per key;
      // a real release removes it again.
      if (std::none_of(held.begin(), held.end(), [&](const tk::Event& h) { return same_key_release(h, k->key); }))
        held.push_back(tk::event::Key{k->key, false, false, tk::Modifiers::none()});
    } else {
      std::erase_if(held, [&](const tk::Event& h) {
        auto* hk = std::get_if<tk::event::Key>(&h);
        return hk && hk->key == k->key;
      });
    }
  } else if (auto* m = std::get_if<tk::event::HeldModifiers>(&e)) {
    auto is_modifiers = [](const tk::Event& h) { return std::holds_alternative<tk::event::HeldModifiers>(h); };
    if (m->modifiers.any()) {
      if (std::none_of(held.begin(), held.end(), is_modifiers)) held.push_back(tk::event::HeldModifiers{});
    } else {
      std::erase_if(held, is_modifiers);
    }
  } else if (auto* b = std::get_if<tk::event::PointerButton>(&e)) {
    auto same_button = [&](const tk::Event& h) {
      auto* hb = std::get_if<tk::event::PointerButton>(&h);
      return hb && hb->button == b->button;
    };
    if (b->pressed) {
      if (std::none_of(held.begin(), held.end(), same_button))
        held.push_back(tk::event::PointerButton{b->pos, b->button, false, tk::Modifiers::none()});
    } else {
      std::erase_if(held, same_button);
    }
  }
}

}  // namespace

void ControlPlugin::on_input(tk::Context& ctx, tk::RawInput& raw) {
  std::lock_guard lock(state_->mutex);
  Shared& s = state_->shared;
  expire_input(s, state_->now());
  if (s.cancel_drag) {
    // A button an expired request left down is never released by an event:
    // the toolkit forgets the press instead.
    s.cancel_drag = false;
    ctx.cancel_pointer();
    weft_ui::dnd::cancel(ctx);
  }
  // Releases left by expired requests go in ahead of the new batch, so its first events don't meet
  // keys that are still down.
  for (tk::Event& e : s.events) raw.events.push_back(std::move(e));
  s.events.clear();
  s.input_hook_ran = true;
  if (s.batches.empty()) return;
  RequestBatches& front = s.batches.front();
  // The epoch is checked only before the first batch. A request that has begun runs on, because
  // its own input may be what changed the epoch, such as a click that opens a dialog.
  if (!front.started && front.epoch != s.epoch) {
    s.stale.push_back(front.id);
    s.batches.pop_front();
    if (!s.batches.empty()) ctx.request_repaint();
    return;
  }
  front.started = true;
  if (front.batches.empty()) {
    s.batches.pop_front();
  } else {
    std::vector<tk::Event> batch = std::move(front.batches.front());
    front.batches.pop_front();
    // Noted while the request is still in the queue, so if it expires between two batches,
    // expire_input knows what to let go.
    for (const tk::Event& e : batch) note_held(front.held, e);
    // This destroys `front`, so it must not be used below; the batch was moved out beforehand. The
    // held list goes too, so keys a completed request left down stay down.
    if (front.batches.empty()) s.batches.pop_front();
    // An injected key makes the clipboard event a real one makes, by the
    // toolkit's own rule: Ctrl+C copies, Ctrl+V pastes the clipboard's text.
    const auto& clipboard_text = weft_ui::shell::frame_input(ctx).clipboard_text;
    for (tk::Event& e : batch) {
      const auto* key = std::get_if<tk::event::Key>(&e);
      // Worked out before the event is moved from, because `key` points into it. The clipboard
      // event then directly follows its key.
      std::optional<tk::Event> clip = key ? tk::clipboard_event(*key, clipboard_text) : std::nullopt;
      raw.events.push_back(std::move(e));
      if (clip) raw.events.push_back(std::move(*clip));
    }
  }
  if (!s.batches.empty()) ctx.request_repaint();
}

void ControlPlugin::on_output(tk::Context& ctx, const tk::FrameOutput& out) {
  (void)out;
  std::lock_guard lock(state_->mutex);
  Shared& s = state_->shared;
  // Until the next on_input sets this again, `tick` knows that no input hook has run since this
  // output and expires old input itself.
  s.input_hook_ran = false;
  ++s.passes;
  // The widget tree of this pass; the nodes without a parent hang under the
  // viewport's root.
  const std::uint64_t root = ctx.viewport_id().value();
  std::map<std::uint64_t, Node> nodes;
  Node top;
  top.role = tk::Role::Window;
  for (const tk::AccessNode& a : ctx.access().nodes()) {
    Node& n = nodes[a.id.value()];
    n.role = a.role;
    if (!a.label.empty()) n.label = a.label;
    if (!a.value.empty()) n.value = a.value;
    n.description = a.description;
    if (a.bounds.is_positive()) n.bounds = a.bounds;
    n.toggled = a.toggled;
    n.toggled_mixed = a.toggled_mixed;
    n.selected = a.selected;
    n.numeric_value = a.numeric_value;
    n.min_value = a.min_value;
    n.max_value = a.max_value;
    n.disabled = !a.enabled;
    const tk::WidgetRecord* w = ctx.widget(a.id);
    n.click = w && w->sense.click;
    n.focus = a.focusable || (w && w->sense.focusable);
  }
  // A second loop, because a parent may be listed after its child: all nodes must be in the map
  // before `contains` can tell whether a parent exists. A node whose parent is missing, or is the
  // node itself, goes under the root.
  for (const tk::AccessNode& a : ctx.access().nodes()) {
    const std::uint64_t parent =
        a.parent && *a.parent != a.id && nodes.contains(a.parent->value()) ? a.parent->value() : root;
    if (parent == root) top.children.push_back(a.id.value());
    else nodes[parent].children.push_back(a.id.value());
  }
  // Stored last, once its list of children is complete; it replaces whatever the first loop may
  // have stored under the same id.
  nodes[root] = std::move(top);
  // The finished tree is swapped in under the lock, so a reader holding the mutex sees one whole
  // pass and not a mix of two.
  s.nodes = std::move(nodes);
  s.root = root;
  if (ctx.focused()) s.focus = ctx.focused()->value();
  else s.focus.reset();
}

}  // namespace plugin
}  // namespace quarn_desktop::control
