#include "screens/upward/shared_piece.h"

// A shared piece that runs a capability's flow itself, where the capability should take the
// piece's interface instead.
#include "screens/upward/logins/login_flow.h"
