// The file workflows: asking for files and folders, reading what was
// chosen, creating PDFs from files, writing several files into a folder,
// extracting, splitting, inserting and replacing pages. Everything runs on
// the UI thread inside the frame the answer arrives in; only the native
// dialogs run on the picker's worker.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstring>

#include <limits>
#include <set>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"

#include "i18n/case_map.hpp"
#include "quarn_create/source.hpp"
#include "quarn_desktop/dialogs/page_ops.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/combine_ui/workflow.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/fonts/font_picker.hpp"
#include "quarn_desktop/tools/content_ui/content_ui.hpp"
#include "quarn_desktop/tools/edit_text_ui/layout.hpp"
#include "quarn_engine/text_editor_fonts.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_engine/page_filter.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/staging.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"

namespace quarn_desktop::workflows::file_work {

namespace wf = quarn_desktop::files;
namespace pk = platform::pickers;
namespace edit = quarn_engine::edit;
using DocId = quarn_engine::doc_state::DocId;

namespace {

// Why a file was left out of a conversion: a file the engine could not use
// is named in its own text already ("a.docx: this file type can't be
// converted; …"), which is shown as it is.
std::string conversion_reason(const quarn_engine::error::EditError& e) {
  return e.kind() == quarn_engine::error::EditError::Kind::CouldntUse ? e.text() : e.message();
}

using Purpose = wf::FilePurpose::Kind;

wf::SharedBytes share(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}

std::string shown_folder(const std::filesystem::path& folder) {
  return quarn_platform::utf8::lossy(folder.native());
}

// The device and inode of an existing file; none when it can't be looked up.
std::optional<std::pair<dev_t, ino_t>> identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

// Whether an entry, of any kind, is known to be at the path. A look-up that
// fails for another reason (the folder can't be searched, or is no folder)
// says nothing is there: the never-replacing write then meets the same
// fault and reports it, rather than every name being passed over.
bool taken(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The name of the first editor font of the page that is the font itself
// (the faces the editor offers from outside the document aside).
std::optional<std::string> loaded_font_entry(std::size_t page, const quarn_cos::Contents& font,
                                             const quarn_engine::document::Document& document) {
  auto fonts = quarn_engine::document::text_editor_fonts(document, page);
  if (!fonts) return std::nullopt;
  for (const auto& entry : *fonts) {
    if (entry.resource.starts_with("TQApproved")) continue;
    if (std::ranges::equal(entry.program, font)) return entry.resource;
  }
  return std::nullopt;
}

struct SelectedTextBox {
  std::size_t page = 0;
  std::size_t item = 0;  // among the page's added items
  quarn_edit::added::types::AddedText settings;
};

// The front tab's selected added text box, with a copy of its settings.
std::optional<SelectedTextBox> selected_text_box(services::Services& services) {
  const canvas::DocView* view = services.front_view();
  if (view == nullptr || !view->content.selected) return std::nullopt;
  const auto* doc = services.front_document();
  if (doc == nullptr) return std::nullopt;
  const auto [page, item] = *view->content.selected;
  for (const auto& [index, added] : tools::content_ui::on_page(doc->added().items, page))
    if (index == item)
      if (const auto* text = std::get_if<quarn_edit::added::types::AddedText>(&added->content))
        return SelectedTextBox{page, item, *text};
  return std::nullopt;
}

void left_out_notice(services::Services& services, const std::vector<std::string>& left_out) {
  if (left_out.empty()) return;
  std::string names;
  for (const auto& entry : left_out) names += (names.empty() ? "" : ", ") + entry;
  services.notify_fmt("Left out: {names}", {{"names", names}});
}

}  // namespace

// ---- Asking for files and routing them ----

void FileWork::pick_files(wf::FilePurpose purpose) {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Files;
  ask.dialog = wf::files_picker(purpose);
  pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt, [this, purpose](pk::Host&, pk::Paths paths) {
    use_paths(purpose, std::move(paths));
  });
}

void FileWork::use_paths(wf::FilePurpose purpose, std::vector<std::filesystem::path> paths) {
  if (purpose.kind == Purpose::CreateSeparate) {
    if (paths.empty()) return;
    pk::Ask ask;
    ask.kind = pk::Ask::Kind::Folder;
    ask.dialog.title = i18n::t("Choose a folder for the exported files");
    pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
            [this, paths = std::move(paths)](pk::Host&, pk::Paths folder) {
              if (!folder.empty()) write_separate_pdfs(paths, folder.front());
            });
    return;
  }
  if (purpose.kind == Purpose::CreateCombined) {
    if (!paths.empty()) create_combined(paths);
    return;
  }
  if (purpose.kind == Purpose::Combine) {
    // All or nothing: the first file that cannot be read drops the whole
    // choice with its notice, so a half-staged list never passes for the
    // files the user chose; the files after it are not read.
    std::vector<workflows::combine_ui::Incoming> incoming;
    for (const auto& path : paths) {
      auto read = wf::read_named(path, wf::kWholeFile);
      if (!read) {
        services_.notify_fmt("Couldn't read {name}: {e}", {{"name", read.error().name}, {"e", read.error().error}});
        return;
      }
      workflows::combine_ui::Incoming in;
      in.name = std::move(read->name);
      in.bytes = share(std::move(read->bytes));
      in.modified = workflows::combine_ui::files::modified_time(path);
      incoming.push_back(std::move(in));
    }
    if (!incoming.empty()) neighbours_.combining().stage(std::move(incoming));
    return;
  }
  if (purpose.kind == Purpose::RedactWordList) {
    neighbours_.redaction().read_word_list(paths);
    return;
  }
  const bool font = purpose.kind == Purpose::ParagraphFont || purpose.kind == Purpose::TextBoxFont;
  if (font) picked_font_path = paths.empty() ? std::nullopt : std::optional(paths.front());
  std::vector<wf::PickedFile> files;
  for (const auto& path : paths) {
    // A font larger than the font check allows arrives one byte over it and
    // is refused there with its reason; the other purposes take the whole
    // file.
    auto read = font ? wf::read_named_head(path, wf::kFontHeadBytes) : wf::read_named(path, wf::kWholeFile);
    if (!read) {
      services_.notify_fmt("Couldn't read {name}: {e}", {{"name", read.error().name}, {"e", read.error().error}});
      return;
    }
    files.push_back(std::move(*read));
  }
  if (files.empty()) return;
  use_files(purpose, std::move(files));
}

