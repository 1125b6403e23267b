/*
 * Runs the menus where cosmetic items are tried on, bought and selected, and the carousel where a
 * skill is picked. A panel clones its template button once per catalogue item; a click dresses the
 * preview, then either selects a free or owned item or passes a locked one to the UnlockButton.
 * Buying spends the coins, records the ownership, selects the item and refreshes the panel, in
 * that order. Selection, ownership and balance live in Customization, Unlockables and Economy, so
 * Refresh reads them anew. What a preview wears may therefore differ from the stored choice.
 */
#include "progression/customization_menu.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "interface/ui_transition.h"
#include "match/game_properties.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "player/hunter_base.h"
#include "progression/customization.h"
#include "progression/economy.h"
#include "progression/item_icons.h"
#include "progression/item_type.h"
#include "progression/level_rewards.h"
#include "progression/unlockables.h"
#include "settings/localization.h"
#include "settings/sfx_music_manager.h"
#include "skills/skill.h"

namespace mimicry {

MIMICRY_REGISTER(CustomizationPanel, Field("_type", &CustomizationPanel::_type),
                 Field("_templateButton", &CustomizationPanel::_templateButton),
                 Field("_content", &CustomizationPanel::_content),
                 Field("_unlockButton", &CustomizationPanel::_unlockButton),
                 Field("_playerPreview", &CustomizationPanel::_playerPreview),
                 Field("_propPreview", &CustomizationPanel::_propPreview),
                 Field("_shownName", &CustomizationPanel::_shownName));
MIMICRY_REGISTER(CustomizationButton, Field("_lock", &CustomizationButton::_lock),
                 Field("_price", &CustomizationButton::_price), Field("_image", &CustomizationButton::_image),
                 Field("_text", &CustomizationButton::_text), Field("_selectedMark", &CustomizationButton::_selectedMark));
MIMICRY_REGISTER(UnlockButton, Field("_costText", &UnlockButton::_costText),
                 Field("_enabledColor", &UnlockButton::_enabledColor),
                 Field("_disabledColor", &UnlockButton::_disabledColor), Field("_foreground", &UnlockButton::_foreground),
                 Field("_unlockPopup", &UnlockButton::_unlockPopup));
MIMICRY_REGISTER(PlayerPreview, Field("_rotateSpeed", &PlayerPreview::_rotateSpeed),
                 Field("_rotateSensitivity", &PlayerPreview::_rotateSensitivity),
                 Field("_dampening", &PlayerPreview::_dampening));
MIMICRY_REGISTER(PropPreview, Field("_propPillow", &PropPreview::_propPillow),
                 Field("_rotateSpeed", &PropPreview::_rotateSpeed));
MIMICRY_REGISTER(PlayerImage, Field("_playerPreview", &PlayerImage::_playerPreview));
MIMICRY_REGISTER(TauntPreviewButton, Field("_taunt", &TauntPreviewButton::_taunt));
MIMICRY_REGISTER(SkillSelectionPanel, Field("_preferenceKey", &SkillSelectionPanel::_preferenceKey),
                 Field("_defaultChild", &SkillSelectionPanel::_defaultChild),
                 Field("_nextButton", &SkillSelectionPanel::_nextButton),
                 Field("_previousButton", &SkillSelectionPanel::_previousButton),
                 Field("_listParent", &SkillSelectionPanel::_listParent), Field("_lock", &SkillSelectionPanel::_lock),
                 Field("_lockLevel", &SkillSelectionPanel::_lockLevel),
                 Field("_startGameButton", &SkillSelectionPanel::_startGameButton),
                 Field("_skillName", &SkillSelectionPanel::_skillName));

namespace {

void SetText(GameObject* object, const std::string& value) {
    // Scene fields may be left unset, so callers pass them on without testing them first.
    if (object == nullptr) return;
    if (Text* text = object->GetComponent<Text>()) text->SetText(value);
}

bool Owned(World& world, int type, const std::string& name) { return world.Get<Unlockables>().IsUnlocked(type, name); }

// A copy keeps its fields as they were: one that named a part of the template must name the
// same part of the copy.
GameObject* SamePart(GameObject* part, GameObject& original, GameObject& copy) {
    if (part == nullptr) return nullptr;
    if (part == &original) return &copy;
    std::string path;
    // Climbs from the part to the template's root and collects the names on the way: a "Price"
    // under "Info" becomes "Info/Price". The root's own name is left out, so a renamed copy is
    // searched the same way.
    for (Transform* t = &part->transform(); t != nullptr && t != &original.transform(); t = t->parent()) {
        if (t->parent() == nullptr) return part;  // outside the template: kept as it is
        path = path.empty() ? t->gameObject().name() : t->gameObject().name() + "/" + path;
    }
    // The lookup goes by name, so the children of the copy must still have the names they had in
    // the template.
    Transform* found = copy.transform().Find(path);
    return found != nullptr ? &found->gameObject() : nullptr;
}

}  // namespace

// Tries three sources in turn: the fixed words for an empty choice or the basic hunter, the
// language tables, and last the name itself split into words.
std::string ItemLabel(int type, const std::string& name) {
    if (type != HUNTER && name == Customization::DefaultName(HAT)) return Localization::GetLocalized("progression.none");
    if (type == HUNTER && name == Customization::DefaultName(HUNTER)) {
        return Localization::GetLocalized("progression.basichunter");
    }
    // Every item has its name in the language tables ("progression.hat.tophat"; a taunt is its
    // written sound, "progression.taunt.hahaha"); a new item without one reads as its file name.
    static constexpr std::pair<int, const char*> kKinds[] = {
        {HUNTER, "hunter"}, {HAT, "hat"}, {FACE, "face"}, {TAUNT, "taunt"}, {PROP, "prop"}};
    for (const auto& [kind, word] : kKinds) {
        if (kind != type) continue;
        std::string key = std::string("progression.") + word + ".";
        // The cast matters: std::tolower is undefined for a negative value, which a plain char can
        // hold for non-ASCII bytes.
        for (const char c : name) key += char(std::tolower(static_cast<unsigned char>(c)));
        if (Localization::Of(World::Current()).Has(key)) return Localization::GetLocalized(key);
    }
    // A space goes in only where a capital follows a small letter: "TopHat" becomes "Top Hat",
    // while "UFOHat" stays in one piece because the H follows a capital.
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool upper = std::isupper(c) != 0;
        const bool afterLower = i > 0 && std::islower(static_cast<unsigned char>(name[i - 1])) != 0;
        if (upper && afterLower) out += ' ';
        out += name[i];
    }
    return out;
}

