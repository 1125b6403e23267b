/*
 * Runs the client's side of the room protocol as a state machine split over two calls. Update
 * polls the transport and deals at once with what belongs to the connection: challenge, redirect,
 * refusal, pong and drop. The rest goes into one queue, which Dispatch empties in order, with
 * Apply changing the room state before the handler sees the event. Requests only encode and send a
 * message; their outcome comes back later through the same queue. A redirect swaps the transport
 * under the caller, so the room request is remembered and repeated on the new connection.
 */
#include "net/client.h"

#include <algorithm>

#include "net/errors.h"
#include "net/log.h"

namespace mimicry::net {

Client::Client(ClientConfig config) : config_(std::move(config)) {}
Client::~Client() = default;

// True means the message was encoded and handed to the transport on the channel its type names,
// not that it arrived. Without a transport nothing is encoded, so the request methods can return
// this result directly.
template <class M>
bool Client::Send(const M& m) {
    if (!transport_) return false;
    Bytes bytes;
    Encode(m, bytes);
    transport_->Send(0, M::kChannel, bytes);
    return true;
}

// Takes effect with the next Hello, which reads these fields from the config; a connection that
// has already said hello is not authenticated again.
void Client::SetCredentials(std::string userId, std::string token, const SessionKey& sessionKey) {
    config_.userId = std::move(userId);
    config_.token = std::move(token);
    config_.sessionKey = sessionKey;
}

// The name always goes into the config, so a later Hello carries it. When already connected it is
// also sent, and the local player's entry changes at once, without an event and without waiting
// for an answer.
void Client::SetNickname(std::string nickname) {
    config_.nickname = std::move(nickname);
    if (state_ == ClientState::Connected || state_ == ClientState::InRoom) Send(MsgSetNickname{config_.nickname});
    if (room_) {
        if (auto it = room_->players.find(room_->localActor); it != room_->players.end()) it->second.nickname = config_.nickname;
    }
}

bool Client::Connect() {
    if (transport_ || !config_.connect) return false;
    transport_ = config_.connect();
    refusedCode_ = 0;
    refusedMessage_.clear();
    leaving_ = false;
    // A factory that yields nothing still counts as a started attempt: the call returns true and
    // the failure arrives as a Disconnected event through Dispatch, so callers handle it in the
    // same place as a later drop.
    if (!transport_) {
        ClientEvent e;
        e.kind = ClientEvent::Kind::Disconnected;
        e.message = "cannot open a connection";
        e.reason = DisconnectReason::ConnectFailed;
        queue_.push_back(std::move(e));
        return true;
    }
    state_ = ClientState::Connecting;
    helloSent_ = false;
    return true;
}

void Client::Disconnect() {
    if (!transport_) return;
    transport_->Disconnect(0);
    // Flushes before Closed destroys the transport; otherwise the notice to the server could be
    // lost with it.
    transport_->Flush();
    Closed(DisconnectReason::ClientRequest, 0, "disconnect requested");
}

bool Client::ReconnectAndRejoin() {
    if (transport_ || lastRoom_.empty()) return false;
    // The join itself has to wait, because JoinRoom refuses to send before the state is Connected.
    // Apply sends it when it handles the Welcome.
    rejoinOnWelcome_ = true;
    return Connect();
}

// The counters must be read before the reset. Adding them to the retired totals lets bytesSent and
// its siblings cover the client's whole life, across redirects and reconnects.
void Client::RetireTransport() {
    if (!transport_) return;
    retiredSent_ += transport_->BytesSent();
    retiredReceived_ += transport_->BytesReceived();
    retiredDgSent_ += transport_->DatagramsSent();
    retiredDgReceived_ += transport_->DatagramsReceived();
    transport_.reset();
}

// Runs inside Update's poll loop and replaces the transport that loop is reading; the loop fetches
// transport_ anew on each pass, so it goes on with the new connection. No Disconnected event is
// queued, so the game does not see the change of server.
void Client::FollowRedirect(MsgRedirect redirect) {
    if (transport_) {
        transport_->Disconnect(0);
        transport_->Flush();
    }
    RetireTransport();
    inLobby_ = false;
    // A refusal noted from the old server must not be reported as the reason if the new connection
    // fails.
    refusedCode_ = 0;
    refusedMessage_.clear();
    if (config_.connectTo) transport_ = config_.connectTo(redirect.host, redirect.port);
    // RetireTransport left the pointer null, so this covers both a missing connectTo and one that
    // could not open a connection.
    if (!transport_) return RedirectFailed(kServerUnavailable, "cannot reach the room's game server");
    state_ = ClientState::Connecting;
    helloSent_ = false;
    // From here until the Welcome is applied, a set redirect_ means two things: the Hello is
    // followed by the repeated request, and a drop fails that request instead of ending the
    // session.
    redirect_ = std::move(redirect);
    // The new connection's first datagram leaves now rather than on the owner's next update (a
    // frame later in the game): the player is on its way to the room.
    transport_->Update(now_);
}

void Client::SendRedirectedRequest() {
    const RoomRequest& r = lastRequest_;
    if (r.request == Request::CreateRoom) {
        Send(MsgCreateRoom{redirect_->name, r.options, redirect_->ticket});
    } else {
        // A random join has no room name of its own, but the redirect names the room that was
        // picked, so it is repeated as a plain join by name. A named join keeps its mode, Rejoin
        // included.
        const JoinMode mode = r.request == Request::JoinRandom ? JoinMode::Join : r.mode;
        Send(MsgJoinRoom{redirect_->name, static_cast<std::uint8_t>(mode), r.options, redirect_->ticket});
    }
}

// Queues the failure before opening the way back, so that JoinFailed comes ahead of a Disconnected
// if that connection cannot be opened either.
void Client::RedirectFailed(std::int32_t code, std::string message) {
    RetireTransport();
    redirect_.reset();
    ClientEvent failed;
    failed.kind = ClientEvent::Kind::JoinFailed;
    failed.request = lastRequest_.request;
    failed.code = code;
    failed.message = std::move(message);
    queue_.push_back(std::move(failed));
    transport_ = config_.connect ? config_.connect() : nullptr;
    if (!transport_) return Closed(DisconnectReason::ConnectFailed, 0, "cannot open a connection");
    state_ = ClientState::Connecting;
    helloSent_ = false;
    // The game already believes it is connected, so the Welcome that ends this return trip must
    // not raise a second ConnectedToMaster.
    quietWelcome_ = true;
}

// Drops the transport at once but leaves state_ and room_ alone. Messages received before the drop
// are still in the queue and need the room to apply to; Dispatch clears both when it reaches this
// event.
void Client::Closed(DisconnectReason reason, std::int32_t code, std::string message) {
    RetireTransport();
    redirect_.reset();
    quietWelcome_ = false;
    ClientEvent e;
    e.kind = ClientEvent::Kind::Disconnected;
    e.reason = reason;
    e.code = code;
    e.message = std::move(message);
    queue_.push_back(std::move(e));
}

// Call it regularly, and Dispatch as well: a Welcome only makes the state Connected once Dispatch
// applies it, and pings wait for that state.
void Client::Update(double now) {
    now_ = now;
    if (!transport_) return;
    transport_->Update(now);
    TransportEvent e;
    // Handling an event can close or replace the transport, so the pointer is tested again before
    // each poll.
    while (transport_ && transport_->Poll(e)) {
        switch (e.kind) {
            case TransportEvent::Kind::Connected:
                // The Hello waits for the server's challenge, which follows at once.
                state_ = ClientState::Authenticating;
                break;
            case TransportEvent::Kind::Disconnected: {
                if (redirect_) {
                    RedirectFailed(refusedCode_ != 0 ? refusedCode_ : kServerUnavailable,
                                   refusedCode_ != 0 ? refusedMessage_ : "cannot reach the room's game server");
                    break;
                }
                // The most specific cause wins. A refusal arrives as a message before the drop and
                // is remembered until now; a drop while still Connecting means the server was
                // never reached; only then does the transport's own reason decide between Timeout
                // and ServerClosed.
                DisconnectReason reason = refusedCode_ != 0 ? DisconnectReason::Refused
                                          : state_ == ClientState::Connecting ? DisconnectReason::ConnectFailed
                                          : e.reason == "timeout" ? DisconnectReason::Timeout
                                                                  : DisconnectReason::ServerClosed;
                Closed(reason, refusedCode_, refusedCode_ != 0 ? refusedMessage_ : e.reason);
                break;
            }
            case TransportEvent::Kind::Received: {
                DecodeResult decoded = Decode(e.data);
                if (!decoded.ok() || MessageDirection(decoded.message) != Direction::ToClient) {
                    // Our own server sent it, so this is a build mismatch or a bug: say so once per connection.
                    LogLine(LogLevel::Warning, "net", "undecodable message from the server: " + decoded.error);
                    break;
                }
                if (auto* challenge = std::get_if<MsgChallenge>(&decoded.message)) {
                    // One answer per connection: a second challenge is the server's mistake.
                    if (!helloSent_) {
                        helloSent_ = true;
                        state_ = ClientState::Authenticating;
                        Send(MsgHello{ProtocolHash(), config_.rpcs != nullptr ? config_.rpcs->Hash() : 0,
                                      config_.appVersion, config_.userId, config_.token, config_.nickname,
                                      ProveSession(config_.sessionKey, challenge->nonce, config_.userId)});
                        // Arrived where the fleet placed the room: the same request, with the
                        // ticket, right behind the hello. The server reads them in order, so the
                        // room is reached one round trip sooner; a refused hello takes the request
                        // with it.
                        if (redirect_) SendRedirectedRequest();
                    }
                    break;
                }
                if (auto* redirect = std::get_if<MsgRedirect>(&decoded.message)) {
                    FollowRedirect(std::move(*redirect));
                    break;
                }
                if (auto* refused = std::get_if<MsgRefused>(&decoded.message)) {
                    refusedCode_ = refused->code;
                    refusedMessage_ = refused->message;
                    break;
                }
                if (auto* pong = std::get_if<MsgPong>(&decoded.message)) {
                    const double sent = pong->time / 1000.0;
                    // The pong brings back our own send time in milliseconds, and half the round
                    // trip is taken as the way back. With now = 10.1, time = 10000 and serverTime
                    // = 50050, the round trip is 0.1 s and the offset 50.05 + 0.05 - 10.1 = 40 s,
                    // so ServerTime(10.1) gives 50.1.
                    rtt_ = std::max(0.0, now - sent);
                    serverOffset_ = pong->serverTime / 1000.0 + rtt_ / 2 - now;
                    break;
                }
                if (auto* welcome = std::get_if<MsgWelcome>(&decoded.message)) {
                    // A first estimate that ignores the travel time, so it lags by the one-way
                    // delay until a pong refines it. Making the ping due now brings that pong soon
                    // after the Welcome is applied.
                    serverOffset_ = welcome->serverTime / 1000.0 - now;
                    nextPing_ = now;
                }
                queue_.push_back(std::move(decoded.message));
                break;
            }
        }
    }
    if (transport_ && (state_ == ClientState::Connected || state_ == ClientState::InRoom) && now >= nextPing_) {
        nextPing_ = now + config_.pingInterval;
        Send(MsgPing{static_cast<std::uint32_t>(static_cast<std::uint64_t>(now * 1000.0))});
    }
    if (transport_) transport_->Flush();
}

// Each item is moved out and popped before it is handled, so a handler may add to the queue
// without disturbing the one in hand.
std::size_t Client::Dispatch(const std::function<void(const ClientEvent&)>& handler) {
    std::size_t n = 0;
    // Handlers may send requests or even disconnect; what they cause is queued behind.
    while (!queue_.empty()) {
        auto item = std::move(queue_.front());
        queue_.pop_front();
        ++n;
        if (auto* event = std::get_if<ClientEvent>(&item)) {
            if (event->kind == ClientEvent::Kind::Disconnected) {
                state_ = ClientState::Disconnected;
                inLobby_ = false;
                // Kept so that ReconnectAndRejoin knows where to go after a drop. A deliberate
                // leave clears the name instead, in the MsgRoomLeft case.
                if (room_) lastRoom_ = room_->name;
                room_.reset();
                // A snapshot cut short leaves nothing behind: the game never saw the room.
                pending_.reset();
                held_.clear();
                quietRoomLeft_ = false;
            }
            if (handler) handler(*event);
            continue;
        }
        AnyMessage& message = std::get<AnyMessage>(item);
        // Between the first snapshot part and RoomJoined there is no finished room to apply
        // changes to, so other messages wait. A Disconnected event is handled above and never
        // waits; it discards the snapshot and what was held.
        if (pending_ && !std::holds_alternative<MsgRoomSnapshot>(message) && !std::holds_alternative<MsgRoomJoined>(message)) {
            Hold(std::move(message));
            continue;
        }
        Apply(message, handler);
        if (!pending_ && !held_.empty()) {
            // The room is entered: what waited for it comes next, before anything newer.
            while (!held_.empty()) {
                queue_.push_front(std::move(held_.back()));
                held_.pop_back();
            }
        }
    }
    return n;
}

void Client::Hold(AnyMessage message) {
    // Transform samples are superseded by newer ones: a slow snapshot keeps only the latest few.
    constexpr std::size_t kHeldBatches = 32;
    if (std::holds_alternative<MsgTransformBatch>(message)) {
        std::size_t batches = 0;
        // With 32 batches already waiting, a new one pushes out the oldest batch, wherever it
        // stands among the others. Other kinds of message are never dropped, since each may carry
        // a change that no later one repeats.
        for (const auto& m : held_) batches += std::holds_alternative<MsgTransformBatch>(m) ? 1 : 0;
        if (batches >= kHeldBatches) {
            auto oldest = std::find_if(held_.begin(), held_.end(),
                                       [](const AnyMessage& m) { return std::holds_alternative<MsgTransformBatch>(m); });
            held_.erase(oldest);
        }
    }
    held_.push_back(std::move(message));
}

namespace {
// Joins several lambdas into one visitor for std::visit. A lambda that names a message type is
// preferred to the generic one at the end of the list, which quietly ignores the types not named.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;
}  // namespace

// Changes the state first and calls the handler last, so the handler reads the room as it is after
// this message. Cases clear emit when the game has nothing to learn, for instance when a room
// message arrives with no room.
void Client::Apply(AnyMessage& message, const std::function<void(const ClientEvent&)>& handler) {
    using K = ClientEvent::Kind;
    ClientEvent e;
    bool emit = true;
    // Points into the room's player map, so the result is good only until that entry is erased; it
    // is null for an unknown actor or without a room.
    auto player = [this](std::int32_t actor) -> PlayerInfo* {
        if (!room_) return nullptr;
        auto it = room_->players.find(actor);
        return it == room_->players.end() ? nullptr : &it->second;
    };
    std::visit(Overload{
        [&](MsgWelcome&) {
            state_ = ClientState::Connected;
            e.kind = K::ConnectedToMaster;
            if (redirect_) {
                // The redirected request went with the hello; the room's answer follows.
                redirect_.reset();
                emit = false;
                return;
            }
            if (quietWelcome_) {
                quietWelcome_ = false;
                emit = false;
                return;
            }
            if (rejoinOnWelcome_) {
                rejoinOnWelcome_ = false;
                // Works only because the state was set to Connected above. The request leaves
                // before the handler hears ConnectedToMaster.
                JoinRoom(lastRoom_, JoinMode::Rejoin);
            }
        },
        [&](MsgError& m) {
            e.kind = K::Error;
            e.request = static_cast<Request>(m.request);
            e.code = m.code;
            e.message = m.message;
        },
        [&](MsgLobbyJoined&) {
            inLobby_ = true;
            e.kind = K::LobbyJoined;
        },
        [&](MsgLobbyLeft&) {
            inLobby_ = false;
            e.kind = K::LobbyLeft;
        },
        [&](MsgRoomList& m) {
            e.kind = K::RoomList;
            e.rooms = std::move(m.rooms);
        },
        [&](MsgJoinFailed& m) {
            // A failed join does not throw the client out of a room it is already in.
            if (!room_) state_ = ClientState::Connected;
            e.kind = K::JoinFailed;
            e.request = static_cast<Request>(m.request);
            e.code = m.code;
            e.message = m.message;
        },
        [&](MsgRoomSnapshot& m) {
            emit = false;
            if (!pending_) pending_ = PendingSnapshot{};
            PendingSnapshot& p = *pending_;
            if (++p.parts > kMaxSnapshotParts) return;  // counted, not kept: the join fails below
            // A later part overrides an earlier one for the same key, while players and objects
            // are merged by id once RoomJoined arrives.
            for (auto& [k, v] : m.properties) p.properties.insert_or_assign(k, std::move(v));
            for (auto& player : m.players) p.players.push_back(std::move(player));
            for (auto& o : m.objects) p.objects.push_back(std::move(o));
        },
        [&](MsgRoomJoined& m) {
            // Having no pending snapshot counts as zero parts, which is valid when RoomJoined
            // announces zero and carries the room's content itself.
            PendingSnapshot parts = pending_ ? std::move(*pending_) : PendingSnapshot{};
            pending_.reset();
            if (parts.parts != m.parts) {
                // Our server never does this; should it happen, leave rather than play a half room.
                LogLine(LogLevel::Warning, "net", "join snapshot of room came in " + std::to_string(parts.parts) +
                                                      " parts, not " + std::to_string(m.parts) + ": leaving it");
                Send(MsgLeaveRoom{false});
                // The game is told JoinFailed and never entered this room, so the server's
                // RoomLeft answer has to be swallowed.
                quietRoomLeft_ = true;
                if (!room_) state_ = ClientState::Connected;
                e.kind = K::JoinFailed;
                e.request = lastRequest_.request;
                e.code = kInvalidRequest;
                e.message = "the room's state arrived incomplete";
                return;
            }
            RoomState r;
            r.name = m.name;
            r.options = std::move(m.options);
            r.properties = std::move(parts.properties);
            // What RoomJoined carries is laid over the gathered parts, here and in the two loops
            // below, so its version wins when the same key, actor or view id appears in both.
            ApplyChanges(r.properties, m.properties);
            r.localActor = m.actor;
            r.master = m.master;
            for (auto* players : {&parts.players, &m.players}) {
                for (auto& p : *players) r.players[p.actor] = std::move(p);
            }
            for (auto* objects : {&parts.objects, &m.objects}) {
                for (auto& o : *objects) r.objects[o.viewId] = std::move(o);
            }
            room_ = std::move(r);
            lastRoom_ = m.name;
            inLobby_ = false;
            state_ = ClientState::InRoom;
            // View ids of ours from before a drop stay ours; continue after the highest.
            nextView_ = 1;
            for (const auto& [id, o] : room_->objects) {
                // An id is actor x 1000 + n. For actor 3 with objects 3001 and 3007 this gives 8,
                // so the next id is 3008. A highest id of 3999 gives 1000, which AllocateViewId
                // wraps back to 1.
                if (id / 1000 == m.actor) nextView_ = std::max(nextView_, id % 1000 + 1);
            }
            e.kind = K::JoinedRoom;
            e.created = m.created;
        },
        [&](MsgRoomLeft&) {
            if (quietRoomLeft_) {
                quietRoomLeft_ = false;
                return void(emit = false);
            }
            room_.reset();
            lastRoom_.clear();
            state_ = ClientState::Connected;
            e.kind = K::LeftRoom;
        },
        [&](MsgPlayerEntered& m) {
            if (!room_) return void(emit = false);
            m.player.active = true;
            room_->players[m.player.actor] = m.player;
            e.kind = K::PlayerEntered;
            e.player = m.player;
        },
        [&](MsgPlayerLeft& m) {
            PlayerInfo* p = player(m.actor);
            if (p == nullptr) return void(emit = false);
            e.kind = K::PlayerLeft;
            p->active = false;
            e.player = *p;
            // An inactive player keeps its entry, marked not active. The event took its copy
            // above, because p no longer points to anything after the erase.
            if (!m.inactive) room_->players.erase(m.actor);
        },
        [&](MsgRoomPropsChanged& m) {
            if (!room_) return void(emit = false);
            ApplyChanges(room_->properties, m.changes);
            e.kind = K::RoomProps;
            e.changes = std::move(m.changes);
            e.actor = m.sender;
        },
        [&](MsgPlayerPropsChanged& m) {
            PlayerInfo* p = player(m.actor);
            if (p == nullptr) return void(emit = false);
            ApplyChanges(p->properties, m.changes);
            e.kind = K::PlayerProps;
            e.player = *p;
            e.changes = std::move(m.changes);
            e.actor = m.sender;
        },
        [&](MsgMasterChanged& m) {
            if (!room_) return void(emit = false);
            room_->master = m.master;
            e.kind = K::MasterSwitched;
            if (PlayerInfo* p = player(m.master)) e.player = *p;
        },
        [&](MsgRoomOptionChanged& m) {
            if (!room_) return void(emit = false);
            // An option not listed here leaves the room as it is, but the event still passes its
            // number and value to the handler.
            switch (static_cast<RoomOption>(m.option)) {
                case RoomOption::MaxPlayers: room_->options.maxPlayers = static_cast<std::uint8_t>(m.value); break;
                case RoomOption::Open: room_->options.isOpen = m.value != 0; break;
                case RoomOption::Visible: room_->options.isVisible = m.value != 0; break;
                case RoomOption::PlayerTtl: room_->options.playerTtlMs = m.value; break;
            }
            e.kind = K::RoomOption;
            e.option = m.option;
            e.value = m.value;
        },
        [&](MsgObjectCreated& m) {
            if (!room_) return void(emit = false);
            room_->objects[m.object.viewId] = m.object;
            e.kind = K::ObjectCreated;
            e.object = std::move(m.object);
            e.viewId = e.object.viewId;
        },
        [&](MsgObjectDestroyed& m) {
            if (!room_) return void(emit = false);
            e.kind = K::ObjectDestroyed;
            e.viewId = m.viewId;
            if (auto it = room_->objects.find(m.viewId); it != room_->objects.end()) {
                // Copied before the entry is marked or erased, so the event shows the object as it
                // was. If the entry is already gone, the event still goes out with the view id
                // alone.
                e.object = it->second;
                // Ids below 1000 belong to scene objects, not to a player's range. Their entry
                // stays, marked destroyed, because erasing it would make the object look
                // untouched.
                if (m.viewId < 1000) {
                    it->second.destroyed = true;
                } else {
                    room_->objects.erase(it);
                }
            }
        },
        [&](MsgOwnershipRequested& m) {
            e.kind = K::OwnershipRequested;
            e.viewId = m.viewId;
            e.actor = m.requester;
            if (PlayerInfo* p = player(m.requester)) e.player = *p;
        },
        [&](MsgOwnerChanged& m) {
            if (!room_) return void(emit = false);
            // Creates the entry when there is none: a scene object is not listed until something
            // happens to it, and a change of owner is such an event.
            auto& obj = room_->objects[m.viewId];
            obj.viewId = m.viewId;
            obj.owner = m.owner;
            e.kind = K::OwnerChanged;
            e.viewId = m.viewId;
            e.owner = m.owner;
            e.previousOwner = m.previous;
        },
        [&](MsgOwnershipFailed& m) {
            e.kind = K::OwnershipFailed;
            e.viewId = m.viewId;
        },
        [&](MsgRpcRelay& m) {
            const RpcSpec* decl = config_.rpcs != nullptr ? config_.rpcs->Find(m.rpc) : nullptr;
            // A procedure missing from the local table is dropped without an event, so handlers
            // can rely on e.rpc being set for Kind::Rpc.
            if (decl == nullptr || !room_) return void(emit = false);
            e.kind = K::Rpc;
            e.rpc = decl;
            e.viewId = m.viewId;
            e.actor = m.sender;
            e.args = std::move(m.args);
        },
        [&](MsgTransformBatch& m) {
            if (!room_) return void(emit = false);
            e.kind = K::Transforms;
            e.serverTime = m.serverTime / 1000.0;
            // Only known objects are updated, but the event carries the whole batch, including
            // samples for view ids the room does not hold.
            for (const auto& t : m.entries) {
                if (auto it = room_->objects.find(t.viewId); it != room_->objects.end()) {
                    it->second.position = t.position;
                    it->second.rotation = t.rotation;
                }
            }
            e.transforms = std::move(m.entries);
        },
        [&](MsgNicknameChanged& m) {
            PlayerInfo* p = player(m.actor);
            if (p == nullptr) return void(emit = false);
            p->nickname = m.nickname;
            e.kind = K::Nickname;
            e.player = *p;
        },
        [&](auto&) { emit = false; },
    }, message);
    if (emit && handler) handler(e);
}

bool Client::JoinLobby() {
    if (state_ != ClientState::Connected) return false;
    return Send(MsgJoinLobby{});
}

bool Client::LeaveLobby() {
    if (!inLobby_) return false;
    return Send(MsgLeaveLobby{});
}

// The request is recorded before it is sent, because a redirect may answer it and
// SendRedirectedRequest then needs its kind, name and options. JoinRoom and JoinRandomRoom do the
// same.
bool Client::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (state_ != ClientState::Connected) return false;
    lastRequest_ = {Request::CreateRoom, name, JoinMode::Join, options};
    return Send(MsgCreateRoom{name, options});
}

