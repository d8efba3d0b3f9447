/*
 * Builds the update dialogs and the helpers that format their text. `UpdateInstallProgressHolder`
 * keeps the current `UpdateInstallProgress` and emits `changed`. `UpdateInstallDialog` responds to
 * that signal by refreshing its message, percentage, detail, ring and bar. `UpdateOfferDialog`
 * shows the versions and the manifest's notes, and is accepted to install. The install dialog
 * refuses every way of closing except `finish()`.
 */
#include "update/pradelso_update_service/update_dialogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/app_version.h"
#include "platform/text_rules.h"
#include "theme/theme_style.h"

namespace {

// Takes the palette so that `ThemeStyle::setThemedStyleSheet` can build the style from the current
// theme's muted text colour.
QString mutedSmallText(const OvrinPradelsoPalette& palette) {
    return QStringLiteral("color: %1; font-size: 11px;").arg(palette.textMuted.name());
}

// Plain text makes manifest text, such as notes and channel, display literally instead of being
// read as rich text.
QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void makeBold(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
}

}  // namespace

// 1536 bytes gives "1.5 KB", and 3145728 bytes gives "3.0 MB".
QString formatUpdateBytes(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const double kilobytes = static_cast<double>(bytes) / 1024.0;
    if (kilobytes < 1024.0)
        return QStringLiteral("%1 KB").arg(kilobytes, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(kilobytes / 1024.0, 0, 'f', 1);
}

// For example, 0.125 becomes 12.5, which rounds to "13% concluido", and 1.3 is clamped to "100%
// concluido".
QString updatePercentText(double fraction) {
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    return QStringLiteral("%1% concluido").arg(static_cast<int>(std::round(clamped * 100.0)));
}

// An unknown or non-positive total leaves the fraction empty and the detail as the received count
// alone. For example, 524288 of 2097152 bytes gives a fraction of 0.25 and "512.0 KB de 2.0 MB".
UpdateInstallProgress updateDownloadProgress(qint64 received, std::optional<qint64> total) {
    UpdateInstallProgress progress{QStringLiteral("Baixando instalador..."), std::nullopt,
                                   formatUpdateBytes(received)};
    if (total && *total > 0) {
        progress.fraction = static_cast<double>(received) / static_cast<double>(*total);
        progress.detail = QStringLiteral("%1 de %2").arg(progress.detail, formatUpdateBytes(*total));
    }
    return progress;
}

// Until the first `setValue` there is no fraction, so the dialog opens with the ring spinning and
// the bar busy.
UpdateInstallProgressHolder::UpdateInstallProgressHolder(QObject* parent)
    : QObject(parent), m_value{QStringLiteral("Preparando atualizacao..."), std::nullopt, QString()} {}

// Emits on every value, even an unchanged one, so each download callback redraws the dialog.
void UpdateInstallProgressHolder::setValue(UpdateInstallProgress value) {
    m_value = std::move(value);
    emit changed();
}

UpdateOfferDialog::UpdateOfferDialog(const PradelsoUpdateInfo& update, bool mandatory, QWidget* parent)
    : QDialog(parent) {
    const QString title =
        mandatory ? QStringLiteral("Atualizacao obrigatoria") : QStringLiteral("Atualizacao disponivel");
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    m_title = wrappedLabel(title, this);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont = ThemeStyle::enlarged(titleFont, 1.3);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    // Adds the optional gap before the label and records the label so `bodyTexts` can return the
    // lines in order.
    auto addLine = [&](const QString& text, int gapBefore = 0) {
        QLabel* label = wrappedLabel(text, this);
        if (gapBefore > 0)
            layout->addSpacing(gapBefore);
        layout->addWidget(label);
        m_body << label;
        return label;
    };
    addLine(QStringLiteral("Versao instalada: ") + appVersionWithBuild());
    addLine(QStringLiteral("Nova versao: ") + update.versionLabel());
    // Empty manifest fields produce no line at all.
    if (!update.channel.isEmpty())
        addLine(QStringLiteral("Canal: ") + update.channel);
    if (!update.publishedAt.isEmpty())
        addLine(QStringLiteral("Publicada em: ") + update.publishedAt);
    if (!update.notes.isEmpty())
        addLine(update.notes, 12);
    if (mandatory) {
        makeBold(addLine(
            QStringLiteral("Esta versao precisa ser instalada agora para continuar usando o Ovrin Pradelso."),
            12));
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Without "Depois" the only way to decline is Escape or the window's close button, and the
    // controller installs a mandatory update anyway.
    if (!mandatory) {
        m_later = new QPushButton(QStringLiteral("Depois"), this);
        // Turning off auto-default keeps Enter bound to the install button, which is the default.
        m_later->setAutoDefault(false);
        ThemeStyle::setButtonVariant(m_later, ThemeStyle::ButtonVariant::Text);
        connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(m_later);
    }
    m_install =
        new QPushButton(mandatory ? QStringLiteral("Atualizar agora") : QStringLiteral("Instalar"), this);
    m_install->setDefault(true);
    ThemeStyle::setButtonVariant(m_install, ThemeStyle::ButtonVariant::Filled);
    connect(m_install, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_install);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    m_install->setFocus();
}

QStringList UpdateOfferDialog::bodyTexts() const {
    QStringList texts;
    for (const QLabel* label : m_body)
        texts << label->text();
    return texts;
}

// Every 50 ms the ring turns 30 degrees, a full turn in 12 ticks (600 ms). It spins from the start
// because no fraction is known yet.
UpdateProgressRing::UpdateProgressRing(QColor accent, QWidget* parent) : QWidget(parent), m_accent(accent) {
    setFixedSize(28, 28);
    m_spin.setInterval(50);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    m_spin.start();
}

// A known fraction stops the spin and draws a fixed arc; clearing it starts the spin again.
void UpdateProgressRing::setFraction(std::optional<double> fraction) {
    m_fraction = fraction ? std::optional(std::clamp(*fraction, 0.0, 1.0)) : std::nullopt;
    if (m_fraction)
        m_spin.stop();
    else if (!m_spin.isActive())
        m_spin.start();
    update();
}

void UpdateProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2.5 px inset keeps the 3 px pen inside the 28 px widget.
    const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    QColor track = m_accent;
    track.setAlpha(40);
    painter.setPen(QPen(track, 3));
    painter.drawEllipse(box);
    painter.setPen(QPen(m_accent, 3, Qt::SolidLine, Qt::RoundCap));
    if (m_fraction) {
        // Qt measures angles in sixteenths of a degree. The arc starts at the top (90 degrees) and
        // a negative span runs clockwise, so 0.25 gives -1440, a quarter turn.
        painter.drawArc(box, 90 * 16, -static_cast<int>(*m_fraction * 360.0 * 16.0));
    } else {
        // While spinning, a 100 degree arc starts at `-m_angle`, so it moves clockwise as the
        // timer raises the angle.
        painter.drawArc(box, -m_angle * 16, 100 * 16);
    }
}

UpdateInstallDialog::UpdateInstallDialog(const PradelsoUpdateInfo& update,
                                         UpdateInstallProgressHolder* progress, bool mandatory,
                                         QWidget* parent)
    : QDialog(parent), m_progress(progress) {
    setWindowTitle(mandatory ? QStringLiteral("Atualizacao obrigatoria")
                             : QStringLiteral("Baixando atualizacao"));
    setModal(true);
    setFixedWidth(kWidth);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    const QColor accent = QColor::fromRgba(mandatory ? kMandatoryAccent : kAccent);

    auto* layout = new QVBoxLayout(this);
    auto* title = wrappedLabel(windowTitle(), this);
    makeBold(title);
    layout->addWidget(title);
    layout->addWidget(wrappedLabel(QStringLiteral("Versao %1").arg(update.versionLabel()), this));

    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("updateStatusBox"));
    QColor tint = accent;
    // The same faint tint serves as the status box background and as the bar's track.
    tint.setAlpha(24);
    box->setStyleSheet(QStringLiteral("#updateStatusBox { background: %1; border-radius: 10px; }")
                           .arg(tint.name(QColor::HexArgb)));
    auto* boxLayout = new QHBoxLayout(box);
    m_ring = new UpdateProgressRing(accent, box);
    boxLayout->addWidget(m_ring, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    m_message = wrappedLabel(QString(), box);
    makeBold(m_message);
    QPalette messagePalette = m_message->palette();
    messagePalette.setColor(QPalette::WindowText, accent);
    m_message->setPalette(messagePalette);
    m_percent = wrappedLabel(QString(), box);
    lines->addWidget(m_message);
    lines->addWidget(m_percent);
    boxLayout->addLayout(lines, 1);
    layout->addWidget(box);

    m_detail = wrappedLabel(QString(), this);
    ThemeStyle::setThemedStyleSheet(m_detail, mutedSmallText);
    layout->addWidget(m_detail);

    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 4px; background: %1; }"
                                        "QProgressBar::chunk { border-radius: 4px; background: %2; }")
                             .arg(tint.name(QColor::HexArgb), accent.name()));
    layout->addWidget(m_bar);

    auto* footer = wrappedLabel(QStringLiteral("Nao desligue o computador durante a atualizacao."), this);
    ThemeStyle::setThemedStyleSheet(footer, mutedSmallText);
    layout->addWidget(footer);

    // `m_progress` is a `QPointer`, so `showProgress` does nothing once the holder is gone.
    if (m_progress)
        connect(m_progress, &UpdateInstallProgressHolder::changed, this, &UpdateInstallDialog::showProgress);
    // Draws the holder's current value straight away instead of waiting for the first change.
    showProgress();
}

