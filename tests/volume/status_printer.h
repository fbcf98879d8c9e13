#pragma once

// The printers live with the other test support now, for every test.
#include "tests/support/outcome_printer.h"