// ---- panels ---------------------------------------------------------------------------------

void CustomizationPanel::OnStart() {
    // The previews stand in the scene, outside the menu's template.
    if (_playerPreview == nullptr) _playerPreview = world().FindObjectOfType<PlayerPreview>();
    if (_propPreview == nullptr) _propPreview = world().FindObjectOfType<PropPreview>();
    // The template is a pattern and not an item, so it stays hidden except for the moment in which
    // Populate copies it.
    if (_templateButton != nullptr) _templateButton->SetActive(false);
    Populate();
}

void CustomizationPanel::OnEnabled() {
    // An offer left from the last opening is dropped; a click on a locked item brings the button
    // back.
    if (_unlockButton != nullptr) _unlockButton->gameObject().SetActive(false);
    // Ownership changes elsewhere (a level reward, the pre-game screen): every opening shows it.
    if (!_populated) return;
    Refresh();
    // Puts the stored choice back into the label, which may still name a locked item that was only
    // tried on.
    SetText(_shownName, ItemLabel(_type, world().Get<Customization>().GetSelectedName(_type)));
}

// Adds buttons without removing earlier ones, so a second call would list each item twice. OnStart
// makes the one call, and `_populated` tells OnEnabled that there is something to refresh.
void CustomizationPanel::Populate() {
    if (_templateButton == nullptr || _content == nullptr) {
        Logger::LogError("CustomizationPanel on " + gameObject().name() + " has no template button or content");
        return;
    }
    _populated = true;
    const Customization& catalogue = world().Get<Customization>();
    const std::string selected = catalogue.GetSelectedName(_type);
    const std::string first = Customization::DefaultName(_type);
    // These point into the catalogue's own list, which must not be reloaded while the buttons are
    // being built.
    std::vector<const CatalogueItem*> items;
    for (const CatalogueItem& item : catalogue.GetTypeDictionary(_type)) items.push_back(&item);
    // The empty choice (or the basic hunter) leads; taunts keep catalogue order.
    if (_type != TAUNT) {
        // A stable partition moves the default to the front and keeps the rest in order: A, D, B
        // with D as the default becomes D, A, B.
        std::stable_partition(items.begin(), items.end(), [&](const CatalogueItem* i) { return i->name == first; });
    }
    for (const CatalogueItem* item : items) {
        // Copied while shown, so the copy's components start at once.
        _templateButton->SetActive(true);
        GameObject* copy = world().Clone(*_templateButton, &_content->transform());
        _templateButton->SetActive(false);
        if (copy == nullptr) continue;
        // ButtonOf finds a button by this object name, so it has to be the exact item name and not
        // the translated label.
        copy->SetName(item->name);
        auto* button = copy->GetComponent<CustomizationButton>();
        if (button == nullptr) continue;
        // Without this step a copy could write its label, price and lock into the template's parts
        // instead of its own.
        for (GameObject** part : {&button->_lock, &button->_price, &button->_image, &button->_text, &button->_selectedMark}) {
            *part = SamePart(*part, *_templateButton, *copy);
        }
        // Type and panel have to be set before Initialize, which needs them for the label, the
        // picture and the preview.
        button->_type = _type;
        button->_panel = this;
        button->Initialize(item->name, item->name == selected);
    }
}

