#include "appdata/request_params.h"

#include <charconv>
#include <memory>
#include <vector>

#include "appdata/text_replace.h"
#include "base/name_value_lists.h"
#include "base/url_encoding.h"

namespace kv::appdata {

using base::TStringList;

namespace {

constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};

constexpr std::string_view kRemovedFragments[] = {"<script",  "<noscript", "<object",    "<embed",
                                                  "<noembed", "</script",  "</noscript", "</object",
                                                  "</embed",  "</noembed"};

std::string HtmlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// -1 for an empty index (append), -2 for a key that is no number.
int IndexNumber(const std::string& index) {
    if (index.empty()) return -1;
    int value = 0;
    auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), value);
    if (error != std::errc() || end != index.data() + index.size()) return -2;
    return value;
}

// An index of -1 (empty, or written "-1") appends after the entries of the nested list.
void NormaliseIndex(std::string& index, const TStringList& nested) {
    int number = IndexNumber(index);
    if (number < -1) return;
    if (number == -1) number = nested.Count();
    index = std::to_string(number);
}

std::shared_ptr<TStringList> NestedOf(TStringList& list, std::string_view name) {
    int at = list.IndexOfName(name);
    return at < 0 ? nullptr : list.Entry(at).Nested;
}

// Stores name=name and gives the entry a fresh nested list.
std::shared_ptr<TStringList> AddGroup(TStringList& list, const std::string& name) {
    base::SetStringsValue(list, name, name);
    auto nested = std::make_shared<TStringList>();
    list.Entry(list.IndexOfName(name)).Nested = nested;
    return nested;
}

}  // namespace

bool ContainsHtmlEntity(std::string_view text) {
    for (std::string_view entity : kEntities)
        if (text.find(entity) != std::string_view::npos) return true;
    return false;
}

std::string SanitizeRequestValue(std::string_view value) {
    std::string text(value);
    for (std::string_view fragment : kRemovedFragments) text = ReplaceAllIgnoreCase(text, fragment, "");
    return ContainsHtmlEntity(text) ? text : HtmlEncode(text);
}

void AddRequestParam(TStringList& list, std::string& name, const std::string& value) {
    std::size_t open = name.find('[');
    std::size_t close = name.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        base::SetStringsValue(list, name, SanitizeRequestValue(value));
        return;
    }

    // The pieces between the "]"; text after the last "]" is dropped.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at = name.find(']'); at != std::string::npos; at = name.find(']', start)) {
        pieces.push_back(name.substr(start, at - start));
        start = at + 1;
    }
    const std::string& piece = pieces.front();
    const bool lastPiece = pieces.size() == 1;

    std::string group, index;
    std::size_t bracket = piece.find('[');
    if (bracket == 0) {
        group = index = "[" + Trim(piece.substr(1)) + "]";
    } else if (bracket != std::string::npos) {
        group = Trim(piece.substr(0, bracket)) + "[]";
        index = piece.substr(bracket + 1);
    } else {
        // "x]y[z]" never gets here (first "]" before first "["); a piece without "[" is a plain name.
        base::SetStringsValue(list, name, SanitizeRequestValue(value));
        return;
    }

    std::shared_ptr<TStringList> next;
    int groupAt = list.IndexOfName(group);
    if (groupAt < 0 || list.ValueFromIndex(groupAt).empty()) {
        if (lastPiece) {
            if (index == group) {
                base::SetStringsValue(list, group, SanitizeRequestValue(value));
            } else {
                auto nested = AddGroup(list, group);
                base::SetStringsValue(*nested, index, SanitizeRequestValue(value));
            }
            return;
        }
        auto nested = AddGroup(list, group);
        NormaliseIndex(index, *nested);
        next = AddGroup(*nested, index);
    } else {
        auto nested = list.Entry(groupAt).Nested;
        if (!nested && lastPiece && index == group) {
            // A name such as "[x]" sent again: the later value wins, as for plain names.
            base::SetStringsValue(list, group, SanitizeRequestValue(value));
            return;
        }
        if (!nested) {
            // The group holds a plain value from an earlier name; give it the nested list now.
            nested = std::make_shared<TStringList>();
            list.Entry(groupAt).Nested = nested;
        }
        NormaliseIndex(index, *nested);
        if (nested->IndexOfName(index) >= 0) {
            next = NestedOf(*nested, index);
        } else {
            if (lastPiece) {
                base::SetStringsValue(*nested, index, SanitizeRequestValue(value));
                return;
            }
            next = AddGroup(*nested, index);
        }
        if (lastPiece) {
            // A repeated name whose last group holds a plain value: the later value wins.
            if (next)
                base::SetStringsValue(*next, group, SanitizeRequestValue(value));
            else
                base::SetStringsValue(*nested, index, SanitizeRequestValue(value));
            return;
        }
        if (!next) {
            next = std::make_shared<TStringList>();
            nested->Entry(nested->IndexOfName(index)).Nested = next;
        }
    }

    std::string rest;
    for (std::size_t i = 1; i < pieces.size(); ++i) rest += (i > 1 ? "]" : "") + pieces[i];
    if (!rest.ends_with(']')) rest += ']';
    AddRequestParam(*next, rest, value);
}

void AddQueryParams(TStringList& list, std::string_view query) {
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find_first_of("&;", start);
        if (end == std::string_view::npos) end = query.size();
        std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            std::size_t equals = pair.find('=');
            std::string name = base::URLDecodeText(pair.substr(0, equals));
            std::string value = equals == std::string_view::npos
                                    ? std::string()
                                    : base::URLDecodeText(pair.substr(equals + 1));
            AddRequestParam(list, name, value);
        }
        start = end + 1;
    }
}

const TStringList* NestedList(const TStringList* list, std::string_view name) {
    if (!list) return nullptr;
    int at = list->IndexOfName(name);
    return at < 0 ? nullptr : list->Entry(at).Nested.get();
}

const TStringList* NestedListAt(const TStringList* list, int index) {
    if (!list || index < 0 || index >= list->Count()) return nullptr;
    return list->Entry(index).Nested.get();
}

std::string ValueOf(const TStringList* list, std::string_view name) {
    return list ? base::GetStringsValue(*list, name) : std::string();
}

}  // namespace kv::appdata
