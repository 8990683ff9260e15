#pragma once
// The toast and the progress notice as drawn: floating cards at the bottom
// centre of the window, inverted against the theme, over everything else.

#include <deque>
#include <functional>

#include "quarn_desktop/notify/notify.hpp"
#include "quarn_js/model.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::notify {

namespace tk = weft_ui::tk;

// How long a toast stays, counted from the frame that first drew it.
inline constexpr double kToastSeconds = 3.5;

// The toast's text column: the content width less 64, within 1…560.
float toast_width(float content_width);
// The progress notice: the content width less 64, within 160…340.
float notice_width(float content_width);

// Moves the next queued form-script message into the toast; when the queue
// is empty but messages were replaced before they were read, says how many.
// True when a toast was set.
bool next_script_message(Notices& notices, std::deque<quarn_js::model::Message>& queue);

// The toast slot found empty: the script messages the toast stood for were
// taken away unread (a screen cleared it), so they are owed to the next
// summary; then the next script message, if any, is asked for. True when a
// toast was set.
bool refill_toast(Notices& notices, const std::function<bool()>& next_script);

// Once per frame, after everything else: stamps, expires and draws the toast.
// `next_script` is asked for the next form-script message when there is no
// toast. `cancel_batch` is set while a batch of files is being read: the
// message is then followed by a Cancel button that calls it.
void toast(tk::Ui& ui, Notices& notices, const std::function<bool()>& next_script,
           const std::function<void()>& cancel_batch = {});

// Once per frame: the progress notice while one is set. `animate` follows
// the animation setting (the bar glides and shimmers only then). A click on
// Cancel of a job that can stop sets its cancel_requested flag; the answer
// is whether that happened this frame.
bool progress_notice(tk::Ui& ui, Notices& notices, bool animate);

}  // namespace quarn_desktop::notify