void CustomizationPanel::Refresh() {
    if (_content == nullptr) return;
    for (Transform* child : _content->transform().children()) {
        if (auto* button = child->gameObject().GetComponent<CustomizationButton>()) button->Refresh();
    }
}

// Null when the list has no child of that name or the child is no item button.
CustomizationButton* CustomizationPanel::ButtonOf(const std::string& name) const {
    if (_content == nullptr) return nullptr;
    Transform* t = _content->transform().Find(name);
    return t != nullptr ? t->gameObject().GetComponent<CustomizationButton>() : nullptr;
}

// ---- item buttons -----------------------------------------------------------------------------

void CustomizationButton::Initialize(const std::string& name, bool selected) {
    SetText(_text, ItemLabel(_type, name));
    if (_image != nullptr) {
        if (Image* image = _image->GetComponent<Image>()) {
            // An empty sprite name stands for "no picture"; the fill then turns fully transparent
            // and only the outline is left to see.
            image->sprite = world().Get<ItemIcons>().Sprite(_type, name);
            if (image->sprite.empty()) {
                // The empty choice: an empty ring where a picture would be.
                image->color = Color{0.f, 0.f, 0.f, 0.f};
                image->circle = true;
                image->outlineColor = Color{0.62f, 0.67f, 0.78f, 0.8f};
            }
        }
    }
    if (auto* play = gameObject().GetComponentInChildren<TauntPreviewButton>(true)) play->_taunt = name;
    // While the list is being built, the stored choice goes straight onto the preview and into the
    // panel's label, without a click.
    if (selected) {
        ApplyCustomization();
        if (_panel != nullptr) SetText(_panel->_shownName, ItemLabel(_type, name));
    }
    Refresh();
}

