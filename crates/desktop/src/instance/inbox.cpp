#include "quarn_desktop/instance/inbox.hpp"

#include <utility>

namespace quarn_desktop::instance {

void Inbox::push(std::vector<std::string> paths) {
  std::lock_guard lock(mutex_);
  pending_.insert(pending_.end(), std::make_move_iterator(paths.begin()),
                  std::make_move_iterator(paths.end()));
  if (waker_) waker_();
}

std::vector<std::string> Inbox::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, {});
}

void Inbox::set_waker(Waker waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

PollFn Server::connect(Server& server, std::shared_ptr<WindowRequests> window, bool request_attention) {
  // The listener thread may outlive the window: the waker holds it weakly
  // and wakes no one once it is gone.
  server.inbox_->set_waker([weak = std::weak_ptr<WindowRequests>(window)] {
    if (auto w = weak.lock()) w->request_repaint();
  });
  return [inbox = server.inbox_, window = std::move(window),
          request_attention]() -> std::optional<std::vector<std::string>> {
    std::vector<std::string> batch = inbox->take();
    if (batch.empty()) return std::nullopt;
    // Sent after the inbox's mutex is released: window calls may take time.
    window->restore_and_focus();
    if (request_attention) window->request_attention();
    return batch;
  };
}

}  // namespace quarn_desktop::instance
