// The parameters of a request: query and form values parsed, nested names normalised, values sanitised.
#include "appdata/request_params.h"

#include <charconv>
#include <memory>
#include <unordered_map>
#include <vector>

#include "appdata/text_replace.h"
#include "base/case_mapping.h"
#include "base/exceptions.h"
#include "base/name_value_lists.h"
#include "base/url_encoding.h"

namespace kv::appdata {

using base::TStringList;

namespace {

constexpr std::size_t kMaxBracketGroups = 3;
// Far above what any page posts (a list request of forty columns sends some 250), low enough that
// every request is parsed at once.
constexpr std::size_t kMaxParameters = 5000;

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

// Name lookups in the lists that one request builds, by hash rather than by scanning: a request of
// thousands of parameters must not take quadratic time. Lookups and changes follow the rules of
// SetStringsValue (names without regard to case, "NIL" removes an entry), save for the entries of a
// repeated "name[]", which keep their place whatever their value.
class TParamIndex {
public:
    int IndexOfName(const TStringList& list, std::string_view name) {
        const auto& names = NamesOf(list);
        const auto found = names.find(base::CaseFoldKey(name));
        return found == names.end() ? -1 : found->second;
    }

    void SetValue(TStringList& list, std::string_view name, std::string_view value) {
        if (base::UpperCaseText(value) == "NIL")
            Remove(list, name);
        else
            KeepValue(list, name, value);
    }

    // Sets the value as it stands, "nil" included: an entry of a repeated "name[]" is read by its
    // position, so dropping one would pair every later value with the row before it.
    void KeepValue(TStringList& list, std::string_view name, std::string_view value) {
        auto& names = NamesOf(list);
        std::u32string key = base::CaseFoldKey(name);
        const auto found = names.find(key);
        std::string line = std::string(name) + list.NameValueSeparator + std::string(value);
        if (found != names.end())
            list[found->second] = std::move(line);
        else
            names.emplace(std::move(key), list.Add(std::move(line)));
    }

    void Remove(TStringList& list, std::string_view name) {
        auto& names = NamesOf(list);
        const auto found = names.find(base::CaseFoldKey(name));
        if (found == names.end()) return;
        const int removed = found->second;
        names.erase(found);
        // Kept alive while the index lives, so no later list can take its address.
        if (list.Entry(removed).Nested) FRemoved.push_back(list.Entry(removed).Nested);
        list.Delete(removed);
        for (auto& [otherKey, index] : names)
            if (index > removed) --index;
    }

    std::shared_ptr<TStringList> NestedOf(const TStringList& list, std::string_view name) {
        const int at = IndexOfName(list, name);
        return at < 0 ? nullptr : list.Entry(at).Nested;
    }

    // Stores name=name and gives the entry a fresh nested list.
    std::shared_ptr<TStringList> AddGroup(TStringList& list, const std::string& name) {
        SetValue(list, name, name);
        auto nested = std::make_shared<TStringList>();
        list.Entry(IndexOfName(list, name)).Nested = nested;
        return nested;
    }

private:
    std::unordered_map<std::u32string, int>& NamesOf(const TStringList& list) {
        auto [names, added] = FLists.try_emplace(&list);
        if (added)  // a list with entries from before: the first name of each counts, as in a scan
            for (int i = list.Count() - 1; i >= 0; --i)
                if (list[i].find(list.NameValueSeparator) != std::string::npos)
                    names->second[base::CaseFoldKey(list.Names(i))] = i;
        return names->second;
    }

