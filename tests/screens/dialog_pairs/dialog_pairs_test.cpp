// Every dialog that opens from another dialog: the pair is opened as the user opens it, the
// top dialog is closed with Escape and with the mouse, and the one below (or the page, when
// the first dialog closes before the second opens) must answer again. Keys and clicks go
// through the window system, which drops them for a window that a modal dialog blocks: two
// window-modal dialogs side by side block each other, and neither ever answers again.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "../fiscal_report_screen/report_test_support.h"
#include "../tax_review_screen/tax_review_fixture.h"
#include "local_database/local_database.h"
#include "platform/secret_protection.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/client_workspace_screen/company_dialogs/company_registration_dialog.h"
#include "screens/fiscal_report_screen/fiscal_report_screen.h"
#include "screens/fiscal_report_screen/report_history_dialog.h"
#include "screens/legacy_systems_screen/access/legacy_users_dialog.h"
#include "screens/legacy_systems_screen/legacy_filter_panel.h"
#include "screens/legacy_systems_screen/legacy_systems_screen.h"
#include "screens/login_screen/register_dialog.h"
#include "screens/notes_screen/document_actions.h"
#include "screens/notes_screen/document_operations/events_dialog.h"
#include "screens/notes_screen/exports/sped_export_dialog.h"
#include "screens/notes_screen/notes_screen.h"
#include "screens/notes_screen/numbering/numbering_breaks_dialog.h"
#include "screens/notes_screen/numbering/pdv_configurations_dialog.h"
#include "screens/tax_review_screen/rules/tax_rule_dialog.h"
#include "screens/tax_review_screen/rules/tax_rules_manager_dialog.h"
#include "stand_in_server.h"
#include "update/pradelso_update_service/update_dialogs.h"
#include "via_cep_service/via_cep_service.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/app_message_dialog/app_message_dialog.h"
#include "widgets/dialog_await.h"
#include "widgets/dialog_fit/dialog_fit.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"
#include "widgets/period_selection/period_dialogs.h"
#include "widgets/remote_message/remote_message_dialog.h"
#include "widgets/remote_message/remote_message_prompt.h"

using namespace std::chrono_literals;

namespace {

const std::string kApi = "/api/ovrin-pradelso/companies/7";

// One issued document with an event that prints, and one numbering group with a break.
const char* const kIssuedList = R"({"ok":true,"total_available":1,
  "items":[{"uid":"10231","model":"NFC-e","series_number":"1/4518","status":"Autorizada",
            "status_key":"authorized","document_model":"65","environment":"production","series":"1",
            "number":4518,"has_xml":true,"has_danfe":true,"event_count":1,"item_count":3}],
  "numbering":[{"document_model":"65","environment":"production","series":"1","first_number":4518,
                "last_number":4522,"covered_total":3,"gap_total":2,"authorized":1,"errors":1,
                "gaps":[{"from":4520,"to":4521}]}]})";
// The single event's id 9001 is the same id as the PDF route registered in SetUp, so printing this
// event from the events dialog receives that PDF reply.
const char* const kEvents = R"({"ok":true,"events":[{"id":9001,"type_label":"Carta de correcao",
  "sequence_number":1,"protocol":"126250000991001","has_xml":true,"has_pdf":true}]})";

// Builds a company with the given id and a fixed name and document, enough for screens and dialogs
// that only show them.
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Mercado Bom Preco Ltda");
    c.document = QStringLiteral("11222333000181");
    return c;
}

// The modal dialog of type T on top, once there is one.
template <typename T>
T* waitForModal(std::chrono::milliseconds timeout = 5s) {
    // Polls the active modal widget until it casts to T or the timeout passes. It returns nullptr
    // on a timeout, or if the window never gets exposed, so every caller checks for null. With T =
    // QDialog, any modal dialog on top matches.
    T* found = nullptr;
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; },
              timeout);
    if (found && !QTest::qWaitForWindowExposed(found))
        return nullptr;
    return found;
}

