/*
 * Shows a BatchFiscalProgress in a modal dialog. The dialog has a header icon and title, a thin
 * bar, a summary, a stop note and a path line, and a stacked body that holds either the
 * per-document list painted by the tile delegate or a single panel. Each changed() signal calls
 * refresh, which rebuilds every widget from a fresh frame() plus finished() and cancelRequested().
 * The list reads the progress's own model, so row updates repaint without refresh. revealRequested
 * is merged into one animated scroll per event-loop turn. runBatchFiscalProgressDialog builds the
 * dialog, queues `start` for the next turn, awaits the dialog and turns an accepted close into the
 * run's result.
 */
#include "screens/notes_screen/batch_fiscal_progress_dialog.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/dialog_await.h"
#include "widgets/material_icons.h"
#include "widgets/wrapped_text_lines.h"

namespace {

// Grey secondary-text stylesheet; it is passed to setThemedStyleSheet as a palette-to-stylesheet
// function, so its colour comes from whatever palette it is given.
QString mutedHint(const OvrinPradelsoPalette& palette) {
    return QStringLiteral("color: %1; font-size: 12px;").arg(palette.textMuted.name());
}

// Tile geometry in pixels, shared by layoutTile, paint and tileHeight so that what is drawn fits
// the fixed row height; kDetailLineHeight multiplies the detail font's pixel size.
constexpr int kMargin = 8;
constexpr int kIconSize = 20;
constexpr int kIconGap = 10;
constexpr int kLabelGap = 8;
constexpr int kLabelMaxWidth = 130;
constexpr int kDetailGap = 4;
constexpr double kDetailLineHeight = 1.28;

// Rounds to the nearest whole pixel, halves away from zero, and never goes below 1: 11.5 becomes
// 12, 12.5 becomes 13 and 0.3 becomes 1.
QFont pixelFont(const QFont& base, double pixels, bool bold) {
    QFont font(base);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

struct TileFonts {
    QFont title;
    QFont label;
    QFont detail;
};

// The title follows the view font's pixel size, or 14 when the font is sized in points
// (pixelSize() is -1 then); the label is a bold 12 px and the detail a regular 13 px.
TileFonts tileFonts(const QFont& base) {
    return {pixelFont(base, base.pixelSize() > 0 ? base.pixelSize() : 14, true), pixelFont(base, 11.5, true),
            pixelFont(base, 12.5, false)};
}

struct TileLayout {
    QStringList title;
    QString label;  // elided
    int labelWidth = 0;
    QStringList detail;
    int titleLineHeight = 0;
    int detailLineHeight = 0;
};

// Example: at width 800 the text column is 800 - 16 - 20 - 10 = 754, and a 90 px status label
// leaves the title 754 - 8 - 90 = 656 px. A one-line title leaves the detail two lines; a two-line
// title leaves it one.
TileLayout layoutTile(const QModelIndex& index, const TileFonts& fonts, int width) {
    TileLayout tile;
    const int column = std::max(40, width - 2 * kMargin - kIconSize - kIconGap);
    const QString label = index.data(BatchFiscalProgressModel::DocumentStatusRole).toString();
    int titleWidth = column;
    if (!label.isEmpty()) {
        const QFontMetrics labelMetrics(fonts.label);
        tile.label = labelMetrics.elidedText(label, Qt::ElideRight, kLabelMaxWidth);
        // The width is capped at 130 so the space kept beside the title never exceeds the elision
        // width.
        tile.labelWidth = std::min(kLabelMaxWidth, labelMetrics.horizontalAdvance(tile.label));
        titleWidth = std::max(20, column - kLabelGap - tile.labelWidth);
    }
    // Three lines in all: the title takes up to two, the detail the rest (at least one).
    tile.title = wrappedTextLines(index.data(BatchFiscalProgressModel::TitleRole).toString(), fonts.title,
                                  titleWidth, 2);
    tile.detail = wrappedTextLines(index.data(BatchFiscalProgressModel::DetailLineRole).toString(),
                                   fonts.detail, column, 3 - int(tile.title.size()));
    tile.titleLineHeight = QFontMetrics(fonts.title).height();
    // Line height rounded up from the pixel size, e.g. 13 px * 1.28 = 16.64, so 17; tileHeight
    // repeats this formula and the two must stay equal.
    tile.detailLineHeight = int(std::ceil(fonts.detail.pixelSize() * kDetailLineHeight));
    return tile;
}

// Every row has one height, so that the list never measures rows out of view: a long batch
// costs the same to lay out as a short one.
int tileHeight(const TileFonts& fonts) {
    // Sized for the taller of the two three-line layouts, two title lines plus one detail or one
    // title plus two details, plus the gap. Example: title 17 and detail 17 give max(51, 51) + 4 =
    // 55, so 16 + max(22, 55) + 1 = 72. The 22 covers the icon's 2 px drop in paint.
    const int title = QFontMetrics(fonts.title).height();
    const int detail = int(std::ceil(fonts.detail.pixelSize() * kDetailLineHeight));
    const int text = std::max(2 * title + detail, title + 2 * detail) + kDetailGap;
    return 2 * kMargin + std::max(kIconSize + 2, text) + 1;  // + the divider
}

// Rendered at the device pixel ratio so the icon stays sharp on high-DPI screens.
QPixmap iconPixmap(MaterialIcon icon, const QColor& colour, int size, qreal ratio) {
    return MaterialIcons::icon(icon, colour).pixmap(QSize(size, size), ratio);
}

}  // namespace

// --- BatchFiscalProgressTileDelegate ------------------------------------------------------------

void BatchFiscalProgressTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(option.widget);
    const TileFonts fonts = tileFonts(option.font);
    // The layout is recomputed on each paint; with uniform sizes only visible rows reach here.
    const TileLayout tile = layoutTile(index, fonts, option.rect.width());
    painter->save();
    const QRect rect = option.rect;
    if (index.data(BatchFiscalProgressModel::ActiveRole).toBool())
        painter->fillRect(rect, palette.accentSoft);