void CustomizationButton::Refresh() {
    // If the template stands among the list's children, a panel refresh reaches it too, and the
    // code below would switch it on. An item must therefore never be called "Template".
    if (gameObject().name() == "Template") return;
    const Customization& catalogue = world().Get<Customization>();
    const std::string& name = itemName();
    if (catalogue.IsItemHidden(_type, name)) {
        // The button is switched off but stays in the list, so a later Refresh can show it once
        // the item is unlocked.
        gameObject().SetActive(false);
        if (_lock != nullptr) _lock->SetActive(false);
        return;
    }
    gameObject().SetActive(true);
    const int price = catalogue.GetItemPrice(_type, name);
    // A free item is never locked, even with no ownership recorded for it; a priced one is locked
    // until Unlockables has it.
    const bool locked = price > 0 && !Owned(world(), _type, name);
    if (_lock != nullptr) _lock->SetActive(locked);
    SetText(_price, std::to_string(price));
    // Compares with the stored choice, so an item that is only tried on does not get the mark.
    if (_selectedMark != nullptr) _selectedMark->SetActive(catalogue.GetSelectedName(_type) == name);
}

// The item is tried on first, whether or not it is owned; what follows decides between selecting
// it and offering it for sale.
void CustomizationButton::OnClick() {
    ApplyCustomization();
    Customization& catalogue = world().Get<Customization>();
    const std::string& name = itemName();
    const int price = catalogue.GetItemPrice(_type, name);
    UnlockButton* unlock = _panel != nullptr ? _panel->_unlockButton : nullptr;
    if (_panel != nullptr) SetText(_panel->_shownName, ItemLabel(_type, name));
    if (price <= 0 || Owned(world(), _type, name)) {
        // Takes away the offer for a locked item clicked earlier, which no longer matches what is
        // on show.
        if (unlock != nullptr) unlock->gameObject().SetActive(false);
        catalogue.Select(_type, name);
        // The whole panel is refreshed, not just this button, so the mark also leaves the item
        // selected before.
        if (_panel != nullptr) _panel->Refresh();
        return;
    }
    // A locked item is only tried on.
    if (unlock != nullptr) {
        // Switched on before Init, because Init runs OnUpdate, which may switch the button off
        // again; the other order would undo that.
        unlock->gameObject().SetActive(true);
        unlock->Init(this, price);
    }
}

// Changes the preview and stores nothing. A taunt has nothing to wear, so it falls through to the
// default case.
void CustomizationButton::ApplyCustomization() {
    if (_panel == nullptr) return;
    const std::string& name = itemName();
    switch (_type) {
        case HUNTER:
            if (_panel->_playerPreview != nullptr) _panel->_playerPreview->ApplyHunter(name);
            break;
        case HAT:
            if (_panel->_playerPreview != nullptr) _panel->_playerPreview->ApplyHat(name);
            break;
        case FACE:
            if (_panel->_playerPreview != nullptr) _panel->_playerPreview->ApplyFace(name);
            break;
        case PROP:
            if (_panel->_propPreview != nullptr) _panel->_propPreview->ApplyProp(name);
            break;
        default:
            break;
    }
}

// ---- unlock button ----------------------------------------------------------------------------

void UnlockButton::Init(CustomizationButton* button, int price) {
    _customizationButton = button;
    _price = price;
    SetText(_costText, Localization::GetLocalized("progression.buyfor", price));
    // Called by hand so that the colour already fits the new price, without waiting for the next
    // frame's update.
    OnUpdate();
}

// Reads the balance anew on each update, so the colour follows coins gained or spent while the
// offer stands.
void UnlockButton::OnUpdate() {
    // It offers the item of a panel that shows: another tab takes the offer away.
    if (_customizationButton == nullptr || !_customizationButton->gameObject().activeInHierarchy()) {
        gameObject().SetActive(false);
        return;
    }
    if (_foreground == nullptr) return;
    // A balance equal to the price is enough: 50 coins buy an item for 50. OnClick draws the line
    // at the same place.
    const bool enough = world().Get<Economy>().GetCurrency() >= _price;
    if (Image* image = _foreground->GetComponent<Image>()) image->color = enough ? _enabledColor : _disabledColor;
}

