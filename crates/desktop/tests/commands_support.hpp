/*
 * Answers the queries of Host from plain fields that a test sets beforehand, and appends what it
 * is asked to do to vectors or a counter, so that the test can compare contents and order
 * afterwards.
 */
#pragma once
// A host that records what the command operations asked of it.

#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/commands/commands.hpp"

namespace quarn_desktop::commands::testing {

struct RecordingHost : Host {
  std::optional<quarn_engine::doc_state::DocId> tab;
  bool enabled = false;
  bool dialog_showing = false;
  bool combine = false;
  std::vector<std::string> toasts, executed;
  std::vector<FileRequest> shown, queued;
  std::vector<bool> organize;
  int finished_edits = 0;

  std::optional<quarn_engine::doc_state::DocId> active_tab() const override { return tab; }
  bool command_enabled(const quarn_engine::commands::CommandSpec&) const override { return enabled; }
  void execute(std::string_view id) override { executed.emplace_back(id); }
  void toast(std::string text) override { toasts.push_back(std::move(text)); }
  bool picker_open() const override { return dialog_showing; }
  void show_picker(FileRequest r) override {
    shown.push_back(std::move(r));
    // From here on picker_open() answers true until the test resets the field, so a second request
    // in the same test meets an open dialog.
    dialog_showing = true;
  }
  bool queue_picker(FileRequest r) override {
    queued.push_back(std::move(r));
    // The answer is false although the request was recorded, so callers always take their path for
    // that answer.
    return false;
  }
  void set_organize(bool open) override { organize.push_back(open); }
  void finish_text_edit() override { ++finished_edits; }
  bool combine_open() const override { return combine; }
};

}  // namespace quarn_desktop::commands::testing
