/*
 * Hosts game rooms on a polled transport: Update takes the time, handles transport events one by
 * one, then runs expiry, directory replies, transform batches and lobby lists, and flushes. A
 * message passes rate buckets, decoding and stage checks in OnReceived before a Handle overload
 * changes the room and broadcasts the result. Sessions point at rooms by raw pointer and members
 * name their session by peer id, so both sides must change together, as in Drop and Enter. With a
 * directory set, create and join requests pass Route first, which may wait for a reply or redirect
 * the client.
 */
#include "net/server.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <unordered_map>

#include "net/errors.h"
#include "net/log.h"
#include "net/text.h"

namespace mimicry::net {
namespace {

constexpr const char* kLog = "rooms";

// A token bucket that refills by `rate` a second up to `burst`. Take charges the amount even when
// it refuses, so a sender that goes on sinks into debt. With rate 5 and burst 10, eleven takes of
// 1 at one moment leave -1 and the last is refused; 0.4 seconds later the balance is 1 and a take
// passes again.
struct Bucket {
    double tokens = 0, rate = 0, burst = 0, last = 0;
    void Init(double r, double b, double now) {
        rate = r;
        burst = b;
        tokens = b;
        last = now;
    }
    bool Take(double amount, double now) {
        tokens = std::min(burst, tokens + (now - last) * rate);
        last = now;
        tokens -= amount;
        return tokens >= 0;
    }
};

struct Room;

// One connection, from OnConnected until it is erased. `room` and `actor` are set and cleared
// together. A session that is not `authed` has no room, so Close and the handshake timeout may
// erase it without calling Drop.
struct Session {
    PeerId peer = 0;
    std::string address;  // without the port; empty in memory
    double connectedAt = 0;
    std::string challenge;  // sent when the connection opened; its Hello must sign it
    bool authed = false;
    std::string userId;
    std::string nickname;
    bool inLobby = false;
    // Far in the past, so that the first full list a client asks for is not held back by the
    // interval.
    double lastFullList = -1e9;
    Room* room = nullptr;
    std::int32_t actor = 0;
    Bucket reliable, unreliable, bytes;
    Bucket placementRate;               // fleet: placements and directory look-ups
    Bucket snapshots;                   // bytes of join snapshots sent to it
    // 0 means that no request is waiting, which is why the request numbers start at 1. One session
    // waits for at most one request.
    std::uint64_t pendingPlacement = 0;  // fleet: the directory request it waits for
};

// A player's place in a room, which can outlive the session that took it. An inactive member has
// peer 0 and is sent nothing, but it still counts towards the room's capacity and keeps its actor
// number and properties for a rejoin.
struct Member {
    std::int32_t actor = 0;
    std::string nickname;
    std::string userId;
    std::string address;  // of the session that last entered as this player
    bool active = true;
    PeerId peer = 0;
    double inactiveSince = 0;
    Properties properties;
};

// A sample waiting for the room's next batch. The sender is kept beside it so that the batch for
// that same member can leave it out.
struct PendingTransform {
    std::int32_t sender;
    TransformEntry entry;
};

// The state of one room. Rooms are held by unique_ptr, so the address that sessions keep stays the
// same until CloseRoom erases the entry.
struct Room {
    std::string name;
    std::string creatorUser, creatorAddress;  // for the per-account and per-address room caps
    RoomOptions options;  // initialProperties emptied after creation
    Properties properties;
    std::map<std::int32_t, Member> members;  // by actor: the lowest active one is master
    // Numbers grow and are not given out again within a room, so a late message about a departed
    // player cannot hit a newcomer, nor can their object ids collide. They start at 1 because 0
    // means "the room" as an owner and "no one" as a master or an exception.
    std::int32_t nextActor = 1;
    std::int32_t master = 0;
    std::map<std::int32_t, ObjectInfo> objects;  // created ones and touched scene objects
    // When the last active member went, or -1 while that clock is not running. Drop and Expire
    // start it, Enter stops it.
    double emptySince = -1;
    bool lobbyDirty = true;
    // What the lobby was last told, as opposed to what is true now. LobbyTick and CloseRoom need
    // it to announce a removal to clients that had seen the room, and to say nothing about one
    // they never saw.
    bool listed = false;  // the lobby has been told about it
    std::vector<PendingTransform> transforms;
    int transformTurn = -1;  // which of the server's batch turns sends this room's (-1: none yet)

    std::size_t ActiveCount() const {
        std::size_t n = 0;
        for (const auto& [a, m] : members) n += m.active ? 1 : 0;
        return n;
    }
    Member* Find(std::int32_t actor) {
        auto it = members.find(actor);
        return it == members.end() ? nullptr : &it->second;
    }
    // Finds inactive members too: that is how Enter recognises a rejoin and how JoinHere sees that
    // a place is still held.
    Member* FindUser(std::string_view userId) {
        for (auto& [a, m] : members) {
            if (m.userId == userId) return &m;
        }
        return nullptr;
    }
    std::uint8_t Capacity() const {
        // A maximum of 0 is the caller's way to set none, and then the server's own bound per room
        // applies.
        return options.maxPlayers == 0 ? static_cast<std::uint8_t>(kMaxPlayersPerRoom) : options.maxPlayers;
    }
};

// Ids 1 to 999 belong to the scene. Objects of players lie above: actor 3 may use 3001 to 3999, so
// an id alone tells the two kinds apart, and DestroyObject and the RPC target checks rely on that.
bool IsSceneView(std::int32_t viewId) { return viewId > 0 && viewId < 1000; }

}  // namespace

// All state of the server. Nothing in it is locked, so calls on one server must not overlap. Times
// are in seconds on the clock that the caller hands to Update, and `now` stays fixed while one
// Update runs.
struct RoomServer::Impl {
    RoomServer& self;
    ServerOptions options;
    double now = 0;
    double nextLobbyList = 0;
    double nextTransformTick = 0;
    int transformTurn = 0;      // the turn due at nextTransformTick
    int nextRoomTurn = 0;       // the turn the next room gets
    double nextExpire = 0;
    std::unordered_map<PeerId, Session> sessions;
    std::map<std::string, std::unique_ptr<Room>, std::less<>> rooms;
    std::vector<RoomInfo> removedRooms;  // told to the lobby on its next list
    std::uint32_t cutLogBudget = 0;
    std::uint64_t heldThisMinute = 0;
    bool shuttingDown = false;

    Impl(RoomServer& s, ServerOptions o) : self(s), options(std::move(o)) {
        FleetOptions& f = options.fleet;
        // Without a configured id the public address serves as one, for example "host:7000".
        // Tickets and directory replies are compared with this text, so it has to be different on
        // each server of the fleet.
        if (f.serverId.empty()) f.serverId = f.publicHost + ":" + std::to_string(f.publicPort);
        // Tickets run on wall time, shared by the fleet's machines; the owner passes its clock in.
        if (f.directory != nullptr && !f.unixMs) {
            LogLine(LogLevel::Error, kLog, "a fleet server needs a wall clock for its tickets");
            f.unixMs = [] { return std::int64_t{0}; };
        }
    }

