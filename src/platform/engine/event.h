// Multicast events: the game's "On..." fields.
//
// Handlers run in the order they subscribed. A handler may subscribe, unsubscribe or clear
// during a raise: removed handlers that have not run yet are skipped, added ones run next time.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace mimicry {

// Identifies one subscription. 0 is never issued.
using EventToken = std::uint64_t;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Adds a handler; `owner` (optional) lets Unsubscribe(owner) remove all of one subscriber's handlers.
    EventToken Subscribe(Handler handler, const void* owner = nullptr) {
        const EventToken token = ++lastToken_;
        handlers_.push_back({token, owner, std::move(handler)});
        return token;
    }
    void Unsubscribe(EventToken token) {
        for (auto& entry : handlers_) {
            if (entry.token == token) entry.removed = true;
        }
        Compact();
    }
    void Unsubscribe(const void* owner) {
        if (owner == nullptr) return;
        for (auto& entry : handlers_) {
            if (entry.owner == owner) entry.removed = true;
        }
        Compact();
    }
    void Clear() {
        for (auto& entry : handlers_) entry.removed = true;
        Compact();
    }
    bool Empty() const {
        for (const auto& entry : handlers_) {
            if (!entry.removed) return false;
        }
        return true;
    }
    std::size_t Count() const {
        std::size_t n = 0;
        for (const auto& entry : handlers_) n += entry.removed ? 0 : 1;
        return n;
    }

    void Invoke(Args... args) {
        ++raising_;
        const std::size_t count = handlers_.size();
        for (std::size_t i = 0; i < count && i < handlers_.size(); ++i) {
            if (handlers_[i].removed) continue;
            // Copy: the handler may unsubscribe itself and the vector may grow.
            Handler handler = handlers_[i].handler;
            handler(args...);
        }
        --raising_;
        Compact();
    }
    void operator()(Args... args) { Invoke(args...); }

private:
    struct Entry {
        EventToken token;
        const void* owner;
        Handler handler;
        bool removed = false;
    };
    void Compact() {
        if (raising_ > 0) return;
        std::erase_if(handlers_, [](const Entry& e) { return e.removed; });
    }

    std::vector<Entry> handlers_;
    EventToken lastToken_ = 0;
    int raising_ = 0;
};

}  // namespace mimicry
