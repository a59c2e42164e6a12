#pragma once

#include <string>
#include <vector>

#include "base/string_list.h"

namespace kv::appdata {

// An extra named value handed to the template engine (search word, document type).
struct TStringValue {
    std::string name;
    std::string value;
    TStringValue(std::string aname, std::string avalue) : name(std::move(aname)), value(std::move(avalue)) {}
};
using TStringValueArray = std::vector<TStringValue>;
using TSelectorKinds = std::vector<std::string>;

// The value of the first element named exactly name; empty when there is none.
std::string GetStringValue(const std::string& name, const TStringValueArray& values);

// Pop-up kinds by index: 0 normal, 1 info, 2 alert, 3 success, 4 error.
enum TMessageKind { mkNone = 0, mkInfo = 1, mkAlert = 2, mkSuccess = 3, mkError = 4 };

// Fills a page: shared sidebar, fragments, product placeholders, and a script that restores the
// form values, sets the page variables and shows the message pop-up. Returns UTF-8.
// kinds holds any of "name" (form fields by name), "#" (elements by id), "." (by class).
std::string ExpandPageTemplate(const TSelectorKinds& kinds, const base::TStringList* values, std::string page,
                               const std::string& messageText, int messageKind,
                               const TStringValueArray& extraValues = {});

// Reads fileName of the UI folder and expands it. A missing file raises base::EFOpenError.
std::string LoadAndExpandPage(const TSelectorKinds& kinds, const base::TStringList* values,
                              const std::string& fileName, const std::string& messageText, int messageKind,
                              const TStringValueArray& extraValues = {});

// The first non-empty of @SuccessText, @FailureText, @InfoText, and its kind (3, 4, 1; else 0).
std::string GetPageMessage(const base::TStringList& params);
int GetPageMessageKind(const base::TStringList& params);

// "x64 A.BB [A.BB.C.DDDD]" of the running program.
std::string GetProductVersionText();
std::string FormatProductVersionText(int major, int minor, int release, int build);

}  // namespace kv::appdata
