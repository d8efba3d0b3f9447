#include "screens/upward/shared_piece.h"
