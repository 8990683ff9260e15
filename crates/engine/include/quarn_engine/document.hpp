#pragma once
// One open document of the session: the object-layer document with its
// history (when it could be read for editing) and everything the screens
// and tools ask of it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_annot/annot.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_engine/copy_image.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/history.hpp"
#include "quarn_engine/js.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_forms/tab_order.hpp"
#include "quarn_organize/boxes.hpp"
#include "quarn_organize/view.hpp"
#include "quarn_render/inspect.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_engine::document {

struct TextNotice {
  std::optional<std::string> field;
  std::size_t page = 0;
  char32_t ch = 0;
  bool redrawn_elsewhere = false;
  std::string message() const;
  bool operator==(const TextNotice&) const = default;
};

struct BackdropsLeftOff {
  std::vector<std::size_t> pages;
  std::string message() const;
  bool operator==(const BackdropsLeftOff&) const = default;
};

struct EditNotice {
  std::variant<TextNotice, BackdropsLeftOff> value;
  std::string message() const;
  bool operator==(const EditNotice&) const = default;
};

// The text every text-answering query gives for a read-only document.
inline constexpr std::string_view kCantRead = "the document can't be read";

// A picture decoded to 8-bit RGBA, rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

class Document {
 public:
  Document(quarn_render::raster::pool::RenderPool pool) : render_pool(std::move(pool)) {}
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;

  std::string name;
  std::optional<std::string> path;
  doc_state::SharedBytes current_bytes;
  doc_state::SharedBytes display_bytes;
  quarn_render::inspect::DocInfo info;
  quarn_render::raster::pool::RenderPool render_pool;
  std::optional<std::string> read_only_reason;
  std::shared_ptr<const std::vector<quarn_forms::Field>> fields =
      std::make_shared<const std::vector<quarn_forms::Field>>();
  mutable std::optional<quarn_edit::added::types::MarkerScan> added_scan;
  mutable std::optional<std::vector<quarn_annot::links::LinkItem>> link_items;
  std::optional<history::Editor> editor;
  quarn_render::raster::RenderConfig render_config;
  js::JsOutput js_output;
  std::optional<quarn_xfa::Report> xfa_report;
  std::shared_ptr<const quarn_xfa::model::Template> xfa_template;
  std::vector<std::string> xfa_warnings;
  std::vector<EditNotice> notices;
  doc_state::DocId id;
  std::uint64_t changes = 0;
  std::uint64_t autosaved_changes = 0;
  bool modified = false;
  bool is_signed = false;  // the file carries a digital signature
  bool scripts_stopped = false;
  bool fonts_stale = false;

  // ---- Queries (never change the content) ----
  std::string display_name() const;
  doc_state::SharedBytes saved_bytes() const;
  std::vector<std::string> repair_log() const;
  bool has_info(std::string_view key) const;
  std::optional<std::string> info_value(std::string_view key) const;
  std::vector<std::pair<std::string, std::string>> custom_info() const;
  std::vector<std::uint64_t> revision_ends() const;
  // The five effective boxes of every page; empty when the pages can't be read.
  std::vector<quarn_organize::boxes::EffectiveBoxes> page_boxes() const;
  quarn_organize::view::InitialView initial_view() const;
  // The tab-order rule of every page.
  std::vector<std::optional<quarn_forms::tab_order::TabOrder>> tab_orders() const;
  // Whether the annotation at that index of the page's /Annots may be deleted.
  bool annotation_deletable(std::size_t page, std::size_t annotation) const;
  std::size_t redaction_marks() const;
  std::vector<quarn_edit::text::blocks::TextBlock> text_blocks(std::size_t page) const;
  const quarn_edit::added::types::MarkerScan& added() const;
  const std::vector<quarn_annot::links::LinkItem>& links() const;
  // A drag distance in view units as a distance in user units.
  std::expected<std::pair<double, double>, std::string> object_move_offset(std::size_t page, double dx,
                                                                          double dy) const;

  // The images drawn on the page; empty when they can't be listed.
  std::vector<quarn_edit::images::PageImage> page_images(std::size_t page) const;
  // The index of the topmost image under the point that can be picked.
  std::optional<std::size_t> page_image_at(std::size_t page, double x, double y) const;
  // The picture file of one page image, as saved or as copied (a picture
  // held in grouped artwork is copied too); a failure text otherwise.
  std::expected<copy_image::PictureFile, std::string> page_image_file(std::size_t page, std::size_t image) const;
  std::expected<copy_image::PictureFile, std::string> page_image_copy_file(std::size_t page,
                                                                          std::size_t image) const;
  // The copied picture as pixels, for the clipboard.
  std::expected<RgbaImage, std::string> page_image_rgba(std::size_t page, std::size_t image) const;
};

// The Info entries Title, Author, Subject, Keywords, Creator and Producer
// (trimmed; empty counts as absent), each with the summary slot it fills.
using InfoSlot = std::optional<std::string> quarn_render::inspect::DocInfo::*;
std::vector<std::pair<InfoSlot, std::optional<std::string>>> info_fields(const quarn_cos::document::Document& document);

// The bytes the render pool draws: the current bytes with missing
// annotation and field appearances drawn.
doc_state::SharedBytes display_bytes(std::optional<history::Editor>& editor, const doc_state::SharedBytes& current);

}  // namespace quarn_engine::document
