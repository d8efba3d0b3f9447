#pragma once

#include <QString>
#include <functional>

#include <QCoroTask>

#include "screens/async_scope.h"
#include "via_cep_service/zip_code_lookup.h"

// The CEP step of a SPED form: looks the "zipcode" field up and fills the address into the
// form's texts, its errors and the message under it, then tells `changed`. Nothing happens
// for a lookup `lookup` refuses (one running, a silent repeat). An answer that arrives after
// `scope` ended (the form closed or gone) is dropped without touching the form: every
// reference here belongs to the scope's owner.
template <typename Texts, typename Errors>
QCoro::Task<void> lookUpZipCodeInto(AsyncScope scope, ZipCodeLookup& lookup, bool silent, Texts& texts,
                                    Errors& errors, QString& formError, std::function<void()> changed) {
    const QString& key = ZipCodeLookup::kFieldKey;
    switch (lookup.start(texts.value(key), silent)) {
        case ZipCodeLookup::Start::Nothing:
            co_return;
        case ZipCodeLookup::Start::WrongDigits:
            errors.insert(key, ZipCodeLookup::kWrongDigitsText);
            formError = ZipCodeLookup::kWrongDigitsFormText;
            changed();
            co_return;
        case ZipCodeLookup::Start::Started:
            break;
    }
    errors.remove(key);
    formError.clear();
    changed();

    const Result<ZipCodeLookup::Fields> fields = co_await lookup.lookUp();
    if (!scope)
        co_return;
    lookup.finish();
    if (!fields) {
        errors.insert(key, ZipCodeLookup::kNotFoundText);
        formError = silent ? QString() : ZipCodeLookup::kFailedFormText;
        changed();
        co_return;
    }
    for (const auto& [field, value] : *fields) {
        texts.insert(field, value);
        errors.remove(field);
    }
    changed();
}
