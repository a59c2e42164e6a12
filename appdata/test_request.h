#pragma once

// A request as the dispatcher hands it to a route, for tests that call one route directly.

#include <string>

#include "appdata/dispatcher.h"
#include "appdata/request_params.h"
#include "base/string_list.h"

namespace kv::appdata::test {

struct TTestRequest {
    std::string Body;
    std::string URL;
    base::TStringList QueryParams;
    base::TStringList FormParams;
    std::string RawBody;
    base::TStringList ResponseHeaders;
    TRequest Request{Body, URL, QueryParams, FormParams, RawBody, ResponseHeaders};

    // A GET of url; the query is parsed as the request intake does.
    explicit TTestRequest(std::string url) : URL(std::move(url)) {
        const std::size_t question = URL.find('?');
        if (question != std::string::npos) AddQueryParams(QueryParams, URL.substr(question + 1));
    }
    // A POST of a JSON body.
    TTestRequest(std::string url, std::string jsonBody) : TTestRequest(std::move(url)) {
        RawBody = std::move(jsonBody);
        FormParams.Add("Kalvora=Kalvora 1.21");
    }
    std::string Header(const std::string& name) const { return ResponseHeaders.Values(name); }
};

}  // namespace kv::appdata::test
