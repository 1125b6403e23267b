/*
 * Looks up a prop's model and collider and checks that the prop is complete. Nothing is cached:
 * each call walks the hierarchy again, so a replaced "Model" is found the next time.
 */
#include "player/prop.h"

#include "platform/physics.h"

namespace mimicry {

MIMICRY_REGISTER(Prop, Field("_propSize", &Prop::_propSize), Field("resourcePath", &Prop::resourcePath));

GameObject* Prop::GetModel() const {
    Transform* model = transform().Find("Model");
    return model != nullptr ? &model->gameObject() : nullptr;
}

Collider* Prop::GetCollider() const {
    GameObject* model = GetModel();
    // GetChild(0) needs at least one child, so an empty model gives null here.
    if (model == nullptr || model->transform().childCount() == 0) return nullptr;
    return model->transform().GetChild(0).gameObject().GetComponent<Collider>();
}

bool Prop::Validate() const {
    bool ok = true;
    if (resourcePath.empty()) {
        Logger::LogError("Prop " + name() + " has no resourcePath");
        ok = false;
    }
    GameObject* model = GetModel();
    if (model == nullptr) {
        Logger::LogError("Prop " + name() + " has no Model");
        // The later checks need the model, so this one ends the run, while an empty resourcePath
        // only clears ok and lets further problems be logged.
        return false;
    }
    Collider* collider = GetCollider();
    if (collider == nullptr) {
        Logger::LogError("Prop " + name() + " has no collider on the first child of its Model");
        return false;
    }
    if (collider->gameObject().layer() != world().NameToLayer("Props")) {
        Logger::LogError("Prop " + name() + " model is not on the Props layer");
        ok = false;
    }
    return ok;
}

}  // namespace mimicry
