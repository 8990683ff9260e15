#pragma once
// The file workflows as a feature of the window: asking for files and
// folders and routing what was chosen to the workflow that asked, creating
// PDFs from pictures and text files, writing several files into a folder
// without replacing any, extracting, splitting, inserting, replacing and
// rotating pages, fonts taken from files, and the comment summary. Every
// step runs on the UI thread inside the frame its answer arrives in; only
// the native dialogs run on the pickers' worker.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_desktop/drops/drops.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/fonts/font_picker.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_engine/comments.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::dialogs {
class PageDialogs;
}
namespace quarn_desktop::tools::redact_ui {
class Redaction;
}
namespace quarn_desktop::workflows::combine_ui {
class Combining;
}

namespace quarn_desktop::workflows::file_work {

class FileWork {
 public:
  // What the file workflows reach of the application beyond its services.
  struct Neighbours {
    // Rebuilds the view list from the tabs when it got out of step.
    std::function<void()> sync_views;
    // The parts the chosen files go on to: the Combine tab, redaction's
    // word list, and the page dialogs' drafts.
    std::function<combine_ui::Combining&()> combining;
    std::function<tools::redact_ui::Redaction&()> redaction;
    std::function<dialogs::PageDialogs&()> page_dialogs;
  };

  FileWork(services::Services& services, Neighbours neighbours)
      : services_(services), neighbours_(std::move(neighbours)) {}
  FileWork(const FileWork&) = delete;
  FileWork& operator=(const FileWork&) = delete;

  // The format of the paragraph open in the document's editor, written to
  // the page as one edit; the editor stays open on the rewritten paragraph.
  void apply_line_format(quarn_engine::doc_state::DocId doc, tools::edit_text_ui::LineEditor editor);

  // Asks for several files for the purpose, with no document binding; the
  // chosen paths go to use_paths, a cancel does nothing.
  void pick_files(files::FilePurpose purpose);
  // Acts on files given as paths, in the order given: the two create
  // purposes read them one at a time themselves; the others read all of
  // them first (the first unreadable one drops the request with a notice)
  // and hand them to use_files.
  void use_paths(files::FilePurpose purpose, std::vector<std::filesystem::path> paths);
  // Acts on files already read, in the order given.
  void use_files(files::FilePurpose purpose, std::vector<files::PickedFile> files);
  // Checks the names, asks for a folder once (titled `title`, shown as
  // given) and writes the files there in order; the first failure stops the
  // run, the files already written stay. A name that is the file of a
  // document open in a tab takes the next free " (k)". `then` runs once
  // every file is written. Every outcome is a notice.
  void write_files(std::vector<files::OutputFile> files, std::string title, std::function<void()> then = {});
  // One new "Combined.pdf" tab from PDFs, pictures and text files, in order.
  void create_combined(const std::vector<std::filesystem::path>& paths);
  // One PDF per picture or text file, written into `folder` under names
  // that never replace a file there.
  void write_separate_pdfs(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& folder);
  // Carries out the extract draft on the front tab.
  void extract_selection();
  // Cuts the front tab's document as planned and writes the parts into a
  // folder the user picks.
  void split_active(files::SplitPlan plan);
  // Inserting pages from files: after the selection, or where `at` says
  // (kept as the view's pending insert position). Both ask for files.
  void insert_from_file_dialog();
  void insert_from_file_at(std::optional<std::size_t> at);
  // Inserts the files' pages into the front tab, one undo step per file,
  // then selects what went in.
  void insert_files(std::vector<files::PickedFile> files);
  // The same for files dropped on the page grid, read here when given as
  // paths.
  void insert_each(std::vector<drops::InsertItem> items);
  // Asks for the PDF whose pages replace pages of the front tab.
  void replace_pages_dialog();
  // Counts the picked PDF's pages and prepares the replace draft for the
  // Replace Pages dialog.
  void start_replace(std::string name, std::vector<std::uint8_t> bytes);
  // Turns the pages the rotate choices pick in the front tab, one undo
  // step.
  void rotate_with_draft();
  // A summary of the front tab's comments, sorted by `sort`, opened as a
  // new unsaved tab named "Summary of comments on {stem}.pdf" with the
  // notice "Created a comment summary"; nothing happens on the home screen,
  // and an engine failure is the notice "Couldn't summarize comments: {e}".
  void summarize_comments(quarn_engine::comments::SummarySort sort);

  // The open picker of installed fonts, drawn over the main screen after
  // the dialogs; its chosen face goes to use_paths as a picked file would.
  std::optional<fonts::font_picker::FontPicker> font_picker;
  // The font file the last font request chose, until it is applied.
  std::optional<std::filesystem::path> picked_font_path;
  // The font added text boxes are written in; none: a standard font.
  std::shared_ptr<const quarn_cos::Contents> text_box_font;

 private:
  void use_paragraph_font(std::size_t page, std::vector<std::uint8_t> bytes);
  void use_text_box_font(std::vector<std::uint8_t> bytes);
  void record_recent_face(const std::filesystem::path& path, const quarn_cos::Contents& bytes);

  services::Services& services_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::workflows::file_work
