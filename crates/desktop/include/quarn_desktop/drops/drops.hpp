#pragma once
// Files dropped on the window, routed by what is on screen: the signature
// dialog takes a dropped image, the page thumbnails and the organise grid
// insert dropped files as pages at the slot under the pointer (which the
// drawing may only report a frame later), the combine screen adds files and
// folders, and everywhere else a dropped file opens as a document.
//
// The dialogs, the canvas, the combine screen and the open queue are
// reached through Host.

#include <any>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::drops {

using DocId = quarn_engine::doc_state::DocId;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// A parsed signature picture, opaque to the drop router. Wrapped, and made
// only from a std::any, because an expected of a bare std::any (or of an
// aggregate of one) asks whether the any can be made from the expected
// itself, a constraint that depends on itself and that clang refuses.
struct ParsedSignature {
  template <typename Any>
    requires std::same_as<std::decay_t<Any>, std::any>
  explicit ParsedSignature(Any&& picture) : value(std::forward<Any>(picture)) {}
  std::any value;
};
using SignatureResult = std::expected<ParsedSignature, std::string>;

// One dropped item as the window shell hands it over. An item is a file on
// disk when its path is absolute; otherwise only its bytes (if any) can be
// read.
struct DroppedItem {
  std::filesystem::path path;
  std::function<std::expected<Bytes, std::string>()> bytes;  // empty: the item has none

  bool on_disk() const { return path.is_absolute(); }
  std::expected<Bytes, std::string> read_bytes() const;
};

// The item's last path component, invalid UTF-8 replaced; "dropped.pdf"
// when the path has none.
std::string item_name(const std::filesystem::path& path);

enum class InsertTarget : std::uint8_t { PagesPanel, OrganizeGrid };

struct InsertItem {
  std::string name;
  std::variant<std::filesystem::path, Bytes> source;  // a file on disk is read by the insertion
  bool operator==(const InsertItem&) const = default;
};

struct PendingPageInsert {
  std::vector<InsertItem> items;
  Clock::time_point deadline;
  DocId document;
  InsertTarget target = InsertTarget::PagesPanel;
};

struct DropState {
  std::optional<PendingPageInsert> pending_page_insert;
};

enum class SignaturePage : std::uint8_t { None, Photo, Image };

// A dropped signature is read up to this many bytes (4 MiB and one): the
// parsers then refuse anything larger with their own message.
inline constexpr std::size_t kSignatureReadLimit = 4'194'305;

class Host {
 public:
  virtual ~Host() = default;
  // The signature dialog's page, when that dialog is open.
  virtual SignaturePage signature_page() const { return SignaturePage::None; }
  virtual bool dialog_open() const { return false; }
  virtual std::optional<DocId> active_document() const { return std::nullopt; }
  virtual bool organize_mode() const { return false; }
  virtual std::optional<weft_ui::tk::Rect> pages_panel_rect() const { return std::nullopt; }
  // The pointer's last known position in the window.
  virtual std::optional<weft_ui::tk::Vec2> pointer_pos() const { return std::nullopt; }
  // The document is open and loaded, so pages can be inserted into it.
  virtual bool can_take_pages(DocId /*doc*/) const { return false; }
  // The slot the drawing found under the pointer for the target.
  virtual std::optional<std::size_t> insertion_slot(InsertTarget /*target*/) const { return std::nullopt; }
  virtual std::size_t page_count(DocId /*doc*/) const { return 0; }
  virtual void set_insertion_point(std::size_t /*page*/) {}
  virtual void insert_each(std::vector<InsertItem> /*items*/) {}
  virtual bool combine_screen_shown() const { return false; }
  virtual void add_folder_to_combine(const std::filesystem::path& /*folder*/) {}
  virtual void combine_use_paths(std::vector<std::filesystem::path> /*paths*/) {}
  virtual void combine_use_files(std::vector<std::pair<std::string, Bytes>> /*files*/) {}
  virtual void open_path_request(const std::filesystem::path& /*path*/) {}
  // Queues bytes to open as a document of that name; the refusal text.
  virtual std::expected<void, std::string> schedule_open_bytes(std::string /*name*/, Bytes /*bytes*/) {
    return std::unexpected(std::string("opening is not available yet"));
  }
  // The signature parsers (photo or ready image) and the dialog's use of
  // their result or of an error text.
  virtual SignatureResult parse_signature(SignaturePage /*page*/, Bytes /*bytes*/) {
    return std::unexpected(std::string("signatures are not available yet"));
  }
  virtual void use_signature(SignaturePage /*page*/, SignatureResult /*parsed*/) {}
  virtual void notify_tr(std::string_view /*english*/) {}
  virtual void notify_fmt(std::string_view /*english*/,
                          const std::vector<std::pair<std::string, std::string>>& /*p*/) {}
  virtual void request_repaint() {}
  virtual Clock::time_point now() const { return Clock::now(); }
};

// Frame step: the page insertion of an earlier drop, once its slot is known
// (or its second has passed).
void pending_page_insertion(DropState& state, Host& host);

// Frame step: the items dropped in this frame.
void dropped_files(DropState& state, Host& host, std::vector<DroppedItem> items);

}  // namespace quarn_desktop::drops