void UnlockButton::OnClick() {
    if (_customizationButton == nullptr) return;
    Economy& economy = world().Get<Economy>();
    // Too few coins open the popup, if there is one, and leave the offer standing.
    if (economy.GetCurrency() < _price) {
        if (_unlockPopup != nullptr) UITransition::TransitionIn(*_unlockPopup);
        return;
    }
    // Payment comes before the unlock: if the spending is refused, nothing is unlocked or
    // selected.
    if (!economy.SpendCurrency(_price)) return;
    const int type = _customizationButton->_type;
    const std::string name = _customizationButton->itemName();
    world().Get<Unlockables>().Unlock(type, name);
    // A bought item is selected at once; the refresh below then removes its lock and moves the
    // mark to it.
    world().Get<Customization>().Select(type, name);
    if (_customizationButton->_panel != nullptr) {
        _customizationButton->_panel->Refresh();
    } else {
        _customizationButton->Refresh();
    }
    gameObject().SetActive(false);
}

// ---- previews ---------------------------------------------------------------------------------

GameObject* PlayerPreview::model() const {
    // The model is whatever stands as the first child, so nothing else may be placed ahead of it
    // under the preview.
    return transform().childCount() > 0 ? &transform().GetChild(0).gameObject() : nullptr;
}

void PlayerPreview::OnStart() { Init(); }

void PlayerPreview::Init() {
    const Customization& catalogue = world().Get<Customization>();
    // Hat and face are set before ApplyHunter, which puts both on the model it builds.
    _hat = catalogue.GetSelectedHatName();
    _face = catalogue.GetSelectedFaceName();
    ApplyHunter(catalogue.GetSelectedHunterName());
}

void PlayerPreview::ApplyHunter(const std::string& name) {
    // The new model takes over the old one's angle, so changing hunters in mid-turn does not make
    // the figure jump: at 130 degrees the next one starts at 130.
    float yaw = 0.f;
    if (GameObject* old = model()) {
        yaw = old->transform().localEulerAngles().y;
        // Detached at once, whenever Destroy really frees it: while it was still the first child,
        // model() would return it and the hat and face below would go to the old figure.
        old->transform().SetParent(nullptr, false);
        old->SetActive(false);
        world().Destroy(*old);
    }
    const Customization& catalogue = world().Get<Customization>();
    _hunter = catalogue.Checked(HUNTER, name);
    GameObject* hunter = BuildShowpiece(world(), catalogue.PathOf(HUNTER, _hunter), &transform());
    // The stand is empty now, but `_hat` and `_face` are kept and go onto the next hunter that can
    // be built.
    if (hunter == nullptr) return;
    hunter->transform().SetLocalEulerAngles({0.f, yaw, 0.f});
    // A newly built model wears nothing of the player's choice yet, so hat and face are put on
    // again after each change of hunter.
    ApplyHat(_hat);
    ApplyFace(_face);
}

void PlayerPreview::ApplyHat(const std::string& name) {
    const Customization& catalogue = world().Get<Customization>();
    // Remembered even when there is no model to wear it, so the next ApplyHunter can use it.
    _hat = catalogue.Checked(HAT, name);
    GameObject* m = model();
    // The HunterBase is looked for on the model's root; a model without one is shown but cannot be
    // dressed.
    HunterBase* base = m != nullptr ? m->GetComponent<HunterBase>() : nullptr;
    if (base != nullptr) base->SpawnHat(catalogue.PathOf(HAT, _hat));
}

void PlayerPreview::ApplyFace(const std::string& name) {
    const Customization& catalogue = world().Get<Customization>();
    _face = catalogue.Checked(FACE, name);
    GameObject* m = model();
    HunterBase* base = m != nullptr ? m->GetComponent<HunterBase>() : nullptr;
    if (base != nullptr) base->SpawnFace(catalogue.PathOf(FACE, _face));
}

void PlayerPreview::AddVelocity(float v) {
    // Drags add up, so several quick moves in one direction turn the model faster, and a move the
    // other way slows it down.
    _velocity += _rotateSensitivity * v;
    _autoRotate = false;
    _timer = 0.f;
}

