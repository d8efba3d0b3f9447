#pragma once

class QCoreApplication;

// Puts Qt's own Brazilian Portuguese texts (file dialogs, context menus, the standard
// buttons) in place of its English ones for the whole process. Looks beside the program
// first (a Windows installation ships them in "translations"), then in Qt's own folder
// (Debian's qt6-translations-l10n). Idempotent; false when none could be loaded.
bool installQtTranslations(QCoreApplication& application);
