/*
 * Shows the suggestion selected in a SuggestionsBoardState. A stacked layout switches between an
 * empty-selection label and a main page made of a header, scrolling content and a comment bar.
 * refresh runs on every changed signal of the state: it updates the header and buttons, then
 * rebuildContent builds a fresh content widget and swaps it into the scroll area. Like, send and
 * comment removal start the state's tasks through startOwnedFlow with the panel as owner. The
 * comment text is mirrored between the editor and the state in both directions. Attachment
 * pictures come from the shared SuggestionImageLoader and repaint when it reports their url
 * finished.
 */
#include "screens/suggestions_screen/suggestion_detail_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTask>

#include "platform/owned_flow.h"
#include "screens/suggestions_screen/suggestion_board_texts.h"
#include "screens/suggestions_screen/suggestion_board_widgets.h"
#include "screens/suggestions_screen/suggestion_image_loader.h"
#include "screens/suggestions_screen/suggestions_board_state.h"
#include "theme/theme_style.h"
#include "widgets/flow_layout.h"

namespace {

// Card width for attachments. The name is cut at kCardWidth - 12 to allow for the card's 6-pixel
// side margins.
constexpr int kCardWidth = 160;
constexpr int kImageHeight = 96;

// One attachment's picture: covers its box and is cropped; a broken-image box when the
// picture can't be had.
class AttachmentThumbnail : public QWidget {
public:
    // The loader is held by reference and must outlive the thumbnail. The connection is made
    // before request, so a finished signal emitted during request still arrives.
    AttachmentThumbnail(SuggestionImageLoader& images, const QString& url, QWidget* parent)
        : QWidget(parent), m_images(images), m_url(url) {
        setObjectName(QStringLiteral("attachmentThumbnail"));
        setFixedHeight(kImageHeight);
        connect(&images, &SuggestionImageLoader::finished, this, [this](const QString& finished) {
            // Every thumbnail hears every finished url, so each one repaints only for its own.
            if (finished == m_url)
                update();
        });
        images.request(url);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        QPainterPath clip;
        clip.addRoundedRect(box, 6, 6);
        // Only the Ready and Broken states paint anything; any other state leaves the box blank.
        const SuggestionImageLoader::State state = m_images.state(m_url);
        if (state == SuggestionImageLoader::State::Ready) {
            const QImage image = m_images.image(m_url);
            // Cover scaling: a 400x200 image in a 148x96 box takes the larger factor, 0.48, and
            // becomes 192x96. Centred, 22 pixels spill off each side, and the rounded clip hides
            // them.
            const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            p.setClipPath(clip);
            p.drawImage(target, image);
        } else if (state == SuggestionImageLoader::State::Broken) {
            p.fillPath(clip, palette.surface);
            // The 28-pixel broken-image icon is centred by half its size on each axis.
            const int size = 28;
            p.drawPixmap(QPoint(width() / 2 - size / 2, height() / 2 - size / 2),
                         suggestionIconPixmap(SuggestionIcon::BrokenImage, palette.textMuted, size,
                                              devicePixelRatioF()));
        }
    }

private:
    SuggestionImageLoader& m_images;
    QString m_url;
};

// A comment's body: selectable, at most four lines high, scrolling when longer.
class EventBody : public QScrollArea {
public:
    // Creates the label as the scroll area's widget, with selectable text and a one-line starting
    // height.
    EventBody(const QString& text, const QColor& colour, QWidget* parent) : QScrollArea(parent) {
        m_label = plainLabel(text, 12, this);
        m_label->setObjectName(QStringLiteral("eventBody"));
        m_label->setWordWrap(true);
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
        setWidget(m_label);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The starting height is one line plus two pixels, kept until the first resize measures
        // the real wrapped height.
        setFixedHeight(m_label->fontMetrics().lineSpacing() + 2);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // With a line spacing of 15, the cap is 4*15*122/100 + 2 = 75 pixels. Integer arithmetic
        // drops the fraction.
        const int needed = m_label->heightForWidth(viewport()->width());
        const int cap = 4 * m_label->fontMetrics().lineSpacing() * 122 / 100 + 2;
        // The height is at least one line and at most the cap; longer text scrolls inside.
        const int height = std::min(std::max(needed, m_label->fontMetrics().lineSpacing()), cap);
        // The height is only set when it differs, which avoids feeding another resize for the same
        // size.
        if (height != this->height())
            setFixedHeight(height);
    }

private:
    QLabel* m_label = nullptr;
};

// The selector names the frame by object name, so the background and border do not spread to child
// frames. The colours are fixed at call time.
QFrame* roundedBox(const QString& name, const QColor& background, const QColor& border, int radius,
                   QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
            .arg(name, background.name(), border.name())
            .arg(radius));
    return box;
}

