#pragma once
// The pieces of apply_step that tests reach directly: the size reduction
// with the preparation of its reopen passed in (so a test can make the
// reopen fail), and the logging of an applied edit step.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_engine/actions.hpp"
#include "quarn_engine/session.hpp"

namespace quarn_engine::actions::detail {

using StepResult = std::expected<std::optional<doc_state::DocId>, error::EditError>;

// Prepares the optimised bytes as a document under the old name, without
// a path; the session's own prepare_open unless a test says otherwise.
using PrepareReopen = std::function<std::expected<open::PreparedDocument, session::OpenError>(
    const session::Session&, std::string_view name, doc_state::SharedBytes bytes)>;

StepResult reduce_file_size(session::Session& session, doc_state::DocId id, std::vector<std::string>& log,
                            const PrepareReopen& prepare);

// The log line and result of an edit step once apply answered: its label on
// success; a success with "nothing to remove" or "nothing to do" when the
// edit found nothing to work on; otherwise the failure.
StepResult edit_step_outcome(const Step& step, std::expected<void, error::EditError> applied,
                             std::vector<std::string>& log);

}  // namespace quarn_engine::actions::detail