    const auto icon = static_cast<MaterialIcon>(index.data(BatchFiscalProgressModel::IconRole).toInt());
    const QColor colour = index.data(BatchFiscalProgressModel::ColourRole).value<QColor>();
    // A painter without a device falls back to ratio 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect.left() + kMargin, rect.top() + kMargin + 2,
                        iconPixmap(icon, colour, kIconSize, ratio));

    const int left = rect.left() + kMargin + kIconSize + kIconGap;
    const int right = rect.right() - kMargin;
    int y = rect.top() + kMargin;
    painter->setPen(palette.text);
    painter->setFont(fonts.title);
    const QFontMetrics titleMetrics(fonts.title);
    // Each line is placed by its baseline (top plus ascent) and then steps down one font height.
    for (const QString& line : tile.title) {
        painter->drawText(QPoint(left, y + titleMetrics.ascent()), line);
        y += tile.titleLineHeight;
    }
    if (!tile.label.isEmpty()) {
        painter->setPen(palette.textMuted);
        painter->setFont(fonts.label);
        // The status label sits right-aligned on the first title line; its width was taken out of
        // titleWidth, so the two never overlap. The +1 makes the rectangle end exactly at the
        // inclusive `right`.
        const QRect labelRect(right - tile.labelWidth + 1, rect.top() + kMargin, tile.labelWidth,
                              tile.titleLineHeight);
        painter->drawText(labelRect, Qt::AlignRight | Qt::AlignVCenter, tile.label);
    }
    y += kDetailGap;
    painter->setPen(palette.text);
    painter->setFont(fonts.detail);
    const QFontMetrics detailMetrics(fonts.detail);
    // Centres the font inside the taller detail line: a 17 px line and a 15 px font leave 1 px
    // above.
    const int lead = (tile.detailLineHeight - detailMetrics.height()) / 2;
    for (const QString& line : tile.detail) {
        painter->drawText(QPoint(left, y + lead + detailMetrics.ascent()), line);
        y += tile.detailLineHeight;
    }
    // Every row but the last gets a divider on its bottom pixel, the +1 counted in tileHeight.
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(palette.border);
        painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
    painter->restore();
}

