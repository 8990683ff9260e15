#pragma once
// File workflows that the dialog layer starts on the application once its
// dialog is confirmed, beside the operations QuarnApp declares itself.

#include "quarn_engine/comments.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::workflows::files {

// A summary of the active tab's comments, sorted by `sort`, opened as a
// new unsaved tab named "Summary of comments on {stem}.pdf" with the
// notice "Created a comment summary"; nothing happens on the home screen,
// and an engine failure is the notice "Couldn't summarize comments: {e}".
void summarize_comments(QuarnApp& app, quarn_engine::comments::SummarySort sort);

}  // namespace quarn_desktop::workflows::files
