/*
 * Helps place rooms on game servers, packs room lists into bytes and keeps a directory in process
 * memory. Handles from Open share one store of registrations and names, while each handle has its
 * own reply queue and last view. Claim and Find settle a request at once but queue the answer,
 * which the caller collects through Poll. Expiry runs on the time passed in: Claim, Find and View
 * sweep the store before reading it.
 */
#include "net/directory.h"

#include <algorithm>

namespace mimicry::net {

// The pointer refers into this view's vector, so it must not outlive the view or a change to its
// servers.
const DirectoryServer* DirectoryView::Server(const std::string& id) const {
    for (const auto& s : servers) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

const char* DirectoryStatusName(DirectoryStatus status) {
    switch (status) {
        case DirectoryStatus::Ok: return "ok";
        case DirectoryStatus::Taken: return "taken";
        case DirectoryStatus::NotFound: return "not found";
        case DirectoryStatus::Unavailable: return "unavailable";
    }
    return "?";
}

const DirectoryServer* PickServer(const std::vector<DirectoryServer>& servers,
                                  const std::map<std::string, std::uint32_t>& placedSince) {
    const DirectoryServer* best = nullptr;
    double bestShare = 0;
    for (const auto& s : servers) {
        // Also keeps the division below away from zero.
        if (s.capacity == 0) continue;
        const auto placed = placedSince.find(s.id);
        const std::uint32_t rooms = s.rooms + (placed != placedSince.end() ? placed->second : 0);
        if (rooms >= s.capacity) continue;
        const double share = static_cast<double>(rooms) / s.capacity;
        // Equal fractions divide to the same double, so exact comparison finds ties: 3 rooms plus
        // 1 just placed of 8 equals 2 of 4, and the player count then decides.
        const bool better = best == nullptr || share < bestShare ||
                            (share == bestShare && (s.players < best->players ||
                                                    (s.players == best->players && s.id < best->id)));
        if (better) {
            best = &s;
            bestShare = share;
        }
    }
    return best;
}

std::string EncodeListedRooms(const std::vector<RoomInfo>& rooms) {
    // Chunks of one room list message each, every one behind its length.
    std::string out;
    // The second condition gives an empty list one pass, so it still encodes as one message with
    // no rooms.
    for (std::size_t i = 0; i < rooms.size() || (i == 0 && rooms.empty()); i += kMaxRoomsPerList) {
        MsgRoomList list;
        const std::size_t end = std::min(rooms.size(), i + kMaxRoomsPerList);
        list.rooms.assign(rooms.begin() + static_cast<std::ptrdiff_t>(i), rooms.begin() + static_cast<std::ptrdiff_t>(end));
        Bytes bytes;
        Encode(list, bytes);
        const auto n = static_cast<std::uint32_t>(bytes.size());
        // Lowest byte first, whatever the machine's byte order: a length of 300 becomes 2C 01 00
        // 00 in hex.
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((n >> (8 * b)) & 0xFF));
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (rooms.empty()) break;
    }
    return out;
}

// Empty input is valid and gives no rooms. On false, out may still hold rooms from earlier chunks.
bool DecodeListedRooms(std::string_view bytes, std::vector<RoomInfo>& out) {
    out.clear();
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4) return false;
        std::uint32_t n = 0;
        // Going through unsigned char stops a byte of 0x80 or above from being sign-extended over
        // the higher bits.
        for (int b = 0; b < 4; ++b) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + b])) << (8 * b);
        at += 4;
        // Comparing with the bytes left, rather than adding n to at, cannot overflow.
        if (n > kMaxMessageBytes || bytes.size() - at < n) return false;
        DecodeResult decoded = Decode({reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n});
        auto* list = std::get_if<MsgRoomList>(&decoded.message);
        if (list == nullptr) return false;
        for (auto& r : list->rooms) out.push_back(std::move(r));
        at += n;
    }
    return true;
}

// ---- in memory --------------------------------------------------------------------------------

class MemoryDirectoryHandle final : public RoomDirectory {
public:
    explicit MemoryDirectoryHandle(MemoryDirectory& store) : store_(store) {}

    void Publish(const DirectoryServer& self, const std::vector<RoomInfo>& listed, const std::vector<std::string>& names,
                 double now) override {
        if (!store_.available_) return;
        auto& r = store_.servers_[self.id];
        r.server = self;
        r.listed = listed;
        r.expires = now + kDirectoryServerTtl;
        // Overwrites any earlier entry, including a claim: one made at 100 would last until 110,
        // but publishing at 102 moves that to 105. Names absent from this call keep their old
        // expiry.
        for (const auto& name : names) store_.names_[name] = {self.id, now + kDirectoryServerTtl};
    }
    void Withdraw(const DirectoryServer& self, const std::vector<std::string>& names) override {
        if (!store_.available_) return;
        store_.servers_.erase(self.id);
        for (const auto& name : names) {
            auto it = store_.names_.find(name);
            // The name may have expired and gone to another server, whose entry must stay.
            if (it != store_.names_.end() && it->second.server == self.id) store_.names_.erase(it);
        }
    }
    void Claim(std::uint64_t request, const std::string& name, const std::string& server, double now) override {
        if (!store_.available_) return Answer(request, DirectoryStatus::Unavailable, {});
        store_.Sweep(now);
        auto it = store_.names_.find(name);
        // A repeated claim by the holder itself is also Taken, with its own id in the reply.
        if (it != store_.names_.end()) return Answer(request, DirectoryStatus::Taken, it->second.server);
        store_.names_[name] = {server, now + kDirectoryClaimTtl};
        Answer(request, DirectoryStatus::Ok, server);
    }
    void Find(std::uint64_t request, const std::string& name, double now) override {
        if (!store_.available_) return Answer(request, DirectoryStatus::Unavailable, {});
        store_.Sweep(now);
        auto it = store_.names_.find(name);
        if (it == store_.names_.end()) return Answer(request, DirectoryStatus::NotFound, {});
        Answer(request, DirectoryStatus::Ok, it->second.server);
    }
    bool Poll(DirectoryReply& out) override {
        if (replies_.empty()) return false;
        out = std::move(replies_.front());
        replies_.pop_front();
        return true;
    }
    DirectoryView View(double now) override {
        // This copy is not swept, so its servers may be past their expiry.
        if (!store_.available_) return last_;
        store_.Sweep(now);
        DirectoryView view;
        for (const auto& [id, r] : store_.servers_) {
            view.servers.push_back(r.server);
            for (const auto& room : r.listed) view.rooms.push_back({id, room});
        }
        last_ = view;
        return view;
    }
    bool Available() const override { return store_.available_; }

private:
    void Answer(std::uint64_t request, DirectoryStatus status, std::string server) {
        replies_.push_back({request, status, std::move(server)});
    }
    // The store must outlive every handle, and without a lock here handles must not use it
    // concurrently.
    MemoryDirectory& store_;
    std::deque<DirectoryReply> replies_;
    DirectoryView last_;
};

std::unique_ptr<RoomDirectory> MemoryDirectory::Open() { return std::make_unique<MemoryDirectoryHandle>(*this); }

// Replies already queued in handles and their last views survive this.
void MemoryDirectory::Clear() {
    servers_.clear();
    names_.clear();
}

void MemoryDirectory::Sweep(double now) {
    // An entry ends at its expiry time exactly: published at 10, it is gone for a sweep at 13.
    std::erase_if(servers_, [now](const auto& kv) { return kv.second.expires <= now; });
    std::erase_if(names_, [now](const auto& kv) { return kv.second.expires <= now; });
}

}  // namespace mimicry::net