// Finds the first visible push button whose text equals the given one exactly, searching all
// descendants, and returns nullptr when there is none.
QPushButton* buttonNamed(QWidget* root, const QString& text) {
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

// A click as the window system delivers it: dropped for a window a modal dialog blocks.
void clickThroughWindow(QAbstractButton* button) {
    // The click is sent to the QWindow rather than to the widget, so Qt applies modal blocking
    // just as for a real click. The position is mapped into the top-level widget's coordinates
    // because QTest::mouseClick on a QWindow takes window-local positions.
    QWindow* window = button->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // On a small screen the dialog's contents scroll: the user scrolls to the button first.
    for (QWidget* up = button->parentWidget(); up; up = up->parentWidget()) {
        // Each enclosing scroll area scrolls the button into view. processEvents applies the new
        // geometry before the button's position is mapped.
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(button);
            QCoreApplication::processEvents();
        }
    }
    QTest::mouseClick(window, Qt::LeftButton, {}, button->mapTo(button->window(), button->rect().center()));
}

void escapeThroughWindow(QWidget* top) {
    ASSERT_NE(top->windowHandle(), nullptr);
    // Like the click above, Escape goes to the window handle, so a window blocked by another modal
    // dialog drops it.
    QTest::keyClick(top->windowHandle(), Qt::Key_Escape);
}

bool gone(const QPointer<QWidget>& widget) {
    // True once the widget is deleted (the QPointer reads null) or merely hidden, so it covers
    // dialogs closed with and without delete-on-close.
    return !widget || !widget->isVisible();
}

// The widgets of the window made native windows of their own. A dialog made to stand over
// another once made the whole workspace native, and the support chat, a translucent child of
// it, painted as a black block until logout.
QStringList nativeWidgetsIn(const QWidget& window) {
    // Top-level widgets such as dialogs are skipped by the isWindow check. The tests expect this
    // list to be empty, which joins to an empty string.
    QStringList native;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isWindow() && widget->testAttribute(Qt::WA_NativeWindow))
            native.append(QString::fromLatin1(widget->metaObject()->className()));
    }
    return native;
}

// Forward-declared so PairCase's function types can take the fixture by reference before the class
// is defined.
class PairFixture;

// What a case opened: the dialog on top and the one below it, none below when the first
// dialog closed before the second opened (then the page below must answer).
struct Opened {
    // Both members are QPointers, so a dialog deleted while the test runs reads as null instead of
    // dangling. A default-constructed Opened, with both null, is what an opener returns on
    // failure.
    QPointer<QWidget> lower;
    QPointer<QDialog> upper;
};

struct PairCase {
    const char* name;
    std::function<Opened(PairFixture&)> open;
    // The top dialog's own button that closes it.
    std::function<QAbstractButton*(QDialog* upper)> upperButton;
    // The lower dialog's button that closes it; for a page, a page button that opens a dialog.
    std::function<QAbstractButton*(PairFixture&, QWidget* lower)> lowerButton;
};

// Each pair case runs once per value: the top dialog is closed either by Escape or by a mouse
// click on its own button.
enum class Closing { EscapeKey, Mouse };

