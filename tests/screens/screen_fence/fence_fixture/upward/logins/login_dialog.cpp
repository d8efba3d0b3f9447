// A capability's dialog that reaches back up into its page; its use of the shared piece is fine.
#include "screens/upward/page_state.h"
#include "screens/upward/shared_piece.h"
