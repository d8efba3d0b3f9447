// The screen gallery: every screen and dialog of the application, in the light and gray
// looks, at 1366 x 768 and 1920 x 1080 (the pages with rows that scroll sideways also in the
// smallest window the program allows, 1024 x 680), from the stand-in server's sample data, on
// the offscreen platform.
//   screen_gallery [--out FOLDER] [--only NAME]
// With --out it writes FOLDER/<name>-<look>-<width>x<height>.png; without, it renders them
// all as a check. Every picture must hold what a user needs to read it (PictureChecks): each
// visible text with a contrast of at least 4.5:1 against the pixels around it, and each dialog
// inside the screen, each window with the program's icon, and no row that scrolls sideways
// with its controls cut under its bar; a picture that fails names the widget and its text, and
// fails the run.
// The workspace and the module pages are also taken after a switch from the light look to the gray one, so
// that a surface built before the change shows whether it follows it. A shot is taken once it
// is ready (its data in, its dialog open); one that never gets there fails the run.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>

#include "app/startup_window.h"
#include "app/workspace_modules.h"
#include "local_database/local_database.h"
#include "monitor/accounting_identity/accounting_identity.h"
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"
#include "picture_checks.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/screen_info.h"
#include "platform/secret_protection.h"
#include "plugins/qt_pdf_view.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "sample_routes.h"
#include "screens/client_workspace_screen/accounting_identity_dialog.h"
#include "screens/client_workspace_screen/client_selector.h"
#include "screens/client_workspace_screen/client_workspace_screen.h"
#include "screens/client_workspace_screen/company_dialogs/access_request_dialog.h"
#include "screens/client_workspace_screen/company_dialogs/certificate_update_dialog.h"
#include "screens/client_workspace_screen/company_dialogs/company_registration_dialog.h"
#include "screens/client_workspace_screen/workspace_top_bar.h"
#include "screens/fiscal_report_screen/fiscal_report_screen.h"
#include "screens/fiscal_report_screen/report_history_dialog.h"
#include "screens/legacy_systems_screen/legacy_filter_panel.h"
#include "screens/legacy_systems_screen/legacy_notes_grid.h"
#include "screens/legacy_systems_screen/legacy_systems_screen.h"
#include "screens/legacy_systems_screen/report/legacy_report_preview.h"
#include "screens/legacy_systems_screen/sped/legacy_sped_dialog.h"
#include "screens/legacy_systems_screen/xml/legacy_download_dialogs.h"
#include "screens/legacy_systems_screen/xml/legacy_xml_dialog.h"
#include "screens/legacy_systems_screen/xml/legacy_xml_view.h"
#include "screens/login_screen/login_screen.h"
#include "screens/login_screen/login_screen_controller.h"
#include "screens/login_screen/register_dialog.h"
#include "screens/notes_screen/batch_fiscal_progress_dialog.h"
#include "screens/notes_screen/batch_operations/batch_fiscal_run.h"
#include "screens/notes_screen/batch_operations/batch_operation_dialogs.h"
#include "screens/notes_screen/bulk_save/xml_batch_save_dialog.h"
#include "screens/notes_screen/bulk_save/xml_batch_save_run.h"
#include "screens/notes_screen/diagnostics/diagnosis_busy_dialog.h"
#include "screens/notes_screen/diagnostics/error_details_dialog.h"
#include "screens/notes_screen/document_operation_dialogs.h"
#include "screens/notes_screen/document_operations/events_dialog.h"
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_dialog.h"
#include "screens/notes_screen/elided_text_label.h"
#include "screens/notes_screen/exports/sped_export_dialog.h"
#include "screens/notes_screen/filter_panel.h"
#include "screens/notes_screen/grid/document_grid.h"
#include "screens/notes_screen/notes_screen.h"
#include "screens/notes_screen/numbering/invalidate_range_dialog.h"
#include "screens/notes_screen/numbering/numbering_breaks_dialog.h"
#include "screens/notes_screen/numbering/pdv_configurations_dialog.h"
#include "screens/suggestions_screen/suggestion_editor_dialog.h"
#include "screens/suggestions_screen/suggestions_board_dialog.h"
#include "screens/tax_review_screen/bulk_change/bulk_tax_dialog.h"
#include "screens/tax_review_screen/report/tax_audit_dialog.h"
#include "screens/tax_review_screen/report/tax_review_report_dialog.h"
#include "screens/tax_review_screen/rules/tax_rule_dialog.h"
#include "screens/tax_review_screen/rules/tax_rules_manager_dialog.h"
#include "screens/tax_review_screen/tax_review_panels.h"
#include "screens/tax_review_screen/tax_review_screen.h"
#include "session_store/session_store.h"
#include "stand_in_server.h"
#include "theme/ovrin_pradelso_theme.h"
#include "theme/theme_style.h"
#include "update/pradelso_update_service/update_dialogs.h"
#include "via_cep_service/via_cep_service.h"
#include "widgets/app_message_dialog/app_message_dialog.h"
#include "widgets/dialog_fit/dialog_fit.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"
#include "widgets/period_selection/period_dialogs.h"
#include "widgets/remote_message/remote_message_dialog.h"
#include "widgets/remote_message/remote_message_prompt.h"
#include "xml_analysis_issues/xml_analysis_issues_dialog.h"

using namespace std::chrono_literals;

namespace {

// What every picture is made from: the stand-in with its sample data and a signed-in user.
struct Gallery {
    // The fixture server the client signs in to and queries; start() loads its canned replies and
    // routes, and some shots add or remove replies of their own.
    StandInServer server;
    // Temporary folder for the local database, the key file, downloads and DANFE files; it is
    // removed with its contents when the Gallery is destroyed.
    QTemporaryDir folder;
    std::unique_ptr<LocalDatabase> database;
    std::unique_ptr<SecretProtector> protector;
    // Made in start() after the database and protector it is given. Members are destroyed in
    // reverse order, so the store goes before the two objects it was built on.
    std::unique_ptr<SessionStore> sessions;
    PradelsoApiClient client{QStringLiteral("https://default.invalid")};
    // Filled by start(); shots read its user and companies, most often companies.value(0), which
    // gives a default company if the list is empty.
    LoginResult login;
    // The window of the shot being taken; main sets it before each build and clears it after. The
    // monitor's message prompt reads it through a lambda, so it always sees the current window.
    QWidget* window = nullptr;
    // Made on the first call to monitorService and kept for every later shot.
    std::unique_ptr<PradelsoMonitorService> monitor;

    // Prepares the server and local state, then signs in; it prints the error and returns false
    // when the login fails, and otherwise returns whether saving the accounting identity
    // succeeded.
    bool start() {
        server.serveFixtures(OVRIN_TEST_FIXTURES);
        addSampleRoutes(server, OVRIN_TEST_FIXTURES);
        // A search for "mercado" is answered late: its shots show a screen while it waits.
        server.delayWhen(
            [](const RecordedRequest& request) {
                // Matched as a substring of the raw query, so any request whose query holds
                // q=mercado is held back.
                return request.query.find("q=mercado") != std::string::npos;
            },
            4s);
        database = std::make_unique<LocalDatabase>(folder.path());
        protector = std::make_unique<SecretProtector>(folder.filePath(QStringLiteral("key")));
        // The store is given the database and protector made just above, so they have to exist
        // first.
        sessions = std::make_unique<SessionStore>(*database, *protector);
        // Waits for the login coroutine's Result against the server's own address with the sample
        // credentials.
        auto loggedIn = runTask(client.login(server.baseUrl(), kSampleIdentifier, kSamplePassword));
        if (!loggedIn) {
            std::fprintf(stderr, "screen_gallery: %s\n", qPrintable(loggedIn.error().message));
            return false;
        }
        login = *loggedIn;
        // The identity is known, so the workspace opens without asking for it.
        return bool(runTask(AccountingIdentityStore(*database).save(
            {QStringLiteral("11222333000181"), QStringLiteral("Contabilidade Boa Vista Ltda")})));
    }

    PradelsoMonitorService& monitorService() {
        if (!monitor) {
            // The prompt's window getter reads `window` when a message shows, and its link
            // callback returns no error; the timings are passed through unchanged.
            monitor = std::make_unique<PradelsoMonitorService>(
                client,
                std::make_shared<RemoteMessagePrompt>(
                    [this] { return window; },
                    [](const QString&) -> std::optional<QString> { return std::nullopt; }),
                *database, PradelsoMonitorService::Timing{60s, 5s});
        }
        return *monitor;
    }

