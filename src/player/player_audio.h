// The character's sound sources and clip lists, and the three calls that play a sound on every
// client.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "player/prop.h"

namespace mimicry {

class AudioSource;

class PlayerAudio : public Component {
    MIMICRY_COMPONENT(PlayerAudio)
public:
    // Clip lists (content paths of the clips).
    std::vector<std::string> _smallPropJumpSoundList;
    std::vector<std::string> _mediumPropJumpSoundList;
    std::vector<std::string> _bigPropJumpSoundList;
    std::vector<std::string> _skillSoundList;  // 0 dive, 1 speed boost, 2 stun burst
    std::vector<std::string> _hookSounds;
    // Sources.
    AudioSource* _transformSound = nullptr;
    AudioSource* _laserSound = nullptr;
    AudioSource* _captureBreakSound = nullptr;
    AudioSource* _captureLinkSound = nullptr;  // looping link
    AudioSource* _captureSound = nullptr;
    AudioSource* _escapeSound = nullptr;
    AudioSource* _footStepSound = nullptr;
    AudioSource* _sfxSound = nullptr;
    AudioSource* _freezeSound = nullptr;
    std::string _previousClip;  // last jump clip played

    // Send the matching call to all clients.
    void PlayPlayerSkillSFX(int clipIndex);
    void PlayRandomJumpSound(Prop::PROPSIZE size);
    void PlayHookSound(const glm::vec3& pos, int i);

    // Remote procedures (on the character's network view, all clients).
    void RPCPlayPlayerSkillSFX(int clipIndex);
    void RPCPlayRandomJumpSound(int propSize);
    void RPCPlayHookSound(glm::vec3 pos, int i);

    // The jump clip list for a size (BIG, MEDIUM, anything else small).
    const std::vector<std::string>& JumpList(Prop::PROPSIZE size) const;
    // A clip of `list` other than `previous` (any clip when `previous` is not in it).
    static std::string PickOther(Random& random, const std::vector<std::string>& list, const std::string& previous);

private:
    void Send(std::string_view name, ValueList args);
};

}  // namespace mimicry