void PlayerPreview::OnUpdate() {
    GameObject* m = model();
    if (m == nullptr) return;
    const float dt = world().time().deltaTime;
    float turn;
    if (_autoRotate) {
        turn = _rotateSpeed * dt;
    } else {
        // A flick keeps turning and slows down; once it has all but stopped the model turns by
        // itself again.
        _timer += dt;
        // With dt 0.02 and a dampening of 5 the speed keeps 0.9 of its value. The clamp holds a
        // long frame at 0; a negative factor would turn the model backwards.
        _velocity *= std::clamp(1.f - dt * _dampening, 0.f, 1.f);
        turn = _velocity;
        if (std::abs(_velocity) <= 0.01f) _autoRotate = true;
    }
    m->transform().SetLocalEulerAngles({0.f, m->transform().localEulerAngles().y + turn, 0.f});
}

// Returns the first child that is not the pillow, so one prop at a time may stand here besides it.
GameObject* PropPreview::current() const {
    for (Transform* child : transform().children()) {
        if (&child->gameObject() != _propPillow) return &child->gameObject();
    }
    return nullptr;
}

void PropPreview::OnStart() {
    // Hidden until ApplyProp has found a prop to put on it.
    if (_propPillow != nullptr) _propPillow->SetActive(false);
    Init();
}

void PropPreview::Init() { ApplyProp(world().Get<Customization>().GetSelectedPropName()); }

void PropPreview::ApplyProp(const std::string& name) {
    if (GameObject* old = current()) {
        // Has to leave the preview before the new prop is built, or current() would go on
        // returning the old one.
        old->transform().SetParent(nullptr, false);
        old->SetActive(false);
        world().Destroy(*old);
    }
    const Customization& catalogue = world().Get<Customization>();
    _prop = catalogue.Checked(PROP, name);
    // The copy has no body and no network view: on show, it stays where it is put.
    GameObject* prop = BuildShowpiece(world(), catalogue.PathOf(PROP, _prop), &transform());
    // The default prop stands for "nothing chosen", so it gets no pillow and does not restart the
    // hop.
    const bool real = prop != nullptr && _prop != Customization::DefaultName(PROP);
    if (_propPillow != nullptr) _propPillow->SetActive(real);
    if (real) {
        prop->transform().SetLocalPosition({0.f, 0.f, 0.f});
        // Starts the arrival hop again for OnUpdate to play.
        _pop = 0.f;
    }
}

void PropPreview::OnUpdate() {
    GameObject* prop = current();
    if (prop == nullptr) return;
    const float dt = world().time().deltaTime;
    // Arrives with a little hop and keeps turning on its pillow.
    _pop = std::min(1.f, _pop + dt * 2.f);
    // `_pop` runs from 0 to 1 in half a second. At 0.5 the prop is 0.25 up at scale 0.8; at 1 it
    // is back down at full size, and from then on only the turning goes on.
    const float hop = std::sin(_pop * 3.14159265f) * 0.25f;
    prop->transform().SetLocalPosition({0.f, hop, 0.f});
    const float scale = 0.6f + 0.4f * _pop;
    prop->transform().SetLocalScale(glm::vec3(scale));
    prop->transform().SetLocalEulerAngles({0.f, prop->transform().localEulerAngles().y + _rotateSpeed * dt, 0.f});
}

void PlayerImage::Drag(const glm::vec2& position) {
    if (_playerPreview == nullptr) return;
    // At least 1, so a screen without a size cannot cause a division by zero.
    const float width = float(std::max(1, Graphics::Of(world()).screenSize().x));
    // Measured as a share of the screen width, so a drag feels alike at any resolution: from x 600
    // to 500 on a screen 1000 wide passes 0.1. A move to the left counts as positive.
    _playerPreview->AddVelocity((_lastPos.x - position.x) / width);
    _lastPos = position;
}

