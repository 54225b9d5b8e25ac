#include "base/Json.h"

namespace vt::json {
namespace {

// Depth of the deepest bracket outside strings; a quick pass that keeps nlohmann's recursive parser
// away from hostile nesting.
bool depthWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > limit) return false;
                break;
            case ']':
            case '}': --depth; break;
            default: break;
        }
    }
    return true;
}

}  // namespace

std::optional<Json> parse(std::string_view text) {
    if (!depthWithin(text, kMaxDepth)) return std::nullopt;
    try {
        Json value = Json::parse(text.begin(), text.end(), nullptr, false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

std::string dump(const Json& value, int indent) {
    try {
        return value.dump(indent, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return "null";
    }
}

const Json* find(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> string(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get_ref<const std::string&>();
}

std::optional<double> number(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<bool> boolean(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

}  // namespace vt::json
