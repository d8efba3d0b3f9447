// The transport's reading of a reply: decode before judging, the error text composed from a
// failing payload and the plain text of an HTML page. The first byte picks the status and
// the second the content type; the rest is the body.
#include <array>

#include "fuzz_support.h"
#include "pradelso_api_client/pradelso_api_client.h"

namespace {

constexpr std::array<int, 10> kStatuses{200, 201, 204, 301, 400, 401, 404, 422, 500, 502};
const std::array<QByteArray, 5> kContentTypes{"application/json", "application/json; charset=utf-8",
                                              "text/html; charset=utf-8", "text/plain", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    HttpResponse response;
    response.status = kStatuses[data[0] % kStatuses.size()];
    response.contentType = kContentTypes[data[1] % kContentTypes.size()];
    response.body = fuzzBytes(data + 2, size - 2);

    const QString fallback = QStringLiteral("Falha ao consultar.");
    const auto payload = PradelsoApiClient::decode(response);
    if (payload) {
        const QString message = PradelsoApiClient::payloadErrorMessage(*payload, fallback);
        FUZZ_CHECK(!message.isEmpty());
        (void)PradelsoApiClient::messageOr(*payload, fallback);
    } else {
        FUZZ_CHECK(!payload.error().message.isEmpty());
    }
    const QString plain = PradelsoApiClient::plainText(response.body, response.contentType);
    FUZZ_CHECK(plain.size() <= 243);
    return 0;
}
