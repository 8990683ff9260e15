#pragma once
// Making a smaller copy of the open document: the run's shared progress
// (the job works on its own thread, the frame polls it), the texts the
// progress card and the final toast show, the PDF Optimizer dialog's draft
// and body, and the Space Audit table. The application's side (starting,
// polling, cancelling, saving) is declared with QuarnApp and defined in
// workflows/optimize_app.cpp.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_desktop/dialogs/space_audit.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_engine/optimizer.hpp"
#include "quarn_optimize/audit.hpp"
#include "quarn_optimize/options.hpp"
#include "quarn_redact/sanitize.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::optimize_ui {

using quarn_engine::doc_state::DocId;
using quarn_engine::error::EditError;
using quarn_engine::optimizer::OptimizeOutcome;
using quarn_engine::optimizer::OptimizeStage;

// "Reduce file size…" with its fixed choices, or the PDF Optimizer's.
enum class OptimizeMode : std::uint8_t { Reduce, Optimize };

// What the worker and the UI thread share, always under `mutex`: the worker
// writes `stage` and `result`, the UI thread writes `cancel` and takes
// `result`. A worker that could not start, or a failure that escaped the
// run, leaves an error result with the failure's text.
struct OptimizeProgress {
  std::mutex mutex;
  OptimizeStage stage{OptimizeStage::RemovingUserData{}};
  std::optional<std::expected<OptimizeOutcome, EditError>> result;
  bool cancel = false;
};

// The one run of the whole program; a present mode means it is going.
struct OptimizeRun {
  std::shared_ptr<OptimizeProgress> progress;
  DocId doc{};
  std::optional<OptimizeMode> mode;
};

// The progress card for a stage: "Optimizing… image 3 of 9" and its share
// of the bar.
struct Card {
  std::string text;
  float fraction = 0;
};
Card stage_card(const OptimizeStage& stage);

// "; 3 images optimized, 1 item discarded", or empty when neither count is
// above zero.
std::string detail_text(const OptimizeOutcome& outcome);

// "{n} bytes", "12.3 KB" or "4.0 MB".
std::string size_text(std::uint64_t bytes);

// How much smaller the copy is, in whole percent rounded to the nearest
// ("35" for 65 of 100 bytes); only for a copy smaller than the original.
std::string smaller_percent(std::uint64_t before, std::uint64_t after);

// "report.final (reduced).pdf" for "report.final.pdf"; the whole name
// stands for the stem when it has no full stop.
std::string suggested_name(std::string_view file_name, OptimizeMode mode);

// ---- PDF Optimizer ----

struct OptimizeDraft {
  std::vector<quarn_redact::sanitize::Hidden> discard;
  quarn_optimize::OptimizeOptions options;
  bool audit = false;     // "Audit space usage…" was pressed this frame
  std::uint8_t tab = 0;   // Images, Discard Objects, Discard User Data, Clean Up
};

struct BodyResult {
  bool confirm = false;
  bool cancel = false;
};

// One frame of the PDF Optimizer on the draft.
BodyResult body(weft_ui::tk::Ui& ui, OptimizeDraft& draft, float text_size);

// A check box bound to whether `kind` is in the draft's discard list:
// checking appends it once, clearing removes every occurrence.
void discard_box(weft_ui::tk::Ui& ui, OptimizeDraft& draft, quarn_redact::sanitize::Hidden kind,
                 std::string_view label);

// The JPEG quality level nearest to `quality` ("Minimum" 25 … "Maximum" 95),
// the lower one on a tie.
std::string_view quality_level(std::uint8_t quality);

// "Standard", "Mobile" or "Custom".
std::string_view preset_label(const quarn_optimize::OptimizeOptions& options);

// ---- Space Audit (dialogs/space_audit.hpp) ----

using dialogs::space_audit::SpaceAudit;
using dialogs::space_audit::SpaceRow;
using dialogs::space_audit::TableRow;
using dialogs::space_audit::audit_body;
using dialogs::space_audit::audit_table;
using dialogs::space_audit::table_rows;

}  // namespace quarn_desktop::workflows::optimize_ui
