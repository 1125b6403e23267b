/*
 * Reads the item catalogue into one list per kind and resolves item names against those lists. The
 * constructor runs Initialize, which has to come before any lookup and can run again to rebuild
 * the lists. The player's choices are kept as names in the preference store, so Select just writes
 * them and GetSelectedName checks them on the way out. Ownership belongs to Unlockables, which is
 * asked when a hidden item or a bot's wardrobe depends on it.
 */
#include "progression/customization.h"

#include <nlohmann/json.hpp>

#include "match/game_properties.h"
#include "progression/unlockables.h"

namespace mimicry {

MIMICRY_REGISTER(Item, Field("_unlockPrice", &Item::_unlockPrice), Field("_hidden", &Item::_hidden));

namespace {

// Runs parallel to kKinds: one index gives the catalogue's key here and the kind's number there,
// so both arrays must keep the same order and length.
constexpr const char* kKindNames[] = {"HUNTER", "HAT", "FACE", "TAUNT", "PROP"};
constexpr int kKinds[] = {HUNTER, HAT, FACE, TAUNT, PROP};

// Accepts 1 to 64 ASCII letters, digits, '_' and '-'. Slashes and dots fail, so "Cap-2" passes and
// "Hats/Cap" does not.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool HasContent(int type) { return type == HUNTER || type == HAT || type == FACE || type == TAUNT || type == PROP; }

// Price and hidden flag from the template's Item component, read from the file: the catalogue
// never builds a model it does not show.
void ReadItem(const Content& content, CatalogueItem& item) {
    const nlohmann::json* json = content.Json("templates/" + item.path);
    // An unreadable template leaves the item in the catalogue with the defaults: price 0, which
    // means free, and not hidden.
    if (json == nullptr || !json->is_object()) {
        Logger::LogError("Dictionary value is null for key: " + item.name);
        return;
    }
    for (const auto& c : json->value("components", nlohmann::json::array())) {
        if (!c.is_object() || c.value("type", std::string()) != "Item") continue;
        // A value of the wrong type is passed over: a price written as "50" in quotes or as 49.5
        // leaves the price at 0.
        if (c.contains("_unlockPrice") && c["_unlockPrice"].is_number_integer()) item.price = c["_unlockPrice"].get<int>();
        if (c.contains("_hidden") && c["_hidden"].is_boolean()) item.hidden = c["_hidden"].get<bool>();
    }
}

}  // namespace

Customization::Customization(World& world) : world_(world) { Initialize(); }

// Null marks a kind that has no stored choice; Select and GetSelectedName both test for it before
// they touch the preferences.
const char* Customization::SelectionKey(int type) {
    switch (type) {
        case HUNTER: return GameProperties::SELECTED_HUNTER;
        case HAT: return GameProperties::SELECTED_HAT;
        case FACE: return GameProperties::SELECTED_FACE;
        case TAUNT: return GameProperties::SELECTED_TAUNT;
        case PROP: return GameProperties::SELECTED_PROP;
        default: return nullptr;
    }
}

const char* Customization::DefaultName(int type) {
    switch (type) {
        case HUNTER: return GameProperties::DEFAULT_HUNTER;
        case HAT: return GameProperties::DEFAULT_HAT;
        case FACE: return GameProperties::DEFAULT_FACE;
        case TAUNT: return GameProperties::DEFAULT_TAUNT;
        case PROP: return GameProperties::DEFAULT_PROP;
        default: return "";
    }
}

void Customization::Initialize() {
    // Rebuilding frees the old lists, so pointers from GetItem and references from
    // GetTypeDictionary must not be kept across this call.
    _items.clear();
    const Content& content = world_.content();
    const nlohmann::json* catalogue = content.Json(CATALOGUE_PATH);
    if (catalogue == nullptr || !catalogue->is_object()) {
        // A content folder without items (a bare test map): every name falls back to the default.
        Logger::Log(std::string("progression: no item catalogue at ") + CATALOGUE_PATH);
        return;
    }
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
        // The index operator creates the list even when the catalogue lacks this kind, so
        // GetTypeDictionary then returns an empty list without logging an error.
        std::vector<CatalogueItem>& list = _items[kKinds[k]];
        auto entries = catalogue->find(kKindNames[k]);
        if (entries == catalogue->end() || !entries->is_array()) continue;
        for (const auto& entry : *entries) {
            CatalogueItem item;
            if (entry.is_string()) {
                item.path = entry.get<std::string>();
                for (char& c : item.path) {
                    if (c == '\\') c = '/';
                }
                // "Items/Hats/Cap" gives "Cap". Without a slash rfind returns npos, and npos + 1
                // wraps to 0, so the whole string becomes the name.
                item.name = item.path.substr(item.path.rfind('/') + 1);
                ReadItem(content, item);
            } else if (entry.is_object() && entry.contains("name") && entry["name"].is_string()) {
                // A taunt is only a sound: its price stands in the catalogue.
                item.name = entry["name"].get<std::string>();
                item.price = entry.value("price", 0);
                item.hidden = entry.value("hidden", false);
                item.clip = entry.value("clip", std::string("sounds/taunts/") + item.name);
            } else {
                continue;
            }
            // A later entry with the same name replaces the earlier one.
            auto same = std::find_if(list.begin(), list.end(), [&](const CatalogueItem& i) { return i.name == item.name; });
            // The replacement takes over the earlier entry's place, so the order of the list does
            // not change.
            if (same != list.end()) {
                *same = item;
            } else {
                list.push_back(std::move(item));
            }
        }
    }
    // The taunt is the one choice repaired in the store itself; the other kinds keep a bad name
    // there and get the default when they are read.
    const std::string taunt = world_.prefs().GetString(GameProperties::SELECTED_TAUNT, "");
    if (taunt.empty() || !Has(TAUNT, taunt)) world_.prefs().SetString(GameProperties::SELECTED_TAUNT, DefaultName(TAUNT));
}

