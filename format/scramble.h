// Every byte of an object file and of a database is stored XORed with
// one key; scrambling twice gives the bytes back.
#pragma once

#include "bytes.h"

namespace dbk {

constexpr Byte scramble_key = 0x1A;

void scramble(Bytes bytes);

}  // namespace dbk
