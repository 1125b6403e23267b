// The catalogue of cosmetic items (hunter models, hats, faces, taunts, prop items) and the
// player's choice of each kind.
//
// The catalogue is the list of item templates in "templates/Items/Catalogue" (one list of
// resource paths per kind; the last path component is the item's name). Each template carries
// an Item component with its price and hidden flag. Every name that comes from outside, the
// preference store or another client's call, goes through Checked before it becomes a content
// path: a name the catalogue does not know becomes the kind's default item, with a warning.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "progression/item_type.h"

namespace mimicry {

// On every item template: what it costs and whether the menus list it before it is owned.
class Item : public Component {
    MIMICRY_COMPONENT(Item)
public:
    int _unlockPrice = 0;  // coins; 0 or less is free
    bool _hidden = false;
};

struct CatalogueItem {
    std::string name;
    std::string path;  // resource path of the template, "Items/Hats/Cap"
    int price = 0;
    bool hidden = false;
    std::string clip;  // taunts: the sound's content path
};

class Customization {
public:
    static constexpr const char* CATALOGUE_PATH = "templates/Items/Catalogue";

    explicit Customization(World& world);
    static Customization& Instance() { return World::Current().Get<Customization>(); }

    // Reads the catalogue (done at construction; again for a test that swaps the content).
    void Initialize();

    // Stores the choice of HUNTER, HAT, FACE, TAUNT or PROP; other kinds log an error.
    void Select(int type, const std::string& name);
    void SelectHunter(const std::string& n) { Select(HUNTER, n); }
    void SelectHat(const std::string& n) { Select(HAT, n); }
    void SelectFace(const std::string& n) { Select(FACE, n); }
    void SelectTaunt(const std::string& n) { Select(TAUNT, n); }
    void SelectProp(const std::string& n) { Select(PROP, n); }

    // The stored choices, checked against the catalogue.
    std::string GetSelectedName(int type) const;
    std::string GetSelectedHunterName() const { return GetSelectedName(HUNTER); }
    std::string GetSelectedHatName() const { return GetSelectedName(HAT); }
    std::string GetSelectedFaceName() const { return GetSelectedName(FACE); }
    std::string GetSelectedTauntName() const { return GetSelectedName(TAUNT); }
    std::string GetSelectedPropName() const { return GetSelectedName(PROP); }
    std::string GetSelectedPropPath() const { return "Items/Props/" + GetSelectedPropName(); }

    // `name` when the catalogue has it; otherwise the kind's default item and a warning.
    std::string Checked(int type, const std::string& name) const;
    // The resource path of a catalogue item, checked as above; empty for kinds without content.
    std::string PathOf(int type, const std::string& name) const;

    // Items of one kind in catalogue order; empty (and an error) for a kind without content.
    const std::vector<CatalogueItem>& GetTypeDictionary(int type) const;
    const CatalogueItem* GetItem(int type, const std::string& name) const;
    bool Has(int type, const std::string& name) const { return GetItem(type, name) != nullptr; }
    int GetItemPrice(int type, const std::string& name) const;
    // Not owned and flagged hidden.
    bool IsItemHidden(int type, const std::string& name) const;

    std::string GetRandomHatName(Random& random) const;
    std::string GetRandomTauntName(Random& random) const;
    // The clip of a taunt (a content path), empty when unknown.
    std::string GetTauntClip(const std::string& name) const;

    // A bot's wardrobe: it owns each item with chance `ownShare` (the default items always) and
    // wears a random owned one of each kind, so games with bots look varied.
    void DressAtRandom(Random& random, float ownShare = 0.5f);

    static const char* SelectionKey(int type);
    static const char* DefaultName(int type);

private:
    World& world_;
    std::map<int, std::vector<CatalogueItem>> _items;
};

}  // namespace mimicry