class PairFixture : public ::testing::Test {
public:
    // The client's base URL and token are set, and the replies registered, before any case builds
    // a screen that sends requests. The window is shown and exposed before pages are placed on it.
    void SetUp() override {
        DialogFit::install(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        server.serveFixtures(OVRIN_TEST_FIXTURES);
        server.reply("GET", kApi + "/nfe/documents", StandInReply::json(kIssuedList));
        server.reply("GET", kApi + "/nfe/documents/10231/events", StandInReply::json(kEvents));
        StandInReply pdf;
        pdf.body = "%PDF-1.4 evento";
        pdf.contentType = "application/pdf";
        server.reply("GET", kApi + "/nfe/events/9001/pdf", pdf);
        // The window is given a fixed size, so every page that show() stretches over it gets the
        // same geometry.
        window.resize(1366, 768);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        // Deletes modal widgets from the top down until none is active, then the page. If the page
        // is already gone, data() is null and the delete does nothing.
        while (QWidget* modal = QApplication::activeModalWidget())
            delete modal;
        delete page.data();
        spinFor(20ms);
    }

    // The page over the whole window.
    template <typename Page>
    Page* show(Page* shown) {
        // Records the page for TearDown and for the page-button lookups, makes it a child of the
        // window, and fills the window's area with it. It returns the same pointer with its own
        // type.
        page = shown;
        shown->setParent(&window);
        shown->setGeometry(window.rect());
        shown->show();
        return shown;
    }
    NotesScreen* notesWithList(NotesScreenServices services) {
        // The notes data directory is redirected into the temporary folder. runTask waits for the
        // document list, so cases can take documents().first(), the one item kIssuedList serves.
        services.dataDirectory = [this] { return folder.path(); };
        auto* notes = show(new NotesScreen(client, company(7), false, std::move(services)));
        runTask(notes->state().loadDocuments());
        return notes;
    }
    // Starts a flow that opens dialogs; it ends with them.
    void start(QCoro::Task<void> flow) {
        // The task is handed to QCoro with the window as its context and its result dropped. The
        // caller does not wait for it, so the dialogs it opens can be driven while it is still
        // suspended.
        QCoro::connect(std::move(flow), &window, [] {});
    }
    template <typename T>
    void start(QCoro::Task<T> flow) {
        QCoro::connect(std::move(flow), &window, [](auto&&) {});
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    SecretProtector protector{folder.filePath(QStringLiteral("key"))};
    QWidget window;
    QPointer<QWidget> page;
    // A remote message over whatever is open, as the heartbeat's prompt shows it.
    RemoteMessagePrompt prompt{[this] { return &window; },
                               [](const QString&) -> std::optional<QString> { return std::nullopt; }};
};

// The parameter is a case index into cases() paired with the way the top dialog is closed.
class DialogPairs : public PairFixture, public ::testing::WithParamInterface<std::tuple<int, Closing>> {};

const std::vector<PairCase>& cases() {
    static const std::vector<PairCase> all = {
        {"numbering breaks, then its PDF in the viewer",
         [](PairFixture& t) -> Opened {
             // The breaks dialog is opened from the page's own button. Its PDF button then opens
             // the viewer over it, so both stay open as a pair.
             NotesScreen* notes = t.notesWithList(NotesScreenServices::withDatabase(t.database));
             notes->numberingBreaksButton()->click();
             auto* breaks = waitForModal<NumberingBreaksDialog>();
             if (!breaks)
                 return {};
             breaks->pdfButton()->click();
             return {breaks, waitForModal<PdfViewerDialog>()};
         },
         [](QDialog* upper) { return static_cast<PdfViewerDialog*>(upper)->okButton(); },
         [](PairFixture&, QWidget* lower) { return static_cast<NumberingBreaksDialog*>(lower)->okButton(); }},
        {"numbering breaks, then the message of a report that failed",
         [](PairFixture& t) -> Opened {
             NotesScreenServices services = NotesScreenServices::withDatabase(t.database);
             // The PDF builder is replaced with one that fails, so the same PDF button produces an
             // error message instead of the viewer.
             services.numberingBreaksPdf = [](const NumberingBreaksReport&) -> Result<QByteArray> {
                 return tl::unexpected(AppError::storage(QStringLiteral("Nao foi possivel montar o PDF.")));
             };
             NotesScreen* notes = t.notesWithList(std::move(services));
             notes->numberingBreaksButton()->click();
             auto* breaks = waitForModal<NumberingBreaksDialog>();
             if (!breaks)
                 return {};
             breaks->pdfButton()->click();
             return {breaks, waitForModal<AppMessageDialog>()};
         },
         [](QDialog* upper) { return static_cast<AppMessageDialog*>(upper)->buttons().value(0); },
         [](PairFixture&, QWidget* lower) { return static_cast<NumberingBreaksDialog*>(lower)->okButton(); }},
        {"fiscal events, then the printed event in the viewer",
         [](PairFixture& t) -> Opened {
             NotesScreen* notes = t.notesWithList(NotesScreenServices::withDatabase(t.database));
             // The events dialog is opened through the document-action flow, started in the
             // background, for the first listed document.
             t.start(notes->state().handleDocumentAction(DocumentAction::events,
                                                         notes->state().fields().documents().first()));
             auto* events = waitForModal<EventsDialog>();
             if (!events)
                 return {};
             events->printButton()->click();
             // No lower dialog is returned: the events dialog is expected to be gone by the time
             // the viewer opens. lowerButton therefore gives a page button that opens a dialog, to
             // prove the page answers.
             return {nullptr, waitForModal<PdfViewerDialog>()};
         },
         [](QDialog* upper) { return static_cast<PdfViewerDialog*>(upper)->okButton(); },
         [](PairFixture& t, QWidget*) -> QAbstractButton* {
             return static_cast<NotesScreen*>(t.page.data())->pdvConfigurationsButton();
         }},
        {"report history, then the chosen report in the viewer",
         [](PairFixture& t) -> Opened {
             // A seeded history row gives the history dialog a report to open. The screen's clock
             // is fixed, so dates do not depend on when the test runs.
             seedHistoryRow(t.database, SeedRow{});
             auto* screen = t.show(new FiscalReportScreen(
                 t.client, company(7),
                 FiscalReportServices::withDatabase(
                     t.database, [] { return QDateTime(QDate(2025, 3, 31), QTime(10, 0)); },
                     t.folder.path())));
             screen->historyButton()->click();
             auto* history = waitForModal<ReportHistoryDialog>();
             if (!history)
                 return {};
             history->openButton()->click();
             return {nullptr, waitForModal<PdfViewerDialog>()};
         },
         [](QDialog* upper) { return static_cast<PdfViewerDialog*>(upper)->okButton(); },
         [](PairFixture& t, QWidget*) -> QAbstractButton* {
             return static_cast<FiscalReportScreen*>(t.page.data())->historyButton();
         }},
        {"rules manager, then a new rule",
         [](PairFixture& t) -> Opened {
             const TaxReviewResult sample = sampleTaxReview();
             // The manager is opened through its ask flow, run in the background so the test can
             // click inside it.
             t.start(tax_review::TaxRulesManagerDialog::ask(&t.window, sample.taxProfiles,
                                                            sample.reformProfiles, sample.catalogs));
             auto* manager = waitForModal<tax_review::TaxRulesManagerDialog>();
             if (!manager)
                 return {};
             manager->includeNormalButton()->click();
             return {manager, waitForModal<tax_review::TaxRuleDialog>()};
         },
         [](QDialog* upper) { return static_cast<tax_review::TaxRuleDialog*>(upper)->cancelButton(); },
         [](PairFixture&, QWidget* lower) {
             return static_cast<tax_review::TaxRulesManagerDialog*>(lower)->closeButton();
         }},
        {"legacy users, then the warning of an empty login",
         [](PairFixture& t) -> Opened {
             auto* legacy = t.show(new LegacySystemsScreen(
                 t.client, company(7), true, LegacySystemsServices::withDatabase(t.database, &t.protector)));
             // The test waits until the page is no longer busy before it looks for the users
             // dialog.
             waitUntil([legacy] { return !legacy->state().busy(); });
             // With no login saved the page asks for one by itself.
             auto* users = waitForModal<LegacyUsersDialog>(1s);
             if (!users) {
                 legacy->filterPanel()->usersButton()->click();
                 users = waitForModal<LegacyUsersDialog>();
             }
             if (!users)
                 return {};
             // Submitting the empty users form brings up the warning that becomes the top dialog.
             users->submitButton()->click();
             return {users, waitForModal<AppMessageDialog>()};
         },
         [](QDialog* upper) { return static_cast<AppMessageDialog*>(upper)->buttons().value(0); },
         [](PairFixture&, QWidget* lower) { return static_cast<LegacyUsersDialog*>(lower)->cancelButton(); }},
        {"SPED export, then its date picker",
         [](PairFixture& t) -> Opened {
             auto* sped =
                 new SpedExportDialog(company(7), SpedConfig{}, QDate(2025, 3, 1), QDate(2025, 3, 31),
                                      std::make_shared<ViaCepService>(), &t.window);
             // Delete-on-close lets gone() see the dialog deleted through its QPointer once it is
             // closed.
             sped->setAttribute(Qt::WA_DeleteOnClose);
             openModal(sped);
             if (!waitForModal<SpedExportDialog>())
                 return {};
             sped->dateButton(true)->click();
             return {sped, waitForModal<DatePickerDialog>()};
         },
         [](QDialog* upper) { return static_cast<DatePickerDialog*>(upper)->okButton(); },
         [](PairFixture&, QWidget* lower) { return buttonNamed(lower, QStringLiteral("Cancelar")); }},
        {"company registration, then the warning of an empty form",
         [](PairFixture& t) -> Opened {
             auto* registration = new CompanyRegistrationDialog(t.client, std::make_shared<ViaCepService>(),
                                                                QString(), &t.window);
             registration->setAttribute(Qt::WA_DeleteOnClose);
             openModal(registration);
             if (!waitForModal<CompanyRegistrationDialog>())
                 return {};
             registration->submitButton()->click();
             return {registration, waitForModal<AppMessageDialog>()};
         },
         [](QDialog* upper) { return static_cast<AppMessageDialog*>(upper)->buttons().value(0); },
         [](PairFixture&, QWidget* lower) {
             return static_cast<CompanyRegistrationDialog*>(lower)->cancelButton();
         }},
        {"registration of a login, then the warning of an empty form",
         [](PairFixture& t) -> Opened {
             auto* registration = new RegisterDialog(
                 t.client, [&t] { return t.server.baseUrl(); }, &t.window);
             registration->setAttribute(Qt::WA_DeleteOnClose);
             openModal(registration);
             if (!waitForModal<RegisterDialog>())
                 return {};
             registration->createButton()->click();
             return {registration, waitForModal<AppMessageDialog>()};
         },
         [](QDialog* upper) { return static_cast<AppMessageDialog*>(upper)->buttons().value(0); },
         [](PairFixture&, QWidget* lower) { return static_cast<RegisterDialog*>(lower)->cancelButton(); }},
    };
    return all;
}

TEST_P(DialogPairs, TheDialogBelowAnswersOnceTheTopOneIsClosed) {
    const PairCase& c = cases()[static_cast<size_t>(std::get<0>(GetParam()))];
    const Closing closing = std::get<1>(GetParam());
    const Opened opened = c.open(*this);
    ASSERT_TRUE(opened.upper) << c.name << ": the top dialog did not open";
    // The upper dialog must be the active modal widget before closing it; otherwise the case
    // opened something else, and the message names what is on top.
    ASSERT_EQ(QApplication::activeModalWidget(), opened.upper.data())
        << c.name << ": on top is "
        << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className()
                                              : "nothing");
    const QPointer<QWidget> upper = opened.upper.data();
    // While the pair is open, no widget inside the main window may have been made native.
    EXPECT_EQ(nativeWidgetsIn(window).join(", "), QString()) << c.name;

    if (closing == Closing::EscapeKey) {
        escapeThroughWindow(opened.upper);
    } else {
        QAbstractButton* button = c.upperButton(opened.upper);
        ASSERT_NE(button, nullptr) << c.name;
        clickThroughWindow(button);
    }
    ASSERT_TRUE(waitUntil([&] { return gone(upper); })) << c.name << ": the top dialog stayed open";

    if (opened.lower) {
        // The lower dialog must become the active modal widget again. Its button is then clicked
        // through the window: if the two dialogs blocked each other, the click would be dropped
        // and the lower dialog would stay.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == opened.lower.data(); }))
            << c.name << ": the dialog below is not on top again";
        QAbstractButton* button = c.lowerButton(*this, opened.lower);
        ASSERT_NE(button, nullptr) << c.name;
        const QPointer<QWidget> lower = opened.lower;
        clickThroughWindow(button);
        EXPECT_TRUE(waitUntil([&] { return gone(lower); })) << c.name << ": the dialog below did not answer";
    } else {
        // With no dialog below, no modal widget may remain. A page button clicked through the
        // window must then open a dialog, which is closed with Escape in turn.
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }))
            << c.name << ": a dialog stayed over the page";
        QAbstractButton* button = c.lowerButton(*this, nullptr);
        ASSERT_NE(button, nullptr) << c.name;
        clickThroughWindow(button);
        auto* again = waitForModal<QDialog>();
        ASSERT_NE(again, nullptr) << c.name << ": the page did not answer";
        const QPointer<QWidget> shown = again;
        escapeThroughWindow(again);
        EXPECT_TRUE(waitUntil([&] { return gone(shown); })) << c.name;
    }
}

