#pragma once
// The application services the canvas's snapshot, image and form-button
// requests use: the display scale, the clipboard switch, printing, saving a
// file, web addresses and the form tools. A service this build does not
// have says so in a toast.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/canvas/snapshot.hpp"
#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::app::canvas_services {

// Pixels per point of the display; none, as the toolkit reports none.
std::optional<float> pixels_per_point(const QuarnApp& app);
// Whether copies also go to the system clipboard; no preference turns it
// off, so it is on.
bool system_clipboard_on(const QuarnApp& app);
// Takes a finished snapshot. Its pixels are already on the system
// clipboard; the program keeps no image of its own beside it.
void set_snapshot_image(QuarnApp& app, canvas::snapshot::SnapshotImage image);
// The print dialog, or the toast that it is not available.
void open_print(QuarnApp& app);
// The save dialog with the proposed name; the bytes are written where the
// user chose, a failure told in a toast. False when no dialog can be asked.
bool write_file(QuarnApp& app, std::string proposed_name, std::shared_ptr<const quarn_cos::Contents> bytes,
                std::string title);
// A web address a form button asks to open: vetted and asked about first.
void request_button_url(QuarnApp& app, const std::string& url);
void choose_field_image(QuarnApp& app, const std::string& field);
void run_button_script(QuarnApp& app, quarn_engine::doc_state::DocId doc, const std::string& field,
                       const std::string& script);

}  // namespace quarn_desktop::app::canvas_services
