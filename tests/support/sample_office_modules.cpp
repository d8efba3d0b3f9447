// The sample office's account, tax review, legacy system, suggestions and postal-code routes.
#include <QRegularExpression>
#include <algorithm>

#include "sample_files.h"
#include "sample_office.h"
#include "sample_route_helpers.h"

namespace {

// Registered by another office: the check asks for an access request, which is sent.
const QLatin1String kOtherOfficesCompany("11444777000161");

// Keeps letters and digits, uppercased, and drops punctuation, so "ab.12-3" gives "AB123".
// Documents, zipcodes and state registrations are stored and compared in this form.
QString digitsAndLetters(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            kept.append(c.toUpper());
    }
    return kept;
}

// Local time as text, used for the timestamps of audit entries, accounting reviews, suggestions
// and comments.
QString now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Reads each item of a JSON list as an integer id, keeping both order and duplicates.
std::vector<qint64> idsOf(const SampleJson& list) {
    std::vector<qint64> ids;
    for (const SampleJson& id : list.items())
        ids.push_back(id.integer());
    return ids;
}

// A linear search; the id lists it scans are short per product.
bool contains(const std::vector<qint64>& ids, qint64 id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// One row of the NCM extract. replacement and validTo are empty for valid codes and filled for
// replaced or expired ones.
struct NcmEntry {
    const char* code;
    const char* description;
    // One of "valid", "replaced" or "expired"; ncmInfo turns it into the label shown to the user.
    const char* status;
    const char* replacement;
    const char* validTo;
};

// A small extract of the NCM table: the codes of the sample products and a few neighbours.
const NcmEntry kNcmTable[] = {
    {"04012010", "Leite UHT (Ultra High Temperature), com teor de gordura nao superior a 1%", "valid", "",
     ""},
    {"04069090", "Outros queijos", "valid", "", ""},
    {"07133319", "Feijao comum (Phaseolus vulgaris), exceto para semeadura", "valid", "", ""},
    {"08013200", "Castanha de caju, sem casca", "valid", "", ""},
    {"09012100", "Cafe torrado, nao descafeinado", "valid", "", ""},
    {"10063021", "Arroz semibranqueado ou branqueado, nao parboilizado, polido ou brunido", "valid", "", ""},
    {"15079011", "Oleo de soja refinado, em recipientes com capacidade inferior ou igual a 5 l", "valid", "",
     ""},
    {"17019900", "Outros acucares de cana ou de beterraba", "valid", "", ""},
    {"19052090", "Outros paes de especiarias", "valid", "", ""},
    {"19053100", "Bolachas e biscoitos adicionados de edulcorante", "replaced", "19053110", "31/12/2024"},
    {"19053110", "Biscoitos adicionados de edulcorante, recheados", "valid", "", ""},
    {"19059090", "Outros produtos de padaria, pastelaria ou da industria de bolachas e biscoitos", "valid",
     "", ""},
    {"21011110", "Cafe soluvel, mesmo descafeinado", "valid", "", ""},
    {"22011000", "Aguas minerais e aguas gaseificadas", "valid", "", ""},
    {"22021000",
     "Aguas, incluindo as aguas minerais e as aguas gaseificadas, adicionadas de acucar ou de outros "
     "edulcorantes ou aromatizadas",
     "valid", "", ""},
    {"22029000", "Outras bebidas nao alcoolicas", "expired", "22029900", "31/12/2016"},
    {"22029900", "Outras bebidas nao alcoolicas", "valid", "", ""},
    {"22030000", "Cervejas de malte", "valid", "", ""},
    {"34022000", "Preparacoes tensoativas acondicionadas para venda a retalho", "valid", "", ""},
    {"39232190", "Sacos de polimeros de etileno", "valid", "", ""},
    {"48181000", "Papel higienico", "valid", "", ""},
    {"84713012", "Maquinas automaticas para processamento de dados, portateis, de peso nao superior a 3,5 kg",
     "valid", "", ""},
    {"84713019", "Outras maquinas automaticas portateis para processamento de dados", "expired", "84713012",
     "31/03/2022"},
};

}  // namespace

// --- Account --------------------------------------------------------------------------------