// Every non-alphanumeric character becomes an underscore, since test names accept only letters,
// digits and underscores. A suffix names the way of closing, so each case yields an _escape test
// and a _mouse test.
std::string caseName(const ::testing::TestParamInfo<std::tuple<int, Closing>>& info) {
    std::string name = cases()[static_cast<size_t>(std::get<0>(info.param))].name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name + (std::get<1>(info.param) == Closing::EscapeKey ? "_escape" : "_mouse");
}

// Combine runs every pair case with both ways of closing, which gives twice as many tests as
// cases.
INSTANTIATE_TEST_SUITE_P(All, DialogPairs,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(cases().size())),
                                            ::testing::Values(Closing::EscapeKey, Closing::Mouse)),
                         caseName);

// A dialog lives until its own flow ends it: the dialog it was opened over may end by itself
// first (a progress that finishes, a message the operator answers). The upper one was that
// dialog's child and went with it, unread, its flow told "closed".
struct LowerEndsCase {
    const char* name;
    // Opens the lower dialog, then the upper one over it.
    std::function<Opened(PairFixture&)> open;
    // Ends the lower dialog from its own flow, not by a user action on the upper one.
    std::function<void(PairFixture&, QWidget* lower)> endLower;
    // The user's answer to the upper dialog, through the window.
    std::function<void(QDialog* upper)> answer;
    // Whether the upper dialog's flow got that answer.
    std::function<bool(PairFixture&)> answered;
};

