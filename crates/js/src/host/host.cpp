// The host state's bookkeeping; no engine types here.
#include "quarn_js/host.hpp"

#include <limits>
#include <stdexcept>
#include <type_traits>

#include "quarn_js/clip.hpp"

namespace quarn_js::host {

using xfa::model::clip;

Host::Host(model::SharedFields shared, model::DocInfo info)
    : doc(std::move(info)), fields(std::move(shared)) {
  // Later code dereferences the pointer without testing it, so null is replaced by an empty list.
  if (!fields) fields = std::make_shared<const model::Fields>();
}

void Host::drop() {
  // Stops at the maximum so that the count never wraps back to zero.
  if (dropped != std::numeric_limits<std::uint64_t>::max()) ++dropped;
}

bool Host::admit_bytes(std::uint64_t bytes) {
  // Subtracting instead of adding avoids overflow, and the first test keeps the subtraction from
  // wrapping. With a limit of 100 and 90 used, 20 more is refused because 90 > 80.
  if (bytes > kMaxTextBytes || text_bytes > kMaxTextBytes - bytes) return false;
  text_bytes += bytes;
  return true;
}

void Host::request(model::Request request) {
  if (requests.size() >= kMaxRequests) {
    drop();
    return;
  }
  std::visit(
      [](auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, model::request::ResetForm>) {
          for (auto& name : r.names) name = clip(name);
        } else if constexpr (std::is_same_v<R, model::request::LaunchUrl> ||
                             std::is_same_v<R, model::request::SubmitForm>) {
          r.url = clip(r.url);
        } else if constexpr (std::is_same_v<R, model::request::FocusField>) {
          r.name = clip(r.name);
        }
      },
      request);
  // Costed after clipping, so the budget is charged for the text that is kept.
  if (!admit_bytes(model::request_cost(request))) {
    drop();
    return;
  }
  requests.push_back(std::move(request));
}

void Host::message(model::Message message) {
  const std::uint64_t bytes = message.text.size() + (message.title ? message.title->size() : 0);
  // The count is tested first, so a message refused for a full list uses up no bytes.
  if (messages.size() >= kMaxMessages || !admit_bytes(bytes)) {
    drop();
    return;
  }
  messages.push_back(std::move(message));
}

void Host::console_line(std::string line) {
  if (console.size() >= kMaxConsoleLines || !admit_bytes(line.size())) {
    drop();
    return;
  }
  console.push_back(std::move(line));
}

// Copies the shared fields on the first change only; from then on `fields` and `own_` are the same
// list, and readers see the changes while the caller's original stays as it was.
std::expected<model::FieldState*, std::string> Host::change(std::size_t index) {
  if (index >= fields->size()) return std::unexpected(std::string("the field is no longer available"));
  if (!own_) {
    own_ = std::make_shared<model::Fields>(*fields);
    fields = own_;
  }
  changed.insert(index);
  return &(*own_)[index];
}

std::vector<model::FieldState> Host::changed_states() const {
  std::vector<model::FieldState> out;
  out.reserve(changed.size());
  for (std::size_t index : changed) {
    if (index < fields->size()) out.push_back((*fields)[index]);
  }
  return out;
}

HostCell::Read::Read(HostCell& cell) : cell_(cell) {
  // Throws before counting: a constructor that throws gets no destructor call, so the count would
  // never come down again.
  if (cell_.writer_) throw std::logic_error("the script host is being written");
  ++cell_.readers_;
}
HostCell::Read::~Read() {
  --cell_.readers_;
}

HostCell::Write::Write(HostCell& cell) : cell_(cell) {
  // A writer needs the cell to itself, so a native must let its read go before it writes.
  if (cell_.writer_ || cell_.readers_ > 0) throw std::logic_error("the script host is in use");
  cell_.writer_ = true;
}
HostCell::Write::~Write() {
  cell_.writer_ = false;
}

}  // namespace quarn_js::host