std::optional<StandInReply> SampleOffice::answerAccount(const QString& method, const Segments& path,
                                                        const RecordedRequest& request) {
    // A body that does not parse is treated as an empty object, so the field lookups below see
    // missing values instead of failing.
    const SampleJson body = SampleJson::parse(request.body).value_or(SampleJson::object());
    // Segments are joined with '/', so nested routes such as companies/check-document compare as a
    // single string.
    const QString route = path.join(QLatin1Char('/'));
    if (method == QLatin1String("POST") && route == QLatin1String("login")) {
        // The identifier is compared after trimming; the password is compared exactly as sent.
        if (body["identifier"].text().trimmed() != QLatin1String(kIdentifier) ||
            body["password"].text() != QLatin1String(kPassword))
            return refusal(QStringLiteral("Usuario ou senha invalidos."), 401);
        // Login returns every company in the office, along with a fixed token and user.
        SampleJson companies = SampleJson::array();
        for (const SampleCompany& company : m_companies)
            companies.append(companyJson(company));
        return jsonReply(SampleJson::object({{"ok", true},
                                             {"token", "token-de-demonstracao"},
                                             {"user", SampleJson::object({{"id", 1},
                                                                          {"name", "Contador Exemplo"},
                                                                          {"profile", "pradelso"},
                                                                          {"email", kIdentifier},
                                                                          {"whatsapp", "81999990000"}})},
                                             {"companies", companies}}));
    }
    // Logout keeps no session state and always succeeds.
    if (method == QLatin1String("POST") && route == QLatin1String("logout"))
        return done(QStringLiteral("Sessao encerrada."));
    if (method == QLatin1String("POST") && route == QLatin1String("register")) {
        // Only checks that the four fields are filled. Nothing is stored, so the new account
        // appears nowhere afterwards.
        for (const char* key : {"name", "cpf", "email", "password"}) {
            if (body[key].text().trimmed().isEmpty())
                return refusal(QStringLiteral("Preencha todos os campos do cadastro."));
        }
        return done(QStringLiteral("Cadastro criado. Aguarde a liberacao do acesso pela equipe Ovrin."));
    }
    if (method == QLatin1String("GET") && route == QLatin1String("companies")) {
        SampleJson items = SampleJson::array();
        for (const SampleCompany& company : m_companies)
            items.append(companyJson(company));
        return jsonReply(SampleJson::object({{"ok", true}, {"items", items}}));
    }
    if (method == QLatin1String("POST") && route == QLatin1String("companies")) {
        // The trimmed trade name wins when it is not empty; otherwise the trimmed legal name is
        // used.
        const QString name = body["trade_name"].text().trimmed().isEmpty()
                                 ? body["legal_name"].text().trimmed()
                                 : body["trade_name"].text().trimmed();
        // Normalised before the duplicate check, so a formatted document and its bare characters
        // count as the same company.
        const QString document = digitsAndLetters(body["document"].text());
        if (name.isEmpty() || document.isEmpty())
            return refusal(QStringLiteral("Informe a razao social e o documento da empresa."));
        // A document already registered in the office is refused with 409.
        for (const SampleCompany& company : m_companies) {
            if (company.party.document == document)
                return refusal(QStringLiteral("Esta empresa ja esta cadastrada para o seu escritorio."), 409);
        }
        SampleCompany company;
        // Ids come from a counter that only grows, so a new company never reuses an id.
        company.id = m_nextCompanyId++;
        company.party.document = document;
        company.party.name = name;
        company.party.city = body["city"].text().trimmed();
        company.party.state = body["state"].text().trimmed();
        company.party.street = body["street"].text().trimmed();
        company.party.number = body["number"].text().trimmed();
        company.party.district = body["district"].text().trimmed();
        company.party.zipcode = digitsAndLetters(body["zipcode"].text());
        company.party.cityCode = body["national_ibge_code"].text().trimmed();
        company.party.ie = digitsAndLetters(body["state_registration"].text());
        // LP and LR map to CRT 3; every other regime, empty included, maps to 1, which the tax
        // review treats as the CSOSN regime.
        company.party.crt = body["tax_regime"].text() == QLatin1String("LP") ||
                                    body["tax_regime"].text() == QLatin1String("LR")
                                ? 3
                                : 1;
        // The JSON collections start as empty objects and arrays, so the SPED, tax review and
        // audit routes can read and append to them.
        company.spedSettings = SampleJson::object();
        company.spedAccountant = SampleJson::object();
        company.taxProfiles = SampleJson::array();
        company.reformProfiles = SampleJson::array();
        company.reviewSessions = SampleJson::array();
        company.auditEntries = SampleJson::array();
        // The catalogs are copied from the first company; the product catalogue and tax products
        // are not.
        company.catalogs = m_companies.front().catalogs;
        m_companies.push_back(company);
        return jsonReply(SampleJson::object({{"ok", true},
                                             {"message", "Empresa cadastrada."},
                                             {"company", companyJson(m_companies.back())}}));
    }
    if (method == QLatin1String("POST") && route == QLatin1String("companies/check-document")) {
        // There are three outcomes: a document registered here is already_linked, the other
        // office's document needs_access, and any other is available.
        const QString document = digitsAndLetters(body["document"].text());
        for (const SampleCompany& company : m_companies) {
            if (company.party.document == document)
                return jsonReply(
                    SampleJson::object({{"ok", true},
                                        {"status", "already_linked"},
                                        {"message", "Esta empresa ja esta liberada para voce."}}));
        }
        if (document == kOtherOfficesCompany)
            return jsonReply(SampleJson::object(
                {{"ok", true},
                 {"status", "needs_access"},
                 {"message", "Esta empresa ja esta cadastrada por outro escritorio. Peca acesso."}}));
        return jsonReply(
            SampleJson::object({{"ok", true}, {"status", "available"}, {"message", "Documento livre."}}));
    }
    if (method == QLatin1String("POST") && route == QLatin1String("access-requests")) {
        // A document the check calls free belongs to no company: the answer is a good reply
        // whose status lets the dialog offer the registration, not a refusal.
        const QString document = digitsAndLetters(body["document"].text());
        // Nothing is recorded. A known document answers pending every time it is asked, and an
        // unknown one gets an ok reply with status company_not_found.
        const bool known = document == kOtherOfficesCompany ||
                           std::any_of(m_companies.cbegin(), m_companies.cend(),
                                       [&](const SampleCompany& c) { return c.party.document == document; });
        if (!known)
            return jsonReply(
                SampleJson::object({{"ok", true},
                                    {"status", "company_not_found"},
                                    {"message", "Empresa nao cadastrada. Deseja abrir o cadastro?"}}));
        return jsonReply(
            SampleJson::object({{"ok", true},
                                {"status", "pending"},
                                {"message", "Pedido enviado. O responsavel pela empresa sera avisado."}}));
    }
    if (method == QLatin1String("POST") && route == QLatin1String("certificates/validate")) {
        if (body["pfx_base64"].text().isEmpty())
            return refusal(QStringLiteral("Arquivo do certificado nao enviado."));
        // "errada" is the only password refused; any other password passes with any file content.
        if (body["password"].text() == QLatin1String("errada"))
            return refusal(QStringLiteral("Senha do certificado incorreta."));
        // The company is looked up only after the file and password checks, so an unknown company
        // still gets those refusals first.
        SampleCompany* target = company(body["company_id"].integer());
        if (!target)
            return refusal(QStringLiteral("Empresa nao encontrada."), 404);
        target->hasCertificate = true;
        // The certificate is marked valid for one year from the office's fixed today, not from the
        // clock.
        target->certificateValidUntil = m_today.addYears(1).toString(Qt::ISODate);
        return jsonReply(SampleJson::object({{"ok", true}, {"company", companyJson(*target)}}));
    }
    if (method == QLatin1String("POST") && route == QLatin1String("monitor/pulse"))
        return jsonReply(SampleJson::object({{"ok", true}, {"commands", SampleJson::array()}}));
    if (method == QLatin1String("POST") && route == QLatin1String("monitor/command-result"))
        return jsonReply(SampleJson::object({{"ok", true}}));
    if (method == QLatin1String("GET") && route == QLatin1String("sped/accountant")) {
        // Always reads the first company's settings, whatever company the client is working in.
        const SampleCompany& market = m_companies.front();
        return jsonReply(SampleJson::object({{"ok", true},
                                             {"settings", market.spedSettings},
                                             {"accountant", market.spedAccountant},
                                             {"tables_ready", true}}));
    }
    // nullopt means no account route matched this method and path.
    return std::nullopt;
}

// --- Tax review -----------------------------------------------------------------------------

SampleJson SampleOffice::ncmInfo(const QString& code) const {
    // An empty code gets its own status, so callers can tell a product without an NCM from one
    // with an unknown code.
    if (code.isEmpty())
        return SampleJson::object({{"code", ""},
                                   {"description", ""},
                                   {"status", "empty"},
                                   {"status_label", "Sem NCM"},
                                   {"replacement_code", ""},
                                   {"valid_to", ""}});
    // Exact match only: a code with dots or spaces misses, which is why the ncm route strips dots
    // first.
    for (const NcmEntry& entry : kNcmTable) {
        if (code == QLatin1String(entry.code)) {
            const QString status = QLatin1String(entry.status);
            // Any status other than valid or expired, which here means replaced, is labelled
            // Substituido.
            return SampleJson::object({{"code", code},
                                       {"description", entry.description},
                                       {"status", status},
                                       {"status_label", status == QLatin1String("valid")     ? "Vigente"
                                                        : status == QLatin1String("expired") ? "Vencido"
                                                                                             : "Substituido"},
                                       {"replacement_code", entry.replacement},
                                       {"valid_to", entry.validTo}});
        }
    }
    // Unknown codes are invalid. The description says whether the length (not eight characters) or
    // the table lookup was the problem.
    return SampleJson::object(
        {{"code", code},
         {"description",
          code.size() == 8 ? "Codigo nao encontrado na tabela NCM vigente." : "O NCM deve ter 8 digitos."},
         {"status", "invalid"},
         {"status_label", "Invalido"},
         {"replacement_code", ""},
         {"valid_to", ""}});
}

