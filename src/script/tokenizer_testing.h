// Test seam of the tokenizer, for tests only (no program code includes this
// header).
#pragma once

#include <cstdint>

// How many operator texts the tokenizer has compared with script texts since
// the program started (it compares only the operators that begin with the
// byte at hand).
uint64_t Tokenizer_OperatorCompares();
