// Where dbkd view saves an entry's text: through dbkd's own way of writing
// an output file, complete under a staging name and then renamed.
#pragma once

#include "view_model.h"

namespace dbk {

// The file at `path` (relative to the working folder, or absolute); what
// stands there is left alone and `exists` given unless `replace`.
SaveOutcome save_view_text(const std::string& path, std::string_view text, bool replace, std::string& reason);

}  // namespace dbk