void PlayerImage::OnUpdate() {
    // Searched for again on each update until the preview exists, so the order in which the scene
    // starts does not matter.
    if (_playerPreview == nullptr) _playerPreview = world().FindObjectOfType<PlayerPreview>();
    const auto* button = gameObject().GetComponent<Button>();
    const bool pressed = button != nullptr && button->pressed();
    const glm::vec2 pointer = UISystem::Of(world()).pointerScreen();
    // A drag area, not a button to tab to: it never keeps the keyboard focus.
    UISystem& ui = UISystem::Of(world());
    if (button != nullptr && ui.focused() == button) ui.SetFocus(nullptr);
    // The first pressed frame only notes where the drag begins; otherwise the model would be flung
    // by the distance from where the last drag ended.
    if (pressed && !_dragging) _lastPos = pointer;
    // A pointer that is held still sends nothing, so the preview slows down under it.
    if (pressed && _dragging && pointer != _lastPos) Drag(pointer);
    _dragging = pressed;
}

void TauntPreviewButton::OnClick() {
    // The name is filled in by the item button's Initialize; until then a click plays nothing.
    if (_taunt.empty()) return;
    if (SFXMusicManager* sound = SFXMusicManager::InstanceIn(world())) sound->PlayTaunt2D(_taunt);
}

// ---- skill carousel ---------------------------------------------------------------------------

void SkillSelectionPanel::OnStart() {
    // Only the skills this build carries can be chosen.
    if (_listParent != nullptr) {
        // Collected first and removed afterwards, because detaching a child changes the list that
        // the loop walks.
        std::vector<GameObject*> missing;
        for (Transform* child : _listParent->transform().children()) {
            // A skill counts as present when a component is registered under the name derived from
            // the list entry, so entries must be named after their skills.
            if (ComponentRegistry::Instance().Find(Skill::ComponentNameFor(child->gameObject().name())) == nullptr) {
                missing.push_back(&child->gameObject());
            }
        }
        for (GameObject* m : missing) {
            m->transform().SetParent(nullptr, false);
            m->SetActive(false);
            world().Destroy(*m);
        }
    }
    // The base starts last, so it finds only the entries that are left.
    SelectionPanel::OnStart();
}

void SkillSelectionPanel::UpdateState() {
    // The base goes first, so CheckSkill looks at the entry as it stands after the change.
    SelectionPanel::UpdateState();
    CheckSkill();
}

void SkillSelectionPanel::CheckSkill() {
    GameObject* item = GetSelectedItem();
    // With no entry selected, the name, the lock and the start button stay as they were.
    if (item == nullptr) return;
    _selectedSkill = item->name();
    // Only the key is put in small letters, so an entry "Dash" reads "skills.dash";
    // `_selectedSkill` keeps its spelling for the level lookup below.
    std::string key = "skills." + _selectedSkill;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    SetText(_skillName, Localization::GetLocalized(key));
    const int required = world().Get<LevelRewards>().RequiredLevel(_selectedSkill);
    // Reaching the level is enough: a skill for level 5 is locked at level 4 and open at 5.
    _locked = world().Get<Economy>().GetLevel() < required;
    if (_lock != nullptr) _lock->SetActive(_locked);
    // The empty string clears the text left by a locked skill shown before.
    SetText(_lockLevel, _locked ? Localization::GetLocalized("progression.unlocksat", required) : std::string());
    // A locked skill shows faded.
    if (Image* disc = item->GetComponent<Image>()) disc->color.a = _locked ? 0.35f : 1.f;
    // Both states are written each time, so moving on from a locked skill to an open one makes the
    // start button usable again and gives it back its colour.
    if (_startGameButton != nullptr) {
        if (auto* start = _startGameButton->GetComponent<Button>()) start->interactable = !_locked;
        if (auto* image = _startGameButton->GetComponent<Image>()) {
            image->color = _locked ? Color{0.5f, 0.f, 0.f, 0.5f} : _startButtonColor;
        }
    }
}

}  // namespace mimicry