void FileWork::use_files(wf::FilePurpose purpose, std::vector<wf::PickedFile> files) {
  if (files.empty()) return;
  // The font, word-list, combine-screen, page-insertion and
  // text-recognition workflows take these; a purpose whose workflow is not
  // in the build says so rather than pass for done. The create purposes
  // read their files from paths and never arrive here.
  if (purpose.kind == Purpose::InsertPages) {
    insert_files(std::move(files));
    return;
  }
  if (purpose.kind == Purpose::Combine) {
    std::vector<workflows::combine_ui::Incoming> incoming;
    for (auto& file : files) {
      workflows::combine_ui::Incoming in;
      in.name = std::move(file.name);
      in.bytes = share(std::move(file.bytes));
      incoming.push_back(std::move(in));
    }
    neighbours_.combining().stage(std::move(incoming));
    return;
  }
  if (purpose.kind == Purpose::ReplacePages) {
    start_replace(std::move(files.front().name), std::move(files.front().bytes));
    return;
  }
  if (purpose.kind == Purpose::RedactWordList) {
    neighbours_.redaction().load_word_list(files.front());
    return;
  }
  if (purpose.kind == Purpose::ParagraphFont) {
    use_paragraph_font(purpose.page, std::move(files.front().bytes));
    return;
  }
  if (purpose.kind == Purpose::TextBoxFont) {
    use_text_box_font(std::move(files.front().bytes));
    return;
  }
  services_.notify_tr("That use of the chosen files is not available yet.");
}

// ---- Fonts from files ----

void FileWork::record_recent_face(const std::filesystem::path& path, const quarn_cos::Contents& bytes) {
  fonts::font_profile::record_recent_face(services_.preferences().recent_fonts, path, bytes.span());
}

