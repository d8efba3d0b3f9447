// Dialogs shown on a small display: each lies inside the display's work area with its frame,
// and what cannot shrink that far scrolls instead of leaving its buttons off the screen.
#include "widgets/dialog_fit/dialog_fit.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/screen_info.h"
#include "run_task.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"

namespace {

// A display whose bottom 40 px the task bar takes; 1366 x 768 unless told.
class Display : public ScreenInfo {
public:
    // Public and mutable so a test can change the display between cases; primaryDisplay reads it
    // on every call. The work area is the size less 40 px of height, e.g. 1366x768 gives 1366x728.
    QSizeF size{1366, 768};
    DisplayInfo primaryDisplay() override { return {size, QPointF(0, 0), size - QSizeF(0, 40)}; }
    // A single display, so every dialog is fitted against this one's work area.
    QList<DisplayInfo> displays() override { return {primaryDisplay()}; }
    QPointF cursorPosition() override { return {}; }
};

// Work area for the default 1366x768 display: height 768 less the 40 px bar.
const QRect kWorkArea(0, 0, 1366, 728);

class DialogFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fitting is installed and the fake display registered before the parent is shown, so
        // every dialog opened in a test is measured against this display.
        DialogFit::install(*qApp);
        PlatformPlugins::setScreenInfo(display);
        // The parent fills the whole work area, so a dialog centred on it has the full area to fit
        // in.
        parent.resize(1366, 728);
        parent.move(0, 0);
        parent.show();
    }
    // Clearing the registered screen info keeps this fake display out of later tests.
    void TearDown() override { PlatformPlugins::setScreenInfo(nullptr); }

    // Held through a shared pointer so the test keeps a handle to change size after registering
    // it.
    std::shared_ptr<Display> display = std::make_shared<Display>();
    QWidget parent;
};

QString describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// A dialog whose "OK" sits under content of the given minimum height.
QDialog* dialogWithContent(QWidget* parent, QSize asked, int contentMinimumHeight, bool fixedLayout) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    // SetFixedSize makes the layout pin the dialog to its size hint, so resizing cannot shrink it;
    // the content is also fixed at the asked width and the given height.
    if (fixedLayout)
        layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* content = new QWidget;
    content->setMinimumSize(200, contentMinimumHeight);
    if (fixedLayout)
        content->setFixedSize(asked.width(), contentMinimumHeight);
    // Stretch factor 1 gives any spare height to the content, keeping OK at the bottom.
    layout->addWidget(content, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    // Named so the button can be found again, even after it has moved inside a scroll area.
    ok->setObjectName(QStringLiteral("ok"));
    layout->addWidget(ok);
    // Sets the asked size; whether it survives depends on the fitting done when the dialog opens.
    dialog->resize(asked);
    return dialog;
}

