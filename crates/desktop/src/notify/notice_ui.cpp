/*
 * Draws the toast and the progress card over the bottom centre of the window, and moves waiting
 * script messages into the single toast slot one at a time. A toast lasts kToastSeconds from the
 * first frame that draws it. The progress card eases its bar towards the job's fraction and leaves
 * its height in the context's memory, where toast() reads it to sit above the card. Both ask for a
 * later repaint while they are up, so they advance without input.
 */
#include "quarn_desktop/notify/notice_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/area.hpp"

namespace quarn_desktop::notify {

namespace {

// Has to equal the 28 that notice_anchor() takes off: the card is placed by this constant and the
// toast by that function, so the gap between them depends on the two agreeing.
constexpr float kBottomGap = 28.0f;
constexpr float kToastMaxWidth = 560.0f;
constexpr float kNoticeMinWidth = 160.0f;
constexpr float kNoticeMaxWidth = 340.0f;
constexpr float kSideRoom = 64.0f;
constexpr float kTextSize = 14.0f;
constexpr float kIconSize = 16.0f;
constexpr float kIconGap = 8.0f;
constexpr float kBarHeight = 6.0f;
constexpr float kBandWidth = 16.0f;
constexpr float kShimmerSpeed = 160.0f;
// Seconds until the next frame: a tenth is enough to notice that a toast has run out, while the
// moving bar needs about 30 frames a second.
constexpr double kToastRepaint = 0.1;
constexpr double kNoticeRepaint = 0.033;

tk::Id toast_id() { return tk::Id::from("quarn-toast"); }
tk::Id notice_id() { return tk::Id::from("quarn-progress-notice"); }
tk::Id notice_height_id() { return notice_id().with("height"); }
tk::Id notice_bar_id() { return notice_id().with("bar"); }

tk::Color32 colour(Rgb c) { return tk::Color32::rgb(c.r, c.g, c.b); }

bool dark_theme(const tk::Context& ctx) { return theme::Tokens::get(ctx).kind == theme::ThemeKind::Dark; }

// The window itself, not the room the side panels and bars leave: a toast
// or a progress card floats over them, centred as the palette is.
tk::Rect content_of(const tk::Context& ctx) { return ctx.screen_rect(); }

// Falls back to the proportional family when the named one is not loaded, so the text is still
// laid out.
tk::FontId family(const tk::Context& ctx, const char* name, float size) {
  tk::FontId font{size, tk::FontFamily::named(name)};
  if (!ctx.fonts().has_family(font.family)) font.family = tk::FontFamily::proportional();
  return font;
}

// Kind 0 and unlisted kinds give the "circle-x" icon, but next_script_message() caps the number at
// 3, so a script's icon 7 arrives here as 3 and shows "info".
const char* icon_of(std::uint8_t kind) {
  switch (kind) {
    case 1: return "triangle-alert";
    case 2: return "circle-help";
    case 3: return "info";
    default: return "circle-x";
  }
}

std::shared_ptr<const tk::Galley> wrapped(const tk::Context& ctx, std::string_view text, tk::FontId font,
                                          tk::Color32 c, float width) {
  tk::TextFormat format;
  format.font = font;
  format.color = c;
  return ctx.fonts().layout(tk::LayoutJob::simple(text, format, width));
}

}  // namespace

// This is the text column without the card's margins. A 500 wide window gives 436, and with 16 of
// margin on both sides the card is 468 wide; the lower bound of 1 keeps the width positive in a
// tiny window.
float toast_width(float content_width) {
  return std::clamp(content_width - kSideRoom, 1.0f, kToastMaxWidth);
}

// The minimum wins over the side room: a 200 wide window gives 160, not 136.
float notice_width(float content_width) {
  return std::clamp(content_width - kSideRoom, kNoticeMinWidth, kNoticeMaxWidth);
}

// Puts the next queued message in the toast or, once the queue is empty, one summary of those left
// out; false means there was neither. It replaces a toast that is up, so refill_toast() checks for
// a free slot first.
bool next_script_message(Notices& notices, std::deque<quarn_js::model::Message>& queue) {
  if (!queue.empty()) {
    quarn_js::model::Message m = std::move(queue.front());
    queue.pop_front();
    notices.notify_script(std::move(m.text),
                          ScriptNote{std::move(m.title), static_cast<std::uint8_t>(std::min<int>(m.icon, 3))});
    return true;
  }
  if (notices.script_left_out == 0) return false;
  // Emptied before notify() runs, because notify() may itself add to this counter when it gives
  // back the messages of a toast it replaces.
  std::uint64_t n = std::exchange(notices.script_left_out, 0);
  notices.notify(i18n::trn(i18n::current(), n, "{n} more message from the form's scripts was left out.",
                           "{n} more messages from the form's scripts were left out."));
  // The summary stands for the n messages: replaced before it was read, it
  // gives them back to the next summary.
  notices.script_messages = n;
  return true;
}

// A count still held while the slot is empty belongs to a toast that went away without running its
// time in toast(), which clears the count. Those messages are added to the ones left out before
// the next is fetched.
bool refill_toast(Notices& notices, const std::function<bool()>& next_script) {
  if (notices.toast) return false;
  notices.give_back_script_messages();
  return next_script && next_script();
}

void toast(tk::Ui& ui, Notices& notices, const std::function<bool()>& next_script,
           const std::function<void()>& cancel_batch) {
  tk::Context& ctx = ui.ctx();
  refill_toast(notices, next_script);
  if (!notices.toast) return;
  const double now = ctx.input().time;
  Toast& shown = *notices.toast;
  // Zero marks a toast that has not been drawn, so its time runs from its first frame and not from
  // the call that posted it.
  if (shown.shown_since == 0) shown.shown_since = now;
  if (now - shown.shown_since > kToastSeconds) {
    notices.toast.reset();
    // Having had its full time, the message counts as read. This must come before next_script(),
    // whose notify() would otherwise give it back to the summary.
    notices.script_messages = 0;
    // The new toast is first drawn in the next frame, hence the repaint; this frame must end here
    // because the reference to the old toast is no longer valid.
    if (next_script && next_script()) ctx.request_repaint();
    return;
  }

  const bool dark = dark_theme(ctx);
  const tk::Color32 fill = colour(notice_fill(dark));
  const tk::Color32 ink = colour(notice_text(dark));
  const tk::Rect content = content_of(ctx);
  std::optional<float> notice_height;
  // Read only while a job is present, since the stored height of a finished job stays until
  // progress_notice() next runs.
  if (notices.progress) notice_height = ctx.memory().read<float>(notice_height_id());
  const float bottom =
      toast_anchor(Rect{content.min.x, content.min.y, content.max.x, content.max.y}, notice_height).y;

  float column = toast_width(content.width());
  const bool with_icon = shown.script.has_value();
  if (with_icon) column = std::max(column - kIconSize - kIconGap, 1.0f);
  auto body = wrapped(ctx, shown.text, tk::FontId::proportional(kTextSize), ink, column);
  std::shared_ptr<const tk::Galley> title;
  if (with_icon && shown.script->title)
    title = wrapped(ctx, *shown.script->title, family(ctx, "semibold", kTextSize), ink, column);
  // While a batch of files is being read, the message is followed by a
  // small Cancel button that stops it.
  const std::string cancel_text = cancel_batch ? i18n::t("Cancel") : std::string();
  std::shared_ptr<const tk::Galley> cancel_row;
  constexpr float kCancelGap = 8.0f;
  // The button takes room from the text column, so the body is laid out a second time: with a
  // column of 560 and a label 40 wide, 504 remain. The title keeps the wider column, as it stands
  // above the button's row.
  if (cancel_batch) {
    cancel_row = ctx.fonts().layout_simple(cancel_text, family(ctx, "medium", 12.5f), ink);
    column = std::max(column - cancel_row->size().x - 8.0f - kCancelGap, 1.0f);
    body = wrapped(ctx, shown.text, tk::FontId::proportional(kTextSize), ink, column);
  }
  float text_w = body->size().x, text_h = body->size().y;
  if (cancel_row) {
    text_w += kCancelGap + cancel_row->size().x + 8.0f;
    text_h = std::max(text_h, cancel_row->size().y + 4.0f);
  }
  if (title) {
    text_w = std::max(text_w, title->size().x);
    text_h += title->size().y + 2.0f;
  }
  const tk::Vec2 inner{text_w + (with_icon ? kIconSize + kIconGap : 0.0f), std::max(text_h, with_icon ? kIconSize : 0.0f)};
  const tk::Vec2 margin{16.0f, 10.0f};
  const tk::Vec2 card{inner.x + 2 * margin.x, inner.y + 2 * margin.y};
  bool cancelled = false;
  tk::Area(toast_id(), tk::Order::Foreground)
      .fixed_pos({content.center().x - card.x / 2, bottom - card.y})
      .fill(fill, {}, margin, 8.0f)
      .show(ctx, [&](tk::Ui& t) {
        tk::Rect r = t.allocate_space(inner);
        float x = r.min.x;
        if (with_icon) {
          widgets::icons::paint(t, tk::Rect::from_min_size(r.min, {kIconSize, kIconSize}), icon_of(shown.script->icon),
                                kIconSize, ink);
          x += kIconSize + kIconGap;
        }
        float y = r.min.y;
        if (title) {
          t.painter().galley({x, y}, *title);
          y += title->size().y + 2.0f;
        }
        t.painter().galley({x, y}, *body);
        if (cancel_row) {
          const tk::Vec2 size = cancel_row->size();
          const tk::Rect button = tk::Rect::from_min_size({x + body->size().x + kCancelGap, y},
                                                          {size.x + 8.0f, size.y + 4.0f});
          const tk::Response c = t.interact(button, toast_id().with("cancel"), tk::Sense::clicks());
          tk::AccessNode& cancel_node = ctx.access().node(c.id);
          cancel_node.role = tk::Role::Button;
          cancel_node.label = cancel_text;
          t.painter().galley({button.min.x + 4.0f, button.min.y + 2.0f}, *cancel_row);
          if (c.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
          cancelled = c.clicked;
        }
        tk::AccessNode& node = ctx.access().node(toast_id());
        node.role = tk::Role::Label;
        // Title and text form one label, so assistive tools get the whole message from a single
        // node.
        node.label = title ? *shown.script->title + "\n" + shown.text : shown.text;
        node.bounds = r;
      });
  // Called only after drawing, so a callback that replaces or clears the toast cannot take it away
  // from the code still reading it.
  if (cancelled) cancel_batch();
  ctx.request_repaint_after(kToastRepaint);
}

// Returns true only in the frame in which Cancel is clicked. The job is also marked, but it stays
// in place, and so does the card, until its owner removes it.
bool progress_notice(tk::Ui& ui, Notices& notices, bool animate) {
  tk::Context& ctx = ui.ctx();
  if (!notices.progress) {
    // Forgetting both values lets the next job's bar start at its own position and not slide over
    // from where the last one ended.
    ctx.memory().remove(notice_height_id());
    ctx.memory().remove(notice_bar_id());
    return false;
  }
  Progress& job = *notices.progress;
  const float target = bar_target(job.fraction);
  float& bar = ctx.memory().get_or_insert<float>(notice_bar_id(), target);
  // An animation time of 0 makes bar_step() jump straight to the target.
  bar = bar_step(bar, target, ctx.input().dt, animate ? 1.0f : 0.0f);

  const bool dark = dark_theme(ctx);
  const tk::Color32 fill = colour(notice_fill(dark));
  const tk::Color32 ink = colour(notice_text(dark));
  const tk::Rect content = content_of(ctx);
  const float width = notice_width(content.width());
  const tk::Vec2 margin{16.0f, 12.0f};
  const tk::FontId small = family(ctx, "medium", 12.0f);
  const tk::FontId cancel_font = family(ctx, "medium", 12.5f);

  // Taken from the target and not from the eased bar, so 0.456 reads 46% at once while the bar is
  // still moving there.
  const std::string percent = std::to_string(static_cast<int>(std::lround(target * 100.0f))) + "%";
  auto percent_row = ctx.fonts().layout_simple(percent, small, ink.scaled(0.7f));
  auto message = wrapped(ctx, job.text, tk::FontId::proportional(kTextSize), ink,
                         std::max(width - percent_row->size().x - 8.0f, 1.0f));
  const std::string cancel_text = i18n::t("Cancel");
  auto cancel_row = ctx.fonts().layout_simple(cancel_text, cancel_font, ink);
  const float first_h = std::max(message->size().y, percent_row->size().y);
  float inner_h = first_h + 6.0f + kBarHeight;
  // The Cancel row adds a gap of 4 and the label's height with 2 of padding above and below. With
  // a first row of 18 and a label of 16, the inner height is 18 + 6 + 6 + 4 + 16 + 4 = 54, and the
  // card's is 78.
  if (job.cancellable) inner_h += 4.0f + cancel_row->size().y + 4.0f;
  const float card_h = inner_h + 2 * margin.y;
  const float bottom = content.max.y - kBottomGap;

  bool cancelled = false;
  tk::Area(notice_id(), tk::Order::Foreground)
      .fixed_pos({content.center().x - (width + 2 * margin.x) / 2, bottom - card_h})
      .fill(fill, {}, margin, 10.0f)
      .show(ctx, [&](tk::Ui& n) {
        tk::Rect r = n.allocate_space({width, inner_h});
        tk::Painter p = n.painter();
        p.galley(r.min, *message);
        p.galley({r.max.x - percent_row->size().x, r.min.y}, *percent_row);
        tk::Rect track =
            tk::Rect::from_min_size({r.min.x, r.min.y + first_h + 6.0f}, {width, kBarHeight});
        p.rect_filled(track, 3.0f, ink.scaled(0.18f));
        const float done_w = width * bar;
        if (done_w > 0.5f) {
          tk::Rect done = tk::Rect::from_min_size(track.min, {done_w, kBarHeight});
          p.rect_filled(done, 3.0f, theme::Tokens::get(ctx).accent);
          if (animate) {
            // Clipped to the filled part, so the shimmer does not run over the empty track.
            tk::Painter clipped = p.with_clip(p.clip_rect().intersect(done));
            // The three bands are 48 wide together. Wrapping at the filled width plus 48 lets them
            // enter from just left of the fill and leave it fully before starting again; a fill of
            // 152 gives a run of 200, or 1.25 seconds.
            float offset = std::fmod(static_cast<float>(ctx.input().time) * kShimmerSpeed, done_w + 48.0f);
            float left = done.min.x - 48.0f + offset;
            const std::uint8_t alphas[] = {26, 56, 26};
            for (int k = 0; k < 3; ++k) {
              tk::Rect band = tk::Rect::from_min_size({left + kBandWidth * static_cast<float>(k), done.min.y},
                                                      {kBandWidth, kBarHeight});
              // Equal premultiplied channels make a translucent white, strongest in the middle
              // band.
              clipped.rect_filled(band, 0.0f, tk::Color32::premultiplied(alphas[k], alphas[k], alphas[k], alphas[k]));
            }
          }
        }
        tk::AccessNode& bar_node = ctx.access().node(notice_bar_id());
        bar_node.role = tk::Role::ProgressIndicator;
        bar_node.label = job.text;
        bar_node.numeric_value = static_cast<double>(target) * 100.0;
        bar_node.min_value = 0.0;
        bar_node.max_value = 100.0;
        bar_node.bounds = track;
        if (job.cancellable) {
          tk::Vec2 size = cancel_row->size();
          tk::Rect button = tk::Rect::from_min_size({r.max.x - size.x - 8.0f, track.max.y + 4.0f},
                                                    {size.x + 8.0f, size.y + 4.0f});
          tk::Response c = n.interact(button, notice_id().with("cancel"), tk::Sense::clicks());
          tk::AccessNode& node = ctx.access().node(c.id);
          node.role = tk::Role::Button;
          node.label = cancel_text;
          p.galley({button.min.x + 4.0f, button.min.y + 2.0f}, *cancel_row);
          if (c.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
          cancelled = c.clicked;
        }
      });
  // The outer height with margins, because toast_anchor() measures from the card's top edge.
  ctx.memory().insert(notice_height_id(), card_h);
  if (cancelled) job.cancel_requested = true;
  ctx.request_repaint_after(kNoticeRepaint);
  return cancelled;
}

}  // namespace quarn_desktop::notify
