// Strict Base64 of attachments and XML payloads: any text decodes or gives nothing, and what
// decodes encodes back to a text that decodes to the same bytes.
#include "fuzz_support.h"
#include "models/json_conversions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray decoded = base64Bytes(fuzzText(data, size));
    if (decoded.isEmpty())
        return 0;
    FUZZ_CHECK(base64Bytes(QString::fromLatin1(decoded.toBase64())) == decoded);
    FUZZ_CHECK(base64Bytes(QString::fromLatin1(decoded.toBase64(QByteArray::Base64UrlEncoding))) == decoded);
    return 0;
}
