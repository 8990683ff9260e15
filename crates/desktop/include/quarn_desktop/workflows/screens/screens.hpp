#pragma once
// The work screens of the window: exporting pages, making a smaller copy
// and auditing the space a file uses, comparing two versions and making new
// PDFs. The dialogs only edit their drafts; what they confirm is carried out
// once the dialog window was drawn. Long work runs on a named thread of its
// own and reports through a record it shares with the frame, which always
// ends with a final message, whatever happened to the worker.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/persist/paper.hpp"
#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_desktop/workflows/compare_ui.hpp"
#include "quarn_desktop/workflows/create_ui.hpp"
#include "quarn_desktop/workflows/export_ui.hpp"
#include "quarn_desktop/workflows/optimize_ui.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_platform/os_clipboard.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::dialogs {
class Registry;
struct Pending;
}  // namespace quarn_desktop::dialogs

namespace quarn_desktop::workflows::screens {

// The running export's progress, shared with its worker.
struct ExportProgress {
  std::mutex mutex;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> done_of;  // (done, total)
  std::optional<std::string> final_message;
};

using Images = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

class Screens {
 public:
  static constexpr std::array kDialogs{state::DialogKind::Export, state::DialogKind::Optimize,
                                       state::DialogKind::AuditSpace, state::DialogKind::CompareFiles,
                                       state::DialogKind::CreateImages};

  // What new documents need of the window: the paper of blank pages and the
  // clipboard a new document is made from; and whether scanned pages are
  // being enhanced, which an optimisation must not run beside.
  struct Neighbours {
    std::function<persist::paper::Paper()> paper;
    std::function<const quarn_platform::os_clipboard::Tools&()> clipboard;
    std::function<bool()> enhancing;
    // Background work runs on the UI thread (tests).
    std::function<bool()> synchronous_jobs;
  };

  Screens(services::Services& services, Neighbours neighbours)
      : services_(services), neighbours_(std::move(neighbours)) {}
  void register_dialogs(dialogs::Registry& registry);

  // Writes the confirmed export of the active tab into a folder the user
  // picks, on the "quarn-export" thread.
  void start_export(state::ExportKind kind);
  // A smaller copy of the active tab's document, made on the
  // "quarn-optimize" thread and offered for saving.
  void reduce_file_size();
  void optimize_with_draft();
  void start_optimize(optimize_ui::OptimizeMode mode, quarn_optimize::OptimizeOptions options,
                      std::vector<quarn_redact::sanitize::Hidden> discard);
  void poll_optimize();
  void cancel_optimize();
  void save_optimized(quarn_engine::doc_state::DocId doc, optimize_ui::OptimizeMode mode,
                      std::expected<std::pair<files::SharedBytes, std::string>, std::string> result);
  void refresh_space_audit();
  // Compares the draft's older document with the active one and shades
  // the differences.
  void run_compare();
  // Fills the comparison shading of a view about to be drawn: the
  // differences of its side while the Compare view shows, none otherwise.
  void shade_compare(canvas::DocView& shown);
  // New unsaved documents.
  void create_blank();
  void create_from_clipboard();
  void create_from_images_dialog();
  void begin_image_import(Images images);
  std::expected<void, std::string> begin_image_import_paths(const std::vector<std::filesystem::path>& paths);
  void create_from_images_with_resolution(Images images, bool fixed, double dpi);

  export_ui::ExportSettings export_settings;
  std::shared_ptr<ExportProgress> export_progress;
  optimize_ui::OptimizeRun optimize_run;
  optimize_ui::OptimizeDraft optimize_draft;
  optimize_ui::SpaceAudit space_audit;
  compare_ui::CompareDraft compare_draft;
  std::optional<compare_ui::CompareState> compare_state;
  std::optional<create_ui::ImageImport> image_import;

 private:
  // The new document's bytes opened as an unsaved tab, or the toast.
  void open_new_pdf(const std::string& name, std::expected<files::SharedBytes, std::string> bytes);
  void draw(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending);
  void apply(state::Dialog dialog);

  services::Services& services_;
  Neighbours neighbours_;
  // What the shown dialog confirmed this frame.
  bool export_asked_ = false;
  bool optimize_asked_ = false;
  bool compare_asked_ = false;
  // The window's width in points, noted when the dialogs are drawn; none
  // before the first frame.
  std::optional<float> window_width_;
  bool create_asked_ = false;
};

}  // namespace quarn_desktop::workflows::screens
