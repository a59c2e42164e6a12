#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kv::platform {

// Registration token of an event handler, as the runtime hands out; 0 is never a valid token.
using TEventToken = std::int64_t;

// One runtime event: handlers are added with a token and removed with it. Raising copies the
// handler list first, so a handler may remove itself (or others) while the event runs.
template <typename... Args>
class TEventSource {
public:
    using THandler = std::function<void(Args...)>;

    TEventToken Add(THandler handler) {
        TEventToken token = ++FNextToken;
        FHandlers.emplace_back(token, std::move(handler));
        return token;
    }
    bool Remove(TEventToken token) {
        for (auto it = FHandlers.begin(); it != FHandlers.end(); ++it) {
            if (it->first == token) {
                FHandlers.erase(it);
                return true;
            }
        }
        return false;
    }
    bool Empty() const { return FHandlers.empty(); }
    void Raise(Args... args) const {
        auto handlers = FHandlers;
        for (auto& entry : handlers) entry.second(args...);
    }

private:
    std::vector<std::pair<TEventToken, THandler>> FHandlers;
    TEventToken FNextToken = 0;
};

}  // namespace kv::platform
