// Compiled as the legacy module's sources are: including another screen's header must stop
// the compile with the fence's message.
#include "screens/fiscal_report_screen/fiscal_report_screen_state.h"
