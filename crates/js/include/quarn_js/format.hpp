#pragma once
// The month and day names the script host's date functions (util.printd,
// util.scand) write and read.
//
// One process-wide table holds the names of the form date language: the
// engine rewrites it when that language changes, script threads copy it.
// A per-thread flag forces the built-in English names for util.printd while
// one run is under way (the rerun of scripts with English dates); the run
// frame carries the flag of the thread that starts a run into the worker
// that executes it.

#include <array>
#include <cstddef>
#include <shared_mutex>
#include <string>
#include <utility>

namespace quarn_js::format {

// The names of one language.
struct DateNames {
  std::array<std::string, 12> months;  // January first
  std::array<std::string, 12> short_months;
  std::array<std::string, 7> days;  // Sunday first
  std::array<std::string, 7> short_days;

  static constexpr std::size_t kCount = 38;

  // The names as one list: months, short months, days, short days, which
  // is also the order of the form library's name list.
  std::string& operator[](std::size_t i);
  const std::string& operator[](std::size_t i) const;

  bool operator==(const DateNames&) const = default;
};

// The built-in English names.
const DateNames& english_date_names();

// The process-wide names behind their lock; English at start-up. Read and
// write them through printd_names / set_date_names.
struct SharedDateNames {
  std::shared_mutex lock;
  DateNames names;
};
extern SharedDateNames NAMES;

// The English flag of the calling thread; false on every new thread.
extern thread_local bool PRINTD_ENGLISH;

// Replaces all four lists of the process-wide names at once.
void set_date_names(std::array<std::string, 12> months, std::array<std::string, 12> short_months,
                    std::array<std::string, 7> days, std::array<std::string, 7> short_days);

// A copy of the process-wide names, whatever the English flag says
// (util.scand reads these).
DateNames date_names();

// The names util.printd writes on the calling thread: the English names
// while the thread's English flag is set, otherwise a copy of the
// process-wide names.
DateNames printd_names();

// Sets the calling thread's English flag to `english` and writes the
// previous value back when it goes out of scope, on every exit path. The
// run frame's worker holds one for the duration of a run, set to the flag
// of the thread that started it.
class Restore {
 public:
  explicit Restore(bool english) : previous_(PRINTD_ENGLISH) { PRINTD_ENGLISH = english; }
  ~Restore() { PRINTD_ENGLISH = previous_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  bool previous_;
};

// Runs `work` with the calling thread's English flag raised.
template <typename Work>
decltype(auto) with_english_printd(Work&& work) {
  Restore restore(true);
  return std::forward<Work>(work)();
}

}  // namespace quarn_js::format