QSize BatchFiscalProgressTileDelegate::sizeHint(const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const {
    Q_UNUSED(index);
    // Before the view has a width, 800 is assumed; the height never depends on the row or the
    // width.
    const int width = option.rect.width() > 0 ? option.rect.width() : 800;
    return {width, tileHeight(tileFonts(option.font))};
}

// --- BatchFiscalProgressDialog --------------------------------------------------------------------

BatchFiscalProgressDialog::BatchFiscalProgressDialog(BatchFiscalProgress* progress, QWidget* parent)
    : QDialog(parent), m_progress(progress) {
    setModal(true);
    // With no close button and reject() overridden to do nothing, neither Escape nor the window
    // can close the dialog; only OK's accept does.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(24, 24);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ThemeStyle::enlarged(m_title->font(), 1.3));
    header->addWidget(m_icon);
    header->addWidget(m_title, 1);
    layout->addLayout(header);

    m_content = new QWidget(this);
    // The 840 px width is also the path line's elision width in refresh.
    m_content->setFixedWidth(840);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new QProgressBar(m_content);
    m_bar->setTextVisible(false);
    // The bar counts in thousandths so that refresh can map a 0..1 fraction onto it.
    m_bar->setRange(0, 1000);
    // The brand colour on a tint of it: the palette's highlight is the soft selection tint,
    // which made a full bar look empty.
    QColor track = QColor::fromRgba(kBrandRed);
    // The track is the brand colour at 22% opacity, and the chunk is the solid colour.
    track.setAlphaF(0.22);
    m_bar->setFixedHeight(4);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 2px; background: %1; }"
                                        "QProgressBar::chunk { border-radius: 2px; background: %2; }")
                             .arg(track.name(QColor::HexArgb), QColor::fromRgba(kBrandRed).name()));
    column->addWidget(m_bar);
    column->addSpacing(10);
    m_summary = new QLabel(m_content);
    m_summary->setTextFormat(Qt::PlainText);
    column->addWidget(m_summary);
    m_stopNote = new QLabel(m_content);
    m_stopNote->setTextFormat(Qt::PlainText);
    m_stopNote->setWordWrap(true);
    m_stopNote->setContentsMargins(0, 4, 0, 0);
    ThemeStyle::setThemedStyleSheet(m_stopNote, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("color: %1;").arg(warningTextColour(palette).name());
    });
    m_stopNote->hide();
    column->addWidget(m_stopNote);
    m_path = new QLabel(m_content);
    m_path->setTextFormat(Qt::PlainText);
    ThemeStyle::setThemedStyleSheet(m_path, mutedHint);
    m_path->hide();
    column->addWidget(m_path);
    column->addSpacing(12);

    m_body = new QStackedWidget(m_content);
    m_list = new QListView(m_body);
    // The list shows the progress's own model, so the dialog must not outlive the progress.
    m_list->setModel(&progress->model());
    m_list->setItemDelegate(new BatchFiscalProgressTileDelegate(m_list));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setResizeMode(QListView::Adjust);
    // Uniform sizes let the view take one sizeHint for all rows, matching tileHeight.
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(0);
    m_list->setFocusPolicy(Qt::NoFocus);
    ThemeStyle::setThemedStyleSheet(m_list, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral(
                   "QListView { border: 1px solid %1; border-radius: 8px; background: %2; padding: 8px; }")
            .arg(palette.border.name(), palette.surface.name());
    });
    m_body->addWidget(m_list);

    m_panel = new QFrame(m_body);
    m_panel->setObjectName(QStringLiteral("batchProgressPanel"));
    ThemeStyle::setThemedStyleSheet(m_panel, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("#batchProgressPanel { border: 1px solid %1; border-radius: 8px; }")
            .arg(palette.border.name());
    });
    auto* panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(16, 16, 16, 16);
    m_panelIcon = new QLabel(m_panel);
    m_panelIcon->setFixedSize(32, 32);
    m_panelHeading = new QLabel(m_panel);
    m_panelHeading->setTextFormat(Qt::PlainText);
    m_panelHeading->setWordWrap(true);
    QFont bold = m_panelHeading->font();
    bold.setBold(true);
    m_panelHeading->setFont(bold);
    m_panelDetail = new QLabel(m_panel);
    m_panelDetail->setTextFormat(Qt::PlainText);
    m_panelDetail->setWordWrap(true);
    m_panelNote = new QLabel(m_panel);
    m_panelNote->setTextFormat(Qt::PlainText);
    m_panelNote->setWordWrap(true);
    ThemeStyle::setThemedStyleSheet(m_panelNote, mutedHint);
    panel->addWidget(m_panelIcon);
    panel->addWidget(m_panelHeading);
    panel->addWidget(m_panelDetail);
    panel->addWidget(m_panelNote);
    panel->addStretch(1);
    m_body->addWidget(m_panel);
    column->addWidget(m_body, 1);
    layout->addWidget(m_content, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_stop = new QPushButton(QStringLiteral("Cancelar apos atual"), this);
    ThemeStyle::setButtonVariant(m_stop, ThemeStyle::ButtonVariant::Text);
    m_stop->setAutoDefault(false);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    ThemeStyle::setButtonVariant(m_ok, ThemeStyle::ButtonVariant::Filled);
    m_ok->hide();
    buttons->addWidget(m_stop);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    setTabOrder(m_stop, m_ok);

    // Drives the scrollbar value from the current offset to the target over 180 ms, easing out.
    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(180);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_list->verticalScrollBar()->setValue(value.toInt()); });

    // m_progress is a QPointer, so a click after the progress is gone does nothing.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_progress)
            m_progress->requestCancel();
    });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(progress, &BatchFiscalProgress::changed, this, &BatchFiscalProgressDialog::refresh);
    connect(progress, &BatchFiscalProgress::revealRequested, this, &BatchFiscalProgressDialog::revealRow);
    // The first draw shows the frame from before the run starts, since `start` is only queued.
    refresh();
}

