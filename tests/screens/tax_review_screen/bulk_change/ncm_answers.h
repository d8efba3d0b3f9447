#pragma once

#include <QFile>
#include <QString>
#include <map>
#include <mutex>
#include <string>

#include "models/json_conversions.h"
#include "platform/json/json_node.h"
#include "stand_in_server.h"

inline constexpr const char* kNcmPath = "/api/ovrin-pradelso/companies/3/tax-review/ncm";

// Scripted NCM lookups: each code answers one of the sample answers ("valid", "expired",
// "unknown") carrying that code, or a reply of its own; other codes answer "valid".
class NcmAnswers {
public:
    explicit NcmAnswers(StandInServer& server) {
        QFile file(QStringLiteral(OVRIN_TEST_FIXTURES "/scripted/tax-review-ncm-answers.json"));
        if (file.open(QIODevice::ReadOnly))
            m_samples = file.readAll();
        // The handler captures `this`, so this object must live as long as the server can route
        // requests to it.
        server.replyWith("GET", kNcmPath, [this](const RecordedRequest& request) { return answer(request); });
    }

    void answer(const std::string& code, const std::string& sample,
                std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        StandInReply reply = StandInReply::json(sampleFor(code, sample));
        reply.delay = delay;
        set(code, reply);
    }
    void set(const std::string& code, StandInReply reply) {
        std::lock_guard lock(m_mutex);
        m_replies[code] = std::move(reply);
    }

private:
    StandInReply answer(const RecordedRequest& request) {
        // Only a query starting with "code=" yields a code, and everything after it is taken. So
        // "code=22021000" gives "22021000", while "code=1&x=2" gives "1&x=2".
        const std::string code =
            request.query.rfind("code=", 0) == 0 ? request.query.substr(5) : std::string();
        std::lock_guard lock(m_mutex);
        const auto found = m_replies.find(code);
        if (found != m_replies.end())
            return found->second;
        return StandInReply::json(sampleFor(code, "valid"));
    }

    std::string sampleFor(const std::string& code, const std::string& sample) const {
        // The samples are parsed again on every call. If the file could not be opened or parsed,
        // the reply body is "{}".
        const auto parsed = JsonValue::parse(m_samples);
        if (!parsed)
            return "{}";
        QByteArray body = JsonNode::fromValue((*parsed)[sample.c_str()]).toJson();
        // Every "{code}" in the chosen sample becomes the requested code.
        body.replace("{code}", QByteArray::fromStdString(code));
        return body.toStdString();
    }

    QByteArray m_samples;
    std::mutex m_mutex;
    std::map<std::string, StandInReply> m_replies;
};
