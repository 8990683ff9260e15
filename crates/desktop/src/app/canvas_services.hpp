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
class QuarlApp;
}

namespace quarn_desktop::app::canvas_services {

// Pixels per point of the display; none, as the toolkit reports none.
std::optional<float> pixels_per_point(const QuarlApp& app);
// Whether copies also go to the system clipboard; no preference turns it
// off, so it is on.
bool system_clipboard_on(const QuarlApp& app);
// Takes a finished snapshot. Its pixels are already on the system
// clipboard; the program keeps no image of its own beside it.
void set_snapshot_image(QuarlApp& app, canvas::snapshot::SnapshotImage image);
// The print dialog, or the toast that it is not available.
void open_print(QuarlApp& app);
// The save dialog with the proposed name; the bytes are written where the
// user chose, a failure told in a toast. False when no dialog can be asked.
bool write_file(QuarlApp& app, std::string proposed_name, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                std::string title);
// A web address a form button asks to open: vetted and asked about first.
void request_button_url(QuarlApp& app, const std::string& url);
void choose_field_image(QuarlApp& app, const std::string& field);
void run_button_script(QuarlApp& app, quarn_engine::doc_state::DocId doc, const std::string& field,
                       const std::string& script);

}  // namespace quarn_desktop::app::canvas_services
