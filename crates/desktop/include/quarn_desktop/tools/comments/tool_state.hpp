#pragma once
// The comment tools work on the state the document view holds for them
// (tool_states/comments: the gesture and composer, the comment selection)
// and on the tool list a quick tool names (state/comment_tool). Their names
// are the tools' own.

#include "quarn_desktop/state/comment_tool.hpp"
#include "quarn_desktop/tool_states/comments/comment_view.hpp"
#include "quarn_desktop/tool_states/comments/gesture.hpp"

namespace quarn_desktop::tools::comments {
using namespace quarn_desktop::state::comments;
using namespace tool_states::comments;
}

namespace quarn_desktop::tools::comments::state {
using namespace tool_states::comments::state;
}