// Whether the modal dialog's window stands over `below`'s, which then takes no input.
bool standsOver(QWidget* dialog, QWidget* below) {
    // A dialog that is not modal blocks nothing. From the dialog's window, the loop climbs through
    // the transient parent, or the plain parent when there is none, and answers true if it reaches
    // the window of below.
    if (!dialog->isModal())
        return false;
    for (QWindow* w = dialog->windowHandle(); w;
         w = w->transientParent() ? w->transientParent() : w->parent()) {
        if (w == below->windowHandle())
            return true;
    }
    return false;
}

// The heartbeat's prompt asks; its reply lands in `reply`.
QDialog* askRemoteMessage(PairFixture& t, std::shared_ptr<std::optional<QString>> reply) {
    // The coroutine lambda is invoked at once with the fixture and the shared holder. The
    // shared_ptr kept in its frame outlives this function, so the reply still lands after
    // askRemoteMessage has returned. A failed request writes a fixed marker, so the text
    // comparison in answered() fails.
    t.start([](PairFixture* f, std::shared_ptr<std::optional<QString>> into) -> QCoro::Task<void> {
        Result<QString> answer =
            co_await f->prompt.askReply(QStringLiteral("Confira o fechamento do caixa."), {});
        *into = answer ? *answer : QStringLiteral("<falhou>");
    }(&t, std::move(reply)));
    return waitForModal<RemoteMessageDialog>();
}

