#include "screens/tax_review_screen/report/tax_review_report_dialog.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/owned_flow.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"
#include "widgets/flow_layout.h"

namespace tax_review {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Sizes in logical pixels, as the application's text sizes are given.
void setTextSize(QLabel* label, int pixels, bool bold) {
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
}

}  // namespace

TaxReviewReportDialog::TaxReviewReportDialog(PradelsoCompany company, QList<TaxReviewProduct> products,
                                             TaxReviewSummary summary, QWidget* parent, LinkOpener opener,
                                             MicrosecondClock clock)
    : QDialog(parent),
      m_companyRecord(std::move(company)),
      m_products(std::move(products)),
      m_summary(std::move(summary)),
      m_export(new TaxReviewPdfExport(*this, std::move(opener), std::move(clock), this)) {
    const QString title = QStringLiteral("Relatorio de conferencia tributaria");
    setWindowTitle(title);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* heading = plainLabel(title, this);
    setTextSize(heading, 20, true);
    layout->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildContent());
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_generate = new QPushButton(
        QIcon::fromTheme(QStringLiteral("application-pdf"), style()->standardIcon(QStyle::SP_FileIcon)),
        QStringLiteral("Gerar PDF"), this);
    m_generate->setAutoDefault(false);
    ThemeStyle::setButtonVariant(m_generate, ThemeStyle::ButtonVariant::Outlined);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    ThemeStyle::setButtonVariant(m_ok, ThemeStyle::ButtonVariant::Filled);
    buttons->addWidget(m_generate);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_generate, &QPushButton::clicked, this, [this] {
        startOwnedFlow(this, m_export->generateTaxReviewPdf(m_companyRecord, m_products, m_summary));
    });
    m_ok->setFocus(Qt::OtherFocusReason);

    // The content takes 90 % of the window's width (at most 860) and 76 % of its height
    // (at most 620).
    QRect area;
    if (parent)
        area = parent->window()->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        resize(std::min(int(area.width() * 0.9), 860) + 24, std::min(int(area.height() * 0.76), 620) + 24);
}

QWidget* TaxReviewReportDialog::buildContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);

    m_company = plainLabel(m_companyRecord.name, content);
    m_company->setWordWrap(true);
    // The company's name in large type: 18 points.
    QFont companyFont = m_company->font();
    companyFont.setPointSizeF(18);
    companyFont.setBold(true);
    m_company->setFont(companyFont);
    column->addWidget(m_company);

    auto* pillRow = new QWidget(content);
    new FlowLayout(8, 8, pillRow);
    for (const ReportPill& figure : reportPills(m_products, m_summary)) {
        QLabel* pill =
            plainLabel(figure.label + QStringLiteral(": ") + QString::number(figure.value), pillRow);
        pill->setStyleSheet(QStringLiteral(
            "QLabel { border: 1px solid palette(mid); border-radius: 10px; padding: 3px 12px; }"));
        pillRow->layout()->addWidget(pill);
        m_pills.append(pill);
    }
    column->addWidget(pillRow);
    column->addSpacing(8);

    for (const ReportBlock& block : reportBlocks(m_products)) {
        BlockView view;
        view.title = plainLabel(block.title, content);
        setTextSize(view.title, 15, true);
        column->addWidget(view.title);
        auto* grid = new QGridLayout;
        grid->setColumnStretch(0, 1);
        grid->setVerticalSpacing(2);
        int row = 0;
        for (const auto& [name, count] : block.counts) {
            QLabel* nameLabel = plainLabel(name, content);
            QLabel* countLabel = plainLabel(QString::number(count), content);
            countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(nameLabel, row, 0);
            grid->addWidget(countLabel, row, 1);
            view.rows.append(qMakePair(nameLabel, countLabel));
            ++row;
        }
        column->addLayout(grid);
        column->addSpacing(12);
        m_blocks.append(view);
    }

    QLabel* alertsHeading = plainLabel(QStringLiteral("Produtos com alerta"), content);
    setTextSize(alertsHeading, 15, true);
    column->addWidget(alertsHeading);
    for (const QString& line : reportAlertLines(m_products)) {
        QLabel* label = plainLabel(line, content);
        label->setWordWrap(true);
        setTextSize(label, 12, false);
        column->addWidget(label);
        m_alertLines.append(label);
    }
    column->addStretch(1);
    return content;
}

QCoro::Task<void> TaxReviewReportDialog::showFor(QWidget* parent, PradelsoCompany company,
                                                 QList<TaxReviewProduct> products, TaxReviewSummary summary) {
    QPointer<TaxReviewReportDialog> dialog =
        new TaxReviewReportDialog(std::move(company), std::move(products), std::move(summary), parent);
    const auto readNothing = [](const TaxReviewReportDialog&) { return true; };
    co_await runDialog<bool>(dialog.data(), readNothing);
}

bool TaxReviewReportDialog::isShown() const {
    return isVisible();
}

void TaxReviewReportDialog::setGenerating(bool generating) {
    m_generate->setEnabled(!generating);
}

QCoro::Task<void> TaxReviewReportDialog::showSaved(QString message, QString title) {
    co_await showAppMessage(this, AppMessageKind::Success, std::move(message), std::move(title));
}

QCoro::Task<void> TaxReviewReportDialog::showError(AppError error) {
    co_await showAppError(this, std::move(error));
}

QCoro::Task<void> TaxReviewReportDialog::showWarning(QString message, QString title) {
    co_await showAppMessage(this, AppMessageKind::Warning, std::move(message), std::move(title));
}

}  // namespace tax_review
