// The reader's screen drawn from its state, which drawing never changes.
#pragma once

#include "view_state.h"

namespace dbk::viewer {

// The screen at the state's size: the menu bar, the lines, the see-also
// bar, an open pull-down and the status line.
ViewGrid render(const ViewState& state);

}  // namespace dbk::viewer
