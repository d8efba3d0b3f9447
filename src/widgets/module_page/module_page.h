#pragma once

#include <QWidget>
#include <optional>

#include "models/account_records.h"

// One page of the workspace's module tabs (fiscal documents, fiscal report, tax review, the
// legacy module). The workspace makes each page once through its factory (see
// workspace_modules.h), keeps it while a company is selected, and talks to it only through
// this interface. UI thread only.
class ModulePage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The company the page works for; none only for the legacy page of a user without companies.
    virtual const std::optional<PradelsoCompany>& company() const = 0;
    // The workspace's selection, also when only the record changed (same id): a page keeps its
    // work for the same id and goes back to its resting look for another one.
    virtual void setCompany(std::optional<PradelsoCompany> company) = 0;
    // Whether the page's tab is the one shown; a page may start or pause work on it.
    virtual bool isActive() const = 0;
    virtual void setActive(bool active) = 0;
};
