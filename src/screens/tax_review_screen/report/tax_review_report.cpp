#include "screens/tax_review_screen/report/tax_review_report.h"

#include <QHash>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/text_rules.h"
#include "platform/windows_file_names.h"
#include "screens/tax_review_screen/tax_review_labels.h"

namespace tax_review {

namespace {

constexpr int kBlockGroups = 15;
constexpr int kAlertLines = 40;
constexpr int kSmallTableGroups = 6;
constexpr int kAlertRows = 360;
constexpr int kPlainRows = 120;

qint64 counter(const TaxReviewSummary& summary, const char* name, qint64 missing) {
    return summary.value(QString::fromLatin1(name), missing);
}

qint64 countWhere(const QList<TaxReviewProduct>& products, bool (*predicate)(const TaxReviewProduct&)) {
    return std::count_if(products.cbegin(), products.cend(), predicate);
}

bool isInactive(const TaxReviewProduct& product) {
    return !product.isActive;
}
bool hasAlert(const TaxReviewProduct& product) {
    return product.hasAlert();
}

OrderedMap<qint64> firstGroups(const OrderedMap<qint64>& counts, int limit) {
    OrderedMap<qint64> first;
    for (const auto& [name, count] : counts) {
        if (first.size() >= limit)
            break;
        first.insert(name, count);
    }
    return first;
}

QString profileGroup(const TaxReviewProduct& product) {
    return product.taxProfileName.isEmpty() ? QStringLiteral("Sem perfil") : product.taxProfileName;
}

QString ncmGroup(const TaxReviewProduct& product) {
    return ncmStatusLabel(product.ncmStatus, kUncheckedNcmLabel);
}

}  // namespace

bool needsNcmAttention(const TaxReviewProduct& product) {
    return !(product.ncmStatus == NcmStatus::Valid && !product.ncmCode.isEmpty());
}

bool lacksCompleteProfile(const TaxReviewProduct& product) {
    return product.taxProfileId <= 0 || product.taxProfileName.isEmpty();
}

bool lacksCfop(const TaxReviewProduct& product) {
    return product.cfopInsideState.isEmpty() && product.cfopOutsideState.isEmpty() &&
           product.cfopConsumerFinal.isEmpty();
}

bool lacksReform(const TaxReviewProduct& product) {
    return product.reformStatus == QLatin1String("missing") ||
           (product.ibsCbsCst.isEmpty() && product.ibsCbsClassTrib.isEmpty());
}

bool benefitPending(const TaxReviewProduct& product) {
    return product.requiresBenefitCode && product.benefitCode.isEmpty();
}

bool lacksCest(const TaxReviewProduct& product) {
    return product.cestCode.isEmpty() && !product.ncmCode.isEmpty();
}

OrderedMap<qint64> countBy(const QList<TaxReviewProduct>& products, const ProductGroup& group) {
    std::vector<std::pair<QString, qint64>> counts;
    QHash<QString, qsizetype> index;
    for (const TaxReviewProduct& product : products) {
        QString name = group(product);
        const auto found = index.constFind(name);
        if (found != index.constEnd()) {
            ++counts[*found].second;
        } else {
            index.insert(name, static_cast<qsizetype>(counts.size()));
            counts.emplace_back(std::move(name), 1);
        }
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& left, const auto& right) { return left.second > right.second; });
    OrderedMap<qint64> ordered;
    for (auto& [name, count] : counts)
        ordered.insert(name, count);
    return ordered;
}

QList<ReportPill> reportPills(const QList<TaxReviewProduct>& products, const TaxReviewSummary& summary) {
    return {
        {QStringLiteral("Produtos"), counter(summary, "total", products.size())},
        {QStringLiteral("Alertas"), counter(summary, "alertas", 0)},
        {QStringLiteral("NCM atencao"), counter(summary, "ncm_atencao", 0)},
        {QStringLiteral("Sem Reforma"), counter(summary, "sem_reforma", 0)},
        {QStringLiteral("Beneficio pendente"), counter(summary, "beneficio_pendente", 0)},
    };
}

QList<ReportBlock> reportBlocks(const QList<TaxReviewProduct>& products) {
    const ProductGroup reform = [](const TaxReviewProduct& product) {
        return product.reformStatus == QLatin1String("missing") ? QStringLiteral("Sem Reforma")
                                                                : QStringLiteral("Com Reforma");
    };
    return {
        {QStringLiteral("NCM"), firstGroups(countBy(products, ncmGroup), kBlockGroups)},
        {QStringLiteral("Perfis tributarios"), firstGroups(countBy(products, profileGroup), kBlockGroups)},
        {QStringLiteral("Reforma Tributaria"), firstGroups(countBy(products, reform), kBlockGroups)},
    };
}

