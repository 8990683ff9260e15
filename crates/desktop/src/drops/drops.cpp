/*
 * Routes items dropped on the window to the first place that wants them: a signature page, the
 * pages of the active document, the combine screen, or else opening them as documents. Items on
 * disk are mostly passed on by path, while in-memory ones are read here and a failed read skips
 * just that item. Page insertion runs in two steps: dropped_files stores the items in DropState,
 * and pending_page_insertion later checks that the document still fits and hands them to the host.
 */
#include "quarn_desktop/drops/drops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "quarn_platform/guard.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::drops {

namespace {

std::string os_text(int error) {
  return std::system_category().message(error);
}

// At most `limit` bytes of a regular file. A FIFO or device is refused
// rather than read: it could block the frame or never end.
std::expected<Bytes, std::string> read_prefix(const std::filesystem::path& path, std::size_t limit) {
  // Without O_NONBLOCK the open itself would wait on a FIFO that has no writer, before fstat gets
  // the chance to refuse it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(os_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved before close, which may set errno itself.
    const int e = errno;
    ::close(fd);
    return std::unexpected(os_text(e));
  }
  // errno is not cleared by a call that succeeds, so a file that is no
  // regular one is told as such, never by what an earlier call left.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string("it is not a regular file"));
  }
  Bytes out;
  out.resize(limit);
  std::size_t got = 0;
  // One read may return fewer bytes than asked for, so it goes on until the limit or the end of
  // the file. With a limit of 100 and a 30-byte file, the first read gives 30, the next gives 0,
  // and the buffer is cut to 30.
  while (got < limit) {
    ssize_t n = ::read(fd, out.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return std::unexpected(os_text(e));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

// A folder, not a link to one; a path that can't be inspected is no folder.
bool is_real_folder(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::symlink_status(p, ec).type() == std::filesystem::file_type::directory && !ec;
}

void read_failed(Host& host, const std::string& name, const std::string& error) {
  host.notify_fmt("Couldn't read {name}: {e}", {{"name", name}, {"e", error}});
}

void drop_on_signature(Host& host, SignaturePage page, const DroppedItem& item) {
  // A file longer than kSignatureReadLimit arrives cut to that length, without an error; in-memory
  // data isn't cut here.
  auto bytes = item.on_disk() ? read_prefix(item.path, kSignatureReadLimit) : item.read_bytes();
  if (!bytes) {
    host.use_signature(page, std::unexpected(std::move(bytes.error())));
    return;
  }
  SignatureResult parsed = std::unexpected(std::string());
  // A parser that throws is turned into an error result, so use_signature hears of the drop either
  // way.
  try {
    parsed = host.parse_signature(page, std::move(*bytes));
  } catch (...) {
    parsed = std::unexpected(quarn_platform::exception_text(std::current_exception()));
  }
  host.use_signature(page, std::move(parsed));
}

}  // namespace

std::expected<Bytes, std::string> DroppedItem::read_bytes() const {
  if (!bytes) return std::unexpected(std::string("the dropped item holds no data"));
  return bytes();
}

std::string item_name(const std::filesystem::path& path) {
  std::filesystem::path last = path.filename();
  // The last component is empty for an empty path and for one that ends in a slash.
  if (last.empty()) return "dropped.pdf";
  return quarn_platform::utf8::lossy(last.native());
}

// Does nothing without a pending insertion; otherwise one call cancels it, waits for a slot, or
// carries it out. Waiting keeps the state, so it must be called again.
void pending_page_insertion(DropState& state, Host& host) {
  if (!state.pending_page_insert) return;
  PendingPageInsert& pending = *state.pending_page_insert;
  auto active = host.active_document();
  bool valid =
      !host.dialog_open() && active && *active == pending.document && host.can_take_pages(pending.document);
  if (pending.target == InsertTarget::OrganizeGrid) valid = valid && host.organize_mode();
  if (!valid) {
    state.pending_page_insert.reset();
    host.notify_tr("The document changed while you were choosing a file, so nothing was changed.");
    return;
  }
  std::optional<std::size_t> slot = host.insertion_slot(pending.target);
  if (!slot && host.now() < pending.deadline) {
    host.request_repaint();
    return;
  }
  // Once the deadline passes without a slot, the pages go to the end: position 12 in a 12-page
  // document.
  std::size_t position = slot ? *slot : host.page_count(pending.document);
  host.set_insertion_point(position);
  // `pending` refers into the optional, so the items have to be moved out before the reset
  // destroys them.
  std::vector<InsertItem> items = std::move(pending.items);
  state.pending_page_insert.reset();
  host.insert_each(std::move(items));
}

void dropped_files(DropState& state, Host& host, std::vector<DroppedItem> items) {
  if (items.empty()) return;

  // The signature page comes before everything else and takes just the first item.
  if (SignaturePage page = host.signature_page(); page != SignaturePage::None) {
    drop_on_signature(host, page, items.front());
    return;
  }

  if (auto active = host.active_document()) {
    const bool open_dialog = host.dialog_open();
    // With a dialog open or a document that can't take pages, no target is set and the items are
    // opened as documents at the bottom. The combine branch isn't tried then, as it needs there to
    // be no active document.
    const bool takes = !open_dialog && host.can_take_pages(*active);
    std::optional<InsertTarget> target;
    auto panel = host.pages_panel_rect();
    auto pointer = host.pointer_pos();
    if (takes && panel && pointer && panel->contains(*pointer))
      target = InsertTarget::PagesPanel;
    else if (takes && host.organize_mode())
      target = InsertTarget::OrganizeGrid;
    if (target) {
      std::vector<InsertItem> collected;
      for (const auto& item : items) {
        std::string name = item_name(item.path);
        if (item.on_disk()) {
          collected.push_back({std::move(name), item.path});
          continue;
        }
        auto bytes = item.read_bytes();
        if (!bytes) {
          read_failed(host, name, bytes.error());
          continue;
        }
        collected.push_back({std::move(name), std::move(*bytes)});
      }
      if (!collected.empty()) {
        // Replaces an insertion still waiting from an earlier drop. If no item could be collected,
        // that earlier one stays.
        state.pending_page_insert =
            PendingPageInsert{std::move(collected), host.now() + std::chrono::seconds(1), *active, *target};
        host.request_repaint();
      }
      return;
    }
  } else if (host.combine_screen_shown()) {
    for (const auto& item : items) {
      if (item.on_disk()) {
        if (is_real_folder(item.path))
          host.add_folder_to_combine(item.path);
        else
          host.combine_use_paths({item.path});
        continue;
      }
      std::string name = item_name(item.path);
      auto bytes = item.read_bytes();
      if (!bytes) {
        read_failed(host, name, bytes.error());
        continue;
      }
      host.combine_use_files({{std::move(name), std::move(*bytes)}});
    }
    return;
  }

  for (const auto& item : items) {
    if (item.on_disk()) {
      host.open_path_request(item.path);
      continue;
    }
    std::string name = item_name(item.path);
    auto bytes = item.read_bytes();
    if (!bytes) {
      read_failed(host, name, bytes.error());
      continue;
    }
    // `name` is copied, not moved, because the failure message still needs it.
    if (auto queued = host.schedule_open_bytes(name, std::move(*bytes)); !queued)
      host.notify_fmt("Couldn't open {name}: {e}", {{"name", name}, {"e", queued.error()}});
  }
}

}  // namespace quarn_desktop::drops