void BatchFiscalProgressDialog::refresh() {
    if (!m_progress)
        return;
    const BatchProgressFrame frame = m_progress->frame();
    m_title->setText(frame.title);
    setWindowTitle(frame.title);
    // The header pixmap is re-rendered only when the icon or colour changes; m_iconShown forces
    // the first render.
    if (!m_iconShown || frame.headerIcon != m_headerIcon || frame.headerColour != m_headerColour) {
        m_iconShown = true;
        m_headerIcon = frame.headerIcon;
        m_headerColour = frame.headerColour;
        m_icon->setPixmap(iconPixmap(frame.headerIcon, frame.headerColour, 24, devicePixelRatioF()));
    }
    // A set fraction is clamped and scaled, e.g. 0.4567 gives 457; no fraction sets range 0..0,
    // which the bar shows as busy.
    if (frame.progress) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::lround(std::clamp(*frame.progress, 0.0, 1.0) * 1000)));
    } else {
        m_bar->setRange(0, 0);
    }
    m_summary->setText(frame.summary);
    m_stopNote->setText(frame.stopNote);
    m_stopNote->setVisible(!frame.stopNote.isEmpty());
    // The path is elided in the middle to 840 px; the tooltip keeps the full text, which pathText
    // returns.
    m_path->setText(m_path->fontMetrics().elidedText(frame.pathLine, Qt::ElideMiddle, 840));
    m_path->setToolTip(frame.pathLine);
    m_path->setVisible(!frame.pathLine.isEmpty());
    if (frame.panel) {
        // m_panelIconShown starts empty, so the first panel always renders its icon.
        if (frame.panel->icon != m_panelIconShown || frame.panel->colour != m_panelColour) {
            m_panelIconShown = frame.panel->icon;
            m_panelColour = frame.panel->colour;
            m_panelIcon->setPixmap(
                iconPixmap(frame.panel->icon, frame.panel->colour, 32, devicePixelRatioF()));
        }
        m_panelHeading->setText(frame.panel->heading);
        m_panelDetail->setText(frame.panel->detail);
        m_panelDetail->setVisible(!frame.panel->detail.isEmpty());
        m_panelNote->setText(frame.panel->note);
        m_panelNote->setVisible(!frame.panel->note.isEmpty());
        m_body->setCurrentWidget(m_panel);
    } else {
        m_body->setCurrentWidget(m_list);
    }
    // Height comes from the frame, 500 unless the variant's hook sets another.
    m_content->setFixedHeight(frame.height);

    const bool finished = m_progress->finished();
    m_stop->setVisible(!finished);
    // After a cancel request the stop button turns into a disabled "Cancelando..." until the run
    // finishes and hides it.
    m_stop->setEnabled(!m_progress->cancelRequested());
    m_stop->setText(m_progress->cancelRequested() ? QStringLiteral("Cancelando...")
                                                  : QStringLiteral("Cancelar apos atual"));
    // The isHidden check makes OK become default and take focus only once, not on every later
    // refresh, so Enter then closes the dialog.
    if (finished && m_ok->isHidden()) {
        m_ok->show();
        m_ok->setDefault(true);
        m_ok->setFocus(Qt::OtherFocusReason);
    }
}

