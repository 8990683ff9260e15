#pragma once
// Comment and form data files as a feature of the window: importing a data
// file (or another PDF's comments) into the front document as one undo
// step, exporting its comments or field values, and merging the field
// values of many files into one CSV. Each step shows a native dialog and
// carries on in its answer. Outputs never replace a file that is there: a
// taken name moves on to "name (2).ext" and the notice says where the file
// went.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quarn_desktop/files/files.hpp"
#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::workflows::data_files {

class DataFiles {
 public:
  // What the data files reach of the application beyond its services.
  struct Neighbours {
    // Commits the typing in the view showing the document (which comes to
    // the front when it has some); false stops the export.
    std::function<bool(quarn_engine::doc_state::DocId doc)> commit_typing_in;
  };

  DataFiles(services::Services& services, Neighbours neighbours)
      : services_(services), neighbours_(std::move(neighbours)) {}
  DataFiles(const DataFiles&) = delete;
  DataFiles& operator=(const DataFiles&) = delete;

  // Asks for a data file (or, `with_pdf`, a PDF whose comments to take) and
  // imports it into the front document as one undo step, while that
  // document is still in front and unchanged.
  void import_dialog(bool with_pdf);
  // Asks where to save the front document's comments or field values; the
  // chosen name's extension picks the format (XFDF when it has none known).
  void export_dialog(bool comments, bool fields);
  // Asks for the files to merge, then where to save their values as one CSV.
  void merge_dialog();
  void merge_files(std::vector<files::PickedFile> files);
  // Writes next to what is there under the chosen name or the next free
  // numbered one: the path written, or none once the failure is shown.
  std::optional<std::filesystem::path> write_chosen(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes);

 private:
  services::Services& services_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::workflows::data_files