void answerRemoteMessage(QDialog* dialog, const QString& text) {
    // The reply text is set directly, but Send is clicked through the window, so the click is
    // dropped if another modal dialog blocks the message.
    auto* message = static_cast<RemoteMessageDialog*>(dialog);
    message->replyField()->setPlainText(text);
    clickThroughWindow(message->sendButton());
}

// The operator answers the message below: the dialog ends by itself as far as the upper is
// concerned.
void answerBelow(QWidget* lower) {
    // Unlike answerRemoteMessage, this calls click() on the widget itself, which bypasses modal
    // blocking. That lets the lower dialog end while another dialog stands over it.
    auto* message = static_cast<RemoteMessageDialog*>(lower);
    message->replyField()->setPlainText(QStringLiteral("Conferido"));
    message->sendButton()->click();
}

// The case lambdas live in a static vector and capture nothing, so they reach per-test results
// through these holders. LowerEndsFirst::SetUp replaces the first three for each test, so one
// test's answer cannot pass for the next one's.
std::shared_ptr<std::optional<QString>> g_reply;
std::shared_ptr<std::optional<bool>> g_choice;
std::shared_ptr<std::optional<int>> g_code;
// The diagnosis' window side over the notes page of a case.
std::shared_ptr<NotesDiagnosisDialogs> g_diagnosis;