bool Client::JoinRoom(const std::string& name, JoinMode mode, const RoomOptions& options) {
    if (state_ != ClientState::Connected) return false;
    lastRequest_ = {Request::JoinRoom, name, mode, options};
    return Send(MsgJoinRoom{name, static_cast<std::uint8_t>(mode), options});
}

bool Client::JoinRandomRoom(const Properties& filter, std::uint8_t maxPlayers) {
    if (state_ != ClientState::Connected) return false;
    lastRequest_ = {Request::JoinRandom, {}, JoinMode::Join, {}};
    return Send(MsgJoinRandom{filter, maxPlayers});
}

bool Client::LeaveRoom(bool willComeBack) {
    if (!InRoom()) return false;
    return Send(MsgLeaveRoom{willComeBack});
}

bool Client::SetRoomProperties(const Properties& changes) {
    if (!InRoom() || changes.empty()) return false;
    return Send(MsgSetRoomProps{changes});
}

bool Client::SetPlayerProperties(std::int32_t actor, const Properties& changes) {
    if (!InRoom() || changes.empty()) return false;
    return Send(MsgSetPlayerProps{actor, changes});
}

bool Client::SetRoomOption(RoomOption option, std::int32_t value) {
    if (!InRoom()) return false;
    return Send(MsgSetRoomOption{static_cast<std::uint8_t>(option), value});
}

