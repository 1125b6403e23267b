// Two clients in one room (the player tests' arena): a hunter on the first, a prop on the
// second, and the skill chosen in a client's preferences attached as the start button does.
#pragma once

#include <string>

#include "player/controller_fixture.h"
#include "progression/economy.h"
#include "skills/skill.h"

namespace mimicry::test {

class SkillTest : public TwoClients {
protected:
    // Spawns both characters (hunter at `hunterAt`, prop at `propAt`) and waits until each
    // client sees both.
    void SpawnPair(const glm::vec3& hunterAt, const glm::vec3& propAt) {
        hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, hunterAt);
        prop = Spawn(*propWorld, GameProperties::PROPS, propAt);
        ASSERT_NE(hunter, nullptr);
        ASSERT_NE(prop, nullptr);
        ASSERT_TRUE(BothReady(hunter, prop));
    }

    // Stores `storedName` as the client's selection and attaches it to its character.
    Skill* Choose(PlayerController& pc, const std::string& storedName) {
        World& w = pc.world();
        World::Scope scope(w);
        w.prefs().SetString(GameProperties::SELECTED_SKILL, storedName);
        // A player far enough on for every skill, unless the test set a level of its own.
        if (!w.prefs().HasKey(Economy::EXPERIENCE_KEY)) w.prefs().SetInt(Economy::EXPERIENCE_KEY, 5000);
        pc.AssignSkill();
        return pc.GetComponent<Skill>();
    }

    // The UseSkill action on the character's own client; true if the skill fired.
    bool Use(PlayerController& pc) {
        World::Scope scope(pc.world());
        bool fired = false;
        const EventToken token = pc.OnSkillUsed.Subscribe([&](float) { fired = true; });
        pc.OnPlayerUseSkill();
        pc.OnSkillUsed.Unsubscribe(token);
        return fired;
    }

    PlayerController* hunter = nullptr;
    PlayerController* prop = nullptr;
};

}  // namespace mimicry::test