    // Goes through 64 bits because converting a double too large for 32 bits directly is
    // undefined. A time of 12.5 gives 12500. After 2^32 milliseconds, a little under 50 days, the
    // count starts again at 0, so readers must compare times by difference.
    std::uint32_t ServerTimeMs() const { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now * 1000.0)); }

    template <class M>
    void Send(PeerId peer, const M& m) {
        Bytes bytes;
        Encode(m, bytes);
        self.transport_->Send(peer, M::kChannel, bytes);
        ++self.stats_.messagesOut;
    }
    template <class M>
    void SendBytes(PeerId peer, const Bytes& bytes) {
        self.transport_->Send(peer, M::kChannel, bytes);
        ++self.stats_.messagesOut;
    }
    // To every active member, optionally leaving one actor out. Encodes once.
    template <class M>
    void Broadcast(Room& room, const M& m, std::int32_t except = 0) {
        Bytes bytes;
        Encode(m, bytes);
        // The default exception of 0 leaves no one out, as actor numbers start at 1. Inactive
        // members are passed over because their peer is 0.
        for (auto& [actor, member] : room.members) {
            if (member.active && actor != except) SendBytes<M>(member.peer, bytes);
        }
    }
    // Answers a request that is not carried out and counts it by code. The connection stays open,
    // unlike after CutOff, so this suits mistakes and races an ordinary client can run into.
    void Refuse(Session& s, Request request, std::int32_t code, std::string message) {
        ++self.stats_.refused;
        ++self.stats_.refusedByCode[code];
        Send(s.peer, MsgError{static_cast<std::uint8_t>(request), code, std::move(message)});
    }
    // The answer to a failed create or join. It has its own message type, names the request it
    // belongs to, and does not touch the counters that Refuse keeps.
    void JoinFail(Session& s, Request request, std::int32_t code, std::string message) {
        Send(s.peer, MsgJoinFailed{static_cast<std::uint8_t>(request), code, std::move(message)});
    }

    // Refusals and cut-offs share one budget of lines a minute: a flood of bad clients must not
    // flood the log too. What is held back is counted and told once the minute is over.
    void BudgetedLog(LogLevel level, const std::string& line) {
        if (cutLogBudget < 100) {
            ++cutLogBudget;
            LogLine(level, kLog, line);
        } else {
            ++self.stats_.logLinesHeld;
            ++heldThisMinute;
        }
    }

    // Ends a connection for breaking the rules. The user id is read for the log before the session
    // goes, and Drop runs before the erase so that the room hears of it. Afterwards a Session
    // reference for this peer is dead, so callers return at once.
    void CutOff(PeerId peer, CutOffReason why, const std::string& reason) {
        auto it = sessions.find(peer);
        ++self.stats_.cutOff;
        ++self.stats_.cutOffByReason[static_cast<std::size_t>(why)];
        std::string who = it != sessions.end() && !it->second.userId.empty()
                              ? " (user " + EscapeForLog(it->second.userId) + ")"
                              : "";
        BudgetedLog(LogLevel::Warning, "client " + std::to_string(peer) + who + " cut off: " + reason);
        if (it != sessions.end()) Drop(it->second, false);
        sessions.erase(peer);
        self.transport_->Disconnect(peer);
    }

    // ---- sessions ----------------------------------------------------------------------------

    void Shutdown(const std::string& message) {
        shuttingDown = true;
        // The ids are collected first because the loop below erases sessions, which would upset an
        // iteration over the same map.
        std::vector<PeerId> peers;
        for (const auto& [peer, session] : sessions) peers.push_back(peer);
        for (PeerId peer : peers) {
            Send(peer, MsgRefused{kServerShuttingDown, message});
            if (auto it = sessions.find(peer); it != sessions.end()) Drop(it->second, false);
            sessions.erase(peer);
            self.transport_->Disconnect(peer);
        }
        LogLine(LogLevel::Info, kLog, "shutting down: " + std::to_string(peers.size()) + " clients told");
    }

    void OnConnected(PeerId peer) {
        // The transport can still report new connections after Shutdown, so they are told and
        // closed here as well.
        if (shuttingDown) {
            Send(peer, MsgRefused{kServerShuttingDown, "server shutting down"});
            self.transport_->Disconnect(peer);
            return;
        }
        if (sessions.size() >= options.maxSessions) {
            Send(peer, MsgRefused{kServerFull, "server full"});
            self.transport_->Disconnect(peer);
            return;
        }
        Session s;
        s.peer = peer;
        s.address = self.transport_->AddressOf(peer);
        s.connectedAt = now;
        s.reliable.Init(options.reliablePerSecond, options.reliableBurst, now);
        s.unreliable.Init(options.unreliablePerSecond, options.unreliableBurst, now);
        // The burst is raised to at least two of the largest snapshots allowed. With a smaller
        // one, a room near that size could be refused even to a client whose bucket is full, and
        // waiting would not help.
        s.snapshots.Init(options.snapshotBytesPerSecond,
                         std::max(options.snapshotBytesBurst, 2.0 * static_cast<double>(SnapshotBudget())), now);
        s.bytes.Init(options.bytesPerSecond, options.bytesBurst, now);
        s.placementRate.Init(options.fleet.placementsPerSecond, options.fleet.placementBurst, now);
        // Fresh for every connection: a Hello signed for another one (or read off the wire) fails.
        s.challenge = MakeChallenge();
        Send(peer, MsgChallenge{s.challenge});
        // Stored last, so a peer refused above has no session and its later disconnect event finds
        // nothing to undo.
        sessions[peer] = std::move(s);
    }

    void OnDisconnected(PeerId peer) {
        auto it = sessions.find(peer);
        if (it == sessions.end()) return;
        Drop(it->second, false);
        sessions.erase(it);
    }

    // The session leaves its room: for good, or as an inactive player when the room keeps places.
    void Drop(Session& s, bool forGood) {
        if (s.room == nullptr) return;
        Room& room = *s.room;
        const std::int32_t actor = s.actor;
        // Both are cleared before the member is looked up, so the session is out of the room on
        // every path below, also when the room no longer knows the actor.
        s.room = nullptr;
        s.actor = 0;
        Member* m = room.Find(actor);
        if (m == nullptr) return;
        // A kept place is marked inactive before the broadcast, which therefore skips the leaver.
        // UpdateMaster comes after that mark, since it would otherwise find the old master still
        // active and keep it.
        if (!forGood && room.options.playerTtlMs != 0) {
            m->active = false;
            m->peer = 0;
            m->inactiveSince = now;
            Broadcast(room, MsgPlayerLeft{actor, true});
            UpdateMaster(room);
        } else {
            RemoveMember(room, actor);
        }
        room.lobbyDirty = true;
        // Starts the clock when the last active member goes. The test for a negative value keeps
        // an earlier start when another Drop follows.
        if (room.ActiveCount() == 0 && room.emptySince < 0) room.emptySince = now;
        // An empty room closes in this update, so the lobby hears "removed", not "0 players".
        if (room.members.empty()) nextExpire = now;
    }

    void RemoveMember(Room& room, std::int32_t actor) {
        // Erased first, so that the broadcasts below do not go to the leaver and UpdateMaster
        // cannot choose it.
        room.members.erase(actor);
        Broadcast(room, MsgPlayerLeft{actor, false});
        // Scene objects it held go back to the room; what it created stays unless the room cleans up.
        std::vector<std::int32_t> gone;
        // Objects to remove are gathered and erased after the loop, as erasing inside it would
        // break the iteration. An object that stays and was made by a player keeps its owner
        // number; ActingOwner then treats the absent owner as the master.
        for (auto& [id, obj] : room.objects) {
            if (obj.creator == actor && !room.options.keepObjectsOfLeaver) {
                gone.push_back(id);
            } else if (obj.owner == actor && obj.creator == 0) {
                obj.owner = 0;
                Broadcast(room, MsgOwnerChanged{id, 0, actor});
            }
        }
        for (auto id : gone) {
            room.objects.erase(id);
            Broadcast(room, MsgObjectDestroyed{id});
        }
        UpdateMaster(room);
        room.lobbyDirty = true;
    }

    // The master stays master while it is active; only when it goes does the role pass, to the
    // lowest active actor. A player who comes back (or a copy of its token from elsewhere) does
    // not take the role back from whoever holds it now.
    void UpdateMaster(Room& room) {
        std::int32_t master = 0;
        // The members are in a map by actor number, so the first active one found is the lowest.
        // If actor 1 leaves while 2 is inactive and 3 active, 3 becomes master and remains so when
        // 2 returns. With no one active the master is 0 and no one is told.
        if (const Member* current = room.Find(room.master); current != nullptr && current->active) {
            master = room.master;
        } else {
            for (const auto& [actor, m] : room.members) {
                if (m.active) {
                    master = actor;
                    break;
                }
            }
        }
        if (master != room.master) {
            room.master = master;
            if (master != 0) Broadcast(room, MsgMasterChanged{master});
        }
    }

    // ---- dispatch ----------------------------------------------------------------------------

    void OnReceived(PeerId peer, Channel channel, const Bytes& data) {
        auto it = sessions.find(peer);
        if (it == sessions.end()) return;  // a peer we already dropped
        Session& s = it->second;
        ++self.stats_.messagesIn;
        // Bytes and messages are charged before decoding, so malformed data uses up the allowance
        // like any other. Each channel has its own message bucket: a stream of transforms does not
        // eat into the reliable allowance.
        if (!s.bytes.Take(static_cast<double>(data.size()), now)) return CutOff(peer, CutOffReason::Rate, "byte rate limit exceeded");
        Bucket& rate = channel == Channel::Reliable ? s.reliable : s.unreliable;
        if (!rate.Take(1, now)) {
            return CutOff(peer, CutOffReason::Rate,
                          channel == Channel::Reliable ? "message rate limit exceeded" : "transform rate limit exceeded");
        }
        DecodeResult decoded = Decode(data);
        if (!decoded.ok() && !s.authed && IsOtherBuildsHello(data)) {
            // An older or newer game whose Hello has other fields: tell it to update, as a
            // Hello that decodes with another protocol hash is told below.
            Send(peer, MsgRefused{kProtocolMismatch, "protocol mismatch: update the game"});
            return Close(peer, "protocol mismatch");
        }
        // From here on a failure means the client does not follow the protocol, and it is cut off.
        // The checks run from the form of the message to its place in the conversation: direction,
        // channel, then stage.
        if (!decoded.ok()) return CutOff(peer, CutOffReason::Protocol, "malformed message: " + decoded.error);
        if (MessageDirection(decoded.message) != Direction::ToServer) {
            return CutOff(peer, CutOffReason::Protocol, std::string("client sent a server message ") + MessageName(data[0]));
        }
        if (MessageChannel(decoded.message) != channel) {
            return CutOff(peer, CutOffReason::Protocol, std::string("message ") + MessageName(data[0]) + " on the wrong channel");
        }
        const Stage stage = MessageStage(decoded.message);
        if (!s.authed && stage != Stage::Handshake && stage != Stage::Any) {
            return CutOff(peer, CutOffReason::Handshake, std::string(MessageName(data[0])) + " before the handshake");
        }
        if (s.authed && stage == Stage::Handshake) return CutOff(peer, CutOffReason::Handshake, "second handshake");
        // Handlers for messages of the InRoom stage use *s.room without a test of their own, so
        // this check must stay ahead of the dispatch. On the unreliable channel the message is
        // dropped without an answer.
        if (stage == Stage::InRoom && s.room == nullptr) {
            // A race with leaving the room: answer, do not punish.
            if (channel == Channel::Reliable) Refuse(s, Request::None, kNotInRoom, "not in a room");
            return;
        }
        // Overloading picks the handler: a Handle for the exact message type wins over the
        // template, which catches the rest. A handler may erase this very session, so `s` must not
        // be used after this line.
        std::visit([&](auto& m) { Handle(s, m); }, decoded.message);
    }

    // A Hello (its id and the protocol hash come first in every build) of a build other than ours.
    static bool IsOtherBuildsHello(const Bytes& data) {
        // One byte of id and four of hash are the least it can read. When the hash is our own, the
        // Hello is merely malformed and the caller cuts the client off instead of telling it to
        // update.
        if (data.size() < 5 || data[0] != MsgHello::kId) return false;
        std::uint32_t hash = 0;
        Reader r(std::span<const std::uint8_t>(data).subspan(1));
        return r.U32(hash) && hash != ProtocolHash();
    }

    // The empty alternative of the message variant. std::visit needs a Handle for it, and there is
    // nothing to do.
    void Handle(Session&, std::monostate&) {}
    template <class M>
    void Handle(Session& s, M&) {
        // Server-to-client messages are refused above; nothing else reaches here.
        CutOff(s.peer, CutOffReason::Protocol, std::string("unexpected message ") + M::kName);
    }

    void Handle(Session& s, MsgHello& m) {
        // Everything the client said is outside input: it reaches the log only escaped.
        if (m.protocolHash != ProtocolHash()) {
            Send(s.peer, MsgRefused{kProtocolMismatch, "protocol mismatch: this server speaks " +
                                                           std::to_string(ProtocolHash()) + ", the client " +
                                                           std::to_string(m.protocolHash) + "; update the game"});
            return Close(s.peer, "protocol mismatch");
        }
        // Without a table the server expects 0, so a client that sends another hash is refused.
        const std::uint32_t rpcHash = options.rpcs != nullptr ? options.rpcs->Hash() : 0;
        // Build differences are settled before the login, so a player with an old game is told to
        // update instead of hearing that authentication failed.
        if (m.rpcHash != rpcHash) {
            Send(s.peer, MsgRefused{kProtocolMismatch, "remote procedure table mismatch: this server has " +
                                                           std::to_string(rpcHash) + ", the client " +
                                                           std::to_string(m.rpcHash) + "; update the game"});
            return Close(s.peer, "RPC table mismatch");
        }
        // An empty list of versions accepts each version.
        if (!options.appVersions.empty() &&
            std::find(options.appVersions.begin(), options.appVersions.end(), m.appVersion) == options.appVersions.end()) {
            Send(s.peer, MsgRefused{kVersionRefused, "application version " + EscapeForLog(m.appVersion, 32) +
                                                         " is not served here"});
            return Close(s.peer, "version " + EscapeForLog(m.appVersion, 32));
        }
        if (!IsPresentableName(m.nickname)) {
            Send(s.peer, MsgRefused{kInvalidRequest, "the nickname holds control or direction characters"});
            return Close(s.peer, "nickname with control or direction characters");
        }
        // Without a verifier no login succeeds: a server that was not given one refuses players
        // instead of letting them in unchecked.
        AuthResult auth = options.verifier ? options.verifier(m.userId, m.token) : AuthResult{false, "no verifier"};
        // Asked only when the verifier returned a session key; a token without one is accepted on
        // its own. The proof covers this connection's challenge, so a proof made for an earlier
        // connection does not fit.
        if (auth.ok && auth.sessionKey && !CheckSessionProof(*auth.sessionKey, s.challenge, m.userId, m.proof)) {
            // The token is good but this connection cannot show its key: a copy of someone's token.
            auth = {false, m.proof.empty() ? "no proof of the session key" : "the session key proof does not match", {}};
        }
        if (!auth.ok) {
            Send(s.peer, MsgRefused{kAuthFailed, "authentication failed: " + auth.reason});
            return Close(s.peer, "authentication failed for " + EscapeForLog(m.userId) + ": " + auth.reason);
        }
        // One session per user: a new login replaces the old one (a reconnect before the old link
        // timed out). A token bound to a session key takes the secret half as well, which never
        // leaves its game; a replacement from another address is still said in the log, and it
        // rejoins as a plain member (see Enter).
        for (auto& [peer, other] : sessions) {
            // Reached after every check has passed, so a refused login leaves a running session
            // alone. Drop keeps the old place in its room if the room holds places, which lets the
            // new session rejoin. The loop must end after the erase, as its iterator points to the
            // erased entry.
            if (peer != s.peer && other.authed && other.userId == m.userId) {
                if (other.address != s.address) {
                    BudgetedLog(LogLevel::Warning, "user " + EscapeForLog(m.userId) + " logged in again from " +
                                                       EscapeForLog(s.address) + "; its session from " +
                                                       EscapeForLog(other.address) + " is closed");
                }
                Drop(other, false);
                self.transport_->Disconnect(peer);
                sessions.erase(peer);
                break;
            }
        }
        // From here OnReceived lets the other stages through and answers a second Hello with a
        // cut-off.
        s.authed = true;
        s.userId = m.userId;
        s.nickname = m.nickname;
        Send(s.peer, MsgWelcome{s.userId, ServerTimeMs()});
    }

    // Ends a handshake that was refused politely; the caller has already sent the reason. Drop is
    // not needed because a session in this state has no room. As after CutOff, references to the
    // session are dead.
    void Close(PeerId peer, const std::string& reason) {
        ++self.stats_.refusedHellos;
        BudgetedLog(LogLevel::Info, "client " + std::to_string(peer) + " refused: " + reason);
        sessions.erase(peer);
        self.transport_->Disconnect(peer);
    }

    void Handle(Session& s, MsgPing& m) { Send(s.peer, MsgPong{m.time, ServerTimeMs()}); }

    void Handle(Session& s, MsgSetNickname& m) {
        if (!IsPresentableName(m.nickname)) {
            return Refuse(s, Request::None, kInvalidRequest, "the nickname holds control or direction characters");
        }
        s.nickname = m.nickname;
        if (s.room != nullptr) {
            // The name is kept in both places: the member's copy is what joiners see, the
            // session's is what Enter writes to the next room. The broadcast includes the sender.
            if (Member* mem = s.room->Find(s.actor)) mem->nickname = m.nickname;
            Broadcast(*s.room, MsgNicknameChanged{s.actor, m.nickname});
        }
    }

    // ---- lobby -------------------------------------------------------------------------------

    bool Listed(const Room& room) const {
        const std::string& prefix = options.privateRoomPrefix;
        // A name that begins with the private prefix keeps a room out of the lists and out of
        // random joins; it can still be joined by name. An empty prefix turns this off.
        return room.options.isVisible && (prefix.empty() || room.name.rfind(prefix, 0) != 0);
    }

    RoomInfo InfoOf(const Room& room) const {
        RoomInfo info;
        info.name = room.name;
        info.isOpen = room.options.isOpen;
        info.isVisible = room.options.isVisible;
        // A room that was hidden is described as removed, so the same record that carries changes
        // also makes lobby clients drop it.
        info.removed = !room.options.isVisible;
        // Counts held places too, as the capacity check in JoinHere does; counting active players
        // alone would show a free place that a join then refuses.
        info.playerCount = static_cast<std::uint8_t>(room.members.size());
        info.maxPlayers = room.options.maxPlayers;
        for (const auto& key : room.options.lobbyProperties) {
            if (auto it = room.properties.find(key); it != room.properties.end()) info.properties.insert(*it);
        }
        return info;
    }

    void SendRoomList(PeerId peer, const std::vector<RoomInfo>& infos) {
        // Cuts the list to what one message may hold: with a limit of 50, 120 rooms go out as 50,
        // 50 and 20. For an empty list it sends nothing, which is why the lobby handler covers
        // that case itself.
        for (std::size_t i = 0; i < infos.size(); i += kMaxRoomsPerList) {
            MsgRoomList list;
            const std::size_t end = std::min(infos.size(), i + kMaxRoomsPerList);
            list.rooms.assign(infos.begin() + static_cast<std::ptrdiff_t>(i), infos.begin() + static_cast<std::ptrdiff_t>(end));
            Send(peer, list);
        }
    }

    void Handle(Session& s, MsgJoinLobby&) {
        if (s.room != nullptr) return Refuse(s, Request::Lobby, kAlreadyInRoom, "in a room");
        // A full list can be large: one per half second at most, or a client could make the
        // server send megabytes for every small request.
        if (now - s.lastFullList < options.fullListInterval) return Refuse(s, Request::Lobby, kLimitsExceeded, "lobby joined too often");
        // Set on success only, so a client that asks too early does not push its next chance
        // further away.
        s.lastFullList = now;
        s.inLobby = true;
        Send(s.peer, MsgLobbyJoined{});
        std::vector<RoomInfo> all;
        if (Dir() != nullptr) {
            all = FleetListed();
        } else {
            for (const auto& [name, room] : rooms) {
                if (Listed(*room)) all.push_back(InfoOf(*room));
            }
        }
        // Always a list, an empty one too: a client waiting for it (quick play) learns there is nothing.
        if (all.empty()) {
            Send(s.peer, MsgRoomList{});
        } else {
            SendRoomList(s.peer, all);
        }
    }

    void Handle(Session& s, MsgLeaveLobby&) {
        if (!s.inLobby) return;
        s.inLobby = false;
        Send(s.peer, MsgLobbyLeft{});
    }

    // Sends the lobby what changed since the last list, at most once per interval.
    void LobbyTick() {
        if (now < nextLobbyList) return;
        nextLobbyList = now + options.lobbyListInterval;
        // Removals go in first. A room closed and made again under the same name within one
        // interval is thus announced as gone and then as present, not the other way round. In a
        // fleet they are discarded here, because FleetLobbyTick finds removals by comparing lists.
        std::vector<RoomInfo> changes = std::move(removedRooms);
        removedRooms.clear();
        if (Dir() != nullptr) return FleetLobbyTick();
        for (auto& [name, room] : rooms) {
            if (!room->lobbyDirty) continue;
            room->lobbyDirty = false;
            // A room neither listed now nor known to the lobby is left out. One that was just
            // hidden passes once, goes out with its removed flag, and is then marked as unlisted.
            if (!Listed(*room) && !room->listed) continue;
            room->listed = Listed(*room);
            changes.push_back(InfoOf(*room));
        }
        if (changes.empty()) return;
        for (auto& [peer, s] : sessions) {
            if (s.inLobby) SendRoomList(peer, changes);
        }
    }

    // ---- rooms -------------------------------------------------------------------------------

    std::string CheckOptions(const RoomOptions& o) const {
        if (o.initialProperties.size() > options.maxRoomProperties) return "too many initial properties";
        for (const auto& [k, v] : o.initialProperties) {
            // Null stands for removal in a change, so it makes no sense as a starting value.
            if (v.IsNull()) return "initial property \"" + k + "\" is null";
        }
        if (options.schema != nullptr) return options.schema->CheckValues(o.initialProperties, true);
        return {};
    }

    static bool ValidRoomName(std::string_view name) {
        return !name.empty() && name.size() <= kMaxRoomName && IsPresentableName(name);
    }

    // Asked-for keeping times within the server's bounds; "forever" (-1) is the bound too.
    void BoundTimes(RoomOptions& o) const {
        // With a bound of 60000, a request for -1 or 90000 becomes 60000 and one for 5000 stays.
        // The results are not negative as long as the bounds are not.
        if (o.emptyRoomTtlMs < 0 || o.emptyRoomTtlMs > options.maxEmptyRoomTtlMs) o.emptyRoomTtlMs = options.maxEmptyRoomTtlMs;
        if (o.playerTtlMs < 0 || o.playerTtlMs > options.maxPlayerTtlMs) o.playerTtlMs = options.maxPlayerTtlMs;
    }

    // Makes place in a full table by closing the room that has been empty longest; false if
    // every room has someone in it.
    bool CloseLongestEmptyRoom() {
        auto oldest = rooms.end();
        for (auto it = rooms.begin(); it != rooms.end(); ++it) {
            const Room& r = *it->second;
            // Rooms with an active member are out of the question. Held places do not protect a
            // room: it may be closed although inactive players could still have come back.
            if (r.ActiveCount() != 0 || r.emptySince < 0) continue;
            if (oldest == rooms.end() || r.emptySince < oldest->second->emptySince) oldest = it;
        }
        if (oldest == rooms.end()) return false;
        CloseRoom(oldest);
        return true;
    }

    // Erases a room and returns the next iterator, so that Expire can go on with its loop.
    // Sessions are detached first because they hold a raw pointer to the room, and the lobby
    // record is made while the room still exists.
    std::map<std::string, std::unique_ptr<Room>, std::less<>>::iterator CloseRoom(
        std::map<std::string, std::unique_ptr<Room>, std::less<>>::iterator it) {
        Room& room = *it->second;
        // Players still held (inactive) lose their place; no one active is in a room closed here.
        for (auto& [peer, session] : sessions) {
            if (session.room == &room) {
                session.room = nullptr;
                session.actor = 0;
            }
        }
        if (room.listed) {
            RoomInfo gone = InfoOf(room);
            gone.removed = true;
            gone.playerCount = 0;
            removedRooms.push_back(gone);
        }
        LogLine(LogLevel::Verbose, kLog, "room \"" + EscapeForLog(room.name, kMaxRoomName) + "\" closed");
        return rooms.erase(it);
    }

    // Makes an empty room or answers with the reason and returns null; the caller must then Enter
    // the maker. In the returns below the comma operator sends the answer and yields the null
    // pointer.
    Room* CreateRoom(Session& s, const std::string& name, const RoomOptions& o, Request request) {
        if (!ValidRoomName(name)) return JoinFail(s, request, kInvalidRequest, "invalid room name"), nullptr;
        if (rooms.count(name) != 0) return JoinFail(s, request, kRoomExists, "a room with that name exists"), nullptr;
        if (auto why = CheckOptions(o); !why.empty()) return JoinFail(s, request, kInvalidRequest, why), nullptr;
        std::size_t byUser = 0, byAddress = 0;
        for (const auto& [n, r] : rooms) {
            byUser += r->creatorUser == s.userId ? 1 : 0;
            // An empty address, as connections in memory have, is not counted; otherwise all such
            // clients would share one allowance.
            byAddress += !s.address.empty() && r->creatorAddress == s.address ? 1 : 0;
        }
        if (byUser >= options.maxRoomsPerUser || byAddress >= options.maxRoomsPerAddress) {
            return JoinFail(s, request, kLimitsExceeded, "too many open rooms made by this player"), nullptr;
        }
        // The last check on purpose: closing another room cannot be undone, so it happens only
        // when nothing else can refuse this one.
        if (rooms.size() >= options.maxRooms && !CloseLongestEmptyRoom()) {
            return JoinFail(s, request, kServerFull, "no room left on this server"), nullptr;
        }
        auto room = std::make_unique<Room>();
        room->name = name;
        room->creatorUser = s.userId;
        room->creatorAddress = s.address;
        room->options = o;
        BoundTimes(room->options);
        // Taken before the copy inside the options is emptied. From then on room->properties is
        // the one current set, and the snapshot does not carry the initial values a second time.
        room->properties = o.initialProperties;
        room->options.initialProperties.clear();
        Room* r = room.get();
        rooms.emplace(name, std::move(room));
        LogLine(LogLevel::Verbose, kLog,
                "room \"" + EscapeForLog(name, kMaxRoomName) + "\" created by " + EscapeForLog(s.userId));
        return r;
    }

    // Puts the session into the room and sends it the full state. The caller has checked rights,
    // capacity and rate. A member with the same user id means a rejoin, which keeps the actor
    // number and properties; otherwise the next number is taken.
    void Enter(Session& s, Room& room, bool created) {
        Member* member = room.FindUser(s.userId);
        const bool rejoin = member != nullptr;
        if (!rejoin) {
            Member m;
            m.actor = room.nextActor++;
            m.userId = s.userId;
            m.nickname = s.nickname;
            member = &room.members.emplace(m.actor, std::move(m)).first->second;
        }
        member->active = true;
        member->peer = s.peer;
        member->nickname = s.nickname;
        member->address = s.address;
        s.room = &room;
        s.actor = member->actor;
        s.inLobby = false;
        // Stops the clock for empty rooms; a room with an old start time could be closed with this
        // player in it.
        room.emptySince = -1;
        room.lobbyDirty = true;

        MsgRoomJoined joined;
        joined.name = room.name;
        joined.options = room.options;
        joined.properties = room.properties;
        joined.actor = member->actor;
        joined.created = created;
        joined.serverTime = ServerTimeMs();
        // Includes the newcomer itself and the inactive members. Each is written as this viewer
        // may see it.
        for (const auto& [actor, m] : room.members) joined.players.push_back(PlayerOf(room, m, member->actor));
        for (const auto& [id, obj] : room.objects) joined.objects.push_back(obj);
        // The new member's master view comes with the snapshot; others hear of a change below.
        UpdateMaster(room);
        joined.master = room.master;
        // In as many messages as it takes, all sent now: whatever the room does next reaches the
        // new member after the last of them.
        SnapshotMessages messages = SplitSnapshot(std::move(joined));
        std::size_t bytes = 0;
        const auto send = [&](const auto& m) {
            Bytes encoded = Encode(m);
            bytes += encoded.size();
            SendBytes<std::decay_t<decltype(m)>>(s.peer, encoded);
        };
        // The parts go first and the joined message closes the snapshot. The bytes are added up
        // for the log line below.
        for (const auto& part : messages.parts) send(part);
        send(messages.joined);
        LogLine(LogLevel::Verbose, kLog,
                "user " + EscapeForLog(s.userId) + " entered room \"" + EscapeForLog(room.name, kMaxRoomName) + "\": " +
                    std::to_string(room.members.size()) + " players, " + std::to_string(room.objects.size()) +
                    " objects, snapshot of " + std::to_string(bytes) + " bytes in " +
                    std::to_string(messages.parts.size() + 1) + " messages");
        // Everyone else meets the player (again, for a rejoin).
        for (auto& [actor, m] : room.members) {
            if (m.active && actor != member->actor) Send(m.peer, MsgPlayerEntered{PlayerOf(room, *member, actor)});
        }
    }

    PlayerInfo PlayerOf(const Room& room, const Member& m, std::int32_t viewer) const {
        PlayerInfo p;
        p.actor = m.actor;
        p.nickname = m.nickname;
        // A user id goes to its own player in any case, and to others only when the room was made
        // to publish ids.
        if (room.options.publishUserId || m.actor == viewer) p.userId = m.userId;
        p.active = m.active;
        p.properties = m.properties;
        return p;
    }

    // The size of the snapshot a joiner would get now, as the largest viewer sees it (with every
    // user id). It travels in parts, but a change that would push it past the room's bound is
    // refused: otherwise one member could make every later join cost megabytes.
    std::size_t SnapshotBytes(const Room& room) const {
        // Adds up the size without encoding. A member named "Bob" with user id "u-17" counts 4 + 2
        // + 3 + 2 + 4 + 1 = 16 bytes plus its properties. A field added to the snapshot has to be
        // added here as well, or the bound drifts from what is sent.
        std::size_t n = 64 + room.name.size() + WireSize(room.properties);
        for (const auto& key : room.options.lobbyProperties) n += 2 + key.size();
        for (const auto& [actor, m] : room.members) {
            n += 4 + 2 + m.nickname.size() + 2 + m.userId.size() + 1 + WireSize(m.properties);
        }
        for (const auto& [id, obj] : room.objects) n += WireSize(obj);
        return n;
    }
    std::size_t SnapshotBudget() const { return std::min(options.maxSnapshotBytes, kMaxSnapshotBytes); }

    // Snapshots are the one answer much larger than its request: each session has a budget of
    // snapshot bytes, so joining and leaving in a loop cannot make the server send megabytes.
    bool MayJoin(Session& s, const Room& room, Request request) {
        // Charged by the size of this room's snapshot, so large rooms use up the budget faster
        // than small ones.
        const auto bytes = static_cast<double>(SnapshotBytes(room));
        if (s.snapshots.Take(bytes, now)) return true;
        // Take has already charged the amount. With 200 KB left and a snapshot of 300 KB the
        // balance falls to -100 KB and the refund restores 200 KB; without it each retry would
        // push the next allowed join further off.
        s.snapshots.tokens += bytes;  // a refused join costs nothing
        JoinFail(s, request, kLimitsExceeded, "joining rooms too often: wait a moment");
        return false;
    }

    void Handle(Session& s, MsgCreateRoom& m) {
        if (s.room != nullptr) return JoinFail(s, Request::CreateRoom, kAlreadyInRoom, "already in a room");
        // Route's false means the request was answered or is waiting, so nothing more may be sent
        // here. The join mode passed for a create request has no effect.
        if (Dir() != nullptr && !Route(s, Request::CreateRoom, JoinMode::Join, m.name, m.options, m.ticket)) return;
        CreateHere(s, m.name, m.options);
    }
    void CreateHere(Session& s, const std::string& name, const RoomOptions& o) {
        if (Room* room = CreateRoom(s, name, o, Request::CreateRoom)) Enter(s, *room, true);
    }

    void Handle(Session& s, MsgJoinRoom& m) {
        if (s.room != nullptr) return JoinFail(s, Request::JoinRoom, kAlreadyInRoom, "already in a room");
        const auto mode = static_cast<JoinMode>(m.mode);
        if (Dir() != nullptr && !Route(s, Request::JoinRoom, mode, m.name, m.options, m.ticket)) return;
        JoinHere(s, m.name, mode, m.options);
    }
    // Joins or makes a room on this server. It is called directly, with a ticket that holds, or
    // after a directory reply, so it looks the room up afresh and relies on nothing found out
    // before.
    void JoinHere(Session& s, const std::string& name, JoinMode mode, const RoomOptions& o) {
        const auto request = Request::JoinRoom;
        auto it = rooms.find(name);
        if (it == rooms.end()) {
            if (mode == JoinMode::JoinOrCreate) {
                if (Room* room = CreateRoom(s, name, o, request)) Enter(s, *room, true);
                return;
            }
            return JoinFail(s, request, kRoomDoesNotExist, "room does not exist");
        }
        Room& room = *it->second;
        if (Member* existing = room.FindUser(s.userId)) {
            // A user has one place in a room. A plain join does not take over a held place: the
            // client is told and must ask to rejoin. The two codes let it tell a held place from
            // one in use.
            if (mode != JoinMode::Rejoin) {
                if (!existing->active) return JoinFail(s, request, kInactiveUserHoldsSlot, "an inactive player with this user id holds a place; rejoin");
                return JoinFail(s, request, kUserActiveInRoom, "this user is already in the room");
            }
            // Before the old session is touched, so a rejoin refused for its rate does not cost
            // the player the link that still works.
            if (!MayJoin(s, room, request)) return;
            // Rejoin: an old session still attached (its link not yet timed out) gives way.
            if (existing->active && existing->peer != s.peer) {
                const PeerId old = existing->peer;
                // The old session is detached without Drop: the place stays with its actor number,
                // and the others get no notice of a departure that did not happen.
                if (auto o = sessions.find(old); o != sessions.end()) {
                    o->second.room = nullptr;
                    o->second.actor = 0;
                    sessions.erase(o);
                }
                self.transport_->Disconnect(old);
            }
            return Enter(s, room, false);
        }
        if (mode == JoinMode::Rejoin) return JoinFail(s, request, kNoRejoinSlot, "the room holds no place for this user");
        if (!room.options.isOpen) return JoinFail(s, request, kRoomClosed, "room closed");
        // Compares all members, held places included, so a returning player finds its place free.
        // A rejoin took the branch above and is not stopped by a closed or full room.
        if (room.members.size() >= room.Capacity()) return JoinFail(s, request, kRoomFull, "room full");
        if (MayJoin(s, room, request)) Enter(s, room, false);
    }

    void Handle(Session& s, MsgJoinRandom& m) {
        if (s.room != nullptr) return JoinFail(s, Request::JoinRandom, kAlreadyInRoom, "already in a room");
        // Takes the first room that fits in name order. Hidden and private rooms are passed over,
        // and each key in the filter must be present with an equal value; an empty filter fits any
        // room.
        for (auto& [name, room] : rooms) {
            if (!room->options.isOpen || !Listed(*room) || room->members.size() >= room->Capacity()) continue;
            if (m.maxPlayers != 0 && room->options.maxPlayers != m.maxPlayers) continue;
            // Enter would treat a user who still holds a place as a rejoin, which a random join is
            // not meant to do.
            if (room->FindUser(s.userId) != nullptr) continue;
            bool match = true;
            for (const auto& [k, v] : m.filter) {
                auto p = room->properties.find(k);
                if (p == room->properties.end() || !(p->second == v)) match = false;
            }
            if (!match) continue;
            // The search ends with the first match even if the snapshot budget refuses it, because
            // MayJoin has then sent the answer.
            if (MayJoin(s, *room, Request::JoinRandom)) Enter(s, *room, false);
            return;
        }
        if (Dir() != nullptr && RandomElsewhere(s, m)) return;
        JoinFail(s, Request::JoinRandom, kNoRandomRoom, "no open room matches");
    }

    void Handle(Session& s, MsgLeaveRoom& m) {
        // Coming back is a wish: Drop keeps the place only if the room keeps places at all.
        Drop(s, !m.willComeBack);
        Send(s.peer, MsgRoomLeft{});
    }

    bool IsMaster(const Session& s) const { return s.room != nullptr && s.room->master == s.actor; }

    // The number of properties there would be after the changes, without applying them. With three
    // present, removing one of them and adding two new keys gives 4; overwriting a key or removing
    // an absent one changes nothing.
    static std::size_t CountAfter(const Properties& current, const Properties& changes) {
        std::size_t n = current.size();
        for (const auto& [k, v] : changes) {
            const bool has = current.count(k) != 0;
            if (v.IsNull() && has) --n;
            if (!v.IsNull() && !has) ++n;
        }
        return n;
    }

    void Handle(Session& s, MsgSetRoomProps& m) {
        Room& room = *s.room;
        if (options.schema != nullptr) {
            // With a schema its verdict decides, and it may let ordinary members write certain
            // keys. Without one the master alone may write. A failed verdict becomes "not allowed"
            // for missing rights and "invalid request" for a bad value.
            if (auto verdict = options.schema->CheckRoomWrite(IsMaster(s), room.properties, m.changes); !verdict) {
                return Refuse(s, Request::SetRoomProps, verdict.kind == WriteVerdict::NotAllowed ? kNotAllowed : kInvalidRequest,
                              verdict.reason);
            }
        } else if (!IsMaster(s)) {
            return Refuse(s, Request::SetRoomProps, kNotAllowed, "only the master client may write room properties");
        }
        if (CountAfter(room.properties, m.changes) > options.maxRoomProperties) {
            return Refuse(s, Request::SetRoomProps, kLimitsExceeded, "too many room properties");
        }
        // The size is easiest to measure on the finished state, so the changes are applied, the
        // snapshot is measured, and the copy is put back if it is too large. This all happens
        // before the broadcast, so members never see a change that is undone.
        Properties before = room.properties;
        ApplyChanges(room.properties, m.changes);
        if (SnapshotBytes(room) > SnapshotBudget()) {
            room.properties = std::move(before);
            return Refuse(s, Request::SetRoomProps, kLimitsExceeded, "the room's join snapshot would be too large");
        }
        for (const auto& [k, v] : m.changes) {
            if (std::find(room.options.lobbyProperties.begin(), room.options.lobbyProperties.end(), k) !=
                room.options.lobbyProperties.end()) {
                room.lobbyDirty = true;
            }
        }
        // With echo on, the writer hears its own change in the same order as everyone else. With
        // echo off it is left out and has to apply the change itself.
        Broadcast(room, MsgRoomPropsChanged{m.changes, s.actor}, room.options.echoProperties ? 0 : s.actor);
    }

    void Handle(Session& s, MsgSetPlayerProps& m) {
        Room& room = *s.room;
        Member* target = room.Find(m.actor);
        // Checked before the rights, as these need the target's present properties. A schema can
        // mark writes that are dropped without an answer when the player is gone.
        if (target == nullptr) {
            // The target has left for good; the clean-up writes every client sends then change nothing.
            if (options.schema != nullptr && options.schema->IsDepartureCleanUp(m.changes)) return;
            return Refuse(s, Request::SetPlayerProps, kInvalidRequest, "no player " + std::to_string(m.actor));
        }
        if (options.schema != nullptr) {
            // The room's properties go in beside the player's, because a rule may let others write
            // a value only while the room is in a certain state.
            if (auto verdict = options.schema->CheckPlayerWrite(m.actor == s.actor, IsMaster(s), room.properties,
                                                                target->properties, m.changes);
                !verdict) {
                return Refuse(s, Request::SetPlayerProps,
                              verdict.kind == WriteVerdict::NotAllowed ? kNotAllowed : kInvalidRequest, verdict.reason);
            }
        } else if (m.actor != s.actor && !IsMaster(s)) {
            return Refuse(s, Request::SetPlayerProps, kNotAllowed,
                          "only the player itself or the master client may write its properties");
        }
        if (CountAfter(target->properties, m.changes) > options.maxPlayerProperties) {
            return Refuse(s, Request::SetPlayerProps, kLimitsExceeded, "too many player properties");
        }
        Properties before = target->properties;
        ApplyChanges(target->properties, m.changes);
        if (SnapshotBytes(room) > SnapshotBudget()) {
            target->properties = std::move(before);
            return Refuse(s, Request::SetPlayerProps, kLimitsExceeded, "the room's join snapshot would be too large");
        }
        Broadcast(room, MsgPlayerPropsChanged{m.actor, m.changes, s.actor}, room.options.echoProperties ? 0 : s.actor);
    }

    void Handle(Session& s, MsgSetRoomOption& m) {
        Room& room = *s.room;
        if (!IsMaster(s)) return Refuse(s, Request::SetRoomOption, kNotAllowed, "only the master client may change the room");
        const auto option = static_cast<RoomOption>(m.option);
        switch (option) {
            case RoomOption::MaxPlayers:
                // The range is checked ahead of the cast to 8 bits. A maximum below the present
                // number of players removes no one; it stops further joins until enough places are
                // free.
                if (m.value < 0 || m.value > static_cast<std::int32_t>(kMaxPlayersPerRoom)) {
                    return Refuse(s, Request::SetRoomOption, kInvalidRequest, "maximum players out of range");
                }
                room.options.maxPlayers = static_cast<std::uint8_t>(m.value);
                break;
            case RoomOption::Open: room.options.isOpen = m.value != 0; break;
            case RoomOption::Visible:
                room.options.isVisible = m.value != 0;
                break;
            case RoomOption::PlayerTtl:
                room.options.playerTtlMs = m.value;
                BoundTimes(room.options);
                break;
        }
        room.lobbyDirty = true;
        Broadcast(room, MsgRoomOptionChanged{m.option, m.value});
    }

    // ---- objects -----------------------------------------------------------------------------

    // The object with that id, creating the record of a scene object on first touch. Null if unknown.
    ObjectInfo* Object(Room& room, std::int32_t viewId) {
        // A destroyed scene object keeps its record, and null is returned for it. Without that
        // record the lines below would bring it back as new on the next touch.
        auto it = room.objects.find(viewId);
        if (it != room.objects.end()) return it->second.destroyed ? nullptr : &it->second;
        if (!IsSceneView(viewId)) return nullptr;
        ObjectInfo info;
        info.viewId = viewId;
        return &room.objects.emplace(viewId, info).first->second;
    }
    // Owner of an object as rights go: the room's objects, and those of absent players, answer to the master.
    std::int32_t ActingOwner(Room& room, const ObjectInfo& obj) {
        // Rights are judged by this and not by the stored owner. If player 3 owns an object and is
        // inactive, the master acts for it, and on return player 3 has its rights back with no
        // message needed. With no master the result is 0, which no session has.
        if (obj.owner == 0) return room.master;
        const Member* m = room.Find(obj.owner);
        return m != nullptr && m->active ? obj.owner : room.master;
    }

    void Handle(Session& s, MsgInstantiate& m) {
        Room& room = *s.room;
        ObjectInfo obj = std::move(m.object);
        const std::int32_t base = s.actor * 1000;
        // Each player has its own block of 999 ids: actor 3 may use 3001 to 3999. Clients can thus
        // choose ids themselves without asking and without meeting another player's.
        if (obj.viewId <= base || obj.viewId >= base + 1000) {
            return Refuse(s, Request::Instantiate, kNotAllowed, "view id " + std::to_string(obj.viewId) + " is not this player's");
        }
        if (obj.templateName.empty()) return Refuse(s, Request::Instantiate, kInvalidRequest, "no template name");
        if (room.objects.count(obj.viewId) != 0) return Refuse(s, Request::Instantiate, kInvalidRequest, "view id in use");
        if (room.objects.size() >= kMaxObjectsPerRoom) return Refuse(s, Request::Instantiate, kLimitsExceeded, "too many objects");
        if (!options.templates.empty() &&
            std::find(options.templates.begin(), options.templates.end(), obj.templateName) == options.templates.end()) {
            return Refuse(s, Request::Instantiate, kInvalidRequest,
                          "no template \"" + EscapeForLog(obj.templateName) + "\"");
        }
        std::size_t mine = 0;
        // Counts by creator, not by owner, so handing objects to someone else does not make room
        // for more.
        for (const auto& [id, o] : room.objects) mine += o.creator == s.actor && !o.destroyed ? 1 : 0;
        if (mine >= options.maxObjectsPerMember) {
            return Refuse(s, Request::Instantiate, kLimitsExceeded, "too many objects of this player");
        }
        // Set by the server, overwriting what the client sent, since later checks of rights and
        // the clean-up after a leaver rest on these fields.
        obj.owner = s.actor;
        obj.creator = s.actor;
        obj.destroyed = false;
        room.objects.emplace(obj.viewId, obj);
        // Measured with the object in place and taken out again if too large, before anyone was
        // told of it.
        if (SnapshotBytes(room) > SnapshotBudget()) {
            room.objects.erase(obj.viewId);
            return Refuse(s, Request::Instantiate, kLimitsExceeded, "the room's join snapshot would be too large");
        }
        Broadcast(room, MsgObjectCreated{obj}, s.actor);
    }

    void DestroyObject(Room& room, std::int32_t viewId, std::int32_t except) {
        auto it = room.objects.find(viewId);
        if (it == room.objects.end()) return;
        if (IsSceneView(viewId)) {
            it->second.destroyed = true;  // late joiners must remove it from their scene too
        } else {
            room.objects.erase(it);
        }
        Broadcast(room, MsgObjectDestroyed{viewId}, except);
    }

    void Handle(Session& s, MsgDestroy& m) {
        Room& room = *s.room;
        ObjectInfo* obj = Object(room, m.viewId);
        if (obj == nullptr) return;  // already gone: a harmless race
        // Either the acting owner or the master may destroy, so the master can clear an object
        // whose owner is present too.
        if (ActingOwner(room, *obj) != s.actor && !IsMaster(s)) {
            return Refuse(s, Request::Destroy, kNotAllowed, "only the owner or the master client may destroy " + std::to_string(m.viewId));
        }
        DestroyObject(room, m.viewId, s.actor);
    }

    void Handle(Session& s, MsgDestroyPlayerObjects& m) {
        Room& room = *s.room;
        if (m.actor != s.actor && !IsMaster(s)) {
            return Refuse(s, Request::Destroy, kNotAllowed, "only the player or the master client may destroy its objects");
        }
        // Collected first because DestroyObject may erase from the map this loop walks. Objects
        // are chosen by creator, so those given to another player go as well, and scene objects
        // the player merely holds stay.
        std::vector<std::int32_t> ids;
        for (const auto& [id, obj] : room.objects) {
            if (!obj.destroyed && obj.creator == m.actor) ids.push_back(id);
        }
        for (auto id : ids) DestroyObject(room, id, s.actor);
    }

    void Handle(Session& s, MsgRequestOwnership& m) {
        Room& room = *s.room;
        ObjectInfo* obj = Object(room, m.viewId);
        if (obj == nullptr) return Send(s.peer, MsgOwnershipFailed{m.viewId});
        // Asking for what one already owns changes nothing and gets no answer.
        if (obj->owner == s.actor) return;
        // The level, the match controller and the mechanisms stay the room's: only the map's
        // loose props may be asked for.
        if (obj->creator == 0 && options.schema != nullptr && !IsMaster(s) &&
            !options.schema->MayRequestSceneView(m.viewId)) {
            Send(s.peer, MsgOwnershipFailed{m.viewId});
            return Refuse(s, Request::Ownership, kNotAllowed, "scene object " + std::to_string(m.viewId) + " stays the room's");
        }
        // Room objects are taken over at once; a player's object asks its owner.
        const Member* owner = obj->owner == 0 ? nullptr : room.Find(obj->owner);
        // A scene object changes hands at once even if another player holds it, and the last
        // request to arrive wins. A player's object does so only when its owner is missing or
        // inactive, since no one is there to be asked.
        if (obj->creator == 0 || owner == nullptr || !owner->active) {
            const std::int32_t previous = obj->owner;
            obj->owner = s.actor;
            Broadcast(room, MsgOwnerChanged{m.viewId, s.actor, previous});
            return;
        }
        // The server only passes the question on and keeps no record of it. The owner agrees by
        // sending a transfer, which is checked like any other.
        Send(owner->peer, MsgOwnershipRequested{m.viewId, s.actor});
    }

    void Handle(Session& s, MsgTransferOwnership& m) {
        Room& room = *s.room;
        ObjectInfo* obj = Object(room, m.viewId);
        if (obj == nullptr) return Refuse(s, Request::Ownership, kUnknownObject, "no object " + std::to_string(m.viewId));
        if (ActingOwner(room, *obj) != s.actor && !IsMaster(s)) {
            Send(s.peer, MsgOwnershipFailed{m.viewId});
            return Refuse(s, Request::Ownership, kNotAllowed, "only the owner or the master client may transfer " + std::to_string(m.viewId));
        }
        // An owner of 0 gives the object back to the room and needs no player. Any other owner
        // must be active, or the transfer would go to someone who cannot act.
        if (m.owner != 0) {
            const Member* target = room.Find(m.owner);
            if (target == nullptr || !target->active) {
                return Refuse(s, Request::Ownership, kInvalidRequest, "no active player " + std::to_string(m.owner));
            }
        }
        const std::int32_t previous = obj->owner;
        if (previous == m.owner) return;
        obj->owner = m.owner;
        Broadcast(room, MsgOwnerChanged{m.viewId, m.owner, previous});
    }

    // ---- RPCs and transforms -----------------------------------------------------------------

    void Handle(Session& s, MsgRpcCall& m) {
        Room& room = *s.room;
        // Calls carry the small number from the table. The handshake compared the table hashes, so
        // a number means the same procedure on both sides.
        const RpcSpec* decl = options.rpcs != nullptr ? options.rpcs->Find(m.rpc) : nullptr;
        if (decl == nullptr) return Refuse(s, Request::Rpc, kInvalidRequest, "unknown remote procedure " + std::to_string(m.rpc));
        if (auto why = RpcRegistry::CheckArgs(*decl, m.args); !why.empty()) {
            return Refuse(s, Request::Rpc, kInvalidRequest, decl->name + ": " + why);
        }
        // The target kind follows from the id alone, so it is checked before Object, which would
        // otherwise create a record for a scene object that this call may not address.
        if (decl->target == RpcTarget::Scene && !IsSceneView(m.viewId)) {
            return Refuse(s, Request::Rpc, kNotAllowed, decl->name + ": only on the scene's objects");
        }
        if (decl->target == RpcTarget::Spawned && IsSceneView(m.viewId)) {
            return Refuse(s, Request::Rpc, kNotAllowed, decl->name + ": only on objects a player made");
        }
        ObjectInfo* obj = Object(room, m.viewId);
        if (obj == nullptr) return;  // the object went away while the call travelled: dropped
        if (options.schema != nullptr) {
            if (auto why = options.schema->CheckRpcTemplate(*decl, obj->templateName); !why.empty()) {
                return Refuse(s, Request::Rpc, kNotAllowed, why);
            }
        }
        // Worked out once and used twice: for the sender's right to call and, with owner delivery,
        // for the recipient. For an object of the room, or of an absent player, both mean the
        // master.
        const std::int32_t owner = ActingOwner(room, *obj);
        switch (decl->sender) {
            case RpcSender::Owner:
                if (owner != s.actor) return Refuse(s, Request::Rpc, kNotAllowed, decl->name + ": only the owner may call it");
                break;
            case RpcSender::Master:
                if (!IsMaster(s)) return Refuse(s, Request::Rpc, kNotAllowed, decl->name + ": only the master client may call it");
                break;
            case RpcSender::Member: break;
        }
        // The arguments are moved, so this must follow all checks that read them. The sender's
        // number comes from the session, not from the message.
        MsgRpcRelay relay{m.viewId, m.rpc, s.actor, std::move(m.args)};
        switch (decl->delivery) {
            // With `All` the sender has already run its own copy and is left out. With
            // `AllViaServer` it is included, so it runs the call at the same point in the order as
            // the others.
            case RpcDelivery::All: Broadcast(room, relay, s.actor); break;
            case RpcDelivery::AllViaServer: Broadcast(room, relay); break;
            case RpcDelivery::Owner:
                if (const Member* target = room.Find(owner); target != nullptr && target->active) Send(target->peer, relay);
                break;
        }
    }

    void Handle(Session& s, MsgTransformUpdate& m) {
        Room& room = *s.room;
        for (auto& e : m.entries) {
            ObjectInfo* obj = Object(room, e.viewId);
            // Only the owner streams an object (the master for the room's); anything else is stale
            // (ownership just moved) and dropped.
            if (obj == nullptr || ActingOwner(room, *obj) != s.actor) continue;
            // Kept on the object so that a later joiner's snapshot shows it where it was last
            // seen, even when it no longer moves.
            obj->position = e.position;
            obj->rotation = e.rotation;
            // Samples are queued in order of arrival and not merged, so one object can appear
            // several times in a batch.
            room.transforms.push_back({s.actor, e});
        }
    }

    // One datagram per recipient per interval with every other member's samples since the room's
    // last batch. The rooms take turns: kTransformTurns turns spread over the interval, each
    // sending the batches of its own rooms, so that a thousand players' batches never leave in
    // one burst that holds every reliable message behind it for milliseconds.
    static constexpr int kTransformTurns = 10;
    void TransformTick() {
        // With an interval of 0.1 seconds a turn comes every 0.01 seconds. If an update is 0.035
        // seconds late, the loop runs the missed turns one after another, and their rooms are
        // served now instead of an interval later.
        const double step = options.transformInterval / kTransformTurns;
        // An update late by more than a turn catches up on every turn it missed, at most a whole
        // interval of them: each room still gets one batch per interval.
        for (int turns = 0; turns < kTransformTurns && now >= nextTransformTick; ++turns) {
            SendTransformTurn(transformTurn);
            transformTurn = (transformTurn + 1) % kTransformTurns;
            nextTransformTick += step;
        }
        if (now >= nextTransformTick) nextTransformTick = now;  // far behind (a stalled clock): go on from now
    }
    void SendTransformTurn(int turn) {
        const std::uint32_t time = ServerTimeMs();
        for (auto& [name, roomPtr] : rooms) {
            Room& room = *roomPtr;
            // A room gets its turn the first time a batch turn runs after it was made. The turns
            // are dealt out in a circle, so 25 rooms fall into ten groups of two or three.
            if (room.transformTurn < 0) {
                room.transformTurn = nextRoomTurn;
                nextRoomTurn = (nextRoomTurn + 1) % kTransformTurns;
            }
            if (room.transformTurn != turn || room.transforms.empty()) continue;
            for (auto& [actor, member] : room.members) {
                if (!member.active) continue;
                MsgTransformBatch batch;
                batch.serverTime = time;
                for (const auto& t : room.transforms) {
                    if (t.sender == actor) continue;
                    // A full batch goes out at once and filling goes on with an empty one, so a
                    // busy room sends several messages and loses no samples.
                    if (batch.entries.size() == kMaxTransformsPerBatch) {
                        Send(member.peer, batch);
                        batch.entries.clear();
                    }
                    batch.entries.push_back(t.entry);
                }
                if (!batch.entries.empty()) {
                    Send(member.peer, batch);
                    ++self.stats_.transformBatches;
                }
            }
            // Done after all members have been served, since each of their batches is built from
            // the same queue.
            room.transforms.clear();
        }
    }

    // ---- fleet -------------------------------------------------------------------------------

    struct Placement {
        // A request waiting for the directory. It keeps the peer id and copies of what was asked,
        // not a reference to the session, because the client may be gone when the reply arrives.
        PeerId peer = 0;
        Request request = Request::CreateRoom;
        JoinMode mode = JoinMode::Join;
        std::string name;
        RoomOptions options;
        bool claim = false;  // a name claimed for a new room; else a look-up of the room's server
        std::string server;  // claim: the server chosen for it
        double started = 0;
    };
    // A directory answer later than this is not waited for: the client hears the directory is away.
    static constexpr double kPlacementTimeout = 5.0;
    // Open requests by number. A reply whose number is no longer here came after the timeout and
    // is ignored.
    std::map<std::uint64_t, Placement> placements;
    std::uint64_t nextPlacement = 1;
    DirectoryView view;
    double viewAt = -1e9;
    std::map<std::string, RoomInfo, std::less<>> lobbySent;  // the list lobby clients were told
    std::deque<std::pair<double, std::string>> recentPlacements;
    double nextHeartbeat = 0;

    RoomDirectory* Dir() const { return options.fleet.directory; }
    const std::string& SelfId() const { return options.fleet.serverId; }

    void RefreshView(bool force = false) {
        // The view is reused for half a second, so that a rush of requests does not make the
        // server fetch it for each one. Callers that need the present state force a new one.
        if (!force && now - viewAt < 0.5) return;
        view = Dir()->View(now);
        viewAt = now;
    }

    // Every listed room of the fleet, each name once.
    std::vector<RoomInfo> FleetListed() {
        RefreshView();
        std::vector<RoomInfo> out;
        std::set<std::string_view> seen;
        for (const auto& listed : view.rooms) {
            // The set holds views into the names in `view`, which stays unchanged while this loop
            // runs. When two servers list the same name, the first one counts.
            if (listed.info.removed || !listed.info.isVisible || !seen.insert(listed.info.name).second) continue;
            out.push_back(listed.info);
        }
        return out;
    }

    // The lobby hears what changed across the fleet since the last list. While the directory is
    // away the last list stands: its rooms still play, only placements wait.
    void FleetLobbyTick() {
        if (!Dir()->Available()) return;
        RefreshView(true);
        std::map<std::string, RoomInfo, std::less<>> current;
        // FleetListed asks for a refresh itself, but the view was fetched this very moment, so it
        // reuses that one.
        for (auto& info : FleetListed()) current.emplace(info.name, std::move(info));
        std::vector<RoomInfo> changes;
        for (const auto& [name, info] : current) {
            auto it = lobbySent.find(name);
            if (it == lobbySent.end() || !(it->second == info)) changes.push_back(info);
        }
        // What was told before and is missing now is sent once more as removed. If the last list
        // had A and B and the present one has B and C, the changes are C as new and A as gone.
        for (const auto& [name, info] : lobbySent) {
            if (current.count(name) != 0) continue;
            RoomInfo gone = info;
            gone.removed = true;
            gone.playerCount = 0;
            changes.push_back(std::move(gone));
        }
        // Stored even if no one is in the lobby, so the next comparison starts from here.
        lobbySent = std::move(current);
        if (changes.empty()) return;
        for (auto& [peer, s] : sessions) {
            if (s.inLobby) SendRoomList(peer, changes);
        }
    }

    DirectoryServer SelfRecord() const {
        DirectoryServer me;
        me.id = SelfId();
        me.host = options.fleet.publicHost;
        me.port = options.fleet.publicPort;
        me.capacity = static_cast<std::uint32_t>(options.maxRooms);
        me.rooms = static_cast<std::uint32_t>(rooms.size());
        for (const auto& [name, room] : rooms) me.players += static_cast<std::uint32_t>(room->ActiveCount());
        return me;
    }
    std::vector<std::string> RoomNames() const {
        std::vector<std::string> names;
        for (const auto& [name, room] : rooms) names.push_back(name);
        return names;
    }

    void Heartbeat() {
        // A server that hosts no rooms does not publish itself. The first Update sends at once,
        // since the due time starts at 0.
        if (Dir() == nullptr || !options.fleet.hostsRooms || now < nextHeartbeat) return;
        nextHeartbeat = now + options.fleet.heartbeatInterval;
        std::vector<RoomInfo> listed;
        for (const auto& [name, room] : rooms) {
            if (Listed(*room)) listed.push_back(InfoOf(*room));
        }
        // Listed rooms go with their details, and the names of all rooms go beside them, so hidden
        // and private ones are published by name alone.
        Dir()->Publish(SelfRecord(), listed, RoomNames(), now);
    }

    void Withdraw() {
        if (Dir() != nullptr && options.fleet.hostsRooms) Dir()->Withdraw(SelfRecord(), RoomNames());
    }

    // Rooms this server placed on each game server since that server last told its count.
    std::map<std::string, std::uint32_t> RecentPlacements() {
        // Entries are added in time order, so the old ones are at the front. With a heartbeat
        // every 3 seconds they count for 6; by then the server's own figure should include those
        // rooms, and counting longer would add them twice.
        while (!recentPlacements.empty() && now - recentPlacements.front().first > 2 * options.fleet.heartbeatInterval) {
            recentPlacements.pop_front();
        }
        std::map<std::string, std::uint32_t> counts;
        for (const auto& [at, server] : recentPlacements) ++counts[server];
        return counts;
    }

    // A room request in a fleet: true to serve it here and now; false when it is answered already
    // (refused or redirected) or waits for the directory.
    bool Route(Session& s, Request request, JoinMode mode, const std::string& name, const RoomOptions& o,
               const std::string& ticket) {
        const bool create = request == Request::CreateRoom;
        // A ticket shows that the placement was made already, so the directory is not asked again,
        // and the request also works while the directory is away.
        if (!ticket.empty()) return TicketHolds(s, request, mode, name, ticket);
        // A room that is hosted here needs no look-up, so joining it does not depend on the
        // directory and costs no placement allowance.
        if (!create && options.fleet.hostsRooms && rooms.count(name) != 0) return true;
        if (create) {
            // Checked before a name is claimed for it, so no junk reaches the directory.
            if (!ValidRoomName(name)) return JoinFail(s, request, kInvalidRequest, "invalid room name"), false;
            if (rooms.count(name) != 0) return JoinFail(s, request, kRoomExists, "a room with that name exists"), false;
            if (auto why = CheckOptions(o); !why.empty()) return JoinFail(s, request, kInvalidRequest, why), false;
        }
        if (!BeginPlacement(s, request)) return false;
        Placement p;
        p.peer = s.peer;
        p.request = request;
        p.mode = mode;
        p.name = name;
        p.options = o;
        p.started = now;
        // A create request claims its name straight away. A join first asks where the room is, and
        // Finish turns it into a claim only if none is found and the mode allows making one.
        if (create) return Claim(s, std::move(p)), false;
        const std::uint64_t id = nextPlacement++;
        placements.emplace(id, std::move(p));
        s.pendingPlacement = id;
        Dir()->Find(id, name, now);
        return false;
    }

    bool BeginPlacement(Session& s, Request request) {
        // A second request while one waits is refused, because a session has room for one pending
        // number and the first reply would no longer be matched.
        if (s.pendingPlacement != 0) return JoinFail(s, request, kInvalidRequest, "a placement is under way"), false;
        if (!Dir()->Available()) return RefuseUnavailable(s, request), false;  // costs nothing: not counted
        if (!s.placementRate.Take(1, now)) {
            return JoinFail(s, request, kLimitsExceeded, "too many room requests: wait a moment"), false;
        }
        return true;
    }

    void RefuseUnavailable(Session& s, Request request) {
        ++self.stats_.directoryRefusals;
        JoinFail(s, request, kDirectoryUnavailable, "the room directory is unavailable: try again shortly");
    }

    // Claims the name for the least-loaded game server.
    void Claim(Session& s, Placement p) {
        RefreshView();
        // The view may be older than the latest placements, so the rooms just handed out are
        // passed in beside it and count towards each server's load.
        const DirectoryServer* target = PickServer(view.servers, RecentPlacements());
        if (target == nullptr) return JoinFail(s, p.request, kServerFull, "no game server can take another room");
        p.claim = true;
        p.server = target->id;
        // Counted at once: claims in flight together must not all pick the same server.
        recentPlacements.emplace_back(now, p.server);
        const std::uint64_t id = nextPlacement++;
        // Copied because `p` is moved into the map on the next line, while the claim itself still
        // needs both texts.
        const std::string name = p.name, server = p.server;
        placements.emplace(id, std::move(p));
        s.pendingPlacement = id;
        Dir()->Claim(id, name, server, now);
    }

    bool TicketHolds(Session& s, Request request, JoinMode mode, const std::string& name, const std::string& text) {
        Ticket t;
        const TicketCheck check = VerifyTicket(options.fleet.ticketKey, text, options.fleet.unixMs(), &t);
        // A join ticket enters a room; a create ticket makes it (JoinOrCreate takes either).
        const bool kindFits = request == Request::CreateRoom ? t.kind == TicketKind::Create
                                                             : t.kind == TicketKind::Join || mode == JoinMode::JoinOrCreate;
        std::string why;
        // The ticket's fields mean something only if the check succeeded, so that is tested first.
        // After that it has to match this server, this player, this room and this kind of request,
        // and the first mismatch is the reason given.
        if (check != TicketCheck::Valid) {
            why = TicketCheckName(check);
        } else if (!options.fleet.hostsRooms || t.server != SelfId()) {
            why = "ticket for another server";
        } else if (t.userId != s.userId) {
            why = "ticket for another player";
        } else if (t.room != name) {
            why = "ticket for another room";
        } else if (!kindFits) {
            why = "ticket for another request";
        }
        if (why.empty()) return true;
        BudgetedLog(LogLevel::Info, "client " + std::to_string(s.peer) + " (user " + EscapeForLog(s.userId) +
                                        ") placement ticket refused: " + why);
        JoinFail(s, request, kNotAllowed, "placement ticket refused: " + why);
        return false;
    }

    void PollDirectory() {
        DirectoryReply reply;
        while (Dir()->Poll(reply)) {
            auto it = placements.find(reply.request);
            if (it == placements.end()) continue;
            Placement p = std::move(it->second);
            placements.erase(it);
            auto si = sessions.find(p.peer);
            // A client gone meanwhile: a name claimed for it lapses by itself.
            if (si == sessions.end() || si->second.pendingPlacement != reply.request) continue;
            Session& s = si->second;
            // Cleared before Finish, which may start a claim and store a new number here; clearing
            // it afterwards would wipe that out and the claim's reply would be ignored.
            s.pendingPlacement = 0;
            // The client may have entered a room by another way while it waited. The reply is then
            // dropped, because acting on it would put one session into two rooms.
            if (s.room == nullptr) Finish(s, std::move(p), reply);
        }
        for (auto it = placements.begin(); it != placements.end();) {
            // The time runs from the first request. When a look-up turns into a claim it keeps its
            // start, so the two together get five seconds, not five each.
            if (now - it->second.started < kPlacementTimeout) {
                ++it;
                continue;
            }
            if (auto si = sessions.find(it->second.peer); si != sessions.end() && si->second.pendingPlacement == it->first) {
                si->second.pendingPlacement = 0;
                RefuseUnavailable(si->second, it->second.request);
            }
            it = placements.erase(it);
        }
    }

    void Finish(Session& s, Placement p, const DirectoryReply& reply) {
        if (reply.status == DirectoryStatus::Unavailable) return RefuseUnavailable(s, p.request);
        if (p.claim) {
            // For a claim, any status other than unavailable or taken counts as success. For a
            // look-up, the reply names the server that has the room.
            if (reply.status == DirectoryStatus::Taken) return JoinFail(s, p.request, kRoomExists, "a room with that name exists");
            ++self.stats_.placements;
            if (p.server == SelfId() && options.fleet.hostsRooms) return ServeHere(s, p);
            return Redirect(s, p, p.server, TicketKind::Create);
        }
        if (reply.status == DirectoryStatus::NotFound) {
            // The room does not exist yet, so a join that may create goes on to claim the name,
            // now with a server chosen for it.
            if (p.mode == JoinMode::JoinOrCreate) return Claim(s, std::move(p));
            return JoinFail(s, p.request, kRoomDoesNotExist, "room does not exist");
        }
        if (reply.server == SelfId() && options.fleet.hostsRooms) return ServeHere(s, p);
        Redirect(s, p, reply.server, TicketKind::Join);
    }

    // The request decides the path: one that may join or create goes to JoinHere even after a
    // claim, and the room is made there. If the directory named this server for a room that has
    // closed since, JoinHere answers as for any missing room.
    void ServeHere(Session& s, const Placement& p) {
        if (p.request == Request::CreateRoom) return CreateHere(s, p.name, p.options);
        JoinHere(s, p.name, p.mode, p.options);
    }

    void Redirect(Session& s, const Placement& p, const std::string& serverId, TicketKind kind) {
        const DirectoryServer* target = view.Server(serverId);
        if (target == nullptr) {
            RefreshView(true);
            target = view.Server(serverId);
        }
        // A name whose server stopped heartbeating: the room went with it.
        if (target == nullptr) return JoinFail(s, p.request, kRoomDoesNotExist, "room does not exist");
        Ticket t;
        t.kind = kind;
        t.userId = s.userId;
        t.room = p.name;
        t.server = serverId;
        // The ticket's life is given in seconds and its expiry in milliseconds of wall time: a
        // life of 30 adds 30000. The client has to reach the other server within that time.
        t.expiresMs = options.fleet.unixMs() + static_cast<std::int64_t>(options.fleet.ticketLife * 1000.0);
        ++self.stats_.redirects;
        Send(s.peer, MsgRedirect{target->host, target->port, p.name, static_cast<std::uint8_t>(kind),
                                 SignTicket(options.fleet.ticketKey, t)});
    }

    // Join-random across the fleet: the first listed room elsewhere with a free place.
    bool RandomElsewhere(Session& s, const MsgJoinRandom& m) {
        RefreshView();
        for (const auto& listed : view.rooms) {
            const RoomInfo& r = listed.info;
            if (listed.server == SelfId() && options.fleet.hostsRooms) continue;  // searched above
            const std::size_t capacity = r.maxPlayers == 0 ? kMaxPlayersPerRoom : r.maxPlayers;
            // The same tests as for rooms on this server, but on figures as old as the view. The
            // room can fill up before the client arrives; the other server then decides.
            if (!r.isOpen || r.removed || r.playerCount >= capacity) continue;
            if (m.maxPlayers != 0 && r.maxPlayers != m.maxPlayers) continue;
            bool match = true;
            for (const auto& [k, v] : m.filter) {
                auto it = r.properties.find(k);
                if (it == r.properties.end() || !(it->second == v)) match = false;
            }
            if (!match) continue;
            Placement p;
            // Set so that a failure inside Redirect is reported as the answer to the random join.
            // The peer is not needed, as this placement does not wait in the map.
            p.request = Request::JoinRandom;
            p.name = r.name;
            Redirect(s, p, listed.server, TicketKind::Join);
            return true;
        }
        return false;
    }

    // ---- timers ------------------------------------------------------------------------------

    void Expire() {
        for (auto& [peer, s] : sessions) {
            // Limits how long a connection may stay without a valid Hello, so that silent ones do
            // not use up the session limit.
            if (!s.authed && now - s.connectedAt > options.handshakeTimeout) {
                ++self.stats_.cutOff;
                ++self.stats_.cutOffByReason[static_cast<std::size_t>(CutOffReason::Handshake)];
                BudgetedLog(LogLevel::Info, "client " + std::to_string(peer) + " cut off: no handshake");
                self.transport_->Disconnect(peer);
                // Marks the session for the erase_if below, since erasing inside the loop would
                // break it. No Drop is needed: without a handshake it has no room.
                s.peer = 0;
            }
        }
        std::erase_if(sessions, [](const auto& kv) { return kv.second.peer == 0; });
        for (auto it = rooms.begin(); it != rooms.end();) {
            Room& room = *it->second;
            std::vector<std::int32_t> expired;
            for (const auto& [actor, m] : room.members) {
                if (!m.active && room.options.playerTtlMs >= 0 &&
                    now - m.inactiveSince >= room.options.playerTtlMs / 1000.0) {
                    expired.push_back(actor);
                }
            }
            // Gathered above and removed here because RemoveMember erases from the map that loop
            // was reading. It also tells the members and cleans up the objects.
            for (auto actor : expired) RemoveMember(room, actor);
            if (room.ActiveCount() == 0 && room.emptySince < 0) room.emptySince = now;
            const bool empty = room.members.empty() ||
                               (room.ActiveCount() == 0 && room.options.playerTtlMs < 0 &&
                                now - room.emptySince >= room.options.emptyRoomTtlMs / 1000.0);
            // The time counts from when the last active player went, not from the end of the last
            // held place. If that player leaves at 100 with places held for 10 seconds and empty
            // rooms for 60, the place lapses at 110 and the room closes at 160.
            if (empty && now - room.emptySince >= room.options.emptyRoomTtlMs / 1000.0) {
                it = CloseRoom(it);
            } else {
                ++it;
            }
        }
    }
};