SampleJson SampleOffice::taxProductJson(const SampleCompany& company, const SampleTaxProduct& tax) const {
    // tax.product is an index into the catalogue, not a product id.
    const SampleProduct& product = company.catalogue[size_t(tax.product)];
    // CRT 1 switches the ICMS code to the CSOSN and forces the ICMS rate to zero.
    const bool simples = company.party.crt == 1;
    SampleJson profile;
    // When several profiles share the id, the last one wins; a tax profile id of 0 matches none
    // unless a profile carries id 0.
    for (const SampleJson& p : company.taxProfiles.items()) {
        if (p["id"].integer() == tax.taxProfileId)
            profile = p;
    }
    SampleJson reform;
    for (const SampleJson& p : company.reformProfiles.items()) {
        if (p["id"].integer() == tax.reformProfileId)
            reform = p;
    }
    // Prefers the profile's text for the key and falls back to the product's own value when the
    // profile gives an empty one.
    const auto fromProfile = [&](const char* key, const QString& own) {
        const QString value = profile[key].text();
        return value.isEmpty() ? own : value;
    };
    const SampleJson ncm = ncmInfo(tax.ncm);
    const QString status = ncm["status"].text();
    QString reformCst = product.ibsCbsCst;
    QString classTrib = product.classTrib;
    double ibsUf = product.ibsUfRate;
    double cbs = product.cbsRate;
    // A matching reform profile replaces all four reform values, even with empty ones, so an empty
    // CST in the profile makes the product show as missing.
    if (!reform.isNull()) {
        reformCst = reform["ibs_cbs_cst"].text();
        classTrib = reform["ibs_cbs_class_trib"].text();
        ibsUf = reform["ibs_uf_rate"].number();
        cbs = reform["cbs_rate"].number();
    }
    // A benefit code counts as required when the profile says so or when the product already
    // carries one.
    const bool requiresBenefit = profile["requires_benefit_code"].truthy() || !tax.benefitCode.isEmpty();
    SampleJson alerts = SampleJson::array();
    // At most one NCM alert is added, chosen by status; the missing-profile and missing-reform
    // checks below can add up to two more.
    if (status == QLatin1String("replaced"))
        alerts.append(QStringLiteral("NCM substituido por %1 desde %2.")
                          .arg(ncm["replacement_code"].text(), ncm["valid_to"].text()));
    else if (status == QLatin1String("expired"))
        alerts.append(QStringLiteral("NCM vencido em %1; use %2.")
                          .arg(ncm["valid_to"].text(), ncm["replacement_code"].text()));
    else if (status == QLatin1String("invalid"))
        alerts.append(QStringLiteral("NCM %1 nao existe na tabela vigente.").arg(tax.ncm));
    else if (status == QLatin1String("empty"))
        alerts.append(QStringLiteral("Produto sem NCM."));
    if (tax.taxProfileId == 0)
        alerts.append(QStringLiteral("Produto sem regra tributaria aplicada."));
    if (reformCst.isEmpty())
        alerts.append(QStringLiteral("Produto sem classificacao IBS/CBS."));
    bool checked = false;
    // The product counts as checked when any session still "Em andamento" lists it; sessions with
    // any other label are ignored.
    for (const SampleJson& session : company.reviewSessions.items()) {
        if (session["status_label"].text() == QLatin1String("Em andamento") &&
            contains(tax.checkedInSessions, session["id"].integer()))
            checked = true;
    }
    return SampleJson::object({
        {"id", product.id},
        {"sku", product.sku},
        {"barcode", product.ean},
        {"name", product.name},
        {"ncm_code", tax.ncm},
        {"ncm_description", ncm["description"].text()},
        {"ncm_status", status},
        {"ncm_replacement_code", ncm["replacement_code"].text()},
        {"ncm_valid_to", ncm["valid_to"].text()},
        {"benefit_code", tax.benefitCode},
        {"cest_code", tax.cest},
        {"tax_profile_id", tax.taxProfileId},
        {"tax_profile_name", profile["name"].text()},
        {"icms_code", fromProfile("icms_code", simples ? product.csosn : product.icmsCst)},
        {"pis_cst", fromProfile("pis_cst", product.pisCst)},
        {"cofins_cst", fromProfile("cofins_cst", product.pisCst)},
        {"cfop_inside_state", fromProfile("cfop_inside_state", product.cfopInside)},
        {"cfop_outside_state", fromProfile("cfop_outside_state", product.cfopOutside)},
        {"cfop_consumer_final", fromProfile("cfop_consumer_final", product.cfopInside)},
        {"icms_rate", simples ? 0.0 : product.icmsRate},
        {"pis_rate", product.pisRate},
        {"cofins_rate", product.cofinsRate},
        {"requires_benefit_code", requiresBenefit},
        {"tax_reform_profile_name", reform["name"].text()},
        {"ibs_cbs_cst", reformCst},
        {"ibs_cbs_class_trib", classTrib},
        {"ibs_uf_rate", ibsUf},
        {"ibs_mun_rate", 0.0},
        {"cbs_rate", cbs},
        {"is_cst", product.isCst},
        {"is_class_trib", product.isClassTrib},
        {"is_rate", product.isRate},
        {"icms_deson_rate", tax.icmsDesonRate},
        {"icms_deson_reason", tax.icmsDesonReason},
        {"reform_status", reformCst.isEmpty() ? "missing" : "configured"},
        {"review_checked", checked},
        {"accounting_reviewed", tax.accountingReviewed},
        {"accounting_reviewed_at", tax.accountingReviewedAt},
        {"accounting_reviewed_by", tax.accountingReviewedBy},
        {"is_active", tax.active},
        {"alerts", alerts},
    });
}

void SampleOffice::audit(SampleCompany& company, const QString& productName, const QString& action,
                         const QString& reason, SampleJson fields) {
    // Builds a new array with the new entry first and the older ones after it, so the log always
    // reads newest first.
    SampleJson entries = SampleJson::array();
    entries.append(SampleJson::object({{"product_name", productName},
                                       {"user_name", "Contador Exemplo"},
                                       {"action", action},
                                       {"reason", reason},
                                       {"fields", std::move(fields)},
                                       {"created_at", now()}}));
    for (const SampleJson& entry : company.auditEntries.items())
        entries.append(entry);
    company.auditEntries = entries;
}

