// The detail panel drew on a black, never painted area: earlier contents stayed on screen
// behind the new ones ("Nenhum comentario ainda." over real comments).
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "sample_routes.h"
#include "screens/suggestions_screen/suggestion_detail_panel.h"
#include "screens/suggestions_screen/suggestions_board_dialog.h"
#include "stand_in_server.h"
#include "theme/ovrin_pradelso_theme.h"
#include "theme/theme_style.h"

using namespace std::chrono_literals;

namespace {

// Formats a colour as unpadded lowercase hex, so a failed comparison prints readable colours
// instead of large decimals.
std::string hex(QRgb rgb) {
    return QString::number(rgb, 16).toStdString();
}

TEST(SuggestionDetailLook, TheScrollingAreaPaintsThePanelSurfaceAndHoldsOnlyTheShownContent) {
    for (const OvrinPradelsoTheme& theme : {OvrinPradelsoTheme::light(), OvrinPradelsoTheme::gray()}) {
        ThemeStyle::apply(*qApp, theme);
        StandInServer server;
        server.serveFixtures(OVRIN_TEST_FIXTURES);
        addSampleRoutes(server, OVRIN_TEST_FIXTURES);
        PradelsoApiClient client;
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        QWidget window;
        window.resize(1366, 768);
        window.show();
        // The opening task is kept and awaited after reject(), so the dialog's coroutine finishes
        // inside the loop iteration.
        auto opening =
            showPradelsoSuggestionsDialog(&window, client, PradelsoUser{}, std::nullopt, std::nullopt);
        SuggestionsBoardDialog* board = nullptr;
        // Waits until the board exists, its list has loaded and the first detail has finished
        // loading.
        ASSERT_TRUE(waitUntil([&] {
            board = window.findChild<SuggestionsBoardDialog*>();
            return board && !board->state().loading() && board->state().detail() &&
                   !board->state().loadingDetail();
        }));
        // Another suggestion and back: one content only, the comments of the shown one.
        const QList<PradelsoSuggestion> items = board->state().items();
        ASSERT_EQ(items.size(), 2);
        // Switching away and back rebuilds the panel twice; a leftover widget would show up as a
        // second detailContent.
        runTask(board->state().openDetail(items.at(1)));
        runTask(board->state().openDetail(items.at(0)));
        // Gives pending deletions and repaints time to run before the widget tree is inspected.
        spinFor(50ms);
        SuggestionDetailPanel* panel = board->detailPanel();
        const QList<QWidget*> contents = panel->findChildren<QWidget*>(QStringLiteral("detailContent"));
        ASSERT_EQ(contents.size(), 1);
        QWidget* content = contents.first();
        // The shown suggestion has comments, so the empty-history label must be absent; its
        // presence would mean the other suggestion's content stayed behind.
        EXPECT_EQ(content->findChild<QLabel*>(QStringLiteral("historyEmpty")), nullptr);

        // The gap under the description is the panel's surface, not black.
        const QWidget* description = content->findChild<QWidget*>(QStringLiteral("descriptionBox"));
        ASSERT_NE(description, nullptr);
        auto* scroll = panel->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        const QImage shot = scroll->viewport()->grab().toImage();
        // A point 6 px from the left and 5 px below the description box, inside the viewport's own
        // coordinates.
        const QPoint gap(6, description->geometry().bottom() + 5);
        EXPECT_EQ(hex(shot.pixel(gap)), hex(theme.colours().surface.rgba()));
        // The bottom-right corner of the viewport must not be opaque black.
        EXPECT_EQ(hex(shot.pixel(shot.width() - 2, shot.height() - 2)) == hex(0xFF000000), false);

        board->reject();
        runTask(std::move(opening));
    }
    ThemeStyle::apply(*qApp, OvrinPradelsoTheme::light());
}

}  // namespace
