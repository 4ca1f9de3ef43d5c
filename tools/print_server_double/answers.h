/*
 * Builds answers on ScriptedAnswer's defaults, so both kinds start as status 200 without delay,
 * and the JSON one keeps the default content type.
 */
#pragma once

// The shapes of the double's default answers.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "http_message.h"

namespace bx::tools::detail {

inline ScriptedAnswer jsonAnswer(const nlohmann::json& body) {
    ScriptedAnswer answer;
    answer.body = body.dump();
    return answer;
}

inline ScriptedAnswer htmlAnswer(std::string body) {
    ScriptedAnswer answer;
    answer.body = std::move(body);
    answer.contentType = "text/html;charset=UTF-8";
    return answer;
}

}  // namespace bx::tools::detail
