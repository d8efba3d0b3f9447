#pragma once
// A shared piece that reaches back up into its page.
#include "screens/upward/page_state.h"