    // A light-variant workspace whose theme and other callbacks do nothing. The automatic update
    // check and each listed feature's handler are replaced by no-ops, so pressing a button in a
    // shot starts no work of its own. The caller owns the result; shots pass nullptr and hand it
    // to fill.
    ClientWorkspaceScreen* workspace(QWidget* parent) {
        auto* screen = new ClientWorkspaceScreen(
            client, login.user, login.companies, monitorService(), PradelsoThemeVariant::Claro,
            [](PradelsoThemeVariant) {}, [] {}, *database, defaultWorkspaceModules(), parent);
        screen->state().setAutomaticUpdateCheck([] {});
        // Every button as the application connects it (they act on nothing here).
        for (const WorkspaceFeature feature :
             {WorkspaceFeature::CompanyRegistration, WorkspaceFeature::AccessRequest,
              WorkspaceFeature::Certificate, WorkspaceFeature::Update, WorkspaceFeature::SupportChat,
              WorkspaceFeature::Suggestions}) {
            screen->state().setFeatureHandler(feature, [] {});
        }
        return screen;
    }
};

// The fiscal documents screen as it stands after a query; the out-of-period question is
// answered at once so that its banner shows.
class GalleryNotesScreen : public NotesScreen {
public:
    using NotesScreen::NotesScreen;
    // co_return false answers the out-of-period question without a modal, so a load that finds
    // such notes can finish while the shot polls.
    QCoro::Task<bool> askShowWholePeriod(QString, QString) override { co_return false; }
};

// The display as large as the picture, so that dialogs sized from the display take the room
// they would have on it.
class PictureDisplay : public ScreenInfo {
public:
    // Set by main to the picture size before each size's shots are built.
    QSizeF size;
    // Set by main to the window's client corner once the window is shown.
    QPointF origin;
    DisplayInfo primaryDisplay() override { return {size, origin, size}; }
    QList<DisplayInfo> displays() override { return {primaryDisplay()}; }
    // The cursor is always reported at (0,0).
    QPointF cursorPosition() override { return {}; }
};

// How long a shot may take to get ready (its page's data in, its dialog or viewer open), and
// a page its companies: minutes, for a loaded machine under the sanitizers. A shot not ready
// by then is a failure, not a picture of a screen half made.
constexpr std::chrono::minutes kReadyLimit{2};

// One named picture: build lays out the page in the window, ready is polled until it holds or
// kReadyLimit runs out, and the two flags add the gray-switched look and the smallest window. Many
// ready lambdas capture shared pointers that build fills, since build and ready are separate
// objects.
struct Shot {
    const char* name;
    // Builds the screen into the window and opens its dialogs; the picture is taken once
    // `ready` holds.
    std::function<void(Gallery&, QWidget* window)> build;
    // Ready at once, for shots whose build leaves the picture complete.
    std::function<bool()> ready = [] { return true; };
    // A page the workspace keeps through a change of theme: taken after the switch too.
    bool switchable = false;
    // Also taken in the smallest window the program allows (its rows that scroll sideways).
    bool smallestWindow = false;
};

// open() shows the dialog window-modal and returns at once, so build returns and ready can be
// polled; WA_DeleteOnClose lets the close in closeEverything free it.
template <typename Dialog>
Dialog* openOver(Dialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// Makes content a child covering the window's client rect and shows it; main repeats the resize
// for every direct child after build.
QWidget* fill(QWidget* window, QWidget* content) {
    content->setParent(window);
    content->setGeometry(window->rect());
    content->show();
    return content;
}

AppMessageDialog* message(QWidget* window, AppMessageKind kind, const QString& title, const QString& text,
                          QList<AppMessageButton> buttons) {
    // Each button in the list is brace-built from a text and flags by the callers.
    return openOver(new AppMessageDialog(kind, title, text, std::move(buttons), window));
}

// The issued documents fixture: its rows, terminals and numbering groups.
FiscalDocumentResult sampleIssuedDocuments() {
    // Read from the fixture tree the server serves. A missing or unparsable file gives an empty
    // result, so callers' items.value(n) then yields default rows rather than failing.
    QFile file(QStringLiteral(OVRIN_TEST_FIXTURES "/GET/companies/_/nfe/documents.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<JsonValue> payload = JsonValue::parse(file.readAll());
    return payload ? issuedDocumentsFromPayload(*payload) : FiscalDocumentResult{};
}

// A real NF-e with its items and totals, from the real samples.
QString sampleNfeXml() {
    // An unreadable file gives an empty string, not an error.
    QFile file(QStringLiteral(OVRIN_TEST_DATA_FOLDER "/nfe/bfr__nfe_with_production_environment.xml"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A page built into the window and, once `loaded` holds, the dialog `open` opens over it; the
// picture is taken once a dialog is on top.
template <typename Page>
Shot pageThen(const char* name, std::function<Page*(Gallery&, QWidget*)> build,
              std::function<bool(Page*)> loaded, std::function<void(Gallery&, Page*)> open) {
    // Shared so that build and ready, copied apart into the Shot, see one page; QPointer turns
    // null if the page is deleted, and ready then reports not ready.
    auto page = std::make_shared<QPointer<Page>>();
    // ready takes no Gallery, so build leaves it here for open to use.
    auto gallery = std::make_shared<Gallery*>(nullptr);
    Shot shot{name, [page, gallery, build](Gallery& g, QWidget* w) {
                  *gallery = &g;
                  *page = build(g, w);
              }};
    // Three stages: not ready while the page is missing or not loaded; on the first loaded poll,
    // open runs once and ready still says false; after that, ready holds once any modal widget is
    // active. opened keeps the once-only step between polls.
    shot.ready = [page, gallery, loaded, open, opened = false]() mutable {
        Page* shown = page->data();
        if (!shown || !loaded(shown))
            return false;
        if (!opened) {
            opened = true;
            open(**gallery, shown);
            return false;
        }
        // A dialog that never opens makes the shot time out instead of picturing the bare page.
        return QApplication::activeModalWidget() != nullptr;
    };
    return shot;
}

// A PDF viewer on top, done opening its file.
bool viewerShown() {
    // qobject_cast gives null when no modal is active or it is another kind of dialog, so this
    // holds only for a PDF viewer that has finished loading.
    auto* viewer = qobject_cast<PdfViewerDialog*>(QApplication::activeModalWidget());
    return viewer && !viewer->isLoading();
}

// The sample office's DANFE of NF-e 1/1207, written in the gallery's folder under `fileName`.
QString sampleDanfe(Gallery& g, const QString& fileName) {
    // Cached by file name: later sizes and looks reuse the file the first call wrote.
    const QString path = g.folder.filePath(fileName);
    if (QFile::exists(path))
        return path;
    const qint64 company = g.login.companies.value(0).id;
    // Up to 1000 rows in one request, so the wanted note is found without paging.
    auto list =
        runTask(g.client.fiscalDocuments(company, {{QStringLiteral("limit"), QStringLiteral("1000")}}));
    // A failed listing loops over nothing, and a listing without the wanted note writes nothing;
    // either way the path is returned and the viewer gets a path with no file.
    for (const FiscalDocumentRow& row : list ? list->items : QList<FiscalDocumentRow>()) {
        if (row.seriesNumber != QLatin1String("1/1207"))
            continue;
        auto pdf = runTask(g.client.fiscalDocumentDanfe(company, row.uid));
        QFile file(path);
        // Written only when both the download and the open succeed.
        if (pdf && file.open(QIODevice::WriteOnly))
            file.write(*pdf);
        break;
    }
    return path;
}

// The sample office's legacy login, saved as the login screen would keep it.
bool saveSampleLegacyLogin(Gallery& g) {
    auto handle = runTask(g.database->database());
    // False only when no database handle can be had; the insert's Result is not looked at, so true
    // means the handle was had.
    if (!handle)
        return false;
    // The password is bound in the form protect() gives, or as an empty string when protecting
    // gives nothing.
    SqlValues values{g.protector->protect(QStringLiteral("legado123")).value_or(QString())};
    // INSERT OR REPLACE: a row with the same key is replaced rather than rejected, so each shot
    // can call this again.
    runTask((*handle)->execute(
        QStringLiteral("INSERT OR REPLACE INTO legacy_tolvar_accounts (source_type, email, "
                       "password, legacy_user_id, updated_at) VALUES ('tolvar', "
                       "'contador@exemplo.com.br', ?, 88, '2024-12-01T10:00:00')"),
        values));
    return true;
}

// Saves the sample legacy login before the page exists, then builds it for the given company with
// downloads under the gallery's folder.
LegacySystemsScreen* legacyPageWithLogin(Gallery& g, QWidget* w, std::optional<PradelsoCompany> company) {
    saveSampleLegacyLogin(g);
    LegacySystemsServices services = LegacySystemsServices::withDatabase(*g.database, g.protector.get());
    services.downloadBasePath = g.folder.filePath(QStringLiteral("downloads"));
    auto* screen = new LegacySystemsScreen(g.client, std::move(company), true, services);
    fill(w, screen);
    return screen;
}

bool legacyReady(LegacySystemsScreen* screen) {
    // Loaded means the companies are listed and no operation is running.
    return !screen->state().companies().isEmpty() && !screen->state().busy();
}

tax_review::TaxReviewScreen* taxPage(Gallery& g, QWidget* w) {
    auto* screen = new tax_review::TaxReviewScreen(g.client, g.login.companies.value(0));
    fill(w, screen);
    return screen;
}

bool taxLoaded(tax_review::TaxReviewScreen* screen) {
    // Loaded means no operation is running and at least one product is listed.
    return !screen->state().busy() && !screen->state().products().isEmpty();
}

// The dialogs of the module screens, each over the page or the workspace it opens from.
void addModuleDialogs(std::vector<Shot>& all) {
    // Fiscal documents.
    all.push_back({"notes-xml-viewer", [](Gallery& g, QWidget* w) {
                       // Here the workspace is only background: these shots keep the default
                       // ready, so the picture is taken as soon as build returns with the dialog
                       // open.
                       fill(w, g.workspace(nullptr));
                       openOver(
                           new XmlViewerDialog(QStringLiteral("26250311222333000181550010000012071771204513"
                                                              "-procNFe.xml"),
                                               sampleNfeXml(), false, w));
                   }});
    all.push_back({"notes-events", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       // Two events from inline JSON: the second uses other keys and fewer fields
                       // than the first, so the dialog gets one full and one partial row.
                       const std::optional<JsonValue> events = JsonValue::parse(
                           R"([{"id":9001,"type_label":"Carta de correcao","sequence_number":1,)"
                           R"("protocol":"126250000991001","protocol_datetime":"2025-03-06T16:30:11-03:00",)"
                           R"("status_message":"Evento registrado e vinculado a NF-e","has_xml":true,)"
                           R"("has_pdf":true},{"id":9002,"event_type":"Cancelamento","sequence_number":1,)"
                           R"("protocol":"126250000991002","correction_text":"","has_xml":true}])");
                       QList<FiscalDocumentEvent> list;
                       // `events &&` covers a failed parse, which leaves the list empty.
                       for (int i = 0; events && i < events->size(); ++i)
                           list.append(FiscalDocumentEvent::fromJson(events->at(i)));
                       // The fixture's first issued document; an empty fixture gives a default
                       // row.
                       openOver(new EventsDialog(sampleIssuedDocuments().items.value(0), list, w));
                   }});
    all.push_back({"notes-danfe-viewer",
                   [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new PdfViewerDialog(QStringLiteral("DANFE 1/1207"),
                                                    sampleDanfe(g, QStringLiteral("DANFE-NFE-1-1207.pdf")),
                                                    w));
                   },
                   viewerShown});
    all.push_back({"notes-viewer-failed",
                   [](Gallery& g, QWidget* w) {
                       // The viewer is still awaited through viewerShown, so it must finish its
                       // attempt to load and stay up as the active modal.
                       fill(w, g.workspace(nullptr));
                       // A file that is not there: the viewer says where the PDF was saved.
                       openOver(new PdfViewerDialog(
                           QStringLiteral("DANFE NFC-e 1/4518"),
                           QStringLiteral("/home/contador/dados/visualizadores/DANFE.pdf"), w));
                   },
                   viewerShown});
    all.push_back({"notes-reason", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(
                           makeReasonDialog(QStringLiteral("Justificativa"),
                                            QStringLiteral("Inutilizar a numeracao 4520 a 4521 da serie 1?"),
                                            15, QStringLiteral("Inutilizar numeracao"), w));
                   }});
    all.push_back({"notes-confirm-invalidated", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(makeConfirmInvalidatedDialog(sampleIssuedDocuments().items.value(2), w));
                   }});
    all.push_back({"notes-recover-xml", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(makeAccessKeyDialog(sampleIssuedDocuments().items.value(2), w));
                   }});
    all.push_back({"notes-recover-xml-refused", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       // An issuer whose CNPJ holds letters, its key one character short.
                       FiscalDocumentRow row = sampleIssuedDocuments().items.value(2);
                       row.accessKey = QStringLiteral("26250612ABC34501DE35650010000008011000000057");
                       auto* dialog = openOver(makeAccessKeyDialog(row, w));
                       // The key typed is the row's key less its last character.
                       dialog->lineField(0)->setText(row.accessKey.chopped(1));
                       // OK is pressed 50 ms later, once the dialog is shown, so the refusal it
                       // produces is in the picture.
                       QTimer::singleShot(50, dialog, [dialog] { dialog->okButton()->click(); });
                   }});
    all.push_back({"notes-external-xml", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(makeExternalXmlDialog(sampleIssuedDocuments().items.value(2), w));
                   }});
    all.push_back({"notes-batch-reason", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(makeBatchReasonDialog(3, w));
                   }});
    all.push_back({"notes-new-key", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new NewKeyConfirmDialog(w));
                   }});
    all.push_back({"notes-diagnosis-busy", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new DiagnosisBusyDialog([] {}, w));
                   }});
    all.push_back(
        {"notes-outside-period", [](Gallery& g, QWidget* w) {
             fill(w, g.workspace(nullptr));
             // Each brace list is one button: its text and its flags.
             message(w, AppMessageKind::Warning, QStringLiteral("Notas fora do periodo"),
                     QStringLiteral("Existem 1 com erro, 2 abertas fora do periodo consultado no ambiente "
                                    "Producao. Essas notas podem precisar de acao fiscal mesmo fora do "
                                    "filtro atual."),
                     {{QStringLiteral("Ver tudo"), true, false}, {QStringLiteral("OK"), false, true, true}});
         }});
    all.push_back(
        {"month-picker", [](Gallery& g, QWidget* w) {
             fill(w, g.workspace(nullptr));
             openOver(new MonthPickerDialog({2025, 3}, {2026, 2025, 2024, 2023, 2022, 2021, 2020}, w));
         }});
    all.push_back(
        {"date-picker", [](Gallery& g, QWidget* w) {
             fill(w, g.workspace(nullptr));
             openOver(new DatePickerDialog(QDate(2025, 3, 14), QDate(2020, 1, 1), QDate(2027, 12, 31), w));
         }});
    // The notes page after its first load, then the menu of row 0 opened over it.
    all.push_back(pageThen<NotesScreen>(
        "notes-row-menu",
        [](Gallery& g, QWidget* w) {
            auto* screen = new GalleryNotesScreen(g.client, g.login.companies.value(0), false,
                                                  NotesScreenServices::withDatabase(*g.database));
            fill(w, screen);
            // QCoro::connect starts the load without waiting; the empty callback drops its result,
            // and readiness is read from the state instead.
            QCoro::connect(screen->state().loadDocuments(), screen, [] {});
            return static_cast<NotesScreen*>(screen);
        },
        [](NotesScreen* screen) {
            // Loaded once loading has ended with at least one document.
            return !screen->state().fields().loading && !screen->state().fields().documents().isEmpty();
        },
        [](Gallery&, NotesScreen* screen) {
            // The menu of an authorised note: most entries disabled, and it must show it.
            QWidget* rows = screen->grid()->findChild<QAbstractItemView*>()->viewport();
            screen->grid()->openRowMenu(0, rows->mapToGlobal(QPoint(300, 14)));
        }));
    // The menu is a popup, not a modal, so pageThen's own test would never hold. The wrapper still
    // calls it to drive the load and open steps, ignores its answer, and holds only once a popup
    // is active.
    all.back().ready = [ready = all.back().ready] {
        ready();
        return QApplication::activePopupWidget() != nullptr;
    };

    // Fiscal report.
    for (const bool viewer : {false, true}) {
        all.push_back(pageThen<FiscalReportScreen>(
            viewer ? "fiscal-report-viewer" : "fiscal-report-history",
            [](Gallery& g, QWidget* w) {
                auto* screen = new FiscalReportScreen(
                    g.client, g.login.companies.value(0),
                    FiscalReportServices::withDatabase(*g.database, {}, g.folder.path()));
                fill(w, screen);
                // Pressed 50 ms after build, once the page is shown, to start a report.
                QTimer::singleShot(50, screen, [screen] { screen->generateButton()->click(); });
                return screen;
            },
            [](FiscalReportScreen* screen) { return !screen->state().busy() && screen->state().report(); },
            [viewer](Gallery&, FiscalReportScreen* screen) {
                screen->historyButton()->click();
                if (!viewer)
                    return;
                // 300 ms after the history opens, its open button is pressed if the history is
                // then the active modal; otherwise nothing happens and the shot times out.
                QTimer::singleShot(300, screen, [] {
                    if (auto* history = qobject_cast<ReportHistoryDialog*>(QApplication::activeModalWidget()))
                        history->openButton()->click();
                });
            }));
        if (viewer) {
            // For the viewer shot, ready needs a finished PDF viewer on top, not just the history
            // modal.
            all.back().ready = [ready = all.back().ready] {
                ready();
                return viewerShown();
            };
        }
    }

    // Tax review.
    using tax_review::TaxReviewScreen;
    // Every tax shot shares the page build and loaded test; only the dialog opened over it
    // differs.
    const auto taxDialog = [](const char* name, std::function<void(Gallery&, TaxReviewScreen*)> open) {
        return pageThen<TaxReviewScreen>(name, taxPage, taxLoaded, std::move(open));
    };
    all.push_back(taxDialog("tax-rule", [](Gallery&, TaxReviewScreen* page) {
        // Edits the first tax profile; an empty list gives a default one.
        openOver(new tax_review::TaxRuleDialog(page->state().catalogs(), page->state().taxProfiles().value(0),
                                               TaxRuleType::Normal, page));
    }));
    // "Nova regra" -> "Incluir normal": a Simples Nacional company's rule opens on CSOSN 101.
    all.push_back(taxDialog("tax-rule-new", [](Gallery&, TaxReviewScreen* page) {
        openOver(
            new tax_review::TaxRuleDialog(page->state().catalogs(), std::nullopt, TaxRuleType::Normal, page));
    }));
    all.push_back(taxDialog("tax-rule-reform", [](Gallery&, TaxReviewScreen* page) {
        openOver(
            new tax_review::TaxRuleDialog(page->state().catalogs(), std::nullopt, TaxRuleType::Reform, page));
    }));
    all.push_back(taxDialog("tax-rules-manager", [](Gallery&, TaxReviewScreen* page) {
        openOver(new tax_review::TaxRulesManagerDialog(
            page->state().taxProfiles(), page->state().reformProfiles(), page->state().catalogs(), page));
    }));
    all.push_back(taxDialog("tax-bulk-change", [](Gallery& g, TaxReviewScreen* page) {
        tax_review::BulkTaxDialogInput input;
        input.companyId = g.login.companies.value(0).id;
        // At most four products; mid() gives fewer when fewer are listed.
        input.products = page->state().products().mid(0, 4);
        input.selectedCount = static_cast<int>(input.products.size());
        input.taxProfiles = page->state().taxProfiles();
        input.reformProfiles = page->state().reformProfiles();
        input.catalogs = page->state().catalogs();
        openOver(new tax_review::BulkTaxDialog(g.client, input, page));
    }));
    // Origins 0 and 3 open with the same word: the chosen one shows its code.
    all.push_back(taxDialog("tax-bulk-change-origin", [](Gallery& g, TaxReviewScreen* page) {
        tax_review::BulkTaxDialogInput input;
        input.companyId = g.login.companies.value(0).id;
        input.products = page->state().products().mid(0, 4);
        input.selectedCount = static_cast<int>(input.products.size());
        input.catalogs = page->state().catalogs();
        auto* dialog = openOver(new tax_review::BulkTaxDialog(g.client, input, page));
        // Each combo is set as a user would: the index changed and activated emitted by hand,
        // since setCurrentIndex alone never emits activated. A value not found gives index -1,
        // which leaves the combo empty.
        for (const auto& [select, value] : {std::pair{dialog->actionSelect(), QStringLiteral("origin")},
                                            std::pair{dialog->originSelect(), QStringLiteral("3")}}) {
            const int index = select->comboBox()->findData(value);
            select->comboBox()->setCurrentIndex(index);
            emit select->comboBox()->activated(index);
        }
    }));
    all.push_back(taxDialog("tax-audit", [](Gallery& g, TaxReviewScreen* page) {
        // The audit answer arrives later; the QPointer makes the callback skip the dialog if the
        // page is gone by then, and ready waits for the modal this opens.
        QPointer<TaxReviewScreen> shown(page);
        QCoro::connect(g.client.taxReviewAudit(g.login.companies.value(0).id, std::nullopt), page,
                       [shown](const Result<QList<TaxReviewAuditEntry>>& entries) {
                           if (shown && entries)
                               openOver(new tax_review::TaxAuditDialog(*entries, shown));
                       });
    }));
    all.push_back(taxDialog("tax-report", [](Gallery& g, TaxReviewScreen* page) {
        openOver(new tax_review::TaxReviewReportDialog(g.login.companies.value(0), page->state().products(),
                                                       page->state().summary(), page));
    }));
    all.push_back(taxDialog("tax-session-name", [](Gallery&, TaxReviewScreen* page) {
        openOver(new tax_review::SessionNameDialog(QStringLiteral("Revisao marco 2025"), page));
    }));

    // Legacy module.
    for (const bool totals : {false, true}) {
        all.push_back({totals ? "legacy-xml-totals" : "legacy-xml", [totals](Gallery& g, QWidget* w) {
                           fill(w, g.workspace(nullptr));
                           // A document without a protocol: the red bar shows.
                           auto* state = new LegacyXmlView::LegacyXmlViewState(QStringLiteral("nfe-3310.xml"),
                                                                               sampleNfeXml(), totals);
                           // With totals, the state is also switched to its totals mode before the
                           // dialog opens.
                           if (totals)
                               state->setMode(LegacyXmlView::LegacyXmlViewState::Totals);
                           auto* dialog = openOver(new LegacyXmlDialog(state, w));
                           QObject::connect(dialog, &QObject::destroyed, [state] { delete state; });
                       }});
    }
    all.push_back({"legacy-danfe-viewer",
                   [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new PdfViewerDialog(QStringLiteral("DANFE oficial NF-e 1/3310"),
                                                    sampleDanfe(g, QStringLiteral("DANFE-legado-1_3310.pdf")),
                                                    PdfViewerDialog::legacyDanfeLook(), w));
                   },
                   viewerShown});
    all.push_back({"legacy-download-options", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new LegacyDownloadOptionsDialog(
                           LegacyDownloadOptions{}, g.folder.filePath(QStringLiteral("downloads")), w));
                   }});
    all.push_back({"legacy-progress", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       auto* dialog = openOver(new LegacyProgressDialog(QStringLiteral("Baixando XMLs"), w));
                       // Three of ten files done, so the bar shows part way.
                       dialog->setProgress({QStringLiteral("Baixando XMLs do sistema antigo"), 3, 10,
                                            QStringLiteral("arquivos")});
                   }});
    // Both legacy pages wait for their companies, then press one filter-panel button that opens a
    // modal.
    all.push_back(pageThen<LegacySystemsScreen>(
        "legacy-users",
        [](Gallery& g, QWidget* w) { return legacyPageWithLogin(g, w, g.login.companies.value(0)); },
        legacyReady,
        [](Gallery&, LegacySystemsScreen* page) { page->filterPanel()->usersButton()->click(); }));
    all.push_back(pageThen<LegacySystemsScreen>(
        "legacy-access-request",
        [](Gallery& g, QWidget* w) { return legacyPageWithLogin(g, w, g.login.companies.value(0)); },
        legacyReady,
        [](Gallery&, LegacySystemsScreen* page) { page->filterPanel()->accessRequestButton()->click(); }));
}

