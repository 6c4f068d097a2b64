#pragma once
// Kept only for tests that still include it by this name: the tests' hex and frame helpers live
// in tests/support/Hex.h.
#include "tests/support/Hex.h"