const std::vector<LowerEndsCase>& lowerEndsCases() {
    static const std::vector<LowerEndsCase> all = {
        {"a diagnosis progress ends under a remote message",
         [](PairFixture& t) -> Opened {
             NotesScreen* notes = t.notesWithList(NotesScreenServices::withDatabase(t.database));
             // Kept in a global so endLower can hide the busy dialog later, after this lambda has
             // returned.
             g_diagnosis = std::make_shared<NotesDiagnosisDialogs>(notes);
             g_diagnosis->showDiagnosisBusy([] {});
             // Any modal dialog on top is taken as the busy dialog.
             QDialog* busy = waitForModal<QDialog>();
             if (!busy)
                 return {};
             return {busy, askRemoteMessage(t, g_reply)};
         },
         [](PairFixture&, QWidget*) { g_diagnosis->hideDiagnosisBusy(); },
         [](QDialog* upper) { answerRemoteMessage(upper, QStringLiteral("Conferido")); },
         [](PairFixture&) { return *g_reply == QStringLiteral("Conferido"); }},
        {"a legacy transfer progress ends under a remote message",
         [](PairFixture& t) -> Opened {
             auto* legacy = t.show(new LegacySystemsScreen(
                 t.client, company(7), false, LegacySystemsServices::withDatabase(t.database, &t.protector)));
             // The progress dialog is shown with a default progress value, then taken from the top
             // as a plain QDialog.
             legacy->showProgress(QStringLiteral("Baixando XMLs"), LegacyTransferProgress{});
             QDialog* progress = waitForModal<QDialog>();
             if (!progress)
                 return {};
             return {progress, askRemoteMessage(t, g_reply)};
         },
         [](PairFixture& t, QWidget*) {
             // Closing the progress is itself a task, so it is started in the background like the
             // other flows.
             t.start(static_cast<LegacySystemsScreen*>(t.page.data())->closeProgress());
         },
         [](QDialog* upper) { answerRemoteMessage(upper, QStringLiteral("Conferido")); },
         [](PairFixture&) { return *g_reply == QStringLiteral("Conferido"); }},
        {"a remote message answered under an error",
         [](PairFixture& t) -> Opened {
             QDialog* message = askRemoteMessage(t, g_reply);
             if (!message)
                 return {};
             // The error is awaited in a background flow. seen is set only once showAppError
             // returns, which is what answered() checks.
             t.start([](QWidget* over, std::shared_ptr<std::optional<bool>> seen) -> QCoro::Task<void> {
                 co_await showAppError(over, QStringLiteral("Nao foi possivel salvar o filtro."));
                 *seen = true;
             }(&t.window, g_choice));
             return {message, waitForModal<AppMessageDialog>()};
         },
         [](PairFixture&, QWidget* lower) { answerBelow(lower); },
         [](QDialog* upper) {
             clickThroughWindow(static_cast<AppMessageDialog*>(upper)->buttons().value(0));
         },
         [](PairFixture&) { return g_choice->has_value() && *g_reply == QStringLiteral("Conferido"); }},
        {"a remote message answered under the out-of-period warning",
         [](PairFixture& t) -> Opened {
             NotesScreen* notes = t.notesWithList(NotesScreenServices::withDatabase(t.database));
             QDialog* message = askRemoteMessage(t, g_reply);
             if (!message)
                 return {};
             // The answer to the out-of-period question is stored in g_choice. The upper answer
             // clicks the button labelled "Ver tudo", which answered() expects to yield true.
             t.start([](NotesScreen* screen,
                        std::shared_ptr<std::optional<bool>> choice) -> QCoro::Task<void> {
                 *choice =
                     co_await screen->askShowWholePeriod(QStringLiteral("Existem 2 notas fora do periodo."),
                                                         QStringLiteral("Notas fora do periodo"));
             }(notes, g_choice));
             return {message, waitForModal<AppMessageDialog>()};
         },
         [](PairFixture&, QWidget* lower) { answerBelow(lower); },
         [](QDialog* upper) { clickThroughWindow(buttonNamed(upper, QStringLiteral("Ver tudo"))); },
         [](PairFixture&) { return *g_choice == std::optional<bool>(true); }},
        {"a remote message answered under an update offer",
         [](PairFixture& t) -> Opened {
             QDialog* message = askRemoteMessage(t, g_reply);
             if (!message)
                 return {};
             PradelsoUpdateInfo update;
             update.version = QStringLiteral("0.1.12");
             update.build = 118;
             auto* offer = new UpdateOfferDialog(update, false, &t.window);
             t.start([](UpdateOfferDialog* dialog,
                        std::shared_ptr<std::optional<int>> code) -> QCoro::Task<void> {
                 // The dialog is run through runDialog, and its result code is stored; answered()
                 // expects Accepted after the install button is clicked.
                 const DialogAnswer<int> answer = co_await runDialog<int>(dialog, &QDialog::result);
                 *code = answer.code;
             }(offer, g_code));
             return {message, waitForModal<UpdateOfferDialog>()};
         },
         [](PairFixture&, QWidget* lower) { answerBelow(lower); },
         [](QDialog* upper) { clickThroughWindow(static_cast<UpdateOfferDialog*>(upper)->installButton()); },
         [](PairFixture&) { return *g_code == std::optional<int>(QDialog::Accepted); }},
    };
    return all;
}