RoomServer::RoomServer(std::unique_ptr<Transport> transport, ServerOptions options)
    : transport_(std::move(transport)), impl_(std::make_unique<Impl>(*this, std::move(options))) {}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
RoomServer::~RoomServer() = default;

void RoomServer::Shutdown(const std::string& message) { impl_->Shutdown(message); }
void RoomServer::Withdraw() { impl_->Withdraw(); }

void RoomServer::Update(double now) {
    Impl& s = *impl_;
    // Set before anything else, as the handlers take the time from here for rate limits, timeouts
    // and the server time they send.
    s.now = now;
    transport_->Update(now);
    TransportEvent e;
    // Bounded per call so one flood cannot stall the timers.
    for (int i = 0; i < 200000 && transport_->Poll(e); ++i) {
        switch (e.kind) {
            case TransportEvent::Kind::Connected: s.OnConnected(e.peer); break;
            case TransportEvent::Kind::Disconnected: s.OnDisconnected(e.peer); break;
            case TransportEvent::Kind::Received: s.OnReceived(e.peer, e.channel, e.data); break;
        }
    }
    // Time-to-live and handshake timers need no finer step than this.
    if (now >= s.nextExpire) {
        // Drop sets the due time back to now when a room loses its last member. The events above
        // are handled first, so that room is looked at in this same call.
        s.nextExpire = now + 0.02;
        s.Expire();
    }
    if (s.Dir() != nullptr) {
        // Replies come before the heartbeat, so a room made for a claim that was just answered is
        // already in the record published next.
        s.PollDirectory();
        s.Heartbeat();
    }
    // After the events, so samples that arrived in this call can leave in it, and before the lobby
    // lists.
    s.TransformTick();
    s.LobbyTick();
    // Lines are held back only once the budget is used up, so a budget of 0 means there is nothing
    // to report or reset. The very first second is left out because 0 also divides by 60.
    if (now >= 1.0 && s.cutLogBudget > 0 && static_cast<long long>(now) % 60 == 0) {
        s.cutLogBudget = 0;
        if (s.heldThisMinute > 0) {
            LogLine(LogLevel::Warning, kLog,
                    std::to_string(s.heldThisMinute) + " more refused or cut-off clients were not logged");
            s.heldThisMinute = 0;
        }
    }
    // Last, so that whatever the steps above queued goes out in this call and does not wait for
    // the next one.
    transport_->Flush();
}

std::size_t RoomServer::SessionCount() const { return impl_->sessions.size(); }
std::size_t RoomServer::RoomCount() const { return impl_->rooms.size(); }

}  // namespace mimicry::net
