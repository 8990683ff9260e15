#include "quarn_desktop/persist/recovery/crash_recovery.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>

#include "quarn_platform/log.hpp"

namespace quarn_desktop::persist::recovery {

namespace {

constexpr std::string_view kTarget = "quarn_desktop::persist::recovery";
constexpr std::string_view kRecoverFailed = "Couldn't recover {name}: {e}";

std::uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

Toast recover_failed(const std::string& name, std::string error) {
  return Toast{std::string(kRecoverFailed), {{"name", name}, {"e", std::move(error)}}};
}

bool listed(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

void CrashRecovery::enable_recovery(RecoveryStore store) {
  store.claim();
  offered_snapshots_ = store.list();
  if (!offered_snapshots_.empty()) host_.open_recovery_dialog();
  recovery_ = std::move(store);
}

void CrashRecovery::recover(const std::vector<std::string>& keys) {
  if (!recovery_) return;
  for (const std::string& key : keys) {
    if (offered_snapshots_.empty()) break;
    auto it = std::find_if(offered_snapshots_.begin(), offered_snapshots_.end(),
                           [&](const RecoveryMeta& m) { return m.key == key; });
    if (it == offered_snapshots_.end()) continue;
    RecoveryMeta meta = *it;
    if (!host_.has_gui_context()) {
      auto bytes = recovery_->read(meta.key);
      if (!bytes) {
        host_.notify(recover_failed(meta.name, bytes.error().message()));
        continue;
      }
      auto shared = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
      if (auto opened = host_.open_bytes_with_focus(std::move(shared), meta.name); !opened) {
        host_.notify(recover_failed(meta.name, opened.error()));
        continue;
      }
      finish_recovery(meta);
    } else if (auto queued = host_.schedule_recovery_open(*recovery_, meta); !queued) {
      host_.notify(recover_failed(meta.name, queued.error()));
    }
  }
  std::erase_if(offered_snapshots_, [&](const RecoveryMeta& m) { return listed(keys, m.key); });
}

void CrashRecovery::discard_recovered(const std::vector<std::string>& keys) {
  if (recovery_) {
    for (const std::string& key : keys) recovery_->remove(key);
  }
  std::erase_if(offered_snapshots_, [&](const RecoveryMeta& m) { return listed(keys, m.key); });
}

void CrashRecovery::finish_recovery(const RecoveryMeta& meta) {
  std::optional<DocId> doc = host_.last_tab_doc();
  if (!doc) return;
  host_.mark_recovered(*doc, meta.path);
  recovery_keys_[*doc] = meta.key;
  if (recovery_) recovery_->repair_meta(meta);
}

void CrashRecovery::forget_recovery(DocId doc) {
  auto it = recovery_keys_.find(doc);
  if (it == recovery_keys_.end()) return;
  std::string key = std::move(it->second);
  recovery_keys_.erase(it);
  if (recovery_) recovery_->remove(key);
}

void CrashRecovery::keep_for_next_start(DocId doc) {
  keep_at_exit_ = true;
  if (auto it = recovery_keys_.find(doc); it != recovery_keys_.end()) {
    kept_keys_[doc] = std::move(it->second);
    recovery_keys_.erase(it);
  }
}

void CrashRecovery::quit_called_off() {
  keep_at_exit_ = false;
  recovery_keys_.merge(kept_keys_);
  kept_keys_.clear();
}

void CrashRecovery::shutdown_recovery() {
  // Unsaved work anywhere keeps every snapshot, even when the user chose to
  // close without saving (the quit closed those tabs, but their work is
  // still unsaved): the next start offers them.
  if (keep_at_exit_ || host_.any_unsaved_work()) return;
  if (!recovery_ || recovery_keys_.empty()) return;
  for (const auto& [doc, key] : recovery_keys_) recovery_->remove(key);
  recovery_keys_.clear();
}

void CrashRecovery::autosave_now() {
  if (!recovery_) return;
  std::vector<Snapshot> snapshots = host_.autosave_snapshots();
  for (Snapshot& snap : snapshots) {
    auto [it, inserted] = recovery_keys_.try_emplace(snap.doc);
    if (inserted) {
      it->second = fmt::format("{}-{}-{}", unix_seconds(host_.system_now()), ::getpid(), snap.doc);
    }
    RecoveryMeta meta;
    meta.key = it->second;
    meta.name = snap.name;
    meta.path = snap.path;
    meta.saved_at = unix_seconds(host_.system_now());
    meta.instance = recovery_->claim_name();
    std::span<const std::uint8_t> bytes;
    if (snap.bytes) bytes = *snap.bytes;
    if (auto written = recovery_->write(meta, bytes); !written) {
      quarn_platform::log::warn(kTarget, "autosave failed: {}", written.error().message());
      // The engine counted this document as snapshotted when it handed it
      // out; undo that so the next autosave tries again instead of waiting
      // for another change.
      host_.snapshot_failed(snap.doc);
    }
  }
}

void CrashRecovery::frame_tick() {
  if (!recovery_) return;
  auto now = host_.steady_now();
  if (!last_autosave_) {
    last_autosave_ = now;
    if (host_.has_pending_snapshot()) host_.request_repaint_after(kAutosaveInterval);
    return;
  }
  // A clock that reads earlier than the last autosave counts as no time
  // passed, so the wait never grows beyond one interval.
  auto elapsed = std::max(now - *last_autosave_, decltype(now - *last_autosave_)::zero());
  if (elapsed >= kAutosaveInterval) {
    last_autosave_ = now;
    autosave_now();
    elapsed = elapsed.zero();
  }
  // Asked on every frame with something pending, not only after an autosave:
  // a change made after an autosave that found nothing to write must still
  // reach disk while the user is idle.
  if (host_.has_pending_snapshot()) host_.request_repaint_after(kAutosaveInterval - elapsed);
}

}  // namespace quarn_desktop::persist::recovery
