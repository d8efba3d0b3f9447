#include "models/tax_rule_codes.h"

const CodeTable<FiscalRegime>& fiscalRegimeTable() {
    static const CodeTable<FiscalRegime> table{
        {FiscalRegime::SimpleNational, QStringLiteral("simple_national"), QStringLiteral("Simples Nacional")},
        {FiscalRegime::SimpleMei, QStringLiteral("simple_mei"), QStringLiteral("MEI")},
        {FiscalRegime::NormalPresumed, QStringLiteral("normal_presumed"), QStringLiteral("Lucro presumido")},
        {FiscalRegime::NormalReal, QStringLiteral("normal_real"), QStringLiteral("Lucro real")},
        {FiscalRegime::RuralProducer, QStringLiteral("rural_producer"), QStringLiteral("Produtor rural")},
    };
    return table;
}

const QList<FiscalRegime>& fiscalRegimes() {
    static const QList<FiscalRegime> regimes = fiscalRegimeTable().values();
    return regimes;
}

QString fiscalRegimeCode(FiscalRegime regime) {
    return fiscalRegimeTable().code(regime);
}

std::optional<FiscalRegime> fiscalRegimeFromCode(const QString& code) {
    return fiscalRegimeTable().fromCode(code);
}

QString fiscalRegimeName(FiscalRegime regime) {
    return fiscalRegimeTable().label(regime);
}

QString fiscalRegimeShortName(FiscalRegime regime) {
    switch (regime) {
        case FiscalRegime::SimpleNational:
            return QStringLiteral("Simples");
        case FiscalRegime::SimpleMei:
            return QStringLiteral("MEI");
        case FiscalRegime::NormalPresumed:
            return QStringLiteral("Lucro pres.");
        case FiscalRegime::NormalReal:
            return QStringLiteral("Lucro real");
        case FiscalRegime::RuralProducer:
            return QStringLiteral("Prod. rural");
    }
    return {};
}

bool isSimpleRegime(FiscalRegime regime) {
    return regime == FiscalRegime::SimpleNational || regime == FiscalRegime::SimpleMei;
}

const CodeTable<TaxRuleType>& taxRuleTypes() {
    static const CodeTable<TaxRuleType> table{
        {TaxRuleType::Normal, QStringLiteral("normal"), QStringLiteral("Normal")},
        {TaxRuleType::Reform, QStringLiteral("reform"), QStringLiteral("Reforma")},
    };
    return table;
}

QString taxRuleTypeCode(TaxRuleType type) {
    return taxRuleTypes().code(type);
}

TaxRuleType taxRuleTypeOf(const QString& code) {
    return taxRuleTypes().fromCode(code).value_or(TaxRuleType::Normal);
}