// A font file chosen for the paragraph being edited on `page`: embedded for
// text editing as one step, then the open paragraph switches to it.
void FileWork::use_paragraph_font(std::size_t page, std::vector<std::uint8_t> bytes) {
  const wf::SharedBytes font = share(std::move(bytes));
  const std::optional<std::filesystem::path> path = std::exchange(picked_font_path, std::nullopt);
  if (!services_.apply_edit(edit::Edit(edit::LoadDocumentFont{font, page}))) return;
  if (path) record_recent_face(*path, *font);
  canvas::DocView* view = services_.front_view();
  if (view == nullptr || !view->line_editor || view->line_editor->page != page) return;
  tools::edit_text_ui::LineEditor copy = *view->line_editor;
  const auto* document = services_.front_document();
  if (document != nullptr)
    if (auto name = loaded_font_entry(page, *font, *document)) {
      copy.chosen_font = std::move(*name);
      apply_line_format(view->doc, std::move(copy));
      return;
    }
  services_.notify_tr("That font was added to the document, but this paragraph couldn't switch to it.");
  if (document == nullptr || services_.frame_context() == nullptr) return;
  copy.source_fonts = tools::edit_text_ui::layout::install_source_fonts(*services_.frame_context(), document, page);
  view->line_editor = std::move(copy);
}

// Writes the paragraph editor's format into its paragraph as one edit, and
// the editor, left open, takes the paragraph as the page now reads it: its
// box, rows, text and faces. A refused edit leaves the changed editor open,
// to be applied again.
void FileWork::apply_line_format(quarn_engine::doc_state::DocId doc, tools::edit_text_ui::LineEditor editor) {
  namespace et = tools::edit_text_ui;
  std::string text = editor.text;
  const bool ok = services_.apply_edit(
      edit::Edit(edit::RewriteParagraph{et::style(editor), std::move(text), editor.page, editor.block}));
  if (ok) {
    et::applied(editor);
    const quarn_engine::document::Document* document = services_.documents().session.get(doc);
    if (document != nullptr) et::reread_paragraph(editor, *document, services_.frame_context());
  }
  if (canvas::DocView* view = services_.view_showing(doc)) view->line_editor = std::move(editor);
}

// A font file chosen for added text boxes: checked, applied to the selected
// box, and from now on the font new boxes are written in.
void FileWork::use_text_box_font(std::vector<std::uint8_t> bytes) {
  const std::optional<std::filesystem::path> path = std::exchange(picked_font_path, std::nullopt);
  if (auto valid = quarn_fonts::embedding::validate(bytes); !valid) {
    services_.notify_fmt("That font can't be used: {reason}.", {{"reason", valid.error().message()}});
    return;
  }
  const wf::SharedBytes font = share(std::move(bytes));
  if (auto box = selected_text_box(services_)) {
    box->settings.font = font;
    services_.apply_edit(
        edit::Edit(edit::EditAdded{quarn_edit::added::Content(std::move(box->settings)), box->page, box->item}));
  }
  if (path) record_recent_face(*path, *font);
  text_box_font = font;
  // The box being typed is a text box too: it finishes in the new font.
  if (canvas::DocView* view = services_.front_view())
    if (auto& draft = view->content.draft) draft->style.font = font;
}

// ---- Creating PDFs from files ----

void FileWork::create_combined(const std::vector<std::filesystem::path>& paths) {
  open::AppState& docs = services_.documents();
  std::vector<std::pair<std::string, wf::SharedBytes>> parts;
  std::vector<std::string> left_out;
  for (const auto& path : paths) {
    auto read = wf::read_named(path);
    if (!read) {
      services_.notify_fmt("Couldn't read {name}: {e}", {{"name", read.error().name}, {"e", read.error().error}});
      return;
    }
    auto converted = docs.session.convert_to_pdf(read->name, share(std::move(read->bytes)));
    if (!converted) {
      left_out.push_back(read->name);
      continue;
    }
    parts.emplace_back(wf::name_stem(read->name), std::move(converted->bytes));
  }
  if (parts.empty()) {
    services_.notify_tr("None of those files can be made into a PDF; use PDFs, images or .txt files");
    return;
  }
  auto combined = docs.session.combine(parts);
  if (!combined) {
    services_.notify_fmt("Couldn't create a PDF: {e}", {{"e", combined.error().message()}});
    return;
  }
  std::string names;
  for (const auto& n : left_out) names += (names.empty() ? "" : ", ") + n;
  const std::size_t tabs_before = docs.tabs.size();
  if (!services_.open_created("Combined.pdf", *combined, "")) return;
  if (left_out.empty())
    services_.notify_fmt("Created a PDF from {n} files", {{"n", std::to_string(parts.size())}});
  else
    services_.notify_fmt("Created a PDF from {n} files; left out: {names}",
               {{"n", std::to_string(parts.size())}, {"names", names}});
  if (docs.tabs.size() > tabs_before)
    if (canvas::DocView* view = services_.front_view()) view->open_organize();
}