std::optional<StandInReply> SampleOffice::answerTaxReview(SampleCompany& company, const QString& method,
                                                          const Segments& rest,
                                                          const RecordedRequest& request) {
    // The query string is parsed once. value() returns each item fully decoded and trimmed, and a
    // missing key reads as empty.
    const QUrlQuery query(QString::fromStdString(request.query));
    const auto value = [&](const char* key) {
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded).trimmed();
    };
    const SampleJson body = SampleJson::parse(request.body).value_or(SampleJson::object());
    const QString route = rest.join(QLatin1Char('/'));
    // Finds the tax product by its catalogue product's id, the id clients send, not by its
    // position in taxProducts; the first match wins.
    const auto productNamed = [&](qint64 id) -> SampleTaxProduct* {
        for (SampleTaxProduct& tax : company.taxProducts) {
            if (company.catalogue[size_t(tax.product)].id == id)
                return &tax;
        }
        return nullptr;
    };

    if (method == QLatin1String("GET") && route == QLatin1String("products")) {
        // The search text is folded here and each product's text is folded below, so the match
        // does not depend on how either side was written.
        const QString search = fold(value("q"));
        const QString ncmStatus = value("ncm_status");
        const QString active = value("active");
        const qint64 sessionId = value("review_id").toLongLong();
        // A missing, zero, negative or non-numeric limit falls back to 1800 items.
        const qint64 limit = value("limit").toLongLong() > 0 ? value("limit").toLongLong() : 1800;
        SampleJson items = SampleJson::array();
        std::map<std::string, qint64> summary;
        // Every summary key starts at zero, so the reply lists all of them even when no product
        // matches.
        for (const char* key : {"total", "alertas", "ncm_atencao", "ncm_validos", "sem_perfil", "sem_reforma",
                                "beneficio_pendente", "icms_desonerado"})
            summary[key] = 0;
        SampleJson usedNcm = SampleJson::array();
        SampleJson usedCest = SampleJson::array();
        for (const SampleTaxProduct& tax : company.taxProducts) {
            const SampleJson json = taxProductJson(company, tax);
            const QString status = json["ncm_status"].text();
            // Attention covers every NCM status except valid.
            const bool attention = status == QLatin1String("invalid") || status == QLatin1String("expired") ||
                                   status == QLatin1String("replaced") || status == QLatin1String("empty");
            // An empty or unknown active value keeps only active products, "inactive" keeps only
            // inactive ones, and "all" keeps both.
            if (active == QLatin1String("inactive") ? tax.active
                                                    : active != QLatin1String("all") && !tax.active)
                continue;
            if (!search.isEmpty() &&
                !fold(json["name"].text() + QLatin1Char(' ') + json["sku"].text() + QLatin1Char(' ') +
                      json["barcode"].text() + QLatin1Char(' ') + json["ncm_description"].text())
                     .contains(search))
                continue;
            // The NCM and CEST filters match by prefix, so "2202" finds every code that starts
            // with it.
            if (!value("ncm").isEmpty() && !tax.ncm.startsWith(value("ncm")))
                continue;
            if (!value("cest").isEmpty() && !tax.cest.startsWith(value("cest")))
                continue;
            if (!value("icms_code").isEmpty() && json["icms_code"].text() != value("icms_code"))
                continue;
            // A CFOP filter matches when any of the three CFOPs (inside state, outside state,
            // final consumer) equals it.
            if (!value("cfop").isEmpty() && json["cfop_inside_state"].text() != value("cfop") &&
                json["cfop_outside_state"].text() != value("cfop") &&
                json["cfop_consumer_final"].text() != value("cfop"))
                continue;
            // "attention" picks the four problem statuses; any other non-empty value must equal
            // the status exactly.
            if (ncmStatus == QLatin1String("attention") ? !attention
                                                        : !ncmStatus.isEmpty() && status != ncmStatus)
                continue;
            const QString benefit = value("benefit_status");
            const bool hasBenefit = !tax.benefitCode.isEmpty();
            // "missing" and "filled" look only at whether a code is set; "required_missing" keeps
            // only products that need a benefit code and have none.
            if ((benefit == QLatin1String("missing") && hasBenefit) ||
                (benefit == QLatin1String("filled") && !hasBenefit) ||
                (benefit == QLatin1String("required_missing") &&
                 !(json["requires_benefit_code"].truthy() && !hasBenefit)))
                continue;
            // test_rate_missing is not a reform status of its own. It passes this check and is
            // handled by the next one, which keeps configured products whose CBS rate is zero or
            // less.
            if (!value("reform_status").isEmpty() &&
                value("reform_status") != QLatin1String("test_rate_missing") &&
                json["reform_status"].text() != value("reform_status"))
                continue;
            if (value("reform_status") == QLatin1String("test_rate_missing") &&
                (json["reform_status"].text() != QLatin1String("configured") ||
                 json["cbs_rate"].number() > 0))
                continue;
            // The review filters apply only when a review id is given; without one, review_status
            // is ignored.
            if (sessionId > 0) {
                const bool checked = contains(tax.checkedInSessions, sessionId);
                if ((value("review_status") == QLatin1String("checked") && !checked) ||
                    (value("review_status") == QLatin1String("pending") && checked))
                    continue;
            }
            if ((value("accounting_review") == QLatin1String("reviewed") && !tax.accountingReviewed) ||
                (value("accounting_review") == QLatin1String("pending") && tax.accountingReviewed))
                continue;
            if (value("tax_profile_id").toLongLong() > 0 &&
                tax.taxProfileId != value("tax_profile_id").toLongLong())
                continue;
            if (value("tax_reform_profile_id").toLongLong() > 0 &&
                tax.reformProfileId != value("tax_reform_profile_id").toLongLong())
                continue;
            // With a review id, review_checked reflects that session instead of any open session.
            SampleJson listed = json;
            if (sessionId > 0)
                listed.set("review_checked", contains(tax.checkedInSessions, sessionId));
            // The summary counts every product that passed the filters, even those beyond the
            // limit. For example, with limit 2 and five matches, items holds two products and
            // total is 5.
            ++summary["total"];
            summary["alertas"] += listed["alerts"].size() > 0 ? 1 : 0;
            summary["ncm_atencao"] += attention ? 1 : 0;
            summary["ncm_validos"] += status == QLatin1String("valid") ? 1 : 0;
            summary["sem_perfil"] += tax.taxProfileId == 0 ? 1 : 0;
            summary["sem_reforma"] += json["reform_status"].text() == QLatin1String("missing") ? 1 : 0;
            summary["beneficio_pendente"] += json["requires_benefit_code"].truthy() && !hasBenefit ? 1 : 0;
            summary["icms_desonerado"] += tax.icmsDesonRate > 0 ? 1 : 0;
            if (qint64(items.size()) < limit)
                items.append(listed);
        }
        // The used codes come from all tax products, ignoring the filters, in first-seen order and
        // without repeats.
        for (const SampleTaxProduct& tax : company.taxProducts) {
            if (!tax.ncm.isEmpty() && std::none_of(usedNcm.items().begin(), usedNcm.items().end(),
                                                   [&](const SampleJson& c) { return c.text() == tax.ncm; }))
                usedNcm.append(tax.ncm);
            if (!tax.cest.isEmpty() &&
                std::none_of(usedCest.items().begin(), usedCest.items().end(),
                             [&](const SampleJson& c) { return c.text() == tax.cest; }))
                usedCest.append(tax.cest);
        }
        // The company's catalogs are copied, so the used lists are added to this reply only and
        // never stored.
        SampleJson catalogs = company.catalogs;
        catalogs.set("used", SampleJson::object({{"ncm", usedNcm}, {"cest", usedCest}}));
        SampleJson counts = SampleJson::object();
        for (const char* key : {"total", "alertas", "ncm_atencao", "ncm_validos", "sem_perfil", "sem_reforma",
                                "beneficio_pendente", "icms_desonerado"})
            counts.set(key, summary[key]);
        return jsonReply(SampleJson::object({{"ok", true},
                                             {"items", items},
                                             {"tax_profiles", company.taxProfiles},
                                             {"reform_profiles", company.reformProfiles},
                                             {"summary", counts},
                                             {"catalogs", catalogs},
                                             {"review_sessions", company.reviewSessions}}));
    }
    if (method == QLatin1String("GET") && route == QLatin1String("ncm")) {
        // Dots are removed so a formatted code such as "2202.10.00" matches "22021000" in the
        // table.
        QString code = value("code");
        code.remove(QLatin1Char('.'));
        return jsonReply(SampleJson::object({{"ok", true}, {"ncm", ncmInfo(code)}}));
    }
    if (method == QLatin1String("GET") && route == QLatin1String("audit")) {
        // A missing or non-positive product id lists every entry.
        const qint64 productId = value("product_id").toLongLong();
        SampleJson items = SampleJson::array();
        QString name;
        if (SampleTaxProduct* tax = productNamed(productId))
            name = company.catalogue[size_t(tax->product)].name;
        for (const SampleJson& entry : company.auditEntries.items()) {
            // Entries are matched by product name, so products that share a name share their
            // history. An unknown id leaves the name empty and matches only entries with an empty
            // product name.
            if (productId <= 0 || entry["product_name"].text() == name)
                items.append(entry);
        }
        return jsonReply(SampleJson::object({{"ok", true}, {"items", items}}));
    }
    if (method == QLatin1String("POST") && route == QLatin1String("product-review")) {
        const std::vector<qint64> ids = idsOf(body["product_ids"]);
        int marked = 0;
        // Unknown ids are skipped; the reply counts only the products found.
        for (const qint64 id : ids) {
            if (SampleTaxProduct* tax = productNamed(id)) {
                tax->accountingReviewed = true;
                tax->accountingReviewedAt = now();
                tax->accountingReviewedBy = QStringLiteral("Contador Exemplo");
                // Each reviewed product gets its own audit entry, with no reason and no fields.
                audit(company, company.catalogue[size_t(tax->product)].name, QStringLiteral("reviewed"), {},
                      SampleJson::array());
                ++marked;
            }
        }
        return done(QStringLiteral("%1 produto(s) marcado(s) como revisado(s).").arg(marked));
    }
    if (method == QLatin1String("POST") && route == QLatin1String("bulk-update")) {
        const std::vector<qint64> ids = idsOf(body["product_ids"]);
        const SampleJson& fields = body["fields"];
        const QString reason = body["reason"].text().trimmed();
        // All checks run before any change, so a refusal leaves every product as it was.
        if (ids.empty())
            return refusal(QStringLiteral("Selecione ao menos um produto."));
        // The trimmed reason needs at least five characters.
        if (reason.size() < 5)
            return refusal(QStringLiteral("Informe o motivo da alteracao."));
        if (fields.has("ncm_code")) {
            const QString code = fields["ncm_code"].text();
            const SampleJson info = ncmInfo(code);
            // An empty NCM passes and clears the code. A non-empty one must be valid, so replaced,
            // expired and unknown codes are refused with their label and description.
            if (!code.isEmpty() && info["status"].text() != QLatin1String("valid"))
                return refusal(
                    QStringLiteral("NCM %1 %2: %3")
                        .arg(code, info["status_label"].text().toLower(), info["description"].text()));
        }
        SampleJson changed = SampleJson::array();
        // Lists every key sent in fields, including keys this route does not apply, and the same
        // list goes into each audit entry.
        for (const auto& [key, unused] : fields.members())
            changed.append(key);
        int updated = 0;
        for (const qint64 id : ids) {
            SampleTaxProduct* tax = productNamed(id);
            if (!tax)
                continue;
            // Only the fields present in the body are written; absent ones keep their values.
            if (fields.has("tax_profile_id"))
                tax->taxProfileId = fields["tax_profile_id"].integer();
            if (fields.has("tax_reform_profile_id"))
                tax->reformProfileId = fields["tax_reform_profile_id"].integer();
            if (fields.has("ncm_code"))
                tax->ncm = fields["ncm_code"].text();
            if (fields.has("cest_code"))
                tax->cest = fields["cest_code"].text();
            if (fields.has("benefit_code"))
                tax->benefitCode = fields["benefit_code"].text();
            if (fields.has("origin_code"))
                tax->originCode = fields["origin_code"].text();
            if (fields.has("icms_deson_rate"))
                tax->icmsDesonRate = fields["icms_deson_rate"].number();
            if (fields.has("icms_deson_reason"))
                tax->icmsDesonReason = fields["icms_deson_reason"].text();
            // One audit entry per updated product, all with the same reason and field list.
            audit(company, company.catalogue[size_t(tax->product)].name, QStringLiteral("bulk_update"),
                  reason, changed);
            ++updated;
        }
        return jsonReply(SampleJson::object(
            {{"ok", true},
             {"message", QStringLiteral("Alteracao aplicada em %1 produto(s).").arg(updated)},
             {"updated", updated}}));
    }
    if (method == QLatin1String("POST") && route == QLatin1String("rules")) {
        const QString name = body["name"].text().trimmed();
        const bool reform = body["type"].text() == QLatin1String("reform");
        if (name.isEmpty())
            return refusal(QStringLiteral("Informe o nome da regra."));
        // A zero or missing id means a new rule.
        qint64 id = body["id"].integer();
        // The type chooses the list: "reform" writes reform profiles, and anything else writes tax
        // profiles.
        SampleJson& list = reform ? company.reformProfiles : company.taxProfiles;
        for (const SampleJson& other : list.items()) {
            // Names compare folded, and a rule may keep its own name, so renaming a rule to
            // another rule's name is refused with 409.
            if (other["id"].integer() != id && fold(other["name"].text()) == fold(name))
                return refusal(QStringLiteral("Ja existe uma regra chamada \"%1\".").arg(name), 409);
        }
        // The stored profile is the body as sent minus the reason, so every other key, type and id
        // included, is kept in the profile.
        SampleJson profile = body;
        profile.remove("reason");
        bool replaced = false;
        // An id that matches no rule falls through and gets a new one, so the id that was sent is
        // discarded.
        if (id > 0) {
            for (SampleJson& other : list.items()) {
                if (other["id"].integer() == id) {
                    other = profile;
                    replaced = true;
                }
            }
        }
        if (!replaced) {
            // The counter is shared by both lists, so a tax profile and a reform profile never get
            // the same id.
            id = m_nextProfile++;
            profile.set("id", id);
            list.append(profile);
        }
        // The audit entry uses the rule name in the place where product entries use the product
        // name.
        audit(company, name, QStringLiteral("rule_saved"), body["reason"].text(), SampleJson::array());
        return jsonReply(SampleJson::object(
            {{"ok", true},
             {"message", "Regra tributaria salva."},
             {"profile",
              SampleJson::object({{"id", id}, {"type", reform ? "reform" : "normal"}, {"name", name}})}}));
    }
    if (method == QLatin1String("POST") && route == QLatin1String("reviews")) {
        const QString name = body["name"].text().trimmed();
        if (name.isEmpty())
            return refusal(QStringLiteral("Informe o nome da conferencia."));
        // New sessions start open with no checked products and take their id from a growing
        // counter.
        const SampleJson session = SampleJson::object({{"id", m_nextSession++},
                                                       {"name", name},
                                                       {"status_label", "Em andamento"},
                                                       {"checked_total", 0}});
        // Prepended, so the newest session lists first.
        SampleJson sessions = SampleJson::array({session});
        for (const SampleJson& other : company.reviewSessions.items())
            sessions.append(other);
        company.reviewSessions = sessions;
        return jsonReply(SampleJson::object({{"ok", true}, {"session", session}}));
    }
    // Matches reviews/<id>/mark, where the middle segment is the session id.
    if (method == QLatin1String("POST") && rest.size() == 3 && rest[0] == QLatin1String("reviews") &&
        rest[2] == QLatin1String("mark")) {
        const qint64 sessionId = rest[1].toLongLong();
        const bool checked = body["checked"].truthy();
        SampleJson* session = nullptr;
        for (SampleJson& other : company.reviewSessions.items()) {
            if (other["id"].integer() == sessionId)
                session = &other;
        }
        if (!session)
            return refusal(QStringLiteral("Conferencia nao encontrada."), 404);
        for (const qint64 id : idsOf(body["product_ids"])) {
            if (SampleTaxProduct* tax = productNamed(id)) {
                // Removing first keeps each session id at most once per product; unchecking only
                // removes it.
                std::erase(tax->checkedInSessions, sessionId);
                if (checked)
                    tax->checkedInSessions.push_back(sessionId);
            }
        }
        // The total is recounted over all products rather than adjusted, so repeated or unknown
        // ids cannot make it drift.
        qint64 total = 0;
        for (const SampleTaxProduct& tax : company.taxProducts)
            total += contains(tax.checkedInSessions, sessionId) ? 1 : 0;
        session->set("checked_total", total);
        return jsonReply(SampleJson::object(
            {{"ok", true}, {"message", "Conferencia atualizada."}, {"checked_total", total}}));
    }
    return std::nullopt;
}