QWidget* attachmentStrip(SuggestionImageLoader& images,
                         const QList<PradelsoSuggestionAttachment>& attachments,
                         const OvrinPradelsoPalette& palette, QWidget* parent) {
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("attachmentStrip"));
    // FlowLayout wraps the fixed-width cards onto new rows with 8-pixel gaps.
    auto* flow = new FlowLayout(8, 8, strip);
    for (const PradelsoSuggestionAttachment& attachment : attachments) {
        QFrame* card =
            roundedBox(QStringLiteral("attachmentCard"), palette.surfaceMuted, palette.border, 8, strip);
        card->setFixedWidth(kCardWidth);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(5);
        column->addWidget(new AttachmentThumbnail(images, attachment.url, card));
        QLabel* name = plainLabel(QString(), 11, card);
        name->setObjectName(QStringLiteral("attachmentName"));
        ThemeStyle::setThemedStyleSheet(name, [](const OvrinPradelsoPalette& p) {
            return QStringLiteral("color: %1; border: none; background: transparent;").arg(p.text.name());
        });
        // The file name is cut once, at build time, to fit the card's inner width. The fixed card
        // width makes a later re-cut unnecessary.
        name->setText(name->fontMetrics().elidedText(attachment.fileName, Qt::ElideRight, kCardWidth - 12));
        name->setToolTip(QString());
        column->addWidget(name);
        flow->addWidget(card);
    }
    return strip;
}

QWidget* eventTile(const PradelsoSuggestionEvent& event, const OvrinPradelsoPalette& palette,
                   std::function<void(const PradelsoSuggestionEvent&)> remove, QWidget* parent) {
    const bool dark = isDarkPalette(palette);
    // The tile's colours are fixed from the palette passed in, while the meta line follows the
    // theme through its own lambda.
    QFrame* tile = roundedBox(QStringLiteral("eventTile"), palette.surfaceMuted, palette.border, 7, parent);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 6, 6, 6);
    column->setSpacing(3);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel* type = plainLabel(event.typeLabel, 12, tile, true);
    type->setObjectName(QStringLiteral("eventType"));
    type->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(suggestionAccent(dark).name()));
    row->addWidget(type);
    QLabel* meta = plainLabel(QString(), 11, tile);
    meta->setObjectName(QStringLiteral("eventMeta"));
    ThemeStyle::setThemedStyleSheet(meta, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("color: %1; border: none;").arg(p.textMuted.name());
    });
    // An Ignored horizontal policy lets a long user-and-date line shrink instead of widening the
    // tile.
    meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    meta->setText(event.userLabel + QStringLiteral(" - ") + suggestionDateTimeLabel(event.createdAt));
    row->addWidget(meta, 1);
    // The remove button exists only when the event says it can be deleted.
    if (event.canDelete) {
        auto* removeButton = new QToolButton(tile);
        removeButton->setObjectName(QStringLiteral("eventRemove"));
        removeButton->setFixedSize(28, 24);
        removeButton->setAutoRaise(true);
        removeButton->setIcon(suggestionIcon(SuggestionIcon::Delete, suggestionAccent(dark), 16));
        removeButton->setIconSize(QSize(16, 16));
        removeButton->setToolTip(QStringLiteral("Excluir comentario"));
        removeButton->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; border: none; }"));
        // The lambda holds copies of the callback and the event, so a click still carries the
        // right event after the detail list changes. The connection ends with the tile.
        QObject::connect(removeButton, &QToolButton::clicked, tile, [remove, event] { remove(event); });
        row->addWidget(removeButton);
    }
    column->addLayout(row);
    // Events without a body show only their header row.
    if (!event.body.isEmpty())
        column->addWidget(new EventBody(event.body, palette.text, tile));
    return tile;
}

}  // namespace

