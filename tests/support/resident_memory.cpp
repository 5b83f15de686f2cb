/*
 * Forwards to the global function; without the leading :: the wrapper would call itself.
 */
#include "tests/support/resident_memory.h"

#include "shell/memory.h"

namespace testing_support {

bool startWithResidentMemory() { return ::startWithResidentMemory(); }

}  // namespace testing_support
