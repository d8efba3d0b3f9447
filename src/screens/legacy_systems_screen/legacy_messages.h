#pragma once

#include <QString>

#include <QCoroTask>

#include "screens/legacy_systems_screen/legacy_capability_context.h"

class QWidget;

// The legacy page's messages and questions over a widget of the page. Each returns when its
// dialog has closed and touches nothing of `parent` after its wait.
QCoro::Task<void> showLegacyMessage(QWidget* parent, LegacyMessageKind kind, QString message, QString title);
// "Cancelar" (focused) and the confirming action; true only for the latter.
QCoro::Task<bool> confirmLegacy(QWidget* parent, QString message, QString title, QString confirmLabel);