class LowerEndsFirst : public PairFixture, public ::testing::WithParamInterface<int> {
public:
    // The base SetUp runs first, then fresh holders are made, so results from an earlier test
    // cannot pass for this one's.
    void SetUp() override {
        PairFixture::SetUp();
        g_reply = std::make_shared<std::optional<QString>>();
        g_choice = std::make_shared<std::optional<bool>>();
        g_code = std::make_shared<std::optional<int>>();
    }
};

TEST_P(LowerEndsFirst, TheUpperDialogLivesOnAndStillAnswers) {
    const LowerEndsCase& c = lowerEndsCases()[static_cast<size_t>(GetParam())];
    const Opened opened = c.open(*this);
    ASSERT_TRUE(opened.lower && opened.upper) << c.name << ": the pair did not open";
    ASSERT_EQ(QApplication::activeModalWidget(), opened.upper.data()) << c.name;

    c.endLower(*this, opened.lower);
    // Waiting for the QPointer to go null, and not merely for the dialog to hide, checks that the
    // lower dialog was actually deleted.
    ASSERT_TRUE(waitUntil([&] { return !opened.lower; })) << c.name << ": the lower dialog stayed";
    // The pause gives any deletion that follows the lower dialog's end time to happen before the
    // upper dialog is checked.
    spinFor(50ms);
    ASSERT_TRUE(opened.upper) << c.name << ": the upper dialog went with the lower one";
    EXPECT_TRUE(opened.upper->isVisible()) << c.name;
    // Still modal over the window: the page below takes no input meanwhile.
    EXPECT_EQ(QApplication::activeModalWidget(), opened.upper.data()) << c.name;
    // The upper dialog must still block the main window, or the page would take input while the
    // message is unanswered.
    EXPECT_TRUE(standsOver(opened.upper, &window)) << c.name << ": the window below answers again";
    EXPECT_EQ(nativeWidgetsIn(window).join(", "), QString()) << c.name;

    c.answer(opened.upper);
    // The answer goes through the window, and the upper dialog's flow must receive it even though
    // the dialog it was opened over is gone.
    EXPECT_TRUE(waitUntil([&] { return c.answered(*this); }))
        << c.name << ": the upper dialog's flow lost its answer";
    const QPointer<QWidget> upper = opened.upper.data();
    EXPECT_TRUE(waitUntil([&] { return gone(upper); })) << c.name;
}

// Uses the same name mapping as caseName, without a suffix, since these cases have no
// way-of-closing parameter.
std::string lowerEndsName(const ::testing::TestParamInfo<int>& info) {
    std::string name = lowerEndsCases()[static_cast<size_t>(info.param)].name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// One test per entry of lowerEndsCases.
INSTANTIATE_TEST_SUITE_P(All, LowerEndsFirst, ::testing::Range(0, static_cast<int>(lowerEndsCases().size())),
                         lowerEndsName);

}  // namespace