// Builds both stack pages, connects the controls to the state, and then sizes the comment field
// and shows the current state once.
SuggestionDetailPanel::SuggestionDetailPanel(SuggestionsBoardState& state, SuggestionImageLoader& images,
                                             QWidget* parent)
    : QFrame(parent), m_state(state), m_images(images) {
    setObjectName(QStringLiteral("suggestionDetailPanel"));
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(parent);
    setStyleSheet(QStringLiteral("QFrame#suggestionDetailPanel { background: %1; border: 1px solid %2;"
                                 " border-radius: 8px; }")
                      .arg(palette.surface.name(), palette.border.name()));
    // The empty label is added first and the main page second; refresh switches between them with
    // setCurrentWidget.
    auto* stack = new QStackedLayout(this);

    m_empty = plainLabel(QStringLiteral("Selecione uma sugestao."), 13, this);
    static_cast<QLabel*>(m_empty)->setAlignment(Qt::AlignCenter);
    m_empty->setObjectName(QStringLiteral("detailEmpty"));
    stack->addWidget(m_empty);

    m_main = new QWidget(this);
    stack->addWidget(m_main);
    auto* column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title with its badge and counts on the left, the like button on the right.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 10);
    header->setSpacing(10);
    auto* headerText = new QVBoxLayout;
    headerText->setSpacing(5);
    m_title = plainLabel(QString(), 18, m_main, true);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    m_title->setWordWrap(true);
    ThemeStyle::setThemedStyleSheet(m_title, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("color: %1;").arg(p.text.name());
    });
    headerText->addWidget(m_title);
    m_infoBox = new QWidget(m_main);
    // m_infoBox holds the header's badge and small infos, which refresh removes and adds again
    // each time.
    m_infos = new FlowLayout(8, 6, m_infoBox);
    headerText->addWidget(m_infoBox);
    header->addLayout(headerText, 1);
    m_like = new QPushButton(m_main);
    m_like->setObjectName(QStringLiteral("likeButton"));
    m_like->setIconSize(QSize(17, 17));
    ThemeStyle::setButtonVariant(m_like, ThemeStyle::ButtonVariant::Filled);
    header->addWidget(m_like, 0, Qt::AlignTop);
    column->addLayout(header);

    m_progress = new QProgressBar(m_main);
    // A range of 0..0 makes the bar a busy indicator. refresh shows it only while the detail is
    // loading.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    column->addWidget(m_progress);

    m_scroll = new QScrollArea(m_main);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scrolling area paints the panel's surface itself: left transparent, nothing
    // painted it in a real window, and earlier contents stayed on screen behind the new ones.
    m_scroll->viewport()->setObjectName(QStringLiteral("detailViewport"));
    // The style also targets the content widget by its object name, which is why rebuildContent
    // sets that name and enables styled backgrounds.
    ThemeStyle::setThemedStyleSheet(m_scroll, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral(
                   "QScrollArea { background: %1; border: none; }"
                   " QWidget#detailViewport, QWidget#detailContent { background: %1; }")
            .arg(p.surface.name());
    });
    auto* scrollHolder = new QVBoxLayout;
    scrollHolder->setContentsMargins(14, 0, 14, 12);
    scrollHolder->addWidget(m_scroll);
    column->addLayout(scrollHolder, 1);

    // Comment bar.
    auto* bar = new QFrame(m_main);
    bar->setObjectName(QStringLiteral("commentBar"));
    ThemeStyle::setThemedStyleSheet(bar, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral(
                   "QFrame#commentBar { background: %1; border: none; border-top: 1px solid %2;"
                   " border-bottom-left-radius: 8px; border-bottom-right-radius: 8px; }")
            .arg(p.surfaceMuted.name(), p.border.name());
    });
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(10, 10, 10, 10);
    barRow->setSpacing(8);
    m_comment = new QPlainTextEdit(bar);
    m_comment->setObjectName(QStringLiteral("commentField"));
    m_comment->setPlaceholderText(QStringLiteral("Comentar sugestao"));
    m_comment->setAccessibleName(QStringLiteral("Comentar sugestao"));
    // Tab moves focus out of the editor instead of typing a tab character.
    m_comment->setTabChangesFocus(true);
    barRow->addWidget(m_comment, 1);
    m_send = new QPushButton(suggestionIcon(SuggestionIcon::Send, Qt::white), QStringLiteral("Enviar"), bar);
    m_send->setObjectName(QStringLiteral("sendComment"));
    ThemeStyle::setButtonVariant(m_send, ThemeStyle::ButtonVariant::Filled);
    barRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addWidget(bar);

    // Each click hands the state's task to startOwnedFlow with the panel as owner. A click while
    // busy cannot happen, because refresh disables the buttons.
    connect(m_like, &QPushButton::clicked, this, [this] { startOwnedFlow(this, m_state.likeSelected()); });
    connect(m_send, &QPushButton::clicked, this, [this] { startOwnedFlow(this, m_state.commentSelected()); });
    // Every edit is copied into the state first, then the field's height is refitted.
    connect(m_comment, &QPlainTextEdit::textChanged, this, [this] {
        m_state.setCommentText(m_comment->toPlainText());
        fitCommentField();
    });
    connect(&m_state, &SuggestionsBoardState::changed, this, &SuggestionDetailPanel::refresh);
    fitCommentField();
    // The first refresh runs after every child exists, since it writes to all of them.
    refresh();
}