// Neither the name nor its ownership is checked here: callers decide whether the item may be worn,
// and an unknown name is caught on reading.
void Customization::Select(int type, const std::string& name) {
    const char* key = SelectionKey(type);
    if (key == nullptr) {
        Logger::LogError("Customization type " + std::string(ItemTypeName(type)) + " doesn't exist");
        return;
    }
    world_.prefs().SetString(key, name);
    world_.prefs().Save();
}

std::string Customization::GetSelectedName(int type) const {
    const char* key = SelectionKey(type);
    if (key == nullptr) return {};
    return Checked(type, world_.prefs().GetString(key, DefaultName(type)));
}

// The order of the tests matters: a kind without content gives an empty name, a known item passes,
// and a plain name passes only while its kind has no items at all. Whatever is left becomes the
// default.
std::string Customization::Checked(int type, const std::string& name) const {
    if (!HasContent(type)) return {};
    if (Has(type, name)) return name;
    // Content without a catalogue (a bare test map) takes its own plain names as they are.
    if (auto it = _items.find(type); (it == _items.end() || it->second.empty()) && IsPlainName(name)) return name;
    // The name may come from another client, so the log takes its first 64 characters at most.
    Logger::LogWarning("Unknown " + std::string(ItemTypeName(type)) + " item \"" + name.substr(0, 64) +
                       "\": using \"" + DefaultName(type) + "\"");
    return DefaultName(type);
}

std::string Customization::PathOf(int type, const std::string& name) const {
    const CatalogueItem* item = GetItem(type, Checked(type, name));
    // Still empty when the catalogue lacks the default item too, or when the entry was an object,
    // which carries a clip but no path.
    return item != nullptr ? item->path : std::string();
}

const std::vector<CatalogueItem>& Customization::GetTypeDictionary(int type) const {
    // Static, because the caller receives a reference that must outlive this call.
    static const std::vector<CatalogueItem> kNone;
    auto it = _items.find(type);
    if (it == _items.end()) {
        Logger::LogError("Dictionary of type " + std::string(ItemTypeName(type)) + " doesn't exist");
        return kNone;
    }
    return it->second;
}

const CatalogueItem* Customization::GetItem(int type, const std::string& name) const {
    auto it = _items.find(type);
    if (it == _items.end()) return nullptr;
    for (const CatalogueItem& item : it->second) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

int Customization::GetItemPrice(int type, const std::string& name) const {
    const CatalogueItem* item = GetItem(type, name);
    // An unknown item costs 0, the same as a free one; use Has to tell them apart.
    return item != nullptr ? item->price : 0;
}

bool Customization::IsItemHidden(int type, const std::string& name) const {
    const CatalogueItem* item = GetItem(type, name);
    if (item == nullptr || !item->hidden) return false;
    return !world_.Get<Unlockables>().IsUnlocked(type, name);
}

std::string Customization::GetRandomHatName(Random& random) const {
    const std::vector<CatalogueItem>& hats = GetTypeDictionary(HAT);
    // Relies on Range leaving out its upper end: three hats give an index from 0 to 2.
    return hats.empty() ? DefaultName(HAT) : hats[std::size_t(random.Range(0, int(hats.size())))].name;
}

std::string Customization::GetRandomTauntName(Random& random) const {
    const std::vector<CatalogueItem>& taunts = GetTypeDictionary(TAUNT);
    return taunts.empty() ? DefaultName(TAUNT) : taunts[std::size_t(random.Range(0, int(taunts.size())))].name;
}

void Customization::DressAtRandom(Random& random, float ownShare) {
    Unlockables& unlocks = world_.Get<Unlockables>();
    for (int type : kKinds) {
        std::vector<std::string> owned;
        // Chance stands last in the test, so a random number is drawn just for items that could be
        // bought. A repeated call rolls again for those still not owned.
        for (const CatalogueItem& item : GetTypeDictionary(type)) {
            // Level rewards stay out of reach of a bot's purse, as of anyone's.
            if (item.name != DefaultName(type) && !item.hidden && !unlocks.IsUnlocked(type, item.name) &&
                random.Chance(ownShare)) {
                unlocks.Unlock(type, item.name);
            }
            if (item.name == DefaultName(type) || unlocks.IsUnlocked(type, item.name)) owned.push_back(item.name);
        }
        // A kind with nothing in the catalogue keeps its earlier choice.
        if (!owned.empty()) Select(type, owned[std::size_t(random.Range(0, int(owned.size())))]);
    }
}

// Does not go through Checked: an unknown taunt gives an empty clip, not the default's.
std::string Customization::GetTauntClip(const std::string& name) const {
    const CatalogueItem* item = GetItem(TAUNT, name);
    return item != nullptr ? item->clip : std::string();
}

}  // namespace mimicry
