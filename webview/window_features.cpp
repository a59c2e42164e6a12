#include "webview/window_features.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace kv::platform {

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<int> WholeNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

TWindowFeatures WindowFeaturesOf(const std::vector<std::string>& features) {
    std::optional<int> left, top, width, height;
    for (const std::string& feature : features) {
        const auto equals = feature.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = Lower(Trimmed(feature.substr(0, equals)));
        const std::optional<int> value = WholeNumber(Trimmed(feature.substr(equals + 1)));
        if (name == "left") left = value;
        else if (name == "top") top = value;
        else if (name == "width") width = value;
        else if (name == "height") height = value;
    }
    TWindowFeatures result;
    result.HasPosition = left && top;
    result.HasSize = width && height;
    result.Left = left.value_or(0);
    result.Top = top.value_or(0);
    result.Width = width.value_or(0);
    result.Height = height.value_or(0);
    return result;
}

}  // namespace kv::platform
