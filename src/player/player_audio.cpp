/*
 * Plays the character's jump, skill and hook sounds. Each Play method only sends a call through
 * SendCharacterRpc; the handler of that name then checks its arguments, loads the clip and plays
 * it locally. Skill and jump sounds share _sfxSound, while a hook sound gets its own short-lived
 * object.
 */
#include "player/player_audio.h"

#include <algorithm>

#include "platform/audio.h"
#include "player/player_utilities.h"

namespace mimicry {

MIMICRY_REGISTER(PlayerAudio, Field("_smallPropJumpSoundList", &PlayerAudio::_smallPropJumpSoundList),
                 Field("_mediumPropJumpSoundList", &PlayerAudio::_mediumPropJumpSoundList),
                 Field("_bigPropJumpSoundList", &PlayerAudio::_bigPropJumpSoundList),
                 Field("_skillSoundList", &PlayerAudio::_skillSoundList), Field("_hookSounds", &PlayerAudio::_hookSounds),
                 Field("_transformSound", &PlayerAudio::_transformSound),
                 Field("_laserSound", &PlayerAudio::_laserSound),
                 Field("_captureBreakSound", &PlayerAudio::_captureBreakSound),
                 Field("_captureLinkSound", &PlayerAudio::_captureLinkSound),
                 Field("_captureSound", &PlayerAudio::_captureSound), Field("_escapeSound", &PlayerAudio::_escapeSound),
                 Field("_footStepSound", &PlayerAudio::_footStepSound), Field("_sfxSound", &PlayerAudio::_sfxSound),
                 Field("_freezeSound", &PlayerAudio::_freezeSound));

// The strings passed to SendCharacterRpc below must match these names. Delivery includes the
// sender, so the Play methods play nothing themselves.
MIMICRY_CHILD_RPC(PlayerAudio, RPCPlayPlayerSkillSFX, RpcDelivery::All, RpcSender::Owner);
MIMICRY_CHILD_RPC(PlayerAudio, RPCPlayRandomJumpSound, RpcDelivery::All, RpcSender::Owner);
MIMICRY_CHILD_RPC(PlayerAudio, RPCPlayHookSound, RpcDelivery::All, RpcSender::Owner);

void PlayerAudio::PlayPlayerSkillSFX(int clipIndex) { SendCharacterRpc(*this, "RPCPlayPlayerSkillSFX", clipIndex); }

void PlayerAudio::PlayRandomJumpSound(Prop::PROPSIZE size) {
    SendCharacterRpc(*this, "RPCPlayRandomJumpSound", int(size));
}

void PlayerAudio::PlayHookSound(const glm::vec3& pos, int i) { SendCharacterRpc(*this, "RPCPlayHookSound", pos, i); }

void PlayerAudio::RPCPlayPlayerSkillSFX(int clipIndex) {
    // The index arrives as a call argument, so one outside the list is dropped before use; with
    // three clips, 3 and -1 both end here.
    if (_sfxSound == nullptr || clipIndex < 0 || clipIndex >= int(_skillSoundList.size())) return;
    if (auto clip = AudioSystem::Of(world()).LoadClip(_skillSoundList[std::size_t(clipIndex)])) {
        _sfxSound->PlayOneShot(clip);
    }
}

const std::vector<std::string>& PlayerAudio::JumpList(Prop::PROPSIZE size) const {
    if (size == Prop::BIG) return _bigPropJumpSoundList;
    if (size == Prop::MEDIUM) return _mediumPropJumpSoundList;
    return _smallPropJumpSoundList;
}

std::string PlayerAudio::PickOther(Random& random, const std::vector<std::string>& list, const std::string& previous) {
    if (list.empty()) return {};
    auto it = std::find(list.begin(), list.end(), previous);
    // A list of one has to repeat its clip, and a previous clip that is not in this list excludes
    // nothing.
    if (it == list.end() || list.size() == 1) return list[std::size_t(random.Range(0, int(list.size())))];
    // Uniform among the others: draw from one fewer and skip the last one played.
    const int skip = int(it - list.begin());
    // With three clips and skip 1 the draw is 0 or 1; 1 moves up to 2, so clip 1 cannot come up.
    int i = random.Range(0, int(list.size()) - 1);
    if (i >= skip) ++i;
    return list[std::size_t(i)];
}

void PlayerAudio::RPCPlayRandomJumpSound(int propSize) {
    // Each client draws from its own world's random and its own _previousClip, so the clip heard
    // may differ between clients.
    const std::string clipPath = PickOther(world().random(), JumpList(static_cast<Prop::PROPSIZE>(propSize)), _previousClip);
    if (clipPath.empty()) return;
    _previousClip = clipPath;
    if (_sfxSound == nullptr) return;
    if (auto clip = AudioSystem::Of(world()).LoadClip(clipPath)) _sfxSound->PlayOneShot(clip, 0.5f);
}

void PlayerAudio::RPCPlayHookSound(glm::vec3 pos, int i) {
    // The index and clip checks come before CreateObject, so a failure leaves no silent object
    // behind.
    if (i < 0 || i >= int(_hookSounds.size())) return;
    auto clip = AudioSystem::Of(world()).LoadClip(_hookSounds[std::size_t(i)]);
    if (!clip) return;
    // A placed one-shot at the hook, gone when the clip ends.
    GameObject& object = world().CreateObject("HookSound");
    object.transform().SetPosition(pos);
    auto& source = object.AddComponent<AudioSource>();
    source.spatialBlend = 1.f;
    source.volume = 1.f;
    source.SetClip(clip);
    source.Play();
    // The extra 0.1 s lets the sound finish first: a 1.4 s clip has its object removed after 1.5
    // s.
    world().Destroy(object, clip->length() + 0.1f);
}

}  // namespace mimicry
