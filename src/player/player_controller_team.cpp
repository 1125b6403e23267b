// Team, the escape through a goal, the end-of-round points, chat and taunt.
#include <algorithm>
#include <string>
#include <vector>

#include "match/game_controller.h"
#include "match/level.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "player/player_audio.h"
#include "player/player_controller.h"
#include "player/player_effects.h"
#include "player/player_movement.h"
#include "player/player_score.h"
#include "player/player_transformer.h"
#include "player/prop_capture.h"
#include "progression/customization.h"
#include "settings/sfx_music_manager.h"

namespace mimicry {

namespace {

// Panel transitions take this long (the settings' menu transition time).
constexpr float kMenuTransitionTime = 0.35f;
// Until the sound manager reports a taunt's length, a taunt is taken to last this long.
constexpr float kDefaultTauntLength = 2.f;
constexpr float kConfettiTime = 5.f;

int HunterCount(World& world) {
    GameController* gc = GameController::InstanceIn(world);
    return gc != nullptr ? gc->hunterCount() : 0;
}

}  // namespace

// ---- team -------------------------------------------------------------------------------------

void PlayerController::SetTeam(TEAM t) {
    _team = t;
    if (_offline || _isDecoy) return;
    NetworkView* v = view();
    if (v != nullptr && v->isMine()) {
        Multiplayer::Of(world()).SetLocalPlayerProperties({{GameProperties::PLAYER_TEAM, Value(static_cast<int>(t))}});
    }
    OnTeamAssignment(_team);
}

void PlayerController::SetModelFromTeam() {
    if (_team == GameProperties::HUNTERS) {
        TransformToHunter();
    } else if (_transformer != nullptr) {
        _transformer->TransforToDefaultProp();
    }
}

void PlayerController::TransformToHunter() {
    if (_movement && _movement->IsLimp()) _movement->RecoverFromLimp();
    if (_transformer != nullptr) _transformer->TransformToHunter();
    _interactionDistance = _hunterInteractionDistance;
    SetupNameLabel(GameProperties::HUNTERS);
    if (_playerEffects != nullptr && _playerEffects->_poofEffect != nullptr) _playerEffects->_poofEffect->Play();
    if (_playerAudio != nullptr && _playerAudio->_transformSound != nullptr) _playerAudio->_transformSound->Play();
}

void PlayerController::SetupNameLabel(std::optional<TEAM> t) {
    if (_nameLabel == nullptr) return;
    if (_offline) {
        _nameLabel->SetActive(false);
        return;
    }
    if (TextLabel* label = _nameLabel->GetComponent<TextLabel>()) label->text = OwnerNickName();
    // Names float only over other players' hunters.
    bool show = t == GameProperties::HUNTERS;
    if (NetworkView* v = view(); v != nullptr && v->isMine()) show = false;
    _nameLabel->SetActive(show);
}

// ---- goal and round end ----------------------------------------------------------------------

void PlayerController::OnPropGoal() {
    // A decoy standing in a goal is no escape of its player.
    if (!_isMine || _isDecoy || propCapture().IsBeingCaptured() || _escaped) return;
    if (_level == nullptr || _level->RoundHasEnded()) return;
    const bool neverTransformed = _transformer == nullptr || !_transformer->_hasTransformed;
    _escaped = true;
    SetTeam(GameProperties::HUNTERS);

    const int hunters = HunterCount(world());
    const int perHunter = GameProperties::PROPS_ESCAPE_INCREMENT_PER_HUNTER_POINTS;
    const int bonus = neverTransformed ? GameProperties::DEFAULT_PROP_ESCAPE_BONUS : 0;
    const int score = GameProperties::PROPS_ESCAPE_BASE_POINTS + hunters * perHunter + bonus;
    PlayerScore& points = this->score();
    points.IncrementScore(score);
    if (GameController* gc = GameController::InstanceIn(world())) gc->DoRPCOnPropReachedGoal(OwnerNickName());
    points.OnLocalPlayerReachedGoal(score, {GameProperties::PROPS_ESCAPE_BASE_POINTS, perHunter, hunters, bonus});
    if (NetworkView* v = view()) v->RPC("RPCOnReachGoal");
}

void PlayerController::RPCOnReachGoal() {
    SetTeam(GameProperties::HUNTERS);
    TransformToHunter();
    PlayEscapeEffects();
}

void PlayerController::PlayEscapeEffects() {
    if (_playerAudio != nullptr && _playerAudio->_escapeSound != nullptr) _playerAudio->_escapeSound->Play();
    if (_playerEffects == nullptr || _playerEffects->_confetti == nullptr) return;
    StopRoutine(_escapeRoutine);
    _escapeRoutine = StartRoutine(EscapeEffectsRoutine());
}

Routine PlayerController::EscapeEffectsRoutine() {
    ParticleSystem* confetti = _playerEffects->_confetti;
    Transform& effects = _playerEffects->transform();
    Transform& burst = confetti->transform();
    // A second round-end call finds the confetti already loose: keep its first home.
    if (burst.parent() == &effects) _confettiHome = burst.localPosition();
    burst.SetParent(nullptr, true);  // it stays where it burst
    confetti->Play();
    co_await Wait(kConfettiTime);
    confetti->Stop();
    burst.SetParent(&effects, false);
    burst.SetLocalPosition(_confettiHome);
}

void PlayerController::OnRoundEnd(int /*round*/, bool /*lastRound*/) {
    Multiplayer& net = Multiplayer::Of(world());
    const NetPlayer* me = net.localPlayer();
    if (me == nullptr || me->isInactive) return;
    if (_team != GameProperties::PROPS) return;
    PlayEscapeEffects();
    if (!_isMine || _isDecoy || _escaped) return;
    NetworkView* v = view();
    if (v == nullptr || !v->isMine()) return;
    // The level delivers this twice at a normal round end; a hidden prop scores once.
    if (_roundEndScored || (_level != nullptr && !_level->ClaimHiddenPropPoints())) return;
    _roundEndScored = true;
    const int hunters = HunterCount(world());
    const int perHunter = GameProperties::PROPS_HIDDEN_INCREMENT_PER_HUNTER_POINTS;
    const int score = GameProperties::PROP_FINISH_ROUND_POINTS + hunters * perHunter;
    PlayerScore& points = this->score();
    points.IncrementScore(score);
    points.OnPropRemainAtEndRound(score, {GameProperties::PROP_FINISH_ROUND_POINTS, perHunter, hunters});
}

// ---- chat and taunt ----------------------------------------------------------------------------

void PlayerController::OnPlayerChat() {
    _chatting = !_chatting;
    _paused = _chatting;
    // The camera stays free while typing.
    if (_movement) _movement->PauseMovement(_chatting);
    OnChatPressed(_chatting);
}

void PlayerController::OnPlayerTaunt(bool autoTaunt) {
    if (_taunting) return;
    if (_paused && !autoTaunt) return;
    // Locked before anyone hears of it: a listener that answers with a taunt of its own (the
    // auto-taunt's countdown restarts on every taunt) finds this one still playing.
    _taunting = true;
    OnTaunt();
    const std::string taunt = world().Get<Customization>().GetSelectedTauntName();
    if (NetworkView* v = view()) v->RPC("RPCOnTaunt", taunt);
    StartRoutine(TauntLock());
}

Routine PlayerController::TauntLock() {
    co_await Wait(TAUNT_LOCK);
    _taunting = false;
}

void PlayerController::RPCOnTaunt(std::string selectedTauntName) {
    // The sender's name is only believed when the catalogue has it.
    if (!selectedTauntName.empty()) selectedTauntName = world().Get<Customization>().Checked(TAUNT, selectedTauntName);
    // Everyone hears it at the character; the bubble lasts as long as the clip. A world without
    // a sound manager (a bare test scene) times the bubble on a typical taunt.
    float length = selectedTauntName.empty() ? 0.f : kDefaultTauntLength;
    if (SFXMusicManager* sound = SFXMusicManager::InstanceIn(world()); sound != nullptr && !selectedTauntName.empty()) {
        length = sound->PlayTaunt(selectedTauntName, transform());
    }
    if (!selectedTauntName.empty()) OnTauntPlayed();
    if (_team != GameProperties::HUNTERS) return;  // a prop's taunt is heard, not shown
    if (_playerEffects == nullptr || _playerEffects->_tauntBubble == nullptr) return;
    StartRoutine(TauntBubble(length));
}

Routine PlayerController::TauntBubble(float length) {
    GameObject* bubble = _playerEffects->_tauntBubble;
    Ref<GameObject> alive = bubble;
    const float t = kMenuTransitionTime;
    bubble->transform().SetLocalScale(glm::vec3(0.f));
    bubble->SetActive(true);
    for (float e = 0.f; e < t; e += world().time().deltaTime) {
        if (!alive) co_return;
        bubble->transform().SetLocalScale(glm::vec3(std::clamp(e / t, 0.f, 1.f)));
        co_await NextFrame();
    }
    if (!alive) co_return;
    bubble->transform().SetLocalScale(glm::vec3(1.f));
    co_await Wait(std::max(0.f, length + 2.f * t - t));
    for (float e = 0.f; e < t; e += world().time().deltaTime) {
        if (!alive) co_return;
        bubble->transform().SetLocalScale(glm::vec3(1.f - std::clamp(e / t, 0.f, 1.f)));
        co_await NextFrame();
    }
    if (!alive) co_return;
    bubble->transform().SetLocalScale(glm::vec3(0.f));
}

}  // namespace mimicry
