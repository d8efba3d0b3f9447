/*
 * Checks that ElidingComboBox shows its current item, or its placeholder when no item is chosen,
 * cut with a trailing ellipsis when it does not fit the edit field. The list keeps the full label
 * and its data. Each case builds a fresh box at a given width and compares shownText with the full
 * text.
 */
#include "widgets/eliding_combo_box.h"

#include <QFontMetrics>
#include <QStyleOptionComboBox>

#include <gtest/gtest.h>

namespace {

// U+2026, the single ellipsis character a cut text must end with.
const QChar kEllipsis(0x2026);

// The width the field has for its text, as the style lays it out.
int fieldWidth(const ElidingComboBox& box) {
    // Measures the edit field the way the style lays it out, so the check uses the room the text
    // really has rather than the whole box width.
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.rect = box.rect();
    return box.style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box)
        .width();
}

TEST(ElidingComboBox, TheClosedFieldCutsWithAnEllipsisWhatDoesNotFit) {
    const QString longLabel =
        "Atacadao Nordeste de Alimentos Ltda | 07526557000100 | Jaboatao dos Guararapes/PE";
    const struct {
        const char* name;
        QString item;  // empty: no item, the placeholder shows
        QString placeholder;
        int width;
        bool cut;
    } cases[] = {
        {"short label", "Mercado | 11222333000181", "", 360, false},
        {"long label, normal width", longLabel, "", 360, true},
        {"long label, compact width", longLabel, "", 290, true},
        {"long placeholder", "", "Nenhuma empresa do sistema antigo carregada", 160, true},
        {"placeholder that fits", "", "Todas", 160, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ElidingComboBox box;
        box.setPlaceholderText(c.placeholder);
        if (!c.item.isEmpty())
            box.addItem(c.item, QStringLiteral("302"));
        // Index -1 leaves no current item, so the placeholder is what shows.
        box.setCurrentIndex(c.item.isEmpty() ? -1 : 0);
        box.resize(c.width, box.sizeHint().height());
        const QString full = c.item.isEmpty() ? c.placeholder : c.item;
        const QString shown = box.shownText();
        if (!c.cut) {
            EXPECT_EQ(shown, full);
            continue;
        }
        ASSERT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
        // A cut text minus its ellipsis must be a prefix of the full one, and it must fit the
        // field's width in the box's font.
        EXPECT_TRUE(full.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_LE(box.fontMetrics().horizontalAdvance(shown), fieldWidth(box));
        // The list keeps the whole label and the value.
        if (!c.item.isEmpty()) {
            EXPECT_EQ(box.itemText(0), c.item);
            EXPECT_EQ(box.currentData().toString(), "302");
        }
    }
}

}  // namespace