void FileWork::write_separate_pdfs(const std::vector<std::filesystem::path>& paths,
                                   const std::filesystem::path& folder) {
  open::AppState& docs = services_.documents();
  std::size_t count = 0;
  std::vector<std::string> left_out;
  std::set<std::string> used;
  // The folder's names, lower-cased: a file there is never written over
  // under another spelling of its name either (A.PDF keeps a.pdf free for
  // no one). A very large folder is listed only so far; the exact look-up
  // and the never-replacing write still guard every name.
  std::set<std::string> existing;
  {
    std::error_code ec;
    std::size_t budget = 100'000;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
      if (budget-- == 0) break;
      existing.insert(i18n::to_lower(quarn_platform::utf8::lossy(it->path().filename().native())));
    }
  }
  for (const auto& path : paths) {
    auto read = wf::read_named(path);
    if (!read) {
      left_out.push_back(wf::left_out_entry(read.error().name, read.error().error));
      continue;
    }
    const std::string name = read->name;
    auto converted = docs.session.convert_to_pdf(name, share(std::move(read->bytes)));
    if (!converted) {
      left_out.push_back(wf::left_out_entry(name, conversion_reason(converted.error())));
      continue;
    }
    if (converted->kind == quarn_create::SourceKind::Pdf) {
      left_out.push_back(wf::left_out_entry(name, i18n::t("already a PDF")));
      continue;
    }
    std::string stem = wf::file_stem_from_user(wf::name_stem(name));
    if (stem.empty()) stem = "document";
    // The first name neither used in this run nor on disk; the write itself
    // refuses a name taken meanwhile, which moves on to the next one.
    bool written = false;
    std::optional<std::string> failure;
    for (std::size_t k = 1; k <= 9999 && !written; ++k) {
      const std::string candidate = wf::numbered_pdf_name(stem, k);
      const std::string lower = i18n::to_lower(candidate);
      if (used.contains(lower) || existing.contains(lower) || taken(folder / candidate)) continue;
      used.insert(lower);
      auto wrote = quarn_platform::files::write_atomic(folder / candidate, *converted->bytes,
                                                       quarn_platform::files::Mode::NeverReplace);
      if (wrote) {
        written = true;
      } else if (wrote.error().kind() != quarn_platform::files::FileError::Kind::Exists) {
        failure = wrote.error().message();
        break;
      }
    }
    if (written)
      ++count;
    else
      left_out.push_back(wf::left_out_entry(name, failure ? *failure : i18n::t("no unused output name")));
  }
  if (count > 0)
    services_.notify_fmt("Wrote {n} files to {dir}", {{"n", std::to_string(count)}, {"dir", shown_folder(folder)}});
  left_out_notice(services_, left_out);
}

// ---- Writing files and opening created documents ----

