// The JSON layer reads every server reply: no input may crash it, and what it accepts must
// write back to JSON that reads again and writes the same text.
#include "fuzz_support.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parsed = JsonValue::parse(fuzzBytes(data, size));
    if (!parsed)
        return 0;

    const QByteArray written = parsed->toJson();
    const auto again = JsonValue::parse(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->toJson() == written);
    // Our own writer takes any parsed value and writes JSON that reads again.
    FUZZ_CHECK(JsonValue::parse(JsonNode::fromValue(*parsed).toJson()).has_value());

    (void)parsed->text();
    if (parsed->isObject() || parsed->isArray()) {
        for (int i = 0; i < parsed->size(); ++i) {
            (void)parsed->at(i).text();
            if (parsed->isObject())
                (void)parsed->value(parsed->keyAt(i)).numberValue();
        }
    }
    return 0;
}