// --- Legacy system --------------------------------------------------------------------------

std::optional<StandInReply> SampleOffice::answerLegacy(const SampleCompany* workspace, const QString& method,
                                                       const Segments& rest, const RecordedRequest& request) {
    Q_UNUSED(workspace);
    // Every legacy route is a POST; any other method answers nullopt.
    if (method != QLatin1String("POST"))
        return std::nullopt;
    const SampleJson body = SampleJson::parse(request.body).value_or(SampleJson::object());
    const QString route = rest.join(QLatin1Char('/'));
    // The exports are handled before the login check here, because they read the login from
    // body["legacy"] rather than from the top level of the body.
    if (route == QLatin1String("sped/export"))
        return spedExport(nullptr, body, true);
    if (route == QLatin1String("sintegra/export"))
        return sintegraExport(nullptr, body, true);
    // The remaining routes take the login from the top level of the body.
    if (body["legacy_user"].text().trimmed() != QLatin1String(kLegacyUser) ||
        body["legacy_password"].text() != QLatin1String(kLegacyPassword))
        return refusal(QStringLiteral("Usuario ou senha do sistema antigo invalidos."), 401);

    // Lists linked companies in the order of m_legacyCompanies, not in the order they were linked.
    const auto linkedCompanies = [this] {
        SampleJson list = SampleJson::array();
        for (const SampleLegacyCompany& c : m_legacyCompanies) {
            if (std::find(m_legacyLinked.begin(), m_legacyLinked.end(), c.id) == m_legacyLinked.end())
                continue;
            list.append(SampleJson::object({{"document", c.party.document},
                                            {"legacy_id", c.id},
                                            {"name", c.party.name},
                                            {"city", c.party.city},
                                            {"state", c.party.state}}));
        }
        return list;
    };
    // The id or the document of a company of the legacy system.
    const auto legacyCompany = [this](const QString& key) -> const SampleLegacyCompany* {
        // Normalises the key so a formatted document matches. An empty key finds nothing, so an
        // unnamed company never matches by accident.
        const QString wanted = digitsAndLetters(key);
        for (const SampleLegacyCompany& c : m_legacyCompanies) {
            if (!wanted.isEmpty() && (c.id == wanted || c.party.document == wanted))
                return &c;
        }
        return nullptr;
    };
    const auto isLinked = [this](const QString& id) {
        return std::find(m_legacyLinked.begin(), m_legacyLinked.end(), id) != m_legacyLinked.end();
    };
    const auto findLegacy = [this](const QString& id) -> const SampleLegacyDocument* {
        for (const SampleLegacyDocument& d : m_legacyDocuments) {
            if (d.id == id)
                return &d;
        }
        return nullptr;
    };
    // The documents are written as the market's catalogue and customers knew them.
    const auto contextOf = [this](const SampleLegacyDocument& d) {
        // Builds a throwaway company with the first company's catalogue and customers and the
        // legacy company's party, which is what invoiceOf and danfeOf read.
        SampleCompany context;
        context.catalogue = m_companies.front().catalogue;
        context.customers = m_companies.front().customers;
        for (const SampleLegacyCompany& c : m_legacyCompanies) {
            if (c.id == d.companyId)
                context.party = c.party;
        }
        return context;
    };

    if (route == QLatin1String("auth")) {
        return jsonReply(SampleJson::object(
            {{"ok", true},
             {"message", "Acesso ao sistema antigo validado."},
             {"legacy_user", SampleJson::object({{"id", 88}, {"name", "contabil.recife"}})},
             {"companies", linkedCompanies()}}));
    }
    if (route == QLatin1String("documents") || route == QLatin1String("documents/xml-zip")) {
        const QString source = body["source_type"].text().trimmed();
        const QString key = body["legacy_company_document"].text().trimmed();
        const SampleLegacyCompany* chosen = legacyCompany(key);
        // An empty key means every linked company. A key that names no company, or names an
        // unlinked one, is refused with 403.
        if (!key.isEmpty() && (!chosen || !isLinked(chosen->id)))
            return refusal(
                QStringLiteral("A empresa %1 nao esta vinculada ao seu usuario do sistema antigo.").arg(key),
                403);
        // Both dates are optional: a missing or invalid date leaves that end of the range open.
        const QDate from = QDate::fromString(body["date_from"].text(), Qt::ISODate);
        const QDate to = QDate::fromString(body["date_to"].text(), Qt::ISODate);
        std::vector<QString> ids;
        // An empty id list keeps every document that passes the other filters.
        for (const SampleJson& id : body["document_ids"].items())
            ids.push_back(id.text());
        std::vector<const SampleLegacyDocument*> chosenDocuments;
        for (const SampleLegacyDocument& d : m_legacyDocuments) {
            if (!isLinked(d.companyId) || (chosen && d.companyId != chosen->id))
                continue;
            if (!source.isEmpty() && d.source != source)
                continue;
            const QDate date = d.document.issued.date();
            if ((from.isValid() && date < from) || (to.isValid() && date > to))
                continue;
            if (!ids.empty() && std::find(ids.begin(), ids.end(), d.id) == ids.end())
                continue;
            chosenDocuments.push_back(&d);
        }
        if (route == QLatin1String("documents")) {
            SampleJson items = SampleJson::array();
            for (const SampleLegacyDocument* legacy : chosenDocuments) {
                const SampleDocument& d = legacy->document;
                const SampleCompany context = contextOf(*legacy);
                double total = 0;
                for (const SampleLine& line : d.lines)
                    total += sampleItemAmounts(context.catalogue[size_t(line.product)], line, false, true)
                                 .products;
                // Anything not cancelled or invalidated is shown as authorized.
                const QString status = d.statusKey == QLatin1String("cancelled") ? QStringLiteral("cancelada")
                                       : d.statusKey == QLatin1String("invalidated")
                                           ? QStringLiteral("inutilizada")
                                           : QStringLiteral("autorizada");
                // The total is rounded to cents, so 12.3456 becomes 12.35.
                SampleJson row = SampleJson::object(
                    {{"id", legacy->id},
                     {"issue_date", d.issued.date().toString(QStringLiteral("dd/MM/yyyy"))},
                     {"model", d.model == QLatin1String("65") ? "NFC-e" : "NF-e"},
                     {"series", d.series},
                     {"number", d.number},
                     {"company_name", context.party.name},
                     {"access_key", d.accessKey},
                     {"protocol", d.protocol},
                     {"has_xml", d.hasXml},
                     {"status", status},
                     {"environment", "producao"},
                     {"total", std::round(total * 100) / 100}});
                // Only ranges, whose end number lies beyond the start, carry range_end.
                if (d.numberEnd > d.number)
                    row.set("range_end", d.numberEnd);
                items.append(row);
            }
            // selected_company_document carries the legacy id of the chosen company, or is empty
            // when none was named.
            return jsonReply(
                SampleJson::object({{"ok", true},
                                    {"selected_company_document", chosen ? chosen->id : QString()},
                                    {"companies", linkedCompanies()},
                                    {"items", items}}));
        }
        // Structured names place each file under the company name and the issue month, as in
        // "name/yyyy-MM/nfe-42.xml".
        const bool structured = body["structured"].truthy();
        SampleZipWriter zip(m_today);
        SampleJson manifest = SampleJson::array();
        std::vector<std::pair<QString, QByteArray>> files;
        for (const SampleLegacyDocument* legacy : chosenDocuments) {
            const SampleDocument& d = legacy->document;
            // Documents without XML, or whose XML cannot be written, are left out of both the
            // manifest and the zip without an error.
            if (!d.hasXml)
                continue;
            const SampleCompany context = contextOf(*legacy);
            const std::optional<QString> xml = m_writer.write(invoiceOf(context, d), context.catalogue);
            if (!xml)
                continue;
            QString name =
                (d.model == QLatin1String("65") ? QStringLiteral("nfce-") : QStringLiteral("nfe-")) +
                QString::number(d.number) + QStringLiteral(".xml");
            if (structured)
                name = context.party.name + QLatin1Char('/') + d.issued.toString(QStringLiteral("yyyy-MM")) +
                       QLatin1Char('/') + name;
            manifest.append(SampleJson::object({{"document_id", legacy->id}, {"filename", name}}));
            files.emplace_back(name, xml->toUtf8());
        }
        // The files are gathered first so that the manifest, which lists them all, can be the
        // first entry of the zip.
        zip.add(QStringLiteral("manifest.json"),
                QByteArray::fromStdString(SampleJson::object({{"items", manifest}}).dump()));
        for (const auto& [name, bytes] : files)
            zip.add(name, bytes);
        StandInReply reply;
        reply.body = zip.finish().toStdString();
        reply.contentType = "application/zip";
        return reply;
    }
    if (route == QLatin1String("documents/xml") || route == QLatin1String("documents/danfe")) {
        const SampleLegacyDocument* legacy = findLegacy(body["document_id"].text());
        // A document of an unlinked company answers 404, just like a missing one.
        if (!legacy || !isLinked(legacy->companyId))
            return refusal(QStringLiteral("Nota nao encontrada no sistema antigo."), 404);
        const SampleDocument& d = legacy->document;
        // Both the XML and the DANFE need the stored-XML flag.
        if (!d.hasXml)
            return refusal(QStringLiteral("O sistema antigo nao guardou o XML desta nota."), 404);
        const SampleCompany context = contextOf(*legacy);
        if (route == QLatin1String("documents/danfe")) {
            StandInReply reply;
            reply.body = danfeOf(context, d).toStdString();
            reply.contentType = "application/pdf";
            return reply;
        }
        QString failure;
        const std::optional<QString> xml = m_writer.write(invoiceOf(context, d), context.catalogue, &failure);
        // A writer failure answers 500 with the writer's own message.
        if (!xml)
            return refusal(failure, 500);
        return jsonReply(SampleJson::object(
            {{"ok", true},
             {"data", SampleJson::object(
                          {{"xml", *xml}, {"filename", d.accessKey + QStringLiteral("-procNFe.xml")}})}}));
    }
    if (route == QLatin1String("companies/remove")) {
        const SampleLegacyCompany* chosen = legacyCompany(body["legacy_company_document"].text());
        if (!chosen || !isLinked(chosen->id))
            return refusal(QStringLiteral("Empresa nao vinculada ao usuario do sistema antigo."), 404);
        // Only the link is dropped; the company stays in the legacy system and can be requested
        // again.
        std::erase(m_legacyLinked, chosen->id);
        return jsonReply(SampleJson::object({{"ok", true},
                                             {"message", "Empresa removida do usuario antigo."},
                                             {"companies", linkedCompanies()}}));
    }
    // Both access-request routes read company_document, normalised the same way.
    const QString document = digitsAndLetters(body["company_document"].text());
    const SampleLegacyCompany* known = legacyCompany(document);
    if (route == QLatin1String("access-requests/check")) {
        if (!known)
            return jsonReply(SampleJson::object({{"ok", true},
                                                 {"status", "company_not_found"},
                                                 {"company_found", false},
                                                 {"can_request_access", false},
                                                 {"message", "CPF/CNPJ nao encontrado no sistema antigo."}}));
        const SampleJson company = SampleJson::object({{"name", known->party.name},
                                                       {"document", known->party.document},
                                                       {"city", known->party.city},
                                                       {"state", known->party.state}});
        // Once made, a request stays pending, since no route here approves or clears it.
        const bool pending =
            std::find(m_legacyRequests.begin(), m_legacyRequests.end(), known->id) != m_legacyRequests.end();
        QString message = QStringLiteral("Empresa encontrada no sistema antigo.");
        if (isLinked(known->id))
            message = QStringLiteral("Esta empresa ja esta vinculada ao seu usuario.");
        else if (pending)
            message = QStringLiteral("Ja existe uma solicitacao pendente para esta empresa.");
        // Access can be requested only for a company that is neither linked nor already requested.
        return jsonReply(SampleJson::object({{"ok", true},
                                             {"status", isLinked(known->id) ? "already_linked" : "found"},
                                             {"company_found", true},
                                             {"can_request_access", !isLinked(known->id) && !pending},
                                             {"message", message},
                                             {"company", company}}));
    }
    if (route == QLatin1String("access-requests")) {
        if (!known)
            return refusal(QStringLiteral("CPF/CNPJ nao encontrado no sistema antigo."), 404);
        // The trimmed message needs at least ten characters.
        if (body["message"].text().trimmed().size() < 10)
            return refusal(
                QStringLiteral("Escreva uma mensagem de pelo menos 10 caracteres para o responsavel."));
        if (std::find(m_legacyRequests.begin(), m_legacyRequests.end(), known->id) != m_legacyRequests.end())
            return refusal(QStringLiteral("Ja existe uma solicitacao pendente para esta empresa."), 409);
        // Only records the request; the company is not linked by it.
        m_legacyRequests.push_back(known->id);
        return done(QStringLiteral("Solicitacao enviada e pendente de aprovacao."));
    }
    return std::nullopt;
}