void FileWork::write_files(std::vector<wf::OutputFile> files, std::string title, std::function<void()> then) {
  for (const auto& file : files) {
    if (!wf::is_plain_file_name(file.name)) {
      services_.notify_fmt("Couldn't write {name}: {e}", {{"name", file.name}, {"e", i18n::t("the name is not a plain file name")}});
      return;
    }
  }
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Folder;
  ask.dialog.title = std::move(title);
  pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
          [this, files = std::move(files), then = std::move(then)](pk::Host&, pk::Paths chosen) mutable {
            if (chosen.empty()) return;
            const open::AppState& docs = services_.documents();
            const std::filesystem::path folder = chosen.front();
            // The files of open documents are never written over: such a
            // name takes the next free " (k)".
            std::vector<std::pair<dev_t, ino_t>> open_files;
            for (const auto& tab : docs.tabs)
              if (const auto* doc = docs.session.get(tab.doc); doc && doc->path())
                if (auto id = identity(*doc->path())) open_files.push_back(*id);
            auto is_open_file = [&](const std::filesystem::path& p) {
              auto id = identity(p);
              return id && std::find(open_files.begin(), open_files.end(), *id) != open_files.end();
            };
            namespace pf = quarn_platform::files;
            namespace ps = quarn_platform::staging;
            // A file already there is replaced (a read-only one refused), and
            // a later file of the same name replaces an earlier one; only an
            // open document's file takes the next free " (k)".
            auto candidate = [](const wf::OutputFile& file, std::size_t k) {
              const std::string stem = wf::name_stem(file.name);
              return k == 1 ? file.name : stem + " (" + std::to_string(k) + ")" + file.name.substr(stem.size());
            };
            pf::Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
            if (!dir) {
              const std::string why = std::strerror(errno);
              services_.notify_fmt("Couldn't write {name}: {e}", {{"name", files.front().name}, {"e", why}});
              return;
            }
            // The names are picked first so the files can be written as one
            // batch, flushed to disk together: a split into a thousand
            // single pages must not wait on the disk for each.
            std::vector<pf::BatchFile> batch;
            for (const auto& file : files) {
              std::optional<std::string> name;
              for (std::size_t k = 1; k <= 9999 && !name; ++k)
                if (std::string c = candidate(file, k); !is_open_file(folder / c)) name = std::move(c);
              if (!name) {
                services_.notify_fmt("Couldn't write {name}: {e}", {{"name", file.name}, {"e", i18n::t("no unused output name")}});
                return;
              }
              batch.push_back({std::move(*name), *file.bytes});
            }
            auto done = ps::write_many_atomically_at(dir.get(), batch, folder, ps::NameForm::Tagged, pf::Mode::Replace);
            if (done.error) {
              services_.notify_fmt("Couldn't write {name}: {e}", {{"name", batch[done.written].name}, {"e", done.error->message()}});
              return;
            }
            if (files.size() == 1)
              services_.notify_fmt("Wrote 1 file to {dir}", {{"dir", shown_folder(folder)}});
            else
              services_.notify_fmt("Wrote {n} files to {dir}", {{"n", std::to_string(files.size())}, {"dir", shown_folder(folder)}});
            if (then) then();
          });
}

// ---- Extracting pages ----

void FileWork::extract_selection() {
  open::AppState& docs = services_.documents();
  const wf::ExtractDraft& extract_draft = neighbours_.page_dialogs().extract_draft;
  if (!services_.commit_form_typing()) return;
  neighbours_.sync_views();
  canvas::DocView* view = services_.front_view();
  if (!docs.active || *docs.active >= docs.tabs.size() || view == nullptr) return;
  const std::size_t tab = *docs.active;
  const DocId source = docs.tabs[tab].doc;
  const std::string doc_name = docs.tabs[tab].name;
  const auto* doc = docs.session.get(source);
  if (!doc) return;
  auto pages = extract_draft.pages_to_extract(view->target_pages(), doc->info().pages.size());
  if (!pages) {
    services_.notify_fmt("Couldn't extract pages: {e}", {{"e", pages.error()}});
    return;
  }
  std::vector<std::size_t> sorted = *pages;
  std::sort(sorted.begin(), sorted.end());
  const bool delete_after = extract_draft.delete_after;

  if (!extract_draft.separate_files) {
    auto bytes = docs.session.extract(source, *pages);
    if (!bytes) {
      services_.notify_fmt("Couldn't extract pages: {e}", {{"e", bytes.error().message()}});
      return;
    }
    // The pages go only once their copy is open: a copy that failed to
    // open would otherwise take them with it.
    if (!services_.open_created(wf::extract_document_name(doc_name, extract_draft.file_name), *bytes, "")) return;
    if (pages->size() == 1)
      services_.notify_tr("Extracted 1 page");
    else
      services_.notify_fmt("Extracted {n} pages", {{"n", std::to_string(pages->size())}});
    if (delete_after) {
      if (auto back = docs.tab_of(source)) {
        docs.active = *back;
        services_.apply_edit(edit::Edit(edit::DeletePages{sorted}));
      }
    }
    return;
  }

  const std::vector<std::string> names = wf::extract_file_names(doc_name, extract_draft.file_name, *pages);
  std::vector<wf::OutputFile> files;
  if (names.size() == 1 && pages->size() > 1) return;  // never: one name means one page
  for (std::size_t i = 0; i < pages->size(); ++i) {
    auto bytes = docs.session.extract(source, {(*pages)[i]});
    if (!bytes) {
      services_.notify_fmt("Couldn't extract pages: {e}", {{"e", bytes.error().message()}});
      return;
    }
    files.push_back({names[i], *bytes});
  }
  const std::optional<std::uint64_t> changes = doc->changes();
  std::function<void()> then;
  if (delete_after)
    then = [this, source, changes, sorted] {
      const open::AppState& docs = services_.documents();
      const auto* now = docs.session.get(source);
      const bool same = now && now->changes() == changes && docs.active && *docs.active < docs.tabs.size() &&
                        docs.tabs[*docs.active].doc == source;
      if (!same) {
        services_.notify_tr(
            "The pages were extracted but not deleted, because the document changed while you were choosing a folder.");
        return;
      }
      services_.apply_edit(edit::Edit(edit::DeletePages{sorted}));
    };
  write_files(std::move(files), i18n::t("Choose a folder for the extracted pages"), std::move(then));
}