void UpdateInstallDialog::showProgress() {
    if (!m_progress)
        return;
    const UpdateInstallProgress& value = m_progress->value();
    m_message->setText(value.message);
    m_percent->setVisible(value.fraction.has_value());
    m_percent->setText(value.fraction ? updatePercentText(*value.fraction) : QString());
    m_detail->setText(value.detail);
    // A detail made only of whitespace is hidden, not shown as an empty line.
    m_detail->setVisible(!trimText(value.detail).isEmpty());
    m_ring->setFraction(value.fraction);
    if (value.fraction) {
        // A range of 1000 gives tenths of a percent; for example, 0.25 becomes 250.
        m_bar->setRange(0, 1000);
        m_bar->setValue(static_cast<int>(std::round(std::clamp(*value.fraction, 0.0, 1.0) * 1000.0)));
    } else {
        // A 0..0 range makes `QProgressBar` show its busy indicator.
        m_bar->setRange(0, 0);
    }
}

void UpdateInstallDialog::finish() {
    // The flag must be set before `done()`, because the closing path goes through the overrides
    // below, which refuse while it is false.
    m_finishing = true;
    QDialog::done(QDialog::Accepted);
}

// Escape arrives here and is ignored until `finish()` runs.
void UpdateInstallDialog::reject() {
    if (m_finishing)
        QDialog::reject();
}

// The window's close button is refused the same way.
void UpdateInstallDialog::closeEvent(QCloseEvent* event) {
    if (m_finishing)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
