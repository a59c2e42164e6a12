// Times the parsing of 1 MB requests of the shapes that cost most (many distinct names, many array
// entries, one long bracketed name, one long value) and prints each time and the peak resident
// memory of the process.
//
//   kv_bench_request_parse

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "appdata/request_params.h"
#include "base/exceptions.h"
#include "base/string_list.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kRequestSize = 1 << 20;

std::string Repeated(const std::string& prefix, const std::string& suffix) {
    std::string query;
    for (int i = 0; query.size() < kRequestSize; ++i) query += prefix + std::to_string(i) + suffix;
    return query;
}

void Time(const char* label, const std::string& query) {
    const auto start = Clock::now();
    kv::base::TStringList list;
    const char* outcome = "parsed";
    try {
        kv::appdata::AddQueryParams(list, query);
    } catch (const kv::base::EConvertError&) {
        outcome = "refused";
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%-34s %8.1f ms  %s, %d entries\n", label, ms, outcome, list.Count());
}

}  // namespace

int main() {
    Time("distinct names (n123=1&...)", Repeated("n", "=1&"));
    Time("array entries (a[]=123&...)", Repeated("a[]=", "&"));
    Time("keyed group (a[k123]=1&...)", Repeated("a[k", "]=1&"));
    Time("order groups (o[123][c]=1&...)", Repeated("o[", "][c]=1&"));
    // At the parameter limit: long names that differ only at their end, then each removed again.
    std::string longNames, removals;
    for (int i = 0; i < 2400; ++i) {
        const std::string name = std::string(200, 'n') + std::to_string(i);
        longNames += name + "=1&";
        removals += name + "=nil&";
    }
    Time("4800 long names, half removed", longNames + removals);
    Time("one deep name (a[x][x]...=1)", "a" + Repeated("[x", "]") + "=1");
    Time("one long value (v=xxx...)", "v=" + std::string(kRequestSize, 'x'));
    Time("entities (v=&amp;&amp;...)", "v=" + Repeated("%26amp%3B", ""));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld MB\n", usage.ru_maxrss / 1024);
}