// ---- Splitting ----

void FileWork::split_active(wf::SplitPlan plan) {
  open::AppState& docs = services_.documents();
  if (!services_.commit_form_typing()) return;
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId id = docs.tabs[*docs.active].doc;
  const std::string stem = docs.session.get(id) ? wf::document_stem(docs.tabs[*docs.active].name) : "document";
  std::vector<quarn_engine::session::BookmarkSplit> marks;
  auto parts = std::visit(
      [&](auto& p) -> std::expected<std::vector<quarn_engine::session::SplitPart>, quarn_engine::error::EditError> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, wf::SplitPlan::Pages>) {
          using Rule = quarn_engine::session::SplitRule;
          if (const auto* every = std::get_if<std::size_t>(&p.rule))
            return docs.session.split(id, Rule{Rule::Every{*every}});
          return docs.session.split(id, Rule{Rule::Before{std::get<std::vector<std::size_t>>(p.rule)}});
        } else if constexpr (std::is_same_v<P, wf::SplitPlan::BySize>) {
          return docs.session.split_by_size(id, p.max_bytes);
        } else {
          marks = docs.session.bookmark_splits(id);
          using Rule = quarn_engine::session::SplitRule;
          Rule::Before before;
          for (const auto& [page, title] : marks) before.pages.push_back(page);
          return docs.session.split(id, Rule{std::move(before)});
        }
      },
      plan.value);
  if (!parts) {
    services_.notify_fmt("Couldn't split: {e}", {{"e", parts.error().message()}});
    return;
  }
  std::vector<std::string> names;
  for (const auto& part : *parts) {
    std::optional<std::string> title;
    for (const auto& [page, t] : marks)
      if (page + 1 == part.first) title = t;
    names.push_back(wf::split_part_name(stem, part.first, part.last, title));
  }
  wf::make_unique_names(names);
  std::vector<wf::OutputFile> files;
  for (std::size_t i = 0; i < parts->size(); ++i) files.push_back({names[i], (*parts)[i].bytes});
  // Shown as given: the split dialog's folder question is not looked up.
  write_files(std::move(files), "Choose a folder for the split files");
}

// ---- Inserting pages from files ----

