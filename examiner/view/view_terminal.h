// The terminal under dbkd view: ncurses draws the model's cells and hands
// its keys over.
#pragma once

#include "view_model.h"

namespace dbk {

// Runs the reader on the terminal until the user quits; false when the
// terminal could not be set up (the reason in `reason`).
bool run_view_terminal(ViewModel& model, std::string& reason);

}  // namespace dbk