TEST_F(DialogFitTest, EveryDialogLiesInsideTheWorkAreaAndKeepsItsButtonsReachable) {
    struct Case {
        const char* name;
        QSize asked;
        int contentMinimumHeight;
        bool fixedLayout;
        // Whether the fitting is expected to wrap the content in a QScrollArea.
        bool scrolls;
    } cases[] = {
        // Shrinks: its content takes less than the area.
        {"taller than the area", {1080, 810}, 200, false, false},
        // Cannot shrink: a fixed layout, as the XML viewer's, or content taller than the area.
        {"fixed layout taller than the area", {1120, 780}, 780, true, true},
        {"content taller than the area", {900, 900}, 900, false, true},
        // Fits: keeps its size.
        {"small", {400, 200}, 60, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog* dialog = dialogWithContent(&parent, c.asked, c.contentMinimumHeight, c.fixedLayout);
        dialog->open();
        // Geometry is only final once the window is exposed, so the checks wait for it.
        ASSERT_TRUE(waitUntil([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }));
        const QRect frame = dialog->frameGeometry();
        // frameGeometry includes the window frame, so the title bar and borders must fit as well,
        // not just the client area.
        EXPECT_TRUE(kWorkArea.contains(frame)) << qPrintable(describe(frame));
        EXPECT_LE(dialog->height(), kWorkArea.height());
        auto* scroll = dialog->findChild<QScrollArea*>();
        // A scroll area must exist exactly when the case expects one, and never for content that
        // can shrink.
        EXPECT_EQ(scroll != nullptr, c.scrolls);
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok"));
        ASSERT_NE(ok, nullptr);
        if (scroll) {
            // Out of sight until scrolled to, but inside what scrolls.
            EXPECT_TRUE(scroll->widget()->isAncestorOf(ok));
            // Scrolling to the button brings it into the visible part; the short spin lets that
            // take effect before its position is read.
            scroll->ensureWidgetVisible(ok);
            spinFor(std::chrono::milliseconds(20));
        }
        // The button's rectangle in dialog coordinates; it must lie inside the dialog's rect to be
        // reachable.
        const QRect okOnDialog(ok->mapTo(dialog, QPoint()), ok->size());
        EXPECT_TRUE(dialog->rect().contains(okOnDialog)) << qPrintable(describe(okOnDialog));
        EXPECT_TRUE(ok->isVisible());
        // Only dialogs at least 60 px shorter than the area must keep their size. For example, 200
        // <= 728 - 60 = 668, so the small case must stay 400x200; the taller cases only have to
        // fit.
        if (c.asked.height() <= kWorkArea.height() - 60) {
            EXPECT_EQ(dialog->size(), c.asked);
        }
        dialog->close();
        // The spin lets the deletion requested by WA_DeleteOnClose run before the next case opens
        // a dialog.
        spinFor(std::chrono::milliseconds(20));
    }
}

// The real PDF viewer on the 1366x768 display must lie inside the work area and have its OK button
// inside its own rectangle.
TEST_F(DialogFitTest, PdfViewerOnASmallDisplayShowsItsOkButton) {
    auto* viewer = new PdfViewerDialog(QStringLiteral("DANFE NFC-e 1/4518"),
                                       QStringLiteral("/tmp/visualizadores/DANFE.pdf"), &parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->open();
    ASSERT_TRUE(waitUntil([&] { return viewer->windowHandle() && viewer->windowHandle()->isExposed(); }));
    EXPECT_TRUE(kWorkArea.contains(viewer->frameGeometry())) << qPrintable(describe(viewer->frameGeometry()));
    const QRect ok(viewer->okButton()->mapTo(viewer, QPoint()), viewer->okButton()->size());
    EXPECT_TRUE(viewer->rect().contains(ok)) << qPrintable(describe(ok));
    viewer->close();
}

// The expected sizes show bounds on the legacy look: the width stays at or below 1180 and the
// height at or above 520. For example, a 1024x640 display leaves 600 px of height, yet the viewer
// is 520 high.
TEST_F(DialogFitTest, LegacyDanfeViewerTakesItsSizeFromTheWorkArea) {
    const struct {
        QSizeF display;
        QSize size;
    } cases[] = {
        {{1366, 768}, {1180, 578}},  // width held at 1180
        {{1920, 1080}, {1180, 780}},
        {{1024, 640}, {904, 520}},  // height held at 520
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(QStringLiteral("%1x%2").arg(c.display.width()).arg(c.display.height())));
        // Set before the viewer is built, so its size comes from this case's work area.
        display->size = c.display;
        auto* viewer = new PdfViewerDialog(QStringLiteral("DANFE oficial NF-e 1/3310"),
                                           QStringLiteral("/tmp/visualizadores/DANFE-legado-1_3310.pdf"),
                                           PdfViewerDialog::legacyDanfeLook(), &parent);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->open();
        ASSERT_TRUE(waitUntil([&] { return viewer->windowHandle() && viewer->windowHandle()->isExposed(); }));
        EXPECT_EQ(viewer->size(), c.size);
        // This case's work area: the display less the 40 px bar, e.g. 1024x600 for 1024x640.
        const QRect area(QPoint(), c.display.toSize() - QSize(0, 40));
        EXPECT_TRUE(area.contains(viewer->frameGeometry())) << qPrintable(describe(viewer->frameGeometry()));
        viewer->close();
        spinFor(std::chrono::milliseconds(20));
    }
}

}  // namespace
