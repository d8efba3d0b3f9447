// Links in remote messages are opened in the user's browser: whatever the text, what comes
// out is empty or an http(s) address with a host.
#include <QUrl>

#include "fuzz_support.h"
#include "monitor/pradelso_monitor_service/remote_commands.h"

namespace {

bool isWebAddress(const QString& link) {
    if (link.isEmpty())
        return true;
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);
    FUZZ_CHECK(isWebAddress(normalizeRemoteMessageLink(text)));
    FUZZ_CHECK(isWebAddress(firstRemoteMessageLink(text)));
    return 0;
}
