// A suggestion's description comes from other users through the server: any text reads into
// lines and runs, and the editor's edits keep the caret inside the text. The first four bytes
// give the selection.
#include <cstring>

#include "fuzz_support.h"
#include "screens/suggestions_screen/suggestion_markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const int first = static_cast<int8_t>(data[0]) * 3 + data[1];
    const int second = static_cast<int8_t>(data[2]) * 3 + data[3];
    const QString text = fuzzText(data + 4, size - 4);

    for (const MarkupLine& line : parseSuggestionMarkup(text)) {
        for (const MarkupRun& run : line.runs)
            FUZZ_CHECK(!run.text.contains(QLatin1Char('\n')));
    }

    const MarkupSelection selection = std::make_pair(first, second);
    const MarkupEdit wrapped =
        wrapSelection(text, selection, QStringLiteral("**"), QStringLiteral("**"), QStringLiteral("texto"));
    FUZZ_CHECK(wrapped.caret >= 0 && wrapped.caret <= wrapped.text.size());
    const MarkupEdit inserted = insertEditorText(text, selection, QStringLiteral("- "));
    FUZZ_CHECK(inserted.caret >= 0 && inserted.caret <= inserted.text.size());
    const MarkupEdit atEnd = insertEditorText(text, std::nullopt, imageMarkerLine(text.left(40)));
    FUZZ_CHECK(atEnd.caret == atEnd.text.size());
    return 0;
}