namespace {

// One file to insert: its name and either its bytes or where to read them.
struct InsertSource {
  std::string name;
  std::variant<std::filesystem::path, wf::SharedBytes> from;
};

// `apply` is the application's own edit step: one undoable edit, its
// failure told.
void insert_sources(services::Services& services, std::vector<InsertSource> sources,
                    const std::function<bool(edit::Edit)>& apply) {
  open::AppState& docs = services.documents();
  canvas::DocView* front = services.front_view();
  if (!docs.active || *docs.active >= docs.tabs.size() || front == nullptr) return;
  canvas::DocView& view = *front;
  const auto* doc = docs.session.get(docs.tabs[*docs.active].doc);
  const std::size_t page_count = doc ? doc->info().pages.size() : view.page_count;
  const std::optional<std::size_t> pending = std::exchange(view.pending_insert, std::nullopt);
  std::size_t at = 0;
  if (pending)
    at = *pending;
  else if (!view.selected_pages.empty())
    at = *view.selected_pages.rbegin() + 1;
  else
    at = view.current_page + 1;
  at = std::min(at, page_count);
  const std::size_t start = at;
  for (auto& source : sources) {
    wf::SharedBytes bytes;
    if (const auto* path = std::get_if<std::filesystem::path>(&source.from)) {
      auto read = wf::read_named(*path);
      if (!read) {
        services.notify_fmt("Couldn't read {name}: {e}", {{"name", source.name}, {"e", read.error().error}});
        continue;
      }
      bytes = share(std::move(read->bytes));
    } else {
      bytes = std::get<wf::SharedBytes>(source.from);
    }
    auto converted = docs.session.convert_to_pdf(source.name, bytes);
    if (!converted) {
      docs.notices.notify_error(converted.error());
      continue;
    }
    auto count = docs.session.page_count_of(source.name, converted->bytes);
    if (!count) {
      docs.notices.notify_error(count.error());
      continue;
    }
    edit::InsertPagesFromFile insert;
    insert.path = source.name;
    insert.bytes = converted->bytes;
    insert.index = at;
    if (apply(edit::Edit(std::move(insert))))
      at = *count > std::numeric_limits<std::size_t>::max() - at ? std::numeric_limits<std::size_t>::max() : at + *count;
  }
  canvas::DocView* after = services.front_view();
  if (at == start || !docs.active || after == nullptr) return;
  std::vector<std::size_t> inserted;
  for (std::size_t page = start; page < at; ++page) inserted.push_back(page);
  after->select_pages(inserted);
}

}  // namespace

void FileWork::insert_from_file_dialog() {
  const open::AppState& docs = services_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size() || services_.front_view() == nullptr) {
    services_.notify_tr("Open a document first");
    return;
  }
  insert_from_file_at(std::nullopt);
}

void FileWork::insert_from_file_at(std::optional<std::size_t> at) {
  const open::AppState& docs = services_.documents();
  canvas::DocView* view = services_.front_view();
  if (!docs.active || *docs.active >= docs.tabs.size() || view == nullptr) {
    services_.notify_tr("Open a document first");
    return;
  }
  view->pending_insert = at;
  const wf::FilePurpose purpose = wf::FilePurpose::of(Purpose::InsertPages);
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Files;
  ask.dialog = wf::files_picker(purpose);
  pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), docs.tabs[*docs.active].doc,
          [this, purpose](pk::Host&, pk::Paths paths) { use_paths(purpose, std::move(paths)); });
}

void FileWork::insert_files(std::vector<wf::PickedFile> files) {
  std::vector<InsertSource> sources;
  for (auto& file : files) sources.push_back({std::move(file.name), share(std::move(file.bytes))});
  insert_sources(services_, std::move(sources), [this](edit::Edit e) { return services_.apply_edit(std::move(e)); });
}

void FileWork::insert_each(std::vector<drops::InsertItem> items) {
  std::vector<InsertSource> sources;
  for (auto& item : items) {
    if (auto* path = std::get_if<std::filesystem::path>(&item.source))
      sources.push_back({std::move(item.name), std::move(*path)});
    else
      sources.push_back({std::move(item.name), share(std::move(std::get<drops::Bytes>(item.source)))});
  }
  insert_sources(services_, std::move(sources), [this](edit::Edit e) { return services_.apply_edit(std::move(e)); });
}

// ---- Replacing and rotating pages ----

void FileWork::replace_pages_dialog() {
  const open::AppState& docs = services_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) {
    services_.notify_tr("Open a document first");
    return;
  }
  const wf::FilePurpose purpose = wf::FilePurpose::of(Purpose::ReplacePages);
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog = wf::files_picker(purpose);
  pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), docs.tabs[*docs.active].doc,
          [this, purpose](pk::Host&, pk::Paths paths) {
            if (paths.size() > 1) paths.resize(1);
            use_paths(purpose, std::move(paths));
          });
}

