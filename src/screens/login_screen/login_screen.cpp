/*
 * Assembles the login screen: a scroll area whose content centres a frame capped at
 * kMaxContentWidth, which holds the brand and login panels in one box layout. The screen creates
 * the dialogs object, then the controller that uses it, binds the panel controls both ways to the
 * controller's properties, and turns button clicks and Enter into the controller's tasks through
 * startOwnedFlow. On every resize, arrangeFor switches the box layout between side by side and
 * stacked. Construction ends by starting loadSavedLogin, so a saved session can log in before any
 * input.
 */
#include "screens/login_screen/login_screen.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

#include "platform/owned_flow.h"
#include "screens/login_screen/login_panels.h"
#include "screens/login_screen/login_screen_controller.h"
#include "screens/login_screen/login_screen_dialogs.h"

// Delegates to the full constructor with openLinkInBrowser as the link opener.
LoginScreen::LoginScreen(PradelsoApiClient& client, SessionStore& sessionStore,
                         std::function<void(LoginResult)> onLoggedIn, QWidget* parent)
    : LoginScreen(client, sessionStore, std::move(onLoggedIn), openLinkInBrowser, parent) {}

LoginScreen::LoginScreen(PradelsoApiClient& client, SessionStore& sessionStore,
                         std::function<void(LoginResult)> onLoggedIn, LinkOpener linkOpener, QWidget* parent)
    : QWidget(parent), m_dialogs(std::make_unique<LoginScreenDialogs>(client, this)) {
    m_controller = new LoginScreenController(client, sessionStore, std::move(onLoggedIn), *m_dialogs,
                                             std::move(linkOpener), this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    root->addWidget(m_scroll);

    auto* content = new QWidget(m_scroll);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(content);
    frame->setMaximumWidth(kMaxContentWidth);
    centring->addStretch(1);
    // The frame has stretch 100 against 1 on each side, so it takes nearly all the width until it
    // reaches its maximum; then the side stretches split the rest. For example, a 1200-pixel
    // window leaves 220 pixels, 110 on each side.
    centring->addWidget(frame, 100);
    centring->addStretch(1);

    auto* frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    frameColumn->addStretch(1);
    // The layout has no parent of its own; frameColumn takes ownership when the layout is added to
    // it. arrangeFor sets the real direction afterwards.
    m_panels = new QBoxLayout(QBoxLayout::LeftToRight);
    frameColumn->addLayout(m_panels);
    frameColumn->addStretch(1);

    // Created in reading order, which is also the Tab order: "Abrir ajuda", then the fields
    // and buttons of the login panel from top to bottom.
    m_brand = new BrandPanel(frame);
    m_login = new LoginPanel(frame);
    // Brand stretch 1 against login stretch 0: side by side, the brand card takes the spare width
    // while the login card keeps its fixed width.
    m_panels->addWidget(m_brand, 1);
    m_panels->addWidget(m_login, 0);
    m_scroll->setWidget(content);

    connectController();
    // This uses the widget's width at construction; resizeEvent rearranges again once the real
    // size is known.
    arrangeFor(width());
    m_login->identifierField()->setFocus();
    startOwnedFlow(this, m_controller->loadSavedLogin());
}

LoginScreen::~LoginScreen() {
    // The controller is a child and would outlive its UI in ~QWidget.
    delete m_controller;
    m_controller = nullptr;
}

bool LoginScreen::sideBySideAt(int windowWidth) {
    // Worked case: with a 56-pixel total margin, a window of 876 gives 876 - 56 = 820 and puts the
    // panels side by side, while 875 stacks them. From 980 up, the content width is fixed at 924.
    return std::min(windowWidth, kMaxContentWidth) - 2 * kMargin >= kSideBySideWidth;
}

void LoginScreen::connectController() {
    LoginScreenController* controller = m_controller;
    QLineEdit* identifier = m_login->identifierField();
    QLineEdit* password = m_login->passwordField();
    QCheckBox* remember = m_login->rememberBox();

    // The checkbox is set before the connection exists, so this initial value is not sent back to
    // the controller.
    remember->setChecked(controller->remember());
    connect(identifier, &QLineEdit::textChanged, controller, &LoginScreenController::setIdentifier);
    connect(controller, &LoginScreenController::identifierChanged, identifier,
            [identifier](const QString& text) {
                // Comparing first leaves the field alone when the change came from typing in it,
                // because setText would move the cursor to the end and reset undo. The
                // controller's equality check also ends the round trip.
                if (identifier->text() != text)
                    identifier->setText(text);
            });
    connect(password, &QLineEdit::textChanged, controller, &LoginScreenController::setPassword);
    connect(controller, &LoginScreenController::passwordChanged, password, [password](const QString& text) {
        if (password->text() != text)
            password->setText(text);
    });
    connect(remember, &QCheckBox::toggled, controller, &LoginScreenController::setRemember);
    // setChecked with an unchanged value emits no toggled signal, so this binding does not loop.
    connect(controller, &LoginScreenController::rememberChanged, remember, &QCheckBox::setChecked);

    connect(controller, &LoginScreenController::busyChanged, this, [this, password](bool busy) {
        m_brand->setBusy(busy);
        m_login->setBusy(busy);
        // Disabling took the focus away; give it back where a retry starts.
        if (!busy && !isAncestorOf(QApplication::focusWidget()))
            password->setFocus();
    });

    auto startLogin = [this] {
        // The busy check keeps repeated clicks or Enter presses during a login from starting a
        // second task.
        if (!m_controller->busy())
            startOwnedFlow(this, m_controller->login());
    };
    // Enter in the identifier does nothing; Enter in the password logs in.
    connect(password, &QLineEdit::returnPressed, this, startLogin);
    connect(m_login->loginButton(), &QPushButton::clicked, this, startLogin);
    connect(m_login->registerButton(), &QPushButton::clicked, this,
            [this] { startOwnedFlow(this, m_controller->openRegisterDialog()); });
    // exitApp is an ordinary slot, not a task, so it is connected directly.
    connect(m_login->exitButton(), &QPushButton::clicked, controller, &LoginScreenController::exitApp);
    connect(m_brand->helpButton(), &QPushButton::clicked, this,
            [this] { startOwnedFlow(this, m_controller->openHelp()); });
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeFor(event->size().width());
}

void LoginScreen::arrangeFor(int windowWidth) {
    m_sideBySide = sideBySideAt(windowWidth);
    if (m_sideBySide) {
        m_panels->setDirection(QBoxLayout::LeftToRight);
        m_panels->setSpacing(22);
        m_brand->setMinimumHeight(0);
        // Stacked mode fixes the brand height by setting both the minimum and the maximum, so both
        // are reset here.
        m_brand->setMaximumHeight(QWIDGETSIZE_MAX);
        m_login->setMinimumWidth(kLoginPanelWidth);
        m_login->setMaximumWidth(kLoginPanelWidth);
        // An empty alignment lets the login card fill the height of its cell next to the brand
        // card.
        m_panels->setAlignment(m_login, Qt::Alignment());
    } else {
        m_panels->setDirection(QBoxLayout::TopToBottom);
        m_panels->setSpacing(18);
        // Stacked, the brand card is 360 pixels tall, and the login card can shrink below 390 wide
        // but no wider, centred horizontally.
        m_brand->setFixedHeight(360);
        m_login->setMinimumWidth(0);
        m_login->setMaximumWidth(kLoginPanelWidth);
        m_panels->setAlignment(m_login, Qt::AlignHCenter);
    }
}