    std::unordered_map<const TStringList*, std::unordered_map<std::u32string, int>> FLists;
    std::vector<std::shared_ptr<TStringList>> FRemoved;
};

void AddParam(TParamIndex& lists, TStringList& list, std::string& name, const std::string& value);

}  // namespace

bool ContainsHtmlEntity(std::string_view text) {
    for (std::string_view entity : kEntities)
        if (text.find(entity) != std::string_view::npos) return true;
    return false;
}

std::string SanitizeRequestValue(std::string_view value) {
    std::string text(value);
    for (std::string_view fragment : kRemovedFragments) text = ReplaceAllIgnoreCase(text, fragment, "");
    // Decoding first makes one rule for every value: an encoded value comes out as it went in, and a
    // value that mixes an entity with raw markup gets its markup encoded too.
    return HtmlEncode(HTMLEntityDecode(text));
}

void AddRequestParam(TStringList& list, std::string& name, const std::string& value) {
    TParamIndex lists;
    AddParam(lists, list, name, value);
}

void AddQueryParams(TStringList& list, std::string_view query) {
    TParamIndex lists;
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find_first_of("&;", start);
        if (end == std::string_view::npos) end = query.size();
        std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            if (++count > kMaxParameters)
                throw base::EConvertError("Die Anfrage hat mehr als " + std::to_string(kMaxParameters) +
                                          " Parameter.");
            std::size_t equals = pair.find('=');
            std::string name = base::URLDecodeText(pair.substr(0, equals));
            std::string value = equals == std::string_view::npos
                                    ? std::string()
                                    : base::URLDecodeText(pair.substr(equals + 1));
            AddParam(lists, list, name, value);
        }
        start = end + 1;
    }
}

namespace {

void AddParam(TParamIndex& lists, TStringList& list, std::string& name, const std::string& value) {
    std::size_t open = name.find('[');
    std::size_t close = name.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        lists.SetValue(list, name, SanitizeRequestValue(value));
        return;
    }

    // The pieces between the "]"; text after the last "]" is dropped. The pages nest three groups
    // at most (columns[0][search][value]); a deeper name is no request of theirs.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at = name.find(']'); at != std::string::npos; at = name.find(']', start)) {
        if (pieces.size() == kMaxBracketGroups)
            throw base::EConvertError("Der Parametername \"" + name.substr(0, 40) +
                                      "...\" hat mehr als drei Klammergruppen.");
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
        lists.SetValue(list, name, SanitizeRequestValue(value));
        return;
    }

    // An entry of a repeated "name[]" (empty index) holds its position even when its value is "nil".
    const bool positional = IndexNumber(index) == -1;
    auto storeEntry = [&](TStringList& nested) {
        if (positional)
            lists.KeepValue(nested, index, SanitizeRequestValue(value));
        else
            lists.SetValue(nested, index, SanitizeRequestValue(value));
    };

    std::shared_ptr<TStringList> next;
    int groupAt = lists.IndexOfName(list, group);
    if (groupAt < 0 || list.ValueFromIndex(groupAt).empty()) {
        if (lastPiece) {
            if (index == group) {
                lists.SetValue(list, group, SanitizeRequestValue(value));
            } else {
                storeEntry(*lists.AddGroup(list, group));
            }
            return;
        }
        auto nested = lists.AddGroup(list, group);
        NormaliseIndex(index, *nested);
        next = lists.AddGroup(*nested, index);
    } else {
        auto nested = list.Entry(groupAt).Nested;
        if (!nested && lastPiece && index == group) {
            // A name such as "[x]" sent again: the later value wins, as for plain names.
            lists.SetValue(list, group, SanitizeRequestValue(value));
            return;
        }
        if (!nested) {
            // The group holds a plain value from an earlier name; give it the nested list now.
            nested = std::make_shared<TStringList>();
            list.Entry(groupAt).Nested = nested;
        }
        NormaliseIndex(index, *nested);
        if (lists.IndexOfName(*nested, index) >= 0) {
            next = lists.NestedOf(*nested, index);
        } else {
            if (lastPiece) {
                storeEntry(*nested);
                return;
            }
            next = lists.AddGroup(*nested, index);
        }
        if (lastPiece) {
            // A repeated name whose last group holds a plain value: the later value wins.
            if (next)
                lists.SetValue(*next, group, SanitizeRequestValue(value));
            else
                storeEntry(*nested);
            return;
        }
        if (!next) {
            next = std::make_shared<TStringList>();
            nested->Entry(lists.IndexOfName(*nested, index)).Nested = next;
        }
    }

    std::string rest;
    for (std::size_t i = 1; i < pieces.size(); ++i) rest += (i > 1 ? "]" : "") + pieces[i];
    if (!rest.ends_with(']')) rest += ']';
    AddParam(lists, *next, rest, value);
}

}  // namespace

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
