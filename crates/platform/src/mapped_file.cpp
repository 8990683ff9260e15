#include "quarn_platform/mapped_file.hpp"

#include <signal.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace quarn_platform::files {
namespace {

// The mappings live now, where the handler for SIGBUS can find them without
// a lock: a slot is taken with `used`, then its range is written; it is
// cleared before its mapping goes.
constexpr std::size_t kSlots = 64;

struct Slot {
  std::atomic<bool> used{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> cut{false};
};

Slot g_slots[kSlots];
std::uintptr_t g_page = 4096;
struct sigaction g_previous {};
std::once_flag g_installed;

// A read of a mapped file's page past the file's end: zeros are mapped in
// its place and the mapping is marked. Any other SIGBUS goes where it went
// before this handler was installed.
void on_bus(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (info->si_code > 0) {
    for (Slot& slot : g_slots) {
      const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
      if (begin == 0 || at < begin || at >= slot.end.load(std::memory_order_acquire)) continue;
      void* page = reinterpret_cast<void*>(at & ~(g_page - 1));
      if (::mmap(page, g_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
        slot.cut.store(true, std::memory_order_release);
        return;
      }
      break;
    }
  }
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(sig, info, context);
    return;
  }
  if ((g_previous.sa_flags & SA_SIGINFO) == 0 && g_previous.sa_handler != SIG_DFL &&
      g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
    return;
  }
  // The default action: a fault repeats when the access does and then ends
  // the process; a sent signal is sent again.
  ::signal(SIGBUS, SIG_DFL);
  if (info->si_code <= 0) ::raise(SIGBUS);
}

void install() {
  g_page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = on_bus;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

std::expected<std::shared_ptr<const MappedFile>, int> MappedFile::map(int fd) {
  // The size and time changed() compares with come from one reading.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (st.st_size <= 0 || size > SIZE_MAX) return std::unexpected(EINVAL);
  std::call_once(g_installed, install);
  std::size_t slot = kSlots;
  for (std::size_t i = 0; i < kSlots; ++i) {
    bool idle = false;
    if (g_slots[i].used.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) {
      slot = i;
      break;
    }
  }
  if (slot == kSlots) return std::unexpected(EMFILE);
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    const int err = errno;
    g_slots[slot].used.store(false, std::memory_order_release);
    return std::unexpected(err);
  }
  void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, own, 0);
  if (data == MAP_FAILED) {
    const int err = errno;
    ::close(own);
    g_slots[slot].used.store(false, std::memory_order_release);
    return std::unexpected(err);
  }
  std::shared_ptr<MappedFile> made(new MappedFile());
  made->fd_ = own;
  made->data_ = static_cast<const std::uint8_t*>(data);
  made->size_ = static_cast<std::size_t>(size);
  made->slot_ = slot;
  made->mtime_sec_ = st.st_mtim.tv_sec;
  made->mtime_nsec_ = st.st_mtim.tv_nsec;
  Slot& s = g_slots[slot];
  s.cut.store(false, std::memory_order_relaxed);
  s.end.store(reinterpret_cast<std::uintptr_t>(data) + made->size_, std::memory_order_release);
  s.begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
  return made;
}

MappedFile::~MappedFile() {
  Slot& s = g_slots[slot_];
  s.begin.store(0, std::memory_order_release);
  s.end.store(0, std::memory_order_release);
  ::munmap(const_cast<std::uint8_t*>(data_), size_);
  ::close(fd_);
  s.used.store(false, std::memory_order_release);
}

void MappedFile::let_go() const { ::madvise(const_cast<std::uint8_t*>(data_), size_, MADV_DONTNEED); }

bool MappedFile::read_at(std::uint64_t at, std::span<std::uint8_t> into) const {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t got = ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool MappedFile::changed() const {
  if (g_slots[slot_].cut.load(std::memory_order_acquire)) return true;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return true;
  return static_cast<std::uint64_t>(st.st_size) != size_ || st.st_mtim.tv_sec != mtime_sec_ ||
         st.st_mtim.tv_nsec != mtime_nsec_;
}

}  // namespace quarn_platform::files
