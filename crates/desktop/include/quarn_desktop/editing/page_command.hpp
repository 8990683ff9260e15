#pragma once
// A request for a whole-document operation on pages (or a step of the
// camera review) that drawing code leaves in its view because it cannot
// run the operation itself. The application's per-frame edit step takes it
// out after the queued edit and carries it out for the active view.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop::editing {

struct PageCommand {
  enum class Kind : std::uint8_t {
    InsertFromFile = 0,
    InsertFileAt = 1,  // page = the insertion gap
    ReplacePages = 2,
    SavePages = 3,
    ExtractPages = 4,
    OpenSplitDialog = 5,
    SplitDocument = 6,
    CopyPages = 7,  // flag = cut
    PastePages = 8,
    SendToOcrEditor = 9,
    EnhanceCameraPage = 10,
    CloseCameraReview = 11,
    RotateCameraPage = 12,  // flag = clockwise
    LevelCameraPage = 13,
    RunCommand = 14,  // command = the command identifier
  };

  Kind kind = Kind::InsertFromFile;
  bool flag = false;
  std::size_t page = 0;
  std::string command;

  static PageCommand of(Kind kind) { return {kind, false, 0, {}}; }
  static PageCommand insert_file_at(std::size_t gap) { return {Kind::InsertFileAt, false, gap, {}}; }
  static PageCommand copy_pages(bool cut) { return {Kind::CopyPages, cut, 0, {}}; }
  static PageCommand rotate_camera_page(bool clockwise) { return {Kind::RotateCameraPage, clockwise, 0, {}}; }
  static PageCommand run_command(std::string id) { return {Kind::RunCommand, false, 0, std::move(id)}; }
  friend bool operator==(const PageCommand&, const PageCommand&) = default;
};

// One copied or cut set of pages, held by the application (never on the
// system clipboard): the source's name and its bytes as they were when the
// pages were taken, so a paste inserts them as they were then, into any
// open document, as often as wanted.
struct PageClip {
  std::string name;
  std::vector<std::size_t> pages;  // ascending
  quarn_engine::doc_state::SharedBytes bytes;
  quarn_engine::doc_state::DocId source;
};

}  // namespace quarn_desktop::editing
