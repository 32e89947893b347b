// Every byte of an object file and of a database is stored scrambled.
#include "scramble.h"

namespace dbk {

void scramble(Bytes bytes) {
  for (Byte& byte : bytes) byte ^= scramble_key;
}

}  // namespace dbk
