/*
 * Turns the features of a window.open call into a position and a size, from either a list of
 * "name=value" entries or one raw text. The raw-text reader scans leniently, keeps the last number
 * for each of four names, writes those back as strict entries and hands them to the list reader.
 * The rule that a position or a size needs both of its values is thus decided in one place.
 */
#include "webview/window_features.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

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

// The whole text must be digits with an optional "-": from_chars takes no leading blank or "+",
// stops at the "p" of "520px", and reports an error past the int range.
std::optional<int> WholeNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

bool IsFeatureSeparator(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == '=' || c == ',';
}

// A value as far as it reads as a whole number (sign, digits); 0 for none and for one past an int.
int LeadingWholeNumber(const std::string& text) {
    std::size_t digits = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    const std::size_t first = digits;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == first) return 0;
    // from_chars refuses a "+", so it is cut off while a "-" stays: "+390.7" scans up to index 4,
    // and the 3 characters from index 1 give 390.
    const std::size_t skipped = text[0] == '+' ? 1 : 0;
    return WholeNumber(text.substr(skipped, digits - skipped)).value_or(0);
}

}  // namespace

TWindowFeatures WindowFeaturesOf(const std::vector<std::string>& features) {
    std::optional<int> left, top, width, height;
    for (const std::string& feature : features) {
        const auto equals = feature.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = Lower(Trimmed(feature.substr(0, equals)));
        const std::optional<int> value = WholeNumber(Trimmed(feature.substr(equals + 1)));
        // An entry that repeats a name replaces the earlier one even when its value is no whole
        // number, so "left=5" then "left=x" ends with no left.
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

TWindowFeatures WindowFeaturesOfText(const std::string& text) {
    const std::string features = Lower(text);
    std::optional<int> left, top, width, height;
    std::size_t i = 0;
    const std::size_t length = features.size();
    while (i < length) {
        while (i < length && IsFeatureSeparator(features[i])) ++i;
        const std::size_t nameStart = i;
        while (i < length && !IsFeatureSeparator(features[i])) ++i;
        const std::string name = features.substr(nameStart, i - nameStart);
        // Blanks up to the "=", never past a "," or the next name.
        while (i < length && features[i] != '=' && features[i] != ',' && IsFeatureSeparator(features[i])) ++i;
        std::string value;
        // The scan now stands at "=", ",", the next name or the end. A "," stops the inner skip at
        // once and leaves the value empty; a run such as "==" is passed over; in "width 600" the
        // scan is at the "6", so width has no value and 600 is read as the next name.
        if (i < length && IsFeatureSeparator(features[i])) {
            while (i < length && features[i] != ',' && IsFeatureSeparator(features[i])) ++i;
            const std::size_t valueStart = i;
            while (i < length && !IsFeatureSeparator(features[i])) ++i;
            value = features.substr(valueStart, i - valueStart);
        }
        // Only separators were left, as after a trailing ",".
        if (name.empty()) continue;
        const int number = value.empty() || value == "yes" || value == "true" ? 1 : LeadingWholeNumber(value);
        if (name == "left" || name == "screenx") left = number;
        else if (name == "top" || name == "screeny") top = number;
        else if (name == "width" || name == "innerwidth") width = number;
        else if (name == "height" || name == "innerheight") height = number;
    }
    std::vector<std::string> reported;
    for (const auto& [name, value] : {std::pair{"left", left}, {"top", top}, {"width", width}, {"height", height}})
        if (value) reported.push_back(std::string(name) + "=" + std::to_string(*value));
    return WindowFeaturesOf(reported);
}

}  // namespace kv::platform