// The login screen, taken once it has read the saved login: the form shows it, and no read of
// the gallery's session store is left waiting when the shot ends.
Shot loginShot(const char* name, std::function<void(Gallery&, QWidget*)> then = {}) {
    // Shared between build and ready; QPointer so a deleted screen reads as null.
    auto screen = std::make_shared<QPointer<LoginScreen>>();
    // then, when given, runs once the login form is in place, to open a message or dialog over it.
    Shot shot{name, [screen, then = std::move(then)](Gallery& g, QWidget* w) {
                  *screen = new LoginScreen(
                      g.client, *g.sessions, [](LoginResult) {},
                      [](const QString&) -> std::optional<QString> { return std::nullopt; });
                  fill(w, *screen);
                  if (then)
                      then(g, w);
              }};
    // Ready once the controller has read the saved login and is idle, so no read of the session
    // store is still running when closeEverything deletes the screen.
    shot.ready = [screen] {
        const LoginScreen* shown = *screen;
        return shown && shown->controller().savedLoginRead() && !shown->controller().busy();
    };
    return shot;
}

// Every shot in a fixed order; main picks shots by their index in this list, so the order fixes
// which shots each --part process takes.
std::vector<Shot> shots() {
    std::vector<Shot> all;
    all.push_back(loginShot("login"));
    all.push_back(loginShot("login-register", [](Gallery& g, QWidget* w) {
        // The dialog gets a function returning the server's address; it captures g by reference,
        // and the Gallery outlives every shot.
        openOver(new RegisterDialog(
            g.client, [&g] { return g.server.baseUrl(); }, w));
    }));
    all.push_back(loginShot("login-saved-login-refused", [](Gallery&, QWidget* w) {
        message(w, AppMessageKind::Warning, QStringLiteral("Login salvo"),
                QStringLiteral("O login salvo expirou ou nao foi aceito pela retaguarda. Informe a "
                               "senha novamente."),
                {{QStringLiteral("OK"), true, false}});
    }));
    // A message over an otherwise empty window: no page is built.
    all.push_back({"data-folder-error", [](Gallery&, QWidget* w) {
                       message(w, AppMessageKind::Error, QStringLiteral("Atencao"),
                               QStringLiteral("Nao foi possivel criar a pasta de dados do Ovrin Pradelso: "
                                              "/home/contador/dados"),
                               {{QStringLiteral("OK"), true, false}});
                   }});
    all.push_back({"workspace", [](Gallery& g, QWidget* w) { fill(w, g.workspace(nullptr)); }});
    all.push_back({"workspace-second-company", [](Gallery& g, QWidget* w) {
                       auto* screen = g.workspace(nullptr);
                       fill(w, screen);
                       // Picks the login's second company as the top bar would; a login with one
                       // company gives a default company here.
                       screen->topBar()->selector()->pick(g.login.companies.value(1));
                   }});
    all.push_back({"workspace-client-list", [](Gallery& g, QWidget* w) {
                       auto* screen = g.workspace(nullptr);
                       fill(w, screen);
                       // Deferred 50 ms so the selector is shown before its full list opens.
                       QTimer::singleShot(
                           50, screen, [screen] { screen->topBar()->selector()->openAllButton()->click(); });
                   }});
    all.push_back({"accounting-identity", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new AccountingIdentityDialog(w));
                   }});
    all.push_back({"company-registration", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new CompanyRegistrationDialog(g.client, std::make_shared<ViaCepService>(),
                                                              QStringLiteral("45723174000110"), w));
                   }});
    all.push_back({"company-registration-regime", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       auto* dialog = openOver(new CompanyRegistrationDialog(
                           g.client, std::make_shared<ViaCepService>(), QStringLiteral("45723174000110"), w));
                       // After 100 ms, the first combo box findChild returns opens its popup; with
                       // none found, nothing happens.
                       QTimer::singleShot(100, dialog, [dialog] {
                           if (QComboBox* regime = dialog->findChild<QComboBox*>())
                               regime->showPopup();
                       });
                   }});
    all.push_back(
        {"sped-export", [](Gallery& g, QWidget* w) {
             fill(w, g.workspace(nullptr));
             const std::optional<JsonValue> config = JsonValue::parse(
                 R"({"tables_ready":true,"settings":{"default_source":"both"},"accountant":{"name":)"
                 R"("Contador Exemplo","cpf":"11111111111","crc":"PE-012345/O-1","zipcode":"50030230"}})");
             auto* dialog = openOver(new SpedExportDialog(
                 g.login.companies.value(0), SpedConfig::fromJson(*config), QDate(2025, 3, 1),
                 QDate(2025, 3, 31), std::make_shared<ViaCepService>(), w));
             // Generate is pressed 50 ms after the dialog opens, so the picture shows the dialog
             // after a submit.
             QTimer::singleShot(50, dialog, [dialog] { dialog->generateButton()->click(); });
         }});
    all.push_back({"access-request", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new AccessRequestDialog(g.client, QStringLiteral("11444777000161"), w));
                   }});
    all.push_back({"certificate", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new CertificateUpdateDialog(g.client, g.login.companies.value(0), w));
                   }});
    all.push_back({"certificate-error", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       auto* dialog =
                           openOver(new CertificateUpdateDialog(g.client, g.login.companies.value(0), w));
                       QTimer::singleShot(30, dialog, [dialog] {
                           // Enter in the confirmation with nothing picked shows the first check's error.
                           if (QLineEdit* confirmation = dialog->findChildren<QLineEdit*>().value(1)) {
                               confirmation->setText(QStringLiteral("abc"));
                               // Emitted by hand, as pressing Enter in the field would.
                               emit confirmation->returnPressed();
                           }
                       });
                   }});
    all.push_back({"suggestions", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new SuggestionsBoardDialog(
                           g.client, g.login.user, g.login.companies.value(0),
                           AccountingIdentity{QStringLiteral("11222333000181"), QStringLiteral("Boa Vista")},
                           w));
                   }});
    all.push_back({"suggestion-editor", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new SuggestionEditorDialog(
                           g.login.user, g.login.companies.value(0),
                           AccountingIdentity{QStringLiteral("11222333000181"), QStringLiteral("Boa Vista")},
                           std::nullopt, w));
                   }});
    all.push_back({"update-offer", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       PradelsoUpdateInfo update;
                       update.version = QStringLiteral("0.1.12");
                       update.build = 118;
                       update.channel = QStringLiteral("homologacao");
                       update.notes = QStringLiteral("Correcoes na conferencia tributaria.");
                       update.publishedAt = QStringLiteral("2026-12-01");
                       openOver(new UpdateOfferDialog(update, false, w));
                   }});
    all.push_back({"remote-message", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new RemoteMessageDialog(
                           QStringLiteral("Bom dia! Confira o novo roteiro de XML antigo."),
                           QStringLiteral("https://ovrin.example/roteiro"),
                           [](const QString&) -> std::optional<QString> { return std::nullopt; }, w));
                   }});
    // "Abrir link" where no program opens links: the address, in full, under the button.
    all.push_back(
        {"remote-message-link-failed", [](Gallery& g, QWidget* w) {
             fill(w, g.workspace(nullptr));
             auto* dialog = openOver(new RemoteMessageDialog(
                 QStringLiteral("Bom dia! Confira o novo roteiro de XML antigo."),
                 QStringLiteral("https://ovrin.example/roteiro/importacao-de-xml-antigo?etapa=apoio"),
                 [](const QString&) -> std::optional<QString> {
                     return QStringLiteral("execv: No such file or directory");
                 },
                 w));
             // Pressed during build with the dialog already open, so its failure text is in place
             // before the first poll.
             dialog->openLinkButton()->click();
         }});
    {
        // The legacy-only page with a saved login and the stand-in's documents queried.
        auto legacy = std::make_shared<QPointer<LegacySystemsScreen>>();
        // The legacy-only page with its documents; the true at the end marks the shot as taken
        // after a theme switch too.
        all.push_back(
            {"legacy-documents",
             [legacy](Gallery& g, QWidget* w) {
                 // Without a saved login the page is never built; ready then stays false until the
                 // limit and the shot fails.
                 if (!saveSampleLegacyLogin(g))
                     return;
                 auto* screen = new LegacySystemsScreen(
                     g.client, std::nullopt, true,
                     LegacySystemsServices::withDatabase(*g.database, g.protector.get()));
                 *legacy = screen;
                 fill(w, screen);
                 // build blocks until the page has its companies and is idle, and only then asks
                 // for the legacy data; the wait's own result is not looked at.
                 waitUntil(
                     [screen] { return !screen->state().companies().isEmpty() && !screen->state().busy(); },
                     kReadyLimit);
                 QCoro::connect(screen->state().refreshLegacyData(), screen, [] {});
             },
             [legacy] {
                 // Ready once the refresh is over and the grid holds at least one row.
                 return *legacy && !(*legacy)->state().busy() && (*legacy)->state().notes().rowCount() > 0;
             },
             true});
    }
    {
        // After "Remover empresa": the grid stays, with its line for no documents.
        auto legacy = std::make_shared<QPointer<LegacySystemsScreen>>();
        // Cleared on each build and set when the removal coroutine completes, so the picture comes
        // after the removal, not before it.
        auto removed = std::make_shared<bool>(false);
        all.push_back(
            {"legacy-company-removed",
             [legacy, removed](Gallery& g, QWidget* w) {
                 if (!saveSampleLegacyLogin(g))
                     return;
                 *removed = false;
                 // Answered here, so that the sample office keeps both companies for the other shots.
                 g.server.reply(
                     "POST", "/api/ovrin-pradelso/legacy-systems/companies/remove",
                     StandInReply::json(R"({"ok":true,"message":"Empresa removida do usuario antigo.",)"
                                        R"("companies":[{"document":"07526557000100","legacy_id":"302",)"
                                        R"("name":"Atacadao Nordeste de Alimentos Ltda"}]})"));
                 auto* screen = new LegacySystemsScreen(
                     g.client, std::nullopt, true,
                     LegacySystemsServices::withDatabase(*g.database, g.protector.get()));
                 *legacy = screen;
                 fill(w, screen);
                 // Exactly two companies: the state before the removal.
                 waitUntil(
                     [screen] { return screen->state().companies().size() == 2 && !screen->state().busy(); },
                     kReadyLimit);
                 // The refresh is waited for here, so the grid has its data before the removal
                 // starts.
                 runTask(screen->state().refreshLegacyData());
                 // The confirmation and the success message are answered as a user would.
                 auto* answer = new QTimer(screen);
                 // A repeating 100 ms timer owned by the screen: each tick presses the first
                 // button labelled Remover or OK in the active modal, answering the confirmation
                 // and then the success message. It stops when the screen is deleted.
                 QObject::connect(answer, &QTimer::timeout, screen, [] {
                     QWidget* modal = QApplication::activeModalWidget();
                     if (!modal)
                         return;
                     for (QPushButton* button : modal->findChildren<QPushButton*>()) {
                         if (button->text() == QLatin1String("Remover") ||
                             button->text() == QLatin1String("OK")) {
                             button->click();
                             return;
                         }
                     }
                 });
                 answer->start(100);
                 // The removal runs on its own; the timer answers its dialogs meanwhile.
                 QCoro::connect(screen->state().removeSelectedLegacyCompany(), screen,
                                [removed] { *removed = true; });
             },
             [legacy, removed] {
                 // No modal may remain, so the success message has been closed too.
                 return *legacy && *removed && !(*legacy)->state().busy() &&
                        !QApplication::activeModalWidget();
             }});
    }
    {
        // The row menu of a document without XML: its viewers and download are disabled.
        auto legacy = std::make_shared<QPointer<LegacySystemsScreen>>();
        all.push_back(
            {"legacy-row-menu",
             [legacy](Gallery& g, QWidget* w) {
                 if (!saveSampleLegacyLogin(g))
                     return;
                 auto* screen = new LegacySystemsScreen(
                     g.client, std::nullopt, true,
                     LegacySystemsServices::withDatabase(*g.database, g.protector.get()));
                 *legacy = screen;
                 fill(w, screen);
                 waitUntil(
                     [screen] { return !screen->state().companies().isEmpty() && !screen->state().busy(); },
                     kReadyLimit);
                 // Once the data arrives, the first row without XML is found; with none, no menu
                 // opens and the shot times out.
                 QCoro::connect(screen->state().refreshLegacyData(), screen, [screen] {
                     const QList<LegacyNoteRow>& rows = screen->state().notes().documents();
                     const auto withoutXml = std::find_if(
                         rows.cbegin(), rows.cend(), [](const LegacyNoteRow& row) { return !row.hasXml; });
                     if (withoutXml == rows.cend())
                         return;
                     const QString id = withoutXml->id;
                     QTableView* view = screen->grid()->view();
                     // placeOf's result is clamped to 0, so a row not found falls back to the
                     // first; the menu opens at the centre of column 4's cell.
                     const int place = screen->state().notes().placeOf(id);
                     const QRect cell = view->visualRect(view->model()->index(std::max(place, 0), 4));
                     screen->showRowMenu(id, view->viewport()->mapToGlobal(cell.center()));
                 });
             },
             [legacy] { return *legacy && (*legacy)->rowMenu() && (*legacy)->rowMenu()->isVisible(); }});
    }
    {
        // The saved logins cannot be read (the data folder cannot be made): the error shows over
        // a page that stays usable.
        auto unreachable = std::make_shared<std::unique_ptr<LocalDatabase>>();
        // The shared pointer keeps the database made in build alive after build returns, since the
        // page is given a reference to it; each build replaces the previous one.
        all.push_back(
            {"legacy-logins-error",
             [unreachable](Gallery& g, QWidget* w) {
                 // A plain file is made where the database's folder would go, so the path below
                 // lies under a file and its folder cannot be made.
                 QFile blocker(g.folder.filePath(QStringLiteral("arquivo-no-caminho")));
                 if (blocker.open(QIODevice::WriteOnly))
                     blocker.close();
                 *unreachable = std::make_unique<LocalDatabase>(
                     g.folder.filePath(QStringLiteral("arquivo-no-caminho/dados")));
                 // Nothing waits here: ready holds as soon as the error message is the active
                 // modal.
                 fill(w, new LegacySystemsScreen(
                             g.client, std::nullopt, true,
                             LegacySystemsServices::withDatabase(**unreachable, g.protector.get())));
             },
             [] { return qobject_cast<AppMessageDialog*>(QApplication::activeModalWidget()) != nullptr; }});
    }
    all.push_back(
        {"legacy-sped", [](Gallery& g, QWidget* w) {
             LegacyCompany company;
             company.document = QStringLiteral("11222333000181");
             company.name = QStringLiteral("Mercado Bom Preco Ltda");
             const SpedConfig config = SpedConfig::fromJson(*JsonValue::parse(
                 R"({"settings":{"sped_profile":"A"},"accountant":{"name":"Ana Souza",)"
                 R"("cpf":"52998224725","crc":"SP-123456","crc_state":"SP","email":"ana@example.com"}})"));
             auto* state = new LegacySpedDialogState(
                 company, config, FilterPeriod{PeriodChoice::Custom, QDate(2025, 3, 1), QDate(2025, 3, 31)},
                 std::make_unique<ViaCepService>(g.server.baseUrl(), ZipCodeLookup::kTimeoutMs), w);
             // NF-e left out and the form submitted before the dialog exists, so the dialog first
             // shows with that state in place.
             state->setIncludeNfe(false);
             state->submit();
             openOver(new LegacySpedDialog(state, w));
         }});

    all.push_back(
        {"xml-save-options", [](Gallery& g, QWidget* w) {
             fill(w, g.workspace(nullptr));
             XmlBatchSaveOptions options;
             options.destination = XmlBatchDestination::chooseFolder;
             options.format = XmlBatchFormat::compact;
             options.folderPath = QStringLiteral("/home/contador/XMLs/Mercado Bom Preco");
             openOver(new XmlBatchSaveDialog(options, g.folder.filePath(QStringLiteral("downloads")), w));
         }});
    {
        // The whole filter saved after its ZIP failed: one request per note, then the finished
        // panel saying so.
        auto run = std::make_shared<QPointer<XmlBatchSaveRun>>();
        // ready takes no Gallery, so build leaves it here for removing the scripted reply.
        auto gallery = std::make_shared<Gallery*>(nullptr);
        // The package route depends on the company id, so build writes it here for ready to
        // remove.
        auto package = std::make_shared<std::string>();
        all.push_back({"xml-save-fallback",
                       [run, gallery, package](Gallery& g, QWidget* w) {
                           fill(w, g.workspace(nullptr));
                           *gallery = &g;
                           const PradelsoCompany company = g.login.companies.value(0);
                           *package = "/api/ovrin-pradelso/companies/" + std::to_string(company.id) +
                                      "/nfe/documents/xml-zip";
                           // A 503 for this company's ZIP route, scripted on each build before the
                           // run starts.
                           g.server.reply(
                               "GET", *package,
                               StandInReply::json(R"({"ok":false,"message":"Pacote indisponivel."})", 503));
                           const auto list = runTask(g.client.fiscalDocuments(
                               company.id, {{QStringLiteral("limit"), QStringLiteral("1000")}}));
                           XmlBatchSaveSetup setup;
                           setup.companyId = company.id;
                           setup.company = company;
                           setup.documents = list ? list->items : QList<FiscalDocumentRow>();
                           setup.allOfFilter = true;
                           setup.options.format = XmlBatchFormat::loose;
                           setup.automaticFolder = g.folder.filePath(QStringLiteral("downloads"));
                           setup.today = QDate(2025, 3, 12);
                           auto* made = new XmlBatchSaveRun(g.client, std::move(setup), w);
                           *run = made;
                           openOver(new BatchFiscalProgressDialog(made->progress(), w));
                           // batchProgressStart returns a callable, which is called at once to
                           // start the run.
                           batchProgressStart(made->progress(), [made] { return made->run(); })();
                       },
                       [run, gallery, package] {
                           // Once the run has a result, the scripted failure is removed, so later
                           // shots get the normal ZIP answer.
                           if (!*run || !(*run)->result())
                               return false;
                           (*gallery)->server.unscript("GET", *package);
                           return true;
                       }});
    }
    all.push_back(
        {"batch-progress", [](Gallery& g, QWidget* w) {
             fill(w, g.workspace(nullptr));
             // An invalidation stopped by the user: done, failed and waiting rows.
             auto* progress =
                 new BatchFiscalProgress(sampleIssuedDocuments().items,
                                         batchOperationTexts(BatchFiscalOperation::invalidation).variant, w);
             // Rows 0 and 2 done and row 1 failed, then a cancel and finish, so any rows after
             // them stay waiting.
             progress->markStarted();
             progress->recordSuccess(0, BatchRowState::Done, QStringLiteral("Inutilizada"),
                                     QStringLiteral("102 - Inutilizacao de numero homologado"));
             progress->recordFailure(1, kBatchFailedStatus,
                                     QStringLiteral("Rejeicao 241: Um numero da faixa ja foi utilizado"));
             progress->recordSuccess(2, BatchRowState::Done, QStringLiteral("Inutilizada"),
                                     QStringLiteral("102 - Inutilizacao de numero homologado"));
             progress->requestCancel();
             progress->finish();
             openOver(new BatchFiscalProgressDialog(progress, w));
         }});
    all.push_back({"numbering-breaks", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       const FiscalDocumentResult sample = sampleIssuedDocuments();
                       openOver(new NumberingBreaksDialog(
                           sample.numbering, sample.pdvConfigurations, [] {}, w));
                   }});
    all.push_back({"pdv-configurations", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       openOver(new PdvConfigurationsDialog(sampleIssuedDocuments().pdvConfigurations, w));
                   }});
    all.push_back({"invalidate-range", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       const InvalidateRangeInput input = InvalidateRangeInput::initial(
                           QStringLiteral("65"), QStringLiteral("production"), QStringLiteral("1"));
                       auto* dialog = openOver(new InvalidateRangeDialog(input, w));
                       // A justification too short: the form's message shows under it.
                       dialog->fromField()->setText(QStringLiteral("4520"));
                       dialog->toField()->setText(QStringLiteral("4521"));
                       dialog->reasonField()->setPlainText(QStringLiteral("Falha no PDV"));
                       // OK is pressed 50 ms later so the form is shown when it checks the short
                       // justification.
                       QTimer::singleShot(50, dialog, [dialog] { dialog->okButton()->click(); });
                   }});
    {
        // The legacy page after a "Relatorio" run over the stand-in's documents and XMLs.
        auto legacy = std::make_shared<QPointer<LegacySystemsScreen>>();
        all.push_back(
            {"legacy-report",
             [legacy](Gallery& g, QWidget* w) {
                 if (!saveSampleLegacyLogin(g))
                     return;
                 LegacySystemsServices services =
                     LegacySystemsServices::withDatabase(*g.database, g.protector.get());
                 services.downloadBasePath = g.folder.filePath(QStringLiteral("downloads"));
                 auto* screen = new LegacySystemsScreen(g.client, g.login.companies.value(0), true, services);
                 *legacy = screen;
                 fill(w, screen);
                 waitUntil(
                     [screen] { return !screen->state().companies().isEmpty() && !screen->state().busy(); },
                     kReadyLimit);
                 // Started without waiting; ready waits for the preview and an idle page.
                 QCoro::connect(screen->state().report().generateLegacyReport(), screen, [] {});
             },
             [legacy] { return *legacy && !(*legacy)->state().busy() && (*legacy)->reportPreview(); }, true});
    }
    {
        auto page = std::make_shared<QPointer<FiscalReportScreen>>();
        // The true at the end marks the shot as taken after a theme switch too.
        all.push_back({"fiscal-report",
                       [page](Gallery& g, QWidget* w) {
                           auto* screen = new FiscalReportScreen(
                               g.client, g.login.companies.value(0),
                               FiscalReportServices::withDatabase(*g.database, {}, g.folder.path()));
                           *page = screen;
                           fill(w, screen);
                           QTimer::singleShot(50, screen, [screen] { screen->generateButton()->click(); });
                       },
                       [page] { return *page && !(*page)->state().busy() && (*page)->state().report(); },
                       true});
    }
    {
        // A run held at its listing: "Gerar relatorio" turns its ring while the bar runs.
        auto page = std::make_shared<QPointer<FiscalReportScreen>>();
        all.push_back({"fiscal-report-running",
                       [page](Gallery& g, QWidget* w) {
                           const PradelsoCompany company = g.login.companies.value(0);
                           auto* screen = new FiscalReportScreen(
                               g.client, company,
                               FiscalReportServices::withDatabase(*g.database, {}, g.folder.path()));
                           *page = screen;
                           fill(w, screen);
                           // The search text goes in before the click, so the listing's query
                           // holds q=mercado and start() holds its answer 4 s; ready needs only a
                           // busy page, so the picture falls inside that wait.
                           QTimer::singleShot(50, screen, [screen] {
                               screen->state().setSearchText(QStringLiteral("mercado"));
                               screen->generateButton()->click();
                           });
                       },
                       [page] { return *page && (*page)->state().busy(); }});
    }
    {
        auto page = std::make_shared<QPointer<tax_review::TaxReviewScreen>>();
        // Ready once the first query is over with products listed; marked for the switched look as
        // well.
        all.push_back(
            {"tax-review",
             [page](Gallery& g, QWidget* w) {
                 auto* screen = new tax_review::TaxReviewScreen(g.client, g.login.companies.value(0));
                 *page = screen;
                 fill(w, screen);
             },
             [page] { return *page && !(*page)->state().busy() && !(*page)->state().products().isEmpty(); },
             true});
    }
    {
        // A query under way over the products already shown.
        auto page = std::make_shared<QPointer<tax_review::TaxReviewScreen>>();
        all.push_back({"tax-review-busy",
                       [page](Gallery& g, QWidget* w) {
                           auto* screen =
                               new tax_review::TaxReviewScreen(g.client, g.login.companies.value(0));
                           *page = screen;
                           fill(w, screen);
                       },
                       [page, searched = false]() mutable {
                           // First waits for the initial load with products; then, on one poll,
                           // types mercado and queries. From then on it holds while the page is
                           // busy, which start() stretches to 4 s.
                           tax_review::TaxReviewScreen* screen = page->data();
                           if (!screen || (!searched &&
                                           (screen->state().busy() || screen->state().products().isEmpty())))
                               return false;
                           if (!searched) {
                               searched = true;
                               screen->filterPanel()->searchField()->setText(QStringLiteral("mercado"));
                               screen->filterPanel()->queryButton()->click();
                           }
                           return screen->state().busy();
                       }});
    }
    all.push_back(
        {"tax-review-report", [](Gallery& g, QWidget* w) {
             fill(w, g.workspace(nullptr));
             QList<TaxReviewProduct> products;
             // Six products: every third (3 and 6) has an expired NCM and two alerts; odd ones
             // have a tax profile and a configured reform, even ones neither.
             for (int i = 1; i <= 6; ++i) {
                 TaxReviewProduct product;
                 product.id = i;
                 product.name = QStringLiteral("Refrigerante lata 350 ml sabor %1").arg(i);
                 product.ncmCode = QStringLiteral("22021000");
                 product.ncmStatus = i % 3 == 0 ? NcmStatus::Expired : NcmStatus::Valid;
                 product.taxProfileName = i % 2 ? QStringLiteral("Bebidas ST") : QString();
                 product.reformStatus = i % 2 ? QStringLiteral("configured") : QStringLiteral("missing");
                 if (i % 3 == 0)
                     product.alerts = {QStringLiteral("NCM vencido"), QStringLiteral("Revisar CEST")};
                 products.append(product);
             }
             tax_review::TaxReviewSummary summary;
             summary.insert(QStringLiteral("alertas"), 2);
             summary.insert(QStringLiteral("ncm_atencao"), 2);
             openOver(
                 new tax_review::TaxReviewReportDialog(g.login.companies.value(0), products, summary, w));
         }});
    all.push_back({"external-xml", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       FiscalDocumentRow row = sampleIssuedDocuments().items.value(0);
                       auto* dialog = openOver(makeExternalXmlDialog(row, w));
                       // A file picked with a name longer than its row.
                       dialog->selectedFileLabel()->setFullText(
                           QStringLiteral("NFCe-35250312345678000190650010000012341000012340-procNFe-"
                                          "reenviada-pelo-escritorio-de-contabilidade-em-marco.xml"));
                       dialog->areaField(0)->setPlainText(QStringLiteral(
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\">\n  <NFe>"));
                   }});
    all.push_back({"batch-reason", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       auto* dialog = openOver(makeBatchReasonDialog(12, w));
                       dialog->areaField(0)->setPlainText(
                           QStringLiteral("Numeracao pulada pelo PDV na troca de serie."));
                   }});
    all.push_back(
        {"xml-issues", [](Gallery& g, QWidget* w) {
             fill(w, g.workspace(nullptr));
             QList<XmlAnalysisIssue> issues;
             for (int i = 0; i < 3; ++i) {
                 XmlAnalysisIssue issue;
                 issue.companyName = QStringLiteral("Mercado Bom Preco Ltda");
                 // The last from the legacy system, with a number of its own length.
                 issue.source = i == 2 ? QStringLiteral("legacy") : QStringLiteral("ovrin");
                 // Rows 0 and 1 get numbers 1200 and 1201; row 2 gets 4508 and no access key.
                 issue.documentUid = QStringLiteral("nfce-%1").arg(i == 2 ? 4508 : 1200 + i);
                 issue.documentLabel = QStringLiteral("1/%1").arg(i == 2 ? 4508 : 1200 + i);
                 issue.model = QStringLiteral("NFC-e");
                 issue.issueDate = QStringLiteral("2025-03-1%1T10:00:00").arg(i);
                 issue.accessKey =
                     i == 2 ? QString()
                            : QStringLiteral("3525031234567800019065001000001200100001200%1").arg(i);
                 issue.errorMessage = QStringLiteral("Error parsing XML: unexpected end of data");
                 issue.rawSnippet = QStringLiteral(
                     "<?xml version=\"1.0\"?> <nfeProc versao=\"4.00\"> <NFe> <infNFe Id=\"NFe35\"");
                 issue.normalizedAttempt = true;
                 issues.append(issue);
             }
             openOver(new XmlAnalysisIssuesDialog(issues, w));
         }});
    all.push_back({"question", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       message(
                           w, AppMessageKind::Question, QStringLiteral("Atualizar certificado"),
                           QStringLiteral("Confirma a troca do certificado A1 de Mercado Bom Preco Ltda? As "
                                          "proximas emissoes, inutilizacoes e consultas fiscais usarao este "
                                          "certificado."),
                           {{QStringLiteral("Cancelar"), false, true},
                            {QStringLiteral("Salvar certificado"), true, false}});
                   }});
    all.push_back({"notes-error", [](Gallery& g, QWidget* w) {
                       fill(w, g.workspace(nullptr));
                       FiscalXml::XmlItemInfo item;
                       item.number = QStringLiteral("2");
                       item.code = QStringLiteral("61");
                       item.description = QStringLiteral("CAPA DE BANCO EMBORRACHADA TITAN 2000 C/BICO");
                       item.ncm = QStringLiteral("94012000");
                       item.cfop = QStringLiteral("6101");
                       item.unit = QStringLiteral("UN");
                       item.quantity = QStringLiteral("10");
                       item.unitValue = QStringLiteral("R$ 32,50");
                       item.totalValue = QStringLiteral("R$ 325,00");
                       item.discount = QStringLiteral("R$ 0,00");
                       item.productFields = {{QStringLiteral("cProd"), item.code},
                                             {QStringLiteral("xProd"), item.description},
                                             {QStringLiteral("NCM"), item.ncm}};
                       item.taxFields = {{QStringLiteral("ICMS.ICMSSN102.orig"), QStringLiteral("0")},
                                         {QStringLiteral("ICMS.ICMSSN102.CSOSN"), QStringLiteral("102")}};
                       ErrorDiagnostics::ErrorDetailsContent content;
                       FiscalDocumentRow row;
                       row.model = QStringLiteral("NFC-e");
                       row.seriesNumber = QStringLiteral("1/123");
                       row.statusKey = DocumentStatus::Error;
                       row.number = 123;
                       row.canReprocess = true;
                       row.errorMessage = QStringLiteral("Rejeicao 778: Informado NCM inexistente [nItem:2]");
                       // Three copies of the row numbered 123, 124 and 125, shown as its similar
                       // documents.
                       for (int i = 0; i < 3; ++i) {
                           FiscalDocumentRow similar = row;
                           similar.seriesNumber = QStringLiteral("1/%1").arg(123 + i);
                           content.similarDocuments.append(similar);
                       }
                       content.row = row;
                       content.title = ErrorDiagnostics::errorDialogTitle(row);
                       content.message = row.errorMessage;
                       content.itemContext = ErrorDiagnostics::itemContextFor(
                           {QStringLiteral("2"), QStringLiteral("9")}, {item});
                       content.buttons = ErrorDiagnostics::errorDialogButtons(row, 3, 3, true);
                       openOver(new ErrorDetailsDialog(content, w));
                   }});
    // Three notes shots: issued, received, and issued with the NCM attention dialog opened once
    // loading ends; only the first two are also taken after a theme switch.
    for (const auto& [name, received, openNcm] :
         {std::tuple{"notes", false, false}, std::tuple{"notes-received", true, false},
          std::tuple{"notes-ncm-attention", false, true}}) {
        auto shown = std::make_shared<QPointer<NotesScreen>>();
        Shot shot{name, [shown, received = received](Gallery& g, QWidget* w) {
                      auto* screen = new GalleryNotesScreen(g.client, g.login.companies.value(0), received,
                                                            NotesScreenServices::withDatabase(*g.database));
                      *shown = screen;
                      fill(w, screen);
                      QCoro::connect(screen->state().loadDocuments(), screen, [] {});
                  }};
        shot.switchable = !openNcm;
        shot.ready = [shown, openNcm = openNcm, opened = false]() mutable {
            NotesScreen* screen = shown->data();
            // Not ready while either the documents or the NCM attention counts are loading.
            if (!screen || screen->state().fields().loading || screen->state().fields().loadingNcmAttention)
                return false;
            if (!openNcm)
                return true;
            if (!opened) {
                opened = true;
                // Started once; from then on ready waits for its modal.
                QCoro::connect(screen->state().showNcmAttentionDialog(), screen, [] {});
            }
            return QApplication::activeModalWidget() != nullptr;
        };
        all.push_back(std::move(shot));
    }
    {
        // A query under way over the list already shown.
        auto shown = std::make_shared<QPointer<NotesScreen>>();
        all.push_back({"notes-busy",
                       [shown](Gallery& g, QWidget* w) {
                           auto* screen =
                               new GalleryNotesScreen(g.client, g.login.companies.value(0), false,
                                                      NotesScreenServices::withDatabase(*g.database));
                           *shown = screen;
                           fill(w, screen);
                           QCoro::connect(screen->state().loadDocuments(), screen, [] {});
                       },
                       [shown, searched = false]() mutable {
                           NotesScreen* screen = shown->data();
                           // As in the tax page's busy shot: waits for the first load, then edits
                           // the search and submits once, and holds while the new load runs.
                           if (!screen || (!searched && screen->state().fields().loading))
                               return false;
                           if (!searched) {
                               searched = true;
                               QLineEdit* search = screen->filterPanel()->textField(NotesTextFilter::Search);
                               search->setText(QStringLiteral("mercado"));
                               // setText never emits textEdited, so it is emitted by hand as
                               // typing would.
                               emit search->textEdited(search->text());
                               screen->filterPanel()->submitButton()->click();
                           }
                           return screen->state().fields().loading;
                       }});
    }
    addModuleDialogs(all);
    // The pages with rows that scroll sideways.
    for (Shot& shot : all) {
        // Names here that match a shot get the smallest window as well; a name matching no shot
        // changes nothing.
        for (const char* page : {"workspace", "notes", "notes-received", "fiscal-report", "tax-review",
                                 "legacy-documents", "legacy-report"}) {
            if (QLatin1String(shot.name) == QLatin1String(page))
                shot.smallestWindow = true;
        }
    }
    return all;
}

