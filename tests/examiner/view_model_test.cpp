// The reader's model in memory.
#include <gtest/gtest.h>

#include "view_model.h"

namespace dbk::testing {
namespace {}  // namespace
}  // namespace dbk::testing