void FileWork::start_replace(std::string name, std::vector<std::uint8_t> bytes) {
  open::AppState& docs = services_.documents();
  const canvas::DocView* front = services_.front_view();
  if (!docs.active || *docs.active >= docs.tabs.size() || front == nullptr) return;
  wf::SharedBytes shared = share(std::move(bytes));
  auto count = docs.session.page_count_of(name, shared);
  if (!count) {
    // A file the engine could not use is named in its own text already:
    // the reason is what follows the name.
    std::string reason = conversion_reason(count.error());
    if (reason.starts_with(name + ": ")) reason.erase(0, name.size() + 2);
    services_.notify_fmt("Couldn't use {name}: {e}", {{"name", name}, {"e", reason}});
    return;
  }
  const canvas::DocView& view = *front;
  std::vector<std::size_t> targets(view.selected_pages.begin(), view.selected_pages.end());
  if (targets.empty()) targets.push_back(view.current_page);
  wf::ReplaceDraft draft;
  const DocId id = docs.tabs[*docs.active].doc;
  draft.document_id = id.value;
  if (const auto* doc = docs.session.get(id)) draft.expected_change = doc->changes();
  draft.file_name = std::move(name);
  draft.replacement = std::move(shared);
  draft.file_pages = *count;
  draft.from_page = targets.front() + 1;
  draft.to_page = targets.back() + 1;
  draft.targets = std::move(targets);
  neighbours_.page_dialogs().replace_draft = std::move(draft);
  services_.open_dialog(state::Dialog::of(state::DialogKind::ReplacePages));
}

void FileWork::rotate_with_draft() {
  const wf::RotateChoices& rotate_choices = neighbours_.page_dialogs().rotate_choices;
  const open::AppState& docs = services_.documents();
  const canvas::DocView* front = services_.front_view();
  if (!docs.active || *docs.active >= docs.tabs.size() || front == nullptr) return;
  const auto* doc = docs.session.get(docs.tabs[*docs.active].doc);
  if (!doc) return;
  const canvas::DocView& view = *front;
  std::vector<std::size_t> selected(view.selected_pages.begin(), view.selected_pages.end());
  if (selected.empty()) selected.push_back(view.current_page);
  const std::vector<std::size_t> candidates = rotate_choices.candidates(selected, doc->info().pages.size());
  using C = wf::RotateChoices;
  namespace pf = quarn_engine::page_filter;
  const pf::Parity parity = rotate_choices.parity == C::Parity::Even  ? pf::Parity::Even
                            : rotate_choices.parity == C::Parity::Odd ? pf::Parity::Odd
                                                                      : pf::Parity::All;
  const pf::Orientation orientation = rotate_choices.orientation == C::Orientation::Landscape ? pf::Orientation::Landscape
                                      : rotate_choices.orientation == C::Orientation::Portrait
                                          ? pf::Orientation::Portrait
                                          : pf::Orientation::Any;
  std::vector<std::size_t> pages = pf::filter_pages(doc->info(), candidates, parity, orientation);
  if (pages.empty()) {
    services_.notify_tr("No pages match those choices");
    return;
  }
  services_.apply_edit(edit::Edit(edit::RotatePages{std::move(pages), rotate_choices.angle}));
}


// ---- The comment summary ----

void FileWork::summarize_comments(quarn_engine::comments::SummarySort sort) {
  const open::AppState& docs = services_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId id = docs.tabs[*docs.active].doc;
  std::string stem;
  if (const auto* doc = docs.session.get(id)) {
    // As a path names its stem: the last extension goes, whatever its case;
    // a name whose only dot leads keeps it all.
    const std::filesystem::path name = std::filesystem::path(doc->display_name()).filename();
    if (!name.empty()) stem = quarn_platform::utf8::lossy(name.stem().native());
  }
  auto summary = docs.session.summarize_comments(id, sort);
  if (!summary) {
    services_.notify_fmt("Couldn't summarize comments: {e}", {{"e", summary.error().message()}});
    return;
  }
  services_.open_created("Summary of comments on " + stem + ".pdf", *summary, "Created a comment summary");
}

}  // namespace quarn_desktop::workflows::file_work