QString BatchFiscalProgressDialog::titleText() const {
    return m_title->text();
}

QString BatchFiscalProgressDialog::summaryText() const {
    return m_summary->text();
}

QString BatchFiscalProgressDialog::stopNoteText() const {
    return m_stopNote->text();
}

// isHidden rather than isVisible, so the answer holds even while the dialog itself is not shown.
bool BatchFiscalProgressDialog::stopNoteShown() const {
    return !m_stopNote->isHidden();
}

QWidget* BatchFiscalProgressDialog::shownPanel() const {
    return m_body->currentWidget() == m_panel ? m_panel : nullptr;
}

QString BatchFiscalProgressDialog::panelText() const {
    // The three panel texts are always joined with newlines, even when detail or note is hidden.
    return m_panelHeading->text() + QLatin1Char('\n') + m_panelDetail->text() + QLatin1Char('\n') +
           m_panelNote->text();
}

QString BatchFiscalProgressDialog::pathText() const {
    return m_path->isHidden() ? QString() : m_path->toolTip();
}

void BatchFiscalProgressDialog::revealRow(int row) {
    // After the next paint, so that rows changed in the same turn are laid out; a burst of
    // requests scrolls once, to the last row asked for.
    const bool scheduled = m_pendingReveal >= 0;
    // m_pendingReveal is -1 when no scroll is queued; later requests in the same turn only replace
    // the target.
    m_pendingReveal = row;
    if (scheduled)
        return;
    // The timer checks the QPointer before touching the dialog, in case it is destroyed while
    // queued.
    QPointer<BatchFiscalProgressDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const int target = self->m_pendingReveal;
        self->m_pendingReveal = -1;
        self->scrollAnimated(target);
    });
}

void BatchFiscalProgressDialog::scrollAnimated(int row) {
    const int count = m_list->model() ? m_list->model()->rowCount() : 0;
    // Rows past the end are clamped below; no rows or a negative row do nothing.
    if (count <= 0 || row < 0)
        return;
    QScrollBar* bar = m_list->verticalScrollBar();
    // A running animation is stopped, and the current scrollbar value becomes the new start.
    m_scroll->stop();
    const int from = bar->value();
    // scrollTo works out the clamped offset that puts the row on top; the animation then
    // moves there from where the list was.
    m_list->scrollTo(m_list->model()->index(std::min(row, count - 1), 0), QAbstractItemView::PositionAtTop);
    const int to = bar->value();
    if (to == from)
        return;
    // scrollTo has already jumped; the bar is put back before anything repaints so the move shows
    // only as the animation.
    bar->setValue(from);
    m_scroll->setStartValue(from);
    m_scroll->setEndValue(to);
    m_scroll->start();
}

QCoro::Task<std::optional<BatchInvalidationProgressResult>> runBatchFiscalProgressDialog(
    QWidget* parent, BatchFiscalProgress* progress, std::function<void()> start) {
    QPointer<BatchFiscalProgress> guard(progress);
    QPointer<BatchFiscalProgressDialog> dialog = new BatchFiscalProgressDialog(progress, parent);
    // The dialog is deleted below with deleteLater once the await returns, not when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // The dialog is the timer's context, so `start` runs on the next event-loop turn after
    // awaitDialog is entered, and not at all if the dialog is gone by then.
    QTimer::singleShot(0, dialog.data(), [start] {
        if (start)
            start();
    });
    const int code = co_await awaitDialog(dialog.data());
    if (dialog)
        dialog->deleteLater();
    std::optional<BatchInvalidationProgressResult> result;
    // A result comes only from an accepted close with the progress still alive; otherwise the
    // optional stays empty.
    if (code == QDialog::Accepted && guard)
        result = guard->result();
    co_return result;
}
