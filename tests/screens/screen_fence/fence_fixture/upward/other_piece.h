#pragma once
// A second shared piece, which may include the first.
#include "screens/upward/shared_piece.h"