QStringList reportAlertLines(const QList<TaxReviewProduct>& products) {
    QStringList lines;
    for (const TaxReviewProduct& product : products) {
        if (lines.size() >= kAlertLines)
            break;
        if (!product.hasAlert())
            continue;
        const QString ncm = orDash(product.ncmCode);
        lines.append(product.name + QStringLiteral(" | NCM ") + ncm + QStringLiteral(" | ") +
                     product.alerts.join(QStringLiteral(" | ")));
    }
    return lines;
}

QList<ReportPill> taxReviewMetrics(const QList<TaxReviewProduct>& products, const TaxReviewSummary& summary) {
    const qint64 loaded = products.size();
    const qint64 inactive = countWhere(products, isInactive);
    const qint64 checked =
        std::count_if(products.cbegin(), products.cend(),
                      [](const TaxReviewProduct& product) { return product.reviewChecked; });
    const qint64 accounting =
        std::count_if(products.cbegin(), products.cend(),
                      [](const TaxReviewProduct& product) { return product.accountingReviewed; });
    return {
        {QStringLiteral("Produtos"), counter(summary, "total", loaded)},
        {QStringLiteral("Ativos"), loaded - inactive},
        {QStringLiteral("Inativos"), inactive},
        {QStringLiteral("Alertas"), counter(summary, "alertas", countWhere(products, hasAlert))},
        {QStringLiteral("NCM atencao"), counter(summary, "ncm_atencao", 0)},
        {QStringLiteral("Sem Reforma"), counter(summary, "sem_reforma", countWhere(products, lacksReform))},
        {QStringLiteral("cBenef pendente"), counter(summary, "beneficio_pendente", 0)},
        {QStringLiteral("Conferidos"), checked},
        {QStringLiteral("Rev. contab."), accounting},
    };
}

QList<ReportBlock> taxReviewGroupings(const QList<TaxReviewProduct>& products) {
    const ProductGroup reform = [](const TaxReviewProduct& product) { return reformLabel(product); };
    const ProductGroup icms = [](const TaxReviewProduct& product) {
        return product.icmsCode.isEmpty() ? QStringLiteral("Sem CST") : product.icmsCode;
    };
    const ProductGroup cfop = [](const TaxReviewProduct& product) { return cfopLabel(product); };
    const ProductGroup cest = [](const TaxReviewProduct& product) {
        return product.cestCode.isEmpty() ? QStringLiteral("Sem CEST") : product.cestCode;
    };
    const std::pair<QString, ProductGroup> tables[] = {
        {QStringLiteral("NCM"), ncmGroup},      {QStringLiteral("Perfil tributario"), profileGroup},
        {QStringLiteral("Reforma"), reform},    {QStringLiteral("CST/CSOSN"), icms},
        {QStringLiteral("CFOPs usados"), cfop}, {QStringLiteral("CEST"), cest},
    };
    QList<ReportBlock> blocks;
    for (const auto& [title, group] : tables)
        blocks.append({title, firstGroups(countBy(products, group), kSmallTableGroups)});
    return blocks;
}

QList<QStringList> taxReviewSuggestions(const QList<TaxReviewProduct>& products) {
    struct Rule {
        const char* priority;
        bool (*predicate)(const TaxReviewProduct&);
        const char* problem;
        const char* advice;
    };
    static const Rule rules[] = {
        {"Alta", needsNcmAttention, " produto(s) com NCM ausente, invalido, vencido ou substituido",
         "Filtrar por NCM em atencao, conferir descricao oficial e atualizar NCM em lote quando os produtos "
         "forem equivalentes."},
        {"Alta", lacksCompleteProfile, " produto(s) sem perfil tributario completo",
         "Aplicar perfil tributario por grupo de produtos/regime e revisar CST/CSOSN, CFOP, PIS e COFINS "
         "antes "
         "de liberar para venda."},
        {"Alta", lacksCfop, " produto(s) sem CFOP configurado",
         "Selecionar CFOP das listas do retaguarda para operacoes dentro do estado, fora do estado e "
         "consumidor "
         "final."},
        {"Alta", lacksReform, " produto(s) sem classificacao da Reforma Tributaria",
         "Definir CST IBS/CBS e cClassTrib conforme tabela oficial vigente e revisar aliquotas de IBS, CBS e "
         "IS."},
        {"Media", benefitPending, " produto(s) exigem codigo de beneficio fiscal",
         "Informar cBenef e conferir motivo/aliquota de desoneracao quando o CST/UF exigir."},
        {"Media", lacksCest, " produto(s) sem CEST informado",
         "Verificar se o NCM participa de ST/CEST e preencher somente quando aplicavel ao segmento fiscal."},
        {"Baixa", isInactive, " produto(s) inativos aparecem no filtro",
         "Manter apagado/inativo no relatorio, mas evitar alterar em lote sem confirmar se ainda pode voltar "
         "a "
         "venda."},
    };
    QList<QStringList> rows;
    for (const Rule& rule : rules) {
        const qint64 count = countWhere(products, rule.predicate);
        if (count == 0)
            continue;
        rows.append({QString::fromLatin1(rule.priority),
                     QString::number(count) + QString::fromLatin1(rule.problem),
                     QString::fromLatin1(rule.advice)});
    }
    return rows;
}

