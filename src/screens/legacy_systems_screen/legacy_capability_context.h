#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include <QCoroTask>

#include "local_database/legacy_account_store.h"
#include "models/account_records.h"
#include "models/filter_period.h"
#include "models/legacy_source.h"
#include "platform/app_error.h"
#include "platform/link_launcher.h"
#include "screens/async_scope.h"
#include "screens/busy_scope.h"
#include "screens/legacy_systems_screen/legacy_documents.h"

// What the legacy page hands the flows of its capability folders (report, sped, xml): the
// companies, the login, the filter and the page's services as they stood when a flow started,
// the few things a flow asks of the page, and the messages and progress every flow shows.
// A capability includes this header, never the page state's.

class JsonValue;
class LocalDatabase;
class PradelsoApiClient;

// One company of the legacy module reachable with the selected login.
struct LegacyCompany {
    QString id;        // `legacy_id`, `id`, else the document; the key sent to the server
    QString document;  // upper-cased
    QString name;
    QString city;
    QString state;

    // "name | document | city/state", leaving out empty parts (the document stands in for
    // a missing name).
    QString label() const;

    static LegacyCompany fromJson(const JsonValue& value);
};

// The companies the page lists and the id of the one selected.
struct LegacyCompanyChoice {
    QList<LegacyCompany> companies;
    std::optional<QString> selectedId;

    // The listed company whose id is the selected one, ids compared without regard to case.
    std::optional<LegacyCompany> selected() const;
};

enum class LegacyMessageKind { Warning, Success, Information };

// What the legacy progress dialog shows.
struct LegacyTransferProgress {
    QString message;
    qint64 current = 0;
    std::optional<qint64> total;
    std::optional<QString> unit;

    // "3 de 10 arquivos", "3 arquivos", "1.5 KB de 3.0 MB", "1.5 KB".
    QString label() const;
    // current / total within 0..1; none without a positive total (the bar moves on its own).
    std::optional<double> fraction() const;
};

using LegacyProgressReport = std::function<void(const LegacyTransferProgress&)>;

// The page as a flow found it when it started. Values only, but for the client and the
// database, which outlive the page.
struct LegacyCapabilityContext {
    PradelsoApiClient* client = nullptr;
    LocalDatabase* database = nullptr;
    // Holds while the page is open: a flow tests it after each wait.
    AsyncScope scope{static_cast<const QObject*>(nullptr)};
    std::optional<PradelsoCompany> company;  // the workspace's
    // The company id the server calls are scoped to: none without a company or below 1.
    std::optional<qint64> workspaceCompanyId;
    std::optional<LegacyAccount> account;
    LegacyCompanyChoice companies;
    LegacySource source = LegacySource::Nfe;
    FilterPeriod period;
    QDate today;
    // Some server call of the page is running.
    bool busy = false;
    // Where the automatic downloads, the exports and the report go.
    QString downloadFolder;
    FolderOpener openFolder;  // the system's file manager unless the services gave one
    LinkOpener openLink;      // the browser launcher unless the services gave one
    // The postal-code service's address for the SPED dialog; empty: the installation setting.
    QString cepServiceUrl;
    // The row the grid's cursor stands on.
    std::optional<LegacyNoteRow> positioned;
};

// The rows a download takes when it is given none.
struct LegacyDownloadSelection {
    bool marked = false;        // some row is marked: `rows` are the marked ones
    QList<LegacyNoteRow> rows;  // else every row of the filter that has an XML, as shown
};

// What a capability's flow asks of the page. The page implements it; it lives as long as the
// capability.
class LegacyCapabilityHost {
public:
    virtual LegacyCapabilityContext capabilityContext() const = 0;
    virtual LegacyDownloadSelection downloadSelection() const = 0;
    // "Usuarios do modulo antigo", until it closes.
    virtual QCoro::Task<void> openLegacyUsersDialog() = 0;
    // The selected login's companies asked of the server (failures shown), as the page then
    // lists them; none listed when the page went meanwhile.
    virtual QCoro::Task<LegacyCompanyChoice> loadCompanies() = 0;
    // The page shows itself busy while the returned scope runs.
    virtual BusyScope busyScope() = 0;

protected:
    ~LegacyCapabilityHost() = default;
};

// The messages and the modal progress that every capability's flows show. Each call returns
// when its dialog has closed.
class LegacyFlowUi {
public:
    virtual ~LegacyFlowUi() = default;
    virtual QCoro::Task<void> showMessage(LegacyMessageKind kind, QString message, QString title) = 0;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    // The modal progress dialog without buttons: shown, updated, then closed and gone.
    virtual void showProgress(QString title, LegacyTransferProgress progress) = 0;
    virtual void updateProgress(LegacyTransferProgress progress) = 0;
    virtual QCoro::Task<void> closeProgress() = 0;
};

// Runs the task under the modal progress dialog titled `title`; the dialog is gone before the
// task's result is returned. `alive` holds while the flow's owner exists: the progress is
// closed even after the page closed, while the owner is there.
template <class T>
QCoro::Task<T> runLegacyProgressDialog(AsyncScope alive, LegacyFlowUi* ui, QString title,
                                       std::function<QCoro::Task<T>(LegacyProgressReport)> task) {
    ui->showProgress(
        title, LegacyTransferProgress{QStringLiteral("Preparando download"), 0, std::nullopt, std::nullopt});
    LegacyProgressReport report = [alive, ui](const LegacyTransferProgress& progress) {
        if (alive)
            ui->updateProgress(progress);
    };
    T result = co_await task(report);
    if (alive)
        co_await ui->closeProgress();
    co_return result;
}
