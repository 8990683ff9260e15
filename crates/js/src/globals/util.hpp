#pragma once
// The script bindings of util.printd, util.printf, util.printx and
// util.scand over the formatting cores; the XFA script objects install the
// same four on their own util object. None of them needs the host state.

#include "engine/engine.hpp"
#include "quarn_js/format/printd.hpp"
#include "quarn_js/format/printf.hpp"
#include "quarn_js/format/printx.hpp"
#include "quarn_js/format/scand.hpp"

namespace quarn_js::format {

bool printd(JSContext* cx, const JS::CallArgs& args);
bool printf(JSContext* cx, const JS::CallArgs& args);
bool printx(JSContext* cx, const JS::CallArgs& args);
bool scand(JSContext* cx, const JS::CallArgs& args);

}  // namespace quarn_js::format
