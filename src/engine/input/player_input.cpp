// The player-input component: an asset's actions as "On" + action name messages.
#include <algorithm>

#include "platform/engine/world.h"
#include "platform/input.h"
#include "platform/log.h"

namespace mimicry {

// Connects an input asset to a game object: triggered actions arrive in Deliver and leave as
// messages named "On" plus the action name. Subscribe loads the asset and listens to all its maps,
// while enabling and disabling decide which map is live, and only an owner does that. Players can
// share a map, so the InputSystem's player list is consulted before one is switched off.
// UpdateScheme picks the control scheme from the devices present and, if allowed, follows the
// device last used.
MIMICRY_REGISTER(PlayerInput, Field("_actions", &PlayerInput::_actions), Field("_defaultMap", &PlayerInput::_defaultMap),
                 Field("_defaultScheme", &PlayerInput::_defaultScheme), Field("_autoSwitch", &PlayerInput::_autoSwitch),
                 Field("_isOwner", &PlayerInput::_isOwner));

void PlayerInput::OnCreate() {
    InputSystem& system = InputSystem::Of(world());
    system.players_.push_back(this);
}

// Safe to call repeatedly: subscribed_ prevents double delivery. If the asset fails to load, the
// flag stays false and the next call tries again.
void PlayerInput::Subscribe() {
    if (subscribed_) return;
    if (asset_ == nullptr) {
        asset_ = InputSystem::Of(world()).Asset(_actions);
        if (asset_ == nullptr) return;  // the loader said why
        // Only reported, not fatal: the component still subscribes, and SwitchCurrentActionMap can
        // select an existing map later.
        if (!_defaultMap.empty() && asset_->FindActionMap(_defaultMap) == nullptr) {
            Logger::LogError("PlayerInput on \"" + name() + "\": input asset \"" + asset_->name() +
                             "\" has no action map \"" + _defaultMap + "\"");
        }
    }
    // Listening to every map means a map switch needs no new subscriptions. The second argument is
    // the key that Unsubscribe uses to remove them.
    for (const auto& map : asset_->actionMaps()) {
        map->actionTriggered.Subscribe([this](const InputCallbackContext& context) { Deliver(context); }, this);
    }
    subscribed_ = true;
}

// The callbacks capture this, so they have to be gone before the component is. Disabling does not
// call this; Deliver filters events by state instead.
void PlayerInput::Unsubscribe() {
    if (!subscribed_ || asset_ == nullptr) return;
    for (const auto& map : asset_->actionMaps()) map->actionTriggered.Unsubscribe(static_cast<const void*>(this));
    subscribed_ = false;
}

// Looked up by name on each call; null until an asset is loaded.
InputActionMap* PlayerInput::currentActionMap() const {
    return asset_ != nullptr ? asset_->FindActionMap(currentMap_) : nullptr;
}

namespace {

// Another enabled player input of the world reads this map too.
bool MapUsedElsewhere(const std::vector<PlayerInput*>& players, const PlayerInput& self, const InputActionMap* map) {
    // Non-owners and disabled players do not keep a map alive. Skipping self makes the answer
    // independent of the caller's own state.
    return std::any_of(players.begin(), players.end(), [&](const PlayerInput* p) {
        return p != &self && p->isOwner() && p->isActiveAndEnabled() && p->currentActionMap() == map;
    });
}

}  // namespace

void PlayerInput::OnEnabled() {
    Subscribe();
    if (asset_ == nullptr) return;
    // A map chosen earlier with SwitchCurrentActionMap survives being disabled and enabled again;
    // the default fills in only when there is none.
    if (currentMap_.empty()) currentMap_ = _defaultMap;
    if (!_isOwner) return;
    if (InputActionMap* map = currentActionMap()) map->Enable();
    UpdateScheme();
}

void PlayerInput::OnDisabled() {
    if (asset_ == nullptr || !_isOwner) return;
    InputActionMap* map = currentActionMap();
    // With two active owners on one map, the first to be disabled leaves it running and the last
    // one turns it off.
    if (map != nullptr && !MapUsedElsewhere(InputSystem::Of(world()).players_, *this, map)) map->Disable();
}

void PlayerInput::SetIsOwner(bool owner) {
    if (_isOwner == owner) return;
    // Nothing is live while inactive, so the flag is enough; OnEnabled reads it later.
    if (!isActiveAndEnabled()) {
        _isOwner = owner;
        return;
    }
    // Hand the map over as if the component were switched off and on.
    OnDisabled();
    // The flag changes between the two calls because each checks it. On losing ownership,
    // OnDisabled still sees an owner and releases the map, then OnEnabled stops before enabling
    // it. On gaining ownership, OnDisabled does nothing and OnEnabled takes the map.
    _isOwner = owner;
    OnEnabled();
}

void PlayerInput::OnDestroyed() {
    Unsubscribe();
    // The lookup may return null, in which case there is no player list to leave.
    if (InputSystem* system = world().TryGetSubsystem<InputSystem>()) std::erase(system->players_, this);
}

// Returns false and keeps the old map if the asset or the name is not found. On an inactive or
// non-owning player it just records the name, which OnEnabled uses later.
bool PlayerInput::SwitchCurrentActionMap(std::string_view name) {
    Subscribe();
    if (asset_ == nullptr) return false;
    InputActionMap* next = asset_->FindActionMap(name);
    if (next == nullptr) {
        Logger::LogWarning("PlayerInput: no action map \"" + std::string(name) + "\"");
        return false;
    }
    InputActionMap* current = currentActionMap();
    if (current == next) return true;
    const bool active = isActiveAndEnabled() && _isOwner;
    if (active && current != nullptr && !MapUsedElsewhere(InputSystem::Of(world()).players_, *this, current)) {
        current->Disable();
    }
    currentMap_ = std::string(name);
    if (active) next->Enable();
    return true;
}

bool PlayerInput::SwitchCurrentControlScheme(std::string_view scheme) {
    Subscribe();
    if (asset_ == nullptr) return false;
    const InputControlScheme* found = asset_->FindControlScheme(scheme);
    if (found == nullptr) {
        Logger::LogWarning("PlayerInput: no control scheme \"" + std::string(scheme) + "\"");
        return false;
    }
    const bool changed = scheme_ != found->name;
    scheme_ = found->name;
    // The mask is set even if the scheme is unchanged, but before the event, so listeners already
    // find the new bindings in effect.
    asset_->SetBindingMask(found->bindingGroup);
    if (changed) onControlsChanged.Invoke(*this);
    return true;
}

// Works in two stages: first make sure the current scheme still has its devices, then, with
// _autoSwitch on, look for a press on a device outside it.
void PlayerInput::UpdateScheme() {
    if (asset_ == nullptr || !_isOwner || !isActiveAndEnabled()) return;
    InputSystem& system = InputSystem::Of(world());
    const InputControlScheme* current = asset_->FindControlScheme(scheme_);
    if (current != nullptr && !system.SchemeDevicesPresent(*current)) current = nullptr;  // unplugged
    if (current == nullptr) {
        // The default scheme if its devices are there, else the first one that is complete.
        const InputControlScheme* pick = nullptr;
        if (const InputControlScheme* preferred = asset_->FindControlScheme(_defaultScheme);
            preferred != nullptr && system.SchemeDevicesPresent(*preferred)) {
            pick = preferred;
        }
        for (const InputControlScheme& scheme : asset_->controlSchemes()) {
            // The null test keeps the preferred scheme, or else the first complete one in asset
            // order.
            if (pick == nullptr && system.SchemeDevicesPresent(scheme)) pick = &scheme;
        }
        if (pick != nullptr) {
            // When no scheme is complete, the mask is cleared instead. The condition on that
            // branch keeps onControlsChanged from firing again on each call while nothing fits.
            SwitchCurrentControlScheme(pick->name);
        } else if (!scheme_.empty() || !asset_->bindingMask().empty()) {
            scheme_.clear();
            asset_->SetBindingMask({});
            onControlsChanged.Invoke(*this);
        }
        // Looked up again because either branch above may have changed scheme_.
        current = asset_->FindControlScheme(scheme_);
    }
    if (!_autoSwitch || current == nullptr) return;
    // A device of another scheme was used: take the first complete scheme that has it.
    for (const auto& device : system.devices()) {
        const bool inCurrent = std::any_of(current->devices.begin(), current->devices.end(),
                                           [&](const std::string& l) { return device->IsA(l); });
        // With a keyboard scheme active, pressing a gamepad button gets past this test; keys of
        // the active scheme and idle devices do not.
        if (inCurrent || device->ControlsPressedThisFrame().empty()) continue;
        for (const InputControlScheme& scheme : asset_->controlSchemes()) {
            const bool has = std::any_of(scheme.devices.begin(), scheme.devices.end(),
                                         [&](const std::string& l) { return device->IsA(l); });
            if (has && system.SchemeDevicesPresent(scheme)) {
                SwitchCurrentControlScheme(scheme.name);
                // Stops after one switch, since current no longer describes the active scheme.
                return;
            }
        }
    }
}

void PlayerInput::Deliver(const InputCallbackContext& context) {
    if (!_isOwner || !isActiveAndEnabled() || context.action == nullptr) return;
    // Buttons report their presses (and releases where the interaction says so); values also
    // report going back to rest.
    const bool send = context.performed() ||
                      (context.canceled() && context.action->type() != InputActionType::Button);
    // A released button sends nothing on cancel, but a movement value must, or its receiver would
    // keep the last vector after the stick returned to rest.
    if (!send) return;
    Message message;
    message.phase = context.performed() ? Message::Phase::Performed : Message::Phase::Canceled;
    message.pressed = context.pressed;
    message.vector = context.ReadVector2();
    message.value = context.ReadFloat();
    // An action named "Jump" arrives as "OnJump".
    gameObject().SendMessage("On" + context.action->name(), message);
}

}  // namespace mimicry
