// The character tab of the main menu: one panel of item buttons per kind (hunters, hats, faces,
// taunts, prop items), the turning previews, the unlock button that buys a locked item, and the
// skill carousel with its level locks.
//
// A panel makes one button per catalogue item, in catalogue order, with the empty choice
// ("None", or the basic hunter "Default") first. A button shows the item's icon, its name and,
// while the item is locked, a lock with the price. A hidden item (a level reward) has no
// visible button until it is owned. Clicking an item always puts it on the preview; an owned or
// free one is also chosen, a locked one offers the unlock button instead, and buying it spends
// exactly its price, owns it and chooses it.
#pragma once

#include <string>

#include "interface/button_on_click.h"
#include "lobby/room_panel.h"
#include "platform/engine.h"
#include "platform/graphics.h"

namespace mimicry {

// An item's name as the player reads it, the same on every screen and in the player's language:
// the language tables name every item ("Classic", "None", "Top Hat"); one they do not name yet
// reads as its file name in words ("GlueGunBlackYellow" is "Glue Gun Black Yellow").
std::string ItemLabel(int type, const std::string& name);

class CustomizationButton;
class PlayerPreview;
class PropPreview;
class UnlockButton;

class CustomizationPanel : public Component {
    MIMICRY_COMPONENT(CustomizationPanel)
public:
    int _type = 0;                        // the ITEMTYPE of the panel
    GameObject* _templateButton = nullptr;  // hidden; copied once per item
    GameObject* _content = nullptr;       // parent of the buttons
    UnlockButton* _unlockButton = nullptr;
    PlayerPreview* _playerPreview = nullptr;
    PropPreview* _propPreview = nullptr;
    GameObject* _shownName = nullptr;     // Text: the name of the item last clicked

    void Populate();
    void Refresh();
    // The button of an item, or null.
    CustomizationButton* ButtonOf(const std::string& name) const;

    void OnStart() override;
    void OnEnabled() override;

private:
    bool _populated = false;
};

class CustomizationButton : public ButtonOnClick {
    MIMICRY_COMPONENT(CustomizationButton)
public:
    GameObject* _lock = nullptr;     // lock marker, with the price text `_price` in it
    GameObject* _price = nullptr;    // Text
    GameObject* _image = nullptr;    // Image: the icon
    GameObject* _text = nullptr;     // Text: the item's name
    GameObject* _selectedMark = nullptr;  // shown on the chosen item
    int _type = 0;
    CustomizationPanel* _panel = nullptr;

    const std::string& itemName() const { return gameObject().name(); }
    void Initialize(const std::string& name, bool selected);
    void Refresh();
    void OnClick() override;
    // Puts the item on the panel's preview (a taunt plays instead).
    void ApplyCustomization();
};

// Buys the item of the button that last offered it.
class UnlockButton : public ButtonOnClick {
    MIMICRY_COMPONENT(UnlockButton)
public:
    GameObject* _costText = nullptr;    // Text
    Color _enabledColor{0.47f, 0.74f, 0.38f, 1.f};
    Color _disabledColor{0.45f, 0.48f, 0.55f, 1.f};
    GameObject* _foreground = nullptr;  // its Image takes the colours
    GameObject* _unlockPopup = nullptr;  // "not enough coins", with in and out transitions
    CustomizationButton* _customizationButton = nullptr;
    int _price = 0;

    void Init(CustomizationButton* button, int price);
    void OnClick() override;
    // Shown and coloured for the balance now (the balance may change while it shows).
    void OnUpdate() override;
};

// The turning hunter of the character tab, with the chosen (or previewed) hat and face.
class PlayerPreview : public Component {
    MIMICRY_COMPONENT(PlayerPreview)
public:
    float _rotateSpeed = 5.f;        // degrees per second while turning by itself
    float _rotateSensitivity = 20.f;
    float _dampening = 2.f;
    float _timer = 0.f;
    bool _autoRotate = true;
    float _velocity = 0.f;           // degrees per frame after a drag

    // Puts the chosen hunter, hat and face on the model.
    void Init();
    void ApplyHunter(const std::string& name);
    void ApplyHat(const std::string& name);
    void ApplyFace(const std::string& name);
    void AddVelocity(float v);
    GameObject* model() const;
    const std::string& hunter() const { return _hunter; }
    const std::string& hat() const { return _hat; }
    const std::string& face() const { return _face; }

    void OnStart() override;
    void OnUpdate() override;

private:
    std::string _hunter, _hat, _face;
};

// The prop item on its pillow.
class PropPreview : public Component {
    MIMICRY_COMPONENT(PropPreview)
public:
    GameObject* _propPillow = nullptr;
    float _rotateSpeed = 12.f;  // degrees per second

    void Init();
    void ApplyProp(const std::string& name);
    const std::string& prop() const { return _prop; }
    GameObject* current() const;

    void OnStart() override;
    void OnUpdate() override;

private:
    std::string _prop;
    float _pop = 1.f;  // the spawn hop, 0..1
};

// The drag area over the preview's picture: dragging sideways turns the model.
class PlayerImage : public Component {
    MIMICRY_COMPONENT(PlayerImage)
public:
    PlayerPreview* _playerPreview = nullptr;
    glm::vec2 _lastPos{0.f};

    // One drag step to `position` (screen pixels).
    void Drag(const glm::vec2& position);
    void OnUpdate() override;

private:
    bool _dragging = false;
};

// Plays a taunt of the taunt panel.
class TauntPreviewButton : public ButtonOnClick {
    MIMICRY_COMPONENT(TauntPreviewButton)
public:
    std::string _taunt;
    void OnClick() override;
};

// The skill carried into games: a carousel whose children are named like the skills. A skill
// above the player's level shows its lock and the level it comes with; the carousel stores
// the shown skill either way, and a locked one never reaches a game (it is checked where the
// skill is attached).
class SkillSelectionPanel : public SelectionPanel {
    MIMICRY_COMPONENT(SkillSelectionPanel)
public:
    GameObject* _lock = nullptr;
    GameObject* _lockLevel = nullptr;     // Text: the level the skill comes with
    GameObject* _startGameButton = nullptr;  // optional: made unusable for a locked skill
    GameObject* _skillName = nullptr;     // Text
    std::string _selectedSkill;
    Color _startButtonColor{1.f, 1.f, 1.f, 1.f};

    void CheckSkill();
    bool locked() const { return _locked; }
    void UpdateState() override;
    void OnStart() override;

private:
    bool _locked = false;
};

}  // namespace mimicry