// What the state's last change posted (layouts, resizes, paints) is handled, and what that
// posts in turn, however long a loaded machine held the event loop up meanwhile.
void handlePostedEvents() {
    // Ten passes, since handling one batch can post more, as a layout posting a resize and the
    // resize a paint; the count bounds the loop.
    for (int depth = 0; depth < 10; ++depth)
        QCoreApplication::sendPostedEvents();
}

// The window with every window over it (dialogs, drop-down lists) painted where it stands.
QImage picture(QWidget* window) {
    // Separate windows are grabbed on their own and drawn at their offset from the window's client
    // corner, since the window's grab holds only its own widgets; where they overlap, the later
    // drawn ends on top.
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible())
            continue;
        const QPoint at = top->geometry().topLeft() - window->geometry().topLeft();
        painter.drawPixmap(at, top->grab());
    }
    return image;
}

// Runs after every shot, passed or failed: closes every other visible top-level window, deletes
// the window's direct children with all they hold, then spins 20 ms so deferred deletions run
// before the next build.
void closeEverything(QWidget* window) {
    // Closing one window may delete another: hold them weakly.
    QList<QPointer<QWidget>> tops;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window)
            tops.append(top);
    }
    for (const QPointer<QWidget>& top : tops) {
        if (top && top->isVisible())
            top->close();
    }
    QList<QPointer<QWidget>> children;
    // Only direct children: deleting one deletes its descendants, and the QPointer skips any
    // already gone.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        children.append(child);
    for (const QPointer<QWidget>& child : children)
        delete child.data();
    spinFor(20ms);
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication exists, so Qt loads the offscreen platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QString out;
    QString only;
    // --part K/N: the shots whose index is K-1 modulo N, so that CTest runs the gallery as N
    // programs side by side (most of a picture's time is waiting for it to settle).
    int part = 0;
    int parts = 1;
    const QStringList arguments = QCoreApplication::arguments();
    // i + 1 < size: each option takes the next argument, so an option in last place, or an unknown
    // one, is ignored.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--out")) {
            out = arguments[++i];
        } else if (arguments[i] == QLatin1String("--only")) {
            only = arguments[++i];
        } else if (arguments[i] == QLatin1String("--part")) {
            const QStringList numbers = arguments[++i].split(QLatin1Char('/'));
            bool partRead = false;
            bool partsRead = false;
            if (numbers.size() == 2) {
                // K is 1-based on the command line and kept 0-based: --part 2/3 gives part 1 of 3
                // and takes the shots at index 1, 4, 7 and on.
                part = numbers[0].toInt(&partRead) - 1;
                parts = numbers[1].toInt(&partsRead);
            }
            // A bad form, N below 1 or K outside 1..N ends the run with exit code 2.
            if (!partRead || !partsRead || parts < 1 || part < 0 || part >= parts) {
                std::fprintf(stderr, "screen_gallery: --part wants K/N with 1 <= K <= N\n");
                return 2;
            }
        }
    }
    if (!out.isEmpty() && !QDir().mkpath(out)) {
        std::fprintf(stderr, "screen_gallery: can't make %s\n", qPrintable(out));
        return 1;
    }

    // Reports and downloads go to the gallery's own folder, not beside the program.
    QTemporaryDir dataFolder;
    // The folder outlives the Gallery, which is reset before main returns.
    qputenv("OVRIN_PRADELSO_DATA_DIR", dataFolder.path().toUtf8());
    auto gallery = std::make_unique<Gallery>();
    if (!gallery->start())
        return 1;
    // As the application: no dialog larger than the screen.
    DialogFit::install(application);
    PlatformPlugins::setFileDialogs(nullptr);
    PlatformPlugins::setPdfViewFactory(
        std::make_shared<QtPdfViewFactory>(QStringLiteral(OVRIN_PDFVIEW_MODULE)));
    // One display shared with the platform layer; main changes its size and origin for each
    // picture, so dialogs that size themselves from the display see the current picture.
    auto display = std::make_shared<PictureDisplay>();
    PlatformPlugins::setScreenInfo(display);

    // "gray": built in the gray look; "gray-switched": built in the light look, then switched,
    // as a user does from the workspace (only the workspace stays open through a switch).
    const struct {
        const char* name;
        bool gray;
        bool switched;
    } looks[] = {{"light", false, false}, {"gray", true, false}, {"gray-switched", true, true}};
    // The program's own window icon, as the host sets it: every window must show it.
    QIcon programIcon;
    // Program icons at 16, 32, 48 and 256 px from the build's icon folder, set as the application
    // icon that iconProblems compares against.
    for (const int side : {16, 32, 48, 256})
        programIcon.addFile(QStringLiteral(OVRIN_PROGRAM_ICONS "/ovrin-pradelso-%1.png").arg(side));
    QApplication::setWindowIcon(programIcon);
    const QSize smallest = startup_window::kMinimumSize.toSize();
    int failures = 0;
    int written = 0;
    int shotIndex = -1;
    // Each selected shot is taken in each of its sizes and each look that applies; failures are
    // counted and the run goes on.
    for (const Shot& shot : shots()) {
        // Every shot is counted before --only is checked, so a shot's part never depends on
        // --only.
        if (++shotIndex % parts != part)
            continue;
        if (!only.isEmpty() && only != QLatin1String(shot.name))
            continue;
        // For a flagged shot the sizes run smallest window, 1366 x 768, 1920 x 1080.
        QList<QSize> sizes{{1366, 768}, {1920, 1080}};
        if (shot.smallestWindow)
            sizes.prepend(smallest);
        for (const QSize size : sizes) {
            // Set before build, so dialogs opened during build measure this size.
            display->size = QSizeF(size);
            for (const auto& look : looks) {
                // The switched look is taken only for switchable shots and those whose name starts
                // with workspace.
                if (look.switched && !shot.switchable &&
                    !QLatin1String(shot.name).startsWith(QLatin1String("workspace")))
                    continue;
                // Gray only for the plain gray look; the switched look is built in light and
                // turned gray once the shot is ready.
                ThemeStyle::apply(application, look.gray && !look.switched ? OvrinPradelsoTheme::gray()
                                                                           : OvrinPradelsoTheme::light());
                ThemeStyle::setTextScale(textScaleFor(QSizeF(size), 1.0));
                // A fresh window each time, on the stack, destroyed at the end of the iteration
                // after closeEverything has emptied it.
                QWidget window;
                window.setWindowTitle(QStringLiteral("Ovrin Pradelso"));
                window.resize(size);
                window.move(0, 0);
                // Set before build, so the monitor's prompt can place messages over it.
                gallery->window = &window;
                window.show();
                // The picture is the window's client area, so the display the dialogs measure
                // starts where that area does, not where the window's frame does.
                display->origin = window.geometry().topLeft();
                shot.build(*gallery, &window);
                // Every direct child that is not a window of its own is stretched to the client
                // rect, whether build used fill or not.
                for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    if (!child->isWindow())
                        child->setGeometry(window.rect());
                }
                const QString file = QStringLiteral("%1-%2-%3x%4.png")
                                         .arg(QLatin1String(shot.name), QLatin1String(look.name))
                                         .arg(size.width())
                                         .arg(size.height());
                // A shot not ready within the limit is reported, counted once and cleaned up, and
                // the next look or size goes on.
                if (!waitUntil(shot.ready, kReadyLimit)) {
                    std::fprintf(stderr,
                                 "screen_gallery: %s: not ready after %d minutes (its page's data, its "
                                 "dialog or its viewer)\n",
                                 qPrintable(file), static_cast<int>(kReadyLimit.count()));
                    ++failures;
                    closeEverything(&window);
                    gallery->window = nullptr;
                    continue;
                }
                // 200 ms and then the posted events, so short timers and layouts that follow
                // readiness settle before the picture.
                spinFor(200ms);
                handlePostedEvents();
                // After the switch, the same wait lets surfaces built in light repaint in gray, or
                // show that they do not.
                if (look.switched) {
                    ThemeStyle::apply(application, OvrinPradelsoTheme::gray());
                    spinFor(100ms);
                    handlePostedEvents();
                }
                const QImage image = picture(&window);
                // A null image, or one of another size than asked for, counts as one failure and
                // no checks run.
                if (image.isNull() || image.size() != size) {
                    std::fprintf(stderr, "screen_gallery: %s is empty\n", qPrintable(file));
                    ++failures;
                    closeEverything(&window);
                    gallery->window = nullptr;
                    continue;
                }
                // Each problem string is printed with the file name and counts as one failure.
                QStringList problems = PictureChecks::fitProblems(&window, size);
                problems += PictureChecks::titleProblems(&window);
                problems += PictureChecks::iconProblems(&window);
                problems += PictureChecks::stripProblems(&window);
                for (const QString& problem : problems)
                    std::fprintf(stderr, "screen_gallery: %s: %s\n", qPrintable(file), qPrintable(problem));
                failures += static_cast<int>(problems.size());
                const QStringList unreadable = PictureChecks::contrastProblems(&window, image);
                for (const QString& problem : unreadable)
                    std::fprintf(stderr, "screen_gallery: %s: %s\n", qPrintable(file), qPrintable(problem));
                failures += static_cast<int>(unreadable.size());
                // With --out, each saved picture counts as written and a failed save as a failure;
                // without it nothing is saved.
                if (!out.isEmpty()) {
                    if (image.save(QDir(out).filePath(file)))
                        ++written;
                    else
                        ++failures;
                }
                closeEverything(&window);
                gallery->window = nullptr;
            }
        }
    }
    // Gone while the event loop still runs: a request left unanswered (a monitor pulse the
    // stand-in was slow to answer) resumes from the loop with its cancellation and frees its
    // frames, which would otherwise be reported as leaks.
    gallery.reset();
    // Spun after the reset so cancelled requests' continuations run and free their frames before
    // exit.
    spinFor(200ms);
    if (!out.isEmpty())
        std::printf("screen_gallery: %d pictures in %s\n", written, qPrintable(out));
    // Exit code 1 on any failure at all, 0 only when every picture passed.
    return failures == 0 ? 0 : 1;
}
