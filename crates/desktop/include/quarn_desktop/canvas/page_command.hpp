#pragma once
// A request for a whole-document operation on pages (or a step of the
// camera review) that drawing code leaves in its view because it cannot
// run the operation itself. The application's per-frame edit step takes it
// out after the queued edit and carries it out for the active view.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace quarn_desktop::canvas {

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
    SplitAtSelection = 15,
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

}  // namespace quarn_desktop::canvas
