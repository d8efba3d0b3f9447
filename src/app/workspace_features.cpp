/*
 * Attaches each workspace feature to a handler on the screen's ClientWorkspaceState: the company
 * dialogs, an UpdateController, a support chat host and the suggestions board. Handlers that start
 * asynchronous flows capture the screen through a QPointer and do nothing once it is gone, and
 * each flow is started with the screen as owner. The update controller and the chat are children
 * of the screen. Their signals keep the state's update, chat-expanded and chat-context fields
 * current, and the state's changes flow back into the chat.
 */
#include "app/workspace_features.h"

#include <QPointer>
#include <QToolButton>

#include "platform/owned_flow.h"
#include "screens/client_workspace_screen/client_workspace_screen.h"
#include "screens/client_workspace_screen/client_workspace_state.h"
#include "screens/client_workspace_screen/company_dialogs/company_dialogs.h"
#include "screens/suggestions_screen/suggestions_board_dialog.h"
#include "update/pradelso_update_service/update_controller.h"
#include "widgets/ovrin_support_chat/ovrin_support_chat_host.h"

namespace {

// A snapshot of user, identity and selected company. It is rebuilt on every relevant change
// instead of being tracked live.
SupportChatContext chatContext(const ClientWorkspaceState& state) {
    return SupportChatContext{state.user(), state.accountingIdentity(), state.selectedCompany()};
}

void connectCompanyDialogs(ClientWorkspaceScreen& screen) {
    ClientWorkspaceState& state = screen.state();
    QPointer<ClientWorkspaceScreen> guard(&screen);
    // A company created by either dialog is put first and selected, but only if the screen still
    // exists when the dialog finishes.
    auto addFirst = [guard](const PradelsoCompany& company) {
        if (guard)
            guard->state().addCompanyFirstAndSelect(company);
    };
    state.setFeatureHandler(WorkspaceFeature::CompanyRegistration, [guard, addFirst] {
        if (guard)
            startOwnedFlow(guard.data(),
                           runCompanyRegistration(guard, guard->state().client(), {}, addFirst));
    });
    state.setFeatureHandler(WorkspaceFeature::AccessRequest, [guard, addFirst] {
        if (guard)
            startOwnedFlow(guard.data(), runAccessRequest(guard, guard->state().client(), {}, addFirst));
    });
    state.setFeatureHandler(WorkspaceFeature::Certificate, [guard] {
        // The certificate action needs a selected company. Without one the click does nothing.
        if (!guard || !guard->state().selectedCompany())
            return;
        auto replace = [guard](const PradelsoCompany& company) {
            if (guard)
                guard->state().replaceCompany(company);
        };
        // The selected company is read at click time. The dialog's reply replaces that company in
        // the list instead of adding one.
        startOwnedFlow(guard.data(), runCertificateUpdate(guard, guard->state().client(),
                                                          *guard->state().selectedCompany(), replace));
    });
}

void connectUpdates(ClientWorkspaceScreen& screen) {
    ClientWorkspaceState& state = screen.state();
    UpdateControllerOptions options;
    // The chat page is a file of ours: it goes before the application does.
    options.exitApplication = [](int code) {
        OvrinSupportChatHost::deletePageFiles();
        QCoreApplication::exit(code);
    };
    auto* updates = new UpdateController(&screen, std::move(options));
    // Parenting to the screen makes the screen delete the controller, so the handlers below that
    // capture the raw pointer live no longer than it does.
    updates->setParent(&screen);
    // Copies the controller into the state on every change. The Checking button state sets the
    // checking flag, and an available update becomes a notice with its label and mandatory flag,
    // otherwise none.
    QObject::connect(updates, &UpdateController::stateChanged, &screen, [&state, updates] {
        state.setCheckingUpdates(updates->buttonState() == UpdateController::ButtonState::Checking);
        const auto& available = updates->availableUpdate();
        state.setAvailableUpdate(available ? std::optional<WorkspaceUpdateNotice>(WorkspaceUpdateNotice{
                                                 available->versionLabel(), available->mandatory})
                                           : std::nullopt);
    });
    // The update button and the automatic check both go straight to the controller.
    state.setFeatureHandler(WorkspaceFeature::Update, [updates] { updates->pressUpdateButton(); });
    state.setAutomaticUpdateCheck([updates] { updates->startAutomaticCheck(); });
}

void connectSupportChat(ClientWorkspaceScreen& screen) {
    ClientWorkspaceState& state = screen.state();
    auto* chat = new OvrinSupportChatHost(chatContext(state), &screen);
    // A margin of 10 in the compact layout and 16 otherwise. It is applied now and again whenever
    // the screen changes mode.
    auto placeChat = [chat](bool compact) { chat->setCornerMargin(compact ? 10 : 16); };
    placeChat(screen.isCompact());
    QObject::connect(&screen, &ClientWorkspaceScreen::compactChanged, chat, placeChat);
    // Raised so that the chat sits above the screen's other children.
    chat->raise();
    // The chat brings its own bubble.
    if (screen.supportChatButton())
        screen.supportChatButton()->hide();
    auto refresh = [&state, chat] { chat->setContext(chatContext(state)); };
    // Selection and identity changes rebuild the chat context. The connections end when the chat
    // is destroyed.
    QObject::connect(&state, &ClientWorkspaceState::selectionChanged, chat, refresh);
    QObject::connect(&state, &ClientWorkspaceState::accountingIdentityChanged, chat, refresh);
    // The chat's expanded state flows back to the workspace state, and the feature button toggles
    // it.
    QObject::connect(chat, &OvrinSupportChatHost::expandedChanged, &state,
                     &ClientWorkspaceState::setSupportChatExpanded);
    state.setFeatureHandler(WorkspaceFeature::SupportChat,
                            [chat] { chat->setExpanded(!chat->isExpanded()); });
}

void connectSuggestions(ClientWorkspaceScreen& screen) {
    QPointer<ClientWorkspaceScreen> guard(&screen);
    screen.state().setFeatureHandler(WorkspaceFeature::Suggestions, [guard] {
        if (!guard)
            return;
        ClientWorkspaceState& state = guard->state();
        // User, company and identity are read when the button is pressed, not when the handler is
        // set.
        startOwnedFlow(guard.data(),
                       showPradelsoSuggestionsDialog(guard, state.client(), state.user(),
                                                     state.selectedCompany(), state.accountingIdentity()));
    });
}

}  // namespace

void connectWorkspaceFeatures(ClientWorkspaceScreen& screen) {
    connectCompanyDialogs(screen);
    connectUpdates(screen);
    connectSupportChat(screen);
    connectSuggestions(screen);
}
