#include "skills/startle_mechanic.h"

#include <algorithm>

#include "interface/in_game_ui.h"
#include "match/game_controller.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "player/player_controller.h"
#include "player/player_movement.h"

namespace mimicry {

MIMICRY_REGISTER(StartleMechanic, Field("_radiusStartle", &StartleMechanic::_radiusStartle));
MIMICRY_REGISTER(StartleSphere);
MIMICRY_REGISTER(StaminaSlider, Field("_cooldownImageProp", &StaminaSlider::_cooldownImageProp),
                 Field("_cooldownStartleHunter", &StaminaSlider::_cooldownStartleHunter),
                 Field("_propMeter", &StaminaSlider::_propMeter),
                 Field("_hunterMeter", &StaminaSlider::_hunterMeter),
                 Field("_staminaDuration", &StaminaSlider::_staminaDuration),
                 Field("_cooldownStartle", &StaminaSlider::_cooldownStartle));

namespace {

GameController* MatchOf(World& world) { return GameController::InstanceIn(world); }

}  // namespace

// ---- the startle sphere ---------------------------------------------------------------------

void StartleMechanic::OnCreate() {
    playersToStartle.clear();
    if (GameObject* ui = world().FindWithTag("UI")) _ui = ui->GetComponent<InGameUI>();
}

void StartleMechanic::OnEnabled() {
    GameController* gc = MatchOf(world());
    if (gc == nullptr || _subscribedTo) return;
    gc->OnAnyPlayerSpawn.Subscribe([this](PlayerController& p) { OnPlayerSpawned(p); }, this);
    gc->OnLocalPlayerSpawn.Subscribe([this](PlayerController& p) { OnPlayerSpawned(p); }, this);
    gc->OnAnyPlayerDestroyed.Subscribe([this](PlayerController& p) { OnPlayerDestroyed(p); }, this);
    _subscribedTo = gc;
}

void StartleMechanic::OnDisabled() {
    if (auto* gc = static_cast<GameController*>(_subscribedTo.get())) {
        gc->OnAnyPlayerSpawn.Unsubscribe(this);
        gc->OnLocalPlayerSpawn.Unsubscribe(this);
        gc->OnAnyPlayerDestroyed.Unsubscribe(this);
    }
    _subscribedTo = nullptr;
}

void StartleMechanic::OnPlayerSpawned(PlayerController& p) {
    if (CharacterWatch::IsLocalCharacter(p)) _localPlayer = &p;
}

void StartleMechanic::OnPlayerDestroyed(PlayerController& /*p*/) {
    // Nothing to undo: a character being destroyed already reads as gone through its Ref.
}

void StartleMechanic::OnStart() {
    // Offline (the tutorial) there is nobody to startle.
    Multiplayer& net = Multiplayer::Of(world());
    if (!net.IsConnectedAndReady() || net.offlineMode() || _sphere) return;
    GameObject& sphere = world().CreateObject("StartleTrigger", &transform());
    sphere.transform().SetLocalPosition(glm::vec3(0.f));
    // A layer of its own that meets characters only: on "Default" every sphere would also
    // touch the floor and the walls round it and be told so every physics step, for nothing
    // (a fifth of the game's time with twelve players). Falls back to "Default".
    const int layer = world().NameToLayer("Startle");
    sphere.SetLayer(layer >= 0 ? layer : world().NameToLayer("Default"));
    auto& collider = sphere.AddComponent<SphereCollider>();
    collider.SetRadius(static_cast<float>(_radiusStartle));
    collider.SetTrigger(true);
    sphere.AddComponent<StartleSphere>()._mechanic = this;
    _sphere = &sphere;
    _collider = &collider;
    UpdateSphere();
}

void StartleMechanic::OnUpdate() { UpdateSphere(); }

void StartleMechanic::UpdateSphere() {
    // Only a hunter startles, so only a hunter's sphere needs to know who is inside; the others
    // stay switched off (twelve spheres on each of twelve clients cost the physics dearly). A
    // prop that becomes a hunter switches its sphere on and hears of everyone already inside.
    SphereCollider* collider = _collider.get();
    if (collider == nullptr) return;
    const PlayerController* pc = GetComponent<PlayerController>();
    const bool hunter = pc != nullptr && pc->_team == GameProperties::HUNTERS;
    if (collider->enabled() != hunter) collider->SetEnabled(hunter);
}

bool StartleMechanic::Tracks(const PlayerController* pc) const {
    return std::any_of(playersToStartle.begin(), playersToStartle.end(),
                       [pc](const Ref<PlayerController>& p) { return p.get() == pc; });
}

void StartleMechanic::OnSphereEnter(Collider& other) {
    // Another character's sphere is no part of it; its body, capsule and model are.
    if (other.isTrigger()) return;
    Transform& root = other.transform().root();
    if (&root == &transform().root() || !root.gameObject().CompareTag("Player")) return;
    PlayerController* pc = root.gameObject().GetComponent<PlayerController>();
    if (pc == nullptr || pc->_team != GameProperties::PROPS) return;
    for (const Inside& in : _inside) {
        if (in.collider.get() == &other) return;
    }
    _inside.push_back({&other, pc});
    if (!Tracks(pc)) playersToStartle.emplace_back(pc);
}

void StartleMechanic::OnSphereExit(Collider& other) {
    const Transform& root = other.transform().root();
    PlayerController* pc = root.gameObject().GetComponent<PlayerController>();
    std::erase_if(_inside, [&](const Inside& in) { return in.collider.get() == &other || !in.collider; });
    // Out when its last collider is out.
    const bool stillIn =
        std::any_of(_inside.begin(), _inside.end(), [pc](const Inside& in) { return in.player.get() == pc; });
    if (pc != nullptr && !stillIn)
        std::erase_if(playersToStartle, [pc](const Ref<PlayerController>& p) { return p.get() == pc; });
    Prune();
}

void StartleMechanic::Prune() {
    // Characters whose every collider we saw come in have gone without an exit.
    std::vector<PlayerController*> seen;
    for (const Inside& in : _inside) {
        if (in.player && std::find(seen.begin(), seen.end(), in.player.get()) == seen.end())
            seen.push_back(in.player.get());
    }
    std::erase_if(_inside, [](const Inside& in) {
        return !in.collider || !in.player || in.collider->gameObject().destroyed();
    });
    for (PlayerController* pc : seen) {
        const bool stillIn = std::any_of(_inside.begin(), _inside.end(),
                                         [pc](const Inside& in) { return in.player.get() == pc; });
        if (!stillIn)
            std::erase_if(playersToStartle, [pc](const Ref<PlayerController>& p) { return p.get() == pc; });
    }
    std::erase_if(playersToStartle,
                  [](const Ref<PlayerController>& p) { return !p || p->gameObject().destroyed(); });
}

const std::vector<Ref<PlayerController>>& StartleMechanic::PlayersToStartle() {
    Prune();
    return playersToStartle;
}

void StartleSphere::OnTriggerEnter(Collider& other) {
    if (StartleMechanic* m = _mechanic.get()) m->OnSphereEnter(other);
}

void StartleSphere::OnTriggerExit(Collider& other) {
    if (StartleMechanic* m = _mechanic.get()) m->OnSphereExit(other);
}

// ---- the stamina meter ----------------------------------------------------------------------

void StaminaSlider::OnCreate() {
    _otherPlayers.clear();
    SetUpImages();
    Show(false, false);
    Subscribe();
}

void StaminaSlider::OnStart() {
    SetUpImages();
    Subscribe();
}

void StaminaSlider::Subscribe() {
    // The local character's team picks the meter; PROPS the stamina, anything else the startle's.
    _watch.Start(*this, [this](PlayerController* local, std::optional<GameProperties::TEAM> t) {
        const bool prop = t == GameProperties::PROPS;
        Show(local != nullptr && prop, local != nullptr && !prop);
    });
}

void StaminaSlider::SetUpImages() {
    // A template cannot give an image its fill type; the meters fill from the left.
    for (Image* image : {_cooldownImageProp, _cooldownStartleHunter}) {
        if (image == nullptr) continue;
        image->type = ImageType::Filled;
        image->fillMethod = FillMethod::Horizontal;
        image->fillOrigin = 0;
    }
}

void StaminaSlider::Show(bool prop, bool hunter) {
    auto group = [](GameObject* meter, Image* image) -> GameObject* {
        return meter != nullptr ? meter : image != nullptr ? &image->gameObject() : nullptr;
    };
    if (GameObject* g = group(_propMeter, _cooldownImageProp)) g->SetActive(prop);
    if (GameObject* g = group(_hunterMeter, _cooldownStartleHunter)) g->SetActive(hunter);
}

void StaminaSlider::ShowFills() {
    if (_cooldownImageProp != nullptr)
        _cooldownImageProp->fillAmount = std::clamp(_cooldownImagePropFill, 0.f, 1.f);
    if (_cooldownStartleHunter != nullptr) {
        _cooldownStartleHunter->fillAmount = std::clamp(_cooldownStartleHunterFill, 0.f, 1.f);
    }
}

void StaminaSlider::OnUpdate() {
    PlayerController* pc = _localPlayer.get();
    if (pc == nullptr) return;
    const float dt = world().time().deltaTime;
    if (pc->_team == GameProperties::PROPS) {
        const bool limp = pc->_movement && pc->_movement->IsLimp();
        if (!limp) {
            _cooldownImagePropFill = 1.f;
        } else if (_cooldownImagePropFill > 0.f) {
            _cooldownImagePropFill -= dt / std::max(_staminaDuration, 0.01f);
        }
    } else if (pc->_team == GameProperties::HUNTERS && _startlePressed) {
        if (pc->OnFinishCooldownStartle) pc->OnFinishCooldownStartle(false);
        _cooldownStartleHunterFill -= dt / std::max(_cooldownStartle, 0.01f);
        _finishStartleCooldown = false;
        if (_cooldownStartleHunterFill <= 0.f) {
            if (pc->OnFinishCooldownStartle) pc->OnFinishCooldownStartle(true);
            _cooldownStartleHunterFill = 1.f;
            _startlePressed = false;
            _finishStartleCooldown = true;
        }
    }
    ShowFills();
}

void StaminaSlider::OnDestroyed() { _watch.Stop(); }

}  // namespace mimicry
