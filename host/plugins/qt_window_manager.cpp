/*
 * Carries out the window manager's requests on one top-level widget and reports the displays and
 * the cursor from Qt's screens. Each window call here checks the guarded pointer first, so once
 * the window is deleted the calls do nothing and size gives an empty size.
 */
#include "qt_window_manager.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

QtWindowManager::QtWindowManager(QWidget* window) : m_window(window) {}

void QtWindowManager::setNormalTitleBar(bool windowButtonsVisible) {
    if (!m_window)
        return;
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (windowButtonsVisible)
        flags |= Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    // Changing the flags hides the window under Qt, so a shown window needs show again afterwards.
    m_window->setWindowFlags(flags);
}

void QtWindowManager::leaveFullScreen() {
    // Clears only the full-screen bit and leaves the maximized or minimized state as it was.
    if (m_window)
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
}

void QtWindowManager::unmaximize() {
    if (m_window)
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
}

void QtWindowManager::restore() {
    if (m_window)
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
}

void QtWindowManager::setSize(QSizeF size) {
    if (m_window)
        m_window->resize(size.toSize());
}

QSizeF QtWindowManager::size() {
    return m_window ? QSizeF(m_window->size()) : QSizeF();
}

void QtWindowManager::setPosition(QPointF topLeft) {
    if (m_window)
        m_window->move(topLeft.toPoint());
}

void QtWindowManager::setMinimumSize(QSizeF size) {
    if (m_window)
        m_window->setMinimumSize(size.toSize());
}

void QtWindowManager::setTitle(const QString& title) {
    if (m_window)
        m_window->setWindowTitle(title);
}

void QtWindowManager::show() {
    if (m_window)
        m_window->show();
}

void QtWindowManager::maximize() {
    if (m_window)
        m_window->showMaximized();
}

void QtWindowManager::focus() {
    if (!m_window)
        return;
    // An open modal dialog keeps the front and the keyboard.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    m_window->raise();
    m_window->activateWindow();
}

void QtWindowManager::close() {
    if (m_window)
        m_window->close();
}

namespace {
// A null screen gives a default DisplayInfo.
DisplayInfo describe(const QScreen* screen) {
    DisplayInfo display;
    if (!screen)
        return display;
    display.size = screen->geometry().size();
    // The available geometry leaves out the panels and task bars that the system reserves.
    display.visiblePosition = screen->availableGeometry().topLeft();
    display.visibleSize = screen->availableGeometry().size();
    return display;
}
}  // namespace

DisplayInfo QtScreenInfo::primaryDisplay() {
    return describe(QGuiApplication::primaryScreen());
}

QList<DisplayInfo> QtScreenInfo::displays() {
    QList<DisplayInfo> all;
    for (const QScreen* screen : QGuiApplication::screens())
        all.append(describe(screen));
    return all;
}

QPointF QtScreenInfo::cursorPosition() {
    return QCursor::pos();
}
