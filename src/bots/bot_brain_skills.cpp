// The bot's skill, the hunters' tools and what the HUD and the ears tell it: when a person would
// press the skill, the startle, and where the radar's ping, the proximity meter and a taunt
// heard send a hunter. Only what the display and the sounds give away is used.
#include <algorithm>
#include <cmath>
#include <string>

#include "bots/bot_brain.h"
#include "bots/bot_profile.h"
#include "interface/in_game_ui.h"
#include "interface/minimap.h"
#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/level.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "progression/economy.h"
#include "player/hunter_capture.h"
#include "player/player_controller.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"
#include "player/prop_capture.h"
#include "skills/decoy_skill.h"
#include "skills/dive.h"
#include "skills/freeze.h"
#include "skills/grapple.h"
#include "skills/player_auto_taunt.h"
#include "skills/skill.h"
#include "skills/smoke_screen.h"
#include "skills/speed_boost.h"

namespace mimicry {
namespace {

constexpr float kHearing = BotBrain::kTauntHearing;
constexpr float kStunReach = 7.5f;      // the stun reaches 8
constexpr float kGrappleReach = 15.f;   // the hook flies 16 from the camera
constexpr float kDecoyReach = 18.f;     // the decoy takes objects up to 22 away
constexpr double kLeadFor = 25.0;       // a place worth a look stays worth it this long
constexpr float kHotMeter = 0.7f;       // the proximity meter this full: a prop within 9.5 m

float FlatDistance(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

}  // namespace

void BotBrain::ChooseRoundSkill() {
    // On the Ready panel a person picks one of the skills they own; a new round, a new pick.
    // From a generator of its own, seeded from the world's seed and the round: the pick replays
    // with the seed and leaves the draws of the bot's play as they were.
    Random pick(world().random().seed() * 1000003u + std::uint64_t(++roundsPicked_));
    skillName_ = BotProfile::ChooseSkill(world(), &pick);
    Logger::LogVerbose("bot: level " + std::to_string(world().Get<Economy>().GetLevel()) + ", carrying " + skillName_);
}

bool BotBrain::Want(int reason, bool condition) {
    const double now = world().time().time;
    if (!condition) {
        if (skillReason_ == reason) skillReason_ = 0;
        return false;
    }
    if (skillReason_ != reason) {
        // A person takes a moment between seeing the need and pressing the key.
        skillReason_ = reason;
        skillWantedAt_ = now + world().random().Range(0.25f, 0.7f);
        return false;
    }
    return now >= skillWantedAt_;
}

void BotBrain::PressSkill() {
    Logger::LogVerbose("bot: presses " + skillName_ + " (reason " + std::to_string(skillReason_) + ")");
    Tap("Player/UseSkill");
    skillReason_ = 0;
    nextSkill_ = world().time().time + 1.0;
}

bool BotBrain::GrappleSpotAhead(PlayerController& me, const std::optional<glm::vec3>& towards) const {
    // Where the crosshair points: a floor or wall a fair way off, not above the head, and on
    // the way to where we are going.
    const glm::vec3 from = CameraPosition();
    const glm::vec3 dir = glm::normalize(CameraForward());
    RaycastHit hit;
    if (!Physics::Raycast(world(), from, dir, hit, 16.f, world().GetMask({"StaticEnvironment", "DynamicEnvironment"}))) {
        return false;
    }
    const glm::vec3 at = me.transform().position();
    const float d = glm::distance(hit.point, at);
    if (d < 5.f || d > kGrappleReach || hit.point.y > at.y + 1.5f) return false;
    return !towards || FlatDistance(hit.point, *towards) + 2.f < FlatDistance(at, *towards);
}

void BotBrain::UseSkill(PlayerController& me) {
    Skill* skill = me.GetComponent<Skill>();
    const double now = world().time().time;
    if (skill == nullptr || skill->_onCooldown || me._paused || now < nextSkill_) {
        if (skill == nullptr || skill->_onCooldown) skillReason_ = 0;
        return;
    }
    if (*me._team == GameProperties::PROPS) {
        SkillAsProp(me, *skill);
    } else {
        SkillAsHunter(me, *skill);
    }
}

void BotBrain::SkillAsProp(PlayerController& me, Skill& skill) {
    const double now = world().time().time;
    const glm::vec3 position = me.transform().position();
    const bool caught = me.propCapture().IsBeingCaptured();
    const bool fleeing = now < fleeUntil_ && walking_;
    const PlayerController* hunter = NearestHunter(position, 12.f);
    const float hunterDistance = hunter != nullptr ? glm::distance(hunter->transform().position(), position) : 1e9f;
    const bool escaping = goal_ == Goal::Escape && walking_;
    const float toExit = escaping ? FlatDistance(destination_, position) : 1e9f;
    bool use = false;
    if (dynamic_cast<SmokeScreen*>(&skill) != nullptr) {
        use = Want(1, caught);  // the smoke breaks the beam at once
    } else if (dynamic_cast<Freeze*>(&skill) != nullptr) {
        use = Want(2, (caught || fleeing) && hunterDistance < kStunReach);
    } else if (dynamic_cast<SpeedBoost*>(&skill) != nullptr) {
        use = Want(3, fleeing || (escaping && toExit > 8.f && toExit < 40.f));
    } else if (dynamic_cast<Dive*>(&skill) != nullptr) {
        const bool exitAhead = escaping && toExit > 3.f && toExit < 8.f && AimError(destination_ + glm::vec3(0, 1, 0)) < 25.f;
        use = Want(4, exitAhead || (fleeing && now - goalSince_ > 0.4));
    } else if (dynamic_cast<Grapple*>(&skill) != nullptr) {
        std::optional<glm::vec3> towards;
        if (escaping) towards = destination_;
        use = Want(5, (fleeing || (escaping && toExit > 8.f)) && GrappleSpotAhead(me, towards));
    } else if (dynamic_cast<DecoySkill*>(&skill) != nullptr) {
        // A hunter coming this way while we keep still: an object that runs off draws it away.
        const bool wanted = disguised_ && !caught && NearestHunter(position, 16.f) != nullptr &&
                            (goal_ == Goal::Hold || goal_ == Goal::Hide);
        use = AimDecoy(me, wanted && !caught, caught);
    }
    if (use) PressSkill();
}

bool BotBrain::AimDecoy(PlayerController& me, bool wanted, bool giveUp) {
    // Pick an object of the map in sight, turn the crosshair onto it, and press once it is under
    // the aim (the skill takes what the aim is on). A few seconds at most, now and then.
    const double now = world().time().time;
    GameObject* target = decoyTarget_.get();
    const glm::vec3 position = me.transform().position();
    if (target == nullptr && wanted && now >= nextDecoy_) {
        nextDecoy_ = now + world().random().Range(8.f, 16.f);
        if (GameObject* near = PropNear(position, kDecoyReach, 4.f);
            near != nullptr && CanSee(CameraPosition(), near->transform().position() + glm::vec3(0, 0.3f, 0), near)) {
            decoyTarget_ = target = near;
            decoyUntil_ = now + 4.0;
            Logger::LogVerbose("bot: a decoy from " + near->name());
        }
    }
    if (target == nullptr) return false;
    if (now > decoyUntil_ || giveUp) {
        Logger::LogVerbose(std::string("bot: no decoy, the aim is on ") + (me._hitObject ? me._hitObject->name() : "nothing"));
        decoyTarget_ = nullptr;
        return false;
    }
    // The moment it was chosen was the pause for thought: once under the aim, press.
    if (me._hitObject.get() != target) {
        AimAt(target->transform().position() + glm::vec3(0, 0.3f, 0), 20.f);
        return false;
    }
    decoyTarget_ = nullptr;
    return true;
}

void BotBrain::SkillAsHunter(PlayerController& me, Skill& skill) {
    const double now = world().time().time;
    const glm::vec3 position = me.transform().position();
    GameObject* target = target_.get();
    const bool chasing = target != nullptr && (goal_ == Goal::Chase || me.hunterCapture().IsCatching());
    const glm::vec3 p = target != nullptr ? target->transform().position() + glm::vec3(0, 0.3f, 0) : glm::vec3(0.f);
    const float d = chasing ? glm::distance(p, position) : 1e9f;
    bool use = false;
    if (dynamic_cast<Freeze*>(&skill) != nullptr) {
        use = Want(10, chasing && d < kStunReach);  // a prop running from the beam stands still
    } else if (dynamic_cast<SpeedBoost*>(&skill) != nullptr) {
        const bool farLead = lead_ && walking_ && FlatDistance(lead_->position, position) > 18.f;
        use = Want(11, (chasing && d > 8.f && d < 25.f) || farLead);
    } else if (dynamic_cast<Dive*>(&skill) != nullptr) {
        use = Want(12, chasing && !me.hunterCapture().IsCatching() && d > 5.f && d < 9.f && AimError(p) < 15.f);
    } else if (dynamic_cast<Grapple*>(&skill) != nullptr) {
        // The hook brings the suspect to the beam.
        use = Want(13, chasing && !me.hunterCapture().IsCatching() && d > 5.f && d < kGrappleReach && AimError(p) < 2.5f &&
                           CanSee(CameraPosition(), p, target));
    } else if (dynamic_cast<SmokeScreen*>(&skill) != nullptr) {
        // Smoke hides the hunter waiting by the open exit from the props walking to it.
        const std::optional<glm::vec3> exit = OpenGoalWithin(position, 6.f);
        use = Want(14, exit.has_value() && !chasing && now >= nextDecoy_);
        if (use) nextDecoy_ = now + world().random().Range(20.f, 40.f);
    } else if (dynamic_cast<DecoySkill*>(&skill) != nullptr) {
        // A hunter's decoy is a prop to everyone: an object running off while we search makes
        // the props wonder who it is.
        use = AimDecoy(me, goal_ == Goal::Search && !lead_, chasing);
    } else {
        (void)now;
    }
    if (use) PressSkill();
}

// ---- the hunter's startle, the radar, the meter and the ears ---------------------------------

void BotBrain::Startle(PlayerController& me) {
    const double now = world().time().time;
    if (!me._startleCooldownFinised || now < nextStartle_) return;
    // Where a prop may lie limp among the objects: a place a lead points to, a hot meter, or an
    // object that caught the eye close by.
    bool worth = meter_ >= kHotMeter;
    if (lead_ && FlatDistance(lead_->position, me.transform().position()) < 6.f) worth = true;
    if (GameObject* t = target_.get(); t != nullptr && goal_ == Goal::Inspect && glm::distance(t->transform().position(), me.transform().position()) < 6.f) {
        worth = true;
    }
    if (!worth) return;
    nextStartle_ = now + world().random().Range(1.5f, 4.f);
    Tap("Player/Startle");
    Logger::LogVerbose(std::string("bot: startle") + (meter_ >= kHotMeter ? " (meter hot)" : ""));
}

std::optional<float> BotBrain::ProximityReading() const {
    // The meter on the HUD, when the room has it and it shows.
    InGameUI* hud = InGameUI::Find(world());
    if (hud == nullptr || hud->_proximityMeter == nullptr || !hud->_proximityMeter->activeInHierarchy()) return std::nullopt;
    Slider* slider = hud->_proximityMeter->GetComponentInChildren<Slider>();
    if (slider == nullptr || !slider->gameObject().activeInHierarchy()) return std::nullopt;
    return slider->normalizedValue();
}

void BotBrain::ReadMeter(PlayerController& me) {
    const double now = world().time().time;
    const std::optional<float> reading = ProximityReading();
    meter_ = reading.value_or(0.f);
    if (!reading || now < nextMeterSample_) return;
    nextMeterSample_ = now + 1.0;
    const glm::vec3 here = me.transform().position();
    if (now - bestMeterAt_ > 20.0) bestMeter_ = 0.f;
    if (meter_ > bestMeter_) {
        bestMeter_ = meter_;
        bestMeterPlace_ = here;
        bestMeterAt_ = now;
    } else if (bestMeter_ > 0.f && meter_ < bestMeter_ - 0.1f && (!lead_ || lead_->why == Lead::Meter)) {
        // Colder than a moment ago: back to where it was warmest, and look around there.
        lead_ = Lead{bestMeterPlace_, now + 12.0, std::max(4.f, 20.f - 15.f * bestMeter_), Lead::Meter};
        Logger::LogVerbose("bot: the meter grows colder: back to where it was warmest");
        leadReachedAt_ = -1;
    }
}

void BotBrain::ReadRadar(PlayerController& me) {
    // A ping shows the props on the radar for a moment: where each stood, turned with our view.
    if (!radar_) {
        InGameUI* hud = InGameUI::Find(world());
        radar_ = hud != nullptr && hud->_minimap != nullptr ? hud->_minimap->GetComponent<Minimap>() : nullptr;
        if (!radar_) {
            const auto all = world().FindObjectsOfType<Minimap>();
            if (!all.empty()) radar_ = all.front();
        }
    }
    Minimap* map = radar_.get();
    const double now = world().time().time;
    if (map == nullptr || now - radarReadAt_ < 1.5) return;
    const glm::vec3 here = me.transform().position();
    const float heading = glm::radians(Minimap::Heading(CameraForward()));
    const float scale = map->_minimapScale > 0.f ? map->_minimapScale : 1.f;
    std::optional<glm::vec3> nearest;
    for (const Minimap::MarkerView& marker : map->ShownMarkers()) {
        if (marker.hunter || marker.alpha < 0.85f) continue;  // teammates; a fading dot was read already
        // Back from the map's frame to the ground: turn by the heading the other way.
        const glm::vec2 m = marker.at / scale;
        const float c = std::cos(-heading), s = std::sin(-heading);
        const glm::vec3 at = here + glm::vec3(m.x * c - m.y * s, 0.f, m.x * s + m.y * c);
        if (!nearest || FlatDistance(at, here) < FlatDistance(*nearest, here)) nearest = at;
    }
    if (!nearest) return;
    radarReadAt_ = now;
    ++pingsRead_;
    Logger::LogVerbose("bot: the radar's ping shows a prop " + std::to_string(int(FlatDistance(*nearest, here))) + " m off");
    lead_ = Lead{*nearest, now + kLeadFor, 6.f, Lead::Radar};
    leadReachedAt_ = -1;
}

void BotBrain::ListenForTaunts(PlayerController& me) {
    // Every character's taunt is heard around it: subscribe to the new ones.
    for (GameObject* player : world().FindAllWithTag("Player")) {
        PlayerController* other = player->GetComponent<PlayerController>();
        if (other == nullptr || other == &me || std::find(listening_.begin(), listening_.end(), player->id()) != listening_.end()) {
            continue;
        }
        listening_.push_back(player->id());
        Ref<PlayerController> who = other;
        other->OnTauntPlayed.Subscribe([this, who] {
            if (PlayerController* p = who.get()) heard_.push_back({world().time().time, p->transform().position(), p->_team == GameProperties::HUNTERS});
        }, this);
    }
    std::erase_if(listening_, [&](ObjectId id) { return world().FindObject(id) == nullptr; });
}

void BotBrain::HearTaunts(PlayerController& me) {
    const double now = world().time().time;
    const glm::vec3 here = me.transform().position();
    const bool hunter = *me._team == GameProperties::HUNTERS;
    for (const Heard& h : heard_) {
        if (now - h.at > 1.0 || glm::distance(h.position, here) > kHearing) continue;
        // A hunter's taunt comes with its bubble; a prop's is only heard, roughly from where.
        if (h.hunter) continue;
        if (hunter) {
            const glm::vec3 guess = h.position + glm::vec3(world().random().Range(-2.f, 2.f), 0, world().random().Range(-2.f, 2.f));
            // Newer than any ping: that is where a prop is now.
            lead_ = Lead{guess, now + kLeadFor, 5.f, Lead::Taunt};
            leadReachedAt_ = -1;
            ++tauntsHeard_;
            Logger::LogVerbose("bot: heard a prop taunt " + std::to_string(int(glm::distance(h.position, here))) + " m off");
        }
    }
    heard_.clear();
}

void BotBrain::WatchOwnTaunt(PlayerController& me) {
    // The ring on the HUD counts down to a taunt that gives a still prop away.
    PlayerAutoTaunt* autoTaunt = me.GetComponent<PlayerAutoTaunt>();
    if (autoTaunt != nullptr && watchedAutoTaunt_.get() != autoTaunt) {
        watchedAutoTaunt_ = autoTaunt;
        autoTaunt->OnCooldownUpdate.Subscribe([this](float left) { tauntLeft_ = left; }, this);
        me.OnTaunt.Subscribe([this] { OwnTaunt(); }, this);
    }
}

void BotBrain::OwnTaunt() {
    const double now = world().time().time;
    if (now - tappedTauntAt_ < 0.5) return;  // our own, by hand
    // It taunted by itself: everyone near heard where we are.
    ++autoTaunts_;
    Logger::LogVerbose("bot: the auto-taunt gave this prop away");
    tauntLeft_ = 1.f;
    PlayerController* me = Me();
    if (me == nullptr || !me->_team || *me->_team != GameProperties::PROPS) return;
    if (goal_ == Goal::Escape) return;
    const glm::vec3 here = me->transform().position();
    if (const PlayerController* hunter = NearestHunter(here, 25.f)) {
        const glm::vec3 from = hunter->transform().position();
        if (FlatDistance(from, here) > 10.f && !HunterCanSee(here)) {
            // A hunter heard it but cannot see us: away, out of its sight, before it comes to look.
            destination_ = FleePoint(here, from);
            goal_ = Goal::Hide;
            goalSince_ = now;
            fleeUntil_ = now + 4.0;
            frozenUntil_ = 0;
        } else {
            // It would see us go: an object that keeps still is just an object.
            StopWalking();
            frozenUntil_ = now + world().random().Range(3.f, 6.f);
        }
    }
}

void BotBrain::MindTheTaunt(PlayerController& me) {
    // Nearly out: a short walk starts the count again, when no hunter is near to see it.
    const double now = world().time().time;
    if (tauntLeft_ > 0.25f || goal_ != Goal::Hold || now < nextTauntDodge_) return;
    nextTauntDodge_ = now + 4.0;
    const glm::vec3 here = me.transform().position();
    if (NearestHunter(here, kHearing) == nullptr) {
        // Nobody near enough to hear: a taunt by hand now starts the count again in peace.
        Tap("Player/Taunt");
        tappedTauntAt_ = now;
        return;
    }
    // A hunter would hear it; a short walk restarts the count, unless a hunter would see it.
    if (NearestHunter(here, 12.f) != nullptr || HunterCanSee(here)) return;
    glm::vec3 there = HidingPlace(here, 12.f);
    if (FlatDistance(there, here) < 6.f) there = here + glm::vec3(world().random().Chance(0.5f) ? 6.5f : -6.5f, 0, 0);
    destination_ = there;
    goal_ = Goal::Hide;
    goalSince_ = now;
}

void BotBrain::FeelStartle(PlayerController& me) {
    // Forced up while holding still limp with stamina left: a hunter startled us from close by.
    PlayerMovement* movement = me._movement.get();
    const double now = world().time().time;
    const bool limp = movement != nullptr && movement->IsLimp();
    if (wasLimp_ && !limp && now < limpUntil_ && me.GetPlayerStamina() > 0.05f) {
        ++startled_;
        Logger::LogVerbose("bot: startled out of limp");
        noLimpUntil_ = now + 20.0;
        limpUntil_ = 0;
        if (const PlayerController* hunter = NearestHunter(me.transform().position(), 12.f); hunter != nullptr && world().random().Chance(0.5f)) {
            destination_ = FleePoint(me.transform().position(), hunter->transform().position());
            goal_ = Goal::Hide;
            goalSince_ = now;
            fleeUntil_ = now + 3.0;
        } else {
            frozenUntil_ = now + world().random().Range(2.f, 5.f);
        }
    }
    wasLimp_ = limp;
}

void BotBrain::Senses(PlayerController& me) {
    ListenForTaunts(me);
    HearTaunts(me);
    if (*me._team == GameProperties::PROPS) {
        WatchOwnTaunt(me);
        MindTheTaunt(me);
        FeelStartle(me);
        return;
    }
    Level* level = Level::Find(world());
    if (level == nullptr || !level->_state || (*level->_state != INGAME && *level->_state != GOALACTIVE)) return;
    ReadRadar(me);
    ReadMeter(me);
    Startle(me);
    if (lead_ && world().time().time > lead_->until) lead_.reset();
}

void BotBrain::EndSenses() {
    for (ObjectId id : listening_) {
        if (GameObject* o = world().FindObject(id)) {
            if (auto* p = o->GetComponent<PlayerController>()) p->OnTauntPlayed.Unsubscribe(this);
        }
    }
    listening_.clear();
    if (PlayerAutoTaunt* autoTaunt = watchedAutoTaunt_.get()) {
        autoTaunt->OnCooldownUpdate.Unsubscribe(this);
        if (auto* p = autoTaunt->GetComponent<PlayerController>()) p->OnTaunt.Unsubscribe(this);
    }
    watchedAutoTaunt_ = nullptr;
}

}  // namespace mimicry
