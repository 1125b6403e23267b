// The HUD as the tutorial's lessons want it: each layout shows the pieces its lesson is about
// and hides the rest, so a new player meets the display one part at a time.
#include "interface/in_game_ui.h"

#include <initializer_list>

#include "interface/corner_status_panel.h"
#include "platform/ui.h"

namespace mimicry {
namespace {

// The HUD's pieces by the part of the lesson they belong to. A piece may be missing (a HUD
// without touch controls, a meter not on this display): it is passed over.
constexpr std::initializer_list<const char*> kTransformButton = {"TouchTransformButton"};
constexpr std::initializer_list<const char*> kSkillCooldown = {"SkillDesktop", "TouchSkillButton"};
constexpr std::initializer_list<const char*> kCopiesLeft = {"CopyButton", "TouchCopyButton"};
constexpr std::initializer_list<const char*> kCameraState = {"LockedCamIcon", "FreeCamIcon"};
constexpr std::initializer_list<const char*> kTaunt = {"AutoTaunt", "TouchTauntButton"};
// The limp key and the stamina it spends, the hunter's startle; the proximity meter beside them.
constexpr std::initializer_list<const char*> kMiddleBottom = {"StartleButtonDesktop", "TouchHideButton",
                                                              "StaminaMeterDesktop", "StaminaMeter"};
constexpr std::initializer_list<const char*> kProximityIndicator = {"ProximityMeter", "ProximityIndicator"};
constexpr std::initializer_list<const char*> kTeamCard = {"TeamCard"};
// The tutorial is no round of a game: no round number at the top.
constexpr std::initializer_list<const char*> kRoundPill = {"RoundPill"};

void SetActive(GameObject* go, bool on) {
    if (go != nullptr) go->SetActive(on);
}

void Switch(const InGameUI& ui, std::initializer_list<const char*> names, bool on) {
    for (const char* name : names) {
        if (Transform* found = ui.transform().FindDeep(name)) found->gameObject().SetActive(on);
    }
}

void SwitchFirstChild(const InGameUI& ui, const char* name, bool on) {
    if (ui.transform().childCount() == 0) return;
    if (Transform* found = ui.transform().GetChild(0).FindDeep(name)) found->gameObject().SetActive(on);
}

}  // namespace

void InGameUI::TutorialStage1() {
    ResetAllPanels();
    // The start button sets the character up as a round's Ready panel would; the tutorial
    // never shows that panel.
    OnStartClicked();
    SetActive(_helperPanel, false);
    SetActive(_inGamePanel, true);
    SetActive(_waitingPanel, false);
    Switch(*this, kTeamCard, false);
    Switch(*this, kRoundPill, false);
    SetActive(_hunterCountLabel != nullptr ? &_hunterCountLabel->gameObject() : nullptr, false);
    SetActive(_escapeScoreLabel != nullptr ? &_escapeScoreLabel->gameObject() : nullptr, false);
    SetActive(_hideScoreLabel != nullptr ? &_hideScoreLabel->gameObject() : nullptr, false);
    Switch(*this, kMiddleBottom, false);
    Switch(*this, kProximityIndicator, false);
    SwitchFirstChild(*this, "StatusLabels", false);
    SetActive(_cornerStatusPanel != nullptr ? &_cornerStatusPanel->gameObject() : nullptr, false);
    SetActive(_chatPanel, false);
    Switch(*this, kTransformButton, false);
    Switch(*this, kSkillCooldown, false);
    Switch(*this, kCopiesLeft, false);
    Switch(*this, kCameraState, false);
    Switch(*this, kTaunt, false);
}

void InGameUI::MovementStage() {
    TutorialStage1();
    // The touch controls show themselves on a touch screen only.
    Switch(*this, {"TouchControls"}, true);
}

void InGameUI::TransformStage() { Switch(*this, kTransformButton, true); }

void InGameUI::TutorialCopyStage() { Switch(*this, kCopiesLeft, true); }

void InGameUI::TutorialHideStage() {
    Switch(*this, kMiddleBottom, true);
    Switch(*this, kProximityIndicator, false);
}

void InGameUI::TutorialTauntStage() { Switch(*this, kTaunt, true); }

void InGameUI::TutorialSkillStage() {
    TutorialStage1();
    SetActive(_waitingPanel, false);
    Switch(*this, kSkillCooldown, true);
    Switch(*this, kCopiesLeft, false);
    Switch(*this, kTransformButton, false);
    Switch(*this, kCameraState, false);
    SwitchFirstChild(*this, "StatusLabels", false);
}

void InGameUI::CapturePropStage() {
    Switch(*this, kTransformButton, false);
    Switch(*this, kSkillCooldown, false);
}

}  // namespace mimicry
