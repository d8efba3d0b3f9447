#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "models/account_records.h"
#include "platform/link_launcher.h"

class BrandPanel;
class LoginPanel;
class LoginScreenController;
class LoginScreenDialogs;
class PradelsoApiClient;
class QBoxLayout;
class QScrollArea;
class SessionStore;

// The home of the application while nobody is logged in. Starts the resume of the saved
// login at once; every way in ends with one call of onLoggedIn. The shell builds a new
// screen at start and after each logout.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 980;
    static constexpr int kMargin = 28;
    // The content width, inside the margins, from which the panels sit side by side.
    static constexpr int kSideBySideWidth = 820;
    static constexpr int kLoginPanelWidth = 390;

    LoginScreen(PradelsoApiClient& client, SessionStore& sessionStore,
                std::function<void(LoginResult)> onLoggedIn, QWidget* parent = nullptr);
    // Tests pass a link opener that starts no browser.
    LoginScreen(PradelsoApiClient& client, SessionStore& sessionStore,
                std::function<void(LoginResult)> onLoggedIn, LinkOpener linkOpener,
                QWidget* parent = nullptr);

    LoginScreenController& controller() const { return *m_controller; }
    BrandPanel* brandPanel() const { return m_brand; }
    LoginPanel* loginPanel() const { return m_login; }
    bool isSideBySide() const { return m_sideBySide; }
    ~LoginScreen() override;

    // Whether a window of this logical width shows the panels side by side.
    static bool sideBySideAt(int windowWidth);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectController();
    void arrangeFor(int windowWidth);

    std::unique_ptr<LoginScreenDialogs> m_dialogs;  // the controller's UI; outlives it (a child)
    LoginScreenController* m_controller = nullptr;
    QScrollArea* m_scroll = nullptr;
    QBoxLayout* m_panels = nullptr;
    BrandPanel* m_brand = nullptr;
    LoginPanel* m_login = nullptr;
    bool m_sideBySide = true;
};
