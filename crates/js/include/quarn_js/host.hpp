#pragma once
// The per-run host state that the native functions of the form-script object
// model share, and the conversions of script values they all use.
//
// This header names engine types only by forward declaration, so it can be
// included anywhere; the definitions live in the engine adapter's units.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_js/model.hpp"

struct JSContext;
namespace JS {
class Value;
template <typename T>
class Handle;
template <typename T>
class MutableHandle;
}  // namespace JS

namespace quarn_js::host {

inline constexpr std::size_t kMaxMessages = 100;
inline constexpr std::size_t kMaxConsoleLines = 1000;
inline constexpr std::size_t kMaxRequests = 10'000;
inline constexpr std::uint64_t kMaxTextBytes = 33'554'432;  // 32 MiB shared by all three
inline constexpr std::uint64_t kMaxArrayLength = 1'048'576;

// Everything one run's script sees of the form and asks of the application.
// Whatever a script hands over is bounded: past a cap the item is dropped
// and counted, never refused with an error.
struct Host {
  std::vector<model::Message> messages;
  std::vector<std::string> console;
  std::vector<model::Request> requests;
  model::DocInfo doc;
  model::SharedFields fields;  // the caller's list until the first change
  std::set<std::size_t> changed;
  std::uint64_t text_bytes = 0;
  std::uint64_t dropped = 0;

  Host(model::SharedFields shared, model::DocInfo info);

  // Queues a request after clipping its texts; over a cap it only counts.
  void request(model::Request request);
  // Admits an alert (texts already clipped by the caller's conversion).
  void message(model::Message message);
  // Admits a console line (already clipped).
  void console_line(std::string line);

  // The field at `index` made writable: the first change of a run copies the
  // shared list so that the caller's list is never written. Marks the field
  // as changed. Fails with "the field is no longer available".
  std::expected<model::FieldState*, std::string> change(std::size_t index);

  // Copies of the changed fields' current states, in ascending index order.
  std::vector<model::FieldState> changed_states() const;

 private:
  bool admit_bytes(std::uint64_t bytes);
  void drop();
  std::shared_ptr<model::Fields> own_;  // the run's copy once it changed something
};

// Marks a script exception as pending on the context: the native that got it
// returns false and the engine carries the exception on. Never carries text.
struct Thrown {};

template <typename T>
using Js = std::expected<T, Thrown>;

// Grants one writer or several readers at a time, checked when access is
// taken. A conflict is a programming fault: it throws, and the native-call
// guard ends the run with an internal error.
class HostCell {
 public:
  explicit HostCell(Host host) : host_(std::move(host)) {}

  class Read {
   public:
    explicit Read(HostCell& cell);
    ~Read();
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    const Host& operator*() const { return cell_.host_; }
    const Host* operator->() const { return &cell_.host_; }

   private:
    HostCell& cell_;
  };
  class Write {
   public:
    explicit Write(HostCell& cell);
    ~Write();
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;
    Host& operator*() const { return cell_.host_; }
    Host* operator->() const { return &cell_.host_; }

   private:
    HostCell& cell_;
  };

  Read read() { return Read(*this); }
  Write write() { return Write(*this); }
  // The state itself, for the run frame once no native can run any more.
  Host take() { return std::move(host_); }

 private:
  Host host_;
  int readers_ = 0;
  bool writer_ = false;
};

// The host state attached to the context; the script error "the script host
// is not set up" when there is none.
Js<HostCell*> host(JSContext* cx);

// Raises a script TypeError with `message`; always returns Thrown.
Thrown error(JSContext* cx, std::string_view message);

// Index of the first field whose full name equals the value's text;
// TypeError "no field named {name}" otherwise.
Js<std::size_t> field_index(JSContext* cx, JS::Handle<JS::Value> name);
// A copy of that field's current state.
Js<model::FieldState> read(JSContext* cx, JS::Handle<JS::Value> name);

// The value as UTF-8 text: null and undefined give the empty text, anything
// else goes through ToString (its errors pass on); an unpaired surrogate is
// written as \uXXXX.
Js<std::string> text(JS::Handle<JS::Value> value, JSContext* cx);
// As `text`, clipped to 4096 characters and "…"; converts only what the clip
// keeps of a long string.
Js<std::string> text_line(JS::Handle<JS::Value> value, JSContext* cx);
// An array's elements as texts (length above 1048576: TypeError "array
// length exceeds 1048576"), nothing for null and undefined, else one text.
Js<std::vector<std::string>> strings(JS::Handle<JS::Value> value, JSContext* cx);
// A stored colour as a script array: absent gives ["T"], else the space name
// then the components as numbers (0 for a text that is no number).
Js<void> colour(const std::optional<std::vector<std::string>>& stored, JSContext* cx,
                JS::MutableHandle<JS::Value> out);

}  // namespace quarn_js::host