// --- Suggestions ----------------------------------------------------------------------------

std::optional<StandInReply> SampleOffice::answerSuggestions(const QString& method, const Segments& rest,
                                                            const RecordedRequest& request) {
    const QUrlQuery query(QString::fromStdString(request.query));
    const SampleJson body = SampleJson::parse(request.body).value_or(SampleJson::object());
    const QString route = rest.join(QLatin1Char('/'));
    // Finds a suggestion by the id inside its stored JSON; returns null when none matches.
    const auto find = [this](qint64 id) -> SampleSuggestion* {
        for (SampleSuggestion& s : m_suggestions) {
            if (s.suggestion["id"].integer() == id)
                return &s;
        }
        return nullptr;
    };
    if (method == QLatin1String("GET") && route.isEmpty()) {
        const QString search = fold(query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded));
        const QString status = query.queryItemValue(QStringLiteral("status"), QUrl::FullyDecoded);
        static const std::pair<const char*, const char*> labels[] = {{"open", "Aberta"},
                                                                     {"analyzing", "Em analise"},
                                                                     {"planned", "Planejada"},
                                                                     {"completed", "Concluida"},
                                                                     {"declined", "Recusada"}};
        SampleJson items = SampleJson::array();
        for (const SampleSuggestion& s : m_suggestions) {
            const SampleJson& item = s.suggestion;
            if (!search.isEmpty() &&
                !fold(item["title"].text() + QLatin1Char(' ') + item["description"].text()).contains(search))
                continue;
            // An empty status or "all" matches every suggestion. Other values match through the
            // key-to-label table, so an unknown status matches none.
            bool statusMatches = status.isEmpty() || status == QLatin1String("all");
            for (const auto& [key, label] : labels) {
                if (status == QLatin1String(key) && item["status_label"].text() == QLatin1String(label))
                    statusMatches = true;
            }
            if (statusMatches)
                items.append(item);
        }
        return jsonReply(SampleJson::object({{"ok", true}, {"items", items}}));
    }
    if (method == QLatin1String("GET") && route == QLatin1String("show")) {
        // Here the id comes from the query string, not from the body.
        SampleSuggestion* s = find(query.queryItemValue(QStringLiteral("id")).toLongLong());
        if (!s)
            return refusal(QStringLiteral("Sugestao nao encontrada."), 404);
        return jsonReply(SampleJson::object({{"ok", true},
                                             {"suggestion", s->suggestion},
                                             {"events", s->events},
                                             {"attachments", s->attachments}}));
    }
    // Every later route is a POST.
    if (method != QLatin1String("POST"))
        return std::nullopt;
    if (route.isEmpty()) {
        const QString title = body["title"].text().trimmed();
        const QString description = body["description"].text().trimmed();
        // Both are trimmed: titles need five characters and descriptions ten.
        if (title.size() < 5 || description.size() < 10)
            return refusal(QStringLiteral("Informe um titulo e uma descricao para a sugestao."));
        // The id is taken only after validation, so refused posts do not use up ids.
        const qint64 id = m_nextSuggestion++;
        QString companyName;
        // The company is optional; without one, the requester's company name is empty.
        if (const SampleCompany* c = company(body["company_id"].integer()))
            companyName = c->party.name;
        SampleSuggestion s;
        s.suggestion = SampleJson::object(
            {{"id", id},
             {"title", title},
             {"description", description},
             {"status_label", "Aberta"},
             {"created_at", now()},
             {"like_count", 0},
             {"comment_count", 0},
             {"viewer_liked", false},
             {"requester_visible", true},
             {"requester", SampleJson::object({{"accounting_name", body["accounting_name"].text()},
                                               {"accounting_document", body["accounting_document"].text()},
                                               {"user_name", "Contador Exemplo"},
                                               {"contact_email", body["contact_email"].text()},
                                               {"contact_whatsapp", body["contact_whatsapp"].text()},
                                               {"company_name", companyName}})}});
        s.events = SampleJson::array();
        s.attachments = SampleJson::array();
        for (const SampleJson& file : body["attachments"].items()) {
            const QString name = file["file_name"].text();
            // Each attachment is kept under its own URL with its decoded bytes and mime type. A
            // second file with the same name in the same suggestion replaces the first.
            const QString url = QStringLiteral("/uploads/sugestoes/%1/%2").arg(id).arg(name);
            s.attachments.append(SampleJson::object({{"file_name", name}, {"url", url}}));
            m_uploads[url.toStdString()] = {
                QByteArray::fromBase64(file["base64"].text().toLatin1()).toStdString(),
                file["mime_type"].text().toStdString()};
        }
        // Inserted at the front, so the newest suggestion lists first.
        m_suggestions.insert(m_suggestions.begin(), s);
        return jsonReply(SampleJson::object(
            {{"ok", true}, {"message", "Sugestao publicada."}, {"suggestion", s.suggestion}}));
    }
    // Looked up once for the like and comment routes; the other routes ignore it.
    SampleSuggestion* s = find(body["suggestion_id"].integer());
    if (route == QLatin1String("like")) {
        if (!s)
            return refusal(QStringLiteral("Sugestao nao encontrada."), 404);
        // Likes toggle: each call flips viewer_liked and moves the count by one in the same
        // direction.
        const bool liked = !s->suggestion["viewer_liked"].truthy();
        s->suggestion.set("viewer_liked", liked);
        s->suggestion.set("like_count", s->suggestion["like_count"].integer() + (liked ? 1 : -1));
        return jsonReply(SampleJson::object({{"ok", true}, {"suggestion", s->suggestion}}));
    }
    if (route == QLatin1String("comment")) {
        if (!s)
            return refusal(QStringLiteral("Sugestao nao encontrada."), 404);
        const QString text = body["body"].text().trimmed();
        if (text.isEmpty())
            return refusal(QStringLiteral("Escreva o comentario."));
        s->events.append(SampleJson::object({{"id", m_nextSuggestionEvent++},
                                             {"type", "comment"},
                                             {"type_label", "Comentario"},
                                             {"body", text},
                                             {"created_at", now()},
                                             {"user_label", "Contador Exemplo"},
                                             {"can_delete", true}}));
        // The count follows comments added here and removed by delete-comment.
        s->suggestion.set("comment_count", s->suggestion["comment_count"].integer() + 1);
        return done(QStringLiteral("Comentario publicado."));
    }
    if (route == QLatin1String("delete-comment")) {
        const qint64 eventId = body["event_id"].integer();
        // The comment is searched in every suggestion, since only its event id is sent.
        for (SampleSuggestion& other : m_suggestions) {
            auto& events = other.events.items();
            for (auto it = events.begin(); it != events.end(); ++it) {
                if ((*it)["id"].integer() != eventId)
                    continue;
                // Events without can_delete are refused with 403; the comments added here always
                // carry it.
                if (!(*it)["can_delete"].truthy())
                    return refusal(QStringLiteral("Voce so pode remover os seus comentarios."), 403);
                // The function returns right after erasing, so the invalidated iterator is never
                // used again.
                events.erase(it);
                other.suggestion.set("comment_count",
                                     std::max<qint64>(0, other.suggestion["comment_count"].integer() - 1));
                return done(QStringLiteral("Comentario removido."));
            }
        }
        return refusal(QStringLiteral("Comentario nao encontrado."), 404);
    }
    return std::nullopt;
}