QString taxReviewProductSuggestion(const TaxReviewProduct& product) {
    if (needsNcmAttention(product)) {
        return product.ncmReplacementCode.isEmpty()
                   ? QStringLiteral("Conferir NCM pela descricao do produto e tabela vigente.")
                   : QStringLiteral("Atualizar NCM para %1 e revisar CEST/perfis vinculados.")
                         .arg(product.ncmReplacementCode);
    }
    if (lacksCompleteProfile(product))
        return QStringLiteral("Aplicar perfil tributario compativel com regime e operacao.");
    if (lacksCfop(product))
        return QStringLiteral("Selecionar CFOP nas listas oficiais do cadastro tributario.");
    if (lacksReform(product))
        return QStringLiteral("Definir perfil da Reforma com CST IBS/CBS e cClassTrib.");
    if (benefitPending(product))
        return QStringLiteral("Informar codigo de beneficio fiscal e validar desoneracao.");
    if (!product.cestCode.isEmpty())
        return QStringLiteral("Revisar alerta e confirmar com a contabilidade.");
    return QStringLiteral("Verificar CEST/ST para o NCM antes de aplicar em lote.");
}

QList<QStringList> taxReviewProductRows(const QList<TaxReviewProduct>& products) {
    const bool anyAlert = std::any_of(products.cbegin(), products.cend(), hasAlert);
    const int limit = anyAlert ? kAlertRows : kPlainRows;
    const QString lineBreak = QStringLiteral("\n");
    QList<QStringList> rows;
    rows.reserve(std::min<qsizetype>(limit, products.size()));
    for (const TaxReviewProduct& product : products) {
        if (rows.size() >= limit)
            break;
        if (anyAlert && !product.hasAlert())
            continue;
        QStringList codes;
        if (!product.barcode.isEmpty())
            codes.append(product.barcode);
        if (!product.sku.isEmpty())
            codes.append(product.sku);
        QStringList advice;
        if (product.hasAlert())
            advice.append(product.alerts.join(QStringLiteral(" | ")));
        advice.append(taxReviewProductSuggestion(product));
        rows.append({
            product.isActive ? product.name : QStringLiteral("%1 (inativo)").arg(product.name),
            codes.join(lineBreak),
            (product.ncmCode.isEmpty() ? QStringLiteral("Sem NCM") : product.ncmCode) + lineBreak +
                (product.cestCode.isEmpty() ? QStringLiteral("CEST -")
                                            : QStringLiteral("CEST ") + product.cestCode),
            profileGroup(product) + lineBreak +
                (product.icmsCode.isEmpty() ? QStringLiteral("CST -")
                                            : QStringLiteral("CST ") + product.icmsCode) +
                lineBreak + cfopLabel(product),
            reformLabel(product),
            (product.reviewChecked ? QStringLiteral("Conferido") : QStringLiteral("Pendente")) + lineBreak +
                (product.accountingReviewed ? QStringLiteral("Rev. contabilidade")
                                            : QStringLiteral("Sem rev. contab.")),
            advice.join(lineBreak),
        });
    }
    return rows;
}

QString taxDateLabel(const QDateTime& time) {
    return time.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString taxReviewPdfFileName(const QString& document, const QString& localTimeStamp) {
    QString stamp = localTimeStamp;
    stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    // The stamp and extension hold nothing the cleaning changes: a cut keeps them.
    const QString end = QLatin1Char('_') + stamp + QStringLiteral(".pdf");
    const NamePartRule rule{.keeps = NamePartRule::Keeps::WindowsNameCharacters,
                            .blanksToUnderscore = true,
                            .fallback = QStringLiteral("relatorio_tributario.pdf")};
    return fitNameBytes(safeNamePart(QStringLiteral("relatorio_tributario_") + document + end, rule),
                        end.size());
}

}  // namespace tax_review
