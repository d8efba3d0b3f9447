// Compiled by the code table tests with one fault chosen by a macro, never built: a table that
// misses a value or lists one out of the enum's order must stop the compile.
#include "models/code_table.h"

enum class Shade { Light, Dark, Grey };
constexpr std::size_t kShadeCount = static_cast<std::size_t>(Shade::Grey) + 1;

#if defined(MISSING_ROW)
// Dark has no row.
const CodeTable<Shade> shades{CodeRows<Shade, kShadeCount>({
    {Shade::Light, "light", "Claro"},
    {Shade::Grey, "grey", "Cinza"},
})};
#elif defined(ROWS_OUT_OF_ORDER)
const CodeTable<Shade> shades{CodeRows<Shade, kShadeCount>({
    {Shade::Light, "light", "Claro"},
    {Shade::Grey, "grey", "Cinza"},
    {Shade::Dark, "dark", "Escuro"},
})};
#endif
