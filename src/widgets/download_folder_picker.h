#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// The native folder picker of the download options, confirmed with "Selecionar pasta" and
// starting in `initialFolder` (where the system chooses when that is blank). None when
// cancelled or when no file dialog plugin is registered.
QCoro::Task<std::optional<QString>> pickDownloadFolder(QWidget* parent, QString initialFolder);