// --- Postal codes ---------------------------------------------------------------------------

StandInReply SampleOffice::answerCep(const QString& cep) const {
    struct Address {
        const char* cep;
        const char* street;
        const char* district;
        const char* city;
        const char* state;
        const char* ibge;
    };
    static const Address addresses[] = {
        {"50030230", "Rua do Bom Jesus", "Recife Antigo", "Recife", "PE", "2611606"},
        {"50050000", "Rua da Aurora", "Boa Vista", "Recife", "PE", "2611606"},
        {"51020020", "Avenida Conselheiro Aguiar", "Boa Viagem", "Recife", "PE", "2611606"},
        {"53020190", "Rua do Amparo", "Amparo", "Olinda", "PE", "2609600"},
        {"53120010", "Rua do Sol", "Carmo", "Olinda", "PE", "2609600"},
        {"53401000", "Avenida Presidente Kennedy", "Centro", "Paulista", "PE", "2610707"},
        {"58042000", "Avenida Epitacio Pessoa", "Tambauzinho", "Joao Pessoa", "PB", "2507507"},
    };
    // The lookup needs the eight digits without a hyphen. The reply formats the code as five
    // digits, a hyphen and three digits, so "12345678" gives "12345-678".
    for (const Address& a : addresses) {
        if (cep == QLatin1String(a.cep)) {
            return jsonReply(
                SampleJson::object({{"cep", QStringLiteral("%1-%2").arg(cep.left(5), cep.mid(5))},
                                    {"logradouro", a.street},
                                    {"complemento", ""},
                                    {"bairro", a.district},
                                    {"localidade", a.city},
                                    {"uf", a.state},
                                    {"ibge", a.ibge}}));
        }
    }
    // An unknown postal code still gets a normal reply, marked with erro true, instead of a
    // refusal.
    return jsonReply(SampleJson::object({{"erro", true}}));
}
