/*
 * Refusals travel as a thrown TServiceError, so the readers return only values that passed their
 * checks: ParseBody yields a JSON object, and Field and Integer take members out of it.
 */
#pragma once
// The pieces every handler of the class service builds its replies from:
// a refusal, a JSON reply, and a bounded, checked request body.

#include <nlohmann/json.hpp>
#include <string>

#include "service/class_service.h"
#include "service/service_error.h"
#include "service/service_limits.h"

namespace kvelta::service {

[[noreturn]] inline void Refuse(int status, const char* code, const std::string& message) {
    throw TServiceError(status, code, message);
}

inline TReply JsonReply(const nlohmann::json& body, int status = 200) {
    TReply reply;
    reply.Status = status;
    // dump throws on a string that is not valid UTF-8, so cp1251 text must be converted before it
    // gets here.
    reply.Body = body.dump();
    return reply;
}

inline nlohmann::json ParseBody(const std::string& body) {
    if (body.size() > MaxRequestBytes)
        Refuse(413, "too_large", "Запрос слишком большой. Обновите страницу и повторите.");
    // With exceptions switched off, malformed text comes back as a discarded value and gets the
    // same 400 as valid JSON that is no object.
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        Refuse(400, "bad_json", "Запрос не прочитан: это не JSON-объект. Повторите запрос.");
    return parsed;
}

// The reference points into `body`, which must outlive it.
inline const nlohmann::json& Field(const nlohmann::json& body, const char* name) {
    const auto found = body.find(name);
    if (found == body.end())
        Refuse(400, "missing_field",
               std::string("В запросе нет поля «") + name + "». Повторите запрос.");
    return *found;
}

inline std::int64_t Integer(const nlohmann::json& body, const char* field) {
    const nlohmann::json& value = Field(body, field);
    if (!value.is_number_integer())
        Refuse(400, "bad_field", std::string("Поле «") + field + "» должно быть целым числом.");
    return value.get<std::int64_t>();
}

}  // namespace kvelta::service