std::int32_t Client::AllocateViewId() {
    if (!InRoom()) return 0;
    const std::int32_t base = room_->localActor * 1000;
    // 999 tries visit each n from 1 to 999 once, whatever the starting point. Ids still in the
    // room's objects are skipped, and n = 0 is never given out.
    for (int tries = 0; tries < 999; ++tries) {
        if (nextView_ > 999) nextView_ = 1;
        const std::int32_t id = base + nextView_++;
        if (room_->objects.count(id) == 0) return id;
    }
    return 0;
}

bool Client::Instantiate(const ObjectInfo& object) {
    if (!InRoom()) return false;
    ObjectInfo o = object;
    // Owner and creator are overwritten with the local actor, whatever the caller filled in. The
    // copy is stored before sending, so AllocateViewId sees the id as taken at once.
    o.owner = o.creator = room_->localActor;
    room_->objects[o.viewId] = o;
    return Send(MsgInstantiate{o});
}

bool Client::Destroy(std::int32_t viewId) {
    if (!InRoom()) return false;
    // Follows the same rule as MsgObjectDestroyed: scene objects are marked, created ones erased.
    // The request is sent even when the id is unknown here.
    if (auto it = room_->objects.find(viewId); it != room_->objects.end()) {
        if (viewId < 1000) {
            it->second.destroyed = true;
        } else {
            room_->objects.erase(it);
        }
    }
    return Send(MsgDestroy{viewId});
}

