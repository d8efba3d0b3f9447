#pragma once

#include <QString>
#include <functional>
#include <optional>

// Opens an address in the user's default browser, detached, with the address as one
// argument of its own (never through a shell). Gives none when the launcher started,
// else the error text.
std::optional<QString> openLinkInBrowser(const QString& link);

using LinkOpener = std::function<std::optional<QString>(const QString& link)>;