void SuggestionDetailPanel::fitCommentField() {
    // One to three lines high; Enter makes a new line, sending is only by the button.
    const int lineHeight = m_comment->fontMetrics().lineSpacing();
    int lines = 0;
    // Counts visual lines, not paragraphs, so a wrapped paragraph counts by its laid-out lines. A
    // block with no layout, or not yet laid out, counts as one line.
    for (QTextBlock block = m_comment->document()->begin(); block.isValid(); block = block.next()) {
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    // The field is kept between one and three lines high. Beyond three lines it keeps its height
    // and its content scrolls.
    lines = std::clamp(lines, 1, 3);
    const QMargins margins = m_comment->contentsMargins();
    // The style sheet's padding (6 above and below) and edge are not in the margins.
    const int frame = 2 * m_comment->frameWidth() + int(2 * m_comment->document()->documentMargin()) +
                      margins.top() + margins.bottom() + 14;
    // Example: with a line spacing of 16 and 24 pixels of frame, two lines give a fixed height of
    // 56.
    m_comment->setFixedHeight(lines * lineHeight + frame);
}

void SuggestionDetailPanel::refresh() {
    const auto& detail = m_state.detail();
    // The loaded detail takes precedence over the list's copy of the suggestion, since it holds
    // the fuller record.
    const std::optional<PradelsoSuggestion> shown =
        detail ? std::optional<PradelsoSuggestion>(detail->suggestion) : m_state.selected();
    auto* stack = static_cast<QStackedLayout*>(layout());
    if (!shown) {
        stack->setCurrentWidget(m_empty);
        // The id is reset, so the next suggestion shown starts scrolled to the top.
        m_shownId = -1;
        return;
    }
    stack->setCurrentWidget(m_main);

    m_title->setText(shown->title);
    // takeAt(0) runs until it returns null, which empties the layout. Widgets are handed to
    // deleteLater, while the layout items are deleted directly.
    while (QLayoutItem* item = m_infos->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_infos->addWidget(new SuggestionStatusBadge(shown->statusLabel, m_infoBox));
    m_infos->addWidget(
        new SuggestionSmallInfo(SuggestionIcon::Clock, suggestionDateTimeLabel(shown->createdAt), m_infoBox));
    m_infos->addWidget(new SuggestionSmallInfo(
        SuggestionIcon::ThumbUp, QStringLiteral("%1 curtida(s)").arg(shown->likeCount), m_infoBox));
    m_infos->addWidget(new SuggestionSmallInfo(
        SuggestionIcon::Comment, QStringLiteral("%1 comentario(s)").arg(shown->commentCount), m_infoBox));

    m_like->setText(shown->viewerLiked ? QStringLiteral("Descurtir") : QStringLiteral("Curtir"));
    m_like->setIcon(suggestionIcon(shown->viewerLiked ? SuggestionIcon::ThumbDown : SuggestionIcon::ThumbUp,
                                   Qt::white, 17));
    // While the state is busy, liking, typing and sending are all disabled together.
    const bool busy = m_state.busy();
    m_like->setEnabled(!busy);
    m_comment->setEnabled(!busy);
    m_send->setEnabled(!busy);
    m_progress->setVisible(m_state.loadingDetail());
    // The editor is only overwritten when it differs from the state, so normal typing is left
    // alone. The blocker keeps this programmatic change from firing textChanged and writing back
    // into the state.
    if (m_comment->toPlainText() != m_state.commentText()) {
        const QSignalBlocker block(m_comment);
        m_comment->setPlainText(m_state.commentText());
        fitCommentField();
    }

    // Refreshing the same suggestion, for instance after a like, keeps the scroll position. A
    // different id starts at 0.
    const int keptScroll = shown->id == m_shownId ? m_scroll->verticalScrollBar()->value() : 0;
    m_shownId = shown->id;
    rebuildContent();
    m_scroll->verticalScrollBar()->setValue(keptScroll);
}

void SuggestionDetailPanel::rebuildContent() {
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(this);
    const auto& detail = m_state.detail();
    // This dereferences the selection when no detail exists, so it relies on refresh having found
    // a suggestion before calling it.
    const PradelsoSuggestion shown = detail ? detail->suggestion : *m_state.selected();

    // The widget is created without a parent, because setWidget below takes ownership of it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("detailContent"));
    // A plain QWidget paints its style-sheet background only with WA_StyledBackground, and the
    // surface rule for #detailContent needs it.
    content->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QFrame* description =
        roundedBox(QStringLiteral("descriptionBox"), palette.surfaceMuted, palette.border, 8, content);
    auto* descriptionLayout = new QVBoxLayout(description);
    descriptionLayout->setContentsMargins(12, 12, 12, 12);
    descriptionLayout->addWidget(new FormattedSuggestionText(shown.description, description));
    column->addWidget(description);

    // Attachments come only from the loaded detail, never from the list's copy.
    if (detail && !detail->attachments.isEmpty()) {
        column->addSpacing(10);
        column->addWidget(attachmentStrip(m_images, detail->attachments, palette, content));
    }

    // The requester box appears only when the suggestion allows it and at least one contact line
    // is non-empty.
    const QStringList requester = shown.requesterVisible ? requesterLines(shown.requester) : QStringList();
    if (!requester.isEmpty()) {
        const bool dark = isDarkPalette(palette);
        column->addSpacing(10);
        // These colours are fixed when the box is built and do not go through the themed style
        // sheet.
        QFrame* box = roundedBox(QStringLiteral("requesterBox"), dark ? QColor(0x321B08) : QColor(0xFFF7ED),
                                 dark ? QColor(0x9A5B13) : QColor(0xFDBA74), 8, content);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(10, 10, 10, 10);
        QLabel* lines = plainLabel(requester.join(QLatin1Char('\n')), 12, box);
        lines->setObjectName(QStringLiteral("requesterLines"));
        lines->setWordWrap(true);
        lines->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                                 .arg((dark ? QColor(0xFFD08A) : QColor(0x9A3412)).name()));
        boxLayout->addWidget(lines);
        column->addWidget(box);
    }

    column->addSpacing(12);
    QLabel* heading = plainLabel(QStringLiteral("Historico e comentarios"), 13, content, true);
    ThemeStyle::setThemedStyleSheet(heading, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("color: %1;").arg(p.text.name());
    });
    column->addWidget(heading);
    column->addSpacing(8);

    // Likes are filtered out of the history. Without a loaded detail the history is empty, so
    // "Nenhum comentario ainda." shows.
    QList<PradelsoSuggestionEvent> history;
    if (detail) {
        for (const PradelsoSuggestionEvent& event : detail->events) {
            if (!isLikeEvent(event))
                history.append(event);
        }
    }
    if (history.isEmpty()) {
        QLabel* none = plainLabel(QStringLiteral("Nenhum comentario ainda."), 13, content);
        none->setObjectName(QStringLiteral("historyEmpty"));
        ThemeStyle::setThemedStyleSheet(none, [](const OvrinPradelsoPalette& p) {
            return QStringLiteral("color: %1;").arg(p.textMuted.name());
        });
        column->addWidget(none);
    } else {
        // The remove callback is copied into every tile's button. The QPointer makes a click after
        // the panel is destroyed do nothing.
        QPointer<SuggestionDetailPanel> self(this);
        auto remove = [self](const PradelsoSuggestionEvent& event) {
            if (self)
                startOwnedFlow(self.data(), self->m_state.deleteComment(event));
        };
        for (const PradelsoSuggestionEvent& event : history) {
            column->addWidget(eventTile(event, palette, remove, content));
            column->addSpacing(6);
        }
    }
    // The trailing stretch keeps short content at the top of the scroll area.
    column->addStretch(1);

    // The old content is deleted later, so a signal still being delivered inside it, such as a
    // remove button's click, does not run on a deleted widget.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(content);
    m_content = content;
}