bool Client::DestroyPlayerObjects(std::int32_t actor) {
    if (!InRoom()) return false;
    // Goes by creator, not by current owner: an object this actor made and handed over is removed,
    // one it merely took over stays. Scene objects are left alone.
    std::erase_if(room_->objects, [actor](const auto& kv) { return kv.second.creator == actor && kv.first >= 1000; });
    return Send(MsgDestroyPlayerObjects{actor});
}

bool Client::RequestOwnership(std::int32_t viewId) {
    if (!InRoom()) return false;
    return Send(MsgRequestOwnership{viewId});
}

bool Client::TransferOwnership(std::int32_t viewId, std::int32_t actor) {
    if (!InRoom()) return false;
    return Send(MsgTransferOwnership{viewId, actor});
}

// Checks the declaration, then the arguments, then the room, and the first failure fills `error`
// if one was given. On success `error` is left untouched, so test the returned pointer. That
// pointer belongs to the registry in the config.
const RpcSpec* Client::SendRpc(std::int32_t viewId, std::string_view name, const ValueList& args, std::string* error) {
    const RpcSpec* decl = config_.rpcs != nullptr ? config_.rpcs->Find(name) : nullptr;
    auto fail = [&](std::string why) -> const RpcSpec* {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    };
    if (decl == nullptr) return fail("remote procedure \"" + std::string(name) + "\" is not declared");
    if (auto why = RpcRegistry::CheckArgs(*decl, args); !why.empty()) return fail(std::string(name) + ": " + why);
    if (!InRoom()) return fail("not in a room");
    Send(MsgRpcCall{viewId, decl->id, args});
    return decl;
}

