#pragma once
// The script-facing side of an XFA JavaScript run: the cell that holds the
// run's XFA script host as the context's host data, and the object model's
// globals.

#include <cstddef>
#include <string_view>
#include <utility>

#include "quarn_js/host.hpp"
#include "quarn_js/xfa/host.hpp"
#include "quarn_js/xfa/model.hpp"

struct JSContext;
namespace JS {
class CallArgs;
}

namespace quarn_js::xfa::host {

// Grants one holder at a time, checked when access is taken. A second
// holder is a programming fault: it throws, and the native-call guard ends
// the run with an internal error.
class XHostCell {
 public:
  explicit XHostCell(XHost host) : host_(std::move(host)) {}
  XHostCell(const XHostCell&) = delete;
  XHostCell& operator=(const XHostCell&) = delete;

  class Access {
   public:
    explicit Access(XHostCell& cell);
    Access(Access&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    Access& operator=(Access&&) = delete;
    ~Access();
    XHost& operator*() const { return cell_->host_; }
    XHost* operator->() const { return &cell_->host_; }

   private:
    XHostCell* cell_;
  };

  Access access() { return Access(*this); }
  // The host itself, for the session once no script can run any more.
  XHost take() { return std::move(host_); }

 private:
  XHost host_;
  bool held_ = false;
};

// The run's XFA host, held exclusively for one operation; the script error
// "the XFA script host is not set up" when the context has none.
quarn_js::host::Js<XHostCell::Access> host(JSContext* cx);

}  // namespace quarn_js::xfa::host

namespace quarn_js::xfa::globals {

// Defines the XFA object model's globals on the context's global object:
// `xfa`, `event`, `__xfa_this` (the object of the current node), `app`,
// `console`, `util`, then the form objects around node `current` by name
// (with "_name" instance managers for repeated ones). False with the
// engine's error pending when a definition failed; what was defined stays.
bool install(JSContext* cx, const model::XfaEvent& event, const model::HostInfo& info, std::size_t current);

// A name a form object may take as a global: ASCII letters, digits, "_"
// and "$", not starting with a digit, and not one of the keywords a form
// object's name could collide with.
bool is_identifier(std::string_view name);

// console.println: the argument as one clipped line, kept by the host's
// console printing rule.
bool console_println(JSContext* cx, const JS::CallArgs& args);

}  // namespace quarn_js::xfa::globals
