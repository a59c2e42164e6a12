#pragma once

#include "base/stream.h"
#include "base/string_list.h"

#include <string>
#include <vector>

namespace kv::host {

// What the web request server needs of the application data: the request handler of the pages'
// ".php" requests, the page-template engine and one seller setting. The program plugs in its
// application database; tests plug in a fixture.
class IPageServices {
public:
    virtual ~IPageServices() = default;

    // Answers one page request: Body receives the reply (empty when no endpoint answered) and
    // ResponseHeaders the reply's header entries (name=value). Exceptions of an endpoint pass on.
    virtual void ProcessRequest(std::string& Body, const std::string& URL, const std::string& Method,
                                const kv::base::TStringList* RequestHeaders, kv::base::TStream* BodyStream,
                                kv::base::TStringList& ResponseHeaders, bool ParseOnly) = 0;
    // Expands a page of the UI folder; returns UTF-8.
    virtual std::string ExpandPageTemplate(const std::vector<std::string>& SelectorKinds,
                                           const kv::base::TStringList* Values, const std::string& Page,
                                           const std::string& MessageText, int MessageKind) = 0;
    // A column of the open project's seller settings row; empty when there is none.
    virtual std::string GetSellerSetting(const std::string& Name) = 0;
};

}  // namespace kv::host
