/*
 * Turns the character's motion into Animator parameters, playback speed, run dust and footstep
 * sound. Each frame OnUpdate makes sure _anim belongs to the model the transformer now shows, then
 * derives a ground speed from the change in position rather than from input and combines it with
 * the movement flags. The trigger methods use the same cached _anim and do nothing while it is
 * null.
 */
#include "player/player_animation.h"

#include <cmath>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "player/player_audio.h"
#include "player/player_controller.h"
#include "player/player_effects.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"

namespace mimicry {

MIMICRY_REGISTER(PlayerAnimation, Field("_defaultAnimation", &PlayerAnimation::_defaultAnimation),
                 Field("_playerAudio", &PlayerAnimation::_playerAudio));

// A speed of 1.25 gives 2.5 and rounds to 2, while 1.75 gives 3.5 and rounds to 4.
int PlayerAnimation::DustRate(float speed) { return int(std::nearbyint(2.f * speed)); }

void PlayerAnimation::OnCreate() {
    if (transform().parent() != nullptr) {
        _player = transform().parent()->gameObject().GetComponentInParent<PlayerController>();
    }
}

void PlayerAnimation::OnStart() {
    if (_player == nullptr && transform().parent() != nullptr) {
        _player = transform().parent()->gameObject().GetComponentInParent<PlayerController>();
    }
    if (_playerAudio == nullptr && _player != nullptr) _playerAudio = _player->_playerAudio;
    // The smoke system keeps running from here on with zero emission, so OnUpdate only has to
    // change the rate.
    if (_player != nullptr && _player->_playerEffects != nullptr && _player->_playerEffects->_runSmoke != nullptr) {
        _player->_playerEffects->_runSmoke->settings.rateOverTime = 0.f;
        _player->_playerEffects->_runSmoke->Play();
    }
    FindAnimator();
    // Without this the first frame would measure a jump from the origin to the spawn point.
    _lastPosition = transform().position();
}

void PlayerAnimation::FindAnimator() {
    auto* transformer = GetComponent<PlayerTransformer>();
    GameObject* model = transformer != nullptr ? transformer->_currentTransformation : nullptr;
    _anim = model != nullptr ? model->GetComponent<Animator>() : nullptr;
}

void PlayerAnimation::DoubleJumpAnimation() {
    if (Animator* a = _anim.get()) a->SetTrigger("DoubleJump");
}

void PlayerAnimation::ShootAnimation() {
    Animator* a = _anim.get();
    if (a == nullptr) return;
    a->SetTrigger("Shoot");
    // Turns this object to face along its parent's forward direction, with world up kept as up.
    if (transform().parent() != nullptr) {
        const glm::vec3 forward = transform().parent()->forward();
        transform().LookAt(transform().position() + forward, glm::vec3(0.f, 1.f, 0.f));
    }
}

void PlayerAnimation::ResetAnimation() {
    if (Animator* a = _anim.get()) a->StopPlayback();
}

void PlayerAnimation::OnUpdate() {
    auto* transformer = GetComponent<PlayerTransformer>();
    GameObject* model = transformer != nullptr ? transformer->_currentTransformation : nullptr;
    // A destroyed model counts as none, so no animator is looked up on it or added to it.
    if (model != nullptr && !world().Alive(model->id())) model = nullptr;
    Animator* anim = _anim.get();
    // The cached animator may belong to the look before a transformation; it is dropped here so
    // that the new model's own is looked up.
    if (anim != nullptr && model != nullptr && &anim->gameObject() != model) anim = nullptr;
    if (anim == nullptr && model != nullptr) {
        anim = model->GetComponent<Animator>();
        // A new model after each transformation gets the default controller again.
        if (anim == nullptr && _player != nullptr && _player->IsInitComplete()) {
            anim = &model->AddComponent<Animator>();
            // Keeps the part after the last slash, so "Animation/Character" becomes "Character";
            // without a slash, npos + 1 wraps to 0 and the whole string stays.
            anim->controllerName = _defaultAnimation.substr(_defaultAnimation.find_last_of('/') + 1);
            anim->SetController(BuiltinController(anim->controllerName));
        }
        _anim = anim;
    }
    if (anim == nullptr) return;
    if (_paused) {
        anim->speed = 0.f;
        return;
    }
    const float dt = world().time().deltaTime;
    const glm::vec3 p = transform().position();
    // Height is left out, so a jump straight up counts as no speed; a zero deltaTime gives 0
    // instead of a division by zero.
    const float v = dt > 0.f ? glm::length(glm::vec2(p.x - _lastPosition.x, p.z - _lastPosition.z)) / dt : 0.f;

    PlayerMovement* movement = _player != nullptr ? _player->_movement.get() : nullptr;
    const bool limp = movement != nullptr && movement->_isLimp;
    const bool startled = movement != nullptr && movement->_isStartled;
    const bool grounded = movement == nullptr || movement->_grounded;
    if (limp && !startled) {
        anim->SetBool("Limp", true);
    } else if (limp) {
        anim->speed = 0.15f * v;
        anim->SetBool("Limp", false);
        anim->SetBool("isStartle", false);
    } else {
        anim->speed = 0.5f;
        anim->SetBool("Limp", false);
        anim->SetBool("isStartle", true);
    }

    ParticleSystem* dust = _player != nullptr && _player->_playerEffects != nullptr ? _player->_playerEffects->_runSmoke
                                                                                   : nullptr;
    AudioSource* steps = _playerAudio != nullptr ? _playerAudio->_footStepSound : nullptr;
    auto stopSteps = [&] {
        if (dust != nullptr) dust->settings.rateOverTime = 0.f;
        if (steps != nullptr && steps->isPlaying()) steps->Stop();
    };
    // Must come after the limp block: walking and being airborne overwrite the speed and isStartle
    // set there, while standing on the ground keeps them.
    if (grounded) {
        anim->SetBool("Jump", false);
        if (v > 0.3f) {
            anim->SetBool("Walk", true);
            anim->SetBool("isStartle", false);
            // At a speed of 4 the clip plays at 0.6 and the dust rate becomes 8.
            anim->speed = 0.15f * v;
            if (dust != nullptr) dust->settings.rateOverTime = float(DustRate(v));
            if (steps != nullptr && !steps->isPlaying()) steps->Play();
        } else {
            anim->SetBool("Walk", false);
            stopSteps();
        }
    } else {
        anim->SetBool("isStartle", false);
        anim->SetBool("Jump", true);
        anim->SetBool("Walk", false);
        anim->speed = 1.f;
        stopSteps();
    }
    _lastPosition = p;
}

}  // namespace mimicry