bool Client::SendTransforms(const TransformEntries& entries) {
    if (!InRoom() || entries.empty()) return false;
    // Splits the samples into messages of at most kMaxTransformsPerBatch entries, the last one
    // taking the remainder: with a limit of 10, 25 entries would go as 10, 10 and 5. The local
    // room's stored positions are not changed here.
    for (std::size_t i = 0; i < entries.size(); i += kMaxTransformsPerBatch) {
        MsgTransformUpdate m;
        m.entries.assign(entries.begin() + static_cast<std::ptrdiff_t>(i),
                         entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), i + kMaxTransformsPerBatch)));
        Send(m);
    }
    return true;
}

// The live connection's count is added to the retired total. RetireTransport moves the one into
// the other as it drops the transport, so nothing is counted twice.
std::uint64_t Client::bytesSent() const { return retiredSent_ + (transport_ ? transport_->BytesSent() : 0); }
std::uint64_t Client::bytesReceived() const { return retiredReceived_ + (transport_ ? transport_->BytesReceived() : 0); }

}  // namespace mimicry::net

namespace mimicry::net {
std::uint64_t Client::datagramsSent() const { return retiredDgSent_ + (transport_ ? transport_->DatagramsSent() : 0); }
std::uint64_t Client::datagramsReceived() const {
    return retiredDgReceived_ + (transport_ ? transport_->DatagramsReceived() : 0);
}
}  // namespace mimicry::net
